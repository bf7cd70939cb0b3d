// What the tests' launcher cannot set through posix_spawn, set between it
// and the program, in a process of its own:
//
//   child-setup [--reach FILE] [--bind SOURCE TARGET] [--pid-namespace] [--nobody]
//               [--user UID --group GID --groups GID,GID...|-]
//               [--file-size-limit BYTES] -- PROGRAM [ARGUMENT...]
//
// Each setting takes effect in the order given. --bind binds SOURCE over
// TARGET in a mount namespace of the child's own; --pid-namespace makes
// PROGRAM process 1 of a new pid namespace (this process stays outside,
// waits for it and ends as it ended; signals sent to this process are not
// passed on); --nobody drops root's groups and becomes user and group 65534;
// --user, --group and --groups become that user, group and supplementary
// groups; --file-size-limit sets RLIMIT_FSIZE. Then PROGRAM is executed with this
// process's environment and descriptors. PROGRAM is opened before the rights
// go, so that nobody can run a program (of mode 0755) inside a folder closed
// to others, a build folder in a private clone for example; the current
// folder, set by the launcher, is held already. --reach does the same for a
// FILE that PROGRAM opens by its path (the editor that an emulator or a
// loader runs): it is opened first, and each ARGUMENT that names it names it
// as /proc/self/fd/N instead. The library that LD_PRELOAD names (the failure
// injector) is reached the same way, so that the loader finds it after the
// rights have gone. A failure is told on standard error, with status 120.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "child-setup: %s: %s\n", what, strerror(errno));
    _exit(120);
}

// The groups of "--groups 100,200" ("-": none); returns their count.
int parseGroups(const char* list, gid_t (&groups)[32]) {
    int count = 0;
    for (const char* next = list; *next != '\0' && strcmp(next, "-") != 0 && count < 32;) {
        char* end = nullptr;
        groups[count++] = static_cast<gid_t>(strtoul(next, &end, 10));
        next = *end == ',' ? end + 1 : end;
    }
    return count;
}

void bindInOwnMountNamespace(const char* source, const char* target) {
    if (unshare(CLONE_NEWNS) != 0) fail("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("mount(MS_PRIVATE)");
    if (mount(source, target, nullptr, MS_BIND, nullptr) != 0) fail("mount(MS_BIND)");
}

// Goes on as process 1 of a new pid namespace; the process outside ends as
// that one ended.
void continueInOwnPidNamespace() {
    if (unshare(CLONE_NEWPID) != 0) fail("unshare(CLONE_NEWPID)");
    const pid_t inside = fork();
    if (inside < 0) fail("fork");
    if (inside == 0) return;
    int status = 0;
    while (waitpid(inside, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
}

// Opens `file` while this process still may (kept open across the exec) and
// names it in `arguments` by the descriptor, which opens whatever folders
// lie on its path.
void reachByDescriptor(const char* file, char** arguments) {
    static char byDescriptor[32];
    const int fd = open(file, O_RDONLY);
    if (fd < 0) fail(file);
    snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fd);
    for (char** argument = arguments; *argument != nullptr; ++argument) {
        if (strcmp(*argument, file) == 0) *argument = byDescriptor;
    }
}

// Opens the one library that LD_PRELOAD names while this process still may,
// and names it by the descriptor, which the loader of PROGRAM opens.
void reachPreloadedLibrary() {
    static char setting[48];
    const char* library = getenv("LD_PRELOAD");
    if (library == nullptr || library[0] != '/' || strpbrk(library, ": ") != nullptr) return;
    const int fd = open(library, O_RDONLY);
    if (fd < 0) fail(library);
    snprintf(setting, sizeof setting, "/proc/self/fd/%d", fd);
    if (setenv("LD_PRELOAD", setting, 1) != 0) fail("setenv(LD_PRELOAD)");
}

}  // namespace

int main(int argc, char** argv) {
    int end = 1;
    while (end < argc && strcmp(argv[end], "--") != 0) ++end;
    if (end + 1 >= argc) {
        errno = EINVAL;
        fail("no program after --");
    }
    const int program = open(argv[end + 1], O_RDONLY | O_CLOEXEC);
    if (program < 0) fail(argv[end + 1]);
    reachPreloadedLibrary();
    int next = 1;
    for (; next < argc && strcmp(argv[next], "--") != 0; ++next) {
        if (strcmp(argv[next], "--reach") == 0 && next + 1 < end) {
            reachByDescriptor(argv[next + 1], argv + end + 1);
            ++next;
        } else if (strcmp(argv[next], "--bind") == 0 && next + 2 < end) {
            bindInOwnMountNamespace(argv[next + 1], argv[next + 2]);
            next += 2;
        } else if (strcmp(argv[next], "--pid-namespace") == 0) {
            continueInOwnPidNamespace();
        } else if (strcmp(argv[next], "--user") == 0 && next + 5 < end && strcmp(argv[next + 2], "--group") == 0 &&
                   strcmp(argv[next + 4], "--groups") == 0) {
            gid_t groups[32];
            const int count = parseGroups(argv[next + 5], groups);
            if (setgroups(static_cast<size_t>(count), groups) != 0) fail("setgroups");
            if (setgid(static_cast<gid_t>(strtoul(argv[next + 3], nullptr, 10))) != 0) fail("setgid");
            if (setuid(static_cast<uid_t>(strtoul(argv[next + 1], nullptr, 10))) != 0) fail("setuid");
            next += 5;
        } else if (strcmp(argv[next], "--nobody") == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) fail("becoming nobody");
        } else if (strcmp(argv[next], "--file-size-limit") == 0 && next + 1 < argc) {
            const rlim_t bytes = strtoull(argv[++next], nullptr, 10);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail("setrlimit");
        } else {
            errno = EINVAL;
            fail(argv[next]);
        }
    }
    fexecve(program, argv + end + 1, environ);
    fail(argv[end + 1]);
}
