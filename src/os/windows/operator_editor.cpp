// The operator's own text editor: %VISUAL%, else %EDITOR%, else notepad,
// started by CreateProcessW with the text file's path as one more argument,
// quoted as the C run-time reads its command line (a batch file through
// cmd, which reads it otherwise), and waited for.
#include "os/operator_editor.h"

#include <cstring>

#include "os/error_numbers.h"
#include "os/process.h"
#include "os/windows/system.h"

namespace os {
namespace {

char chosen[4096];
wchar_t callersFolder[windows::kWidePathRoom];

// Appends `argument` to `line` (of `room` characters) as one argument in the
// C run-time's quoting: in quotes, a quote escaped by a backslash, and the
// backslashes before a quote or the closing quote doubled.
bool appendQuoted(wchar_t* line, size_t& used, size_t room, const wchar_t* argument) {
    auto put = [&](wchar_t c) {
        if (used + 1 >= room) return false;
        line[used++] = c;
        return true;
    };
    if (!put(L' ') || !put(L'"')) return false;
    for (const wchar_t* at = argument;; ++at) {
        size_t backslashes = 0;
        while (*at == L'\\') {
            ++backslashes;
            ++at;
        }
        const bool beforeQuote = *at == L'"' || *at == L'\0';
        for (size_t i = 0; i < (beforeQuote ? 2 * backslashes : backslashes); ++i) {
            if (!put(L'\\')) return false;
        }
        if (*at == L'\0') break;
        if (*at == L'"' && !put(L'\\')) return false;
        if (!put(*at)) return false;
    }
    if (!put(L'"')) return false;
    line[used] = L'\0';
    return true;
}

// True when the program of `command` (its first word, quoted or not, as
// the C run-time splits a command line) is a batch file, which Windows runs
// through cmd.
bool runsABatchFile(const wchar_t* command) {
    const wchar_t* start = command;
    while (*start == L' ' || *start == L'\t') ++start;
    const wchar_t* end = start;
    if (*start == L'"') {
        ++start;
        end = start;
        while (*end != L'\0' && *end != L'"') ++end;
    } else {
        while (*end != L'\0' && *end != L' ' && *end != L'\t') ++end;
    }
    if (end - start < 4) return false;
    return _wcsnicmp(end - 4, L".bat", 4) == 0 || _wcsnicmp(end - 4, L".cmd", 4) == 0;
}

// A batch editor: cmd, which expands % and splits at & even inside quotes
// of a command line spliced together, gets the path in a variable that it
// expands once, inside quotes, so that no letter of the path runs anything.
constexpr wchar_t kPathVariable[] = L"PROTOCOL_EDITOR_TEXT";

bool formBatchLine(wchar_t* line, size_t room, const wchar_t* command, const wchar_t* path) {
    if (SetEnvironmentVariableW(kPathVariable, path) == 0) return false;
    static constexpr wchar_t kBefore[] = L"cmd.exe /d /v:off /s /c \"";
    static constexpr wchar_t kAfter[] = L" \"%PROTOCOL_EDITOR_TEXT%\"\"";
    const size_t needed = wcslen(kBefore) + wcslen(command) + wcslen(kAfter) + 1;
    if (needed > room) return false;
    wcscpy(line, kBefore);
    wcscat(line, command);
    wcscat(line, kAfter);
    return true;
}

}  // namespace

const char* chosenEditor() {
    static constexpr const wchar_t* kVariables[] = {L"VISUAL", L"EDITOR"};
    wchar_t value[2048];
    for (const wchar_t* variable : kVariables) {
        const DWORD length = GetEnvironmentVariableW(variable, value, 2048);
        if (length > 0 && length < 2048 && windows::narrow(value, chosen, sizeof chosen)) return chosen;
    }
    return "notepad";
}

uint16_t keepCallersFolder() {
    const DWORD length = GetCurrentDirectoryW(windows::kWidePathRoom, callersFolder);
    if (length == 0) return windows::lastError();
    return length < windows::kWidePathRoom ? uint16_t{0} : windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
}

uint16_t runEditor(const char* command, const char* path, EditorEnd& end) {
    static wchar_t line[32768];
    wchar_t widePath[windows::kWidePathRoom];
    if (const uint16_t error = windows::widen(command, line, 32768)) return error;
    if (const uint16_t error = windows::widen(path, widePath)) return error;
    if (runsABatchFile(line)) {
        static wchar_t batchLine[32768];
        if (!formBatchLine(batchLine, 32768, line, widePath)) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
        wcscpy(line, batchLine);
    } else {
        size_t used = wcslen(line);
        if (!appendQuoted(line, used, 32768, widePath)) return windows::errorNumberOf(ERROR_FILENAME_EXCED_RANGE);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const wchar_t* folder = callersFolder[0] != L'\0' ? callersFolder : nullptr;
    if (CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &started) == 0) {
        return windows::lastError();
    }
    CloseHandle(started.hThread);
    windows::setWaiting(windows::Waiting::forEditor);
    WaitForSingleObject(started.hProcess, INFINITE);
    windows::setWaiting(windows::Waiting::no);
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    end = terminationArrived() ? EditorEnd{EditorEnd::Kind::terminated, 0}
                               : EditorEnd{EditorEnd::Kind::exited, static_cast<int>(status)};
    return 0;
}

// The editor's own program is started, with no shell between.
const char* editorStarter(const char* command) { return command; }

}  // namespace os
