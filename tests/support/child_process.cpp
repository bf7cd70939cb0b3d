/*
 * Starts child programs with posix_spawn, waits for them against a deadline and reports how they
 * ended. A ChildSpec becomes an argument list, an environment and a list of file actions before
 * the spawn, with child-setup put in front where needed. The process id and a pidfd then stand for
 * the child: the pidfd tells when it has ended, and the reaped flag keeps the process id from
 * being used after that. The shell runner and the probe for setting a child apart are built on the
 * same class and collect output in memory files.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/editor_under_test.h"
#include "support/host_folder.h"

extern char** environ;

namespace {

// Owns a posix_spawn file action list and attribute set.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Actions run in the child in the order they were added. The value kInherit matches neither test,
// so it adds no action and the descriptor stays as it is.
void placeDescriptor(posix_spawn_file_actions_t& actions, int from, int to) {
    if (from == ChildSpec::kClosed) posix_spawn_file_actions_addclose(&actions, to);
    if (from >= 0) posix_spawn_file_actions_adddup2(&actions, from, to);
}

// The pointers lead into the strings of `words`, so that vector must stay alive and unchanged
// until the spawn has returned. The null pointer at the end is what exec takes as the end of the
// list.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The command the child execs: child-setup first where it must set what
// posix_spawn cannot.
std::vector<std::string> spawnedCommand(const ChildSpec& spec) {
    // Without root rights the child cannot change its user, so the request is dropped and it runs
    // as the present user.
    const bool asNobody = spec.unprivileged && geteuid() == 0;
    const Apart& apart = spec.apart;
    // With nothing to set up, the program is started directly and child-setup never runs.
    if (!asNobody && spec.fileSizeLimit == RLIM_INFINITY && !apart.any()) return spec.command;
    std::vector<std::string> command{CHILD_SETUP_PATH};
    if (!spec.reachable.empty()) command.insert(command.end(), {"--reach", spec.reachable});
    if (!apart.bindSource.empty()) command.insert(command.end(), {"--bind", apart.bindSource, apart.bindTarget});
    if (apart.ownPidNamespace) command.push_back("--pid-namespace");
    if (asNobody) command.push_back("--nobody");
    if (apart.asUser) {
        std::string groups;
        for (const gid_t group : apart.groups) groups += (groups.empty() ? "" : ",") + std::to_string(group);
        // Groups 4 and 27 become the one word "4,27". An empty list is sent as "-", so that the
        // option still has a word after it.
        command.insert(command.end(), {"--user", std::to_string(apart.user), "--group", std::to_string(apart.group),
                                       "--groups", groups.empty() ? "-" : groups});
    }
    if (spec.fileSizeLimit != RLIM_INFINITY) {
        command.push_back("--file-size-limit");
        command.push_back(std::to_string(spec.fileSizeLimit));
    }
    // What follows this mark belongs to the program, even words that look like options of
    // child-setup.
    command.push_back("--");
    command.insert(command.end(), spec.command.begin(), spec.command.end());
    return command;
}

std::string firstLineOf(const std::string& path) {
    const std::string text = readWholeFile(path).value_or("?");
    return text.substr(0, text.find('\n'));
}

}  // namespace

Deadline deadlineIn(int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); }

// The time left is worked out anew after an interrupted poll, so signals do not stretch the
// deadline. A deadline already past is clamped to 0, which still looks at the descriptor once. A
// hang-up or error on it also counts as ready, since poll reports those unasked.
bool pollUntil(int fd, short events, Deadline deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

ChildProcess::ChildProcess(const ChildSpec& spec) {
    if (spec.command.empty()) throw std::invalid_argument("no command to start");
    program_ = spec.command.front();
    std::vector<std::string> command = spawnedCommand(spec);
    std::vector<std::string> environment;
    if (spec.inheritEnvironment) {
        for (char** setting = environ; *setting != nullptr; ++setting) environment.emplace_back(*setting);
    }
    // A setting added replaces one of the same name: getenv takes the first.
    for (const std::string& setting : spec.environment) {
        // The equals sign is kept in the name: "PATH=/bin" gives "PATH=", which does not match a
        // setting such as "PATHEXT=x".
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(environment, [&name](const std::string& found) { return found.starts_with(name); });
        environment.push_back(setting);
    }
    std::vector<char*> argv = pointersTo(command);
    std::vector<char*> envp = pointersTo(environment);

    SpawnSetup setup;
    // The two signal sets below take effect only with these flags. Without them the child would
    // inherit the signals this process ignores or blocks.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (!spec.terminal.empty()) {
        // A session leader without a controlling terminal gets the first
        // terminal it opens; posix_spawn makes the session before the files.
        flags |= POSIX_SPAWN_SETSID;
        posix_spawn_file_actions_addopen(&setup.actions, 0, spec.terminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);
    // These come after the terminal's actions, so a descriptor given as well as a terminal
    // replaces the terminal in that one place.
    placeDescriptor(setup.actions, spec.input, 0);
    placeDescriptor(setup.actions, spec.output, 1);
    placeDescriptor(setup.actions, spec.errors, 2);
    if (!spec.folder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, spec.folder.c_str());

    // posix_spawn returns the error number itself, which is why the message is made from the
    // result and not from errno.
    const int failed = posix_spawn(&pid_, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (failed != 0) throw std::runtime_error("cannot start " + command.front() + ": " + strerror(failed));
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) throw std::runtime_error(std::string("pidfd_open: ") + strerror(errno));
}

// A child that was never waited for is killed and reaped here, so that it leaves neither a running
// process nor a zombie.
ChildProcess::~ChildProcess() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(pidfd_);
}

// Once the child is reaped the system may give its process id to another process, so no signal is
// sent then.
void ChildProcess::sendSignal(int signalNumber) const {
    if (!reaped_) kill(pid_, signalNumber);
}

// Compares the executable that /proc shows with the resolved path of the wanted program. While
// child-setup is still at work the two differ, and the note says that the program had not started.
// It has to run before the kill, since the /proc entries tell nothing useful afterwards.
std::string ChildProcess::describeNow() const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    char exe[PATH_MAX] = {};
    const ssize_t length = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    const std::string running = length > 0 ? std::string(exe, static_cast<size_t>(length)) : "?";
    std::ostringstream note;
    char wanted[PATH_MAX] = {};
    const bool started = realpath(program_.c_str(), wanted) != nullptr && running == wanted;
    note << (started ? "the program had started (" : "the program had not started: the child ran ") << running
         << (started ? ")" : "") << ", in system call " << firstLineOf(proc + "/syscall") << " ("
         << firstLineOf(proc + "/wchan") << ")";
    return note.str();
}

// After a timeout the child is killed and then reaped like one that ended by itself, so the result
// also carries the signal. The exit status stays -1 whenever a signal ended the child.
ChildEnd ChildProcess::wait(Deadline deadline) {
    ChildEnd end;
    if (!pollUntil(pidfd_, POLLIN, deadline)) {
        end.timedOut = true;
        end.timeoutNote = describeNow();
        kill(pid_, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Beyond the two plain checks, the answer comes from a trial: the program "true" is started with
// the same settings. Exit status 0 means they work; otherwise the text on its standard error
// becomes the reason, or the status if there is no text.
std::string whyCannotSetApart(const Apart& apart) {
    if (apart.any() && editorIsWindowsBuild()) {
        return "the editor under test is the Windows build under wine64, which runs as this user in this user's "
               "prefix: another user, PID namespace or mount means nothing there";
    }
    if (apart.asUser && geteuid() != 0) return "the tests do not run as root and cannot become another user";
    const int errors = memfd_create("set-apart-errors", MFD_CLOEXEC);
    ChildEnd end;
    {
        ChildProcess probe({.command = {findProgram("true")}, .errors = errors, .apart = apart});
        end = probe.wait(deadlineIn(60));
    }
    std::string why = readWholeDescriptor(errors);
    close(errors);
    if (end.exitStatus == 0) return "";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return "this machine does not allow it: " + (why.empty() ? "status " + std::to_string(end.exitStatus) : why);
}

std::string findProgram(const std::string& name) {
    const char* path = getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Output goes to memory files and not to pipes, so a command with much output cannot block on a
// full pipe while this process waits for its end. The empty input file gives the command the end
// of input at once.
ShellResult runShell(const std::string& folder, const std::string& command, int timeoutSeconds) {
    const int input = memfd_create("shell-input", MFD_CLOEXEC);
    const int output = memfd_create("shell-output", MFD_CLOEXEC);
    const int errors = memfd_create("shell-errors", MFD_CLOEXEC);
    if (input < 0 || output < 0 || errors < 0) throw std::runtime_error("memfd_create failed");
    ShellResult result;
    {
        ChildProcess shell({.command = {findProgram("bash"), "-c", command},
                            .folder = folder,
                            .input = input,
                            .output = output,
                            .errors = errors});
        const ChildEnd end = shell.wait(deadlineIn(timeoutSeconds));
        result.status = end.exitStatus;
        if (end.timedOut) result.errors = "timed out: " + end.timeoutNote + "\n";
    }
    result.output = readWholeDescriptor(output);
    // Appended, not assigned, so that a timeout note stays in front of what the command itself
    // wrote.
    result.errors += readWholeDescriptor(errors);
    close(input);
    close(output);
    close(errors);
    return result;
}

std::string projectMake() {
    return std::string("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C ") + EDITOR_SOURCE_DIR;
}
