// The user's state folder, $XDG_STATE_HOME/protocol-editor/ (by default
// ~/.local/state/protocol-editor/): where a save in place keeps its journal
// when the file's folder takes no new names (it may not be written, or it
// keeps its names, append-only or immutable).
//
// The folder is made where it is missing, mode 0700, with the folders above
// it that are the user's to make: .local and .local/state in the home
// folder, or $XDG_STATE_HOME itself (its parent must exist), each only
// inside a folder that belongs to the user. It is used only
// while it is a folder, no link, owned by this user and writable by nobody
// else; otherwise the save goes in place without a journal.
//
// A journal there is named "<hash>.<12 random letters and digits>.journal",
// the hash (64-bit FNV-1a, 16 hexadecimal digits) that of the list's
// absolute path with its name in upper case, which path the journal also
// carries after itself: the hash only finds the candidates, the path stored
// inside decides whose journal it is (the list's name in any case, as the
// editor opens any spelling of it, where no other file has the spelling
// stored).
// The path, not the device and inode numbers, since those may change when a
// disk is mounted again after a power cut. The path is the one the kernel
// gives the list's open folder (links followed), with the list's name in it.
//
// The next editor of the list, under its lock and before it reads, finishes
// such a journal as one beside the file; journals of other lists are left
// alone, and nothing is made in the state folder but by a save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/files.h"
#include "os/posix/internal.h"
#include "os/posix/replacement_parts.h"

namespace os::replacement {
namespace {

using internal::lastError;

constexpr char kDefaultStateHome[] = "/.local/state";
constexpr char kStateSubfolder[] = "/protocol-editor";
constexpr int kHashLength = store::names::kPathHashLength;

struct StatePaths {
    char folder[PATH_MAX];                 // the state folder
    char list[PATH_MAX];                   // the list's absolute path
    char prefix[kHashLength + 2];          // "<hash of the list's path>."
    char journal[PATH_MAX + NAME_MAX + 2];  // a journal found there, by its whole path
    char recorded[PATH_MAX];               // the list's path that a journal found there records
};

StatePaths paths;
internal::FolderScan stateScan;

bool append(char* path, size_t& length, const char* part, size_t partLength) {
    if (length + partLength >= PATH_MAX) return false;
    memcpy(path + length, part, partLength);
    length += partLength;
    path[length] = '\0';
    return true;
}

bool appendText(char* path, size_t& length, const char* text) { return append(path, length, text, strlen(text)); }


// --- Where the state folder is -------------------------------------------------

// The state folder's path into paths.folder; `keptLength` is the length of
// its start that is never made (the home folder, or $XDG_STATE_HOME's
// parent). False where there is none: neither variable names an absolute
// path (a relative $XDG_STATE_HOME counts as none, as an empty one).
bool formStateFolderPath(size_t& keptLength) {
    const char* named = getenv("XDG_STATE_HOME");
    const bool stateHomeNamed = named != nullptr && named[0] == '/';
    const char* base = stateHomeNamed ? named : getenv("HOME");
    if (base == nullptr || base[0] != '/') return false;
    size_t baseLength = strlen(base);
    while (baseLength > 0 && base[baseLength - 1] == '/') --baseLength;
    size_t length = 0;
    if (!append(paths.folder, length, base, baseLength)) return false;
    keptLength = stateHomeNamed ? splitPath(paths.folder, length).folderLength : length;
    if (!stateHomeNamed && !appendText(paths.folder, length, kDefaultStateHome)) return false;
    return appendText(paths.folder, length, kStateSubfolder);
}

// Makes the folder of paths.folder that ends at `end`, mode 0700, only
// inside a folder of the user's own (the one that ends at `parentEnd`), so
// that a run with another user's HOME (under sudo, say) makes nothing there.
// The parent is flushed, so that the new folder's name is on disk before a
// journal in it is.
bool makeInOwnFolder(size_t parentEnd, size_t end) {
    const char atParentEnd = paths.folder[parentEnd];
    paths.folder[parentEnd] = '\0';
    const int parentFd = open(parentEnd == 0 ? "/" : paths.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    paths.folder[parentEnd] = atParentEnd;
    if (parentFd < 0) return false;
    struct stat parent {};
    bool made = fstat(parentFd, &parent) == 0 && parent.st_uid == geteuid();
    if (made) {
        const char atEnd = paths.folder[end];
        paths.folder[end] = '\0';
        const bool makes = mkdir(paths.folder, 0700) == 0;
        made = makes || errno == EEXIST;
        paths.folder[end] = atEnd;
        if (makes) fsync(parentFd);
    }
    close(parentFd);
    return made;
}

// Makes each missing folder of paths.folder past its first `keptLength`
// bytes; what cannot be made shows when the folder is opened.
void makeMissingFolders(size_t keptLength) {
    size_t parentEnd = keptLength == 1 ? 0 : keptLength;  // 1: the root's "/"
    for (size_t i = parentEnd + 1;; ++i) {
        const char c = paths.folder[i];
        if (c != '/' && c != '\0') continue;
        if (!makeInOwnFolder(parentEnd, i) || c == '\0') return;
        parentEnd = i;
    }
}

// A folder of this user's that nobody else may write: only then are the
// journals in it this user's own. For a journal to be made there, the user
// must also be able to make and remove names in it.
bool isUsable(int folderFd, bool forAJournal) {
    struct stat status {};
    if (fstat(folderFd, &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 022) != 0) return false;
    if (!forAJournal) return true;
    return faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0 && !folderKeepsItsNames(folderFd);
}

// The state folder, opened (and made where it is missing, for a journal);
// kNoDescriptor where there is none that can be used.
int openStateFolder(bool forAJournal) {
    size_t keptLength = 0;
    if (!formStateFolderPath(keptLength)) return kNoDescriptor;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(paths.folder, kFlags);
    if (fd < 0 && errno == ENOENT && forAJournal) {
        makeMissingFolders(keptLength);
        fd = open(paths.folder, kFlags);
    }
    if (fd < 0) return kNoDescriptor;
    if (isUsable(fd, forAJournal)) return fd;
    close(fd);
    return kNoDescriptor;
}

// --- The list's absolute path ---------------------------------------------------

// "/proc/self/fd/<fd>" into `link` (32 bytes).
void formDescriptorLink(int fd, char* link) {
    constexpr char kStart[] = "/proc/self/fd/";
    memcpy(link, kStart, sizeof kStart);
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + fd % 10);
        fd /= 10;
    } while (fd > 0 && count < 11);
    char* next = link + sizeof kStart - 1;
    while (count > 0) *next++ = digits[--count];
    *next = '\0';
}

// The absolute path of `folder` into paths.list: as the kernel names it once
// opened, or where /proc is not there, as given, after the current folder.
bool formFolderPath(const char* folder, size_t& length) {
    const int fd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        char link[32];
        formDescriptorLink(fd, link);
        const ssize_t got = readlink(link, paths.list, PATH_MAX - 1);
        close(fd);
        if (got > 0 && paths.list[0] == '/') {
            length = static_cast<size_t>(got);
            paths.list[length] = '\0';
            return true;
        }
    }
    length = 0;
    if (folder[0] == '/') return appendText(paths.list, length, folder);
    if (getcwd(paths.list, PATH_MAX) == nullptr) return false;
    length = strlen(paths.list);
    if (strcmp(folder, ".") == 0) return true;
    return appendText(paths.list, length, "/") && appendText(paths.list, length, folder);
}

// The hash that begins the names of the list's journals: of its path with
// its name (from `nameAt`) in upper case, so that a list renamed since to
// another case finds them.
uint64_t hashOfListPath(size_t nameAt) {
    char folded[PATH_MAX];
    size_t i = 0;
    for (; paths.list[i] != '\0'; ++i) folded[i] = i < nameAt ? paths.list[i] : upperCase(paths.list[i]);
    folded[i] = '\0';
    return store::journal_image::checksumOfPath(folded);
}

// The absolute path of the file that current has resolved into paths.list,
// and the start of its journals' names into paths.prefix.
bool formListPath() {
    const PathParts parts = splitPath(current.target, strlen(current.target));
    char folder[PATH_MAX] = ".";
    if (parts.folderLength > 0) {
        memcpy(folder, current.target, parts.folderLength);
        folder[parts.folderLength] = '\0';
    }
    size_t length = 0;
    if (!formFolderPath(folder, length)) return false;
    if (paths.list[length - 1] != '/' && !appendText(paths.list, length, "/")) return false;
    if (!appendText(paths.list, length, parts.base)) return false;
    store::names::formStateJournalPrefix(hashOfListPath(length - strlen(parts.base)), paths.prefix);
    return true;
}

bool isStateJournalName(const char* name) { return store::names::isStateJournalName(name, paths.prefix); }

// --- The journals a killed editor left there --------------------------------------

// A journal's writer holds it locked while it lives.
bool isHeldByALiveEditor(int fd) {
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &probe) != 0;
}

// A journal there of this user's own, of one link, that nobody else may write.
bool isTrusted(const struct stat& status) {
    return status.st_nlink == 1 && status.st_uid == geteuid() && (status.st_mode & 022) == 0;
}

// What the journal `name` is worth for the file `fileFd`; false when a live
// editor holds it, or it cannot be looked at.
bool judgeStateJournal(int folderFd, const char* name, int fileFd, JournalApartLook& look) {
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    bool judged = !isHeldByALiveEditor(fd) && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (judged) judged = judgeJournalApart(fd, status.st_size, paths.list, isTrusted(status), fileFd, look);
    close(fd);
    return judged;
}

