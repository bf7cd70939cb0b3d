/*
 * Turns an error number into fixed English words by searching a constant table from the top.
 * Nothing is allocated and no state is kept, so the same number gives the same words.
 */
#include "os/error_reasons.h"

#include "os/error_numbers.h"

namespace errors {
namespace {

// The text is a string literal, so the pointer handed out stays valid for the whole run and must
// not be freed.
struct Reason {
    uint16_t number;
    const char* text;
};

// One row for each number of error_numbers.h. Where a number stands for
// several causes, the text names what they share.
constexpr Reason kReasons[] = {
    {kFileNotFound, "No such file or directory"},
    {kPathNotFound, "Path not found"},
    {kTooManyOpenFiles, "Too many open files"},
    {kAccessDenied, "Access denied"},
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

}  // namespace

const char* reasonOf(uint16_t errorNumber) {
    for (const Reason& reason : kReasons) {
        if (reason.number == errorNumber) return reason.text;
    }
    // Reached for a number without a row, 0 included, so the result is never null.
    return "Unknown failure";
}

}  // namespace errors
