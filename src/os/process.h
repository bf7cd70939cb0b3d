// The process: its start, its signals and its end.
#pragma once

#include <cstdint>

namespace os {

// Returned as a console wait's error when Ctrl-C or Ctrl-\ ended it. It is
// not an error number: the caller ends the run with status 255.
constexpr uint16_t kInterrupted = 0xFFFF;
// Returned likewise when a hang-up (SIGHUP) or a kill (SIGTERM) ended it: the
// caller writes what it collected and then lets the signal end the process.
constexpr uint16_t kTerminated = 0xFFFE;

// Signals: Ctrl-C, Ctrl-\, a hang-up and a kill are held back while the
// editor works and are let in while it waits for the console, after each
// read of it, and where the editor looks for them (stopRequested), so that
// none of them can cut a save short or leave an unfinished file. A terminal
// that hangs up counts as a SIGHUP (unless SIGHUP was ignored at start).
// Broken pipes become failed writes.
void startProcess();

// A stop request that has come, held back ones included: kTerminated for a
// hang-up or a kill (it outweighs a Ctrl-C), kInterrupted for a Ctrl-C or
// Ctrl-\, else 0. Looked at before each answer and before a save begins,
// where input already read or a wait that never waited has let none in.
uint16_t stopRequested();

// True when a Ctrl-C or Ctrl-\ has arrived (one that was held back included).
// A hang-up or a kill that is held back stays so.
bool interruptArrived();

// True when a hang-up or a kill has arrived, one held back included. Only for
// the end of a run that leaves no unfinished file.
bool terminationArrived();

// Ends the process by the hang-up or kill that arrived, as its default
// action would have. Called once what the run collected is written.
[[noreturn]] void endByTermination();

// Ends the process. A new file that is not yet in place is removed first.
[[noreturn]] void exitProcess(int status);

}  // namespace os
