#include "os/os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/error_numbers.h"
#include "os/error_translation.h"

namespace os {
namespace {

// Set by the Ctrl-C / Ctrl-\ handler; read after every wait.
volatile sig_atomic_t interruptSignal = 0;

// The signal mask in force while the editor waits for the console: the mask
// found at start, with SIGINT and SIGQUIT let through.
sigset_t waitMask;

// The path of an unfinished replacement file, removed when the process ends.
char unfinishedPath[PATH_MAX];
int unfinishedFd = kNoFile;
// The file that the unfinished replacement will be put in place of.
char replacedPath[PATH_MAX];

void noteInterrupt(int) { interruptSignal = 1; }

uint16_t lastError() { return errorNumberOf(errno); }

// Every disposition is set through sigaction: signal() as well would cost the
// dynamic linker one more symbol lookup at start, for nothing.
void setDisposition(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait must end at once
    sigaction(signalNumber, &action, nullptr);
}

// Catches SIGINT or SIGQUIT unless the process was started with it ignored
// (a background job), which it then keeps.
void catchInterrupt(int signalNumber) {
    struct sigaction found {};
    sigaction(signalNumber, nullptr, &found);
    if (found.sa_handler != SIG_IGN) setDisposition(signalNumber, noteInterrupt);
}

// Waits until `fd` is ready for `events`, letting Ctrl-C in meanwhile.
// Returns false when an interrupt arrived.
bool waitFor(int fd, short events) {
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ppoll(&watched, 1, nullptr, &waitMask);
        if (interruptSignal) return false;
        if (ready >= 0 || errno != EINTR) return true;  // the read or write tells the rest
    }
}

bool copyPath(char* target, const char* source) {
    const size_t length = strlen(source);
    if (length >= PATH_MAX) return false;
    memcpy(target, source, length + 1);
    return true;
}

// Follows `name` through symbolic links to the file a save must replace, so
// that a link stays a link. A name that is no link is its own target.
uint16_t resolveLinks(const char* name, char* resolved) {
    if (!copyPath(resolved, name)) return errors::kPathNotFound;
    char target[PATH_MAX];
    for (int hops = 0; hops < 40; ++hops) {
        const ssize_t length = readlink(resolved, target, sizeof target - 1);
        if (length < 0) return (errno == EINVAL || errno == ENOENT) ? 0 : lastError();
        target[length] = '\0';
        if (target[0] == '/') {
            memcpy(resolved, target, static_cast<size_t>(length) + 1);
            continue;
        }
        // A relative link is relative to the folder that holds the link.
        char* lastSlash = strrchr(resolved, '/');
        const size_t folderLength = lastSlash ? static_cast<size_t>(lastSlash - resolved) + 1 : 0;
        if (folderLength + static_cast<size_t>(length) >= PATH_MAX) return errors::kPathNotFound;
        memcpy(resolved + folderLength, target, static_cast<size_t>(length) + 1);
    }
    return errors::kPathNotFound;
}

// "<path>.<pid>.new": beside the file, so that the rename stays within one
// file system.
bool formReplacementPath(const char* path, char* replacement) {
    const int length = snprintf(replacement, PATH_MAX, "%s.%ld.new", path, static_cast<long>(getpid()));
    return length > 0 && length < PATH_MAX;
}

void syncFolderOf(const char* path) {
    char folder[PATH_MAX];
    copyPath(folder, path);
    char* lastSlash = strrchr(folder, '/');
    if (lastSlash == folder) {
        folder[1] = '\0';
    } else if (lastSlash) {
        *lastSlash = '\0';
    } else {
        memcpy(folder, ".", 2);
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename is already done
    close(fd);
}

// A hang-up or a kill waits while a replacement is under way, so that it
// never leaves a new file beside the protocol file: it takes effect once the
// new file is in place or gone. (A signal held back at start stays so.)
void holdTermination(int how) {
    sigset_t termination;
    sigemptyset(&termination);
    static constexpr int kTermination[] = {SIGHUP, SIGTERM};
    for (const int signalNumber : kTermination) {
        if (sigismember(&waitMask, signalNumber) == 0) sigaddset(&termination, signalNumber);
    }
    sigprocmask(how, &termination, nullptr);
}

void forgetReplacement() {
    unfinishedFd = kNoFile;
    unfinishedPath[0] = '\0';
    holdTermination(SIG_UNBLOCK);
}

// A standard descriptor that is closed would be the next one open() hands
// out, and the console's writes would land in a protocol file. A descriptor
// of "/" opened for its path alone takes the place: reads and writes through
// it still fail as on a closed one.
void occupyClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/", O_PATH);
    }
}

}  // namespace

void startProcess() {
    occupyClosedStandardDescriptors();
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGQUIT);
    catchInterrupt(SIGINT);
    catchInterrupt(SIGQUIT);
    // A broken pipe is a failed write, and a write past the file-size limit
    // is one that fails for want of room (EFBIG, 101), not a death.
    setDisposition(SIGPIPE, SIG_IGN);
    setDisposition(SIGXFSZ, SIG_IGN);
}

