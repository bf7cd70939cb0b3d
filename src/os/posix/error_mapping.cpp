#include <cerrno>

#include "os/error_numbers.h"
#include "os/posix/internal.h"

namespace os::internal {
namespace {

// What the editor makes of each errno value: its error number (the exit
// status), and the system's own words for it, as glibc's strerror gives
// them in the C locale, fixed here so that the bytes are the same in every
// locale and nothing is loaded or allocated.
// The words are held in the table itself rather than pointed to: a table
// of pointers would cost the dynamic linker a relocation for each row at
// every start.
struct ErrnoMeaning {
    int errnoValue;
    uint16_t number;
    char words[40];
};

constexpr ErrnoMeaning kMeanings[] = {
    {ENOENT, errors::kFileNotFound, "No such file or directory"},
    {ENOTDIR, errors::kPathNotFound, "Not a directory"},
    {ENAMETOOLONG, errors::kPathNotFound, "File name too long"},
    {ELOOP, errors::kPathNotFound, "Too many levels of symbolic links"},
    {EMFILE, errors::kTooManyOpenFiles, "Too many open files"},
    {ENFILE, errors::kTooManyOpenFiles, "Too many open files in system"},
    {EACCES, errors::kAccessDenied, "Permission denied"},
    {EPERM, errors::kAccessDenied, "Operation not permitted"},
    {EISDIR, errors::kAccessDenied, "Is a directory"},
    {EBADF, errors::kInvalidHandle, "Bad file descriptor"},
    {ENOSPC, errors::kShortWrite, "No space left on device"},
    {EDQUOT, errors::kShortWrite, "Disk quota exceeded"},
    {EFBIG, errors::kShortWrite, "File too large"},
    {EROFS, errors::kWriteProtected, "Read-only file system"},
    {ENXIO, errors::kNotReady, "No such device or address"},
    {ENODEV, errors::kNotReady, "No such device"},
    {ENOMEDIUM, errors::kNotReady, "No medium found"},
    {EIO, errors::kGeneralFailure, "Input/output error"},
    // The rest are all 199, each in its own words.
    {EPIPE, errors::kOtherFailure, "Broken pipe"},
    {EEXIST, errors::kOtherFailure, "File exists"},
    {EINVAL, errors::kOtherFailure, "Invalid argument"},
    {ENOMEM, errors::kOtherFailure, "Cannot allocate memory"},
    {EAGAIN, errors::kOtherFailure, "Resource temporarily unavailable"},
    {EBUSY, errors::kOtherFailure, "Device or resource busy"},
    {ETXTBSY, errors::kOtherFailure, "Text file busy"},
    {EXDEV, errors::kOtherFailure, "Invalid cross-device link"},
    {EMLINK, errors::kOtherFailure, "Too many links"},
    {ESPIPE, errors::kOtherFailure, "Illegal seek"},
    {ENOLCK, errors::kOtherFailure, "No locks available"},
    {EOPNOTSUPP, errors::kOtherFailure, "Operation not supported"},
    {EOVERFLOW, errors::kOtherFailure, "Value too large for defined data type"},
    {ESTALE, errors::kOtherFailure, "Stale file handle"},
    {ENOTEMPTY, errors::kOtherFailure, "Directory not empty"},
    {ENOSYS, errors::kOtherFailure, "Function not implemented"},
    {ECONNRESET, errors::kOtherFailure, "Connection reset by peer"},
    {ENOTCONN, errors::kOtherFailure, "Transport endpoint is not connected"},
    {ETIMEDOUT, errors::kOtherFailure, "Connection timed out"},
    {EUCLEAN, errors::kOtherFailure, "Structure needs cleaning"},
    {EINTR, errors::kOtherFailure, "Interrupted system call"},
};

}  // namespace

uint16_t errorNumberOf(int errnoValue) {
    for (const ErrnoMeaning& meaning : kMeanings) {
        if (meaning.errnoValue != errnoValue) continue;
        noteReason(meaning.number, meaning.words);
        return meaning.number;
    }
    noteReason(errors::kOtherFailure, nullptr);
    return errors::kOtherFailure;
}

uint16_t lastError() { return errorNumberOf(errno); }

}  // namespace os::internal
