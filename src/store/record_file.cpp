#include "store/record_file.h"

#include "console/plain_output.h"
#include "os/error_numbers.h"
#include "console/error_reasons.h"
#include "os/os.h"

namespace store {

using namespace console;
namespace {

bool isOpen(const RecordFile& file) { return file.fd != os::kNoFile; }

// Closes the file when it is open; the close's error, 0 when none.
uint16_t closeIfOpen(RecordFile& file) { return isOpen(file) ? closeFile(file) : 0; }

// An operation after a close of its own: its failure, or else the close's.
uint16_t laterFailure(uint16_t closed, uint16_t error) { return error != 0 ? error : closed; }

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
    return laterFailure(closed, os::openList(file.name, file.fd));
}

uint16_t openAndReadRecords(RecordFile& file, ProtocolList& list, RecordReading& reading) {
    reading = {0, 0, false, 0};
    const uint16_t closed = closeIfOpen(file);
    const uint16_t lookup = findFolderName(file);
    if (lookup != 0) return lookup;
    os::ListRead read{};
    const uint16_t opened = os::openAndReadList(file.name, file.fd, list.entries, kMaxListBytes, read);
    reading = recordsOf(read);
    return laterFailure(closed, opened);
}

uint16_t withCaseVariantsNamed(const RecordFile& file, uint16_t error) {
    if (error == errors::kAmbiguousName) {
        putFailureLine(standardError(), file.name, errors::reasonOf(error));
        flushOutput(standardError(), os::Wait::toTheEnd);
    }
    return error;
}

os::SaveOutcome saveRecords(RecordFile& file, const void* records, int32_t count) {
    if (file.fd == os::kNoFile) {
        const uint16_t opened = openForEditing(file);
        if (opened != 0) return {opened, os::SaveStep::begin};
    } else {
        // Found again as the folder spells it now: the file may have been
        // renamed to another spelling since it was opened. Nothing of the
        // name is a file removed; several spellings and no exact one are
        // no longer the file's name.
        const uint16_t lookup = findFolderName(file);
        if (lookup == errors::kAmbiguousName) return {errors::kLockViolation, os::SaveStep::begin};
        if (lookup != 0 && lookup != errors::kFileNotFound) return {lookup, os::SaveStep::begin};
    }
    return os::replaceContent(file.fd, file.name, records, count * kRecordSize);
}

os::SaveOutcome saveNewRecords(RecordFile& file, const void* records, int32_t count) {
    const uint16_t closed = closeIfOpen(file);
    if (!file.nameIsPlain) return {laterFailure(closed, errors::kPathNotFound), os::SaveStep::begin};
    os::SaveOutcome saved = os::makeFile(file.name, records, count * kRecordSize, file.fd);
    if (saved.error == 0 && closed != 0) saved = {closed, os::SaveStep::begin};
    return saved;
}

uint16_t closeFile(RecordFile& file) {
    if (!isOpen(file)) return errors::kFileNotOpen;
    const os::FileHandle fd = file.fd;
    file.fd = os::kNoFile;
    return fd != os::kNoFile ? os::closeFile(fd) : 0;
}

}  // namespace store
