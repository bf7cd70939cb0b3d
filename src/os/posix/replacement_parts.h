// What the files of the file replacement share: the one replacement under
// way, and the jobs each of them does for it. Nothing outside src/os/
// includes this; file_replacement.h is the interface.
//
//   replacement_choice.cpp  where the content goes: the name resolved to the
//                           file it leads to, beside or in place, and the
//                           last look before anything is put in place
//   new_file.cpp            the new file beside the old one: made, given what
//                           the old one carries, named, renamed over it,
//                           and the leftovers of killed editors removed
//   leftover_states.cpp     what a kill or a power cut can leave of a journal
//                           or a new file: the next editor's test of its own
//   in_place_journal.cpp    the in-place save: its journal, the one write,
//                           and the finishing of a journal a killed editor left
//   state_folder.cpp        the user's state folder, which takes the journal
//                           of a save in place whose folder takes no names
#pragma once

#include <sys/stat.h>

#include <climits>
#include <cstdint>

#include "os/file_replacement.h"
#include "os/result.h"
#include "store/journal_image.h"
#include "store/file_names.h"
#include "store/journal_layout.h"

namespace os::replacement {

// The temporary names of the files beside a list (store/file_names.h).
using store::names::isTemporaryNameInAnyCaseOf;
using store::names::isTemporaryNameOf;
using store::names::kJournalSuffix;
using store::names::kNewFileSuffix;
using store::names::kRandomLength;
using store::names::sameInAnyCase;
using store::names::upperCase;

// The content the store gives: a list's records, as the journal holds them.
using store::journal_layout::kMaxContent;
using store::journal_layout::kRecordLength;

enum class Path : uint8_t {
    none,        // no replacement under way
    beside,      // a new file beside the old one, renamed over it
    newFile,     // a file that does not exist yet, named only if the name is free
    inPlace,     // over the old file itself, after a journal where the folder allows one
};

// The one replacement under way.
struct Replacement {
    Path path = Path::none;
    int newFd = kNoDescriptor;      // the new file beside the old one, or one made anew
    int fileFd = kNoDescriptor;     // the file replaced, holding the lock; kNoDescriptor for a file that must be made
    int folderFd = kNoDescriptor;   // the folder that holds the file's name; kNoDescriptor where it cannot be opened
    uint16_t folderError = 0; // why the folder could not be opened
    bool named = false;       // the new file has a temporary name (tempName)
    bool underOwnName = false;  // ... which is the file's own name: made there, for want of a safer way
    bool journaled = false;   // in place: the journal was made and must be removed
    int journalFd = kNoDescriptor;  // in place: the journal, kNoDescriptor when the folder allows none
    bool journalApart = false;  // ... which is in the user's state folder, not beside the file
    int stateFolderFd = kNoDescriptor;  // the user's state folder, while the journal goes there
    int32_t length = 0;       // bytes of the new content
    struct stat locked {};            // the file the lock is on, as the save began
    char name[PATH_MAX] = {};         // the name the caller gave, as it was resolved
    char target[PATH_MAX] = {};       // the file the name leads to once its links are followed
    char base[NAME_MAX + 1] = {};     // the target's last part, within folderFd
    char tempName[NAME_MAX + 1] = {}; // the new file's temporary name
    char journalName[NAME_MAX + 1] = {};
};

extern Replacement current;

// The folder that holds the journal: the file's own, or the state folder.
inline int journalFolder() { return current.journalApart ? current.stateFolderFd : current.folderFd; }

// --- replacement_choice.cpp ----------------------------------------------

// Follows the links of `name` into current.target, and opens its folder into
// current.folderFd with the last part in current.base.
uint16_t resolveTarget(const char* name);

// True when the content must go over the file itself: a second name, a
// mount point, a folder that cannot be opened, or one that may not be
// written or whose names may not be removed.
bool mustStayInPlace();

// True when names may be made and removed in the folder: where it is not,
// nothing is made there at all.
bool folderTakesTemporaryNames();

// True when the folder lets no name be renamed over or removed (append-only
// or immutable).
bool folderKeepsItsNames(int folderFd);

// What the name leads to as a save begins, and at the last moment before
// anything is put in place.
enum class NameNow : uint8_t {
    lockedFile,  // the file the lock is on
    missing,     // nothing at all: the file was removed meanwhile
    otherFile,   // anything else: another file (replaced by rename, a link
                 // repointed), a folder, a FIFO, a device, a link that leads
                 // nowhere; `error` is 33 (its words naming a missing target)
                 // or the error of the look itself
};
NameNow lookAtNameAgain(uint16_t& error);

// True when anything, a link that leads nowhere included, has the target's
// name in its folder.
bool somethingAtTheName();

// 0 when the locked file may still be written, else the error of its open
// for writing.
uint16_t mayStillBeWritten();

// --- new_file.cpp ----------------------------------------------------------

// "<base>.<random letters and digits><suffix>" for the target's base into
// `name` (NAME_MAX + 1).
bool formTemporaryName(char* name, const char* suffix);

// What a new file is for: to be renamed over the old file, or to take a name
// only if that name is free.
enum class NewFileUse : uint8_t { replacesTheFile, takesAFreeName };

// Makes the new file beside the old one, private, with the old one's owner,
// group, mode and the lock. False (nothing left behind) when that cannot be
// done: the content then goes in place.
bool beginBeside();
// A new file in the folder for a file that does not exist yet.
Result beginMissing(mode_t mode);
Result commitBeside();
Result commitMissing();
// Closes the new file and removes its temporary name, if it has one.
void dropNewFile();
// Removes the new file's temporary name, if it has one, at the process's end.
void removeUnfinishedNewFile();
// Removes the temporary files of `base` that no live editor holds and that
// show themselves the editor's own (see new_file.cpp); `listOwner` owns the
// list.
void removeLeftovers(int folderFd, const char* base, uid_t listOwner);
// Removes the temporary file `name` on the same terms.
void removeLeftover(int folderFd, const char* name, uid_t listOwner);

// --- in_place_journal.cpp ----------------------------------------------------

// Reads up to `size` bytes of `fd` from offset 0; the value is the count read.
Result readFromStart(int fd, uint8_t* buffer, int32_t size);

Result beginInPlace();
// The new content (current.length bytes) over the file, after its journal.
Result commitInPlace(const uint8_t* newContent);
void dropInPlace();
// Removes this user's journals of a file that is gone, beside it and in the
// state folder, before a file is made anew at its name: they were written
// for the file that was there, and a later editor must not finish them over
// the new one.
void removeJournalsOfAGoneFile();

// A journal in the state folder is the journal as beside the file, followed
// by the list's absolute path (its record: store/journal_image.h).
static_assert(PATH_MAX - 1 == store::journal_image::kMaxRecordedPath, "a path record holds any path");

// What a journal read from the state folder says.
struct JournalApartLook {
    bool ofThisList;         // it names `listPath`, or it names no list at all (torn)
    JournalVerdict verdict;  // for a journal of this list
    const uint8_t* content;  // the new content of a finishable one
    int32_t length;
};
// True when the path recorded in a journal (`recordedLength` bytes, no NUL)
// is `listPath`, the path of the file open at `fileFd`: the same, or the
// same but for the case of the file's name where no other file has the
// recorded spelling.
bool namesTheList(const char* recorded, int32_t recordedLength, const char* listPath, int fileFd);
// Reads the journal `fd` of `size` bytes and judges it for the file `fileFd`,
// whose absolute path is `listPath`; `trusted` when its owner and mode can be
// trusted. False when it cannot be read.
bool judgeJournalApart(int fd, int64_t size, const char* listPath, bool trusted, int fileFd,
                       JournalApartLook& look);
// Writes the content in place over the file, cuts and flushes it.
uint16_t putContentInPlace(int fileFd, const uint8_t* content, int32_t length);

// --- state_folder.cpp ---------------------------------------------------------

// Opens the user's state folder for the journal of the save under way,
// making it where it is missing, into current.stateFolderFd; the list's
// absolute path is formed for the journal. False, with nothing kept open,
// when there is no state folder that can be used.
bool openStateFolderForJournal();
// "<hash of the list's path>.<random letters and digits>.journal" into
// `name` (NAME_MAX + 1).
bool formStateJournalName(char* name);
// The list's absolute path, as openStateFolderForJournal formed it.
const char* listPathForJournal();

// Each journal in the state folder of the file that current has resolved
// (open as `fileFd`), as visitJournals does for the journals beside it.
void visitStateJournals(int fileFd, JournalVisitor visit, void* context);
// Removes this user's journals there of the file that current has resolved,
// which is gone, as removeJournalsOfAGoneFile does beside it.
void removeStateJournalsOfAGoneFile();
// The same journals finished or removed, as finishUnfinishedSaves does.
uint16_t finishStateJournals(int fileFd);

// --- file_replacement.cpp -----------------------------------------------------

// Closes what the replacement holds (but the file) and forgets it.
void forget();

}  // namespace os::replacement
