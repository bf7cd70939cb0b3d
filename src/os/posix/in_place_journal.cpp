// The save in place, whole or not at all: the new content and the old go
// first to a journal beside the file, which is flushed; then the file is
// written in one write, cut and flushed, and the journal removed. An editor
// killed at any point leaves either no journal (the file untouched) or a
// complete one, from which the next editor of the file finishes the save.
// Where the folder takes no new names, the journal goes to the user's state
// folder instead (state_folder.cpp), with the file's absolute path after it.
//
// The journal: "<name>.<12 random letters and digits>.journal", made with
// O_EXCL and O_NOFOLLOW, locked by its writer while it lives. It is read as
// the list is (0600, with the group's and others' read where the list has
// them) and written by its owner alone: root's is given to the list's owner;
// it is in the list's group where its owner may give it that, with the
// set-group-ID bit: the kernel clears that bit for an owner who is no member
// of the group, so that the bit tells every other user of the list that the
// journal's owner may write a group-writable list.
//
// The journal's bytes, and the record of the list's path that ends one in
// the state folder, are the store's (store/journal_image.h), the same on
// every system.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/error_numbers.h"
#include "os/file_replacement.h"
#include "os/files.h"
#include "os/posix/internal.h"
#include "store/journal_image.h"
#include "store/leftover_states.h"
#include "os/posix/replacement_parts.h"
#include "os/posix/replacement_steps.h"

namespace os::replacement {

Result readFromStart(int fd, uint8_t* buffer, int32_t size) {
    int32_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, buffer + got, static_cast<size_t>(size - got), got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {got, internal::lastError()};
        }
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    return {got, 0};
}

namespace {

namespace journal_image = store::journal_image;
using journal_image::kMaxJournal;
using journal_image::kMaxPathRecord;
using store::journal_layout::kHeaderSize;
using internal::errorNumberOf;
using internal::lastError;

// The journal as it is written or read: header, new content, old content
// (and one byte more, for the read of a file that grew past any list), and
// for a journal in the state folder the list's path after them.
uint8_t journal[kMaxJournal + kMaxPathRecord + 1];
// The file as it is found, one byte more than the largest content, so that
// a longer file is seen to be one.
uint8_t fileNow[kMaxContent + 1];

// Writes the bytes at offset 0 in one write: 101 when fewer were taken.
uint16_t writeWholeAt(int fd, const uint8_t* bytes, int32_t length) {
    if (length == 0) return 0;
    ssize_t put;
    do {
        put = pwrite(fd, bytes, static_cast<size_t>(length), 0);
    } while (put < 0 && errno == EINTR);
    if (put < 0) return lastError();
    return put == length ? 0 : errors::kShortWrite;
}

uint16_t writeCutAndFlush(int fd, const uint8_t* bytes, int32_t length) {
    uint16_t error = writeWholeAt(fd, bytes, length);
    if (error == 0 && ftruncate(fd, length) != 0) error = lastError();
    if (error == 0 && fsync(fd) != 0) error = lastError();
    return error;
}

// In place: room for the whole new content is taken before the first byte is
// overwritten, so that a full disk refuses the save with the old list whole.
uint16_t takeRoom(int fd, int32_t length) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur) {
        return errorNumberOf(EFBIG);
    }
    if (length > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return lastError();
    }
    return 0;
}

// The journal readable by those who may read the list, so that each user
// who may write the list can finish it; never writable but by its owner. A
// failure leaves it private, as it was made.
void shareAsTheList(int fd) {
    const struct stat& list = current.locked;
    struct stat made {};
    if (fstat(fd, &made) != 0) return;
    // Root gives it the list's owner and group; a member of the list's group
    // may give it that group alone.
    if ((made.st_uid != list.st_uid || made.st_gid != list.st_gid) && fchown(fd, list.st_uid, list.st_gid) == 0) {
        made.st_gid = list.st_gid;
    } else if (made.st_gid != list.st_gid && fchown(fd, static_cast<uid_t>(-1), list.st_gid) == 0) {
        made.st_gid = list.st_gid;
    }
    mode_t mode = S_IRUSR | S_IWUSR | (list.st_mode & S_IROTH);
    if (made.st_gid == list.st_gid) mode |= (list.st_mode & S_IRGRP) | S_ISGID;
    fchmod(fd, mode);
}

