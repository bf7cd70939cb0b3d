// What the command-line commands write: Linux text, lines ended by LF alone,
// byte for byte the same in every locale. Collected in a fixed buffer and
// written in large pieces; nothing is allocated.
#pragma once

#include <cstdint>

namespace command_line {

// Room for a whole export of 120 entries, so that it leaves in one write.
constexpr int kCommandOutputCapacity = 64 * 1024;

struct CommandOutput {
    int fd;
    int position;    // bytes collected
    uint16_t error;  // the first failed write's number; later writes are dropped
    uint8_t buffer[kCommandOutputCapacity];
};

// Standard output and standard error of the commands.
CommandOutput& standardOutput();
CommandOutput& standardError();

void putBytes(CommandOutput& output, const uint8_t* bytes, int count);

// Room for `size` bytes (at most the buffer's capacity) behind what is
// collected, which is written first where there is less; `keepOutput` then
// adds the `count` bytes put there. Output too large to copy twice is made
// in place this way.
uint8_t* outputRoom(CommandOutput& output, int size);
void keepOutput(CommandOutput& output, int count);
void putText(CommandOutput& output, const char* text);
void putCount(CommandOutput& output, uint64_t value);

// Writes what is collected. Returns the error number of a write that failed
// (also an earlier one), 0 when all went out.
uint16_t flushOutput(CommandOutput& output);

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
