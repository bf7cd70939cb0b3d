// Start and end of the run: the console streams, the signal handlers, the
// run-time error report.
#pragma once

#include <cstdint>

// A checkIo's place in the program: a number for its source file and its
// line, shown as "ffff:llll" in the run-time error report.
struct ErrorLocation {
    uint16_t sourceFile;
    uint16_t line;
};

ErrorLocation errorLocationOf(const char* file, int line);

// Sets up the console streams on standard input and output, and the handlers
// for Ctrl-C and Ctrl-\.
void startRuntime();

// Ends the run without a report.
[[noreturn]] void halt(int status);

// Ends the run with status 255 when a Ctrl-C or Ctrl-\ has come, also one
// held back while the editor worked and answers were already waiting.
void endIfInterrupted();

// Ends the run with the run-time error report; the number is the exit status.
[[noreturn]] void stopWithRuntimeError(uint16_t error, ErrorLocation where);

// "a" to "z" become "A" to "Z"; every other code stays as it is.
constexpr uint8_t upCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }
