// A preload library for the tests: it counts the editor's file and console
// calls and makes one of them fail, or holds one up until the test lets it go.
//
//   FAULT_FAIL_CALL=N   the N-th counted call fails (1 for the first)
//   FAULT_MODE=short    ... or, for read and write, moves half the bytes
//   FAULT_MODE=kill     ... or the process is killed (SIGKILL) before it
//   FAULT_ERRNO=E       the errno of the failure, in place of the call's own
//   FAULT_LOG=path      one line "N call errno" is added when a call fails
//   FAULT_PAUSE_IN=name the first call of that name waits, before it is made,
//   FAULT_PAUSE_UNTIL=f ... until a byte comes through the named pipe f
//   FAULT_PAUSE_MARK=p  ... once it has made the file p: the test sees it wait
//   FAULT_COUNT=path    the number of counted calls is written there at _exit
//   FAULT_TRACE=path    one line "N call" is added for every counted call
//   FAULT_ONLY_IN=path  all of the above only in a process of that program (the
//                       editor), not in the programs it starts (an editor of
//                       the text), which get the settings with its environment
//   FAULT_RECORD=path   each call that changed a file or folder on the file
//   FAULT_RECORD_ON=d   ... system of the folder d is added there, with what
//                       it changed (see "The record" below)
//
// The failures are the ones each call really meets: a disk that is full or
// fails, a table of open files that is full, a file the user may not change.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Settings {
    bool read = false;
    long failCall = 0;
    bool shortMode = false;
    bool killMode = false;
    int errnoOverride = 0;
    const char* log = nullptr;
    const char* pauseIn = nullptr;
    const char* pauseMark = nullptr;
    const char* pauseUntil = nullptr;
    const char* count = nullptr;
    const char* trace = nullptr;
    const char* record = nullptr;
    dev_t recordedDevice = 0;
};

Settings settings;
long callsSoFar = 0;
bool paused = false;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);

long numberFrom(const char* text, long fallback) { return text != nullptr ? strtol(text, nullptr, 10) : fallback; }

// False in a process of another program than FAULT_ONLY_IN names.
bool inChosenProgram() {
    const char* only = getenv("FAULT_ONLY_IN");
    if (only == nullptr) return true;
    char program[4096];
    const ssize_t length = real<ssize_t (*)(const char*, char*, size_t)>("readlink")("/proc/self/exe", program, sizeof program - 1);
    if (length < 0) return false;
    program[length] = '\0';
    return strcmp(program, only) == 0;
}

const Settings& current() {
    if (!settings.read) {
        settings.read = true;
        if (!inChosenProgram()) return settings;  // nothing fails, pauses or is written
        settings.failCall = numberFrom(getenv("FAULT_FAIL_CALL"), 0);
        const char* mode = getenv("FAULT_MODE");
        settings.shortMode = mode != nullptr && strcmp(mode, "short") == 0;
        settings.killMode = mode != nullptr && strcmp(mode, "kill") == 0;
        settings.errnoOverride = static_cast<int>(numberFrom(getenv("FAULT_ERRNO"), 0));
        settings.log = getenv("FAULT_LOG");
        settings.pauseIn = getenv("FAULT_PAUSE_IN");
        settings.pauseMark = getenv("FAULT_PAUSE_MARK");
        settings.pauseUntil = getenv("FAULT_PAUSE_UNTIL");
        settings.count = getenv("FAULT_COUNT");
        settings.trace = getenv("FAULT_TRACE");
        const char* recordOn = getenv("FAULT_RECORD_ON");
        struct stat folder {};
        if (recordOn != nullptr && real<int (*)(const char*, struct stat*)>("stat")(recordOn, &folder) == 0) {
            settings.record = getenv("FAULT_RECORD");
            settings.recordedDevice = folder.st_dev;
        }
    }
    return settings;
}

void appendLine(const char* path, const char* line, int length) {
    if (path == nullptr) return;
    const int fd = real<OpenFunction>("open")(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    real<WriteFunction>("write")(fd, line, static_cast<size_t>(length));
    real<CloseFunction>("close")(fd);
}

void noteFailure(long call, const char* name, int errnoValue) {
    char line[96];
    const int length = snprintf(line, sizeof line, "%ld %s %d\n", call, name, errnoValue);
    appendLine(current().log, line, length);
}

// The pipe is opened for reading and writing, so that the open does not
// wait for the test, and the test's open for writing finds a reader; it is
// open before the mark says so. A signal that comes meanwhile is handled as
// it comes and the wait goes on: only the byte from the test ends it.
void pauseIfAsked(const char* name) {
    if (paused || current().pauseIn == nullptr || strcmp(current().pauseIn, name) != 0) return;
    paused = true;
    const int savedErrno = errno;
    const int release = current().pauseUntil != nullptr
                            ? real<OpenFunction>("open")(current().pauseUntil, O_RDWR | O_CLOEXEC)
                            : -1;
    if (current().pauseMark != nullptr) {
        const int fd = real<OpenFunction>("open")(current().pauseMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) real<CloseFunction>("close")(fd);
    }
    if (release >= 0) {
        char byte;
        while (real<ssize_t (*)(int, void*, size_t)>("read")(release, &byte, 1) < 0 && errno == EINTR) {
        }
        real<CloseFunction>("close")(release);
    }
    errno = savedErrno;
}

// --- The record -------------------------------------------------------------
//
// One line for each call that changed the file system of FAULT_RECORD_ON,
// added once the call has succeeded: files and folders by their inode
// numbers, names and bytes in hex, numbers in decimal.
//
//   create D NAME I MODE          the file I made under NAME in the folder D
//   tmpfile I MODE                the file I made without a name
//   mkdir D NAME I MODE           the folder I made
//   write I OFFSET BYTES          (write and pwrite)
//   truncate I LENGTH             (ftruncate, and an open with O_TRUNC)
//   fallocate I MODE OFFSET LENGTH
//   fsync I                       (fdatasync: fdatasync I)
//   link I D NAME                 the file I given NAME in D
//   rename D NAME D2 NAME2 FLAGS
//   unlink D NAME FLAGS

bool recording() { return current().record != nullptr; }

// The inode of `fd` when it lies on the recorded file system.
bool recordedInode(int fd, unsigned long& inode) {
    struct stat status {};
    if (real<int (*)(int, struct stat*)>("fstat")(fd, &status) != 0) return false;
    inode = status.st_ino;
    return status.st_dev == current().recordedDevice;
}

bool recordedInodeAt(int folder, const char* path, int flags, unsigned long& inode) {
    struct stat status {};
    if (real<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, &status, flags) != 0) return false;
    inode = status.st_ino;
    return status.st_dev == current().recordedDevice;
}

// The folder that holds `path` (relative to `folder`), and the path's last part.
bool parentInode(int folder, const char* path, unsigned long& inode, const char*& base) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        base = path;
        return recordedInodeAt(folder, ".", 0, inode);
    }
    base = slash + 1;
    char parent[4096];
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= sizeof parent) return false;
    memcpy(parent, path, length);
    parent[length] = '\0';
    return recordedInodeAt(folder, parent, 0, inode);
}

// `text`'s bytes in hex, into `out` of `room` characters.
const char* hexOf(const char* text, char* out, size_t room) {
    static const char kDigits[] = "0123456789abcdef";
    size_t used = 0;
    for (; *text != '\0' && used + 3 <= room; ++text) {
        out[used++] = kDigits[static_cast<unsigned char>(*text) >> 4];
        out[used++] = kDigits[static_cast<unsigned char>(*text) & 15];
    }
    out[used] = '\0';
    return out;
}

// Adds the line `head`, then `count` bytes in hex, to the record.
void recordLine(const char* head, int headLength, const void* bytes = nullptr, size_t count = 0) {
    static const char kDigits[] = "0123456789abcdef";
    const int fd = real<OpenFunction>("open")(current().record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    static char line[2 * 4096 + 1];
    const size_t headRoom = static_cast<size_t>(headLength) < sizeof line ? static_cast<size_t>(headLength) : 0;
    memcpy(line, head, headRoom);
    size_t used = headRoom;
    const auto* next = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        if (used + 2 > sizeof line - 1) {
            real<WriteFunction>("write")(fd, line, used);
            used = 0;
        }
        line[used++] = kDigits[next[i] >> 4];
        line[used++] = kDigits[next[i] & 15];
    }
    line[used++] = '\n';
    real<WriteFunction>("write")(fd, line, used);
    real<CloseFunction>("close")(fd);
}

// The line for an open that succeeded: what it made or cut, if anything.
void recordOpen(int folder, const char* path, int flags, mode_t mode, int fd, bool existed) {
    unsigned long inode = 0;
    if (!recording() || fd < 0 || !recordedInode(fd, inode)) return;
    const int savedErrno = errno;
    char line[1024];
    char name[600];
    unsigned long parent = 0;
    const char* base = nullptr;
    int length = 0;
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        length = snprintf(line, sizeof line, "tmpfile %lu %o ", inode, mode);
    } else if ((flags & O_CREAT) != 0 && !existed && parentInode(folder, path, parent, base)) {
        length = snprintf(line, sizeof line, "create %lu %s %lu %o ", parent, hexOf(base, name, sizeof name), inode,
                          mode);
    } else if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
        length = snprintf(line, sizeof line, "truncate %lu 0 ", inode);
    }
    if (length > 0) recordLine(line, length);
    errno = savedErrno;
}

bool existsBeforeOpen(int folder, const char* path, int flags) {
    if (!recording() || (flags & O_CREAT) == 0) return false;
    struct stat status {};
    return real<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, &status,
                                                                         AT_SYMLINK_NOFOLLOW) == 0;
}

// The offset at which a write to `fd` lands: -1 for one that is not recorded.
off_t offsetBeforeWrite(int fd) {
    if (!recording()) return -1;
    const int savedErrno = errno;
    const off_t offset = real<off_t (*)(int, off_t, int)>("lseek")(fd, 0, SEEK_CUR);
    errno = savedErrno;
    return offset;
}

void recordWrite(int fd, off_t offset, const void* bytes, ssize_t written) {
    unsigned long inode = 0;
    if (!recording() || offset < 0 || written <= 0 || !recordedInode(fd, inode)) return;
    const int savedErrno = errno;
    char line[128];
    const int length = snprintf(line, sizeof line, "write %lu %lld ", inode, static_cast<long long>(offset));
    recordLine(line, length, bytes, static_cast<size_t>(written));
    errno = savedErrno;
}

// A line about the file `fd` alone: "fsync", "truncate LENGTH" and the like.
void recordOnFile(int fd, const char* format, long long first = 0, long long second = 0, long long third = 0) {
    unsigned long inode = 0;
    if (!recording() || !recordedInode(fd, inode)) return;
    const int savedErrno = errno;
    char line[256];
    int length = 0;
    if (strcmp(format, "truncate") == 0) {
        length = snprintf(line, sizeof line, "truncate %lu %lld ", inode, first);
    } else if (strcmp(format, "fallocate") == 0) {
        length = snprintf(line, sizeof line, "fallocate %lu %lld %lld %lld ", inode, first, second, third);
    } else {
        length = snprintf(line, sizeof line, "%s %lu ", format, inode);
    }
    recordLine(line, length);
    errno = savedErrno;
}

void recordLink(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (!recording()) return;
    const int savedErrno = errno;
    unsigned long inode = 0;
    unsigned long parent = 0;
    const char* base = nullptr;
    const bool byDescriptor = (flags & AT_EMPTY_PATH) != 0 && from[0] == '\0';
    const bool found = byDescriptor ? recordedInode(fromFolder, inode)
                                    : recordedInodeAt(fromFolder, from,
                                                      (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW, inode);
    if (found && parentInode(toFolder, to, parent, base)) {
        char line[1024];
        char name[600];
        const int length = snprintf(line, sizeof line, "link %lu %lu %s ", inode, parent, hexOf(base, name, sizeof name));
        recordLine(line, length);
    }
    errno = savedErrno;
}

void recordRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    if (!recording()) return;
    const int savedErrno = errno;
    unsigned long fromParent = 0;
    unsigned long toParent = 0;
    const char* fromBase = nullptr;
    const char* toBase = nullptr;
    if (parentInode(fromFolder, from, fromParent, fromBase) && parentInode(toFolder, to, toParent, toBase)) {
        char line[2048];
        char fromName[600];
        char toName[600];
        const int length = snprintf(line, sizeof line, "rename %lu %s %lu %s %u ", fromParent,
                                    hexOf(fromBase, fromName, sizeof fromName), toParent,
                                    hexOf(toBase, toName, sizeof toName), flags);
        recordLine(line, length);
    }
    errno = savedErrno;
}

void recordUnlink(int folder, const char* path, int flags) {
    if (!recording()) return;
    const int savedErrno = errno;
    unsigned long parent = 0;
    const char* base = nullptr;
    if (parentInode(folder, path, parent, base)) {
        char line[1024];
        char name[600];
        const int length =
            snprintf(line, sizeof line, "unlink %lu %s %d ", parent, hexOf(base, name, sizeof name), flags);
        recordLine(line, length);
    }
    errno = savedErrno;
}

void recordFolderMade(int folder, const char* path, mode_t mode) {
    if (!recording()) return;
    const int savedErrno = errno;
    unsigned long parent = 0;
    unsigned long inode = 0;
    const char* base = nullptr;
    if (parentInode(folder, path, parent, base) && recordedInodeAt(folder, path, AT_SYMLINK_NOFOLLOW, inode)) {
        char line[1024];
        char name[600];
        const int length = snprintf(line, sizeof line, "mkdir %lu %s %lu %o ", parent,
                                    hexOf(base, name, sizeof name), inode, mode);
        recordLine(line, length);
    }
    errno = savedErrno;
}

enum class Verdict { pass, fail, shorten };

// Counts one call and says what becomes of it.
void traceCall(long call, const char* name) {
    if (current().trace == nullptr) return;
    char line[96];
    const int length = snprintf(line, sizeof line, "%ld %s\n", call, name);
    appendLine(current().trace, line, length);
}

Verdict judge(const char* name, bool movesBytes) {
    pauseIfAsked(name);
    const long call = ++callsSoFar;
    traceCall(call, name);
    if (call != current().failCall) return Verdict::pass;
    if (current().killMode) kill(getpid(), SIGKILL);
    if (current().shortMode) return movesBytes ? Verdict::shorten : Verdict::pass;
    return Verdict::fail;
}

int failWith(const char* name, int errnoValue) {
    const int chosen = current().errnoOverride != 0 ? current().errnoOverride : errnoValue;
    noteFailure(callsSoFar, name, chosen);
    errno = chosen;
    return -1;
}

size_t shortened(const char* name, size_t count) {
    if (count < 2) return count;
    noteFailure(callsSoFar, name, 0);
    return count / 2;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (judge("open", false) == Verdict::fail) return failWith("open", (flags & O_CREAT) != 0 ? ENOSPC : EMFILE);
    const bool existed = existsBeforeOpen(AT_FDCWD, path, flags);
    const int fd = real<OpenFunction>("open")(path, flags, mode);
    recordOpen(AT_FDCWD, path, flags, mode, fd, existed);
    return fd;
}

ssize_t read(int fd, void* buffer, size_t count) {
    const Verdict verdict = judge("read", true);
    if (verdict == Verdict::fail) return failWith("read", EIO);
    if (verdict == Verdict::shorten) count = shortened("read", count);
    return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, count);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    const Verdict verdict = judge("write", true);
    if (verdict == Verdict::fail) return failWith("write", fd <= 2 ? EIO : ENOSPC);
    if (verdict == Verdict::shorten) count = shortened("write", count);
    const off_t offset = offsetBeforeWrite(fd);
    const ssize_t written = real<WriteFunction>("write")(fd, bytes, count);
    recordWrite(fd, offset, bytes, written);
    return written;
}

int close(int fd) {
    // The descriptor is gone even when close fails, as on Linux.
    if (judge("close", false) == Verdict::fail) {
        real<CloseFunction>("close")(fd);
        return failWith("close", EIO);
    }
    return real<CloseFunction>("close")(fd);
}

int fsync(int fd) {
    if (judge("fsync", false) == Verdict::fail) return failWith("fsync", EIO);
    const int result = real<int (*)(int)>("fsync")(fd);
    if (result == 0) recordOnFile(fd, "fsync");
    return result;
}

int fdatasync(int fd) {
    if (judge("fdatasync", false) == Verdict::fail) return failWith("fdatasync", EIO);
    const int result = real<int (*)(int)>("fdatasync")(fd);
    if (result == 0) recordOnFile(fd, "fdatasync");
    return result;
}

int rename(const char* from, const char* to) {
    if (judge("rename", false) == Verdict::fail) return failWith("rename", ENOSPC);
    const int result = real<int (*)(const char*, const char*)>("rename")(from, to);
    if (result == 0) recordRename(AT_FDCWD, from, AT_FDCWD, to, 0);
    return result;
}

off_t lseek(int fd, off_t offset, int whence) {
    if (judge("lseek", false) == Verdict::fail) return failWith("lseek", EIO);
    return real<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
}

int fstat(int fd, struct stat* status) {
    if (judge("fstat", false) == Verdict::fail) return failWith("fstat", EIO);
    return real<int (*)(int, struct stat*)>("fstat")(fd, status);
}

