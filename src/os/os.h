// The editor's only contact with Linux: every system call it makes is here.
//
// Failures come back as the editor's error numbers (see errors.h), already
// translated from errno, so nothing above this layer looks at errno.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// A result of a read or write: bytes moved, or an error number (0 for none).
struct IoResult {
    int32_t count;
    uint16_t error;
};

// Returned in IoResult::error when Ctrl-C or Ctrl-\ ended a wait. It is not
// an error number: the caller ends the run with status 255.
constexpr uint16_t kInterrupted = 0xFFFF;

enum class StreamKind : uint8_t { regularFile, terminal, otherDevice };

// Signals: Ctrl-C and Ctrl-\ are held back while the editor works and are let
// in only while it waits for the console, so they can never cut a save short.
// Broken pipes become failed writes.
void startProcess();

// True when a Ctrl-C or Ctrl-\ has arrived (one that was held back included).
bool interruptArrived();

StreamKind streamKind(int fd);

// True when the character set of the environment's locale is UTF-8: the
// first of LC_ALL, LC_CTYPE and LANG that is set names it. Read from the
// names alone, the way setlocale would choose the locale, without loading
// it: that would allocate, and cost more than the rest of a session.
bool localeIsUtf8();

// True when a locale name ("language_TERRITORY.codeset@modifier") names
// the UTF-8 character set.
bool localeNameIsUtf8(const char* name);

// Waits for input (giving way to Ctrl-C), then reads what is there.
IoResult readConsole(int fd, void* buffer, size_t size);

// Writes all the bytes to a terminal, a pipe or another device, or as many as
// a regular file takes in one write. While it waits for a device to take
// them, Ctrl-C ends the wait, unless the write is the run's last.
enum class Wait : uint8_t { interruptible, toTheEnd };
IoResult writeConsole(int fd, const void* bytes, size_t size, StreamKind kind, Wait wait = Wait::interruptible);

// One byte, no waiting, failures ignored: for the run-time error report.
void writeByteDirect(int fd, uint8_t byte);

// Ends the process. An unfinished replacement file is removed first.
[[noreturn]] void exitProcess(int status);

// --- Files ---------------------------------------------------------------

constexpr int kNoFile = -1;

// Opens an existing file for reading and writing. Returns the descriptor, or
// kNoFile with the error number in `error`.
int openReadWrite(const char* name, uint16_t& error);

IoResult readFile(int fd, void* buffer, size_t size);
IoResult writeFile(int fd, const void* bytes, size_t size);
uint16_t closeFile(int fd);

// True when the file position is at or past the file's size.
bool atEndOfFile(int fd, uint16_t& error);

// New content for a file is written to a file beside it and put in its place
// only when complete, so the file holds either its old or its new content.
// Only one replacement is under way at a time.
//
// beginReplacement: checks that the file (if it exists) may be written, and
// opens the new file beside it. Returns its descriptor, or kNoFile. With
// `onlyIfMissing`, a file that exists is never replaced: the call fails.
int beginReplacement(const char* name, uint16_t& error, bool onlyIfMissing = false);
// Flushes the new file to disk and puts it in the old one's place. The
// descriptor then belongs to the file itself. On failure the new file is
// removed and closed, and the old one is untouched.
uint16_t commitReplacement(int fd);
// Removes and closes an unfinished new file.
void abandonReplacement(int fd);
// True while `fd` is an unfinished replacement.
bool isUnfinishedReplacement(int fd);

}  // namespace os
