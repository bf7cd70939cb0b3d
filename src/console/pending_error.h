// The pending error of the console: the number left by the last failed read
// or write of standard input or output, 0 when none is pending. While one is
// pending, the console reads and writes nothing (see streams.h). Every write
// statement asks after it, so its operations are inline.
#pragma once

#include <cstdint>

namespace console {

namespace internal {
inline uint16_t pendingError = 0;
}  // namespace internal

// Records a failure; it replaces an error that was already pending.
inline void noteIoError(uint16_t error) { internal::pendingError = error; }

inline bool ioErrorPending() { return internal::pendingError != 0; }

// The pending error's number, left pending; 0 when none is.
inline uint16_t pendingIoError() { return internal::pendingError; }

// Yields the pending error and clears it.
inline uint16_t takeIoResult() {
    const uint16_t error = internal::pendingError;
    internal::pendingError = 0;
    return error;
}

}  // namespace console
