#include "store/record_file.h"

#include "console/pending_error.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace store {

using namespace console;
namespace {

bool isOpen(const RecordFile& file) { return file.fd != os::kNoFile || file.newContent != os::kNoFile; }

// Notes a failure and hands it back.
uint16_t fail(uint16_t error) {
    if (error != 0) noteIoError(error);
    return error;
}

void closeIfOpen(RecordFile& file) {
    if (isOpen(file)) closeFile(file);
}

// The descriptor that reads and writes go to: the new content while there is
// some, else the file.
int workingFd(const RecordFile& file) { return file.newContent != os::kNoFile ? file.newContent : file.fd; }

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

void startNewContent(RecordFile& file, os::Result started) {
    file.newContent = started.error == 0 ? started.value : os::kNoFile;
    file.writeFailed = false;
    fail(started.error);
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
    closeIfOpen(file);
    const uint16_t lookup = findFolderName(file);
    return fail(lookup != 0 ? lookup : os::testOpenForEditing(file.name));
}

uint16_t openForEditing(RecordFile& file) {
    closeIfOpen(file);
    const uint16_t lookup = findFolderName(file);
    if (lookup != 0) return fail(lookup);
    const os::Result opened = os::openLocked(file.name);
    file.fd = opened.error == 0 ? opened.value : os::kNoFile;
    // A file that may only be read (a write-protected medium) has nothing to finish.
    if (opened.error != 0 || os::opensForReadingAlone(file.fd)) return fail(opened.error);
    // Under the lock, before anything is read: a save that a killed editor
    // left unfinished is finished first, or its leftovers removed.
    return fail(os::finishUnfinishedSaves(file.fd, file.name));
}

void createFile(RecordFile& file, int32_t recordCount) {
    if (file.newContent != os::kNoFile) {
        os::abandonReplacement(file.newContent);
        file.newContent = os::kNoFile;
    }
    if (file.fd == os::kNoFile && openForEditing(file) != 0) return;
    startNewContent(file, os::beginReplacement(file.fd, file.name, recordCount * kRecordSize));
}

void createMissingFile(RecordFile& file) {
    closeIfOpen(file);
    if (!file.nameIsPlain) {
        fail(errors::kPathNotFound);
        return;
    }
    startNewContent(file, os::beginNewFile(file.name));
}

void commitFile(RecordFile& file) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    if (file.newContent == os::kNoFile) return;
    if (file.writeFailed) return;  // closeFile drops it
    const os::Result committed = os::commitReplacement(file.newContent);
    // The file is now whichever descriptor holds it (none, when a new file
    // did not get its name); the old one is closed if it no longer does.
    file.fd = committed.value;
    file.newContent = os::kNoFile;
    fail(committed.error);
}

void readRecord(RecordFile& file, void* record) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    const os::Result got = os::readFile(workingFd(file), record, kRecordSize);
    if (fail(got.error) == 0 && got.value < kRecordSize) fail(errors::kShortRead);
}

void writeRecord(RecordFile& file, const void* record) { writeRecords(file, record, 1); }

void writeRecords(RecordFile& file, const void* records, int32_t count) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    if (count == 0) return;
    const int32_t size = count * kRecordSize;
    const os::Result put = os::writeFile(workingFd(file), records, static_cast<size_t>(size));
    if (fail(put.error) == 0 && put.value < size) fail(errors::kShortWrite);
    if (put.error != 0 || put.value < size) file.writeFailed = true;
}

bool atEndOfFile(RecordFile& file) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return false;
    }
    uint16_t error = 0;
    const bool atEnd = os::atEndOfFile(workingFd(file), error);
    fail(error);
    return atEnd;
}

void closeFile(RecordFile& file) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    if (file.newContent != os::kNoFile) {
        os::abandonReplacement(file.newContent);
        file.newContent = os::kNoFile;
    }
    const int fd = file.fd;
    file.fd = os::kNoFile;
    if (fd != os::kNoFile) fail(os::closeFile(fd));
}

}  // namespace store
