// Files: opened with CreateFileW, shared with other readers and writers as
// on Linux, and the one editor's lock a byte range past any list's data, so
// that the host can still read a list while an editor holds it.
#include "os/files.h"

#include <fcntl.h>

#include "os/error_numbers.h"
#include "os/windows/system.h"

namespace os {
namespace {

using windows::lastError;

// The byte that the lock covers: far past the largest list (Windows' byte
// locks are mandatory, and would keep the host from reading the data).
constexpr DWORD kLockOffsetHigh = 0x40000000;

// 0, or the refusal of what is at `wide` when it is no regular file.
uint16_t refusalOf(DWORD attributes, Links links) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return internal::failWith(errors::kAccessDenied, "Is a directory");
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && links == Links::refused) {
        return internal::failWith(errors::kPathNotFound, "A link, which is not followed here");
    }
    return 0;
}

}  // namespace

Result openRegularFile(const char* path, int access, Links links) {
    if (const uint16_t refusal = windows::plainNameRefusal(path)) return {kNoFile, refusal};
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(path, wide)) return {kNoFile, error};
    if (const uint16_t refusal = refusalOf(GetFileAttributesW(wide), links)) return {kNoFile, refusal};
    const bool readOnly = (access & O_ACCMODE) == O_RDONLY;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == Links::refused ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = CreateFileW(wide, GENERIC_READ | (readOnly ? 0 : GENERIC_WRITE),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {kNoFile, lastError()};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return {kNoFile, internal::failWith(errors::kAccessDenied, "Not a regular file: a device")};
    }
    uint16_t error = 0;
    const int fd = windows::holdHandle(handle, readOnly, error);
    return {fd, error};
}

Result openReadWrite(const char* name) { return openRegularFile(name, O_RDWR); }

uint16_t lockFile(int fd) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(windows::handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0) {
        return 0;
    }
    const DWORD error = GetLastError();
    // A file system without locks: the file opens unlocked.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
    return internal::failWith(errors::kSharingViolation);
}

Result openLocked(const char* name) {
    Result opened = openRegularFile(name, O_RDWR);
    // Write-protected media: read alone, unlocked; its save fails with 150.
    if (opened.error == errors::kWriteProtected) return openRegularFile(name, O_RDONLY);
    if (opened.error != 0) return opened;
    if (const uint16_t locked = lockFile(opened.value)) {
        closeFile(opened.value);
        return {kNoFile, locked};
    }
    return opened;
}

bool opensForReadingAlone(int fd) {
    const windows::Slot* slot = windows::slotOf(fd);
    return slot != nullptr && slot->readOnly;
}

uint16_t testOpenForEditing(const char* name) {
    if (const uint16_t refusal = windows::plainNameRefusal(name)) return refusal;
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(name, wide)) return error;
    const DWORD attributes = GetFileAttributesW(wide);
    if (const uint16_t refusal = refusalOf(attributes, Links::followed)) return refusal;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return windows::errorNumberOf(ERROR_ACCESS_DENIED);
    return 0;
}

Result readFile(int fd, void* buffer, size_t size) {
    DWORD got = 0;
    if (ReadFile(windows::handleOf(fd), buffer, static_cast<DWORD>(size), &got, nullptr) != 0) {
        return {static_cast<int32_t>(got), 0};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
    return {0, windows::errorNumberOf(error)};
}

Result writeFile(int fd, const void* bytes, size_t size) {
    const windows::Slot* slot = windows::slotOf(fd);
    if (slot != nullptr && slot->held == windows::Held::staged) return windows::writeStaged(bytes, size);
    DWORD put = 0;
    if (WriteFile(windows::handleOf(fd), bytes, static_cast<DWORD>(size), &put, nullptr) == 0) return {0, lastError()};
    return {static_cast<int32_t>(put), 0};
}

uint16_t closeFile(int fd) {
    windows::Slot* slot = windows::slotOf(fd);
    if (slot == nullptr) return errors::kInvalidHandle;
    const bool closed = slot->held != windows::Held::file || CloseHandle(slot->handle) != 0;
    const uint16_t error = closed ? uint16_t{0} : lastError();
    windows::releaseSlot(fd);
    return error;
}

Result openReadOnly(const char* path) { return openRegularFile(path, O_RDONLY); }

int64_t fileSize(int fd, uint16_t& error) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(windows::handleOf(fd), &size) == 0) {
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
    if (length >= windows::kWidePathRoom || !windows::narrow(wide, path, room)) {
        return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    return 0;
}

}  // namespace os
