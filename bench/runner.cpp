// What the benchmark script cannot do well from the shell:
//
//   bench-runner time RUNS INPUT PROGRAM...
//       Runs each PROGRAM RUNS times, taking turns, each run in a fresh host
//       folder with standard input from INPUT and standard output to a file
//       beside the folder. Prints one line per program: the median wall time
//       of a run in microseconds, from fork to the end of the wait.
//
//   bench-runner terminal INPUT COMMAND [ARG...]
//       Runs COMMAND in the current folder with standard input, output and
//       error on a new pseudo-terminal, types INPUT at it (each CR LF typed as
//       Enter, which the terminal turns into LF), throws away what the
//       terminal shows, and ends with COMMAND's exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kWarmUpRuns = 5;
constexpr int kTerminalTimeoutSeconds = 120;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench-runner: %s: %s\n", what, std::strerror(errno));
    std::exit(125);
}

std::string readWhole(const char* path) {
    std::string bytes;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path);
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

void writeWhole(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write");
        done += static_cast<size_t>(n);
    }
}

// A folder and the files in it (the host folder holds no folders).
void removeFolder(const std::string& path) {
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                unlink((path + "/" + entry->d_name).c_str());
            }
        }
        closedir(folder);
    }
    rmdir(path.c_str());
}

double nowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// One run of `program` in a fresh host folder; returns its wall time.
double timeOneRun(const char* program, const char* input) {
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench-run-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) fail("mkdtemp");
    const std::string host = scratch + "/host";
    const std::string output = scratch + "/stdout";
    if (mkdir(host.c_str(), 0755) != 0) fail("mkdir");

    const double start = nowMicroseconds();
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        const int in = open(input, O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(host.c_str()) != 0) _exit(126);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const double elapsed = nowMicroseconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench-runner: %s did not end with status 0\n", program);
        std::exit(1);
    }
    removeFolder(host);
    unlink(output.c_str());
    rmdir(scratch.c_str());
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int timeRuns(int runs, const char* input, char** programs, int programCount) {
    std::vector<std::vector<double>> times(static_cast<size_t>(programCount));
    for (int run = -kWarmUpRuns; run < runs; ++run) {
        // Taking turns spreads the machine's slow moments over all programs.
        for (int p = 0; p < programCount; ++p) {
            const double elapsed = timeOneRun(programs[p], input);
            if (run >= 0) times[static_cast<size_t>(p)].push_back(elapsed);
        }
    }
    for (const std::vector<double>& programTimes : times) std::printf("%.1f\n", median(programTimes));
    return 0;
}

// Enter sends CR; the terminal's ICRNL makes it the LF that ends the line.
std::string typedAtTerminal(const std::string& lines) {
    std::string typed;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
            typed += '\r';
            ++i;
        } else {
            typed += lines[i];
        }
    }
    return typed;
}

int runOnTerminal(const char* input, char** command) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("pseudo-terminal");
    const char* slaveName = ptsname(master);
    if (slaveName == nullptr) fail("ptsname");
    // Held open here until the child has it, so the typing has a terminal to go to.
    const int slave = open(slaveName, O_RDWR | O_NOCTTY);
    if (slave < 0) fail(slaveName);
    writeWhole(master, typedAtTerminal(readWhole(input)));

    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
        for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
        if (slave > 2) close(slave);
        execvp(command[0], command);
        _exit(127);
    }
    close(slave);

    // Drain the terminal until the last holder of its other end is gone.
    const double deadline = nowMicroseconds() + kTerminalTimeoutSeconds * 1e6;
    char shown[4096];
    for (;;) {
        pollfd watched{master, POLLIN, 0};
        if (poll(&watched, 1, 1000) > 0) {
            const ssize_t n = read(master, shown, sizeof shown);
            if (n == 0 || (n < 0 && errno != EINTR)) break;  // EIO: the other end is closed
        }
        if (nowMicroseconds() > deadline) {
            std::fprintf(stderr, "bench-runner: %s did not end in time\n", command[0]);
            kill(child, SIGKILL);
            break;
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench-runner time RUNS INPUT PROGRAM...\n"
                 "       bench-runner terminal INPUT COMMAND [ARG...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "time") == 0) {
        const int runs = std::atoi(argv[2]);
        if (runs < 1) return usage();
        return timeRuns(runs, argv[3], argv + 4, argc - 4);
    }
    if (argc >= 4 && std::strcmp(argv[1], "terminal") == 0) return runOnTerminal(argv[2], argv + 3);
    return usage();
}
