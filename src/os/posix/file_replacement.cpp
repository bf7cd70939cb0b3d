// The one replacement under way, and the calls that move it from state to
// state. Its states:
//
//   none       nothing under way. beginReplacement (once it has looked at the
//              name: the locked file there, nothing, or anything else, which
//              is 33) and beginNewFile leave it.
//   beside     a new file beside the old one, private to the editor (no name,
//              or a temporary name where the file system makes no unnamed
//              files), with the old one's owner, group, mode and the lock.
//              commit: flushed, named, looked at the name once more, renamed
//              over the old file (or named only if free, when the old file
//              was removed meanwhile), folder flushed -> none. abandon, or a
//              failure: the new file and its name gone -> none.
//   newFile    a file that did not exist, or a list whose file was removed
//              since it was opened: made likewise and named only if the name
//              is still free -> none (the removed file's descriptor closed).
//   inPlace    the content is collected apart (a memory file); a journal is
//              made beside the file where the folder takes and removes names.
//              commit: the journal written whole and flushed, the name looked
//              at once more, the file written in one write, cut, flushed, the
//              journal removed -> none. abandon, or a failure before the
//              file's write: the journal removed, the file untouched -> none.
//
// From begin to the end of commit or abandon, the signals that would end or
// stop the process by default are held back (os::internal::holdSaveSignals).
#include "os/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/error_numbers.h"
#include "os/files.h"
#include "os/posix/internal.h"
#include "os/posix/replacement_parts.h"

namespace os {
namespace replacement {

Replacement current;

void forget() {
    if (current.folderFd != kNoFile) close(current.folderFd);
    if (current.journalFd != kNoFile) close(current.journalFd);
    if (current.stateFolderFd != kNoFile) close(current.stateFolderFd);
    current.path = Path::none;
    current.newFd = kNoFile;
    current.fileFd = kNoFile;
    current.folderFd = kNoFile;
    current.folderError = 0;
    current.journalFd = kNoFile;
    current.journalApart = false;
    current.stateFolderFd = kNoFile;
    current.named = false;
    current.underOwnName = false;
    current.journaled = false;
    current.length = 0;
    current.locked = {};
}

}  // namespace replacement

namespace {

using namespace replacement;
using internal::lastError;

// The state of a fresh replacement of `length` bytes for the file `fd`.
void startFresh(int fd, int32_t length) {
    forget();
    current.fileFd = fd;
    current.length = length;
}

Result endWith(Result result) {
    internal::releaseSaveSignals();
    return result;
}

Result failBegin(uint16_t error);

// The file was removed since it was opened: the list is made anew at the
// name, with the old file's permission bits (never wider, under the umask),
// and only while the name is free.
// True when the file's folder was removed, with the file: nothing can be
// made in it any more.
bool folderIsGone() {
    struct stat folder {};
    return current.folderFd != kNoFile && fstat(current.folderFd, &folder) == 0 && folder.st_nlink == 0;
}

Result beginAnew() {
    if (current.folderFd == kNoFile) return failBegin(current.folderError);
    removeJournalsOfAGoneFile();
    const Result made = beginMissing(current.locked.st_mode & 0777);
    // A list removed with its folder is refused as one replaced meanwhile,
    // so that the caller keeps what was to be saved.
    if (made.error != 0) return failBegin(folderIsGone() ? errors::kLockViolation : made.error);
    return made;
}

Result failBegin(uint16_t error) {
    if (current.path == Path::inPlace) {
        dropInPlace();
        if (current.newFd != kNoFile) close(current.newFd);
    } else {
        dropNewFile();
    }
    forget();
    return endWith({kNoFile, error});
}

}  // namespace

Result beginReplacement(int fd, const char* name, int32_t length) {
    internal::holdSaveSignals();
    startFresh(fd, length);
    if (fstat(fd, &current.locked) != 0) return failBegin(lastError());
    // A device or pipe of that name is not replaced by a file.
    if (!S_ISREG(current.locked.st_mode)) return failBegin(errors::kAccessDenied);
    uint16_t error = resolveTarget(name);
    if (error != 0) return failBegin(error);
    // The name may have changed since the file was opened, while the
    // operator was at a prompt: nothing is made before it has been looked at.
    switch (lookAtNameAgain(error)) {
        case NameNow::lockedFile: break;
        case NameNow::missing: return beginAnew();
        case NameNow::otherFile: return failBegin(error);
    }
    error = mayStillBeWritten();
    if (error != 0) return failBegin(error);
    if (!mustStayInPlace()) {
        removeLeftovers(current.folderFd, current.base, current.locked.st_uid);
        if (beginBeside()) return {current.newFd, 0};
    }
    const Result begun = beginInPlace();
    if (begun.error != 0) return failBegin(begun.error);
    return begun;
}

Result beginNewFile(const char* name) {
    internal::holdSaveSignals();
    startFresh(kNoFile, 0);
    char found[kMaxNameLength + 1];
    const uint16_t lookup = findName(name, found);
    if (lookup == 0) return failBegin(internal::errorNumberOf(EEXIST));
    if (lookup != errors::kFileNotFound) return failBegin(lookup);
    uint16_t error = resolveTarget(name);
    if (error == 0 && current.folderFd == kNoFile) error = current.folderError;
    if (error != 0) return failBegin(error);
    removeJournalsOfAGoneFile();
    // A default file is made as any new file is, under the umask.
    const Result made = beginMissing(0666);
    if (made.error != 0) return failBegin(made.error);
    return made;
}

Result commitReplacement(int newFd) {
    if (newFd == kNoFile || newFd != current.newFd) return {kNoFile, errors::kInvalidHandle};
    switch (current.path) {
        case Path::beside: return endWith(commitBeside());
        case Path::newFile: {
            // A list made anew holds its lock from now on; where it did not
            // get the name, the old descriptor stays the file's.
            const int oldFd = current.fileFd;
            Result committed = commitMissing();
            if (oldFd != kNoFile && committed.value == kNoFile) committed.value = oldFd;
            else if (oldFd != kNoFile) close(oldFd);
            return endWith(committed);
        }
        case Path::inPlace: {
            const Result committed = commitInPlace();
            forget();
            return endWith(committed);
        }
        case Path::none: break;
    }
    return {kNoFile, errors::kInvalidHandle};
}

void abandonReplacement(int newFd) {
    if (newFd == kNoFile || newFd != current.newFd) return;
    if (current.path == Path::inPlace) {
        dropInPlace();
        close(current.newFd);
        current.newFd = kNoFile;
    } else {
        dropNewFile();
    }
    forget();
    internal::releaseSaveSignals();
}

bool isUnfinishedReplacement(int fd) { return fd != kNoFile && fd == current.newFd; }

void internal::removeUnfinishedName() {
    removeUnfinishedNewFile();
    if (current.journaled) unlinkat(journalFolder(), current.journalName, 0);
}

}  // namespace os
