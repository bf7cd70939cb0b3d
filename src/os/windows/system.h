// What the files of the Windows layer share among themselves; nothing above
// the layer includes this.
#pragma once

// The Win32 calls alone, without the rest of windows.h (a shorter build).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "os/file_replacement.h"
#include "os/result.h"

namespace os::windows {

// --- handles.cpp ------------------------------------------------------------

// A FileHandle is a small number here: 0, 1 and 2 for the standard streams,
// and from 3 up each a file this layer opened, with what the layer keeps of
// it beside its HANDLE.
enum class Held : uint8_t { none, file, stream };
struct Slot {
    Held held;
    HANDLE handle;
    bool readOnly;  // opened for reading alone
};
constexpr int kSlots = 32;

// Fills 0, 1 and 2 with the process's standard handles.
void takeStandardHandles();
// The slot of a handle, nullptr for one that holds nothing.
Slot* slotOf(FileHandle file);
// The FileHandle for a newly opened HANDLE, or kNoFile (the HANDLE closed)
// when the table is full: the error is then 4.
HandleResult holdHandle(HANDLE handle, bool readOnly);
void releaseSlot(FileHandle file);
// The HANDLE behind a FileHandle, INVALID_HANDLE_VALUE for none.
HANDLE handleOf(FileHandle file);

// --- errors.cpp -------------------------------------------------------------

// The editor's error number for a Windows error, with Windows' own words for
// it kept as the number's latest reason.
uint16_t errorNumberOf(DWORD windowsError);
// The same for the call that just failed (GetLastError).
uint16_t lastError();

// --- names.cpp --------------------------------------------------------------

// A path in UTF-8 (or, where it is no UTF-8, in code page 437: a name of the
// dialogue's with a file letter past ASCII) as Windows takes it, in UTF-16,
// NUL-terminated. Returns the error number: 3 for a path too long.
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

// --- files.cpp --------------------------------------------------------------

// Opens the regular file at `path`, and never anything else (a folder is
// refused with 5, a link where links are refused with 3, a device by its
// name with 5).
HandleResult openRegular(const char* path, bool readOnly, bool refuseLinks = false);
// Takes the one editor's lock on an open file: 0, or 32 when another holds it.
uint16_t lockFile(FileHandle file);

// --- security.cpp ----------------------------------------------------------

// Whether a file found beside a list (a journal, a leftover new list) is
// the editor's own: its owner the list's owner (`list`, or
// INVALID_HANDLE_VALUE for none), the user of this run, the administrators
// or the system, and no entry of its DACL lets anyone else write it.
// `owner` is the number of its owner (the last part of its SID).
// `ownerTrusted` is the owner's part alone.
struct Trust {
    bool trusted;
    bool ownerTrusted;
    uint32_t owner;
};
Trust trustOf(HANDLE file, HANDLE list);
// The same for a file that may not be read, by its name.
Trust trustOfNamed(const wchar_t* path, HANDLE list);
// The security of a file or folder that the editor makes for itself: owned
// by the user of this run, whom alone (with the administrators and the
// system) its DACL lets in. nullptr where it cannot be formed.
SECURITY_ATTRIBUTES* privateToThisUser();
// The security of a file made in place of `file`: the same DACL, so that
// nobody gains a right (none inherited from its folder). nullptr where it
// cannot be read.
SECURITY_ATTRIBUTES* rightsLike(HANDLE file);

// --- file_replacement.cpp --------------------------------------------------

// Reads the open file from its start, at most `size` bytes.
Result readFromStart(HANDLE handle, uint8_t* buffer, int32_t size);
// True when no other process holds a byte lock on the file: a live editor
// that writes it does.
bool isUnheld(HANDLE handle);
// Opens `path` to be removed, shared with nobody (a file that another
// process has open is not opened), where it is this user's own: a regular
// file of one name that nobody holds, of this user, that nobody else may
// write; INVALID_HANDLE_VALUE otherwise.
HANDLE openOwnFileToRemove(const char* path);
// Removes the file open as `handle` once it is closed.
void removeWhenClosed(HANDLE handle);

// --- state_folder.cpp -------------------------------------------------------

// Calls `visit` for each journal of the open list `list` in the folder of
// journals, by its whole path; changes nothing.
void lookAtStateJournals(HANDLE list, JournalVisitor visit, void* context);
// Makes a new journal for `list` in the folder of journals (made where it
// is missing), shared with nobody, its whole path into `journalPath`;
// INVALID_HANDLE_VALUE where there is no folder that can be used.
HANDLE makeStateJournal(HANDLE list, char* journalPath, size_t room);
// The list's path that the journal made last must carry after itself.
const char* listPathForStateJournal();
// Removes this user's journals in the folder of journals of the list
// `name`, which is gone: a list made anew there is none of theirs.
void removeStateJournalsOfAGoneList(const char* name);

// --- text_file.cpp ----------------------------------------------------------

// Fills `count` letters and digits that nobody can guess, for a new name.
void fillRandomLetters(char* letters, int count);

}  // namespace os::windows

