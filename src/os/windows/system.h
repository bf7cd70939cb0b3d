// What the files of the Windows layer share among themselves; nothing above
// the layer includes this.
#pragma once

// The Win32 calls alone, without the rest of windows.h (a shorter build).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "os/result.h"

namespace os::windows {

// --- handles.cpp ------------------------------------------------------------

// The layer above holds small numbers for its files, as on Linux: 0, 1 and 2
// for the standard streams, and from 3 up each a file this layer opened. A
// number may also stand for new content held in memory until its commit
// (file_replacement.cpp).
enum class Held : uint8_t { none, file, stream, staged };
struct Slot {
    Held held;
    HANDLE handle;
    bool readOnly;  // opened for reading alone
};
constexpr int kSlots = 32;

// Fills 0, 1 and 2 with the process's standard handles.
void takeStandardHandles();
// The slot of a number, nullptr for one that holds nothing.
Slot* slotOf(int fd);
// The number for a newly opened handle, or kNoFile (the handle closed) when
// the table is full; `error` is then 4.
int holdHandle(HANDLE handle, bool readOnly, uint16_t& error);
int holdStaged();
void releaseSlot(int fd);
// The handle behind a number, INVALID_HANDLE_VALUE for none.
HANDLE handleOf(int fd);

// --- errors.cpp -------------------------------------------------------------

// The editor's error number for a Windows error, with Windows' own words for
// it kept as the number's latest reason.
uint16_t errorNumberOf(DWORD windowsError);
// The same for the call that just failed (GetLastError).
uint16_t lastError();

// --- names.cpp --------------------------------------------------------------

// A path in UTF-8 as Windows takes it, in UTF-16, NUL-terminated. Returns
// the error number: 3 for a path too long or not UTF-8.
constexpr size_t kWidePathRoom = 4096;
uint16_t widen(const char* path, wchar_t* wide, size_t room = kWidePathRoom);
// UTF-16 into UTF-8, NUL-terminated; false when it does not fit.
bool narrow(const wchar_t* wide, char* path, size_t room);
// 0 when the last part of `path` can be a plain name of a file here; 5 for
// a reserved device name (CON, NUL, COM1, with any extension), 3 for a
// colon, which would name a stream of another file.
uint16_t plainNameRefusal(const char* path);

// --- process.cpp ------------------------------------------------------------

// The console's stop requests, as the control handler noted them.
enum class Waiting : uint8_t { no, forConsole, forEditor };
// While the main thread waits for the console (or for the operator's
// editor), a stop request ends the run from the handler itself: a read of a
// pipe cannot be woken otherwise.
void setWaiting(Waiting waiting);
// While a file is being replaced, no stop request ends the run.
void holdStopRequests();
void releaseStopRequests();

// --- file_replacement.cpp / text_file.cpp -----------------------------------

// Adds bytes to the new content held in memory until its commit.
Result writeStaged(const void* bytes, size_t size);

// The last things before the process ends: the edit's text file removed
// unless it is to be kept.
void removeTextFile();

// Fills `count` letters and digits that nobody can guess, for a new name.
void fillRandomLetters(char* letters, int count);

}  // namespace os::windows

namespace os::internal {

// Kept by error_reasons.cpp, shared with the Linux layer: the words of the
// latest failure that gave an error number.
void noteReason(uint16_t errorNumber, const char* words);
uint16_t failWith(uint16_t errorNumber, const char* words = nullptr);

}  // namespace os::internal
