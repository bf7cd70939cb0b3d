// edit's text file: made new in the user's temporary folder (GetTempPathW:
// %TMP%, else %TEMP%, else the user's profile), with random letters in its
// name, and removed at the end of the run unless it is to be kept.
#include "os/text_file.h"

#include <cstring>

#include "console/removals_at_exit.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "os/windows/system.h"

namespace os {
namespace {

char folder[kMaxPathLength];
char path[kMaxPathLength];
bool kept = false;

}  // namespace

namespace windows {

void fillRandomLetters(char* letters, int count) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < count; ++i) {
        unsigned int value = 0;
        rand_s(&value);
        letters[i] = kLetters[value % (sizeof kLetters - 1)];
    }
}

}  // namespace windows

namespace {

// At the end of the run, unless it is to be kept.
void removeTextFile() {
    if (path[0] == '\0' || kept) return;
    wchar_t wide[windows::kWidePathRoom];
    if (windows::widen(path, wide) == 0) DeleteFileW(wide);
}

}  // namespace

uint16_t takeTemporaryFolder() {
    wchar_t wide[windows::kWidePathRoom];
    const DWORD length = GetTempPathW(windows::kWidePathRoom, wide);
    if (length == 0) return windows::lastError();
    if (length >= windows::kWidePathRoom || !windows::narrow(wide, folder, sizeof folder)) {
        return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    return 0;
}

HandleResult createTextFile(const char* listName) {
    static constexpr char kPrefix[] = "protocol-editor-";
    static constexpr char kSuffix[] = ".txt";
    const size_t folderLength = strlen(folder);
    const size_t nameLength = strlen(listName);
    if (folderLength + sizeof kPrefix + nameLength + 8 + sizeof kSuffix > sizeof path) {
        return {kNoFile, windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE)};
    }
    char formed[kMaxPathLength];
    char* at = formed;
    memcpy(at, folder, folderLength);
    at += folderLength;
    memcpy(at, kPrefix, sizeof kPrefix - 1);
    at += sizeof kPrefix - 1;
    memcpy(at, listName, nameLength);
    at += nameLength;
    *at++ = '.';
    windows::fillRandomLetters(at, 6);
    at += 6;
    memcpy(at, kSuffix, sizeof kSuffix);
    // Named from here on, also where it cannot be made, for the message;
    // removed at the end only once it is made.
    memcpy(path, formed, sizeof formed);
    wchar_t wide[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(formed, wide)) return {kNoFile, error};
    // The operator's editor opens it too, and may put a new file in its place.
    const HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {kNoFile, windows::lastError()};
    console::removeAtExit(removeTextFile);
    return windows::holdHandle(handle, false);
}

const char* textFilePath() { return path; }

HandleResult openTextFile() { return windows::openRegular(path, true); }

void keepTextFile() { kept = true; }

}  // namespace os