// True when the journal `name` is a trusted one of the list's path (or one
// cut short before its path was whole), that no live editor holds.
bool isOwnJournalOfThePath(int folderFd, const char* name) {
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    JournalApartLook look{};
    // Judged for no file: only whose journal it is counts.
    const bool own = !isHeldByALiveEditor(fd) && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                     isTrusted(status) && judgeJournalApart(fd, status.st_size, paths.list, true, kNoDescriptor, look) &&
                     look.ofThisList;
    close(fd);
    return own;
}

// A finishable journal's content goes in place, then the journal (like an
// incomplete one) is removed; one that cannot be trusted stays.
uint16_t finishStateJournal(int folderFd, const char* name, int fileFd, const JournalApartLook& look) {
    if (look.verdict == JournalVerdict::foreign) return 0;
    if (look.verdict == JournalVerdict::finishable) {
        const uint16_t error = putContentInPlace(fileFd, look.content, look.length);
        if (error != 0) return error;
    }
    struct stat status {};
    if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
        unlinkat(folderFd, name, 0);
    }
    return fsync(folderFd) == 0 ? 0 : lastError();
}

void visitStateJournal(const char* name, const JournalApartLook& look, JournalVisitor visit, void* context) {
    size_t length = 0;
    paths.journal[0] = '\0';
    if (!appendText(paths.journal, length, paths.folder) || !appendText(paths.journal, length, "/")) return;
    memcpy(paths.journal + length, name, strlen(name) + 1);
    visit(context, FoundJournal{paths.journal, geteuid(), look.verdict, look.content, look.length});
}

// Each journal of the file in the state folder: looked at (visit), or
// finished (visit nullptr). The value is a finishing's error.
uint16_t scanStateJournals(int fileFd, JournalVisitor visit, void* context) {
    if (!formListPath()) return 0;
    const int folderFd = openStateFolder(false);
    if (folderFd == kNoDescriptor) return 0;
    uint16_t error = 0;
    internal::startFolderScan(stateScan, folderFd);
    while (const char* entry = internal::nextFolderName(stateScan)) {
        if (!isStateJournalName(entry)) continue;
        JournalApartLook look{};
        if (!judgeStateJournal(folderFd, entry, fileFd, look) || !look.ofThisList) continue;
        if (visit != nullptr) {
            visitStateJournal(entry, look, visit, context);
            continue;
        }
        error = finishStateJournal(folderFd, entry, fileFd, look);
        if (error != 0) break;
    }
    close(folderFd);
    return error;
}

}  // namespace

bool namesTheList(const char* recorded, int32_t recordedLength, const char* listPath, int fileFd) {
    const size_t length = strlen(listPath);
    if (static_cast<size_t>(recordedLength) != length) return false;
    if (memcmp(recorded, listPath, length) == 0) return true;
    const size_t nameAt = static_cast<size_t>(splitPath(listPath, length).base - listPath);
    if (memcmp(recorded, listPath, nameAt) != 0 || !sameInAnyCase(recorded + nameAt, listPath + nameAt, length - nameAt)) {
        return false;
    }
    // The list renamed since to another case, unless a file of the recorded
    // spelling is there: the journal is that file's then.
    memcpy(paths.recorded, recorded, length);
    paths.recorded[length] = '\0';
    struct stat named {};
    struct stat file {};
    if (fstatat(AT_FDCWD, paths.recorded, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return fstat(fileFd, &file) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

void removeStateJournalsOfAGoneFile() {
    if (!formListPath()) return;
    const int folderFd = openStateFolder(false);
    if (folderFd == kNoDescriptor) return;
    bool removed = false;
    internal::startFolderScan(stateScan, folderFd);
    while (const char* entry = internal::nextFolderName(stateScan)) {
        if (!isStateJournalName(entry) || !isOwnJournalOfThePath(folderFd, entry)) continue;
        removed = unlinkat(folderFd, entry, 0) == 0 || removed;
    }
    if (removed) fsync(folderFd);
    close(folderFd);
}

bool openStateFolderForJournal() {
    if (!formListPath()) return false;
    const int fd = openStateFolder(true);
    if (fd == kNoDescriptor) return false;
    current.stateFolderFd = fd;
    return true;
}

bool formStateJournalName(char* name) {
    char* letters = store::names::formStateJournalName(name, paths.prefix);
    if (letters == nullptr) return false;
    internal::fillRandomLetters(letters, kRandomLength);
    return true;
}

const char* listPathForJournal() { return paths.list; }

void visitStateJournals(int fileFd, JournalVisitor visit, void* context) { scanStateJournals(fileFd, visit, context); }

uint16_t finishStateJournals(int fileFd) { return scanStateJournals(fileFd, nullptr, nullptr); }

}  // namespace os::replacement
