// New content for a file, put in the file's place only when it is whole.
//
// Where that keeps everything about the file (the folder may be written and
// read and lets its names be renamed over, not append-only or immutable;
// the file has one link, is no mount point, and the new file can be given
// its owner, group, permission bits, ACL, extended attributes and inode
// flags), the content is written to a new file with no name beside it (a
// temporary name where the file system has no unnamed files), flushed,
// locked, named and renamed over the old one, and the folder is flushed.
// Otherwise it goes over the old file in place: first whole into a journal
// beside it (where the folder lets names be made and removed), then in one
// write, cut and flushed, and the journal removed; an editor killed
// part-way leaves the journal, and the next one to open the file for
// editing finishes the save from it. Either way the file keeps its owner,
// group, mode, ACL, attributes, flags and links, and the one editor's lock
// passes to the file that holds the new content.
//
// The name is looked at as the save begins, before anything is made, and
// once more right before anything is put in place: it must still lead to
// the file the lock is on. A name that leads to anything else (the file
// replaced by rename, a link repointed, a folder, a FIFO or a device put
// there, a link that leads nowhere, which stays a link with nothing made
// through it) fails the save with 33 and nothing written; a name with
// nothing at it gets the new content as a file made anew, with the old
// file's permission bits, never over anything that appears meanwhile (that
// too is 33).
//
// While a replacement is under way the signals whose default would end or
// stop the process are held back; they take effect once it is over.
//
// Only one replacement is under way at a time.
#pragma once

#include <cstdint>

#include "os/result.h"

namespace os {

// Starts new content for the open `file`, reached by `name`, of `length`
// bytes. The value is the handle to write it to (positioned at 0): a new
// file, or `file` itself when the content goes in place.
HandleResult beginReplacement(FileHandle file, const char* name, int32_t length);

// Starts the content of a file `name` that must not exist yet: none of that
// name in any case of its letters, no link and no folder. The value is the
// handle to write it to. The file takes its name at the commit, only if
// the name is still free; where the file system has neither unnamed files
// nor links nor RENAME_NOREPLACE (FAT and exFAT through FUSE), it is made
// under its name at once, only while the name is free, and written there:
// a kill part-way can then leave it partly written.
HandleResult beginNewFile(const char* name);

// Puts the content written to `newContent` in place, flushed to disk. The
// value is the handle that then holds the file (newContent, or the old `file`
// of beginReplacement when the content went in place or nothing was renamed;
// kNoFile for a new file that did not get its name); the old handle is
// closed when it no longer holds the file. On failure, a new file that did
// not get the file's name is gone.
HandleResult commitReplacement(FileHandle newContent);

// Drops new content that will not be put in place; the old file is untouched
// when the content was to go beside it.
void abandonReplacement(FileHandle newContent);

// True while `file` holds new content that is not yet in place.
bool isUnfinishedReplacement(FileHandle file);

// After a save that failed with 33 because the name is a link that leads
// nowhere: the words that say so and name where it leads ("a link to
// node1/PROT_R.DAT, which does not exist; nothing written"). "" after any
// other save.
const char* danglingLinkRefusal();

// --- Saves that a killed editor left unfinished ---------------------------

// What a journal beside a file is worth. A journal is trusted when its owner
// may write the file, as far as the system shows (the file's owner, root,
// the user of this run, or a member of the file's group where the file is
// group-writable: the journal is in that group with its set-group-ID bit,
// which the kernel keeps only for a member), and no other user may write it.
enum class JournalVerdict : uint8_t {
    finishable,  // trusted, complete, and the file holds a state that its save can leave
    incomplete,  // trusted, and its writer was cut off before it was whole: the file was not touched
    unreadable,  // trusted, but this user may not read it: the file cannot be edited until it is finished
    inUse,       // held by a live editor, whose save is under way
    foreign,     // not to be trusted, not a journal of ours (a link, say), or not matching the file: left alone
};

// A journal as found: its name in the file's folder, its owner, its verdict,
// and for a finishable one the content it holds.
struct FoundJournal {
    const char* name;
    uint32_t owner;  // the user id of its owner
    JournalVerdict verdict;
    const uint8_t* content;
    int32_t length;
};

using JournalVisitor = void (*)(void* context, const FoundJournal& journal);

// Calls `visit` for each name of a journal of the open `file`, reached
// by `name`, whatever the name holds. Changes nothing. Returns an error number of
// the folder's listing, 0 when it could be read.
uint16_t lookAtJournals(FileHandle file, const char* name, JournalVisitor visit, void* context);

// For the editor of a file, under its lock, before the file is read: a
// finishable journal is finished (the new content written in place, the
// journal removed), an incomplete one removed, and the temporary files that
// killed editors left of this file are removed (only those that show
// themselves the editor's own). The value is 0, 5 for an unreadable
// journal, or the error of a finishing that failed.
uint16_t finishUnfinishedSaves(FileHandle file, const char* name);

}  // namespace os
