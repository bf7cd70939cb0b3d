// Files: opened with CreateFileW, shared with other readers and writers as
// on Linux, and the one editor's lock a byte range past any list's data, so
// that the host can still read a list while an editor holds it.
#include "os/files.h"

#include "console/error_reasons.h"
#include "os/error_numbers.h"
#include "os/windows/system.h"

namespace os {
namespace {

using windows::lastError;

// The byte that the lock covers: far past the largest list (Windows' byte
// locks are mandatory, and would keep the host from reading the data).
constexpr DWORD kLockOffsetHigh = 0x40000000;

// 0, or the refusal of what has these attributes when it is no regular file.
uint16_t refusalOf(DWORD attributes, bool refuseLinks) {
    // No call may come between the attribute query and this line, or the last error read here
    // would no longer be that query's.
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return errors::failWith(errors::kAccessDenied, "Is a directory");
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && refuseLinks) {
        return errors::failWith(errors::kPathNotFound, "A link, which is not followed here");
    }
    return 0;
}

}  // namespace

namespace windows {

// Goes from name to handle in stages, each able to refuse: the name, its attributes, the open,
// then the kind of the opened handle. A failure gives kNoFile with the error.
HandleResult openRegular(const char* path, bool readOnly, bool refuseLinks) {
    if (const uint16_t refusal = plainNameRefusal(path)) return {kNoFile, refusal};
    wchar_t wide[kWidePathRoom];
    if (const uint16_t error = widen(path, wide)) return {kNoFile, error};
    if (const uint16_t refusal = refusalOf(GetFileAttributesW(wide), refuseLinks)) return {kNoFile, refusal};
    // With links refused, the open itself does not follow one either, should the name become a
    // link after the attributes were read.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (refuseLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = CreateFileW(wide, GENERIC_READ | (readOnly ? 0 : GENERIC_WRITE),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {kNoFile, lastError()};
    // The attributes came from the name; this asks about what was really opened. No slot owns the
    // handle yet, so it must be closed here.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return {kNoFile, errors::failWith(errors::kAccessDenied, "Not a regular file: a device")};
    }
    // Ownership passes on here: holdHandle closes the handle itself when the table is full.
    return holdHandle(handle, readOnly);
}

uint16_t lockFile(FileHandle file) {
    OVERLAPPED at{};
    // OffsetHigh is the upper half of a 64-bit offset, so the byte lies at 0x40000000 * 2^32 =
    // 2^62.
    at.OffsetHigh = kLockOffsetHigh;
    // Fails at once instead of waiting for another holder to let go.
    if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0) return 0;
    const DWORD error = GetLastError();
    // A file system without locks: the file opens unlocked.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
    return errors::failWith(errors::kSharingViolation);
}

}  // namespace windows

bool opensForReadingAlone(FileHandle file) {
    const windows::Slot* slot = windows::slotOf(file);
    return slot != nullptr && slot->readOnly;
}

// Judges by name and attributes alone, opening nothing, and accepts links, so a later open can
// still fail.
uint16_t testOpenForEditing(const char* name) {
    if (const uint16_t refusal = windows::plainNameRefusal(name)) return refusal;
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(name, wide)) return error;
    const DWORD attributes = GetFileAttributesW(wide);
    if (const uint16_t refusal = refusalOf(attributes, false)) return refusal;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return windows::errorNumberOf(ERROR_ACCESS_DENIED);
    return 0;
}

// Repeats because one ReadFile may deliver less than asked: for size 100, reads of 60 and 40 give
// 100, while 60 and then 0 give 60. On an error the value still counts the bytes that arrived
// before it.
Result readFile(FileHandle file, void* buffer, size_t size) {
    auto* into = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        if (ReadFile(windows::handleOf(file), into + got, static_cast<DWORD>(size - got), &n, nullptr) == 0) {
            const DWORD error = GetLastError();
            // A pipe whose writer has closed its end counts as the end of the input, not as a
            // failure.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
            return {static_cast<int32_t>(got), windows::errorNumberOf(error)};
        }
        if (n == 0) break;
        got += n;
    }
    return {static_cast<int32_t>(got), 0};
}

// Makes a single call, so the count returned has to be compared with size by the caller.
Result writeFile(FileHandle file, const void* bytes, size_t size) {
    DWORD put = 0;
    if (WriteFile(windows::handleOf(file), bytes, static_cast<DWORD>(size), &put, nullptr) == 0) return {0, lastError()};
    return {static_cast<int32_t>(put), 0};
}

// The slot is given up even when closing fails, so the number must not be used again. Standard
// streams are neither closed nor released.
uint16_t closeFile(FileHandle file) {
    windows::Slot* slot = windows::slotOf(file);
    if (slot == nullptr) return errors::kInvalidHandle;
    const bool closed = slot->held != windows::Held::file || CloseHandle(slot->handle) != 0;
    // Read before releaseSlot, while the last error is still CloseHandle's.
    const uint16_t error = closed ? uint16_t{0} : lastError();
    windows::releaseSlot(file);
    return error;
}

HandleResult openReadOnly(const char* path) { return windows::openRegular(path, true); }

// Returns -1 on failure; error is written either way, so no old value survives in it.
int64_t fileSize(FileHandle file, uint16_t& error) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(windows::handleOf(file), &size) == 0) {
        error = lastError();
        return -1;
    }
    error = 0;
    return size.QuadPart;
}

uint16_t changeFolder(const char* path) {
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(path, wide)) return error;
    return SetCurrentDirectoryW(wide) != 0 ? uint16_t{0} : lastError();
}

uint16_t currentFolder(char* path, size_t room) {
    wchar_t wide[windows::kWidePathRoom];
    const DWORD length = GetCurrentDirectoryW(windows::kWidePathRoom, wide);
    if (length == 0) return lastError();
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. A length equal to the room is therefore already a failure.
    if (length >= windows::kWidePathRoom || !windows::narrow(wide, path, room)) {
        return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    return 0;
}

}  // namespace os
