/*
 * Settles from the environment which editor the end-to-end tests start, and answers questions
 * about it. The command comes from EDITOR_UNDER_TEST, else from SANITIZED_EDITOR, else from
 * EDITOR_PATH, and the program's path, its Windows check and its ELF machine follow from the last
 * word. The command and the machine check are worked out once and kept, while the settings are
 * read anew at each call, so the environment must be settled before the first question.
 */
#include "support/editor_under_test.h"

#include <elf.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/child_process.h"

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The value of an environment setting, or nullptr when it is unset or blank.
const char* settingOf(const char* name) {
    const char* value = std::getenv(name);
    // A value of blanks counts as unset, so the words split from a setting are never an empty
    // list, and front() and back() on them are valid.
    return value != nullptr && !wordsOf(value).empty() ? value : nullptr;
}

const char* setting() { return settingOf("EDITOR_UNDER_TEST"); }

// The ELF machine of the editor's file; EM_NONE when it cannot be read.
int editorMachine() {
    std::ifstream file(editorProgram(), std::ios::binary);
    Elf32_Ehdr header{};  // e_machine lies at the same place in both classes
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return EM_NONE;
    return header.e_machine;
}

}  // namespace

const std::vector<std::string>& editorCommand() {
    static const std::vector<std::string> command = [] {
        if (setting() == nullptr) {
            const char* sanitized = settingOf("SANITIZED_EDITOR");
            // This path is taken whole, not split at blanks, so the command is then one word with
            // no runner.
            return std::vector<std::string>{sanitized != nullptr ? sanitized : EDITOR_PATH};
        }
        std::vector<std::string> words = wordsOf(setting());
        // The launcher starts a program by its path: a runner named alone
        // is looked for on PATH.
        if (words.front().find('/') == std::string::npos && !findProgram(words.front()).empty()) {
            // With "qemu-aarch64 -L /lib /x/editor" only the first word becomes a full path; a
            // runner not found on PATH stays as written.
            words.front() = findProgram(words.front());
        }
        return words;
    }();
    return command;
}

const std::string& editorProgram() { return editorCommand().back(); }

std::string whyNotThisBuildsEditor(const std::string& tool) {
    if (setting() == nullptr) return "";
    return "the editor under test is another build (EDITOR_UNDER_TEST=" + std::string(setting()) + "): " + tool +
           " of this build does not look into it";
}

bool editorIsSanitized() {
#if defined(EDITOR_SANITIZED)
    return true;
#else
    // EDITOR_UNDER_TEST wins here as it does in editorCommand(): SANITIZED_EDITOR counts only when
    // it names the editor that is run.
    return setting() == nullptr && settingOf("SANITIZED_EDITOR") != nullptr;
#endif
}

bool editorIsWindowsBuild() {
    const std::string& program = editorProgram();
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

const char* reasonOfTheSystem(const char* onLinux, const char* onWindows) {
    return editorIsWindowsBuild() ? onWindows : onLinux;
}

bool isConsoleWaitCall(long number) {
    // The i386 numbers of ppoll and ppoll_time64.
    static const bool i386 = editorMachine() == EM_386;
    if (i386) return number == 309 || number == 414;
    return number == SYS_ppoll;
}

std::string windowsFolderOfJournals() {
    const char* prefix = getenv("WINEPREFIX");
    const passwd* user = getpwuid(geteuid());
    if (prefix == nullptr || user == nullptr) return "";
    const std::string local = std::string(prefix) + "/drive_c/users/" + user->pw_name + "/AppData/Local";
    struct stat status {};
    if (stat(local.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return "";
    const std::string folder = local + "/protocol-editor";
    // The folder is often there already, and mkdir's failure on it does no harm.
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string windowsPathOf(const std::string& linuxPath) {
    const std::string::size_type slash = linuxPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : linuxPath.substr(0, slash);
    char* real = realpath(folder.c_str(), nullptr);
    // Only the folder is resolved, so the file itself need not exist. Without a slash, npos + 1
    // wraps to 0 and the whole text is the name.
    std::string path = "Z:" + std::string(real != nullptr ? real : "?") + "/" + linuxPath.substr(slash + 1);
    free(real);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