// The journal's file, made and locked; kNoDescriptor in current.journalFd when
// the folder takes no names.
uint16_t makeJournal() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const bool formed = current.journalApart ? formStateJournalName(current.journalName)
                                                 : formTemporaryName(current.journalName, kJournalSuffix);
        if (!formed) return errors::kPathNotFound;
        const int fd = openat(journalFolder(), current.journalName,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            current.journalFd = fd;
            current.journaled = true;
            internal::lockDescriptor(fd);  // its name is not yet known to anyone
            shareAsTheList(fd);
            return takeRoom(fd, kHeaderSize + current.length + static_cast<int32_t>(current.locked.st_size));
        }
        if (errno != EEXIST) return lastError();
    }
    return errorNumberOf(EEXIST);
}

// Removes the journal: 0, or the removal's error (the journal then stays
// for the next editor, which finds the save done and removes it).
uint16_t removeJournal() {
    if (!current.journaled) return 0;
    current.journaled = false;
    return unlinkat(journalFolder(), current.journalName, 0) == 0 ? 0 : lastError();
}

// The journal written whole and flushed, with its name: from here on a kill
// leaves a journal that finishes the save.
uint16_t writeJournal(int32_t length, int32_t oldLength) {
    int32_t size = kHeaderSize + length + oldLength;
    if (current.journalApart) size += journal_image::putPathRecord(journal + size, listPathForJournal());
    uint16_t error = writeWholeAt(current.journalFd, journal, size);
    if (error == 0 && fsync(current.journalFd) != 0) error = lastError();
    if (error == 0 && fsync(journalFolder()) != 0) error = lastError();
    return error;
}

// The new content as a file made anew, where the file was removed while the
// save was under way: never over a file that appeared meanwhile.
Result writeAnew(const uint8_t* content, int32_t length) {
    const int oldFd = current.fileFd;
    const Result made = beginMissing(0666);
    if (made.error != 0) return {oldFd, made.error};
    const uint16_t error = writeWholeAt(made.value, content, length);
    if (error != 0) {
        dropNewFile();
        return {oldFd, error};
    }
    const Result committed = commitMissing();
    if (committed.value == kNoDescriptor) return {oldFd, committed.error};
    close(oldFd);  // the file made anew holds the list and the lock
    return committed;
}

// After an in-place write that failed part-way, the old content goes back;
// where even that fails the journal stays, for the next editor to finish.
void restoreOldContent(const uint8_t* old, int32_t oldLength) {
    if (writeCutAndFlush(current.fileFd, old, oldLength) == 0) removeJournal();
    current.journaled = false;
}

// --- Finding the journals a killed editor left --------------------------------

internal::FolderScan journalScan;
// The file that the latest journal judged was, so that only that file is
// removed under its name.
struct stat judgedJournal;

// True when the journal's owner may write the file, as far as the system
// shows: the file's owner, root, this user, or a member of the file's group
// where the file is group-writable (the journal in that group, with the
// set-group-ID bit that the kernel keeps only for a member's file).
bool ownerMayWriteTheFile(const struct stat& journalStatus, const struct stat& fileStatus) {
    const uid_t owner = journalStatus.st_uid;
    if (owner == fileStatus.st_uid || owner == 0 || owner == geteuid()) return true;
    return (fileStatus.st_mode & S_IWGRP) != 0 && journalStatus.st_gid == fileStatus.st_gid &&
           (journalStatus.st_mode & S_ISGID) != 0;
}

// Trusted: a regular file of one link, no larger than a journal can be,
// whose owner may write the file, and writable by nobody else. (Where it
// carries an ACL, the group bits are the ACL's mask, which any other user's
// or group's write passes through.)
bool mayBeTrusted(const struct stat& journalStatus, const struct stat& fileStatus) {
    return S_ISREG(journalStatus.st_mode) && journalStatus.st_nlink == 1 && journalStatus.st_size <= kMaxJournal &&
           ownerMayWriteTheFile(journalStatus, fileStatus) && (journalStatus.st_mode & 022) == 0;
}

// True when the journal read into `journal` (`size` bytes) is whole.
bool isComplete(int32_t size) { return journal_image::isComplete(journal, size); }

