// Files of the current folder: finding a name as DOS would, opening,
// locking, reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/result.h"

namespace os {

// Names are plain names of the current folder, at most this long.
constexpr size_t kMaxNameLength = 15;
// A path that the commands take, its NUL included (Linux's PATH_MAX).
constexpr size_t kMaxPathLength = 4096;

// A path cut at its last "/": the last part, and the length of the folder
// before it (0 when the path has no "/"; 1 for "/NAME", whose folder is the
// root). The one place that splits a path.
struct PathParts {
    size_t folderLength;
    const char* base;
};
PathParts splitPath(const char* path, size_t length);

// The way every part of the editor finds a protocol file, DOS-fashion in
// the last part of its path: the exact path when an entry of that name
// exists (a file, a folder, or a link, even one that leads nowhere), else
// the one entry of its folder whose name differs from the last part in the
// case of its letters alone. `found` (of `room` bytes) gets the path, its
// last part as the folder spells it (a folder that finds names whatever
// their case, FAT or exFAT, answers to the exact name too: there `found`
// is still the spelling of its entry). Errors: 2 when there is none,
// kAmbiguousName when there are several, and the folder's own error (5 for
// a folder that may not be read) when it must be listed and cannot be; an
// exact name needs no listing, so it is found in a folder that may only be
// searched.
uint16_t findPath(const char* path, char* found, size_t room);

// findPath for a plain name of the current folder, of at most
// kMaxNameLength characters; `found` has room for that many and the NUL.
uint16_t findName(const char* name, char* found);

// Whether openList would open `name`, found out without opening it (an
// open for writing copies a file up on an overlay and tells watchers that
// it was written): 0 when it is a regular file that the effective user may
// read and write, or read on a read-only file system; else the error of
// the open (5 for a folder, a FIFO, a socket or a device).
uint16_t testOpenForEditing(const char* name);

// True when the handle may only read: openList gives such a one on a
// read-only file system.
bool opensForReadingAlone(FileHandle file);

// Opens a regular file for reading alone, with no lock: export and check
// change nothing, so a file that may not be written can still be read (the
// host reads the files in the same way). Only a regular file is opened, the
// one the name was looked at for (a link is followed): a FIFO, a device, a
// socket is refused at once with 5, in words that say what it is, and never
// opened (the open of a serial device has effects of its own, that of a
// FIFO waits for a writer); a folder with 5, "Is a directory".
HandleResult openReadOnly(const char* path);

// The size of the open file, from the file system.
int64_t fileSize(FileHandle file, uint16_t& error);

// Makes `path` the current folder: import works on a file of another folder
// from inside it, as the dialogue works on the current one. Returns the
// error number, 0 on success.
uint16_t changeFolder(const char* path);

// The current folder's absolute path, NUL-terminated, in `path` (`room`
// bytes). Returns the error number, 0 on success.
uint16_t currentFolder(char* path, size_t room);

Result readFile(FileHandle file, void* buffer, size_t size);
Result writeFile(FileHandle file, const void* bytes, size_t size);
uint16_t closeFile(FileHandle file);

}  // namespace os