int stat(const char* path, struct stat* status) {
    if (judge("stat", false) == Verdict::fail) return failWith("stat", EACCES);
    return real<int (*)(const char*, struct stat*)>("stat")(path, status);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    if (judge("ppoll", false) == Verdict::fail) return failWith("ppoll", ENOMEM);
    return real<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll")(fds, count, timeout, mask);
}

ssize_t readlink(const char* path, char* target, size_t size) {
    if (judge("readlink", false) == Verdict::fail) return failWith("readlink", EIO);
    return real<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, target, size);
}

int unlink(const char* path) {
    if (judge("unlink", false) == Verdict::fail) return failWith("unlink", EIO);
    const int result = real<int (*)(const char*)>("unlink")(path);
    if (result == 0) recordUnlink(AT_FDCWD, path, 0);
    return result;
}

int fchmod(int fd, mode_t mode) {
    if (judge("fchmod", false) == Verdict::fail) return failWith("fchmod", EPERM);
    return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (judge("fchown", false) == Verdict::fail) return failWith("fchown", EPERM);
    return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

void _exit(int status) {
    char line[32];
    const int length = snprintf(line, sizeof line, "%ld\n", callsSoFar);
    appendLine(current().count, line, length);
    real<void (*)(int)>("_exit")(status);
    __builtin_unreachable();
}

}  // extern "C"

// --- The calls of the file replacement, the lock and the name lookup --------
//
// Of ioctl, only the inode flags' commands are counted: a save carries
// chattr's flags over with them.
//
//   FAULT_NO_TMPFILE=1  openat with O_TMPFILE fails as on a file system that
//                       makes no unnamed files (EOPNOTSUPP), uncounted
//
// Each fails as it really does: a full disk for what makes or grows a file,
// a failing disk for the rest, no locks on a file system that has none.
#include <dirent.h>
#include <linux/fs.h>
#include <sys/xattr.h>

namespace {

bool withoutUnnamedFiles() {
    static const bool set = getenv("FAULT_NO_TMPFILE") != nullptr;
    return set;
}

bool isLockCommand(int command) {
    return command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK || command == F_SETLK ||
           command == F_SETLKW || command == F_GETLK;
}

template <typename Function>
int fcntlThrough(const char* realName, int fd, int command, void* argument) {
    if (isLockCommand(command) && judge("fcntl", false) == Verdict::fail) return failWith("fcntl", ENOLCK);
    return real<Function>(realName)(fd, command, argument);
}

}  // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    if ((flags & O_TMPFILE) == O_TMPFILE && withoutUnnamedFiles()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (judge("openat", false) == Verdict::fail) return failWith("openat", makes ? ENOSPC : EMFILE);
    const bool existed = existsBeforeOpen(folder, path, flags);
    const int fd = real<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
    recordOpen(folder, path, flags, mode, fd, existed);
    return fd;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (judge("linkat", false) == Verdict::fail) return failWith("linkat", ENOSPC);
    const int result =
        real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from, toFolder, to, flags);
    if (result == 0) recordLink(fromFolder, from, toFolder, to, flags);
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (judge("renameat", false) == Verdict::fail) return failWith("renameat", EIO);
    const int result = real<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
    if (result == 0) recordRename(fromFolder, from, toFolder, to, 0);
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    if (judge("renameat2", false) == Verdict::fail) return failWith("renameat2", EIO);
    const int result = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
    if (result == 0) recordRename(fromFolder, from, toFolder, to, flags);
    return result;
}

int unlinkat(int folder, const char* path, int flags) {
    if (judge("unlinkat", false) == Verdict::fail) return failWith("unlinkat", EIO);
    const int result = real<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
    if (result == 0) recordUnlink(folder, path, flags);
    return result;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (judge("fallocate", false) == Verdict::fail) return failWith("fallocate", ENOSPC);
    const int result = real<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
    if (result == 0) recordOnFile(fd, "fallocate", mode, offset, length);
    return result;
}

