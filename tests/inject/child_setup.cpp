// What the tests' launcher cannot set through posix_spawn, set between it
// and the program, in a process of its own:
//
//   child-setup [--nobody] [--file-size-limit BYTES] -- PROGRAM [ARGUMENT...]
//
// --nobody drops root's groups and becomes user and group 65534;
// --file-size-limit sets RLIMIT_FSIZE. Then PROGRAM is executed with this
// process's environment and descriptors. PROGRAM is opened before the rights
// go, so that nobody can run a program (of mode 0755) inside a folder closed
// to others, a build folder in a private clone for example; the current
// folder, set by the launcher, is held already. A failure is told on standard
// error, with status 120.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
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
    int next = 1;
    for (; next < argc && strcmp(argv[next], "--") != 0; ++next) {
        if (strcmp(argv[next], "--nobody") == 0) {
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
