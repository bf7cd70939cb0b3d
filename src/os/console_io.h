// Standard input and output: what they are, and reading and writing them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/result.h"

namespace os {

enum class StreamKind : uint8_t { regularFile, terminal, otherDevice };

StreamKind streamKind(FileHandle stream);

// The process's standard input, output and error streams.
FileHandle standardInput();
FileHandle standardOutput();
FileHandle standardError();

// True when the character set of the environment's locale is UTF-8: the
// first of LC_ALL, LC_CTYPE and LANG that is set names it. Read from the
// names alone, the way setlocale would choose the locale, without loading
// it: that would allocate, and cost more than the rest of a session.
bool localeIsUtf8();

// True when a locale name ("language_TERRITORY.codeset@modifier") names
// the UTF-8 character set.
bool localeNameIsUtf8(const char* name);

// Waits for input (giving way to Ctrl-C, a hang-up and a kill), then reads
// what is there, and lets in a signal held back meanwhile. The value is the
// number of bytes read; the error kInterrupted or kTerminated when a signal
// came, kTerminated also when the terminal hung up (unless SIGHUP was ignored
// at start: then 0 bytes, the end of the input).
Result readConsole(FileHandle stream, void* buffer, size_t size);

// Writes all the bytes to a terminal, a pipe or another device, or as many as
// a regular file takes in one write. While it waits for a device to take
// them, Ctrl-C, a hang-up or a kill ends the wait, and a terminal that hung
// up ends the write as its read does, unless the write is the run's last.
// The value is the number of bytes written.
enum class Wait : uint8_t { interruptible, toTheEnd };
Result writeConsole(FileHandle stream, const void* bytes, size_t size, StreamKind kind, Wait wait = Wait::interruptible);

// One byte, no waiting, failures ignored: for the run-time error report.
void writeByteDirect(FileHandle stream, uint8_t byte);

}  // namespace os
