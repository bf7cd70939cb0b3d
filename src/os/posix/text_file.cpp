#include "os/text_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "console/removals_at_exit.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "os/posix/internal.h"
#include "os/posix/replacement_steps.h"

namespace os {
namespace {

constexpr char kPrefix[] = "/protocol-editor-";
constexpr char kRandomPart[] = ".XXXXXX";  // its letters are random
constexpr int kRandomLength = 6;
constexpr char kSuffix[] = ".txt";
constexpr int kNamingAttempts = 16;

char path[PATH_MAX] = "";
bool made = false;  // the file is there and is to be removed at the end
bool kept = false;
// The folder for it, as takeTemporaryFolder took it; "" before.
char folder[PATH_MAX] = "";

// $TMPDIR when set and not empty, else /tmp.
const char* temporaryFolder() {
    const char* named = getenv("TMPDIR");
    return named != nullptr && named[0] != '\0' ? named : "/tmp";
}

bool appendTo(char* text, size_t room, size_t& length, const char* more) {
    const size_t moreLength = strlen(more);
    if (length + moreLength >= room) return false;
    memcpy(text + length, more, moreLength + 1);
    length += moreLength;
    return true;
}

bool append(size_t& length, const char* text) { return appendTo(path, sizeof path, length, text); }

}  // namespace

uint16_t takeTemporaryFolder() {
    const char* named = temporaryFolder();
    size_t length = 0;
    folder[0] = '\0';
    if (named[0] != '/') {
        if (getcwd(folder, sizeof folder) == nullptr) return internal::lastError();
        length = strlen(folder);
        if (!appendTo(folder, sizeof folder, length, "/")) return errors::kPathNotFound;
    }
    if (!appendTo(folder, sizeof folder, length, named)) {
        folder[0] = '\0';
        return errors::kPathNotFound;
    }
    return 0;
}

HandleResult createTextFile(const char* listName) {
    size_t length = 0;
    path[0] = '\0';
    const char* in = folder[0] != '\0' ? folder : temporaryFolder();
    if (!append(length, in) || !append(length, kPrefix) || !append(length, listName) ||
        !append(length, kRandomPart) || !append(length, kSuffix)) {
        path[0] = '\0';
        return {kNoFile, errors::kPathNotFound};
    }
    // A new file or none: never one that is there, nor through a link.
    char* letters = path + length - (sizeof kSuffix - 1) - kRandomLength;
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        internal::fillRandomLetters(letters, kRandomLength);
        const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            made = true;
            console::removeAtExit(internal::removeTextFile);
            return {internal::handleOf(fd), 0};
        }
        if (errno != EEXIST) break;
    }
    return {kNoFile, internal::lastError()};
}

const char* textFilePath() { return path; }

HandleResult openTextFile() {
    // The editor may have put anything at the name: only a regular file is
    // read, and a FIFO there never makes the edit wait.
    return openRegularFile(path, Access::read, Links::refused);
}

void keepTextFile() { kept = true; }

void internal::removeTextFile() {
    if (made && !kept) unlink(path);
    made = false;
}

}  // namespace os
