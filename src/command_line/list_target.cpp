#include "command_line/list_target.h"

#include <cstring>

#include "command_line/output.h"
#include "os/error_numbers.h"
#include "os/os.h"

namespace command_line {

using namespace console;
using namespace store;

namespace {

// The folder part of FILE, NUL-terminated.
char folder[os::kMaxPathLength];

// The editor's own words for a last part that is no protocol file's name.
constexpr char kNameTooLong[] = "name longer than 15 characters";
static_assert(kFileNameCapacity == 15, "kNameTooLong names the store's limit");
constexpr char kNoName[] = "no file name after the last /";

// Makes FILE's folder the current one and its last part the name the store
// binds: a protocol file's name, of at most 15 characters.
uint16_t enterFolderOf(const char* path, Text<kFileNameCapacity>& name) {
    const size_t pathLength = strlen(path);
    const os::PathParts parts = os::splitPath(path, pathLength);
    const char* base = parts.base;
    const size_t baseLength = pathLength - static_cast<size_t>(base - path);
    if (baseLength == 0 || baseLength > kFileNameCapacity) {
        reportFailure(path, errors::kPathNotFound, baseLength == 0 ? kNoName : kNameTooLong);
        endCommand(errors::kPathNotFound);
    }
    assignText(name, reinterpret_cast<const uint8_t*>(base), static_cast<int>(baseLength));
    const size_t folderLength = parts.folderLength;
    if (folderLength == 0) return 0;
    if (folderLength >= sizeof folder) return errors::kPathNotFound;
    memcpy(folder, path, folderLength);
    folder[folderLength] = '\0';
    return os::changeFolder(folder);
}

}  // namespace

uint16_t openListFile(const char* path, RecordFile& file, ProtocolList* list, RecordReading& reading, bool& exists) {
    Text<kFileNameCapacity> name;
    exists = false;
    reading = {0, 0, false, 0};
    file.fd = os::kNoFile;  // nothing to close should the folder fail
    const uint16_t folderError = enterFolderOf(path, name);
    if (folderError != 0) return folderError;
    bindFile(file, name);
    const uint16_t error = list != nullptr ? openAndReadRecords(file, *list, reading) : openForEditing(file);
    exists = error == 0;
    // The dialogue reads a list on a read-only file system; import and edit
    // could only fail at the end, so they fail before the text is read.
    if (exists && os::opensForReadingAlone(file.fd)) return errors::kWriteProtected;
    return error == errors::kFileNotFound ? 0 : error;
}

uint16_t replaceListContent(RecordFile& file, const ProtocolList& list, bool exists) {
    // No replacement begins once a stop request has come; one that comes
    // during it waits for its end.
    endCommandIfSignalled(os::stopRequested());
    const uint16_t error = (exists ? saveRecords(file, list.entries, list.count)
                                   : saveNewRecords(file, list.entries, list.count)).error;
    const uint16_t closeError = file.fd != os::kNoFile ? closeFile(file) : 0;
    return error != 0 ? error : closeError;
}

void failOn(RecordFile& file, const char* name, uint16_t error) {
    if (file.fd != os::kNoFile) closeFile(file);
    endCommand(reportFailure(name, error));
}

}  // namespace command_line
