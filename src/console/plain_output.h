// Plain output: bytes collected in a fixed buffer and written in large
// pieces, byte for byte as they are (no code page, no line-end translation).
// What the command-line commands write goes this way, and so does the list
// that the dialogue could not save. Nothing is allocated.
#pragma once

#include <cstdint>

#include "os/console_io.h"

namespace console {

// Room for a whole export of 120 entries, so that it leaves in one write.
constexpr int kPlainOutputCapacity = 64 * 1024;

struct PlainOutput {
    os::FileHandle file;  // os::kNoFile for a standard stream until it is first asked for
    int position;    // bytes collected
    uint16_t error;  // the first failed write's number; later writes are dropped
    uint8_t buffer[kPlainOutputCapacity];
};

// Standard output and standard error, as plain output.
PlainOutput& standardOutput();
PlainOutput& standardError();

void putBytes(PlainOutput& output, const uint8_t* bytes, int count);

// Room for `size` bytes (at most the buffer's capacity) behind what is
// collected, which is written first where there is less; `keepOutput` then
// adds the `count` bytes put there. Output too large to copy twice is made
// in place this way.
uint8_t* outputRoom(PlainOutput& output, int size);
void keepOutput(PlainOutput& output, int count);
void putText(PlainOutput& output, const char* text);
void putCount(PlainOutput& output, uint64_t value);
// "protocol-editor: NAME: reason" and its line end, as every failure of a
// file is named on standard error.
void putFailureLine(PlainOutput& output, const char* name, const char* reason);

// Writes what is collected. Returns the error number of a write that failed
// (also an earlier one), 0 when all went out. A write to a pipe or a
// terminal waits for room; `wait` says whether a Ctrl-C, a hang-up or a
// kill ends that wait (os::kInterrupted, os::kTerminated).
uint16_t flushOutput(PlainOutput& output, os::Wait wait = os::Wait::interruptible);

}  // namespace console
