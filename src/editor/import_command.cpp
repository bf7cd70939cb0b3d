#include "editor/command_output.h"
#include "editor/file_commands.h"
#include "editor/list_target.h"
#include "os/error_numbers.h"
#include "os/os.h"
#include "store/entry_text.h"
#include "store/record_file.h"

namespace editor {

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

bool refillFromStandardInput(TextSource& source) {
    const os::Result got = os::readConsole(0, inputBuffer, sizeof inputBuffer);
    if (got.error == os::kInterrupted) endCommand(errors::kInterruptedStatus);
    if (got.error != 0) inputError = got.error;
    if (got.error != 0 || got.value == 0) return false;
    source.next = inputBuffer;
    source.end = inputBuffer + got.value;
    return true;
}

}  // namespace

void importProtocolFile(const char* path) {
    os::startProcess();
    bool exists = false;
    uint16_t error = openListFile(path, target, exists);
    if (error != 0) failOn(target, path, error);

    TextSource source{inputBuffer, inputBuffer, refillFromStandardInput};
    const Fault fault = readEntryText(source, imported);
    if (inputError != 0) failOn(target, "standard input", inputError);
    if (fault.kind != Fault::Kind::none) {
        reportRefusedText(fault);
        if (target.fd != os::kNoFile) closeFile(target);
        endCommand(1);
    }

    error = replaceListContent(target, imported, exists);
    if (error != 0) failOn(target, path, error);
    endCommand(0);
}

}  // namespace editor
