#include "console/check.h"
#include "console/streams.h"
#include "dialogue/list_edits.h"

namespace dialogue {

using namespace console;
using namespace store;

// The first word of the error locations of the checks in this file.
constexpr uint16_t kSourceFileNumber = 0x0202;

// The entry number's field; the description's is as wide as its room.
constexpr int16_t kEntryNumberWidth = 2;

namespace {

// One row: the number and letter, then the description and the whole
// command (program name and parameters, nothing between them).
void writeRow(int16_t number, const ProtocolEntry& entry) {
    writeNumber(number, kEntryNumberWidth);
    writeText("    ");
    writeChar(entry.letter);
    writeText("   ");
    endWrite();
    checkIo();

    writeText(entry.description, kDescriptionCapacity);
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

}  // namespace dialogue
