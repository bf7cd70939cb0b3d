// Where new content goes: the name followed to the file it leads to, the
// choice between beside and in place, and the last look at the name before
// anything is put in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/error_numbers.h"
#include "os/files.h"
#include "os/posix/internal.h"
#include "os/posix/replacement_parts.h"

namespace os::replacement {
namespace {

using internal::lastError;

constexpr int kMaxLinkHops = 40;

bool copyPath(char* target, const char* source) {
    const size_t length = strlen(source);
    if (length >= PATH_MAX) return false;
    memcpy(target, source, length + 1);
    return true;
}

// The file that `name` leads to, following symbolic links into `target`, so
// that a link stays a link. A name that is no link is its own target.
uint16_t followLinks(const char* name, char* target) {
    if (!copyPath(target, name)) return errors::kPathNotFound;
    char link[PATH_MAX];
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        const ssize_t length = readlink(target, link, sizeof link - 1);
        if (length < 0) return (errno == EINVAL || errno == ENOENT) ? 0 : lastError();
        link[length] = '\0';
        if (link[0] == '/') {
            memcpy(target, link, static_cast<size_t>(length) + 1);
            continue;
        }
        // A relative link is relative to the folder that holds the link.
        const size_t folderLength = static_cast<size_t>(splitPath(target, strlen(target)).base - target);
        if (folderLength + static_cast<size_t>(length) >= PATH_MAX) return errors::kPathNotFound;
        memcpy(target + folderLength, link, static_cast<size_t>(length) + 1);
    }
    return errors::kPathNotFound;
}

// Opens the folder of current.target for reading, and keeps the target's
// last part as the name within it.
uint16_t openTargetFolder() {
    const PathParts parts = splitPath(current.target, strlen(current.target));
    if (strlen(parts.base) > NAME_MAX) return errors::kPathNotFound;
    memcpy(current.base, parts.base, strlen(parts.base) + 1);
    char folder[PATH_MAX] = ".";
    if (parts.folderLength > 0) {
        memcpy(folder, current.target, parts.folderLength);
        folder[parts.folderLength] = '\0';
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        current.folderError = lastError();
        return current.folderError;
    }
    current.folderFd = fd;
    return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isMountRoot(int fd) {
    struct statx extended {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) != 0) return false;
    return (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace

// A new file beside could never take the file's place in such a folder
// (chattr +a or +i), nor a journal go again.
bool folderKeepsItsNames(int folderFd) {
    // statx reports the inode's FS_APPEND_FL and FS_IMMUTABLE_FL where the
    // file system keeps them; elsewhere there are none to report.
    constexpr uint64_t kKeepsNames = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    struct statx folder {};
    // A folder whose flags cannot be read (a failing disk) is taken to keep
    // its names: a name made there might never go again.
    if (statx(folderFd, "", AT_EMPTY_PATH, 0, &folder) != 0) return errno != ENOSYS;
    return (folder.stx_attributes & folder.stx_attributes_mask & kKeepsNames) != 0;
}

uint16_t resolveTarget(const char* name) {
    if (!copyPath(current.name, name)) return errors::kPathNotFound;
    const uint16_t error = followLinks(name, current.target);
    if (error != 0) return error;
    const uint16_t folderError = openTargetFolder();
    // A folder that cannot be opened still lets the file be written in place.
    if (folderError == errors::kPathNotFound) return folderError;
    return 0;
}

bool folderTakesTemporaryNames() {
    if (current.folderFd == kNoDescriptor) return false;
    if (faccessat(current.folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
    return !folderKeepsItsNames(current.folderFd);
}

bool mustStayInPlace() {
    // A second name (a hard link) would keep the old content, and a mount
    // point (a file bound over another) cannot be renamed over.
    if (current.locked.st_nlink != 1 || isMountRoot(current.fileFd)) return true;
    return !folderTakesTemporaryNames();
}

namespace {

// The words of a 33 for a name that is a link that leads nowhere, naming
// where it leads, after a look that found it so; "" after any other look.
char danglingLinkWords[PATH_MAX + 64] = "";

// The name leads to something that is not the locked file: 33, in the
// general words.
NameNow otherFileAtTheName(uint16_t& error) {
    error = internal::failWith(errors::kLockViolation);
    return NameNow::otherFile;
}

// The name is a link that leads nowhere: 33, in words that name where it
// leads. Nothing is made through it.
NameNow danglingLinkAtTheName(uint16_t& error) {
    char missingTarget[PATH_MAX];
    if (followLinks(current.name, missingTarget) != 0) missingTarget[0] = '\0';
    constexpr char kStart[] = "a link to ";
    constexpr char kEnd[] = ", which does not exist; nothing written";
    const size_t length = strlen(missingTarget);
    memcpy(danglingLinkWords, kStart, sizeof kStart - 1);
    memcpy(danglingLinkWords + sizeof kStart - 1, missingTarget, length);
    memcpy(danglingLinkWords + sizeof kStart - 1 + length, kEnd, sizeof kEnd);
    error = internal::failWith(errors::kLockViolation, danglingLinkWords);
    return NameNow::otherFile;
}

}  // namespace

NameNow lookAtNameAgain(uint16_t& error) {
    error = 0;
    danglingLinkWords[0] = '\0';
    struct stat lockedNow {};
    if (fstat(current.fileFd, &lockedNow) != 0) {
        error = lastError();
        return NameNow::otherFile;
    }
    struct stat named {};
    if (stat(current.name, &named) == 0) {
        // The name leads to a file: it must be the locked one, still named,
        // and reached through the folder that the save works in.
        if (!sameFile(named, lockedNow) || lockedNow.st_nlink == 0) return otherFileAtTheName(error);
        struct stat inFolder {};
        if (current.folderFd == kNoDescriptor) return NameNow::lockedFile;
        if (fstatat(current.folderFd, current.base, &inFolder, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) error = lastError();
            return error != 0 ? NameNow::otherFile : otherFileAtTheName(error);
        }
        return sameFile(inFolder, lockedNow) ? NameNow::lockedFile : otherFileAtTheName(error);
    }
    if (errno != ENOENT) {
        error = lastError();
        return NameNow::otherFile;
    }
    // A link that leads nowhere stays a link, whether it led to the list
    // before or not.
    struct stat link {};
    if (fstatat(AT_FDCWD, current.name, &link, AT_SYMLINK_NOFOLLOW) == 0) return danglingLinkAtTheName(error);
    if (errno != ENOENT) {
        error = lastError();
        return NameNow::otherFile;
    }
    // Nothing at the name. A name that was a link, now removed, would have
    // its list made where the link led, not at the name: only a name that
    // is still its own target counts as a file removed meanwhile.
    char target[PATH_MAX];
    if (followLinks(current.name, target) != 0 || strcmp(target, current.target) != 0) return otherFileAtTheName(error);
    if (current.folderFd == kNoDescriptor) return otherFileAtTheName(error);
    struct stat inFolder {};
    if (fstatat(current.folderFd, current.base, &inFolder, AT_SYMLINK_NOFOLLOW) == 0) return otherFileAtTheName(error);
    if (errno != ENOENT) {
        error = lastError();
        return NameNow::otherFile;
    }
    // Nor under another spelling, which a DOS host would take for the name
    // (the file renamed so while the save was under way). Where the folder
    // cannot be listed, the exact name alone counts.
    char variant[PATH_MAX];
    const uint16_t lookup = findPath(current.target, variant, sizeof variant);
    if (lookup == 0 || lookup == errors::kAmbiguousName) return otherFileAtTheName(error);
    return NameNow::missing;
}

bool somethingAtTheName() {
    struct stat status {};
    return current.folderFd != kNoDescriptor && fstatat(current.folderFd, current.base, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

uint16_t mayStillBeWritten() {
    // The locked file itself, opened again for writing: a save into a file
    // that may no longer be written is refused, as the file's own open would
    // be. Without /proc, the file's access bits answer.
    char self[internal::kDescriptorPathRoom];
    internal::formDescriptorPath(current.fileFd, self);
    const int probe = open(self, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (probe >= 0) {
        close(probe);
        return 0;
    }
    if (errno != ENOENT) return lastError();
    return faccessat(AT_FDCWD, current.target, W_OK, AT_EACCESS) == 0 ? 0 : lastError();
}

}  // namespace os::replacement

namespace os {

const char* danglingLinkRefusal() { return replacement::danglingLinkWords; }

}  // namespace os
