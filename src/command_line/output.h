// How the command-line commands end and name their failures. What they
// write is Linux text, lines ended by LF alone, byte for byte the same in
// every locale, as plain output.
#pragma once

#include <cstdint>

#include "console/plain_output.h"

namespace command_line {

// The commands write plain output (console/plain_output.h).
using console::flushOutput;
using console::keepOutput;
using console::outputRoom;
using console::PlainOutput;
using console::putBytes;
using console::putCount;
using console::putText;
using console::standardError;
using console::standardOutput;

// Ends a command with `status` once its output is written: a failed write
// of standard output is reported on standard error and its number becomes
// the status. A Ctrl-C that came meanwhile makes it 255, as in the dialogue,
// and a hang-up or a kill ends the process by that signal.
[[noreturn]] void endCommand(int status);

// Ends a command at once for a wait that a signal ended (os::kInterrupted,
// os::kTerminated), with what is collected written; other values return.
void endCommandIfSignalled(uint16_t waitResult);

// "protocol-editor: NAME: reason" on standard error, the reason that of the
// latest failure of that error number, or `reason` when given (a limit of
// the editor's own); returns the number, the command's exit status.
int reportFailure(const char* name, uint16_t error, const char* reason = nullptr);

}  // namespace command_line
