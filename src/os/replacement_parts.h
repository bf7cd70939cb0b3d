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
//   in_place_journal.cpp    the in-place save: its journal, the one write,
//                           and the finishing of a journal a killed editor left
#pragma once

#include <sys/stat.h>

#include <climits>
#include <cstdint>

#include "os/result.h"

namespace os::replacement {

// A temporary name: the file's name, a dot, this many random letters and
// digits, and a suffix. Nobody can guess it, so nobody else's file has it.
constexpr int kRandomLength = 12;
constexpr char kNewFileSuffix[] = ".new";
constexpr char kJournalSuffix[] = ".journal";

// The content the store gives: records of 106 bytes, 120 at the most.
constexpr int32_t kRecordLength = 106;
constexpr int32_t kMaxContent = 120 * kRecordLength;

enum class Path : uint8_t {
    none,        // no replacement under way
    beside,      // a new file beside the old one, renamed over it
    newFile,     // a file that does not exist yet, named only if the name is free
    inPlace,     // over the old file itself, after a journal where the folder allows one
};

// The one replacement under way.
struct Replacement {
    Path path = Path::none;
    int newFd = kNoFile;      // where the caller writes the new content
    int fileFd = kNoFile;     // the file replaced, holding the lock; kNoFile for a file that must be made
    int folderFd = kNoFile;   // the folder that holds the file's name; kNoFile where it cannot be opened
    uint16_t folderError = 0; // why the folder could not be opened
    bool named = false;       // the new file has a temporary name (tempName)
    bool underOwnName = false;  // ... which is the file's own name: made there, for want of a safer way
    bool journaled = false;   // in place: the journal was made and must be removed
    int journalFd = kNoFile;  // in place: the journal, kNoFile when the folder allows none
    int32_t length = 0;       // bytes of the new content
    struct stat locked {};            // the file the lock is on, as the save began
    char name[PATH_MAX] = {};         // the name the caller gave, as it was resolved
    char target[PATH_MAX] = {};       // the file the name leads to once its links are followed
    char base[NAME_MAX + 1] = {};     // the target's last part, within folderFd
    char tempName[NAME_MAX + 1] = {}; // the new file's temporary name
    char journalName[NAME_MAX + 1] = {};
};

extern Replacement current;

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

// What the name leads to at the last moment before anything is put in place.
enum class NameNow : uint8_t {
    lockedFile,  // the file the lock is on
    missing,     // nothing at all: the file was removed meanwhile
    otherFile,   // another file (replaced by rename, a link repointed)
};
NameNow lookAtNameAgain(uint16_t& error);

// --- new_file.cpp ----------------------------------------------------------

// "<base>.<random letters and digits><suffix>" into `name` (NAME_MAX + 1).
bool formTemporaryName(char* name, const char* suffix);
// True when `name` was formed for the file `base` with that suffix.
bool isTemporaryNameOf(const char* name, const char* base, const char* suffix);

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

Result beginInPlace();
Result commitInPlace();
void dropInPlace();

// --- file_replacement.cpp -----------------------------------------------------

// Closes what the replacement holds (but the file) and forgets it.
void forget();

}  // namespace os::replacement
