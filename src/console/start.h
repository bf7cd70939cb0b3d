// The start of the run: the signal handlers and the console streams, set up
// before anything else.
#pragma once

namespace console {

// Sets up the console streams on standard input and output, and the handlers
// for Ctrl-C and Ctrl-\.
void startRuntime();

}  // namespace console
