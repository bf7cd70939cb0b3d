// Saves on Windows go in place, under the journal that the Linux build
// writes (same name, same format, see journal_layout.h), so that the file
// keeps its handle, its lock, its ACL, its streams and its hard links, and
// a list saved half on one system is finished on the other: the new content
// is held in memory until the commit, then written whole into a journal
// beside the file and flushed, then over the file in one write, cut and
// flushed (FlushFileBuffers), and the journal removed. Windows has no flush
// of a folder: a journal's name is as safe as its file system's own log.
// A file made anew is written under a temporary name, flushed, and takes its
// name only while the name is free.
#include "os/file_replacement.h"

#include <cstring>

#include "os/error_numbers.h"
#include "os/files.h"
#include "os/in_place_states.h"
#include "os/journal_layout.h"
#include "os/leftover_states.h"
#include "os/windows/system.h"

namespace os {
namespace {

using namespace journal_layout;
using windows::lastError;

// The content the store gives: records of 106 bytes, 120 at the most.
constexpr int32_t kMaxContent = 120 * 106;
constexpr int32_t kMaxJournal = kHeaderSize + 2 * kMaxContent;
constexpr int kRandomLength = 12;
constexpr char kJournalSuffix[] = ".journal";
constexpr char kNewFileSuffix[] = ".new";

// The one replacement under way.
struct Replacement {
    int stagedFd = kNoFile;  // the number the caller writes the new content to
    int fileFd = kNoFile;    // the file replaced, holding the lock; kNoFile for a file made anew
    char name[kMaxPathLength] = {};
    int32_t stagedLength = 0;
};
Replacement current;

uint8_t staged[kMaxContent];
// A journal as written or read (one byte more, for one that is too long).
uint8_t journal[kMaxJournal + 1];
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

// "<name>.<random letters>.<suffix>" into `into` (kMaxPathLength bytes).
void formTemporaryName(const char* name, const char* suffix, char* into) {
    char letters[kRandomLength + 1] = {};
    windows::fillRandomLetters(letters, kRandomLength);
    const size_t length = strlen(name);
    memcpy(into, name, length);
    into[length] = '.';
    memcpy(into + length + 1, letters, kRandomLength);
    strcpy(into + length + 1 + kRandomLength, suffix);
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

// The journal's image of a save of `saved` over `old`.
int32_t formJournal(const uint8_t* saved, int32_t savedLength, const uint8_t* old, int32_t oldLength) {
    memcpy(journal, kMagic, sizeof kMagic);
    put32(journal + kNewLengthAt, static_cast<uint32_t>(savedLength));
    put32(journal + kOldLengthAt, static_cast<uint32_t>(oldLength));
    put64(journal + kNewChecksumAt, checksumOf(saved, savedLength));
    put64(journal + kOldChecksumAt, checksumOf(old, oldLength));
    put64(journal + kHeaderChecksumAt, checksumOf(journal, kHeaderChecksumAt));
    memcpy(journal + kHeaderSize, saved, static_cast<size_t>(savedLength));
    memcpy(journal + kHeaderSize + savedLength, old, static_cast<size_t>(oldLength));
    return kHeaderSize + savedLength + oldLength;
}

// The journal first, flushed; then the file; then the journal removed. A
// folder that takes no new name gets the save in place without one.
uint16_t saveInPlace(HANDLE file) {
    const Result old = readFromStart(file, fileNow, kMaxContent);
    if (old.error != 0) return old.error;
    const int32_t length = formJournal(staged, current.stagedLength, fileNow, old.value);
    char journalName[kMaxPathLength + 32];
    formTemporaryName(current.name, kJournalSuffix, journalName);
    uint16_t error = 0;
    // Shared with nobody while it lives: another editor that finds it sees
    // that a save is under way.
    const HANDLE journalFile = createNew(journalName, 0, error);
    if (journalFile == INVALID_HANDLE_VALUE && error != errors::kAccessDenied) return error;
    if (journalFile != INVALID_HANDLE_VALUE) {
        error = writeAll(journalFile, journal, length);
        if (error == 0 && FlushFileBuffers(journalFile) == 0) error = lastError();
        if (error != 0) {
            CloseHandle(journalFile);
            removeName(journalName);
            return error;
        }
    }
    error = writeInPlace(file, staged, current.stagedLength);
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

// A file made anew: written under a temporary name, flushed, then named
// only while its name is free, and opened with the lock.
Result saveNewFile() {
    char temporary[kMaxPathLength + 32];
    formTemporaryName(current.name, kNewFileSuffix, temporary);
    uint16_t error = 0;
    const HANDLE file = createNew(temporary, FILE_SHARE_READ | FILE_SHARE_DELETE, error);
    if (file == INVALID_HANDLE_VALUE) return {kNoFile, error};
    error = writeAll(file, staged, current.stagedLength);
    if (error == 0 && FlushFileBuffers(file) == 0) error = lastError();
    CloseHandle(file);
    wchar_t from[windows::kWidePathRoom];
    wchar_t to[windows::kWidePathRoom];
    if (error == 0) error = windows::widen(temporary, from);
    if (error == 0) error = windows::widen(current.name, to);
    if (error == 0 && MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD moveError = GetLastError();
        error = moveError == ERROR_ALREADY_EXISTS || moveError == ERROR_FILE_EXISTS
                    ? internal::failWith(errors::kLockViolation)
                    : windows::errorNumberOf(moveError);
    }
    if (error != 0) {
        removeName(temporary);
        return {kNoFile, error};
    }
    return openLocked(current.name);
}

void endReplacement() {
    windows::releaseSlot(current.stagedFd);
    current = Replacement{};
}

}  // namespace

namespace windows {

Result writeStaged(const void* bytes, size_t size) {
    if (size > static_cast<size_t>(kMaxContent - current.stagedLength)) return {0, errorNumberOf(ERROR_DISK_FULL)};
    memcpy(staged + current.stagedLength, bytes, size);
    current.stagedLength += static_cast<int32_t>(size);
    return {static_cast<int32_t>(size), 0};
}

}  // namespace windows

namespace {

Result beginStaged(int fd, const char* name) {
    const size_t length = strlen(name);
    if (length >= kMaxPathLength) return {kNoFile, windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE)};
    const int stagedFd = windows::holdStaged();
    if (stagedFd == kNoFile) return {kNoFile, errors::kTooManyOpenFiles};
    current = Replacement{};
    current.stagedFd = stagedFd;
    current.fileFd = fd;
    memcpy(current.name, name, length + 1);
    return {stagedFd, 0};
}

}  // namespace

Result beginReplacement(int fd, const char* name, int32_t length) {
    if (length > kMaxContent) return {kNoFile, windows::errorNumberOf(ERROR_DISK_FULL)};
    return beginStaged(fd, name);
}

Result beginNewFile(const char* name) {
    if (const uint16_t refusal = windows::plainNameRefusal(name)) return {kNoFile, refusal};
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(name, wide)) return {kNoFile, error};
    if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return {kNoFile, internal::failWith(errors::kLockViolation)};
    const DWORD missing = GetLastError();
    if (missing != ERROR_FILE_NOT_FOUND) return {kNoFile, windows::errorNumberOf(missing)};
    return beginStaged(kNoFile, name);
}

Result commitReplacement(int newFd) {
    if (newFd != current.stagedFd || newFd == kNoFile) return {kNoFile, errors::kInvalidHandle};
    windows::holdStopRequests();
    Result result{current.fileFd, 0};
    if (current.fileFd == kNoFile) {
        result = saveNewFile();
    } else {
        const HANDLE file = windows::handleOf(current.fileFd);
        if (!nameLeadsTo(current.name, file)) {
            result.error = internal::failWith(errors::kLockViolation);
        } else {
            result.error = saveInPlace(file);
        }
    }
    endReplacement();
    windows::releaseStopRequests();
    return result;
}

void abandonReplacement(int newFd) {
    if (newFd == current.stagedFd) endReplacement();
}

bool isUnfinishedReplacement(int fd) { return fd != kNoFile && fd == current.stagedFd; }

const char* danglingLinkRefusal() { return ""; }

// --- Saves that a killed editor left unfinished ---------------------------

namespace {

// True when `name` is "<base>.<12 letters and digits>.journal".
bool isJournalOf(const char* name, const char* base) {
    const size_t baseLength = strlen(base);
    const size_t length = strlen(name);
    if (length != baseLength + 1 + kRandomLength + sizeof kJournalSuffix - 1) return false;
    if (_strnicmp(name, base, baseLength) != 0 || name[baseLength] != '.') return false;
    for (int i = 0; i < kRandomLength; ++i) {
        const char c = name[baseLength + 1 + static_cast<size_t>(i)];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return _stricmp(name + baseLength + 1 + kRandomLength, kJournalSuffix) == 0;
}

// True when the journal's `length` bytes are whole: its header, and the two
// contents that it names, each with its checksum.
bool isComplete(int32_t length) {
    if (!headerIsWhole(journal, length)) return false;
    const int64_t savedLength = get32(journal + kNewLengthAt);
    const int64_t oldLength = get32(journal + kOldLengthAt);
    if (savedLength > kMaxContent || oldLength > kMaxContent || kHeaderSize + savedLength + oldLength != length) {
        return false;
    }
    const uint8_t* saved = journal + kHeaderSize;
    return get64(journal + kNewChecksumAt) == checksumOf(saved, static_cast<int32_t>(savedLength)) &&
           get64(journal + kOldChecksumAt) ==
               checksumOf(saved + savedLength, static_cast<int32_t>(oldLength));
}

// Reads and judges the journal `path` for the file `file`.
JournalVerdict judge(const char* path, HANDLE file, int32_t& journalLength) {
    journalLength = 0;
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
    const Result read = readFromStart(handle, journal, kMaxJournal + 1);
    CloseHandle(handle);
    if (read.error != 0) return JournalVerdict::unreadable;
    journalLength = read.value;
    if (!isComplete(read.value)) {
        return journalWriteCanLeave(journal, read.value) ? JournalVerdict::incomplete : JournalVerdict::foreign;
    }
    const Result now = readFromStart(file, fileNow, kMaxContent + 1);
    if (now.error != 0) return JournalVerdict::foreign;
    const int32_t savedLength = static_cast<int32_t>(get32(journal + kNewLengthAt));
    const int32_t oldLength = static_cast<int32_t>(get32(journal + kOldLengthAt));
    const uint8_t* saved = journal + kHeaderSize;
    return inPlaceSaveCanLeave(saved + savedLength, oldLength, saved, savedLength, fileNow, now.value)
               ? JournalVerdict::finishable
               : JournalVerdict::foreign;
}

}  // namespace

uint16_t lookAtJournals(int fd, const char* name, JournalVisitor visit, void* context) {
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
        if (!isJournalOf(found + folderEnd, parts.base)) continue;
        int32_t journalLength = 0;
        const JournalVerdict verdict = judge(found, windows::handleOf(fd), journalLength);
        const int32_t savedLength = verdict == JournalVerdict::finishable
                                        ? static_cast<int32_t>(get32(journal + kNewLengthAt))
                                        : 0;
        visit(context, FoundJournal{found + folderEnd, 0, verdict, journal + kHeaderSize, savedLength});
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
    return 0;
}

namespace {

struct Finishing {
    HANDLE file;
    const char* name;  // the list's name, whose folder holds its journals
    uint16_t error;
};

void finishJournal(void* context, const FoundJournal& found) {
    auto& finishing = *static_cast<Finishing*>(context);
    if (found.verdict == JournalVerdict::unreadable && finishing.error == 0) {
        finishing.error = internal::failWith(errors::kAccessDenied, "An unfinished save of another user");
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

uint16_t finishUnfinishedSaves(int fd, const char* name) {
    Finishing finishing{windows::handleOf(fd), name, 0};
    const uint16_t error = lookAtJournals(fd, name, finishJournal, &finishing);
    return error != 0 ? error : finishing.error;
}

}  // namespace os
