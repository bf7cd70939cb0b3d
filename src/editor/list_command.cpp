#include "console/pending_error.h"
#include "console/streams.h"
#include "editor/commands.h"

namespace {

// One row: the number and letter, then the description and the whole
// command (program name and parameters, nothing between them).
void writeRow(int16_t number, const ProtocolEntry& entry) {
    writeNumber(number, 2);
    writeText("    ");
    writeChar(entry.letter);
    writeText("   ");
    endWrite();
    checkIo();

    writeText(entry.description, 30);
    writeChar(' ');
    writeText(entry.programName);
    writeText(entry.commandLine);
    writeLineEnd();
    checkIo();
}

}  // namespace

void listProtocolEntries(const ProtocolList& list) {
    writeLineEnd();
    checkIo();
    writeText("_#_ _Ltr_ ________Description__________  _________Command Line__________");
    writeLineEnd();
    checkIo();
    for (int16_t number = 1; number <= list.count; ++number) writeRow(number, list.entries[number - 1]);
    writeLineEnd();
    checkIo();
}
