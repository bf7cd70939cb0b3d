#include "store/record_file.h"

#include "console/pending_error.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace store {

using namespace console;
namespace {

bool isOpen(const RecordFile& file) { return file.fd != os::kNoFile; }

// Notes a failure and hands it back.
uint16_t fail(uint16_t error) {
    if (error != 0) noteIoError(error);
    return error;
}

void closeIfOpen(RecordFile& file) {
    if (isOpen(file)) closeFile(file);
}

void beginNewContent(RecordFile& file, bool onlyIfMissing) {
    closeIfOpen(file);
    if (!file.nameIsPlain) {
        fail(errors::kPathNotFound);
        return;
    }
    uint16_t error = 0;
    file.fd = os::beginReplacement(file.name, error, onlyIfMissing);
    file.writeFailed = false;
    fail(error);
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
    file.writeFailed = false;
}

uint16_t openExisting(RecordFile& file) {
    closeIfOpen(file);
    if (!file.nameIsPlain) return fail(errors::kPathNotFound);
    uint16_t error = 0;
    file.fd = os::openReadWrite(file.name, error);
    return fail(error);
}

void createFile(RecordFile& file) { beginNewContent(file, false); }

void createMissingFile(RecordFile& file) { beginNewContent(file, true); }

void commitFile(RecordFile& file) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    if (!os::isUnfinishedReplacement(file.fd)) return;
    if (file.writeFailed) return;  // closeFile drops it
    const uint16_t error = os::commitReplacement(file.fd);
    if (error != 0) file.fd = os::kNoFile;  // the new file is gone
    fail(error);
}

void readRecord(RecordFile& file, void* record) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    const os::IoResult got = os::readFile(file.fd, record, kRecordSize);
    if (fail(got.error) == 0 && got.count < kRecordSize) fail(errors::kShortRead);
}

void writeRecord(RecordFile& file, const void* record) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    const os::IoResult put = os::writeFile(file.fd, record, kRecordSize);
    if (fail(put.error) == 0 && put.count < kRecordSize) fail(errors::kShortWrite);
    if (put.error != 0 || put.count < kRecordSize) file.writeFailed = true;
}

bool atEndOfFile(RecordFile& file) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return false;
    }
    uint16_t error = 0;
    const bool atEnd = os::atEndOfFile(file.fd, error);
    fail(error);
    return atEnd;
}

void closeFile(RecordFile& file) {
    if (!isOpen(file)) {
        fail(errors::kFileNotOpen);
        return;
    }
    const int fd = file.fd;
    file.fd = os::kNoFile;
    if (os::isUnfinishedReplacement(fd)) {
        os::abandonReplacement(fd);
        return;
    }
    fail(os::closeFile(fd));
}

}  // namespace store
