#include "console/error_reasons.h"
#include "os/error_numbers.h"
#include "os/windows/error_words.h"
#include "os/windows/system.h"

namespace os::windows {
namespace {

// What the editor makes of each Windows error: its error number (the exit
// status), and Windows' own words for it (error_words.h). The numbers that
// DOS also has are the same number; the others are mapped to the editor's own.
struct WindowsMeaning {
    DWORD windowsError;
    uint16_t number;
    const char* words;
};

constexpr WindowsMeaning kMeanings[] = {
    {ERROR_FILE_NOT_FOUND, errors::kFileNotFound, words::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, errors::kPathNotFound, words::kPathNotFound},
    {ERROR_INVALID_NAME, errors::kPathNotFound, words::kInvalidName},
    {ERROR_FILENAME_EXCED_RANGE, errors::kPathNotFound, words::kNameTooLong},
    {ERROR_BAD_PATHNAME, errors::kPathNotFound, words::kBadPathname},
    {ERROR_DIRECTORY, errors::kPathNotFound, words::kNotAFolder},
    {ERROR_TOO_MANY_OPEN_FILES, errors::kTooManyOpenFiles, words::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, errors::kAccessDenied, words::kAccessDenied},
    {ERROR_INVALID_HANDLE, errors::kInvalidHandle, words::kInvalidHandle},
    {ERROR_SHARING_VIOLATION, errors::kSharingViolation, words::kSharingViolation},
    {ERROR_LOCK_VIOLATION, errors::kLockViolation, words::kLockViolation},
    {ERROR_WRITE_PROTECT, errors::kWriteProtected, words::kWriteProtected},
    {ERROR_NOT_READY, errors::kNotReady, words::kNotReady},
    {ERROR_DISK_FULL, errors::kShortWrite, words::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, errors::kShortWrite, words::kHandleDiskFull},
    {ERROR_CRC, errors::kGeneralFailure, words::kDataError},
    {ERROR_IO_DEVICE, errors::kGeneralFailure, words::kDeviceError},
    // A pipe whose reader is gone, as a broken pipe on Linux.
    {ERROR_BROKEN_PIPE, errors::kOtherFailure, words::kPipeEnded},
    {ERROR_NO_DATA, errors::kOtherFailure, words::kPipeClosing},
    {ERROR_PIPE_NOT_CONNECTED, errors::kOtherFailure, words::kPipeNotConnected},
    {ERROR_FILE_EXISTS, errors::kOtherFailure, words::kFileExists},
    {ERROR_ALREADY_EXISTS, errors::kOtherFailure, words::kAlreadyExists},
    {ERROR_NOT_ENOUGH_MEMORY, errors::kOtherFailure, words::kNotEnoughMemory},
    // A call that the file system or device does not do, as EINVAL, ENOSYS
    // and EOPNOTSUPP on Linux: a failure of its own kind, with its words.
    {ERROR_INVALID_FUNCTION, errors::kOtherFailure, words::kIncorrectFunction},
    {ERROR_INVALID_PARAMETER, errors::kOtherFailure, words::kInvalidParameter},
    {ERROR_NOT_SUPPORTED, errors::kOtherFailure, words::kNotSupported},
    {ERROR_OPERATION_ABORTED, errors::kOtherFailure, words::kAborted},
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
