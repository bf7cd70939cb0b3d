// The stand-in editor of edit's end-to-end cases when they run against the
// Windows build under wine64 (tests/support/stand_in_editor.h). Their
// stand-ins are shell scripts; wine starts a Linux program, but gives no
// handle that a Windows program could wait for, nor its exit status. Copied
// beside a script as NAME.exe, this program runs the script NAME with its
// own arguments, each Windows path among them turned into the Linux path
// that the script can open, and waits for the file NAME.status, which the
// script's preamble makes at its end with its exit status in it; then it
// ends with that status.
#define WIN32_LEAN_AND_MEAN  // half of the compile is the whole of windows.h
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

using UnixNameOf = char*(CDECL*)(const wchar_t*);

bool isWindowsPath(const std::wstring& argument) {
    return argument.size() > 2 && iswalpha(argument[0]) && argument[1] == L':' && argument[2] == L'\\';
}

// The Linux path of `argument` where it is a Windows path, from wine's own
// mapping of its drives; any other argument as it is.
std::wstring linuxPathOf(const std::wstring& argument) {
    static const auto unixNameOf =
        reinterpret_cast<UnixNameOf>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!isWindowsPath(argument) || unixNameOf == nullptr) return argument;
    char* unixName = unixNameOf(argument.c_str());
    if (unixName == nullptr) return argument;
    wchar_t wide[32768];
    const int length = MultiByteToWideChar(CP_UTF8, 0, unixName, -1, wide, 32768);
    HeapFree(GetProcessHeap(), 0, unixName);
    return length > 0 ? std::wstring(wide) : argument;
}

// `argument` quoted as the command line of a new process is split.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L" \"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}  // namespace

int main() {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    if (length < 5 || length >= 32768) return 254;
    const std::wstring script(self, length - 4);  // without ".exe"
    const std::wstring statusFile = script + L".status";
    const std::wstring folder = script.substr(0, script.rfind(L'\\'));
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return 254;
    // Given the program's path, wine hands the whole command line to the
    // Linux program as its arguments.
    std::wstring line;
    for (int i = 1; i < count; ++i) appendQuoted(line, linuxPathOf(arguments[i]));

    DeleteFileW(statusFile.c_str());
    const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    if (change == INVALID_HANDLE_VALUE) return 254;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return 253;
    }
    // Woken by each name made in the folder; the timeout only covers a
    // notification that wine missed.
    while (GetFileAttributesW(statusFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        WaitForSingleObject(change, 1000);
        FindNextChangeNotification(change);
    }
    const HANDLE file = CreateFileW(statusFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    char status[16] = {};
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, status, sizeof status - 1, &got, nullptr)) return 254;
    CloseHandle(file);
    DeleteFileW(statusFile.c_str());
    return std::atoi(status);
}
