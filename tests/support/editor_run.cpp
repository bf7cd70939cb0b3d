#include "support/editor_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void childFails(const char* what) {
    const int saved = errno;
    dprintf(2, "test child: %s: %s\n", what, strerror(saved));
    _exit(120);
}

void removeTree(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (folder != nullptr) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string inner = path + "/" + name;
            struct stat status {};
            if (lstat(inner.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                chmod(inner.c_str(), 0700);
                removeTree(inner);
            } else {
                unlink(inner.c_str());
            }
        }
        closedir(folder);
    }
    chmod(path.c_str(), 0700);
    rmdir(path.c_str());
}

// Reads until the end of the output, or until `seconds` have passed (an
// editor that hangs must not hang the test).
std::string readAll(int fd, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace

namespace {

// The build folder may be closed to other users (a clone in a private
// temporary folder), so user nobody runs a copy of the editor from a folder
// that anyone may enter, made once for the test process.
const char* editorForAnyUser() {
    struct Copy {
        std::string folder;
        std::string path;
        Copy() {
            char pattern[] = "/tmp/protocol-editor-bin-XXXXXX";
            if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
            folder = pattern;
            path = folder + "/protocol-editor";
            std::ifstream source(EDITOR_PATH, std::ios::binary);
            std::ofstream target(path, std::ios::binary);
            target << source.rdbuf();
            target.close();
            if (!source || !target) throw std::runtime_error("cannot copy the editor");
            chmod(folder.c_str(), 0755);
            chmod(path.c_str(), 0755);
        }
        ~Copy() {
            unlink(path.c_str());
            rmdir(folder.c_str());
        }
    };
    static const Copy copy;
    return copy.path.c_str();
}

}  // namespace

EditorEnvironment::EditorEnvironment(const RunOptions& options)
    : program_(options.unprivileged && geteuid() == 0 ? editorForAnyUser() : EDITOR_PATH) {
    for (char** setting = environ; *setting != nullptr; ++setting) settings_.emplace_back(*setting);
    settings_.insert(settings_.end(), options.environment.begin(), options.environment.end());
    for (std::string& setting : settings_) pointers_.push_back(setting.data());
    pointers_.push_back(nullptr);
}

void execEditor(const HostFolder& host, const RunOptions& options, const EditorEnvironment& environment,
                const char* errorPath) {
    if (errorPath[0] != '\0') {
        const int err = open(errorPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err < 0 || dup2(err, 2) < 0) childFails("standard error");
    }
    if (chdir(host.path().c_str()) != 0) childFails("chdir");
    if (options.fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails("setrlimit");
    }
    if (options.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) childFails("drop root");
    }
    signal(SIGPIPE, SIG_DFL);
    // An editor started from a background job would find Ctrl-C ignored and
    // keep it so.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.outputKind == OutputKind::closed) close(1);
    // A fixed table: the child of a test process that runs threads must not
    // allocate, or it may wait forever on an allocator lock that another
    // thread held at the fork.
    char* argv[64];
    size_t count = 0;
    argv[count++] = const_cast<char*>(environment.program());
    for (const std::string& argument : options.arguments) {
        if (count + 1 == std::size(argv)) childFails("too many arguments");
        argv[count++] = const_cast<char*>(argument.c_str());
    }
    argv[count] = nullptr;
    execve(environment.program(), argv, environment.get());
    childFails("exec");
}

void awaitEditor(pid_t child, const RunOptions& options, RunResult& result) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        usleep(1000);
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

HostFolder::HostFolder() {
    char pattern[] = "/tmp/protocol-editor-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // The editor may run as nobody: it must be able to make files here.
    chmod(path_.c_str(), 0777);
}

HostFolder::~HostFolder() { removeTree(path_); }

void HostFolder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(pathOf(name), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + name);
    chmod(pathOf(name).c_str(), 0666);
}

