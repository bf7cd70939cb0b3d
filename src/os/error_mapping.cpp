/*
 * Folds errno values into the editor's smaller set of error numbers, so several causes can share
 * one number.
 */
#include <cerrno>

#include "os/error_numbers.h"
#include "os/internal.h"

namespace os::internal {

uint16_t errorNumberOf(int errnoValue) {
    switch (errnoValue) {
        case ENOENT: return errors::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return errors::kPathNotFound;
        case EMFILE:
        case ENFILE: return errors::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR: return errors::kAccessDenied;
        case EBADF: return errors::kInvalidHandle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return errors::kShortWrite;
        case EROFS: return errors::kWriteProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return errors::kNotReady;
        case EIO: return errors::kGeneralFailure;
        // Success has no case here: 0 would also become kOtherFailure, as EEXIST does (199), so
        // translate after a failure.
        default: return errors::kOtherFailure;
    }
}

// Call it straight after the failed call, before another call can change errno.
uint16_t lastError() { return errorNumberOf(errno); }

}  // namespace os::internal
