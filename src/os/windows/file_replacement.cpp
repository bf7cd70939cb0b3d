// Saves on Windows go in place, under the journal that the Linux build
// writes (same name, same format, see journal_layout.h), so that the file
// keeps its handle, its lock, its ACL, its streams and its hard links, and
// a list saved half on one system is finished on the other: the new content
// and the old go whole into a journal beside the file, which is flushed;
// then the file is written in one write, cut and flushed (FlushFileBuffers),
// and the journal removed. Windows has no flush of a folder: a journal's
// name is as safe as its file system's own log. A file made anew (also a
// list whose name was freed while it was open) is written under a
// temporary name, flushed, and takes its name only while the name is free.
#include "os/file_replacement.h"

#include <cstring>

#include "console/error_reasons.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "os/windows/system.h"
#include "store/file_names.h"
#include "store/journal_image.h"
#include "store/journal_layout.h"
#include "store/leftover_states.h"

namespace os {

// What the folder of journals (state_folder.cpp) shares with the saves here.

Result windows::readFromStart(HANDLE handle, uint8_t* buffer, int32_t size) {
    int32_t got = 0;
    while (got < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(got);
        DWORD n = 0;
        if (ReadFile(handle, buffer + got, static_cast<DWORD>(size - got), &n, &at) == 0) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return {got, windows::lastError()};
        }
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    return {got, 0};
}

bool windows::isUnheld(HANDLE handle) {
    OVERLAPPED at{};
    if (LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) == 0) return false;
    UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &at);
    return true;
}

HANDLE windows::openOwnFileToRemove(const char* path) {
    wchar_t wide[kWidePathRoom];
    if (widen(path, wide) != 0) return INVALID_HANDLE_VALUE;
    const HANDLE handle = CreateFileW(wide, GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    BY_HANDLE_FILE_INFORMATION information{};
    if (isUnheld(handle) && GetFileInformationByHandle(handle, &information) != 0 &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        information.nNumberOfLinks == 1 && trustOf(handle, INVALID_HANDLE_VALUE).trusted) {
        return handle;
    }
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
}

void windows::removeWhenClosed(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

namespace {

using windows::isUnheld;
using windows::readFromStart;

using windows::lastError;
namespace image = store::journal_image;
namespace names = store::names;
using store::journal_layout::kMaxContent;

// A journal as written or read (one byte more, for one that is too long),
// with room for the list's path after it in the folder of journals.
uint8_t journal[image::kMaxJournal + image::kMaxPathRecord + 1];
// The file as found, one byte more than the largest content.
uint8_t fileNow[kMaxContent + 1];

uint16_t writeAll(HANDLE handle, const uint8_t* bytes, int32_t length) {
    int32_t put = 0;
    while (put < length) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(put);
        DWORD n = 0;
        if (WriteFile(handle, bytes + put, static_cast<DWORD>(length - put), &n, &at) == 0) return lastError();
        if (n == 0) return windows::errorNumberOf(ERROR_DISK_FULL);
        put += static_cast<int32_t>(n);
    }
    return 0;
}

// Writes `content` over the whole file, cut to its length and flushed.
uint16_t writeInPlace(HANDLE handle, const uint8_t* content, int32_t length) {
    if (const uint16_t error = writeAll(handle, content, length)) return error;
    LARGE_INTEGER end{};
    end.QuadPart = length;
    if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(handle) == 0) return lastError();
    if (FlushFileBuffers(handle) == 0) return lastError();
    end.QuadPart = 0;
    SetFilePointerEx(handle, end, nullptr, FILE_BEGIN);
    return 0;
}

// "<name>.<random letters>.<suffix>" into `into` of `room` bytes; false when
// it does not fit.
bool formTemporaryName(const char* name, const char* suffix, char* into, size_t room) {
    char* letters = names::formTemporaryName(into, room, name, suffix);
    if (letters == nullptr) return false;
    windows::fillRandomLetters(letters, names::kRandomLength);
    return true;
}

HANDLE createNew(const char* name, DWORD share, uint16_t& error, SECURITY_ATTRIBUTES* security = nullptr) {
    wchar_t wide[windows::kWidePathRoom];
    error = windows::widen(name, wide);
    if (error != 0) return INVALID_HANDLE_VALUE;
    const HANDLE handle =
        CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, share, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) error = lastError();
    return handle;
}

