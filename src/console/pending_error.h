// The pending error: the number left by the last failed console or file
// operation, 0 when none is pending.
#pragma once

#include <cstdint>

#include "console/run_end.h"

namespace console {

// Records a failure; it replaces an error that was already pending.
void noteIoError(uint16_t error);

bool ioErrorPending();

// The pending error's number, left pending; 0 when none is.
uint16_t pendingIoError();

// Yields the pending error and clears it.
uint16_t takeIoResult();

// Ends the run with the run-time error report when an error is pending.
void checkIoAt(ErrorLocation where);

}  // namespace console

// The place of the code that uses it: the source file's own number and the
// line. Every source file that checks declares its number once, at its top:
//     constexpr uint16_t kSourceFileNumber = 0x0201;
#define ERROR_LOCATION_HERE (::console::ErrorLocation{kSourceFileNumber, static_cast<uint16_t>(__LINE__)})

// The check after an operation; its place is the report's error location.
#define checkIo() ::console::checkIoAt(ERROR_LOCATION_HERE)
