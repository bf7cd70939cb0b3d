// The one way the tests start a program: the editor through pipes, files or
// a pseudo-terminal, a shell, groff or make. The child is started with
// posix_spawn, which copies nothing of the (large, sanitized) test process
// and runs none of its code between the start and the exec: everything the
// child needs, its argument and environment arrays included, is made before.
//
// Where the child must run as user nobody or under a file-size limit, the
// small program child-setup (tests/inject/child_setup.cpp) comes between:
// it sets those, then execs the program.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Deadline = std::chrono::steady_clock::time_point;

// The deadline `seconds` from now.
Deadline deadlineIn(int seconds);

// A child set apart from the test (the tests run as root): as a user and
// groups of the test's choosing, as the first process of a pid namespace of
// its own (so that two such children have the same process id), or with a
// file bound over another in a mount namespace of its own.
struct Apart {
    bool asUser = false;           // run as `user`, `group` and `groups`
    uid_t user = 65534;
    gid_t group = 65534;
    std::vector<gid_t> groups{};   // the supplementary groups
    bool ownPidNamespace = false;  // process 1 of a new pid namespace
    std::string bindSource{};      // bound over bindTarget (paths) in a new mount namespace
    std::string bindTarget{};

    bool any() const { return asUser || ownPidNamespace || !bindSource.empty(); }
};

struct ChildSpec {
    std::vector<std::string> command{};  // the program, by its full path, and its arguments
    std::string folder{};              // the child's current folder ("": this process's)

    // Descriptors of this process that become the child's standard input,
    // output and error. kInherit keeps this process's own, kClosed closes it.
    static constexpr int kInherit = -1;
    static constexpr int kClosed = -2;
    int input = kInherit;
    int output = kInherit;
    int errors = kInherit;
    // A terminal (its path) to open as standard input, output and error, in
    // a session of the child's own, so that it is the controlling terminal.
    std::string terminal{};

    bool inheritEnvironment = true;        // this process's environment, then:
    std::vector<std::string> environment{};  // NAME=value settings added, each replacing one of its name (or the whole of it)
    bool unprivileged = false;             // as user nobody, when the tests run as root
    std::string reachable{};               // a file the program opens by its path (an emulated editor), opened
                                           // before the rights go, so that another user reaches it
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE, with SIGXFSZ at its default
    Apart apart{};
};

// "" when this machine lets the tests set a child apart in that way, else
// why not (for GTEST_SKIP).
std::string whyCannotSetApart(const Apart& apart);

// How a child ended.
struct ChildEnd {
    int exitStatus = -1;  // -1 when it died by a signal or was killed
    int signal = 0;       // the signal that ended it, if any
    bool timedOut = false;
    // For a child that was killed at its deadline: what it was running then
    // (whether the program had started, or the child was still on its way)
    // and the system call it sat in.
    std::string timeoutNote;
};

class ChildProcess {
public:
    // Starts the child; throws when it cannot be started. Every signal is at
    // its default in the child, and none is blocked.
    explicit ChildProcess(const ChildSpec& spec);
    // Kills a child that is still running and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // A descriptor that polls readable once the child has ended.
    int endDescriptor() const { return pidfd_; }
    void sendSignal(int signalNumber) const;

    // Waits until the child ends, or kills it at the deadline. Once only.
    ChildEnd wait(Deadline deadline);

private:
    std::string describeNow() const;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    std::string program_;  // what the child should be running once started
};

// Polls `fd` for `events` until the deadline; true when it is ready.
bool pollUntil(int fd, short events, Deadline deadline);

// The full path of a program found on PATH, or "" when there is none.
std::string findProgram(const std::string& name);

// Runs a command through bash -c in `folder`, standard input empty, and
// hands back its exit status and its standard output and error.
struct ShellResult {
    int status = -1;
    std::string output;
    std::string errors;
};
ShellResult runShell(const std::string& folder, const std::string& command, int timeoutSeconds = 600);

// The start of a shell command that runs the project's Makefile as a user
// at a shell does, "make -s -C <source folder>": without the flags of a make
// that runs the tests, whose -w (make test-each's own recursion gives it)
// would name each folder it enters in the output.
std::string projectMake();
