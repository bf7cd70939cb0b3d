// The steps of the POSIX layer's whole operations (files.h, file_replacement.h),
// each of which the unit tests also take on its own: the open of a regular
// file and nothing else, the one editor's lock, and a replacement begun,
// committed or abandoned. Nothing above src/os/ includes this.
#pragma once

#include <cstdint>

#include "os/file_replacement.h"
#include "os/result.h"

namespace os {

// Whether a symbolic link at the name is followed or refused.
enum class Links : uint8_t { followed, refused };

// What an open may do with the file.
enum class Access : uint8_t { read, readWrite };

// Opens the regular file at `path` with `access`, and
// never anything else: the name is looked at first without opening what it
// leads to, and only a regular file is then opened, the very one looked at
// (reopened through its handle, or where /proc is missing by its name
// again, compared by device and inode). A FIFO, a socket or a device is
// never opened (the open of a serial device has effects of its own, that
// of a FIFO waits for a writer): it is refused at once with 5, in words
// that say what it is; a folder with 5, "Is a directory"; a link, where
// links are refused, with 3.
HandleResult openRegularFile(const char* path, Access access, Links links = Links::followed);

// Opens an existing regular file for reading and writing, without a lock.
HandleResult openReadWrite(const char* name);

// Opens an existing file for reading and writing and takes the one editor's
// lock on it (an open file description lock, so that no other open of the
// file shares it, and the kernel drops it however the process ends). Another
// holder of the lock makes it fail with 32 at once. On a file system without
// locks the file opens unlocked. The name may be replaced meanwhile: the
// file that is locked is the one the name leads to once the lock is held.
// On a read-only file system the file opens for reading alone, unlocked:
// nobody writes it through this mount, and its save fails with 150.
HandleResult openLocked(const char* name);

// Takes the one editor's lock on an open file. 0, or 32 when another holds
// it; a file system without locks counts as success.
uint16_t lockFile(FileHandle file);

// --- A replacement, step by step --------------------------------------------

// Starts new content for the open `file`, reached by `name`, of `length`
// bytes. The value is the handle of the new content: a new file, or `file`
// itself when the content goes in place.
HandleResult beginReplacement(FileHandle file, const char* name, int32_t length);

// Starts the content of a file `name` that must not exist yet: none of that
// name in any case of its letters, no link and no folder. The value is the
// handle of the new file. The file takes its name at the commit, only if
// the name is still free; where the file system has neither unnamed files
// nor links nor RENAME_NOREPLACE (FAT and exFAT through FUSE), it is made
// under its name at once, only while the name is free, and written there:
// a kill part-way can then leave it partly written.
HandleResult beginNewFile(const char* name);

// Writes the `length` bytes at `content` (the length begun with) to the new
// content `newContent` and puts it in place, flushed to disk. The value is
// the handle that then holds the file (newContent, or the old `file` of
// beginReplacement when the content went in place or nothing was renamed;
// kNoFile for a new file that did not get its name); the old handle is
// closed when it no longer holds the file. On failure, a new file that did
// not get the file's name is gone, and `failedAt` (when given) says whether
// the write or the putting in place failed.
HandleResult commitReplacement(FileHandle newContent, const void* content, int32_t length,
                               SaveStep* failedAt = nullptr);

// Drops new content that will not be put in place; the old file is untouched
// when the content was to go beside it.
void abandonReplacement(FileHandle newContent);

// True while `file` holds new content that is not yet in place.
bool isUnfinishedReplacement(FileHandle file);

// For the editor of a file, under its lock, before the file is read: a
// finishable journal is finished (the new content written in place, the
// journal removed), an incomplete one removed, and the temporary files that
// killed editors left of this file are removed (only those that show
// themselves the editor's own). The value is 0, 5 for an unreadable
// journal, or the error of a finishing that failed.
uint16_t finishUnfinishedSaves(FileHandle file, const char* name);

}  // namespace os