// True when the file holds what a save from this journal, or the finishing
// of that save, can have left, a power cut included.
bool matchesFile(int fileFd) {
    const Result got = readFromStart(fileFd, fileNow, sizeof fileNow);
    return got.error == 0 && journal_image::fileMatches(journal, fileNow, got.value);
}

bool isHeld(int fd) {
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &probe) != 0;
}

// What the journal open at `fd`, trusted, is worth; its content is then in
// `journal`.
JournalVerdict judgeContent(int fd, int fileFd) {
    const Result got = readFromStart(fd, journal, kMaxJournal);
    if (got.error != 0) return JournalVerdict::unreadable;
    // One that is not whole is the editor's own only where a kill or a power
    // cut during its writing can have left it (leftover_states.h).
    if (!isComplete(got.value)) {
        return store::journalWriteCanLeave(journal, got.value) ? JournalVerdict::incomplete : JournalVerdict::foreign;
    }
    return matchesFile(fileFd) ? JournalVerdict::finishable : JournalVerdict::foreign;
}

// What the journal name `name` holds, looked at without following a link
// and without opening anything but a regular file; false when the name is
// gone or the file cannot be looked at.
bool judgeJournal(int folderFd, const char* name, int fileFd, const struct stat& fileStatus, FoundJournal& found) {
    struct stat named {};
    if (fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    found = {name, named.st_uid, JournalVerdict::foreign, nullptr, 0};
    if (!S_ISREG(named.st_mode)) return true;
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        if ((errno == EACCES || errno == EPERM) && mayBeTrusted(named, fileStatus)) {
            found.verdict = JournalVerdict::unreadable;
        }
        return true;
    }
    struct stat& opened = judgedJournal;
    const bool judged = fstat(fd, &opened) == 0;
    if (judged) {
        found.owner = opened.st_uid;
        if (isHeld(fd)) {
            found.verdict = JournalVerdict::inUse;
        } else if (mayBeTrusted(opened, fileStatus)) {
            found.verdict = judgeContent(fd, fileFd);
            if (found.verdict == JournalVerdict::finishable) {
                found.content = journal_image::newContentOf(journal);
                found.length = journal_image::newLengthOf(journal);
            }
        }
    }
    close(fd);
    return judged;
}

// Removes the journal `name`, if the name still holds the file judged.
void removeJournalNamed(int folderFd, const char* name) {
    struct stat status {};
    if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == judgedJournal.st_dev &&
        status.st_ino == judgedJournal.st_ino) {
        unlinkat(folderFd, name, 0);
    }
}

struct Finishing {
    int fileFd;
    int folderFd;
    uint16_t error;
};

void finishOne(void* context, const FoundJournal& found) {
    auto& finishing = *static_cast<Finishing*>(context);
    if (finishing.error != 0) return;
    switch (found.verdict) {
        case JournalVerdict::finishable:
            finishing.error = writeCutAndFlush(finishing.fileFd, found.content, found.length);
            if (finishing.error != 0) return;
            break;
        case JournalVerdict::incomplete: break;
        case JournalVerdict::unreadable: finishing.error = errors::kAccessDenied; return;
        case JournalVerdict::inUse:
        case JournalVerdict::foreign: return;
    }
    removeJournalNamed(finishing.folderFd, found.name);
    if (fsync(finishing.folderFd) != 0) finishing.error = lastError();
}

// True when `entry` is a journal of the file that current has resolved. A
// journal bears the file's name as its writer spelled it; a file renamed
// since to another case (as the editor opens any spelling of a list's name)
// keeps it, unless a file of the journal's own spelling is there: the
// journal is that file's then.
// The file that the journal `entry` of a name in any case names by its own
// spelling: false when it cannot be looked at; `named` zero when there is
// none.
bool lookAtJournalsSpelling(int folderFd, const char* entry, struct stat& named) {
    char spelled[NAME_MAX + 1];
    const size_t length = strlen(current.base);
    memcpy(spelled, entry, length);
    spelled[length] = '\0';
    named = {};
    return fstatat(folderFd, spelled, &named, AT_SYMLINK_NOFOLLOW) == 0 || errno == ENOENT;
}