void removeName(const char* name) {
    wchar_t wide[windows::kWidePathRoom];
    if (windows::widen(name, wide) == 0) DeleteFileW(wide);
}

// True when the name still leads to the file that `handle` holds.
bool nameLeadsTo(const char* name, HANDLE handle) {
    wchar_t wide[windows::kWidePathRoom];
    if (windows::widen(name, wide) != 0) return false;
    const HANDLE now = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (now == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION seen{};
    BY_HANDLE_FILE_INFORMATION held{};
    const bool same = GetFileInformationByHandle(now, &seen) != 0 && GetFileInformationByHandle(handle, &held) != 0 &&
                      seen.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                      seen.nFileIndexHigh == held.nFileIndexHigh && seen.nFileIndexLow == held.nFileIndexLow;
    CloseHandle(now);
    return same;
}

// The journal first, flushed; then the file; then the journal removed. A
// folder that takes no new name gets the journal in the folder of journals,
// with the list's path after it, and where there is none, the save goes in
// place without one.
uint16_t saveInPlace(HANDLE file, const char* name, const uint8_t* content, int32_t length) {
    const Result old = readFromStart(file, fileNow, kMaxContent);
    if (old.error != 0) return old.error;
    int32_t journalLength = image::formJournal(journal, content, length, fileNow, old.value);
    char journalName[kMaxPathLength];
    if (!formTemporaryName(name, names::kJournalSuffix, journalName, sizeof journalName)) {
        return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    uint16_t error = 0;
    // Shared with nobody while it lives: another editor that finds it sees
    // that a save is under way. Nobody else may write it, so that the next
    // editor trusts it.
    HANDLE journalFile = createNew(journalName, 0, error, windows::privateToThisUser());
    if (journalFile == INVALID_HANDLE_VALUE && error != errors::kAccessDenied) return error;
    if (journalFile == INVALID_HANDLE_VALUE) {
        journalFile = windows::makeStateJournal(file, journalName, sizeof journalName);
        if (journalFile != INVALID_HANDLE_VALUE) {
            journalLength += image::putPathRecord(journal + journalLength, windows::listPathForStateJournal());
        }
    }
    if (journalFile != INVALID_HANDLE_VALUE) {
        error = writeAll(journalFile, journal, journalLength);
        if (error == 0 && FlushFileBuffers(journalFile) == 0) error = lastError();
        if (error != 0) {
            CloseHandle(journalFile);
            removeName(journalName);
            return error;
        }
    }
    error = writeInPlace(file, content, length);
    // A write that failed puts the old content back, so that no journal is
    // left to finish a save that was reported as failed.
    if (error != 0 && writeInPlace(file, fileNow, old.value) != 0) {
        if (journalFile != INVALID_HANDLE_VALUE) CloseHandle(journalFile);
        return error;
    }
    if (journalFile != INVALID_HANDLE_VALUE) {
        CloseHandle(journalFile);
        removeName(journalName);
    }
    return error;
}

// --- Saves that a killed editor left unfinished ---------------------------

// Reads and judges the journal `path` for the file `file`; `owner` gets the
// number of its owner.
JournalVerdict judge(const char* path, HANDLE file, uint32_t& owner) {
    owner = 0;
    wchar_t wide[windows::kWidePathRoom];
    if (windows::widen(path, wide) != 0) return JournalVerdict::foreign;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return JournalVerdict::foreign;
    }
    const HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return JournalVerdict::inUse;
        if (error != ERROR_ACCESS_DENIED) return JournalVerdict::foreign;
        const windows::Trust trust = windows::trustOfNamed(wide, file);
        owner = trust.owner;
        return trust.trusted ? JournalVerdict::unreadable : JournalVerdict::foreign;
    }
    // A Linux editor that is saving shares the file but holds its lock.
    if (!isUnheld(handle)) {
        CloseHandle(handle);
        return JournalVerdict::inUse;
    }
    const windows::Trust trust = windows::trustOf(handle, file);
    owner = trust.owner;
    if (!trust.trusted) {
        CloseHandle(handle);
        return JournalVerdict::foreign;
    }
    const Result read = readFromStart(handle, journal, image::kMaxJournal + 1);
    CloseHandle(handle);
    if (read.error != 0) return JournalVerdict::unreadable;
    if (!image::isComplete(journal, read.value)) {
        return store::journalWriteCanLeave(journal, read.value) ? JournalVerdict::incomplete : JournalVerdict::foreign;
    }
    const Result now = readFromStart(file, fileNow, kMaxContent + 1);
    if (now.error != 0) return JournalVerdict::foreign;
    return image::fileMatches(journal, fileNow, now.value) ? JournalVerdict::finishable : JournalVerdict::foreign;
}

