#include "console/answers.h"
#include "console/check.h"
#include "console/streams.h"
#include "dialogue/list_edits.h"
#include "dialogue/lines.h"

namespace dialogue {

using namespace console;
using namespace store;

// The first word of the error locations of the checks in this file.
constexpr uint16_t kSourceFileNumber = 0x0204;

namespace {

bool confirmRemoval(const ProtocolEntry& entry) {
    writeEmptyLine();
    writeText("Remove \"");
    writeText(entry.description);
    writeText("\" from list? ");
    endWrite();
    checkIo();
    // Only an answer that begins with N keeps the entry.
    return upCase(readCharAnswer()) != 'N';
}

}  // namespace

void deleteProtocolEntry(ProtocolList& list) {
    writeEmptyLine();
    writeText("DELETE which protcol (#)? ");
    endWrite();
    checkIo();
    const int16_t number = readNumberAnswer();

    if (number < 1 || number > list.count) {
        writeText("Invalid... must be between 1-");
        writeNumber(list.count);
        writeChar('!');
        writeLineEnd();
        checkIo();
        return;
    }
    if (!confirmRemoval(entryNumber(list, number))) return;

    for (int16_t place = number; place < list.count; ++place) {
        entryNumber(list, place) = entryNumber(list, place + 1);
    }
    writeEmptyLine();
    writeLine("Protocol Deleted.  [S]ave to make permanent.");
    writeEmptyLine();
    --list.count;
}

}  // namespace dialogue
