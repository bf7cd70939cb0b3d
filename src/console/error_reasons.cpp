#include "console/error_reasons.h"

#include "os/error_numbers.h"

namespace errors {
namespace {

struct Reason {
    uint16_t number;
    const char* text;
};

// One row for each number of error_numbers.h: the words for a failure of
// that number that no failed call explains (a limit of the editor's own, a
// file's content), and for a cause that no errno names.
constexpr Reason kReasons[] = {
    {kFileNotFound, "No such file or directory"},
    {kPathNotFound, "Not a valid file name"},
    {kTooManyOpenFiles, "Too many open files"},
    {kAccessDenied, "Permission denied"},
    {kInvalidHandle, "Bad file descriptor"},
    {kSharingViolation, "In use by another editor"},
    {kLockViolation, "replaced since it was opened; nothing written"},
    {kShortRead, "Last record is partial"},
    {kShortWrite, "No space left on device"},
    {kFileNotOpen, "File not open"},
    {kBadNumber, "Not a number"},
    {kTooManyRecords, "More than 120 records"},
    {kAmbiguousName, "Several names differ from it in case alone"},
    {kWriteProtected, "Read-only file system"},
    {kNotReady, "Device not ready"},
    {kGeneralFailure, "Input/output error"},
    {kOtherFailure, "System call failed"},
};

// The latest failure's words for each number; nullptr for the general ones.
const char* latestWords[256];

}  // namespace

const char* reasonOf(uint16_t errorNumber) {
    if (errorNumber < 256 && latestWords[errorNumber] != nullptr) return latestWords[errorNumber];
    for (const Reason& reason : kReasons) {
        if (reason.number == errorNumber) return reason.text;
    }
    return "Unknown failure";
}

void noteReason(uint16_t errorNumber, const char* words) {
    if (errorNumber < 256) latestWords[errorNumber] = words;
}

uint16_t failWith(uint16_t errorNumber, const char* words) {
    noteReason(errorNumber, words);
    return errorNumber;
}

}  // namespace errors
