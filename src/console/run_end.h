// How a run ends: the one place that decides the exit status, whether the
// run-time error report is written, and that what the run collected still
// leaves before the process ends.
#pragma once

#include <cstdint>

namespace console {

// A checkIo's place in the program: the number its source file declares and
// the line of the check, shown as "ffff:llll" in the run-time error report.
struct ErrorLocation {
    uint16_t sourceFile;
    uint16_t line;
};

// Ends the run without a report. A Ctrl-C that came while the editor worked
// makes the status 255; a hang-up or a kill ends the process by that signal,
// once the output collected is written.
[[noreturn]] void halt(int status);

// Ends the run when a stop request has come, also one held back while the
// editor worked and answers were already waiting: with status 255 for a
// Ctrl-C or Ctrl-\, by the signal for a hang-up or a kill, once the output
// collected is written.
void haltIfStopRequested();

// Ends the run with the run-time error report; the number is the exit
// status, also when a Ctrl-C, hang-up or kill came meanwhile.
[[noreturn]] void stopWithRuntimeError(uint16_t error, ErrorLocation where);

}  // namespace console
