/*
 * Runs the editor in a child process with its own mounts, pid namespace or user, and talks to it
 * through two pipes. The constructor forks, the child sets itself apart, drops root and executes
 * the editor, and the parent sends the first input. A test may then alternate waitForOutput and
 * send, and calls finish to end the input and collect the result. Without finish, the destructor
 * kills the child and reaps it.
 */
#include "support/separate_editor.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as waiting without end.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

[[noreturn]] void childFails(const char* what) {
    dprintf(2, "separate editor: %s: %s\n", what, strerror(errno));
    // _exit, not exit: exit would run the static destructors inherited from the parent and remove
    // the test process's temporary folder.
    _exit(121);
}

// In the child: the namespaces and the bind mount. Returns "" or what failed.
const char* setApart(const Apart& apart) {
    if (!apart.bindSource.empty()) {
        if (unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS)";
        // Where "/" is shared, a mount made in the new namespace would spread back to the machine;
        // making the whole tree private keeps the bind mount in here.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount(MS_PRIVATE)";
        if (mount(apart.bindSource.c_str(), apart.bindTarget.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return "mount(MS_BIND)";
        }
    }
    // This does not move the calling process; only its next child enters the new namespace, as
    // process 1.
    if (apart.ownPidNamespace && unshare(CLONE_NEWPID) != 0) return "unshare(CLONE_NEWPID)";
    return "";
}

void becomeUser(const Apart& apart) {
    if (!apart.asUser) return;
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (setgroups(apart.groups.size(), apart.groups.data()) != 0 || setgid(apart.group) != 0 ||
        setuid(apart.user) != 0) {
        childFails("drop root");
    }
}

// The first process of a new pid namespace must be a fresh child; the child
// in between ends as the editor ended.
[[noreturn]] void runAsFirstProcess(const HostFolder& host, const RunOptions& options,
                                    const EditorEnvironment& environment, const Apart& apart) {
    const pid_t editor = fork();
    if (editor < 0) childFails("fork");
    if (editor == 0) {
        becomeUser(apart);
        execEditor(host, options, environment, "");
    }
    int status = 0;
    while (waitpid(editor, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        // Dies of the same signal as the editor, so that the parent's wait status shows it; the
        // default action is restored first, in case the signal was ignored or handled.
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
}

}  // namespace

std::string whyCannotSetApart(const Apart& apart) {
    if (apart.asUser && geteuid() != 0) return "the tests do not run as root and cannot become another user";
    int report[2];
    if (pipe(report) != 0) return "pipe";
    // The setup is tried for real in a throwaway child, because unshare would alter the test
    // process itself.
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const char* failed = setApart(apart);
        if (failed[0] != '\0') dprintf(report[1], "%s: %s", failed, strerror(errno));
        _exit(0);
    }
    // With the parent's writing end closed, read returns 0 when the child ends without a message,
    // instead of blocking.
    close(report[1]);
    char why[200] = {};
    [[maybe_unused]] const ssize_t got = read(report[0], why, sizeof why - 1);
    close(report[0]);
    waitpid(child, nullptr, 0);
    return why[0] == '\0' ? "" : "this machine does not allow " + std::string(why);
}

SeparateEditor::SeparateEditor(const HostFolder& host, const RunOptions& options, const Apart& apart)
    : options_(options) {
    RunOptions forEnvironment = options;
    forEnvironment.unprivileged = apart.asUser;  // a copy of the editor that any user may run
    const EditorEnvironment environment(forEnvironment);
    RunOptions forExec = options;
    forExec.unprivileged = false;  // the user is set here
    int inputPipe[2];
    int outputPipe[2];
    if (pipe2(inputPipe, O_CLOEXEC) != 0 || pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        // The copies at 0 and 1 survive exec, while the pipe's own descriptors close there.
        // Otherwise the editor would hold the writing end of its own input and never see it end.
        if (dup2(inputPipe[0], 0) < 0 || dup2(outputPipe[1], 1) < 0) _exit(120);
        const char* failed = setApart(apart);
        if (failed[0] != '\0') childFails(failed);
        if (apart.ownPidNamespace) runAsFirstProcess(host, forExec, environment, apart);
        becomeUser(apart);
        execEditor(host, forExec, environment, "");
    }
    close(inputPipe[0]);
    // Reading can reach the end of the output only when no writing end is left open here.
    close(outputPipe[1]);
    input_ = inputPipe[1];
    outputFd_ = outputPipe[0];
    send(options.input);
}

SeparateEditor::~SeparateEditor() {
    if (!finished_) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (outputFd_ >= 0) close(outputFd_);
}

// False means either a timeout or the end of the output; outputFd_ is -1 only after the latter.
bool SeparateEditor::readSome(int timeoutMs) {
    if (outputFd_ < 0) return false;
    pollfd ready{outputFd_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(outputFd_, chunk, sizeof chunk);
    if (got <= 0) {
        close(outputFd_);
        outputFd_ = -1;
        return false;
    }
    output_.append(chunk, static_cast<size_t>(got));
    return true;
}

bool SeparateEditor::waitForOutput(const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t found = output_.find(text, searchFrom_);
        if (found != std::string::npos) {
            // The next search starts past this match, so waiting twice for the same prompt needs
            // two of them: with "Go? Go? ", the first wait for "Go? " leaves searchFrom_ at 4, the
            // second at 8.
            searchFrom_ = found + text.size();
            return true;
        }
        if (millisecondsLeft(deadline) == 0 || (!readSome(millisecondsLeft(deadline)) && outputFd_ < 0)) {
            return false;
        }
    }
}

void SeparateEditor::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t put = write(input_, bytes.data() + sent, bytes.size() - sent);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
    }
}

RunResult SeparateEditor::finish() {
    RunResult result;
    // End of input lets an editor that waits for another answer finish.
    if (input_ >= 0) close(input_);
    input_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    while (outputFd_ >= 0 && millisecondsLeft(deadline) > 0) readSome(millisecondsLeft(deadline));
    // The output is drained before this wait, as an editor blocked on a full pipe could not exit.
    awaitEditor(child_, options_, result);
    // Keeps the destructor from signalling a process that has already been waited for.
    finished_ = true;
    result.output = output_;
    return result;
}
