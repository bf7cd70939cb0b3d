#include "os/console_io.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/posix/internal.h"
#include "os/process.h"

namespace os {
namespace {

using internal::lastError;

// Waits until `fd` is ready for `events`, letting the caught signals in
// meanwhile. Returns kInterrupted or kTerminated when one arrived, else 0.
uint16_t waitFor(int fd, short events) {
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ppoll(&watched, 1, nullptr, &internal::consoleWaitMask());
        if (const uint16_t signalled = internal::signalThatEndedWait()) return signalled;
        if (ready >= 0 || errno != EINTR) return 0;  // the read or write tells the rest
    }
}

// Lets in, without waiting, a caught signal that is held back. Returns
// kInterrupted or kTerminated when one was, else 0.
uint16_t admitHeldSignals() {
    const timespec noTime{0, 0};
    ppoll(nullptr, 0, &noTime, &internal::consoleWaitMask());
    return internal::signalThatEndedWait();
}

// True when `fd` is a terminal that has hung up (its other side closed, the
// line dropped). isatty fails on such a terminal, so any character device
// that polls as hung up counts: pipes and sockets are none.
bool hungUpTerminal(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    pollfd watched{fd, POLLIN, 0};
    const timespec noTime{0, 0};
    return ppoll(&watched, 1, &noTime, nullptr) == 1 && (watched.revents & POLLHUP) != 0;
}

// Reads what the wait found ready, without waiting itself. Ready input can
// be gone by the read: a Ctrl-C at a terminal throws away the line typed
// before it, and its signal is held back until the next wait. A read that
// blocked there would never end; this one fails with EAGAIN, and the caller
// waits again, which lets the signal in. The descriptor's own setting is
// put back at once (it is shared with whoever gave it, a shell say).
ssize_t readReady(int fd, void* buffer, size_t size) {
    const int flags = fcntl(fd, F_GETFL);
    const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t got = read(fd, buffer, size);
    const int readError = errno;
    if (blocking) fcntl(fd, F_SETFL, flags);
    errno = readError;
    return got;
}

}  // namespace

StreamKind streamKind(FileHandle stream) {
    const int fd = internal::fdOf(stream);
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return StreamKind::regularFile;
    if (isatty(fd)) return StreamKind::terminal;
    return StreamKind::otherDevice;
}

FileHandle standardInput() { return internal::handleOf(STDIN_FILENO); }
FileHandle standardOutput() { return internal::handleOf(STDOUT_FILENO); }
FileHandle standardError() { return internal::handleOf(STDERR_FILENO); }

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

Result readConsole(FileHandle stream, void* buffer, size_t size) {
    const int fd = internal::fdOf(stream);
    for (;;) {
        if (const uint16_t signalled = waitFor(fd, POLLIN)) return {0, signalled};
        const ssize_t got = readReady(fd, buffer, size);
        const int readErrno = errno;
        // A wait that finds input ready returns without letting a held-back
        // signal in, and a read lets none in: input that is already there
        // (a script's answers, a file, an endless stream) must not carry the
        // run past a stop request, so each read lets them in itself.
        if (const uint16_t signalled = admitHeldSignals()) return {0, signalled};
        if (got > 0) return {static_cast<int32_t>(got), 0};
        // A terminal that hung up reads as its end, or fails with EIO: the
        // run ends by SIGHUP, as the hang-up's own signal would end it; where
        // that signal would not (ignored or held back at start), the input
        // ends.
        if ((got == 0 || readErrno == EIO) && hungUpTerminal(fd)) {
            return {0, internal::takeHangUpAsSignal() ? kTerminated : uint16_t{0}};
        }
        if (got == 0) return {0, 0};
        if (readErrno != EAGAIN && readErrno != EINTR) return {0, internal::errorNumberOf(readErrno)};
    }
}

Result writeConsole(FileHandle stream, const void* bytes, size_t size, StreamKind kind, Wait wait) {
    const int fd = internal::fdOf(stream);
    const auto* next = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < size) {
        if (kind != StreamKind::regularFile && wait == Wait::interruptible) {
            if (const uint16_t signalled = waitFor(fd, POLLOUT)) return {static_cast<int32_t>(written), signalled};
        }
        const ssize_t put = write(fd, next + written, size - written);
        if (put < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            const uint16_t error = lastError();
            // A terminal that hung up ends the run as a read of it does
            // (a look at it now no longer finds a terminal); the run's last
            // write only fails.
            const bool hungUp = kind != StreamKind::regularFile && errno == EIO && wait == Wait::interruptible &&
                                hungUpTerminal(fd) && internal::takeHangUpAsSignal();
            return {static_cast<int32_t>(written), hungUp ? kTerminated : error};
        }
        written += static_cast<size_t>(put);
        if (kind == StreamKind::regularFile) break;  // the caller judges a short write
    }
    return {static_cast<int32_t>(written), 0};
}

void writeByteDirect(FileHandle stream, uint8_t byte) {
    while (write(internal::fdOf(stream), &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace os
