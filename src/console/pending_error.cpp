/*
 * Holds one error number, where zero means none: a later failure overwrites an earlier one, and
 * takeIoResult resets it.
 */
#include "console/pending_error.h"

namespace console {
namespace {

uint16_t pendingError = 0;

}  // namespace

void noteIoError(uint16_t error) { pendingError = error; }

bool ioErrorPending() { return pendingError != 0; }

uint16_t pendingIoError() { return pendingError; }

uint16_t takeIoResult() {
    const uint16_t error = pendingError;
    pendingError = 0;
    return error;
}

}  // namespace console