int ftruncate(int fd, off_t length) {
    if (judge("ftruncate", false) == Verdict::fail) return failWith("ftruncate", EIO);
    const int result = real<int (*)(int, off_t)>("ftruncate")(fd, length);
    if (result == 0) recordOnFile(fd, "truncate", length);
    return result;
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlThrough<int (*)(int, int, void*)>("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlThrough<int (*)(int, int, void*)>("fcntl64", fd, command, argument);
}

ssize_t getdents64(int fd, void* buffer, size_t size) {
    if (judge("getdents64", false) == Verdict::fail) return failWith("getdents64", EIO);
    return real<ssize_t (*)(int, void*, size_t)>("getdents64")(fd, buffer, size);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
    if (judge("fstatat", false) == Verdict::fail) return failWith("fstatat", EIO);
    return real<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, status, flags);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    const Verdict verdict = judge("pread", true);
    if (verdict == Verdict::fail) return failWith("pread", EIO);
    if (verdict == Verdict::shorten) count = shortened("pread", count);
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    const Verdict verdict = judge("pwrite", true);
    if (verdict == Verdict::fail) return failWith("pwrite", ENOSPC);
    if (verdict == Verdict::shorten) count = shortened("pwrite", count);
    const ssize_t written = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, bytes, count, offset);
    recordWrite(fd, offset, bytes, written);
    return written;
}

int memfd_create(const char* name, unsigned int flags) {
    if (judge("memfd_create", false) == Verdict::fail) return failWith("memfd_create", EMFILE);
    return real<int (*)(const char*, unsigned int)>("memfd_create")(name, flags);
}

int faccessat(int folder, const char* path, int mode, int flags) {
    if (judge("faccessat", false) == Verdict::fail) return failWith("faccessat", EIO);
    return real<int (*)(int, const char*, int, int)>("faccessat")(folder, path, mode, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) {
    if (judge("statx", false) == Verdict::fail) return failWith("statx", EIO);
    return real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(folder, path, flags, mask,
                                                                                      status);
}

ssize_t flistxattr(int fd, char* names, size_t size) {
    if (judge("flistxattr", false) == Verdict::fail) return failWith("flistxattr", EIO);
    return real<ssize_t (*)(int, char*, size_t)>("flistxattr")(fd, names, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    if (judge("fgetxattr", false) == Verdict::fail) return failWith("fgetxattr", EIO);
    return real<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr")(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (judge("fsetxattr", false) == Verdict::fail) return failWith("fsetxattr", ENOSPC);
    return real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
    if (judge("fremovexattr", false) == Verdict::fail) return failWith("fremovexattr", EIO);
    return real<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

int ioctl(int fd, unsigned long command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const bool flags = command == FS_IOC_GETFLAGS || command == FS_IOC_SETFLAGS;
    if (flags && judge("ioctl", false) == Verdict::fail) {
        return failWith("ioctl", command == FS_IOC_SETFLAGS ? EPERM : EIO);
    }
    return real<int (*)(int, unsigned long, void*)>("ioctl")(fd, command, argument);
}

// Folders made are recorded, not counted: no sweep fails or kills them.
int mkdirat(int folder, const char* path, mode_t mode) {
    const int result = real<int (*)(int, const char*, mode_t)>("mkdirat")(folder, path, mode);
    if (result == 0) recordFolderMade(folder, path, mode);
    return result;
}

int mkdir(const char* path, mode_t mode) {
    const int result = real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
    if (result == 0) recordFolderMade(AT_FDCWD, path, mode);
    return result;
}

}  // extern "C"

// The editor is built with 64-bit file offsets, so the C library's headers
// name these calls by their "64" symbols. On this 64-bit machine each is the
// same function as the one of the plain name, and it is counted, failed and
// held up as that one.
static_assert(sizeof(off64_t) == sizeof(off_t) && sizeof(struct stat64) == sizeof(struct stat),
              "the twins below pass 64-bit offsets and status as the plain ones");

namespace {

// The mode that follows the flags of open and openat where they make a file.
mode_t modeOf(int flags, va_list arguments) {
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return makes ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return open(path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openat(folder, path, flags, mode);
}

off64_t lseek64(int fd, off64_t offset, int whence) { return lseek(fd, offset, whence); }

int fstat64(int fd, struct stat64* status) { return fstat(fd, reinterpret_cast<struct stat*>(status)); }

int stat64(const char* path, struct stat64* status) { return stat(path, reinterpret_cast<struct stat*>(status)); }

int fstatat64(int folder, const char* path, struct stat64* status, int flags) {
    return fstatat(folder, path, reinterpret_cast<struct stat*>(status), flags);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) { return fallocate(fd, mode, offset, length); }

int ftruncate64(int fd, off64_t length) { return ftruncate(fd, length); }

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) { return pread(fd, buffer, count, offset); }

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) { return pwrite(fd, bytes, count, offset); }

}  // extern "C"
