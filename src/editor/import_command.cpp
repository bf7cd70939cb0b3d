#include <cstring>

#include "console/pending_error.h"
#include "editor/command_output.h"
#include "editor/file_commands.h"
#include "os/error_numbers.h"
#include "os/os.h"
#include "store/entry_text.h"
#include "store/record_file.h"

namespace editor {

using namespace console;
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

// The folder part of FILE, NUL-terminated.
char folder[4096];

// The editor's own words for a last part that is no protocol file's name.
constexpr char kNameTooLong[] = "name longer than 15 characters";
constexpr char kNoName[] = "no file name after the last /";

// Makes FILE's folder the current one and its last part the name the store
// binds: a protocol file's name, of at most 15 characters.
uint16_t enterFolderOf(const char* path, Text<kFileNameCapacity>& name) {
    const char* slash = strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    const size_t baseLength = strlen(base);
    if (baseLength == 0 || baseLength > kFileNameCapacity) {
        reportFailure(path, errors::kPathNotFound, baseLength == 0 ? kNoName : kNameTooLong);
        endCommand(errors::kPathNotFound);
    }
    assignText(name, reinterpret_cast<const uint8_t*>(base), static_cast<int>(baseLength));
    if (slash == nullptr) return 0;
    const size_t folderLength = slash == path ? 1 : static_cast<size_t>(slash - path);  // "/NAME": the root
    if (folderLength >= sizeof folder) return errors::kPathNotFound;
    memcpy(folder, path, folderLength);
    folder[folderLength] = '\0';
    return os::changeFolder(folder);
}

// Opens FILE for editing, as the dialogue's load does: with the one
// editor's lock (32 while a dialogue or another import has it), kept until
// its new content is in place. A FILE that does not exist is made later;
// `exists` says which.
uint16_t openTarget(bool& exists) {
    const uint16_t error = openForEditing(target);
    takeIoResult();  // the store also leaves it pending
    exists = error == 0;
    // The dialogue reads a list on a read-only file system; import could
    // only fail at the end, so it fails before it reads the text.
    if (exists && os::opensForReadingAlone(target.fd)) return errors::kWriteProtected;
    return error == errors::kFileNotFound ? 0 : error;
}

// The entries become FILE's content as S makes them its content: written to
// a new file that takes FILE's place only when whole, so that a failure
// part-way leaves FILE as it was. A FILE that did not exist is made only
// where no file of that name has appeared meanwhile.
uint16_t replaceContent(bool exists) {
    if (exists) {
        createFile(target, imported.count);
    } else {
        createMissingFile(target);
    }
    uint16_t error = takeIoResult();
    if (error == 0) {
        writeRecords(target, imported.entries, imported.count);  // one write: import has no checks between
        error = takeIoResult();
    }
    if (error == 0) {
        commitFile(target);
        error = takeIoResult();
    }
    if (target.fd != os::kNoFile) closeFile(target);  // new content not committed is dropped
    const uint16_t closeError = takeIoResult();
    return error != 0 ? error : closeError;
}

[[noreturn]] void failOn(const char* name, uint16_t error) {
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(reportFailure(name, error));
}

// How a message names each field, and the characters it takes.
struct FieldDescription {
    const char* name;
    int capacity;
};

constexpr FieldDescription kFields[kEntryFieldCount] = {
    {"letter", 1},
    {"description", kDescriptionCapacity},
    {"program name", kProgramNameCapacity},
    {"command line", kCommandLineCapacity},
};

const FieldDescription& describe(EntryField field) { return kFields[static_cast<int>(field)]; }

// "U+20AC": at least four upper-case hexadecimal digits.
void putCodePoint(CommandOutput& output, uint32_t codePoint) {
    uint8_t text[8] = {'U', '+'};
    int digits = 4;
    while (digits < 6 && (codePoint >> (4 * digits)) != 0) ++digits;
    for (int i = 0; i < digits; ++i) text[2 + i] = static_cast<uint8_t>("0123456789ABCDEF"[(codePoint >> (4 * (digits - 1 - i))) & 0xF]);
    putBytes(output, text, 2 + digits);
}

void putCharacterFault(CommandOutput& output, const Fault& fault) {
    putText(output, ": character ");
    putCount(output, static_cast<uint64_t>(fault.character));
    putText(output, ": ");
    if (fault.kind == Fault::Kind::badEscape) {
        putText(output, "invalid escape (\\t, \\\\ or \\xHH)");
    } else if (fault.kind == Fault::Kind::loneCarriageReturn) {
        putText(output, "a CR that ends no line (write \\x0d for one)");
    } else if (fault.kind == Fault::Kind::badUtf8) {
        putText(output, "invalid UTF-8");
    } else {
        putCodePoint(output, fault.codePoint);
        putText(output, " is not in code page 437");
    }
}

void putLengthFault(CommandOutput& output, const Fault& fault) {
    putText(output, ": ");
    putCount(output, static_cast<uint64_t>(fault.count));
    putText(output, fault.count == 1 ? " character, " : " characters, ");
    putText(output, fault.field == EntryField::letter ? "exactly " : "at most ");
    putCount(output, static_cast<uint64_t>(describe(fault.field).capacity));
}

}  // namespace

void putTextFault(CommandOutput& output, const Fault& fault) {
    putText(output, "line ");
    putCount(output, static_cast<uint64_t>(fault.line));
    putText(output, ": ");
    if (fault.kind == Fault::Kind::tooManyLines) {
        putText(output, "more than 120 entries");
        return;
    }
    if (fault.kind == Fault::Kind::lineTooLong) {
        putText(output, "longer than 1024 bytes");
        return;
    }
    if (fault.kind == Fault::Kind::utf16) {
        putText(output, "the text is UTF-16; import reads UTF-8");
        return;
    }
    if (fault.kind == Fault::Kind::fieldCount) {
        putCount(output, static_cast<uint64_t>(fault.count));
        putText(output, fault.count == 1 ? " field, exactly 4" : " fields, exactly 4");
        return;
    }
    putText(output, describe(fault.field).name);
    if (fault.kind == Fault::Kind::length) {
        putLengthFault(output, fault);
    } else {
        putCharacterFault(output, fault);
    }
}

namespace {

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
    CommandOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putText(errorOutput, path);
    putText(errorOutput, ": standard input is empty, so the file is left as it was (to make it an empty list: "
                         "protocol-editor import --allow-empty FILE)\n");
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(1);
}

[[noreturn]] void refuseText(const Fault& fault) {
    CommandOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putTextFault(errorOutput, fault);
    putText(errorOutput, "\n");
    if (target.fd != os::kNoFile) closeFile(target);
    endCommand(1);
}

}  // namespace

void importProtocolFile(const char* path, bool allowEmpty) {
    os::startProcess();
    if (os::streamKind(0) == os::StreamKind::terminal) refuseTerminal();
    Text<kFileNameCapacity> name;
    uint16_t error = enterFolderOf(path, name);
    if (error != 0) failOn(path, error);
    bindFile(target, name);
    bool exists = false;
    error = openTarget(exists);
    if (error != 0) failOn(path, error);

    TextSource source{inputBuffer, inputBuffer, refillFromStandardInput};
    const Fault fault = readEntryText(source, imported);
    if (inputError != 0) failOn("standard input", inputError);
    if (fault.kind != Fault::Kind::none) refuseText(fault);
    if (imported.count == 0 && !allowEmpty) refuseEmptyText(path);

    error = replaceContent(exists);
    if (error != 0) failOn(path, error);
    endCommand(0);
}

}  // namespace editor
