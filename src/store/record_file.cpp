#include "store/record_file.h"

#include "console/plain_output.h"
#include "os/error_numbers.h"
#include "console/error_reasons.h"
#include "os/os.h"

namespace store {

using namespace console;
namespace {

bool isOpen(const RecordFile& file) { return file.fd != os::kNoFile || file.newContent != os::kNoFile; }

// Closes the file when it is open; the close's error, 0 when none.
uint16_t closeIfOpen(RecordFile& file) { return isOpen(file) ? closeFile(file) : 0; }

// An operation after a close of its own: its failure, or else the close's.
uint16_t laterFailure(uint16_t closed, uint16_t error) { return error != 0 ? error : closed; }

// The descriptor that reads and writes go to: the new content while there is
// some, else the file.
os::FileHandle workingFd(const RecordFile& file) { return file.newContent != os::kNoFile ? file.newContent : file.fd; }

// Finds the file's name in the folder, whatever its case; the name becomes
// the one the folder spells, which the save keeps.
uint16_t findFolderName(RecordFile& file) {
    if (!file.nameIsPlain) return errors::kPathNotFound;
    char found[kFileNameCapacity + 1];
    const uint16_t lookup = os::findName(file.name, found);
    if (lookup != 0) return lookup;
    for (int i = 0; i <= kFileNameCapacity && (file.name[i] = found[i]) != '\0'; ++i) {
    }
    return 0;
}

uint16_t startNewContent(RecordFile& file, os::HandleResult started) {
    file.newContent = started.error == 0 ? started.value : os::kNoFile;
    file.writeFailed = false;
    return started.error;
}

}  // namespace

void bindFile(RecordFile& file, const Text<kFileNameCapacity>& name) {
    file.nameIsPlain = true;
    for (int i = 0; i < name.length; ++i) {
        const char c = static_cast<char>(name.chars[i]);
        // A name must stay in the current folder and reach open() whole.
        if (c == '/' || c == '\0') file.nameIsPlain = false;
        file.name[i] = c;
    }
    file.name[name.length] = '\0';
    file.fd = os::kNoFile;
    file.newContent = os::kNoFile;
    file.writeFailed = false;
}

uint16_t testForEditing(RecordFile& file) {
    const uint16_t closed = closeIfOpen(file);
    const uint16_t lookup = findFolderName(file);
    return laterFailure(closed, lookup != 0 ? lookup : os::testOpenForEditing(file.name));
}

uint16_t openForEditing(RecordFile& file) {
    const uint16_t closed = closeIfOpen(file);
    const uint16_t lookup = findFolderName(file);
    if (lookup != 0) return lookup;
    const os::HandleResult opened = os::openLocked(file.name);
    file.fd = opened.error == 0 ? opened.value : os::kNoFile;
    // A file that may only be read (a write-protected medium) has nothing to finish.
    if (opened.error != 0 || os::opensForReadingAlone(file.fd)) return laterFailure(closed, opened.error);
    // Under the lock, before anything is read: a save that a killed editor
    // left unfinished is finished first, or its leftovers removed.
    return laterFailure(closed, os::finishUnfinishedSaves(file.fd, file.name));
}

uint16_t withCaseVariantsNamed(const RecordFile& file, uint16_t error) {
    if (error == errors::kAmbiguousName) {
        putFailureLine(standardError(), file.name, errors::reasonOf(error));
        flushOutput(standardError(), os::Wait::toTheEnd);
    }
    return error;
}

uint16_t createFile(RecordFile& file, int32_t recordCount) {
    if (file.newContent != os::kNoFile) {
        os::abandonReplacement(file.newContent);
        file.newContent = os::kNoFile;
    }
    if (file.fd == os::kNoFile) {
        const uint16_t opened = openForEditing(file);
        if (opened != 0) return opened;
    } else {
        // Found again as the folder spells it now: the file may have been
        // renamed to another spelling since it was opened. Nothing of the
        // name is a file removed; several spellings and no exact one are
        // no longer the file's name.
        const uint16_t lookup = findFolderName(file);
        if (lookup == errors::kAmbiguousName) return errors::kLockViolation;
        if (lookup != 0 && lookup != errors::kFileNotFound) return lookup;
    }
    return startNewContent(file, os::beginReplacement(file.fd, file.name, recordCount * kRecordSize));
}

uint16_t createMissingFile(RecordFile& file) {
    const uint16_t closed = closeIfOpen(file);
    if (!file.nameIsPlain) return errors::kPathNotFound;
    return laterFailure(closed, startNewContent(file, os::beginNewFile(file.name)));
}

uint16_t commitFile(RecordFile& file) {
    if (!isOpen(file)) return errors::kFileNotOpen;
    if (file.newContent == os::kNoFile) return 0;
    if (file.writeFailed) return 0;  // closeFile drops it
    const os::HandleResult committed = os::commitReplacement(file.newContent);
    // The file is now whichever descriptor holds it (none, when a new file
    // did not get its name); the old one is closed if it no longer does.
    file.fd = committed.value;
    file.newContent = os::kNoFile;
    return committed.error;
}

uint16_t writeRecord(RecordFile& file, const void* record) { return writeRecords(file, record, 1); }

uint16_t writeRecords(RecordFile& file, const void* records, int32_t count) {
    if (!isOpen(file)) return errors::kFileNotOpen;
    if (count == 0) return 0;
    const int32_t size = count * kRecordSize;
    const os::Result put = os::writeFile(workingFd(file), records, static_cast<size_t>(size));
    if (put.error != 0 || put.value < size) file.writeFailed = true;
    if (put.error != 0) return put.error;
    return put.value < size ? errors::kShortWrite : 0;
}

uint16_t closeFile(RecordFile& file) {
    if (!isOpen(file)) return errors::kFileNotOpen;
    if (file.newContent != os::kNoFile) {
        os::abandonReplacement(file.newContent);
        file.newContent = os::kNoFile;
    }
    const os::FileHandle fd = file.fd;
    file.fd = os::kNoFile;
    return fd != os::kNoFile ? os::closeFile(fd) : 0;
}

}  // namespace store
