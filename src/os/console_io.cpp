#include "os/console_io.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/internal.h"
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

Result readConsole(int fd, void* buffer, size_t size) {
    for (;;) {
        if (const uint16_t signalled = waitFor(fd, POLLIN)) return {0, signalled};
        const ssize_t got = readReady(fd, buffer, size);
        // Input that is always ready (/dev/zero, a large file, a fast
        // writer) never makes the wait above wait, and only a wait that
        // waits lets a held-back signal in: a read that fills the whole
        // buffer lets it in itself, so that an endless stream stops too.
        if (got > 0 && static_cast<size_t>(got) == size) {
            if (const uint16_t signalled = admitHeldSignals()) return {0, signalled};
        }
        if (got >= 0) return {static_cast<int32_t>(got), 0};
        if (errno != EAGAIN && errno != EINTR) return {0, lastError()};
    }
}

Result writeConsole(int fd, const void* bytes, size_t size, StreamKind kind, Wait wait) {
    const auto* next = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < size) {
        if (kind != StreamKind::regularFile && wait == Wait::interruptible) {
            if (const uint16_t signalled = waitFor(fd, POLLOUT)) return {static_cast<int32_t>(written), signalled};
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

}  // namespace os
