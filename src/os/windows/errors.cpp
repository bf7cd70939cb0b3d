#include "console/error_reasons.h"
#include "os/error_numbers.h"
#include "os/windows/system.h"

namespace os::windows {
namespace {

// What the editor makes of each Windows error: its error number (the exit
// status), and Windows' own words for it, fixed here so that the bytes are
// the same in every language of Windows. The numbers that DOS also has
// are the same number; the others are mapped to the editor's own.
struct WindowsMeaning {
    DWORD windowsError;
    uint16_t number;
    const char* words;
};

constexpr WindowsMeaning kMeanings[] = {
    {ERROR_FILE_NOT_FOUND, errors::kFileNotFound, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, errors::kPathNotFound, "The system cannot find the path specified."},
    {ERROR_INVALID_NAME, errors::kPathNotFound, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_FILENAME_EXCED_RANGE, errors::kPathNotFound, "The filename or extension is too long."},
    {ERROR_BAD_PATHNAME, errors::kPathNotFound, "The specified path is invalid."},
    {ERROR_DIRECTORY, errors::kPathNotFound, "The directory name is invalid."},
    {ERROR_TOO_MANY_OPEN_FILES, errors::kTooManyOpenFiles, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, errors::kAccessDenied, "Access is denied."},
    {ERROR_INVALID_HANDLE, errors::kInvalidHandle, "The handle is invalid."},
    {ERROR_SHARING_VIOLATION, errors::kSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, errors::kLockViolation,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_WRITE_PROTECT, errors::kWriteProtected, "The media is write protected."},
    {ERROR_NOT_READY, errors::kNotReady, "The device is not ready."},
    {ERROR_DISK_FULL, errors::kShortWrite, "There is not enough space on the disk."},
    {ERROR_HANDLE_DISK_FULL, errors::kShortWrite, "The disk is full."},
    {ERROR_CRC, errors::kGeneralFailure, "Data error (cyclic redundancy check)."},
    {ERROR_IO_DEVICE, errors::kGeneralFailure,
     "The request could not be performed because of an I/O device error."},
    // A pipe whose reader is gone, as a broken pipe on Linux.
    {ERROR_BROKEN_PIPE, errors::kOtherFailure, "The pipe has been ended."},
    {ERROR_NO_DATA, errors::kOtherFailure, "The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, errors::kOtherFailure, "No process is on the other end of the pipe."},
    {ERROR_FILE_EXISTS, errors::kOtherFailure, "The file exists."},
    {ERROR_ALREADY_EXISTS, errors::kOtherFailure, "Cannot create a file when that file already exists."},
    {ERROR_NOT_ENOUGH_MEMORY, errors::kOtherFailure, "Not enough memory resources are available to process this command."},
    // A call that the file system or device does not do, as EINVAL, ENOSYS
    // and EOPNOTSUPP on Linux: a failure of its own kind, with its words.
    {ERROR_INVALID_FUNCTION, errors::kOtherFailure, "Incorrect function."},
    {ERROR_INVALID_PARAMETER, errors::kOtherFailure, "The parameter is incorrect."},
    {ERROR_NOT_SUPPORTED, errors::kOtherFailure, "The request is not supported."},
    {ERROR_OPERATION_ABORTED, errors::kOtherFailure,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
};

}  // namespace

uint16_t errorNumberOf(DWORD windowsError) {
    for (const WindowsMeaning& meaning : kMeanings) {
        if (meaning.windowsError != windowsError) continue;
        errors::noteReason(meaning.number, meaning.words);
        return meaning.number;
    }
    errors::noteReason(errors::kOtherFailure, nullptr);
    return errors::kOtherFailure;
}

uint16_t lastError() { return errorNumberOf(GetLastError()); }

}  // namespace os::windows
