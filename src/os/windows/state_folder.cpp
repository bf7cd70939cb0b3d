// The user's folder of journals, %LOCALAPPDATA%\protocol-editor\: where a
// save in place keeps its journal when the list's folder takes no new names
// (this user may not make files in it). It is made where it is missing,
// inside %LOCALAPPDATA% (which must exist), owned by the user with a DACL
// of the user alone, and used only while it is a folder, no reparse point,
// whose owner is the user (or the administrators or the system) and which
// nobody else may write; otherwise the save goes in place without a journal.
//
// A journal there is named "<hash>.<12 random letters and digits>.journal"
// and carries the list's absolute path after itself, as the Linux build's
// journals in its state folder do (journal_image.h): the hash (of the path
// with the list's name in upper case) finds the candidates, the path inside
// decides whose journal it is. The path is the one Windows gives the open
// list (GetFinalPathNameByHandleW: the folders' and the name's own spelling,
// whichever spelling opened it).
#include <cstring>

#include "os/files.h"
#include "os/windows/system.h"
#include "store/file_names.h"
#include "store/journal_image.h"
#include "store/leftover_states.h"

namespace os::windows {
namespace {

namespace image = store::journal_image;
namespace names = store::names;

constexpr wchar_t kSubfolder[] = L"\\protocol-editor";
constexpr int kHashLength = names::kPathHashLength;

struct StatePaths {
    wchar_t folder[kWidePathRoom];          // the folder of journals
    char folderPath[kWidePathRoom];         // the same in UTF-8
    char list[image::kMaxRecordedPath + 1];  // the list's absolute path
    char prefix[kHashLength + 2];           // "<hash of the list's path>."
    char journal[kWidePathRoom];            // a journal there, by its whole path
};
StatePaths paths;

// A journal read there, with its path record.
uint8_t stateJournal[image::kMaxJournal + image::kMaxPathRecord + 1];
uint8_t fileNow[store::journal_layout::kMaxContent + 1];

// The folder's path into paths.folder; false where %LOCALAPPDATA% names no
// absolute path.
bool formFolderPath() {
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", paths.folder, kWidePathRoom);
    if (length == 0 || length + sizeof kSubfolder / sizeof kSubfolder[0] >= kWidePathRoom) return false;
    const bool absolute = (length >= 3 && paths.folder[1] == L':' && paths.folder[2] == L'\\') ||
                          (paths.folder[0] == L'\\' && paths.folder[1] == L'\\');
    if (!absolute) return false;
    DWORD end = length;
    while (end > 3 && paths.folder[end - 1] == L'\\') --end;
    wcscpy(paths.folder + end, kSubfolder);
    return narrow(paths.folder, paths.folderPath, sizeof paths.folderPath);
}

// True when the folder is one of this user's that nobody else may write.
bool isUsable() {
    const HANDLE folder = CreateFileW(paths.folder, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool usable = GetFileInformationByHandle(folder, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                        trustOf(folder, INVALID_HANDLE_VALUE).trusted;
    CloseHandle(folder);
    return usable;
}

// The folder found (and made where it is missing, for a journal).
bool findFolder(bool forAJournal) {
    if (!formFolderPath()) return false;
    if (forAJournal && CreateDirectoryW(paths.folder, privateToThisUser()) == 0 &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    return isUsable();
}

// The list's absolute path `final` (as GetFinalPathNameByHandleW gives it)
// into paths.list, and the start of its journals' names into paths.prefix.
bool formListPathFrom(wchar_t* final) {
    const wchar_t* start = final;
    // "\\?\C:\..." as C:\..., "\\?\UNC\server\..." as \\server\...
    if (wcsncmp(start, L"\\\\?\\UNC\\", 8) == 0) {
        start += 6;
        final[6] = L'\\';
    } else if (wcsncmp(start, L"\\\\?\\", 4) == 0) {
        start += 4;
    }
    if (!narrow(start, paths.list, sizeof paths.list)) return false;
    char folded[sizeof paths.list];
    const size_t total = strlen(paths.list);
    const char* name = strrchr(paths.list, '\\');
    const size_t nameAt = name == nullptr ? 0 : static_cast<size_t>(name - paths.list) + 1;
    for (size_t i = 0; i <= total; ++i) folded[i] = i < nameAt ? paths.list[i] : names::upperCase(paths.list[i]);
    names::formStateJournalPrefix(image::checksumOfPath(folded), paths.prefix);
    return true;
}

bool formListPath(HANDLE list) {
    wchar_t final[kWidePathRoom];
    const DWORD length = GetFinalPathNameByHandleW(list, final, kWidePathRoom, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length != 0 && length < kWidePathRoom && formListPathFrom(final);
}

// The same for the list `name` that is gone: its folder's path, and the
// name's last part in it.
bool formGoneListPath(const char* name) {
    wchar_t wide[kWidePathRoom];
    wchar_t full[kWidePathRoom];
    if (widen(name, wide) != 0) return false;
    const DWORD fullLength = GetFullPathNameW(wide, kWidePathRoom, full, nullptr);
    if (fullLength == 0 || fullLength >= kWidePathRoom) return false;
    wchar_t* const slash = wcsrchr(full, L'\\');
    if (slash == nullptr || slash[1] == L'\0') return false;
    wchar_t base[kWidePathRoom];
    wcscpy(base, slash + 1);
    slash[slash == full + 2 ? 1 : 0] = L'\0';  // "C:\" keeps its backslash
    const HANDLE folder = CreateFileW(full, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    wchar_t final[kWidePathRoom];
    const DWORD length = GetFinalPathNameByHandleW(folder, final, kWidePathRoom, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(folder);
    if (length == 0 || length + 1 + wcslen(base) >= kWidePathRoom) return false;
    if (final[length - 1] != L'\\') wcscat(final, L"\\");
    wcscat(final, base);
    return formListPathFrom(final);
}

// True when the path a journal records is the list's: the same, or its name
// in another case (Windows opens any spelling of it as the same file).
bool namesTheList(const uint8_t* recorded, int32_t length) {
    const size_t listLength = strlen(paths.list);
    if (static_cast<size_t>(length) != listLength) return false;
    const char* name = strrchr(paths.list, '\\');
    const size_t nameAt = name == nullptr ? 0 : static_cast<size_t>(name - paths.list) + 1;
    return memcmp(recorded, paths.list, nameAt) == 0 &&
           names::sameInAnyCase(reinterpret_cast<const char*>(recorded) + nameAt, paths.list + nameAt, listLength - nameAt);
}

struct StateLook {
    bool ofThisList;
    JournalVerdict verdict;
    uint32_t owner;
};

// What the journal at paths.journal is worth for `list`; ofThisList false
// for another list's, or one that cannot be looked at or is in use.
StateLook judge(HANDLE list) {
    StateLook look{false, JournalVerdict::foreign, 0};
    wchar_t wide[kWidePathRoom];
    if (widen(paths.journal, wide) != 0) return look;
    // A live editor holds its journal shared with nobody.
    const HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return look;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = isUnheld(handle) && GetFileInformationByHandle(handle, &information) != 0 &&
                         (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    const Trust trust = regular ? trustOf(handle, INVALID_HANDLE_VALUE) : Trust{false, false, 0};
    const bool trusted = regular && information.nNumberOfLinks == 1 && trust.trusted;
    look.owner = trust.owner;
    const Result got = regular ? readFromStart(handle, stateJournal, sizeof stateJournal) : Result{0, 1};
    CloseHandle(handle);
    if (got.error != 0 || got.value >= static_cast<int32_t>(sizeof stateJournal)) return look;
    int32_t pathLength = 0;
    const uint8_t* path = image::recordedPath(stateJournal, got.value, pathLength);
    if (path == nullptr) {
        // Cut short before its path was whole: its writer never touched a list.
        return {true, trusted ? JournalVerdict::incomplete : JournalVerdict::foreign, trust.owner};
    }
    if (!namesTheList(path, pathLength)) return look;
    look.ofThisList = true;
    if (!trusted) return look;
    const int32_t size = got.value - image::kPathFields - pathLength;
    if (!image::isComplete(stateJournal, size)) {
        look.verdict = store::journalWriteCanLeave(stateJournal, size) ? JournalVerdict::incomplete : JournalVerdict::foreign;
        return look;
    }
    const Result now = readFromStart(list, fileNow, sizeof fileNow);
    if (now.error == 0 && image::fileMatches(stateJournal, fileNow, now.value)) look.verdict = JournalVerdict::finishable;
    return look;
}

// Calls `each` with paths.journal at each journal in the folder of
// journals of the list whose journals' names start with paths.prefix.
void forEachStateJournal(void (*each)(void* context), void* context) {
    wchar_t pattern[kWidePathRoom];
    const size_t length = wcslen(paths.folder);
    if (length + 12 >= kWidePathRoom) return;
    wcscpy(pattern, paths.folder);
    wcscpy(pattern + length, L"\\*.journal");
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    const size_t folderLength = strlen(paths.folderPath);
    memcpy(paths.journal, paths.folderPath, folderLength);
    paths.journal[folderLength] = '\\';
    char* const name = paths.journal + folderLength + 1;
    do {
        if (narrow(entry.cFileName, name, sizeof paths.journal - folderLength - 1) &&
            names::isStateJournalName(name, paths.prefix)) {
            each(context);
        }
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
}

struct Visiting {
    HANDLE list;
    JournalVisitor visit;
    void* context;
};

void visitStateJournal(void* context) {
    const auto& visiting = *static_cast<Visiting*>(context);
    const StateLook look = judge(visiting.list);
    if (!look.ofThisList) return;
    const bool finishable = look.verdict == JournalVerdict::finishable;
    visiting.visit(visiting.context, FoundJournal{paths.journal, look.owner, look.verdict,
                                                  finishable ? image::newContentOf(stateJournal) : nullptr,
                                                  finishable ? image::newLengthOf(stateJournal) : 0});
}

// Removes the journal at paths.journal where it is this user's own
// (openOwnFileToRemove) and names the gone list.
void removeJournalOfTheGoneList(void*) {
    const HANDLE handle = openOwnFileToRemove(paths.journal);
    if (handle == INVALID_HANDLE_VALUE) return;
    const Result got = readFromStart(handle, stateJournal, sizeof stateJournal);
    int32_t pathLength = 0;
    const uint8_t* path = got.error == 0 && got.value < static_cast<int32_t>(sizeof stateJournal)
                              ? image::recordedPath(stateJournal, got.value, pathLength)
                              : nullptr;
    if (path != nullptr && namesTheList(path, pathLength)) removeWhenClosed(handle);
    CloseHandle(handle);
}

}  // namespace

void lookAtStateJournals(HANDLE list, JournalVisitor visit, void* context) {
    if (!formListPath(list) || !findFolder(false)) return;
    Visiting visiting{list, visit, context};
    forEachStateJournal(visitStateJournal, &visiting);
}

void removeStateJournalsOfAGoneList(const char* name) {
    if (formGoneListPath(name) && findFolder(false)) forEachStateJournal(removeJournalOfTheGoneList, nullptr);
}

HANDLE makeStateJournal(HANDLE list, char* journalPath, size_t room) {
    if (!formListPath(list) || !findFolder(true)) return INVALID_HANDLE_VALUE;
    const size_t folderLength = strlen(paths.folderPath);
    if (folderLength + 1 + names::kStateJournalNameLength + 1 > room) return INVALID_HANDLE_VALUE;
    memcpy(journalPath, paths.folderPath, folderLength);
    journalPath[folderLength] = '\\';
    char* const letters = names::formStateJournalName(journalPath + folderLength + 1, paths.prefix);
    if (letters == nullptr) return INVALID_HANDLE_VALUE;
    fillRandomLetters(letters, names::kRandomLength);
    wchar_t wide[kWidePathRoom];
    if (widen(journalPath, wide) != 0) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, privateToThisUser(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

const char* listPathForStateJournal() { return paths.list; }

}  // namespace os::windows
