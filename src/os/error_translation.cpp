/*
 * Maps errno values to error numbers with one switch that keeps no state; causes grouped under one
 * return cannot be told apart afterwards.
 */
#include "os/error_translation.h"

#include <cerrno>

#include "os/error_numbers.h"

namespace os {

// The caller passes errno as saved from the failed call: ENOSPC gives 101, and a value without a
// case gives 199.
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
        default: return errors::kOtherFailure;
    }
}

}  // namespace os
