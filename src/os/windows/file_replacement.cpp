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
namespace {

using windows::lastError;
namespace image = store::journal_image;
namespace names = store::names;
using store::journal_layout::kMaxContent;

// A journal as written or read (one byte more, for one that is too long).
uint8_t journal[image::kMaxJournal + 1];
// The file as found, one byte more than the largest content.
uint8_t fileNow[kMaxContent + 1];

// Reads the open file from its start, at most `size` bytes.
Result readFromStart(HANDLE handle, uint8_t* buffer, int32_t size) {
    int32_t got = 0;
    while (got < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(got);
        DWORD n = 0;
        if (ReadFile(handle, buffer + got, static_cast<DWORD>(size - got), &n, &at) == 0) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return {got, lastError()};
        }
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    return {got, 0};
}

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

HANDLE createNew(const char* name, DWORD share, uint16_t& error) {
    wchar_t wide[windows::kWidePathRoom];
    error = windows::widen(name, wide);
    if (error != 0) return INVALID_HANDLE_VALUE;
    const HANDLE handle =
        CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
// folder that takes no new name gets the save in place without one.
uint16_t saveInPlace(HANDLE file, const char* name, const uint8_t* content, int32_t length) {
    const Result old = readFromStart(file, fileNow, kMaxContent);
    if (old.error != 0) return old.error;
    const int32_t journalLength = image::formJournal(journal, content, length, fileNow, old.value);
    char journalName[kMaxPathLength];
    if (!formTemporaryName(name, names::kJournalSuffix, journalName, sizeof journalName)) {
        return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    uint16_t error = 0;
    // Shared with nobody while it lives: another editor that finds it sees
    // that a save is under way.
    const HANDLE journalFile = createNew(journalName, 0, error);
    if (journalFile == INVALID_HANDLE_VALUE && error != errors::kAccessDenied) return error;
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

// Reads and judges the journal `path` for the file `file`.
JournalVerdict judge(const char* path, HANDLE file) {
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
        return error == ERROR_ACCESS_DENIED ? JournalVerdict::unreadable : JournalVerdict::foreign;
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
    char path[kMaxPathLength + 64];
    const size_t length = strlen(finishing.name);
    const size_t folderEnd = static_cast<size_t>(splitPath(finishing.name, length).base - finishing.name);
    memcpy(path, finishing.name, folderEnd);
    strcpy(path + folderEnd, found.name);
    removeName(path);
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
    Finishing finishing{windows::handleOf(file), name, 0};
    const uint16_t error = lookAtJournals(file, name, finishJournal, &finishing);
    return error != 0 ? error : finishing.error;
}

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
            const SaveOutcome outcome = makeFile(name, content, length, made);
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
    file = kNoFile;
    if (const uint16_t refusal = windows::plainNameRefusal(name)) return {refusal, SaveStep::begin};
    wchar_t to[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(name, to)) return {error, SaveStep::begin};
    if (GetFileAttributesW(to) != INVALID_FILE_ATTRIBUTES) {
        return {windows::errorNumberOf(ERROR_FILE_EXISTS), SaveStep::begin};
    }
    const DWORD missing = GetLastError();
    if (missing != ERROR_FILE_NOT_FOUND) return {windows::errorNumberOf(missing), SaveStep::begin};
    // Written under a temporary name and flushed; named only while the name is free.
    char temporary[kMaxPathLength];
    if (!formTemporaryName(name, names::kNewFileSuffix, temporary, sizeof temporary)) {
        return {windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE), SaveStep::begin};
    }
    uint16_t error = 0;
    const HANDLE made = createNew(temporary, FILE_SHARE_READ | FILE_SHARE_DELETE, error);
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

const char* danglingLinkRefusal() { return ""; }

uint16_t lookAtJournals(FileHandle file, const char* name, JournalVisitor visit, void* context) {
    char pattern[kMaxPathLength + 16];
    const size_t length = strlen(name);
    if (length + 16 > sizeof pattern) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    memcpy(pattern, name, length);
    strcpy(pattern + length, ".*.journal");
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
        if (!windows::narrow(entry.cFileName, found + folderEnd, sizeof found - folderEnd)) continue;
        if (!names::isTemporaryNameInAnyCaseOf(found + folderEnd, parts.base, names::kJournalSuffix)) continue;
        const JournalVerdict verdict = judge(found, windows::handleOf(file));
        const bool finishable = verdict == JournalVerdict::finishable;
        visit(context, FoundJournal{found + folderEnd, 0, verdict, finishable ? image::newContentOf(journal) : nullptr,
                                    finishable ? image::newLengthOf(journal) : 0});
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
    return 0;
}

}  // namespace os
