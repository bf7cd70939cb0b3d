// edit FILE: FILE's entries as export writes them, in a private text file
// that the operator's editor works on; what comes back is checked as import
// checks it, and only a valid text that differs becomes FILE's content.
// FILE stays locked from the start to the save, so that nobody else changes
// it meanwhile.
#include <cstring>

#include "command_line/output.h"
#include "command_line/commands.h"
#include "command_line/list_target.h"
#include "os/error_numbers.h"
#include "os/operator_editor.h"
#include "os/os.h"
#include "os/text_file.h"
#include "store/entry_text.h"
#include "store/protocol_file.h"
#include "store/record_file.h"

namespace command_line {

using namespace store;
using Fault = EntryTextFault;

namespace {

// The exit status of an edit that saves nothing: a refused text, an editor
// that failed, or the operator's "quit".
constexpr int kNothingSavedStatus = 1;

// FILE, locked from the start of the edit to the end of its save, and its
// path as the command line gives it.
RecordFile target;
const char* targetPath = "";
// FILE's entries as the edit found them.
ProtocolList original;
// The text file as it is written, the list's text.
PlainOutput textFile{os::kNoFile, 0, 0, {}};
// The entries of the text that the editor left, and their lines.
ProtocolList edited;
EntryLines editedLines;

// The text file, read back a piece at a time; the first failed read's number.
uint8_t readBuffer[64 * 1024];
os::FileHandle textFd = os::kNoFile;
uint16_t readError = 0;

// True when the entries are the ones the edit began with. Both lists hold
// zeros past each text (the load's and the text reader's way), so what any
// reader of the file sees is equal where the records are.
bool sameAsOriginal(const ProtocolList& list) {
    return list.count == original.count &&
           memcmp(list.entries, original.entries, sizeof(ProtocolEntry) * static_cast<size_t>(list.count)) == 0;
}

// Ends the edit on a hang-up or a kill, by that signal, FILE untouched and
// the text file removed.
[[noreturn]] void endOnHangUpOrKill() {
    flushOutput(standardError());
    os::endByTermination();
}

[[noreturn]] void endWithNothingSaved() {
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(kNothingSavedStatus);
}

// The operator chose to stop at the question (q, Ctrl-D, Ctrl-C): the
// text, with whatever work it holds, stays where it is, and its name is
// said, written whatever signal has come. An answer that the terminal did
// not end (it shows ^C, or nothing for Ctrl-D) gets a line end first.
[[noreturn]] void keepTextAndEnd(int status, bool answerEnded) {
    os::keepTextFile();
    PlainOutput& errors = standardError();
    if (!answerEnded) putText(errors, "\n");
    putText(errors, "protocol-editor: the edited text is kept in ");
    putText(errors, os::textFilePath());
    putText(errors, "\n");
    flushOutput(errors, os::Wait::toTheEnd);
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(status);
}

// "protocol-editor: " and the texts, on standard error in one write.
void say(const char* first, const char* second = "", const char* third = "") {
    PlainOutput& errors = standardError();
    putText(errors, "protocol-editor: ");
    putText(errors, first);
    putText(errors, second);
    putText(errors, third);
    flushOutput(errors);
}

// The list's text, as export writes it, in the new text file, for the
// editor to open by name.
void writeTextFile(const ProtocolList& list) {
    const os::HandleResult made = os::createTextFile(target.name);
    // Named where it was to be (TMPDIR's folder), when its name was made.
    const char* path = os::textFilePath();
    if (made.error != 0) failOn(target, path[0] != '\0' ? path : "the temporary text file", made.error);
    textFile.file = made.value;
    for (int16_t i = 0; i < list.count; ++i) {
        keepOutput(textFile, formatEntryLine(list.entries[i], outputRoom(textFile, kEntryLineRoom)));
    }
    uint16_t error = flushOutput(textFile);
    const uint16_t closeError = os::closeFile(made.value);
    if (error == 0) error = closeError;
    if (error != 0) failOn(target, os::textFilePath(), error);
}

// Runs the operator's editor on the text file; only an exit with 0 goes on.
void runOperatorEditor() {
    const char* command = os::chosenEditor();
    os::EditorEnd end{};
    const uint16_t error = os::runEditor(command, os::textFilePath(), end);
    if (error != 0) failOn(target, os::editorStarter(command), error);
    if (end.kind == os::EditorEnd::Kind::terminated) endOnHangUpOrKill();
    if (end.kind == os::EditorEnd::Kind::exited && end.value == 0) return;
    PlainOutput& errors = standardError();
    putText(errors, "protocol-editor: the editor (");
    putText(errors, command);
    putText(errors, end.kind == os::EditorEnd::Kind::exited ? ") exited with status " : ") was ended by signal ");
    putCount(errors, static_cast<uint64_t>(end.value));
    putText(errors, "; nothing is saved\n");
    endWithNothingSaved();
}

bool refillFromTextFile(TextSource& source) {
    const os::Result got = os::readFile(textFd, readBuffer, sizeof readBuffer);
    if (got.error != 0) readError = got.error;
    if (got.error != 0 || got.value == 0) return false;
    source.next = readBuffer;
    source.end = readBuffer + got.value;
    return true;
}

// Reads the text file again, by its name: the editor may have put a new
// file in the old one's place.
Fault readEditedText() {
    const os::HandleResult opened = os::openTextFile();
    if (opened.error != 0) failOn(target, os::textFilePath(), opened.error);
    textFd = opened.value;
    readError = 0;
    TextSource source{readBuffer, readBuffer, refillFromTextFile};
    const Fault fault = readEntryText(source, edited, &editedLines);
    os::closeFile(textFd);
    textFd = os::kNoFile;
    if (readError != 0) failOn(target, os::textFilePath(), readError);
    return fault;
}

// --- The question at the terminal -------------------------------------------

enum class Choice : uint8_t { editAgain, quit, endOfInput, save };

// What readAnswer gives at the end of the input (Ctrl-D): quit.
constexpr char kEndOfAnswers = '\x04';

// The first letter of the operator's answer line, in lower case; 0 for an
// empty line, kEndOfAnswers at the end of the input.
char readAnswer() {
    uint8_t answer[256];
    char first = 0;
    bool lineEnded = false;
    while (!lineEnded) {
        const os::Result got = os::readConsole(os::standardInput(), answer, sizeof answer);
        if (got.error == os::kInterrupted) keepTextAndEnd(errors::kInterruptedStatus, false);
        if (got.error == os::kTerminated) endOnHangUpOrKill();
        if (got.error != 0) failOn(target, "standard input", got.error);
        if (got.value == 0) return first != 0 ? first : kEndOfAnswers;
        for (int i = 0; i < got.value && !lineEnded; ++i) {
            const uint8_t c = answer[i];
            if (c == '\n') lineEnded = true;
            else if (first == 0 && c != ' ' && c != '\t' && c != '\r') first = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return first;
}

// Asks "What now?" on standard error until the answer is one of the
// choices offered: edit again, quit, and (for an emptied list) save.
Choice askWhatNow(bool offerSave) {
    for (;;) {
        say("What now? ", offerSave ? "(s)ave the empty list, (e)dit again, (q)uit without saving: "
                                    : "(e)dit again, (q)uit without saving: ");
        const char answer = readAnswer();
        if (answer == 'e') return Choice::editAgain;
        if (answer == 'q') return Choice::quit;
        if (answer == kEndOfAnswers) return Choice::endOfInput;
        if (answer == 's' && offerSave) return Choice::save;
    }
}

bool inputIsTerminal() { return os::streamKind(os::standardInput()) == os::StreamKind::terminal; }

// The operator edits until the text passes (true) or nothing is to be
// saved (false): a refused text, at a terminal, goes back to the editor
// when the operator asks for it.
bool editUntilAccepted(EmptyList emptyList) {
    for (;;) {
        runOperatorEditor();
        const Fault fault = readEditedText();
        if (fault.kind != Fault::Kind::none) {
            reportRefusedText(fault);
            if (!inputIsTerminal()) endWithNothingSaved();
            const Choice choice = askWhatNow(false);
            if (choice != Choice::editAgain) keepTextAndEnd(kNothingSavedStatus, choice == Choice::quit);
            continue;
        }
        reportTextWarnings(edited, 0, editedLines);
        if (sameAsOriginal(edited)) return false;
        if (edited.count > 0 || emptyList == EmptyList::allowed) return true;
        if (!inputIsTerminal()) {
            say(targetPath, ": the text holds no entries; nothing is saved (--allow-empty empties the list)\n");
            endWithNothingSaved();
        }
        say(targetPath, ": the text holds no entries: saving it empties the list\n");
        const Choice choice = askWhatNow(true);
        if (choice == Choice::save) return true;
        if (choice != Choice::editAgain) keepTextAndEnd(kNothingSavedStatus, choice == Choice::quit);
    }
}

// The save failed: the operator's text stays, and its name is said, so that
// no edit is lost.
[[noreturn]] void keepTextAndFail(uint16_t error) {
    os::keepTextFile();
    const int status = reportFailure(targetPath, error);
    say("the edited text is kept in ", os::textFilePath(), "\n");
    endCommand(status);
}

// "PROT_R.DAT: 3 entries saved": an editor that returned at once and one
// that changed the list end alike but for this line.
void reportSaved() {
    PlainOutput& errors = standardError();
    putText(errors, "protocol-editor: ");
    putText(errors, targetPath);
    putText(errors, ": ");
    putCount(errors, static_cast<uint64_t>(edited.count));
    putText(errors, edited.count == 1 ? " entry saved\n" : " entries saved\n");
    flushOutput(errors);
}

}  // namespace

void editProtocolFile(const char* path, EmptyList emptyList) {
    targetPath = path;
    // The text file's folder and the editor's are the caller's, taken before
    // FILE's folder becomes the current one.
    uint16_t error = os::takeTemporaryFolder();
    if (error == 0) error = os::keepCallersFolder();
    if (error != 0) endCommand(reportFailure("the current folder", error));
    bool exists = false;
    RecordReading reading;
    error = openListFile(path, target, &original, reading, exists);
    if (error != 0) failOn(target, path, error);
    original.count = 0;
    if (exists) error = takeReadList(original, reading);
    if (error != 0) failOn(target, path, error);
    writeTextFile(original);

    if (!editUntilAccepted(emptyList)) {
        if (target.fd != os::kNoFile) closeFile(target);
        say(targetPath, ": no changes made\n");
        endCommand(0);
    }
    error = replaceListContent(target, edited, exists);
    if (error != 0) keepTextAndFail(error);
    reportSaved();
    endCommand(0);
}

}  // namespace command_line
