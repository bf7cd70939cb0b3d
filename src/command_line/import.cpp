#include "command_line/output.h"
#include "command_line/commands.h"
#include "command_line/list_target.h"
#include "os/error_numbers.h"
#include "os/os.h"
#include "console/error_reasons.h"
#include "store/entry_checks.h"
#include "store/entry_text.h"
#include "store/protocol_file.h"
#include "store/record_scan.h"
#include "store/record_file.h"

namespace command_line {

using namespace store;
using Fault = EntryTextFault;

namespace {

// FILE, bound and opened through the store as the dialogue opens the file it
// edits, and written as the dialogue's S writes it.
RecordFile target;
// FILE's entries (only kept with --append), then the text's behind them, all
// read and found valid before FILE is written.
ProtocolList imported;
EntryLines importedLines;

// Standard input, a piece at a time; the first failed read's number, the
// bytes read, and the first of them (to say what a refused text is).
uint8_t inputBuffer[64 * 1024];
uint16_t inputError = 0;
int64_t inputBytes = 0;
uint8_t inputHead[sizeof(ProtocolEntry)];

// A Ctrl-C, a hang-up or a kill while the text is read ends import there,
// before FILE is touched: the lock goes with the process.
bool refillFromStandardInput(TextSource& source) {
    const os::Result got = os::readConsole(os::standardInput(), inputBuffer, sizeof inputBuffer);
    endCommandIfSignalled(got.error);
    if (got.error != 0) inputError = got.error;
    if (got.error != 0 || got.value == 0) return false;
    for (int i = 0; i < got.value && inputBytes + i < static_cast<int64_t>(sizeof inputHead); ++i) {
        inputHead[inputBytes + i] = inputBuffer[i];
    }
    inputBytes += got.value;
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

[[noreturn]] void endUntouched(int status) {
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(status);
}

// A text with no entries is most often a step before import that failed:
// it makes no empty list unless asked.
[[noreturn]] void refuseEmptyText(const char* path, bool append) {
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putText(errorOutput, path);
    // A byte-order mark alone is what an editor saves of an empty text.
    const bool empty = inputBytes == 0 || (inputBytes == 3 && inputHead[0] == 0xEF && inputHead[1] == 0xBB &&
                                           inputHead[2] == 0xBF);
    putText(errorOutput, empty ? ": standard input is empty" : ": standard input holds no entries");
    putText(errorOutput, ", so the file is left as it was");
    if (!append) putText(errorOutput, " (to make it an empty list: protocol-editor import --allow-empty FILE)");
    putText(errorOutput, "\n");
    endUntouched(1);
}

// A protocol file given as the text (`import B < A` for `export A | import
// B`) is said to be one, rather than named by its first fault.
[[noreturn]] void refuseProtocolFileAsText() {
    putText(standardError(),
            "protocol-editor: standard input holds a protocol file's records, not text: import reads the lines "
            "that protocol-editor export writes\n");
    endUntouched(1);
}

// Past 120 entries with those of FILE: the text's line of the 121st.
[[noreturn]] void refuseTooManyEntries(const char* path, const Fault& fault, int16_t held) {
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putTextFault(errorOutput, fault);
    putText(errorOutput, " (");
    putText(errorOutput, path);
    putText(errorOutput, " holds ");
    putCount(errorOutput, static_cast<uint64_t>(held));
    putText(errorOutput, ")\n");
    endUntouched(1);
}

[[noreturn]] void refuseText(const char* path, const Fault& fault, int16_t held) {
    constexpr int64_t kHeadRoom = sizeof inputHead;
    const int headLength = static_cast<int>(inputBytes < kHeadRoom ? inputBytes : kHeadRoom);
    if (fault.kind != Fault::Kind::utf16 && looksLikeProtocolRecord(inputHead, headLength)) refuseProtocolFileAsText();
    if (fault.kind == Fault::Kind::tooManyLines && held > 0) refuseTooManyEntries(path, fault, held);
    reportRefusedText(fault);
    endUntouched(1);
}

// FILE as it is, when it exists: a sound list, or (status, message) what it
// is instead. The first record whose length byte is too large is named by
// it, as check names it.
struct ListCheck {
    uint16_t error;      // a failed read, a partial record (100), more than 120 records (107)
    int16_t longRecord;  // from 1; 0 for none
    LongText longText;
};

ListCheck checkExistingList(const RecordReading& reading) {
    ListCheck check{listReadingError(reading), 0, {}};
    imported.count = check.error == 0 ? static_cast<int16_t>(reading.records) : 0;
    for (int16_t i = 0; i < imported.count && check.longRecord == 0; ++i) {
        LongText found[3];
        if (findLongTexts(imported.entries[i], found) > 0) {
            check.longRecord = static_cast<int16_t>(i + 1);
            check.longText = found[0];
        }
    }
    return check;
}

// Import replaces a protocol list, or adds to one; anything else that has
// FILE's name (a text file that was meant as the input, a damaged list) is
// left alone unless --replace says otherwise.
void refuseWhatIsNoList(const char* path, const ListCheck& check, bool append) {
    const bool readFailed = check.error != 0 && check.error != errors::kShortRead &&
                            check.error != errors::kTooManyRecords;
    if (readFailed) failOn(target, path, check.error);
    if (check.error == 0 && check.longRecord == 0) return;
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putText(errorOutput, path);
    putText(errorOutput, ": ");
    if (check.error != 0) putText(errorOutput, errors::reasonOf(check.error));
    else putLongText(errorOutput, check.longRecord, check.longText);
    putText(errorOutput, append ? "; nothing is added\n"
                                : ": not a protocol list, so it is left as it was (to replace it anyway: "
                                  "protocol-editor import --replace FILE)\n");
    endUntouched(check.error != 0 ? check.error : 1);
}

}  // namespace

void importProtocolFile(const char* path, const ImportChoices& choices) {
    if (os::streamKind(os::standardInput()) == os::StreamKind::terminal) refuseTerminal();
    bool exists = false;
    RecordReading reading;
    // With --replace, what FILE holds is not read: it goes whatever it is.
    uint16_t error = openListFile(path, target, choices.replace ? nullptr : &imported, reading, exists);
    if (error != 0) failOn(target, path, error);
    imported.count = 0;
    if (exists && !choices.replace) refuseWhatIsNoList(path, checkExistingList(reading), choices.append);
    if (!choices.append) imported.count = 0;
    cutLoadedList(imported);
    const int16_t held = imported.count;

    TextSource source{inputBuffer, inputBuffer, refillFromStandardInput};
    const Fault fault = appendEntryText(source, imported, &importedLines);
    if (inputError != 0) failOn(target, "standard input", inputError);
    if (fault.kind != Fault::Kind::none) refuseText(path, fault, held);
    if (imported.count == held) {
        if (!choices.allowEmpty) refuseEmptyText(path, choices.append);
        if (exists && choices.append) endUntouched(0);  // nothing to add
    }
    reportTextWarnings(imported, held, importedLines);

    error = replaceListContent(target, imported, exists);
    if (error != 0) failOn(target, path, error);
    endCommand(0);
}

}  // namespace command_line
