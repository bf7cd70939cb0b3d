// The new file beside the old one: made private, given the old one's owner,
// group, mode and lock, flushed, named, and renamed over the old one; and
// the temporary files that killed editors left, removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/error_numbers.h"
#include "os/posix/file_metadata.h"
#include "os/files.h"
#include "os/posix/internal.h"
#include "store/leftover_states.h"
#include "os/posix/replacement_parts.h"

namespace os::replacement {
namespace {

using internal::errorNumberOf;
using internal::fillRandomLetters;
using internal::lastError;

constexpr int kNamingAttempts = 16;

internal::FolderScan leftoverScan;
// A leftover's content, one byte more than a list's, so that a longer file
// is seen to be one.
uint8_t leftoverBytes[kMaxContent + 1];

// A temporary file that no process holds locked was left by an editor that
// was killed, or cut off by a power cut, between making it and renaming it:
// its maker locks it before it gets a name. It is the editor's own when it
// also belongs to the list's owner (whom a new file beside the list is
// given) or to this user, has one name, and holds what the writing of a new
// list can leave (leftover_states.h): nothing yet, records, the last one
// perhaps cut short, NUL bytes where the disk kept the size and not the
// bytes. Anything else of such a name is left alone.
bool isOwnLeftover(int fd, const struct stat& leftover, uid_t listOwner) {
    if (!S_ISREG(leftover.st_mode) || leftover.st_nlink != 1 || leftover.st_size > kMaxContent ||
        (leftover.st_uid != listOwner && leftover.st_uid != geteuid())) {
        return false;
    }
    const Result got = readFromStart(fd, leftoverBytes, sizeof leftoverBytes);
    return got.error == 0 && store::newListWriteCanLeave(leftoverBytes, got.value);
}

}  // namespace

void removeLeftover(int folderFd, const char* name, uid_t listOwner) {
    struct stat named {};
    // Nothing but a regular file is opened.
    if (fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    const bool unheld = fcntl(fd, F_OFD_SETLK, &probe) == 0;
    if (unheld && fstat(fd, &opened) == 0 && isOwnLeftover(fd, opened, listOwner) &&
        fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        unlinkat(folderFd, name, 0);
    }
    close(fd);
}

namespace {

// Gives the new file the old one's owner, group and permission bits. False
// when any of them cannot be had: then the content goes in place.
bool keepOwnership(int fd, const struct stat& old) {
    struct stat made {};
    if (fstat(fd, &made) != 0) return false;
    if (made.st_uid != old.st_uid) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) return false;
    } else if (made.st_gid != old.st_gid) {
        // The owner is ours already; a member of the file's group may give it that.
        if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return false;
    }
    // After the owner: a change of owner clears the set-id bits. A file
    // system that keeps no bits of its own (FAT through FUSE) has no fchmod:
    // there the bits that it gives every file must be the old file's.
    if (fchmod(fd, old.st_mode & 07777) != 0 && errno != ENOSYS) return false;
    if (fstat(fd, &made) != 0) return false;
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777);
}

// True when the file system makes no files without a name.
bool lacksUnnamedFiles(int errnoValue) {
    return errnoValue == EOPNOTSUPP || errnoValue == EISDIR || errnoValue == EINVAL;
}

// The errors of a file system without RENAME_NOREPLACE, and of one without
// hard links.
bool lacksNoReplaceRenames(int errnoValue) { return errnoValue == EINVAL || errnoValue == ENOSYS; }
bool lacksLinks(int errnoValue) { return errnoValue == EPERM || errnoValue == EOPNOTSUPP || errnoValue == EMLINK; }