struct Finishing {
    HANDLE file;
    const char* name;  // the list's name, whose folder holds its journals
    uint16_t error;
    bool apart;  // the journals are those of the folder of journals, by their whole paths
};

void finishJournal(void* context, const FoundJournal& found) {
    auto& finishing = *static_cast<Finishing*>(context);
    if (found.verdict == JournalVerdict::unreadable && finishing.error == 0) {
        finishing.error = errors::failWith(errors::kAccessDenied, "An unfinished save of another user");
    }
    if (found.verdict != JournalVerdict::finishable && found.verdict != JournalVerdict::incomplete) return;
    if (found.verdict == JournalVerdict::finishable) {
        if (const uint16_t error = writeInPlace(finishing.file, found.content, found.length)) {
            if (finishing.error == 0) finishing.error = error;
            return;
        }
    }
    if (finishing.apart) {
        removeName(found.name);
        return;
    }
    char path[kMaxPathLength + 64];
    const size_t length = strlen(finishing.name);
    const size_t folderEnd = static_cast<size_t>(splitPath(finishing.name, length).base - finishing.name);
    memcpy(path, finishing.name, folderEnd);
    strcpy(path + folderEnd, found.name);
    removeName(path);
}

// --- New lists that a killed editor left under their temporary names -------

// A leftover's content, one byte more than a list's.
uint8_t leftoverBytes[kMaxContent + 1];

