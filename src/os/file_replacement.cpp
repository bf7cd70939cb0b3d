#include "os/file_replacement.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "os/error_numbers.h"
#include "os/files.h"
#include "os/internal.h"

namespace os {
namespace {

using internal::errorNumberOf;
using internal::lastError;
using internal::fillRandomLetters;

// A temporary name: the file's name, a dot, this many random letters and
// digits, and ".new". Nobody can guess it, so nobody else's file has it.
constexpr int kRandomLength = 12;
constexpr char kSuffix[] = ".new";
constexpr int kNamingAttempts = 16;

// The one replacement under way.
struct Replacement {
    int newFd;          // where the new content is written; kNoFile when none is under way
    int fileFd;         // the file replaced; kNoFile for a file that must be made
    int folderFd;       // the folder that holds it
    bool inPlace;       // the content goes over the file itself
    bool named;         // the new file has a temporary name (tempName)
    int32_t length;     // bytes of the new content
    char base[NAME_MAX + 1];      // the file's name within its folder
    char tempName[NAME_MAX + 1];  // the new file's temporary name
};

Replacement current{kNoFile, kNoFile, kNoFile, false, false, 0, {}, {}};

// The file a save must replace, following symbolic links, so that a link
// stays a link. A name that is no link is its own target.
char targetPath[PATH_MAX];

bool copyPath(char* target, const char* source) {
    const size_t length = strlen(source);
    if (length >= PATH_MAX) return false;
    memcpy(target, source, length + 1);
    return true;
}

uint16_t resolveLinks(const char* name) {
    if (!copyPath(targetPath, name)) return errors::kPathNotFound;
    char link[PATH_MAX];
    for (int hops = 0; hops < 40; ++hops) {
        const ssize_t length = readlink(targetPath, link, sizeof link - 1);
        if (length < 0) return (errno == EINVAL || errno == ENOENT) ? 0 : lastError();
        link[length] = '\0';
        if (link[0] == '/') {
            memcpy(targetPath, link, static_cast<size_t>(length) + 1);
            continue;
        }
        // A relative link is relative to the folder that holds the link.
        char* lastSlash = strrchr(targetPath, '/');
        const size_t folderLength = lastSlash ? static_cast<size_t>(lastSlash - targetPath) + 1 : 0;
        if (folderLength + static_cast<size_t>(length) >= PATH_MAX) return errors::kPathNotFound;
        memcpy(targetPath + folderLength, link, static_cast<size_t>(length) + 1);
    }
    return errors::kPathNotFound;
}

// Opens the folder of `path` for reading, and keeps the last part of the
// path as the file's name within it.
Result openFolderOf(char* path) {
    char* lastSlash = strrchr(path, '/');
    const char* base = lastSlash ? lastSlash + 1 : path;
    if (strlen(base) > NAME_MAX) return {kNoFile, errors::kPathNotFound};
    memcpy(current.base, base, strlen(base) + 1);
    const char* folder = ".";
    if (lastSlash == path) {
        folder = "/";
    } else if (lastSlash) {
        *lastSlash = '\0';
        folder = path;
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lastSlash && lastSlash != path) *lastSlash = '/';
    if (fd < 0) return {kNoFile, lastError()};
    return {fd, 0};
}

// "<name>.<12 random letters and digits>.new" into current.tempName.
bool formTemporaryName() {
    const size_t baseLength = strlen(current.base);
    if (baseLength + 1 + kRandomLength + sizeof kSuffix > sizeof current.tempName) return false;
    char* next = current.tempName;
    memcpy(next, current.base, baseLength);
    next += baseLength;
    *next++ = '.';
    fillRandomLetters(next, kRandomLength);
    memcpy(next + kRandomLength, kSuffix, sizeof kSuffix);
    return true;
}

// True when `name` is a temporary name formed for the file `base`.
bool isTemporaryNameOf(const char* name, const char* base) {
    const size_t baseLength = strlen(base);
    if (strlen(name) != baseLength + 1 + kRandomLength + sizeof kSuffix - 1) return false;
    if (strncmp(name, base, baseLength) != 0 || name[baseLength] != '.') return false;
    const char* letters = name + baseLength + 1;
    for (int i = 0; i < kRandomLength; ++i) {
        const char c = letters[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return strcmp(letters + kRandomLength, kSuffix) == 0;
}

// A temporary file that no process holds locked was left by an editor that
// was killed between naming it and renaming it: its maker locks it before it
// gets a name. Such leftovers of this file are removed before a save.
internal::FolderScan leftoverScan;

void removeLeftover(const char* name) {
    const int fd = openat(current.folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    struct stat named {};
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    const bool unheld = fcntl(fd, F_OFD_SETLK, &probe) == 0;
    if (unheld && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        fstatat(current.folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        unlinkat(current.folderFd, name, 0);
    }
    close(fd);
}

void removeLeftovers() {
    const int folder = openat(current.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    internal::startFolderScan(leftoverScan, folder);
    while (const char* name = internal::nextFolderName(leftoverScan)) {
        if (isTemporaryNameOf(name, current.base)) removeLeftover(name);
    }
    close(folder);
}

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
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (fstat(fd, &made) != 0) return false;
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777);
}

// True when renaming a file over the old one cannot keep what it is: a
// second name (a hard link) would lose the new content, and a mount point
// (a file bound over another) cannot be renamed over.
bool mustStayInPlace(int fd, const struct stat& old) {
    if (old.st_nlink != 1) return true;
    struct statx extended {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) != 0) return false;
    return (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// True when the file system makes no files without a name.
bool lacksUnnamedFiles(int errnoValue) {
    return errnoValue == EOPNOTSUPP || errnoValue == EISDIR || errnoValue == EINVAL;
}

// A new file in the folder, private to the editor until it is complete: with
// no name where the file system allows it, else under a temporary name.
Result makeNewFile(mode_t mode) {
    const int unnamed = openat(current.folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) return {unnamed, 0};
    if (!lacksUnnamedFiles(errno)) return {kNoFile, lastError()};
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        if (!formTemporaryName()) return {kNoFile, errors::kPathNotFound};
        const int fd = openat(current.folderFd, current.tempName,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            current.named = true;
            return {fd, 0};
        }
        if (errno != EEXIST) return {kNoFile, lastError()};
    }
    return {kNoFile, errorNumberOf(EEXIST)};
}

// Closes the new file and removes its temporary name, if it has one.
void dropNewFile() {
    if (current.named) unlinkat(current.folderFd, current.tempName, 0);
    current.named = false;
    if (current.newFd != kNoFile && current.newFd != current.fileFd) close(current.newFd);
    current.newFd = kNoFile;
}

void forget() {
    if (current.folderFd != kNoFile) close(current.folderFd);
    current = Replacement{kNoFile, kNoFile, kNoFile, false, false, 0, {}, {}};
}

// Gives the unnamed new file a temporary name in the folder.
uint16_t nameNewFile(const char* name) {
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", current.newFd);
    if (linkat(AT_FDCWD, self, current.folderFd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, a privileged process may still link the descriptor.
    if (errno == ENOENT && linkat(current.newFd, "", current.folderFd, name, AT_EMPTY_PATH) == 0) return 0;
    return lastError();
}

uint16_t nameWithTemporaryName() {
    if (current.named) return 0;
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        if (!formTemporaryName()) return errors::kPathNotFound;
        const uint16_t error = nameNewFile(current.tempName);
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
    if (!current.named) return nameNewFile(current.base);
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

uint16_t flushFolder() { return fsync(current.folderFd) == 0 ? 0 : lastError(); }

// In place: room for the whole new content is taken before the first byte is
// overwritten, so that a full disk refuses the save with the old list whole.
uint16_t takeRoomInPlace(int fd, int32_t length) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur) {
        return errorNumberOf(EFBIG);
    }
    if (length > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return lastError();
    }
    return lseek(fd, 0, SEEK_SET) == 0 ? 0 : lastError();
}

Result beginInPlace(int fd) {
    const uint16_t error = takeRoomInPlace(fd, current.length);
    if (error != 0) {
        forget();
        return {kNoFile, error};
    }
    current.inPlace = true;
    current.newFd = fd;
    return {fd, 0};
}

// Makes the new file beside the old one, given all that the old one has and
// the lock. False (nothing left behind) when that cannot be done.
bool beginBeside(const struct stat& old) {
    // Private until it has the old file's bits.
    const Result made = makeNewFile(0600);
    if (made.error != 0) return false;
    current.newFd = made.value;
    if (!keepOwnership(made.value, old) || lockFile(made.value) != 0) {
        dropNewFile();
        return false;
    }
    return true;
}

Result commitInPlace() {
    uint16_t error = 0;
    if (ftruncate(current.fileFd, current.length) != 0 || fsync(current.fileFd) != 0) error = lastError();
    const int fd = current.fileFd;
    forget();
    return {fd, error};
}

Result commitBeside() {
    const int oldFd = current.fileFd;
    uint16_t error = fsync(current.newFd) == 0 ? 0 : lastError();
    if (error == 0) error = nameWithTemporaryName();
    if (error == 0 && renameat(current.folderFd, current.tempName, current.folderFd, current.base) != 0) {
        error = lastError();
    }
    if (error != 0) {
        dropNewFile();
        forget();
        return {oldFd, error};
    }
    current.named = false;
    const int newFd = current.newFd;
    // The old file has lost its name: its lock goes with it.
    close(oldFd);
    error = flushFolder();
    forget();
    return {newFd, error};
}

Result commitNewFile() {
    uint16_t error = fsync(current.newFd) == 0 ? 0 : lastError();
    if (error == 0) error = nameNewFileIfFree();
    if (error != 0) {
        dropNewFile();
        forget();
        return {kNoFile, error};
    }
    const int newFd = current.newFd;
    error = flushFolder();
    forget();
    return {newFd, error};
}

}  // namespace

Result beginReplacement(int fd, const char* name, int32_t length) {
    forget();
    current.fileFd = fd;
    current.length = length;
    struct stat old {};
    if (fstat(fd, &old) != 0) return {kNoFile, lastError()};
    // A device or pipe of that name is not replaced by a file.
    if (!S_ISREG(old.st_mode)) return {kNoFile, errors::kAccessDenied};
    uint16_t error = resolveLinks(name);
    // The file must still be writable: a save into a file that may no longer
    // be written is refused, as the file's own open would be.
    if (error == 0) {
        const int probe = open(targetPath, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) error = lastError();
        if (probe >= 0) close(probe);
    }
    if (error != 0) return {kNoFile, error};
    const Result folder = openFolderOf(targetPath);
    if (folder.error != 0 || mustStayInPlace(fd, old)) return beginInPlace(fd);
    current.folderFd = folder.value;
    removeLeftovers();
    if (!beginBeside(old)) return beginInPlace(fd);
    return {current.newFd, 0};
}

Result beginNewFile(const char* name) {
    forget();
    char found[kMaxNameLength + 1];
    const uint16_t lookup = findName(name, found);
    if (lookup == 0) return {kNoFile, errorNumberOf(EEXIST)};
    if (lookup != errors::kFileNotFound) return {kNoFile, lookup};
    char path[PATH_MAX];
    if (!copyPath(path, name)) return {kNoFile, errors::kPathNotFound};
    const Result folder = openFolderOf(path);
    if (folder.error != 0) return folder;
    current.folderFd = folder.value;
    // A default file is made as any new file is, under the umask.
    const Result made = makeNewFile(0666);
    if (made.error != 0) {
        forget();
        return made;
    }
    current.newFd = made.value;
    lockFile(made.value);  // nobody else can know it yet
    return made;
}

Result commitReplacement(int newFd) {
    if (newFd == kNoFile || newFd != current.newFd) return {kNoFile, errors::kInvalidHandle};
    if (current.inPlace) return commitInPlace();
    if (current.fileFd == kNoFile) return commitNewFile();
    return commitBeside();
}

void abandonReplacement(int newFd) {
    if (newFd == kNoFile || newFd != current.newFd) return;
    if (!current.inPlace) dropNewFile();
    forget();
}

bool isUnfinishedReplacement(int fd) { return fd != kNoFile && fd == current.newFd; }

void internal::removeUnfinishedName() {
    if (current.named) unlinkat(current.folderFd, current.tempName, 0);
}

}  // namespace os
