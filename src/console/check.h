// The check after an operation: the one way a failure becomes the run-time
// error report. A console statement is checked for the console's pending
// error, a file operation for the error number it returns:
//     writeLineEnd();
//     checkIo();
//     checkIo(closeFile(file));
#pragma once

#include <cstdint>

#include "console/run_end.h"

namespace console {

// Ends the run with the run-time error report when the console has an error
// pending.
void checkIoAt(ErrorLocation where);

// Ends the run with the report of `error` when it is not 0.
void checkIoAt(ErrorLocation where, uint16_t error);

}  // namespace console

// The place of the code that uses it: the source file's own number and the
// line. Every source file that checks declares its number once, at its top:
//     constexpr uint16_t kSourceFileNumber = 0x0201;
#define ERROR_LOCATION_HERE (::console::ErrorLocation{kSourceFileNumber, static_cast<uint16_t>(__LINE__)})

// The check after an operation; its place is the report's error location.
#define checkIo(...) ::console::checkIoAt(ERROR_LOCATION_HERE __VA_OPT__(, ) __VA_ARGS__)