// Removes the new list `path` that a killed editor left, where it is the
// editor's own: a regular file of one name that nobody holds, of the list's
// owner or this user, holding what the writing of a new list can leave
// (leftover_states.h). Anything else of such a name is left alone.
void removeLeftover(const char* path, HANDLE list) {
    wchar_t wide[windows::kWidePathRoom];
    if (windows::widen(path, wide) != 0) return;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return;
    }
    // Shared with nobody: one that another process has open is not opened.
    const HANDLE handle = CreateFileW(wide, GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION information{};
    bool own = isUnheld(handle) && GetFileInformationByHandle(handle, &information) != 0 &&
               information.nNumberOfLinks == 1 && information.nFileSizeHigh == 0 &&
               information.nFileSizeLow <= static_cast<DWORD>(kMaxContent) &&
               windows::trustOf(handle, list).ownerTrusted;
    if (own) {
        const Result got = readFromStart(handle, leftoverBytes, sizeof leftoverBytes);
        own = got.error == 0 && store::newListWriteCanLeave(leftoverBytes, got.value);
    }
    if (own) {
        // The very file judged goes, whatever its name leads to meanwhile.
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(handle);
}

// Calls `each` with the path of each temporary name of the list `name`
// that ends in `suffix` (the list's name in it in any case where `anyCase`),
// and the name's part in the list's folder. Returns an error number of the
// folder's listing, 0 when it could be read.
using TemporaryVisitor = void (*)(void* context, const char* path, const char* nameInFolder);
uint16_t forEachTemporaryName(const char* name, const char* suffix, bool anyCase, TemporaryVisitor each,
                              void* context) {
    char pattern[kMaxPathLength + 16];
    const size_t length = strlen(name);
    if (length + 16 > sizeof pattern) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    memcpy(pattern, name, length);
    pattern[length] = '.';
    pattern[length + 1] = '*';
    strcpy(pattern + length + 2, suffix);
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(pattern, wide)) return error;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW(wide, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? uint16_t{0} : windows::errorNumberOf(error);
    }
    const PathParts parts = splitPath(name, length);
    const size_t folderEnd = static_cast<size_t>(parts.base - name);
    char found[kMaxPathLength + 64];
    memcpy(found, name, folderEnd);
    do {
        char* const inFolder = found + folderEnd;
        if (!windows::narrow(entry.cFileName, inFolder, sizeof found - folderEnd)) continue;
        const bool ours = anyCase ? names::isTemporaryNameInAnyCaseOf(inFolder, parts.base, suffix)
                                  : names::isTemporaryNameOf(inFolder, parts.base, suffix);
        if (ours) each(context, found, inFolder);
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
    return 0;
}

void removeLeftoverOf(void* list, const char* path, const char*) { removeLeftover(path, static_cast<HANDLE>(list)); }

// Removes the leftovers of the list `name` ("<name>.<random letters>.new").
void removeLeftovers(const char* name, HANDLE list) {
    forEachTemporaryName(name, names::kNewFileSuffix, false, removeLeftoverOf, list);
}

// Removes the journal `path` of a list that is gone, where it is this
// user's own (windows::openOwnFileToRemove) holding a journal or what the
// writing of one can leave. Its save can never be finished: a list made
// anew at the name is none of its lists.
void removeJournalOfAGoneList(void*, const char* path, const char*) {
    const HANDLE handle = windows::openOwnFileToRemove(path);
    if (handle == INVALID_HANDLE_VALUE) return;
    const Result got = readFromStart(handle, journal, image::kMaxJournal + 1);
    if (got.error == 0 && got.value <= image::kMaxJournal &&
        (image::isComplete(journal, got.value) || store::journalWriteCanLeave(journal, got.value))) {
        windows::removeWhenClosed(handle);
    }
    CloseHandle(handle);
}

struct JournalLook {
    HANDLE file;
    JournalVisitor visit;
    void* context;
};

void lookAtJournal(void* context, const char* path, const char* nameInFolder) {
    const auto& look = *static_cast<JournalLook*>(context);
    uint32_t owner = 0;
    const JournalVerdict verdict = judge(path, look.file, owner);
    const bool finishable = verdict == JournalVerdict::finishable;
    look.visit(look.context, FoundJournal{nameInFolder, owner, verdict, finishable ? image::newContentOf(journal) : nullptr,
                                          finishable ? image::newLengthOf(journal) : 0});
}

}  // namespace

uint16_t openList(const char* name, FileHandle& file) {
    HandleResult opened = windows::openRegular(name, false);
    // Write-protected media: read alone, unlocked; its save fails with 150.
    if (opened.error == errors::kWriteProtected) opened = windows::openRegular(name, true);
    file = opened.value;
    if (opened.error != 0 || opensForReadingAlone(file)) return opened.error;
    if (const uint16_t locked = windows::lockFile(file)) {
        closeFile(file);
        file = kNoFile;
        return locked;
    }
    Finishing finishing{windows::handleOf(file), name, 0, false};
    JournalLook look{finishing.file, finishJournal, &finishing};
    const uint16_t error = forEachTemporaryName(name, names::kJournalSuffix, true, lookAtJournal, &look);
    if (error == 0 && finishing.error == 0) {
        finishing.apart = true;
        windows::lookAtStateJournals(finishing.file, finishJournal, &finishing);
    }
    if (error == 0 && finishing.error == 0) removeLeftovers(name, finishing.file);
    return error != 0 ? error : finishing.error;
}

uint16_t openAndReadList(const char* name, FileHandle& file, void* room, int32_t capacity, ListRead& read) {
    read = {0, false, 0};
    const uint16_t opened = openList(name, file);
    if (opened != 0) return opened;
    const HANDLE handle = windows::handleOf(file);
    const Result got = readFromStart(handle, static_cast<uint8_t*>(room), capacity);
    if (got.error != 0) {
        read.error = got.error;
        return 0;
    }
    read.length = got.value;
    if (got.value == capacity) {
        uint8_t next;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(capacity);
        DWORD n = 0;
        if (ReadFile(handle, &next, 1, &n, &at) != 0) read.moreFollow = n > 0;
        else if (GetLastError() != ERROR_HANDLE_EOF) read.error = windows::lastError();
    }
    return 0;
}

