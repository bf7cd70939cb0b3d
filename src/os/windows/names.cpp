// Names as Windows reads them: "\" and "/" both end a folder's name, ":"
// names a drive or another file's stream, and the names of the old DOS
// devices (CON, NUL, COM1 …, with any extension) name those devices in
// every folder: on a host COM1 is the modem, so such a name is refused
// before anything is opened. A folder's names are found whatever the case
// of their letters, by the file system itself.
#include <cstring>

#include "console/error_reasons.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "os/windows/error_words.h"
#include "os/windows/system.h"

namespace os {
namespace {

// The longest name that a folder of Windows holds (NTFS, FAT's long names).
constexpr size_t kMaxComponentLength = 255;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `name` (of `length` letters, its extension and trailing spaces
// cut) is one of the reserved device names.
bool isDeviceName(const char* name, size_t length) {
    static constexpr const char* kThreeLetters[] = {"CON", "PRN", "AUX", "NUL"};
    static constexpr const char* kNumbered[] = {"COM", "LPT"};
    char upper[5] = {};
    if (length < 3 || length > 4) return false;
    for (size_t i = 0; i < length; ++i) upper[i] = upperCase(name[i]);
    if (length == 3) {
        for (const char* device : kThreeLetters) {
            if (memcmp(upper, device, 3) == 0) return true;
        }
        return false;
    }
    if (upper[3] < '0' || upper[3] > '9') return false;
    for (const char* device : kNumbered) {
        if (memcmp(upper, device, 3) == 0) return true;
    }
    return false;
}

// True when the last part has a letter that Windows reads as a wildcard or
// forbids in a name: no file of such a name can exist.
bool hasForbiddenLetter(const char* base) {
    for (const char* at = base; *at != '\0'; ++at) {
        if (strchr("*?\"<>|", *at) != nullptr) return true;
    }
    return false;
}

}  // namespace

namespace windows {

uint16_t widen(const char* path, wchar_t* wide, size_t room) {
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, static_cast<int>(room));
    // No UTF-8: a name of the dialogue's, whose file letter is a code page
    // 437 byte past ASCII, as a DOS host names its lists (a lone such byte
    // is never UTF-8). Read so, a list that is not there is 2, as on Linux.
    if (count == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) {
        count = MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, path, -1, wide, static_cast<int>(room));
    }
    if (count == 0) return errors::failWith(errors::kPathNotFound, windows::words::kInvalidName);
    return 0;
}

bool narrow(const wchar_t* wide, char* path, size_t room) {
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, static_cast<int>(room), nullptr, nullptr) != 0;
}

uint16_t plainNameRefusal(const char* path) {
    const PathParts parts = splitPath(path, strlen(path));
    const char* base = parts.base;
    if (strchr(base, ':') != nullptr && !(parts.folderLength == 0 && base[0] != '\0' && base[1] == ':' && base[2] == '\0')) {
        return errors::failWith(errors::kPathNotFound, windows::words::kInvalidName);
    }
    size_t length = 0;
    while (base[length] != '\0' && base[length] != '.') ++length;
    while (length > 0 && base[length - 1] == ' ') --length;
    if (isDeviceName(base, length)) return errors::failWith(errors::kAccessDenied, "A device name, not a file");
    return 0;
}

}  // namespace windows

PathParts splitPath(const char* path, size_t length) {
    for (size_t i = length; i > 0; --i) {
        if (isSeparator(path[i - 1])) return {i == 1 ? 1 : i - 1, path + i};
    }
    return {0, path};
}

uint16_t findPath(const char* path, char* found, size_t room) {
    const size_t length = strlen(path);
    if (length >= room) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    if (const uint16_t refusal = windows::plainNameRefusal(path)) return refusal;
    const PathParts parts = splitPath(path, length);
    if (hasForbiddenLetter(parts.base)) return windows::errorNumberOf(ERROR_FILE_NOT_FOUND);
    // No folder of Windows holds a longer name than this: it is too long,
    // not missing.
    if (strlen(parts.base) > kMaxComponentLength) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(path, wide)) return error;
    // "." and ".." are a folder's own names: a search finds that folder by
    // its name in its parent, which is no name of this folder. As given, for
    // the open to refuse what it is.
    if (strcmp(parts.base, ".") == 0 || strcmp(parts.base, "..") == 0) {
        memcpy(found, path, length + 1);
        return 0;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW(wide, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return windows::lastError();
    FindClose(search);
    // The folder as given, the last part as the folder spells it.
    const size_t folderEnd = static_cast<size_t>(parts.base - path);
    memcpy(found, path, folderEnd);
    if (!windows::narrow(entry.cFileName, found + folderEnd, room - folderEnd)) {
        return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    return 0;
}

uint16_t findName(const char* name, char* found) {
    if (strlen(name) > kMaxNameLength) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    // A plain name has no folder and no stream: with a letter that Windows
    // reads so, it is a name that no file here has, as on Linux.
    if (strpbrk(name, "/\\:") != nullptr) return windows::errorNumberOf(ERROR_FILE_NOT_FOUND);
    return findPath(name, found, kMaxNameLength + 1);
}

}  // namespace os
