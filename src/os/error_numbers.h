// The error numbers of the run-time error report and the exit status.
//
// Failures that DOS also knows keep its numbers; the rest follow the
// run-time's own numbering. The README's table says what causes each.
#pragma once

#include <cstdint>

namespace errors {

constexpr uint16_t kFileNotFound = 2;      // ENOENT
constexpr uint16_t kPathNotFound = 3;      // ENOTDIR, ENAMETOOLONG, ELOOP, a name with "/" or NUL
constexpr uint16_t kTooManyOpenFiles = 4;  // EMFILE, ENFILE
constexpr uint16_t kAccessDenied = 5;      // EACCES, EPERM, EISDIR
constexpr uint16_t kInvalidHandle = 6;     // EBADF
constexpr uint16_t kSharingViolation = 32; // another editor holds the protocol file's lock
constexpr uint16_t kLockViolation = 33;    // the name no longer leads to the file the lock is on
constexpr uint16_t kShortRead = 100;       // a protocol record read in part
constexpr uint16_t kShortWrite = 101;      // a write cut short, ENOSPC, EDQUOT, EFBIG
constexpr uint16_t kFileNotOpen = 103;     // a record operation on a closed file
constexpr uint16_t kBadNumber = 106;       // an answer that is no number
constexpr uint16_t kTooManyRecords = 107;  // a protocol file of more than 120 records
constexpr uint16_t kAmbiguousName = 108;   // no file of the exact name, several that differ from it in case
constexpr uint16_t kWriteProtected = 150;  // EROFS
constexpr uint16_t kNotReady = 152;        // ENXIO, ENODEV, ENOMEDIUM
constexpr uint16_t kGeneralFailure = 162;  // EIO
constexpr uint16_t kOtherFailure = 199;    // any other failure of a system call

constexpr int kInterruptedStatus = 255;  // Ctrl-C or Ctrl-\ ended the run

}  // namespace errors