bool isJournalOfTheFile(const char* entry, const struct stat& fileStatus) {
    if (isTemporaryNameOf(entry, current.base, kJournalSuffix)) return true;
    if (!isTemporaryNameInAnyCaseOf(entry, current.base, kJournalSuffix)) return false;
    struct stat named {};
    if (!lookAtJournalsSpelling(current.folderFd, entry, named)) return false;
    if (named.st_ino == 0) return true;
    return named.st_dev == fileStatus.st_dev && named.st_ino == fileStatus.st_ino;  // a folder blind to case
}

// Calls `visit` for each journal of the file that current has resolved, and
// removes the temporary files of killed editors on the way when asked to.
// The scan reads current's own descriptor of the folder, which nothing else
// has read.
uint16_t visitJournals(int fileFd, JournalVisitor visit, void* context, bool removingLeftovers) {
    if (current.folderFd == kNoDescriptor) return 0;
    struct stat fileStatus {};
    if (fstat(fileFd, &fileStatus) != 0) return lastError();
    internal::startFolderScan(journalScan, current.folderFd);
    while (const char* entry = internal::nextFolderName(journalScan)) {
        if (removingLeftovers && isTemporaryNameOf(entry, current.base, kNewFileSuffix)) {
            removeLeftover(current.folderFd, entry, fileStatus.st_uid);
            continue;
        }
        if (!isJournalOfTheFile(entry, fileStatus)) continue;
        FoundJournal found{};
        if (judgeJournal(current.folderFd, entry, fileFd, fileStatus, found)) visit(context, found);
    }
    return 0;
}

// True when the journal `name` is this user's and holds what the editor
// writes, whole or cut short; `judgedJournal` is then its status.
bool isOwnJournal(int folderFd, const char* name) {
    struct stat named {};
    if (fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return false;
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat& opened = judgedJournal;
    bool own = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
               opened.st_uid == geteuid() && (opened.st_mode & 022) == 0 && opened.st_size <= kMaxJournal && !isHeld(fd);
    if (own) {
        const Result got = readFromStart(fd, journal, kMaxJournal);
        own = got.error == 0 && (isComplete(got.value) || store::journalWriteCanLeave(journal, got.value));
    }
    close(fd);
    return own;
}

// A journal that cannot be made in the state folder is no journal: the save
// goes in place without one, as where there is no state folder at all.
void dropJournalApart() {
    removeJournal();
    if (current.journalFd != kNoDescriptor) close(current.journalFd);
    current.journalFd = kNoDescriptor;
    current.journalApart = false;
}

}  // namespace

void removeJournalsOfAGoneFile() {
    removeStateJournalsOfAGoneFile();
    if (current.folderFd == kNoDescriptor) return;
    // A descriptor of its own: the folder's is read by the journals' scan.
    const int folder = openat(current.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    bool removed = false;
    internal::startFolderScan(journalScan, folder);
    while (const char* entry = internal::nextFolderName(journalScan)) {
        if (!isTemporaryNameInAnyCaseOf(entry, current.base, kJournalSuffix)) continue;
        // One of another spelling whose file is there is that file's.
        struct stat named {};
        if (!lookAtJournalsSpelling(folder, entry, named) || named.st_ino != 0 || !isOwnJournal(folder, entry)) continue;
        removeJournalNamed(folder, entry);
        removed = true;
    }
    if (removed) fsync(folder);
    close(folder);
}

Result beginInPlace() {
    current.path = Path::inPlace;
    uint16_t error = takeRoom(current.fileFd, current.length);
    if (error == 0 && folderTakesTemporaryNames() && current.locked.st_size <= kMaxContent) {
        error = makeJournal();
    } else if (error == 0 && current.locked.st_size <= kMaxContent && openStateFolderForJournal()) {
        current.journalApart = true;
        // The room of the journal, and of the list's path after it.
        const int32_t size = kHeaderSize + current.length + static_cast<int32_t>(current.locked.st_size) +
                             journal_image::pathRecordLength(listPathForJournal());
        if (makeJournal() != 0 || takeRoom(current.journalFd, size) != 0) dropJournalApart();
    }
    if (error != 0) return {kNoDescriptor, error};
    return {current.fileFd, 0};
}

Result commitInPlace(const uint8_t* newContent) {
    // The new content and the file's content as it is now, straight into the
    // journal's image.
    uint8_t* content = journal + kHeaderSize;
    if (current.length > kMaxContent) {
        removeJournal();
        return {current.fileFd, errors::kGeneralFailure};
    }
    memcpy(content, newContent, static_cast<size_t>(current.length));
    uint8_t* old = content + current.length;
    const Result oldRead = readFromStart(current.fileFd, old, kMaxContent + 1);
    if (oldRead.error != 0) {
        removeJournal();
        return {current.fileFd, oldRead.error};
    }
    int32_t oldLength = oldRead.value;
    if (oldLength > kMaxContent) {
        removeJournal();  // a file grown past any list: it cannot be journaled
        oldLength = 0;
    }
    uint16_t error = 0;
    if (current.journaled) {
        journal_image::formJournal(journal, content, current.length, old, oldLength);
        error = writeJournal(current.length, oldLength);
    }
    if (error == 0) {
        switch (lookAtNameAgain(error)) {
            case NameNow::lockedFile: break;
            case NameNow::missing:
                removeJournal();
                return writeAnew(content, current.length);
            case NameNow::otherFile:
                if (error == 0) error = errors::kLockViolation;
                break;
        }
    }
    if (error != 0) {
        removeJournal();
        return {current.fileFd, error};
    }
    error = writeCutAndFlush(current.fileFd, content, current.length);
    if (error != 0) {
        if (current.journaled) restoreOldContent(old, oldLength);
        return {current.fileFd, error};
    }
    error = removeJournal();
    if (error == 0 && current.journalFd != kNoDescriptor && fsync(journalFolder()) != 0) error = lastError();
    return {current.fileFd, error};
}

void dropInPlace() { removeJournal(); }

}  // namespace os::replacement

