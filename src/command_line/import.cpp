#include "command_line/output.h"
#include "command_line/commands.h"
#include "command_line/list_target.h"
#include "os/error_numbers.h"
#include "os/os.h"
#include "store/entry_text.h"
#include "store/record_file.h"

namespace command_line {

using namespace store;
using Fault = EntryTextFault;

namespace {

// FILE, bound and opened through the store as the dialogue opens the file it
// edits, and written as the dialogue's S writes it.
RecordFile target;
// The text's entries, all read and found valid before FILE is written.
ProtocolList imported;

// Standard input, a piece at a time; the first failed read's number.
uint8_t inputBuffer[64 * 1024];
uint16_t inputError = 0;

// A Ctrl-C, a hang-up or a kill while the text is read ends import there,
// before FILE is touched: the lock goes with the process.
bool refillFromStandardInput(TextSource& source) {
    const os::Result got = os::readConsole(0, inputBuffer, sizeof inputBuffer);
    endCommandIfSignalled(got.error);
    if (got.error != 0) inputError = got.error;
    if (got.error != 0 || got.value == 0) return false;
    source.next = inputBuffer;
    source.end = inputBuffer + got.value;
    return true;
}

// Import reads a text that a program writes; at a terminal nobody could see
// what to type, and Ctrl-D would empty the list.
[[noreturn]] void refuseTerminal() {
    putText(standardError(),
            "protocol-editor: import: standard input is a terminal; import reads the text that export writes "
            "(to edit FILE at the terminal: protocol-editor edit FILE)\n");
    endCommand(1);
}

// An empty input is most often a step before import that failed: it makes
// no empty list unless asked.
[[noreturn]] void refuseEmptyText(const char* path) {
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putText(errorOutput, path);
    putText(errorOutput, ": standard input is empty, so the file is left as it was (to make it an empty list: "
                         "protocol-editor import --allow-empty FILE)\n");
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(1);
}

[[noreturn]] void refuseText(const Fault& fault) {
    reportRefusedText(fault);
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(1);
}

}  // namespace

void importProtocolFile(const char* path, bool allowEmpty) {
    if (os::streamKind(0) == os::StreamKind::terminal) refuseTerminal();
    bool exists = false;
    uint16_t error = openListFile(path, target, exists);
    if (error != 0) failOn(target, path, error);

    TextSource source{inputBuffer, inputBuffer, refillFromStandardInput};
    const Fault fault = readEntryText(source, imported);
    if (inputError != 0) failOn(target, "standard input", inputError);
    if (fault.kind != Fault::Kind::none) refuseText(fault);
    if (imported.count == 0 && !allowEmpty) refuseEmptyText(path);

    error = replaceListContent(target, imported, exists);
    if (error != 0) failOn(target, path, error);
    endCommand(0);
}

}  // namespace command_line
