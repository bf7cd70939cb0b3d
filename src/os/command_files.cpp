/*
 * Wraps open and chdir so that a failure comes back as a translated error number and success as 0.
 */
#include "os/command_files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "os/error_translation.h"
#include "os/os.h"

namespace os {

int openReadOnly(const char* path, uint16_t& error) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);  // a FIFO's open waits for a writer
    // errno is read on failure alone, since a successful open leaves it unspecified.
    error = fd < 0 ? errorNumberOf(errno) : 0;
    return fd < 0 ? kNoFile : fd;
}

uint16_t changeFolder(const char* path) { return chdir(path) == 0 ? 0 : errorNumberOf(errno); }

}  // namespace os