namespace {

// makeFile, with the security of the new file (nullptr: its folder's).
SaveOutcome makeFileWith(const char* name, const void* content, int32_t length, FileHandle& file,
                         SECURITY_ATTRIBUTES* security) {
    file = kNoFile;
    if (const uint16_t refusal = windows::plainNameRefusal(name)) return {refusal, SaveStep::begin};
    wchar_t to[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(name, to)) return {error, SaveStep::begin};
    if (GetFileAttributesW(to) != INVALID_FILE_ATTRIBUTES) {
        return {windows::errorNumberOf(ERROR_FILE_EXISTS), SaveStep::begin};
    }
    const DWORD missing = GetLastError();
    if (missing != ERROR_FILE_NOT_FOUND) return {windows::errorNumberOf(missing), SaveStep::begin};
    forEachTemporaryName(name, names::kJournalSuffix, true, removeJournalOfAGoneList, nullptr);
    windows::removeStateJournalsOfAGoneList(name);
    // Written under a temporary name and flushed; named only while the name is free.
    char temporary[kMaxPathLength];
    if (!formTemporaryName(name, names::kNewFileSuffix, temporary, sizeof temporary)) {
        return {windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE), SaveStep::begin};
    }
    uint16_t error = 0;
    const HANDLE made = createNew(temporary, FILE_SHARE_READ | FILE_SHARE_DELETE, error, security);
    if (made == INVALID_HANDLE_VALUE) return {error, SaveStep::begin};
    windows::holdStopRequests();
    error = writeAll(made, static_cast<const uint8_t*>(content), length);
    if (error == 0 && FlushFileBuffers(made) == 0) error = lastError();
    CloseHandle(made);
    wchar_t from[windows::kWidePathRoom];
    if (error == 0) error = windows::widen(temporary, from);
    if (error == 0 && MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD moveError = GetLastError();
        error = moveError == ERROR_ALREADY_EXISTS || moveError == ERROR_FILE_EXISTS
                    ? errors::failWith(errors::kLockViolation)
                    : windows::errorNumberOf(moveError);
    }
    windows::releaseStopRequests();
    if (error != 0) {
        removeName(temporary);
        return {error, SaveStep::write};
    }
    error = openList(name, file);
    return {error, SaveStep::commit};
}

}  // namespace

SaveOutcome replaceContent(FileHandle& file, const char* name, const void* content, int32_t length) {
    if (length < 0 || length > kMaxContent) return {windows::errorNumberOf(ERROR_DISK_FULL), SaveStep::begin};
    if (opensForReadingAlone(file)) return {windows::errorNumberOf(ERROR_WRITE_PROTECT), SaveStep::begin};
    const HANDLE handle = windows::handleOf(file);
    if (!nameLeadsTo(name, handle)) {
        // A list removed meanwhile is made anew at its name, while it is free.
        wchar_t wide[windows::kWidePathRoom];
        if (windows::widen(name, wide) == 0 && GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND) {
            FileHandle made = kNoFile;
            const SaveOutcome outcome = makeFileWith(name, content, length, made, windows::rightsLike(handle));
            if (made != kNoFile) {
                closeFile(file);
                file = made;
            }
            return outcome;
        }
        return {errors::failWith(errors::kLockViolation), SaveStep::begin};
    }
    windows::holdStopRequests();
    const uint16_t error = saveInPlace(handle, name, static_cast<const uint8_t*>(content), length);
    windows::releaseStopRequests();
    return {error, SaveStep::commit};
}

SaveOutcome makeFile(const char* name, const void* content, int32_t length, FileHandle& file) {
    return makeFileWith(name, content, length, file, nullptr);
}

const char* danglingLinkRefusal() { return ""; }

uint16_t lookAtJournals(FileHandle file, const char* name, JournalVisitor visit, void* context) {
    JournalLook look{windows::handleOf(file), visit, context};
    const uint16_t error = forEachTemporaryName(name, names::kJournalSuffix, true, lookAtJournal, &look);
    if (error == 0) windows::lookAtStateJournals(look.file, visit, context);
    return error;
}

}  // namespace os
