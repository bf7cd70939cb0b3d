#include "support/editor_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

EditorProcess::EditorProcess(const HostFolder& host, const RunOptions& options) : options_(options) {
    char scratch[] = "/tmp/protocol-editor-io-XXXXXX";
    if (mkdtemp(scratch) == nullptr) throw std::runtime_error("mkdtemp failed");
    scratch_ = scratch;
    chmod(scratch, 0777);
    const std::string outputPath = scratch_ + "/stdout";
    const std::string errorPath = scratch_ + "/stderr";

    const EditorEnvironment environment(options);
    startOnPipes(host, environment, outputPath, errorPath);
    send(options.input);
}

void EditorProcess::startOnPipes(const HostFolder& host, const EditorEnvironment& environment,
                                 const std::string& outputPath, const std::string& errorPath) {
    int inputPipe[2];
    int outputPipe[2] = {-1, -1};
    if (pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const bool outputToPipe = options_.outputKind != OutputKind::file;
    if (outputToPipe && pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        const int out = outputToPipe ? outputPipe[1] : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (dup2(inputPipe[0], 0) < 0 || out < 0 || dup2(out, 1) < 0) _exit(120);
        execEditor(host, options_, environment, errorPath.c_str());
    }
    close(inputPipe[0]);
    input_ = inputPipe[1];
    if (outputToPipe) {
        close(outputPipe[1]);
        output_fd_ = outputPipe[0];
    }
}

EditorProcess::~EditorProcess() {
    if (!finished_) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_fd_ >= 0) close(output_fd_);
    unlink((scratch_ + "/stdout").c_str());
    unlink((scratch_ + "/stderr").c_str());
    rmdir(scratch_.c_str());
}

bool EditorProcess::readSome(int timeoutMs) {
    if (output_fd_ < 0) return false;
    pollfd ready{output_fd_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(output_fd_, chunk, sizeof chunk);
    if (got <= 0) {
        close(output_fd_);
        output_fd_ = -1;
        return false;
    }
    output_.append(chunk, static_cast<size_t>(got));
    return true;
}

bool EditorProcess::waitForOutput(const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t found = output_.find(text, searchFrom_);
        if (found != std::string::npos) {
            searchFrom_ = found + text.size();
            return true;
        }
        if (millisecondsLeft(deadline) == 0 || (!readSome(millisecondsLeft(deadline)) && output_fd_ < 0)) {
            return false;
        }
    }
}

bool EditorProcess::waitUntilReading(int timeoutMs) {
    // /proc/<pid>/syscall holds the number of the call the process sits in
    // and its arguments. The editor waits for the console in ppoll on one
    // descriptor with no time limit; its look for a held-back Ctrl-C is a
    // ppoll on none that returns at once, so the wait must also last.
    const std::string path = "/proc/" + std::to_string(child_) + "/syscall";
    auto inConsoleWait = [&path] {
        std::istringstream call(fileContent(path));
        std::string number, fds, count, timeout;
        call >> number >> fds >> count >> timeout;
        return number == std::to_string(SYS_ppoll) && count == "0x1" && timeout == "0x0";
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (inConsoleWait()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (inConsoleWait()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void EditorProcess::send(const std::string& bytes) {
    const char* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = write(input_, next, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        next += put;
        left -= static_cast<size_t>(put);
    }
}

void EditorProcess::closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void EditorProcess::sendSignal(int signalNumber) { kill(child_, signalNumber); }

RunResult EditorProcess::finish() {
    RunResult result;
    // Read while waiting, so that a full pipe never holds the editor up.
    const auto deadline = Clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    while (output_fd_ >= 0 && millisecondsLeft(deadline) > 0) readSome(millisecondsLeft(deadline));
    awaitEditor(child_, options_, result);
    finished_ = true;
    result.output = options_.outputKind == OutputKind::file ? fileContent(scratch_ + "/stdout") : output_;
    result.errorOutput = fileContent(scratch_ + "/stderr");
    return result;
}
