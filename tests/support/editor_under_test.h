// The editor that the end-to-end tests run. By default it is this build's
// own (EDITOR_PATH); the setting EDITOR_UNDER_TEST in the test process's
// environment names another, for the same cases run against a build for
// another architecture:
//
//   EDITOR_UNDER_TEST='qemu-aarch64 -L /usr/aarch64-linux-gnu /path/to/protocol-editor'
//
// Its words, split at blanks, are the command that starts the editor: a
// runner and its options, if any, then the editor's path (the last word).
// A runner named without a folder is looked for on PATH.
//
// SANITIZED_EDITOR=/path/to/protocol-editor names this source's editor built
// with the sanitizers for this machine: the sanitized tree of make test runs
// the plain tree's end-to-end cases against its editor so. The tools of this
// build look into it as into their own; valgrind cannot count its
// allocations (editorIsSanitized).
#pragma once

#include <string>
#include <vector>

#include "os/windows/error_words.h"

// The words that start the editor under test, its arguments to follow.
const std::vector<std::string>& editorCommand();

// The editor's own path: the last word of editorCommand().
const std::string& editorProgram();

// "" when the editor under test is this build's own. Otherwise why a case
// that looks into the editor's process with a tool of this build (the
// failure injector, valgrind's counts, strace's log) means something else
// there: `tool` says which tool, for the reason.
std::string whyNotThisBuildsEditor(const std::string& tool);

// True when the editor under test is built with the sanitizers (of this
// tree, or named by SANITIZED_EDITOR). Test code asks this, not the
// build's EDITOR_SANITIZED, which the end-to-end binary of the plain tree
// does not have.
bool editorIsSanitized();

// Skips the case, with the reason, where the editor under test is not this
// build's own.
#define SKIP_UNLESS_THIS_BUILDS_EDITOR(tool)                                          \
    if (const std::string whyNot = whyNotThisBuildsEditor(tool); !whyNot.empty()) \
    GTEST_SKIP() << whyNot

// True when the editor under test is the Windows build (a program whose
// name ends in ".exe", run by wine64: tests/wine_stage.cmake).
bool editorIsWindowsBuild();

// Skips the case, with the reason, where the editor under test is the
// Windows build under wine: `what` says what the case looks at that has no
// meaning there (a terminal's bytes, a Linux file's metadata, a signal).
#define SKIP_FOR_THE_WINDOWS_BUILD(what) \
    if (editorIsWindowsBuild())          \
    GTEST_SKIP() << "the editor under test is the Windows build under wine64, where " << what

// Skips a case of the Windows build's own where the editor under test is
// another: the windows/cases groups of make test run it.
#define SKIP_UNLESS_THE_WINDOWS_BUILD()                                                                   \
    if (!editorIsWindowsBuild())                                                                          \
    GTEST_SKIP() << "the editor under test is not the Windows build: the windows/cases groups run this " \
                    "case against it under wine64"

// True when `number`, as /proc/<pid>/syscall shows it, is the editor's wait
// for the console (ppoll). A build for i386, run natively, makes its calls
// by the 32-bit numbers (ppoll, or ppoll_time64 with 64-bit times); under
// qemu-user the emulator's own call of this machine shows.
bool isConsoleWaitCall(long number);

// The words that the editor under test gives for a failure: `onLinux`, the
// Linux build's, or `onWindows`, the Windows build's, taken from the words
// of that build (os::windows::words, os/windows/error_words.h).
const char* reasonOfTheSystem(const char* onLinux, const char* onWindows);
namespace windowsWords = os::windows::words;

// Why the cases that skip themselves for the Windows build do so, where
// several share the reason.
inline constexpr char kOtherUsersUnderWine[] =
    "the editor runs as this user in this user's prefix: other users' permission bits mean nothing there";
inline constexpr char kStandardInputUnderWine[] =
    "standard input is never a folder, and a closed one is a handle of wine's own";
inline constexpr char kFileSizeLimitUnderWine[] = "a file-size limit (RLIMIT_FSIZE) is Linux's: Windows has none";
inline constexpr char kCaseRulesUnderWine[] = "a folder's names are one whatever their case: two spellings are one name";
inline constexpr char kSyscallUnderWine[] =
    "/proc/PID/syscall of a wine process shows wine's own calls, not the program's wait";
inline constexpr char kLinuxSpecialFile[] =
    "a FIFO, a socket or a device in a folder is a Linux file with no Windows kind "
    "(Windows' devices are refused by name)";
inline constexpr char kSignalsUnderWine[] =
    "a POSIX signal, sent to the editor or its child or set aside by it, is wine's: Windows has none";
inline constexpr char kTerminalUnderWine[] =
    "wine's console rewrites a terminal's bytes and answers a hang-up as wine does";
inline constexpr char kQuitSignalUnderWine[] =
    "Ctrl-\\ (SIGQUIT) is a POSIX signal that wine handles itself: a Windows console has no such key";
inline constexpr char kTerminationSignalUnderWine[] =
    "SIGTERM and SIGHUP are POSIX signals that wine handles itself: neither reaches the program as a "
    "console event (a closed console, a logoff or a shutdown)";
inline constexpr char kWaitUnseenUnderWine[] =
    "/proc shows wine's calls, not the program's wait for its input, and output to a file is collected "
    "until the run ends: nothing shows when the editor sits at the prompt";
inline constexpr char kSymbolicLinkUnderWine[] =
    "wine follows a symbolic link made on Linux as the file it leads to: the editor never sees a link "
    "(Windows' own links are reparse points, which it refuses)";
inline constexpr char kReadOnlyMountUnderWine[] =
    "wine answers a write to a read-only mount as to a file that may not be written (access denied), not as "
    "Windows answers one to a write-protected disk";
inline constexpr char kUnprivilegedUnderWine[] =
    "wine runs only as the owner of its prefix: the editor cannot be started as user nobody";

// An operator's editor that changes nothing and exits with 0: true, or for
// the Windows build cmd's rem (the text file's path follows as a remark).
inline const char* editorThatChangesNothing() { return editorIsWindowsBuild() ? "cmd /c rem" : "true"; }

// The folder of journals of the Windows build under wine,
// %LOCALAPPDATA%\protocol-editor of the prefix's user (wine sets
// LOCALAPPDATA from the prefix whatever the environment says), as Linux
// names it: made if missing; "" where the prefix has no such folder.
std::string windowsFolderOfJournals();

// A Linux path as the Windows build names it under wine: the root of the
// Linux file system is drive Z, the folders those of the real path.
std::string windowsPathOf(const std::string& linuxPath);
