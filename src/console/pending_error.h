// The pending error: the number left by the last failed console or file
// operation, 0 when none is pending.
#pragma once

#include <cstdint>

// Records a failure; it replaces an error that was already pending.
void noteIoError(uint16_t error);

bool ioErrorPending();

// Yields the pending error and clears it.
uint16_t takeIoResult();

// Ends the run with the run-time error report when an error is pending. The
// place of the call (source file and line) is the report's error location.
void checkIo(const char* file = __builtin_FILE(), int line = __builtin_LINE());
