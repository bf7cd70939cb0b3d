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
//   inPlace    a journal is made beside the file where the folder takes and
//              removes names (else in the user's state folder, if it can be).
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

#include "console/removals_at_exit.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "os/posix/internal.h"
#include "os/posix/replacement_parts.h"
#include "os/posix/replacement_steps.h"

namespace os {
namespace replacement {

Replacement current;

void forget() {
    if (current.folderFd != kNoDescriptor) close(current.folderFd);
    if (current.journalFd != kNoDescriptor) close(current.journalFd);
    if (current.stateFolderFd != kNoDescriptor) close(current.stateFolderFd);
    current.path = Path::none;
    current.newFd = kNoDescriptor;
    current.fileFd = kNoDescriptor;
    current.folderFd = kNoDescriptor;
    current.folderError = 0;
    current.journalFd = kNoDescriptor;
    current.journalApart = false;
    current.stateFolderFd = kNoDescriptor;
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
    // A new file or a journal left unfinished goes at the process's end.
    console::removeAtExit(internal::removeUnfinishedName);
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
    return current.folderFd != kNoDescriptor && fstat(current.folderFd, &folder) == 0 && folder.st_nlink == 0;
}

Result beginAnew() {
    if (current.folderFd == kNoDescriptor) return failBegin(current.folderError);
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
    } else {
        dropNewFile();
    }
    forget();
    return endWith({kNoDescriptor, error});
}

Result beginReplacementOf(int fd, const char* name, int32_t length) {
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

Result beginNewFileAt(const char* name) {
    internal::holdSaveSignals();
    startFresh(kNoDescriptor, 0);
    char found[kMaxNameLength + 1];
    const uint16_t lookup = findName(name, found);
    if (lookup == 0) return failBegin(internal::errorNumberOf(EEXIST));
    if (lookup != errors::kFileNotFound) return failBegin(lookup);
    uint16_t error = resolveTarget(name);
    if (error == 0 && current.folderFd == kNoDescriptor) error = current.folderError;
    if (error != 0) return failBegin(error);
    removeJournalsOfAGoneFile();
    // A default file is made as any new file is, under the umask.
    const Result made = beginMissing(0666);
    if (made.error != 0) return failBegin(made.error);
    return made;
}

// True when `fd` is the handle of the replacement under way: the new file,
// or in place the file itself.
bool isCurrent(int fd) {
    if (fd == kNoDescriptor || current.path == Path::none) return false;
    return current.path == Path::inPlace ? fd == current.fileFd : fd == current.newFd;
}

// Drops the replacement under way, and lets the held signals in.
void abandonCurrent() {
    if (current.path == Path::inPlace) dropInPlace();
    else dropNewFile();
    forget();
    internal::releaseSaveSignals();
}

// The new content into the new file, in one write: 0, the write's error, or
// 101 when the file takes fewer bytes (a full disk, a size limit).
uint16_t writeNewContent(const void* content, int32_t length) {
    if (length == 0) return 0;
    ssize_t put;
    do {
        put = write(current.newFd, content, static_cast<size_t>(length));
    } while (put < 0 && errno == EINTR);
    if (put < 0) return lastError();
    return put == length ? 0 : errors::kShortWrite;
}

Result commitReplacementOf(int newFd, const void* content, int32_t length, SaveStep& failedAt) {
    failedAt = SaveStep::commit;
    if (!isCurrent(newFd)) return {kNoDescriptor, errors::kInvalidHandle};
    const int fileFd = current.fileFd;
    // In place, room for the length begun with was taken beforehand.
    if (current.path == Path::inPlace && length != current.length) {
        abandonCurrent();
        return {fileFd, errors::kGeneralFailure};
    }
    if (current.path != Path::inPlace) {
        const uint16_t written = writeNewContent(content, length);
        if (written != 0) {
            failedAt = SaveStep::write;
            abandonCurrent();
            return {fileFd, written};
        }
    }
    switch (current.path) {
        case Path::beside: return endWith(commitBeside());
        case Path::newFile: {
            // A list made anew holds its lock from now on; where it did not
            // get the name, the old descriptor stays the file's.
            const int oldFd = current.fileFd;
            Result committed = commitMissing();
            if (oldFd != kNoDescriptor && committed.value == kNoDescriptor) committed.value = oldFd;
            else if (oldFd != kNoDescriptor) close(oldFd);
            return endWith(committed);
        }
        case Path::inPlace: {
            const Result committed = commitInPlace(static_cast<const uint8_t*>(content));
            forget();
            return endWith(committed);
        }
        case Path::none: break;
    }
    return {kNoDescriptor, errors::kInvalidHandle};
}

}  // namespace

HandleResult beginReplacement(FileHandle file, const char* name, int32_t length) {
    return internal::handleResult(beginReplacementOf(internal::fdOf(file), name, length));
}

HandleResult beginNewFile(const char* name) { return internal::handleResult(beginNewFileAt(name)); }

HandleResult commitReplacement(FileHandle newContent, const void* content, int32_t length, SaveStep* failedAt) {
    SaveStep step = SaveStep::commit;
    const Result committed = commitReplacementOf(internal::fdOf(newContent), content, length, step);
    if (failedAt != nullptr) *failedAt = step;
    return internal::handleResult(committed);
}

void abandonReplacement(FileHandle newContent) {
    if (isCurrent(internal::fdOf(newContent))) abandonCurrent();
}

bool isUnfinishedReplacement(FileHandle file) { return isCurrent(internal::fdOf(file)); }

// --- The whole operations -------------------------------------------------------

uint16_t openList(const char* name, FileHandle& file) {
    const HandleResult opened = openLocked(name);
    file = opened.value;
    // A file that may only be read (a write-protected medium) has nothing to finish.
    if (opened.error != 0 || opensForReadingAlone(file)) return opened.error;
    // Under the lock, before anything is read: a save that a killed editor
    // left unfinished is finished first, or its leftovers removed.
    return finishUnfinishedSaves(file, name);
}

uint16_t openAndReadList(const char* name, FileHandle& file, void* room, int32_t capacity, ListRead& read) {
    read = {0, false, 0};
    const uint16_t opened = openList(name, file);
    if (opened != 0) return opened;
    // At position 0 still: the finishing writes at offsets of its own.
    const Result got = readFile(file, room, static_cast<size_t>(capacity));
    if (got.error != 0) {
        read.error = got.error;
        return 0;
    }
    read.length = got.value;
    // A regular file's read brings less than it asks for only at its end.
    if (got.value == capacity) {
        uint8_t next;
        const Result more = readFile(file, &next, 1);
        read.error = more.error;
        read.moreFollow = more.error == 0 && more.value > 0;
    }
    return 0;
}

namespace {

// The content, begun as `begun`, written and put in place; `file` then the
// handle that holds the file.
SaveOutcome writeAndCommit(HandleResult begun, const void* content, int32_t length, FileHandle& file) {
    if (begun.error != 0) return {begun.error, SaveStep::begin};
    SaveStep step = SaveStep::commit;
    const HandleResult committed = commitReplacement(begun.value, content, length, &step);
    file = committed.value;
    return {committed.error, step};
}

}  // namespace

SaveOutcome replaceContent(FileHandle& file, const char* name, const void* content, int32_t length) {
    return writeAndCommit(beginReplacement(file, name, length), content, length, file);
}

SaveOutcome makeFile(const char* name, const void* content, int32_t length, FileHandle& file) {
    file = kNoFile;
    return writeAndCommit(beginNewFile(name), content, length, file);
}

void internal::removeUnfinishedName() {
    removeUnfinishedNewFile();
    if (current.journaled) unlinkat(journalFolder(), current.journalName, 0);
}

}  // namespace os