std::string HostFolder::read(const std::string& name) const {
    std::ifstream file(pathOf(name), std::ios::binary);
    if (!file) return "<missing>";
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool HostFolder::exists(const std::string& name) const {
    struct stat status {};
    return lstat(pathOf(name).c_str(), &status) == 0;
}

std::string HostFolder::listing() const {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path_.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

bool canRunUnprivileged() {
    if (geteuid() != 0) return true;
    const pid_t child = fork();
    if (child == 0) _exit(setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult runEditor(const HostFolder& host, const RunOptions& options) {
    // Standard input and output live beside the host folder, not in it.
    char scratch[] = "/tmp/protocol-editor-io-XXXXXX";
    if (mkdtemp(scratch) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string inputPath = std::string(scratch) + "/stdin";
    const std::string outputPath = std::string(scratch) + "/stdout";
    {
        std::ofstream file(inputPath, std::ios::binary);
        file.write(options.input.data(), static_cast<std::streamsize>(options.input.size()));
    }
    chmod(scratch, 0777);
    chmod(inputPath.c_str(), 0644);

    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    // Close-on-exec, so that editors started by other threads do not hold
    // these pipes open.
    if (options.inputKind == InputKind::pipe && pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const bool outputToPipe = options.outputKind == OutputKind::pipe || options.outputKind == OutputKind::closedPipe;
    if (outputToPipe && pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (options.outputKind == OutputKind::closedPipe) {
        // Gone before the editor starts, so that its very first write fails.
        close(outputPipe[0]);
        outputPipe[0] = -1;
    }

    const std::string errorPath = std::string(scratch) + "/stderr";
    const EditorEnvironment environment(options);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = -1;
        switch (options.inputKind) {
            case InputKind::file: in = open(inputPath.c_str(), O_RDONLY); break;
            case InputKind::pipe: in = inputPipe[0]; close(inputPipe[1]); break;
            case InputKind::folder: in = open(scratch, O_RDONLY | O_DIRECTORY); break;
            case InputKind::closed: close(0); break;
        }
        if (options.inputKind != InputKind::closed) {
            if (in < 0 || dup2(in, 0) < 0) childFails("standard input");
        }
        int out = -1;
        switch (options.outputKind) {
            case OutputKind::file: out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
            case OutputKind::devFull: out = open("/dev/full", O_WRONLY); break;
            case OutputKind::pipe: out = outputPipe[1]; close(outputPipe[0]); break;
            case OutputKind::closedPipe: out = outputPipe[1]; break;
            case OutputKind::closed: break;  // closed just before the exec
        }
        if (options.outputKind != OutputKind::closed) {
            if (out < 0 || dup2(out, 1) < 0) childFails("standard output");
        }
        execEditor(host, options, environment, errorPath.c_str());
    }

    RunResult result;
    if (options.inputKind == InputKind::pipe) {
        close(inputPipe[0]);
        // The answers go in whole; the pipe holds far more than a test's script.
        const char* next = options.input.data();
        size_t left = options.input.size();
        while (left > 0) {
            const ssize_t put = ::write(inputPipe[1], next, left);
            if (put <= 0) break;
            next += put;
            left -= static_cast<size_t>(put);
        }
        close(inputPipe[1]);
    }
    if (outputToPipe) {
        close(outputPipe[1]);
        if (options.outputKind != OutputKind::closedPipe) {
            result.output = readAll(outputPipe[0], options.timeoutSeconds);
            close(outputPipe[0]);
        }
    }

    awaitEditor(child, options, result);
    if (!outputToPipe) result.output = readFile(outputPath);
    result.errorOutput = readFile(errorPath);
    removeTree(scratch);
    return result;
}

std::string record(char letter, const std::string& description, const std::string& programName,
                   const std::string& commandLine) {
    std::string bytes(106, '\0');
    bytes[0] = letter;
    auto field = [&bytes](size_t offset, const std::string& text) {
        bytes[offset] = static_cast<char>(text.size());
        bytes.replace(offset + 1, text.size(), text);
    };
    field(1, description);
    field(32, programName);
    field(45, commandLine);
    return bytes;
}

std::string defaultRecord() { return record('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz %3"); }

std::string crlf(std::initializer_list<std::string> lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\r\n";
    return joined;
}
