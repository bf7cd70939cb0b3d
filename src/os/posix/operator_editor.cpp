#include "os/operator_editor.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "os/posix/internal.h"

namespace os {
namespace {

// Every editor command runs through the shell, as a variable of its script.
constexpr char kShell[] = "/bin/sh";

// $1 is the folder the editor runs in, $2 its command line, the rest the
// files. `exec` makes the editor the very process this one waits for, so
// that a hang-up passed on reaches it and not a shell in between. (The
// folder is entered by the shell: a change of folder for posix_spawn would
// cost an allocation.)
constexpr char kScript[] = "cd -P -- \"$1\" || exit; editor=$2; shift 2; eval \"exec $editor \\\"\\$@\\\"\"";
// The shell's name in its own messages ("protocol-editor: 1: vim: not found").
constexpr char kShellName[] = "protocol-editor";

constexpr int kInterrupts[] = {SIGINT, SIGQUIT};

const char* setValue(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// True when a program of this name is on PATH: a regular file that may be
// run.
bool onPath(const char* program) {
    const char* folders = getenv("PATH");
    if (folders == nullptr) return false;
    char candidate[PATH_MAX];
    const size_t programLength = strlen(program);
    for (const char* start = folders;; ) {
        const char* colon = strchr(start, ':');
        const size_t folderLength = colon != nullptr ? static_cast<size_t>(colon - start) : strlen(start);
        if (folderLength + 1 + programLength < sizeof candidate) {
            // An empty part of PATH is the current folder.
            size_t length = 0;
            if (folderLength == 0) candidate[length++] = '.';
            memcpy(candidate + length, start, folderLength);
            length += folderLength;
            candidate[length++] = '/';
            memcpy(candidate + length, program, programLength + 1);
            struct stat status {};
            if (stat(candidate, &status) == 0 && S_ISREG(status.st_mode) && access(candidate, X_OK) == 0) return true;
        }
        if (colon == nullptr) return false;
        start = colon + 1;
    }
}

void noteChildEnd(int) {}

// The folder the editor runs in: the caller's, "." until it is kept.
char callersFolder[PATH_MAX] = ".";

// Ctrl-C and Ctrl-\ belong to the editor while it runs: this process
// ignores them (one that comes is dropped, not held for later) and puts
// back what it had afterwards.
struct InterruptsSetAside {
    struct sigaction saved[2];
};

void setInterruptsAside(InterruptsSetAside& aside) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kInterrupts[i], &ignore, &aside.saved[i]);
}

// Linux keeps an ignored signal pending while it is blocked, as these are
// outside console waits: one that came while the editor ran but found this
// process between waits would reach the handler once it is back. It was the
// editor's, and is dropped before the handlers return.
void dropPendingInterrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signalNumber : kInterrupts) sigaddset(&interrupts, signalNumber);
    const timespec noTime{0, 0};
    while (sigtimedwait(&interrupts, nullptr, &noTime) > 0) {
    }
}

void restoreInterrupts(const InterruptsSetAside& aside) {
    dropPendingInterrupts();
    for (int i = 0; i < 2; ++i) sigaction(kInterrupts[i], &aside.saved[i], nullptr);
}

// The child's signals: none blocked; at their defaults those that this
// process ignores for its own ends (a broken pipe, the file-size limit,
// Ctrl-C and Ctrl-\ while the editor runs). Those it catches are at their
// defaults after the exec anyway, and one ignored when this process
// started (nohup) stays ignored.
void describeChildSignals(posix_spawnattr_t& attributes, const InterruptsSetAside& aside) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    for (int i = 0; i < 2; ++i) {
        if (aside.saved[i].sa_handler != SIG_IGN) sigaddset(&defaults, kInterrupts[i]);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

uint16_t startEditor(const char* command, const char* path, char* const* environment, const InterruptsSetAside& aside,
                     pid_t& child) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    describeChildSignals(attributes, aside);
    char* const arguments[] = {const_cast<char*>("sh"),       const_cast<char*>("-c"),    const_cast<char*>(kScript),
                               const_cast<char*>(kShellName), callersFolder,              const_cast<char*>(command),
                               const_cast<char*>(path),       nullptr};
    const int error = posix_spawn(&child, kShell, nullptr, &attributes, arguments, environment);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? 0 : internal::errorNumberOf(error);
}

EditorEnd endOf(int status) {
    if (WIFSIGNALED(status)) return {EditorEnd::Kind::killed, WTERMSIG(status)};
    return {EditorEnd::Kind::exited, WEXITSTATUS(status)};
}

// True once the child has ended, its status in `status`.
bool reaped(pid_t child, int& status, int options) {
    for (;;) {
        const pid_t got = waitpid(child, &status, options);
        if (got == child) return true;
        if (got == 0) return false;
        if (errno != EINTR) {
            status = 0;  // not ours to wait for any more: counts as ended
            return true;
        }
    }
}

// Waits with the child's end (SIGCHLD) and a hang-up or a kill let in; the
// editor's own Ctrl-Cs are ignored meanwhile.
EditorEnd waitFor(pid_t child) {
    sigset_t waitMask = internal::consoleWaitMask();
    sigdelset(&waitMask, SIGCHLD);
    int status = 0;
    while (!reaped(child, status, WNOHANG)) {
        const int terminating = internal::arrivedTermination();
        if (terminating != 0) {
            kill(child, terminating);
            kill(child, SIGCONT);  // a stopped editor ends as well
            reaped(child, status, 0);
            return {EditorEnd::Kind::terminated, terminating};
        }
        sigsuspend(&waitMask);
    }
    return endOf(status);
}

}  // namespace

uint16_t keepCallersFolder() { return getcwd(callersFolder, sizeof callersFolder) != nullptr ? 0 : internal::lastError(); }

const char* chosenEditor() {
    if (const char* visual = setValue("VISUAL")) return visual;
    if (const char* editor = setValue("EDITOR")) return editor;
    return onPath("editor") ? "editor" : "vi";
}

uint16_t runEditor(const char* command, const char* path, EditorEnd& end) {
    // The child's end is held back until the wait lets it in, so that it
    // cannot come between a look and the wait.
    sigset_t childEnd;
    sigemptyset(&childEnd);
    sigaddset(&childEnd, SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &childEnd, &before);
    struct sigaction noted {};
    noted.sa_handler = noteChildEnd;
    sigemptyset(&noted.sa_mask);
    struct sigaction savedChildEnd {};
    sigaction(SIGCHLD, &noted, &savedChildEnd);

    InterruptsSetAside aside;
    setInterruptsAside(aside);
    pid_t child = -1;
    const uint16_t error = startEditor(command, path, environ, aside, child);
    if (error == 0) end = waitFor(child);
    restoreInterrupts(aside);
    sigaction(SIGCHLD, &savedChildEnd, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return error;
}

const char* editorStarter(const char*) { return kShell; }

}  // namespace os
