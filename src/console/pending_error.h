// The pending error of the console: the number left by the last failed read
// or write of standard input or output, 0 when none is pending. While one is
// pending, the console reads and writes nothing (see streams.h).
#pragma once

#include <cstdint>

namespace console {

// Records a failure; it replaces an error that was already pending.
void noteIoError(uint16_t error);

bool ioErrorPending();

// The pending error's number, left pending; 0 when none is.
uint16_t pendingIoError();

// Yields the pending error and clears it.
uint16_t takeIoResult();

}  // namespace console