namespace os {

uint16_t lookAtJournals(FileHandle file, const char* name, JournalVisitor visit, void* context) {
    using namespace replacement;
    const int fd = internal::fdOf(file);
    forget();
    uint16_t error = resolveTarget(name);
    if (error == 0) error = visitJournals(fd, visit, context, false);
    if (error == 0) visitStateJournals(fd, visit, context);
    forget();
    return error;
}

uint16_t finishUnfinishedSaves(FileHandle file, const char* name) {
    using namespace replacement;
    const int fd = internal::fdOf(file);
    forget();
    uint16_t error = resolveTarget(name);
    Finishing finishing{fd, current.folderFd, 0};
    if (error == 0) error = visitJournals(fd, finishOne, &finishing, true);
    if (error == 0 && finishing.error == 0) finishing.error = finishStateJournals(fd);
    forget();
    return error != 0 ? error : finishing.error;
}

}  // namespace os

// --- A journal in the state folder ---------------------------------------------

namespace os::replacement {

bool judgeJournalApart(int fd, int64_t size, const char* listPath, bool trusted, int fileFd,
                       JournalApartLook& look) {
    look = {true, JournalVerdict::foreign, nullptr, 0};
    if (size > kMaxJournal + kMaxPathRecord) {
        look.ofThisList = false;  // larger than any journal of a list
        return true;
    }
    const Result got = readFromStart(fd, journal, static_cast<int32_t>(size));
    if (got.error != 0) return false;
    int32_t pathLength = 0;
    const uint8_t* path = journal_image::recordedPath(journal, got.value, pathLength);
    if (path == nullptr) {
        // Cut short before its path was whole: its writer never touched a list.
        if (trusted) look.verdict = JournalVerdict::incomplete;
        return true;
    }
    if (!namesTheList(reinterpret_cast<const char*>(path), pathLength, listPath, fileFd)) {
        look.ofThisList = false;
        return true;
    }
    if (!trusted) return true;
    const int32_t journalSize = got.value - journal_image::kPathFields - pathLength;
    if (!isComplete(journalSize)) {
        look.verdict = JournalVerdict::incomplete;
    } else if (matchesFile(fileFd)) {
        look = {true, JournalVerdict::finishable, journal_image::newContentOf(journal), journal_image::newLengthOf(journal)};
    }
    return true;
}

uint16_t putContentInPlace(int fileFd, const uint8_t* content, int32_t length) {
    return writeCutAndFlush(fileFd, content, length);
}

}  // namespace os::replacement
