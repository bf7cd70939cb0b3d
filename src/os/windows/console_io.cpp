// The standard streams. A console is read and written through its
// wide-character calls, whatever its code page: the layer above hands over
// and takes UTF-8 there, which it translates with the program's own code
// page 437 table, as at a UTF-8 terminal on Linux. The console's code page
// is never changed (a killed editor would leave it changed). Everything
// else (pipes, files, the NUL device) passes its bytes unchanged: no C
// run-time text mode is between the program and its streams.
#include "os/console_io.h"

#include "os/process.h"
#include "os/windows/system.h"

namespace os {
namespace {

using windows::lastError;

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// What a console read gave that the caller had no room for yet, in UTF-8.
uint8_t pending[1024];
int pendingFrom = 0;
int pendingTo = 0;

// Reads one line (or what the console gives) into `pending` as UTF-8, with
// its CR LF as the LF that a terminal gives. A line that begins with Ctrl-Z
// is the end of the input, as at a DOS prompt. Returns the error number.
uint16_t readConsoleLine(HANDLE handle) {
    wchar_t wide[256];
    DWORD got = 0;
    if (ReadConsoleW(handle, wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]), &got, nullptr) == 0) {
        return lastError();
    }
    if (got > 0 && wide[0] == 0x1A) got = 0;
    DWORD kept = 0;
    for (DWORD i = 0; i < got; ++i) {
        if (wide[i] == L'\r' && i + 1 < got && wide[i + 1] == L'\n') continue;
        wide[kept++] = wide[i];
    }
    const int bytes = kept == 0 ? 0
                                : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(kept),
                                                      reinterpret_cast<char*>(pending), sizeof pending, nullptr, nullptr);
    pendingFrom = 0;
    pendingTo = bytes;
    return 0;
}

Result readFromConsole(HANDLE handle, void* buffer, size_t size) {
    if (pendingFrom == pendingTo) {
        if (const uint16_t error = readConsoleLine(handle)) return {0, error};
    }
    int32_t count = 0;
    auto* into = static_cast<uint8_t*>(buffer);
    while (pendingFrom < pendingTo && static_cast<size_t>(count) < size) into[count++] = pending[pendingFrom++];
    return {count, 0};
}

Result readFromOther(HANDLE handle, void* buffer, size_t size) {
    DWORD got = 0;
    const DWORD asked = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (ReadFile(handle, buffer, asked, &got, nullptr) != 0) return {static_cast<int32_t>(got), 0};
    // A pipe whose writer is gone is the end of the input.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
    return {0, windows::errorNumberOf(error)};
}

// UTF-8 that a write ended part-way through a character: its first bytes,
// put before the next write's.
uint8_t unfinished[4];
int unfinishedLength = 0;

int utf8Length(uint8_t lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

uint16_t writeWide(HANDLE handle, const uint8_t* bytes, int length) {
    wchar_t wide[512];
    const int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes), length, wide, 512);
    DWORD done = 0;
    for (int at = 0; at < count; at += static_cast<int>(done)) {
        if (WriteConsoleW(handle, wide + at, static_cast<DWORD>(count - at), &done, nullptr) == 0) return lastError();
    }
    return 0;
}

// Writes UTF-8 to a console as its characters, in pieces that end on a
// character's boundary.
uint16_t writeToConsole(HANDLE handle, const uint8_t* bytes, size_t size) {
    uint8_t piece[256];
    int filled = 0;
    for (int i = 0; i < unfinishedLength; ++i) piece[filled++] = unfinished[i];
    unfinishedLength = 0;
    size_t at = 0;
    while (at < size) {
        const int length = utf8Length(bytes[at]);
        if (at + static_cast<size_t>(length) > size) {
            while (at < size) unfinished[unfinishedLength++] = bytes[at++];
            break;
        }
        if (filled + length > static_cast<int>(sizeof piece)) {
            if (const uint16_t error = writeWide(handle, piece, filled)) return error;
            filled = 0;
        }
        for (int i = 0; i < length; ++i) piece[filled++] = bytes[at++];
    }
    return filled > 0 ? writeWide(handle, piece, filled) : uint16_t{0};
}

}  // namespace

StreamKind streamKind(FileHandle stream) {
    const HANDLE handle = windows::handleOf(stream);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_DISK) return StreamKind::regularFile;
    if (isConsole(handle)) return StreamKind::terminal;
    return StreamKind::otherDevice;
}

FileHandle standardInput() { return FileHandle{0}; }
FileHandle standardOutput() { return FileHandle{1}; }
FileHandle standardError() { return FileHandle{2}; }

// The console is read and written in UTF-16 here, carried as UTF-8 above.
bool localeIsUtf8() { return true; }

// Windows names no locale "language_TERRITORY.codeset": no name says UTF-8
// here, and none needs to, since the console is always read and written in
// UTF-16.
bool localeNameIsUtf8(const char* /*name*/) { return false; }

Result readConsole(FileHandle stream, void* buffer, size_t size) {
    const HANDLE handle = windows::handleOf(stream);
    if (const uint16_t stop = stopRequested()) return {0, stop};
    const bool console = isConsole(handle);
    // Input already read and held here needs no wait.
    if (!console || pendingFrom == pendingTo) windows::setWaiting(windows::Waiting::forConsole);
    if (const uint16_t stop = stopRequested()) {
        windows::setWaiting(windows::Waiting::no);
        return {0, stop};
    }
    const Result read = console ? readFromConsole(handle, buffer, size) : readFromOther(handle, buffer, size);
    windows::setWaiting(windows::Waiting::no);
    // Input already there (a script's answers, a file) must not carry the
    // run past a stop request that came meanwhile.
    if (const uint16_t stop = stopRequested()) return {0, stop};
    return read;
}

Result writeConsole(FileHandle stream, const void* bytes, size_t size, StreamKind kind, Wait wait) {
    const HANDLE handle = windows::handleOf(stream);
    const auto* next = static_cast<const uint8_t*>(bytes);
    if (kind == StreamKind::terminal && isConsole(handle)) {
        const uint16_t error = writeToConsole(handle, next, size);
        return {error == 0 ? static_cast<int32_t>(size) : 0, error};
    }
    const bool interruptible = kind != StreamKind::regularFile && wait == Wait::interruptible;
    size_t written = 0;
    while (written < size) {
        if (interruptible) {
            if (const uint16_t stop = stopRequested()) return {static_cast<int32_t>(written), stop};
            windows::setWaiting(windows::Waiting::forConsole);
        }
        DWORD put = 0;
        const BOOL wrote = WriteFile(handle, next + written, static_cast<DWORD>(size - written), &put, nullptr);
        const DWORD error = GetLastError();
        windows::setWaiting(windows::Waiting::no);
        if (wrote == 0) return {static_cast<int32_t>(written), windows::errorNumberOf(error)};
        written += put;
        if (kind == StreamKind::regularFile) break;  // the caller judges a short write
    }
    return {static_cast<int32_t>(written), 0};
}

void writeByteDirect(FileHandle stream, uint8_t byte) {
    DWORD put = 0;
    WriteFile(windows::handleOf(stream), &byte, 1, &put, nullptr);
}

}  // namespace os
