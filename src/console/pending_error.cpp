#include "console/pending_error.h"

#include "console/runtime.h"

namespace {

uint16_t pendingError = 0;

}  // namespace

void noteIoError(uint16_t error) { pendingError = error; }

bool ioErrorPending() { return pendingError != 0; }

uint16_t takeIoResult() {
    const uint16_t error = pendingError;
    pendingError = 0;
    return error;
}

void checkIo(const char* file, int line) {
    if (pendingError != 0) stopWithRuntimeError(pendingError, errorLocationOf(file, line));
}