bool interruptArrived() {
    if (!interruptSignal) {
        // Let a held-back signal in, without waiting.
        const timespec noTime{0, 0};
        ppoll(nullptr, 0, &noTime, &waitMask);
    }
    return interruptSignal != 0;
}

StreamKind streamKind(int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return StreamKind::regularFile;
    if (isatty(fd)) return StreamKind::terminal;
    return StreamKind::otherDevice;
}

bool localeIsUtf8() {
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : kVariables) {
        const char* name = getenv(variable);
        if (name != nullptr && name[0] != '\0') return localeNameIsUtf8(name);
    }
    return false;
}

bool localeNameIsUtf8(const char* name) {
    const char* codeset = strchr(name, '.');
    if (codeset == nullptr) return false;
    ++codeset;
    const char* modifier = strchr(codeset, '@');
    const size_t length = modifier ? static_cast<size_t>(modifier - codeset) : strlen(codeset);
    // glibc takes "UTF-8", "utf8" and the like for one codeset.
    return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
           (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

IoResult readConsole(int fd, void* buffer, size_t size) {
    for (;;) {
        if (!waitFor(fd, POLLIN)) return {0, kInterrupted};
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return {static_cast<int32_t>(got), 0};
        if (errno != EAGAIN && errno != EINTR) return {0, lastError()};
    }
}

IoResult writeConsole(int fd, const void* bytes, size_t size, StreamKind kind, Wait wait) {
    const auto* next = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < size) {
        if (kind != StreamKind::regularFile && wait == Wait::interruptible && !waitFor(fd, POLLOUT)) {
            return {static_cast<int32_t>(written), kInterrupted};
        }
        const ssize_t put = write(fd, next + written, size - written);
        if (put < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return {static_cast<int32_t>(written), lastError()};
        }
        written += static_cast<size_t>(put);
        if (kind == StreamKind::regularFile) break;  // the caller judges a short write
    }
    return {static_cast<int32_t>(written), 0};
}

void writeByteDirect(int fd, uint8_t byte) {
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void exitProcess(int status) {
    if (unfinishedFd != kNoFile) unlink(unfinishedPath);
    _exit(status);
}

int openReadWrite(const char* name, uint16_t& error) {
    const int fd = open(name, O_RDWR | O_CLOEXEC | O_NOCTTY);
    error = fd < 0 ? lastError() : 0;
    return fd < 0 ? kNoFile : fd;
}

IoResult readFile(int fd, void* buffer, size_t size) {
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

IoResult writeFile(int fd, const void* bytes, size_t size) {
    for (;;) {
        const ssize_t put = write(fd, bytes, size);
        if (put >= 0) return {static_cast<int32_t>(put), 0};
        if (errno != EINTR) return {0, lastError()};
    }
}

uint16_t closeFile(int fd) {
    if (close(fd) != 0 && errno != EINTR) return lastError();
    return 0;
}

bool atEndOfFile(int fd, uint16_t& error) {
    struct stat status {};
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0 || fstat(fd, &status) != 0) {
        error = lastError();
        return false;
    }
    error = 0;
    return position >= status.st_size;
}

int beginReplacement(const char* name, uint16_t& error, bool onlyIfMissing) {
    error = resolveLinks(name, replacedPath);
    if (error != 0) return kNoFile;

    // The old file must still be writable: a save into a file that may not be
    // written is refused, as writing it in place would be.
    struct stat old {};
    const bool exists = stat(replacedPath, &old) == 0;
    if (exists && onlyIfMissing) {
        error = errorNumberOf(EEXIST);
        return kNoFile;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode)) {  // a device or pipe is not replaced by a file
            error = errors::kAccessDenied;
            return kNoFile;
        }
        const int probe = open(replacedPath, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) {
            error = lastError();
            return kNoFile;
        }
        close(probe);
    }

    if (!formReplacementPath(replacedPath, unfinishedPath)) {
        error = errors::kPathNotFound;
        return kNoFile;
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    holdTermination(SIG_BLOCK);
    unlink(unfinishedPath);  // a leftover of a process that had our pid
    const int fd = open(unfinishedPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        error = lastError();
        forgetReplacement();
        return kNoFile;
    }
    unfinishedFd = fd;
    if (exists) {
        // Keep the old file's owner and permission bits (the umask applied to
        // the mode of open). Neither may fail the save: a file we may write
        // but do not own cannot be given its owner back.
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            [[maybe_unused]] const int ignored = fchown(fd, old.st_uid, old.st_gid);
        }
        fchmod(fd, mode);
    }
    return fd;
}

uint16_t commitReplacement(int fd) {
    uint16_t error = 0;
    if (fsync(fd) != 0) {
        error = lastError();
    } else if (rename(unfinishedPath, replacedPath) != 0) {
        error = lastError();
    }
    if (error != 0) {
        abandonReplacement(fd);
        return error;
    }
    syncFolderOf(replacedPath);
    forgetReplacement();
    return 0;
}

void abandonReplacement(int fd) {
    if (fd != unfinishedFd) return;
    unlink(unfinishedPath);
    close(fd);
    forgetReplacement();
}

bool isUnfinishedReplacement(int fd) { return fd != kNoFile && fd == unfinishedFd; }

}  // namespace os
