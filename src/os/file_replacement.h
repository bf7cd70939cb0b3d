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
//
// (Said as the Linux layer does it; each system keeps the same promises in
// its own way: the looks at the name and their 33, the lock that passes on,
// the journal of store/journal_image.h and its finishing by the next editor.)
#pragma once

#include <cstdint>

#include "os/result.h"

namespace os {

// Where a save that failed stopped: before anything was written (the name
// looked at, the new file or the journal made), at the writing of the new
// content, or at putting it in place.
enum class SaveStep : uint8_t { begin, write, commit };
struct SaveOutcome {
    uint16_t error;  // 0 when the content is in place
    SaveStep step;   // where it failed
};

// Opens the list `name` (a plain name of the current folder) for editing:
// opened for reading and writing with the one editor's lock (32 when
// another editor holds it), and, unless it opens for reading alone (a
// read-only file system), with the saves that killed editors left of it
// finished first (5 for a journal that this user may not read, or the
// error of a finishing that failed). `file` gets the handle, also when the
// finishing failed; kNoFile when the open failed. The lock is the
// system's, dropped however the process ends; the name may be replaced
// meanwhile: the file locked is the one the name leads to once the lock is
// held. On a file system without locks the list opens unlocked; on a
// read-only one for reading alone, unlocked (nobody writes it through this
// mount, and its save fails with 150).
uint16_t openList(const char* name, FileHandle& file);

// openList, and once the list is open (0 returned), its content read from
// the start into `room`, which has `capacity` bytes for the longest list;
// of a file that fills it, `read` also says whether more follow. Returns the
// open's error, as openList does; `read` gets what the read brought, with
// the read's own error, and nothing when the open failed. Nothing is
// allocated: the open, the lock, the finishing and the read in one call.
uint16_t openAndReadList(const char* name, FileHandle& file, void* room, int32_t capacity, ListRead& read);

// Replaces the content of the open list `file`, reached by `name`, with the
// `length` bytes at `content`, whole or not at all, in whichever way this
// system replaces (see above): the whole save in one call. `file` is then
// the handle that holds the list and its lock (a new one where the content
// went beside the file, the old one closed; the same one in place or where
// nothing was put in place).
SaveOutcome replaceContent(FileHandle& file, const char* name, const void* content, int32_t length);

// Makes the file `name`, which must not exist yet (none of that name in
// any case of its letters, no link and no folder), with the `length` bytes
// at `content`. It takes its name only when it is whole and only if the
// name is still free; where the file system has neither unnamed files nor
// links nor a rename that refuses to replace (FAT and exFAT through FUSE),
// it is made under its name at once, only while the name is free, and
// written there: a kill part-way can then leave it partly written. `file`
// gets the handle that holds it, with the lock; kNoFile when it was not
// made or did not get its name.
SaveOutcome makeFile(const char* name, const void* content, int32_t length, FileHandle& file);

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

}  // namespace os