// Whether the temporary file can take a name later only if that name is
// free, tried on a second temporary name, which it keeps: false on a file
// system without RENAME_NOREPLACE and without links (FAT and exFAT through
// FUSE; the kernel's drivers have RENAME_NOREPLACE). A failure for any
// other reason counts as true: the naming will meet it.
bool canTakeANameOnlyIfFree() {
    char probe[NAME_MAX + 1];
    if (!formTemporaryName(probe, kNewFileSuffix)) return true;
    if (renameat2(current.folderFd, current.tempName, current.folderFd, probe, RENAME_NOREPLACE) == 0) {
        memcpy(current.tempName, probe, sizeof probe);
        return true;
    }
    if (!lacksNoReplaceRenames(errno)) return true;
    if (linkat(current.folderFd, current.tempName, current.folderFd, probe, 0) == 0) {
        unlinkat(current.folderFd, probe, 0);
        return true;
    }
    return !lacksLinks(errno);
}

// The file is made under its own name, where nothing else can keep a list
// that appears meanwhile from being replaced: O_EXCL makes it only while the
// name is free. Until it is committed the name counts as its temporary one.
Result makeUnderOwnName(mode_t mode) {
    const int fd =
        openat(current.folderFd, current.base, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return {kNoDescriptor, lastError()};
    memcpy(current.tempName, current.base, sizeof current.base);
    current.named = true;
    current.underOwnName = true;
    return {fd, 0};
}

// A new file in the folder, private to the editor until it is complete: with
// no name where the file system allows it, else under a temporary name, else
// (a file that must take a free name, where that cannot be done) under its
// own name.
Result makeNewFile(mode_t mode, NewFileUse use) {
    const int unnamed = openat(current.folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) return {unnamed, 0};
    if (!lacksUnnamedFiles(errno)) return {kNoDescriptor, lastError()};
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        if (!formTemporaryName(current.tempName, kNewFileSuffix)) return {kNoDescriptor, errors::kPathNotFound};
        const int fd = openat(current.folderFd, current.tempName,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {kNoDescriptor, lastError()};
        current.named = true;
        if (use == NewFileUse::replacesTheFile || canTakeANameOnlyIfFree()) return {fd, 0};
        unlinkat(current.folderFd, current.tempName, 0);
        current.named = false;
        close(fd);
        return makeUnderOwnName(mode);
    }
    return {kNoDescriptor, errorNumberOf(EEXIST)};
}

// Removes the new file's temporary name; one that is the file's own name
// only while it still leads to the new file.
void removeTemporaryName() {
    if (!current.named) return;
    if (current.underOwnName) {
        struct stat made {};
        struct stat named {};
        if (fstat(current.newFd, &made) != 0 ||
            fstatat(current.folderFd, current.tempName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            made.st_dev != named.st_dev || made.st_ino != named.st_ino) {
            return;
        }
    }
    unlinkat(current.folderFd, current.tempName, 0);
}

// Gives the unnamed new file a name in the folder.
uint16_t linkNewFile(const char* name) {
    char self[internal::kDescriptorPathRoom];
    internal::formDescriptorPath(current.newFd, self);
    if (linkat(AT_FDCWD, self, current.folderFd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, a privileged process may still link the descriptor.
    if (errno == ENOENT && linkat(current.newFd, "", current.folderFd, name, AT_EMPTY_PATH) == 0) return 0;
    return lastError();
}

uint16_t nameWithTemporaryName() {
    if (current.named) return 0;
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        if (!formTemporaryName(current.tempName, kNewFileSuffix)) return errors::kPathNotFound;
        const uint16_t error = linkNewFile(current.tempName);
        if (error == 0) {
            current.named = true;
            return 0;
        }
        if (errno != EEXIST) return error;
    }
    return errorNumberOf(EEXIST);
}

// The new file takes the file's name only if that name is still free.
uint16_t nameNewFileIfFree() {
    if (current.underOwnName) {
        current.named = false;
        return 0;
    }
    if (!current.named) return linkNewFile(current.base);
    if (renameat2(current.folderFd, current.tempName, current.folderFd, current.base, RENAME_NOREPLACE) == 0) {
        current.named = false;
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    // A file system without RENAME_NOREPLACE: a link fails as well on a name
    // that exists.
    if (linkat(current.folderFd, current.tempName, current.folderFd, current.base, 0) != 0) return lastError();
    unlinkat(current.folderFd, current.tempName, 0);
    current.named = false;
    return 0;
}

// The new file takes the file's place: over the locked file where the name
// still leads to it, under the free name where the file was removed
// meanwhile, and nowhere where the name now leads to another file.
uint16_t putNewFileInPlace() {
    uint16_t error = 0;
    switch (lookAtNameAgain(error)) {
        case NameNow::lockedFile:
            if (renameat(current.folderFd, current.tempName, current.folderFd, current.base) != 0) return lastError();
            current.named = false;
            return 0;
        case NameNow::missing: return nameNewFileIfFree();
        case NameNow::otherFile: break;
    }
    return error != 0 ? error : errors::kLockViolation;
}

uint16_t flushFolder() { return fsync(current.folderFd) == 0 ? 0 : lastError(); }

}  // namespace

bool formTemporaryName(char* name, const char* suffix) {
    char* letters = store::names::formTemporaryName(name, NAME_MAX + 1, current.base, suffix);
    if (letters == nullptr) return false;
    fillRandomLetters(letters, kRandomLength);
    return true;
}

void removeLeftovers(int folderFd, const char* base, uid_t listOwner) {
    const int folder = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    internal::startFolderScan(leftoverScan, folder);
    while (const char* name = internal::nextFolderName(leftoverScan)) {
        if (isTemporaryNameOf(name, base, kNewFileSuffix)) removeLeftover(folderFd, name, listOwner);
    }
    close(folder);
}

bool beginBeside() {
    // Private until it has the old file's bits.
    const Result made = makeNewFile(0600, NewFileUse::replacesTheFile);
    if (made.error != 0) return false;
    current.newFd = made.value;
    if (!keepOwnership(made.value, current.locked) ||
        !carryFileMetadata(current.fileFd, made.value, current.locked.st_mode & 07777) || internal::lockDescriptor(made.value) != 0) {
        dropNewFile();
        return false;
    }
    current.path = Path::beside;
    return true;
}

Result beginMissing(mode_t mode) {
    const Result made = makeNewFile(mode, NewFileUse::takesAFreeName);
    if (made.error != 0) return made;
    current.newFd = made.value;
    current.path = Path::newFile;
    internal::lockDescriptor(made.value);  // nobody else can know it yet
    return made;
}

void dropNewFile() {
    removeTemporaryName();
    current.named = false;
    current.underOwnName = false;
    if (current.newFd != kNoDescriptor && current.newFd != current.fileFd) close(current.newFd);
    current.newFd = kNoDescriptor;
}

Result commitBeside() {
    const int oldFd = current.fileFd;
    uint16_t error = fsync(current.newFd) == 0 ? 0 : lastError();
    if (error == 0) error = nameWithTemporaryName();
    if (error == 0) error = putNewFileInPlace();
    if (error != 0) {
        dropNewFile();
        forget();
        return {oldFd, error};
    }
    const int newFd = current.newFd;
    current.newFd = kNoDescriptor;
    // The old file has lost its name: its lock goes with it.
    close(oldFd);
    current.fileFd = kNoDescriptor;
    error = flushFolder();
    forget();
    return {newFd, error};
}

Result commitMissing() {
    uint16_t error = fsync(current.newFd) == 0 ? 0 : lastError();
    if (error == 0) error = nameNewFileIfFree();
    // A list made anew, where something has appeared at its name meanwhile:
    // the name no longer leads to the list.
    if (error != 0 && current.fileFd != kNoDescriptor && somethingAtTheName()) error = internal::failWith(errors::kLockViolation);
    if (error != 0) {
        dropNewFile();
        forget();
        return {kNoDescriptor, error};
    }
    const int newFd = current.newFd;
    current.newFd = kNoDescriptor;
    error = flushFolder();
    forget();
    return {newFd, error};
}

void removeUnfinishedNewFile() { removeTemporaryName(); }

}  // namespace os::replacement
