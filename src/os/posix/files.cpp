#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "os/error_numbers.h"
#include "os/posix/internal.h"
#include "os/posix/replacement_steps.h"

namespace os {
namespace {

using internal::lastError;

// Tries to open a file, or to take its lock, this many times while the name
// keeps being replaced under it before giving up.
constexpr int kLockAttempts = 64;

// One scan of the current folder at a time; too large for the stack of a
// small program, and nothing may be allocated.
internal::FolderScan scan;

struct Dirent64 {
    uint64_t inode;
    int64_t offset;
    uint16_t length;
    uint8_t type;
    char name[1];
};

// True when `status` and the name's file are one file.
bool sameFile(const struct stat& status, const struct stat& other) {
    return status.st_dev == other.st_dev && status.st_ino == other.st_ino;
}

// The names of a folder that differ from a wanted one in case alone, for
// the words of a lookup that finds several (108): the first few in byte
// order, so that the words do not depend on the folder's order, and how many
// more there are. Every such name is as long as the wanted one.
constexpr int kNamedVariants = 8;
constexpr char kSeveralNames[] = "Several names differ from it in case alone: ";
struct CaseVariants {
    char names[kNamedVariants][NAME_MAX + 1];
    int count;
    char words[sizeof kSeveralNames + kNamedVariants * (NAME_MAX + 2) + 32];
};
CaseVariants variantNames;

// Keeps `entry` among the first names in byte order.
void noteCaseVariant(const char* entry, size_t length) {
    const int kept = variantNames.count < kNamedVariants ? variantNames.count : kNamedVariants;
    int at = kept;
    while (at > 0 && strcmp(variantNames.names[at - 1], entry) > 0) --at;
    ++variantNames.count;
    if (at == kNamedVariants) return;
    const int last = kept < kNamedVariants ? kept : kNamedVariants - 1;
    for (int i = last; i > at; --i) memcpy(variantNames.names[i], variantNames.names[i - 1], length + 1);
    memcpy(variantNames.names[at], entry, length + 1);
}

void appendWords(size_t& used, const char* text, size_t length) {
    memcpy(variantNames.words + used, text, length);
    used += length;
}

// "Several names differ from it in case alone: Prot_R.Dat, prot_r.dat", and
// ", and 3 more" behind the eighth.
const char* severalNamesWords(size_t length) {
    size_t used = 0;
    appendWords(used, kSeveralNames, sizeof kSeveralNames - 1);
    const int named = variantNames.count < kNamedVariants ? variantNames.count : kNamedVariants;
    for (int i = 0; i < named; ++i) {
        if (i > 0) appendWords(used, ", ", 2);
        appendWords(used, variantNames.names[i], length);
    }
    if (variantNames.count > named) {
        char digits[12];
        size_t first = sizeof digits;
        int more = variantNames.count - named;
        do {
            digits[--first] = static_cast<char>('0' + more % 10);
            more /= 10;
        } while (more > 0);
        appendWords(used, ", and ", 6);
        appendWords(used, digits + first, sizeof digits - first);
        appendWords(used, " more", 5);
    }
    variantNames.words[used] = '\0';
    return variantNames.words;
}

// Looks through the open folder for names that differ from `name` in case
// alone. Returns how many there are, the first of them in `found` (an entry
// spelt exactly as `name` is the one answer), each noted for the words of
// 108; an error of the folder's reading in `error`.
int countCaseVariants(int folder, const char* name, char* found, uint16_t& error) {
    const size_t length = strlen(name);
    int variants = 0;
    variantNames.count = 0;
    internal::startFolderScan(scan, folder);
    while (const char* entry = internal::nextFolderName(scan)) {
        if (!internal::sameNameButCase(entry, name)) continue;
        if (strcmp(entry, name) == 0) {
            memcpy(found, entry, length + 1);
            variants = 1;
            break;
        }
        if (variants++ == 0) memcpy(found, entry, length + 1);
        noteCaseVariant(entry, length);
    }
    error = scan.error;
    return variants;
}

// Opens the folder part of `path`, the `folderLength` bytes before its last
// part ("." when there are none), copied into `found` as the start of the
// path found.
int openFolderOf(const char* path, size_t folderLength, char* found) {
    if (folderLength == 0) return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    memcpy(found, path, folderLength);
    found[folderLength] = '\0';
    return open(found, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Why a file that is no regular file is not read, by what it is.
const char* notRegularWords(mode_t mode) {
    if (S_ISFIFO(mode)) return "Not a regular file: a FIFO";
    if (S_ISCHR(mode)) return "Not a regular file: a character device";
    if (S_ISBLK(mode)) return "Not a regular file: a block device";
    if (S_ISSOCK(mode)) return "Not a regular file: a socket";
    if (S_ISLNK(mode)) return "Not a regular file: a symbolic link";
    return "Not a regular file";
}

}  // namespace

namespace internal {

void startFolderScan(FolderScan& folderScan, int fd) {
    folderScan.fd = fd;
    folderScan.filled = 0;
    folderScan.next = 0;
    folderScan.error = 0;
}

const char* nextFolderName(FolderScan& folderScan) {
    if (folderScan.next >= folderScan.filled) {
        const ssize_t got = getdents64(folderScan.fd, folderScan.buffer, sizeof folderScan.buffer);
        if (got < 0) folderScan.error = lastError();
        if (got <= 0) return nullptr;
        folderScan.filled = got;
        folderScan.next = 0;
    }
    auto* entry = reinterpret_cast<Dirent64*>(folderScan.buffer + folderScan.next);
    folderScan.next += entry->length;
    return entry->name;
}

}  // namespace internal

namespace {

// True when the folder also answers to the path's last part with the case
// of every letter turned round: a folder that finds names whatever their
// case (FAT, exFAT), or one that holds a second spelling. Only then can the
// folder spell the name otherwise than it was asked for: one look-up, and
// no listing, elsewhere.
bool answersToOtherCase(const char* path, size_t length, size_t baseAt) {
    char turned[kMaxPathLength];
    if (length >= sizeof turned) return false;
    bool anyLetter = false;
    for (size_t i = 0; i <= length; ++i) {
        const char c = path[i];
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        anyLetter = anyLetter || (i >= baseAt && (upper || lower));
        turned[i] = i < baseAt ? c : (lower ? static_cast<char>(c - 'a' + 'A') : store::names::lowerCase(c));
    }
    struct stat status {};
    return anyLetter && fstatat(AT_FDCWD, turned, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The lookup itself, for a path of `length` bytes: `exact` when an entry of
// the exact name exists and the folder spells it so (then `found` is not
// written: each caller copies the path as suits its own bound), else the one
// name that differs in case alone, as a path in `found`.
uint16_t lookUp(const char* path, size_t length, char* found, bool& exact) {
    struct stat status {};
    const PathParts parts = splitPath(path, length);
    const char* base = parts.base;
    const size_t baseAt = static_cast<size_t>(base - path);
    exact = fstatat(AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) == 0;
    // The folder's own spelling, which a save must keep: a rename to another
    // spelling would rename the file on a folder blind to case.
    if (exact && !answersToOtherCase(path, length, baseAt)) return 0;
    if (!exact && errno != ENOENT) return lastError();
    // The folder must be listed, and a folder that cannot be is a failure of
    // its own, never "not found".
    if (*base == '\0') return internal::errorNumberOf(ENOENT);
    const size_t folderLength = parts.folderLength;
    const int folder = openFolderOf(path, folderLength, found);
    if (folder < 0) return exact ? 0 : lastError();
    if (baseAt > folderLength) found[folderLength] = '/';  // "/NAME": the root's slash is the folder
    uint16_t readError = 0;
    const int variants = countCaseVariants(folder, base, found + baseAt, readError);
    close(folder);
    if (exact) {
        // The exact name stands where the folder's listing does not help.
        exact = readError != 0 || variants != 1;
        return 0;
    }
    if (readError != 0) return readError;
    if (variants == 0) return internal::errorNumberOf(ENOENT);
    return variants == 1 ? 0 : internal::failWith(errors::kAmbiguousName, severalNamesWords(strlen(base)));
}

}  // namespace

PathParts splitPath(const char* path, size_t length) {
    // (strrchr would cost the dynamic linker one more symbol lookup in every
    // dialogue that makes a default file, more than the search itself.)
    for (size_t i = length; i > 0; --i) {
        if (path[i - 1] == '/') return {i == 1 ? 1 : i - 1, path + i};
    }
    return {0, path};
}

uint16_t findPath(const char* path, char* found, size_t room) {
    const size_t length = strlen(path);
    if (length >= room) return internal::errorNumberOf(ENAMETOOLONG);
    bool exact = false;
    const uint16_t error = lookUp(path, length, found, exact);
    if (exact) memcpy(found, path, length + 1);
    return error;
}

uint16_t findName(const char* name, char* found) {
    const size_t length = strlen(name);
    if (length > kMaxNameLength) return internal::failWith(errors::kPathNotFound, "File name too long");
    bool exact = false;
    const uint16_t error = lookUp(name, length, found, exact);
    if (exact) memcpy(found, name, length + 1);  // at most 16 bytes: no call
    return error;
}

namespace {

// Why a file of this type is not opened: 0 for a regular file.
uint16_t refusalOf(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return internal::errorNumberOf(EISDIR);
    return internal::failWith(errors::kAccessDenied, notRegularWords(mode));
}

// Tells the caller to look at the name once more: it was replaced between
// the look and the open.
constexpr uint16_t kLookAgain = 0xFFFF;

// Opens the file looked at through `looked` (an O_PATH descriptor of a
// regular file, `seen` its status) with `access`.
Result reopenLookedAt(int looked, const struct stat& seen, const char* path, int access, int noFollow) {
    char self[internal::kDescriptorPathRoom];
    internal::formDescriptorPath(looked, self);
    int fd;
    do {
        fd = open(self, access | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return {fd, 0};
    if (errno != ENOENT) return {kNoDescriptor, lastError()};
    // Without /proc: by the name once more, not waiting should it now be a
    // FIFO, and only if it still leads to the file looked at.
    do {
        fd = open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {kNoDescriptor, lastError()};
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && sameFile(opened, seen)) return {fd, 0};
    close(fd);
    return {kNoDescriptor, kLookAgain};
}

}  // namespace

namespace internal {

void formDescriptorPath(int fd, char* path) {
    constexpr char kFolder[] = "/proc/self/fd/";
    memcpy(path, kFolder, sizeof kFolder - 1);
    char digits[12];
    int count = 0;
    unsigned value = static_cast<unsigned>(fd);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char* next = path + sizeof kFolder - 1;
    while (count > 0) *next++ = digits[--count];
    *next = '\0';
}

uint16_t lockDescriptor(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;  // from the start, l_len 0: to any end
    while (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return errors::kSharingViolation;
        // A file system without locks (ENOLCK, EOPNOTSUPP, EINVAL): unlocked.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
        return lastError();
    }
    return 0;
}

}  // namespace internal

namespace {

// openRegularFile with `access` as open's flags (O_RDONLY or O_RDWR); the
// value is the descriptor.
Result openRegularDescriptor(const char* path, int access, Links links) {
    const int noFollow = links == Links::refused ? O_NOFOLLOW : 0;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // O_PATH opens nothing of the file itself: no FIFO waits, no device
        // hears of it, no watcher is told.
        int looked;
        do {
            looked = open(path, O_PATH | O_CLOEXEC | noFollow);
        } while (looked < 0 && errno == EINTR);
        if (looked < 0) return {kNoDescriptor, lastError()};
        struct stat seen {};
        uint16_t error = fstat(looked, &seen) == 0 ? refusalOf(seen.st_mode) : lastError();
        Result opened{kNoDescriptor, error};
        if (error == 0) opened = reopenLookedAt(looked, seen, path, access, noFollow);
        close(looked);
        if (opened.error != kLookAgain) return opened;
    }
    return {kNoDescriptor, internal::failWith(errors::kAccessDenied, "Replaced again and again while it was opened")};
}

Result openLockedDescriptor(const char* name) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const Result opened = openRegularDescriptor(name, O_RDWR, Links::followed);
        // A write-protected medium: the file is read, as DOS reads it, and
        // its save is refused with 150 when it comes.
        if (opened.error == errors::kWriteProtected) return openRegularDescriptor(name, O_RDONLY, Links::followed);
        if (opened.error != 0) return opened;
        const uint16_t locked = internal::lockDescriptor(opened.value);
        if (locked != 0) {
            close(opened.value);
            return {kNoDescriptor, locked};
        }
        // The first editor may have put a new file in the name's place just
        // after this open: then the lock is on a file no longer named.
        struct stat lockedFile {};
        struct stat named {};
        if (fstat(opened.value, &lockedFile) != 0) {
            const uint16_t error = lastError();
            close(opened.value);
            return {kNoDescriptor, error};
        }
        if (stat(name, &named) == 0 && sameFile(lockedFile, named)) return opened;
        close(opened.value);
    }
    return {kNoDescriptor, errors::kSharingViolation};
}

}  // namespace

HandleResult openRegularFile(const char* path, Access access, Links links) {
    return internal::handleResult(openRegularDescriptor(path, access == Access::readWrite ? O_RDWR : O_RDONLY, links));
}

HandleResult openReadWrite(const char* name) {
    return internal::handleResult(openRegularDescriptor(name, O_RDWR, Links::followed));
}

HandleResult openReadOnly(const char* path) {
    return internal::handleResult(openRegularDescriptor(path, O_RDONLY, Links::followed));
}

HandleResult openLocked(const char* name) { return internal::handleResult(openLockedDescriptor(name)); }

uint16_t lockFile(FileHandle file) { return internal::lockDescriptor(internal::fdOf(file)); }

bool opensForReadingAlone(FileHandle file) {
    const int flags = fcntl(internal::fdOf(file), F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

uint16_t testOpenForEditing(const char* name) {
    struct stat status {};
    if (fstatat(AT_FDCWD, name, &status, 0) != 0) return lastError();
    if (const uint16_t refused = refusalOf(status.st_mode); refused != 0) return refused;
    if (faccessat(AT_FDCWD, name, R_OK | W_OK, AT_EACCESS) == 0) return 0;
    if (errno != EROFS) return lastError();
    return faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) == 0 ? 0 : lastError();
}

Result readFile(FileHandle file, void* buffer, size_t size) {
    const int fd = internal::fdOf(file);
    auto* next = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, next + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {static_cast<int32_t>(got), lastError()};
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return {static_cast<int32_t>(got), 0};
}

Result writeFile(FileHandle file, const void* bytes, size_t size) {
    const int fd = internal::fdOf(file);
    for (;;) {
        const ssize_t put = write(fd, bytes, size);
        if (put >= 0) return {static_cast<int32_t>(put), 0};
        if (errno != EINTR) return {0, lastError()};
    }
}

uint16_t closeFile(FileHandle file) {
    if (close(internal::fdOf(file)) != 0 && errno != EINTR) return lastError();
    return 0;
}

int64_t fileSize(FileHandle file, uint16_t& error) {
    struct stat status {};
    if (fstat(internal::fdOf(file), &status) != 0) {
        error = lastError();
        return 0;
    }
    error = 0;
    return status.st_size;
}

uint16_t changeFolder(const char* path) { return chdir(path) == 0 ? 0 : internal::lastError(); }

uint16_t currentFolder(char* path, size_t room) { return getcwd(path, room) != nullptr ? 0 : internal::lastError(); }

}  // namespace os
