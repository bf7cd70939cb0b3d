#include "dialogue/session.h"

#include "console/answers.h"
#include "console/check.h"
#include "console/pending_error.h"
#include "console/run_end.h"
#include "console/streams.h"
#include "dialogue/list_edits.h"
#include "dialogue/lines.h"
#include "store/protocol_file.h"

namespace dialogue {

using namespace console;
using namespace store;

// The first word of the error locations of the checks in this file.
constexpr uint16_t kSourceFileNumber = 0x0201;

namespace {

Text<kFileNameCapacity> protocolFileNamed(uint8_t letter) {
    const uint8_t name[] = {'P', 'R', 'O', 'T', '_', letter, '.', 'D', 'A', 'T'};
    Text<kFileNameCapacity> text;
    assignText(text, name, sizeof name);
    return text;
}

// Makes the named default file where it does not open; unchecked, so the
// error of its making (0 for none) is the caller's.
uint16_t ensureDefaultFile(uint8_t letter) {
    const Text<kFileNameCapacity> name = protocolFileNamed(letter);
    return protocolFileExists(name) ? 0 : createDefaultProtocolFile(name);
}

void chooseAndLoadFile(Session& session) {
    writeLine("ORBEK External Protocol Editor - v1.0 by ORBEK Staff");
    writeEmptyLine();
    writeText("Open: [R] Uploads,  [S] Downloads,  [U] Batch Up,  [D] Batch Down: ");
    endWrite();
    checkIo();
    session.choice = upCase(readCharAnswer());

    session.protocolFileName = protocolFileNamed(session.choice);
    bindFile(session.protocolFile, session.protocolFileName);
    loadProtocolList(session.list, session.protocolFile);

    writeEmptyLine();
    writeEmptyLine();
    writeText("Protcol File: ");
    writeText(session.protocolFileName);
    writeText(" with ");
    writeNumber(session.list.count);
    writeText(" entries.");
    writeLineEnd();
    checkIo();
}

// The answer to a command prompt, in upper case. Once the input has ended,
// the run ends as Q would end it.
uint8_t readCommand() {
    writeText("Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: ");
    endWrite();
    checkIo();
    const uint8_t answer = upCase(readCharAnswer());
    return (answer == kEndOfInputMark && inputExhausted()) ? 'Q' : answer;
}

void runCommandLoop(Session& session) {
    session.choice = 'X';
    writeEmptyLine();
    while (session.choice != 'Q') {
        session.choice = readCommand();
        switch (session.choice) {
            case 'L': listProtocolEntries(session.list); break;
            case 'S': saveProtocolList(session.list, session.protocolFile); break;
            case 'A': addProtocolEntry(session.list); break;
            case 'D': deleteProtocolEntry(session.list); break;
            default: break;  // Q ends the loop; anything else asks again
        }
    }
}

}  // namespace

void runSession(Session& session) {
    // A failure to make the upload file is not reported, and must not count
    // against the download file. One to make the download file is left
    // pending, as a failed console write would be: the banner then writes
    // nothing, and its check reports the failure.
    ensureDefaultFile('R');
    const uint16_t downloadFileError = ensureDefaultFile('S');
    if (downloadFileError != 0) noteIoError(downloadFileError);

    chooseAndLoadFile(session);
    runCommandLoop(session);

    writeEmptyLine();
    writeLine("Done: Returning to DOS");
    checkIo(closeFile(session.protocolFile));
    halt(0);
}

}  // namespace dialogue
