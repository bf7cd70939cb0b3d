// New content for a file, put in the file's place only when it is whole.
//
// Where that keeps everything about the file (the folder may be written and
// read and lets its names be renamed over, not append-only or immutable;
// the file has one link, is no mount point, and the new file can be given
// its owner, group and permission bits), the content is written to a new
// file with no name beside it (a temporary name where the file system has
// no unnamed files), flushed, locked, named and renamed over the old one,
// and the folder is flushed. Otherwise it is written over the
// old file in place, in room taken before the first byte is overwritten, cut
// to its length and flushed. Either way the file keeps its owner, group,
// mode and links, and the one editor's lock passes to the file that holds
// the new content.
//
// Only one replacement is under way at a time.
#pragma once

#include <cstdint>

#include "os/result.h"

namespace os {

// Starts new content for the open file `fd`, reached by `name`, of `length`
// bytes. The value is the descriptor to write it to (positioned at 0):
// a new file, or `fd` itself when the content goes in place.
Result beginReplacement(int fd, const char* name, int32_t length);

// Starts the content of a file `name` that must not exist yet: none of that
// name in any case of its letters, no link and no folder. The value is the
// descriptor to write it to. The file takes its name at the commit, only if
// the name is still free; where the file system has neither unnamed files
// nor links nor RENAME_NOREPLACE (FAT and exFAT through FUSE), it is made
// under its name at once, only while the name is free, and written there:
// a kill part-way can then leave it partly written.
Result beginNewFile(const char* name);

// Puts the content written to `newFd` in place, flushed to disk. The value is
// the descriptor that then holds the file (newFd, or the old `fd` of
// beginReplacement when the content went in place or nothing was renamed;
// kNoFile for a new file that did not get its name); the old descriptor is
// closed when it no longer holds the file. On failure, a new file that did
// not get the file's name is gone.
Result commitReplacement(int newFd);

// Drops new content that will not be put in place; the old file is untouched
// when the content was to go beside it.
void abandonReplacement(int newFd);

// True while `fd` holds new content that is not yet in place.
bool isUnfinishedReplacement(int fd);

}  // namespace os
