/*
 * Runs the editor as a child process with its standard streams tied to descriptors held here, so
 * that a test can feed it input, wait for a text and collect the result. The constructor starts
 * the child and sends the first input; after that, output from a pipe gathers in one buffer that
 * the waits search and finish() hands over. One deadline, set at construction, limits the waits
 * for output, for the console and for the end.
 */
#include "support/editor_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/editor_under_test.h"

namespace {

// Marks the descriptor as closed, so a second call does nothing and cannot close a number that has
// since been given to another file.
void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

EditorProcess::EditorProcess(const HostFolder& host, const RunOptions& options)
    : options_(options), deadline_(deadlineIn(options.timeoutSeconds)) {
    int inputPipe[2];
    // Close-on-exec keeps the pipe's write end out of the editor; if it held a copy, it would
    // never see the end of its input.
    if (pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    input_ = inputPipe[1];
    int outputEnd = -1;
    if (options_.outputKind == OutputKind::file) {
        outputFile_ = memfd_create("stdout", MFD_CLOEXEC);
        outputEnd = outputFile_;
    } else {
        int outputPipe[2];
        if (pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        outputPipe_ = outputPipe[0];
        outputEnd = outputPipe[1];
    }
    errors_ = memfd_create("stderr", MFD_CLOEXEC);
    ChildSpec spec = editorSpec(host, options_);
    spec.input = inputPipe[0];
    spec.output = outputEnd;
    spec.errors = errors_;
    child_ = std::make_unique<ChildProcess>(spec);
    close(inputPipe[0]);
    // With this copy left open, the pipe would not report its end when the editor exits. In the
    // file case outputEnd is outputFile_ itself, which finish() still has to read.
    if (outputPipe_ >= 0) close(outputEnd);
    send(options.input);
}

EditorProcess::~EditorProcess() {
    child_.reset();  // kills an editor that still runs
    closeIfOpen(input_);
    closeIfOpen(outputPipe_);
    closeIfOpen(outputFile_);
    closeIfOpen(errors_);
}

// True means "try again", even when a signal interrupted the read and nothing was added. False
// means the deadline passed, with the pipe still open, or the output ended or failed, with the
// pipe closed.
bool EditorProcess::readSome(Deadline deadline) {
    if (outputPipe_ < 0 || !pollUntil(outputPipe_, POLLIN, deadline)) return false;
    char chunk[4096];
    const ssize_t got = read(outputPipe_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) {
        closeIfOpen(outputPipe_);
        return false;
    }
    output_.append(chunk, static_cast<size_t>(got));
    return true;
}

bool EditorProcess::waitForOutput(const std::string& text) {
    for (;;) {
        const size_t found = output_.find(text, searchFrom_);
        if (found != std::string::npos) {
            // The next search starts behind this match, so waiting twice for the same prompt needs
            // two prompts: a 5-byte text found at 10 moves the start to 15.
            searchFrom_ = found + text.size();
            return true;
        }
        if (!readSome(deadline_)) return false;
    }
}

bool EditorProcess::waitUntilReading() {
    // /proc/<pid>/syscall holds the number of the call the process sits in
    // and its arguments. The editor waits for the console in ppoll on one
    // descriptor with no time limit; its look for a held-back Ctrl-C is a
    // ppoll on none that returns at once, so the wait must also last.
    const std::string path = "/proc/" + std::to_string(child_->pid()) + "/syscall";
    auto inConsoleWait = [&path] {
        std::istringstream call(readWholeFile(path).value_or(""));
        std::string number, fds, count, timeout;
        call >> number >> fds >> count >> timeout;
        // A count of 0x1 is the single descriptor, and a timeout of 0x0 is the null pointer that
        // means no limit. An unreadable or shorter line leaves count empty and so does not match.
        return isConsoleWaitCall(std::strtol(number.c_str(), nullptr, 10)) && count == "0x1" && timeout == "0x0";
    };
    while (std::chrono::steady_clock::now() < deadline_) {
        if (inConsoleWait()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (inConsoleWait()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool EditorProcess::send(const std::string& bytes) {
    // A pipe may take only part of the bytes, so the rest is offered again from where the last
    // write stopped.
    for (size_t done = 0; done < bytes.size();) {
        if (input_ < 0) return false;
        const ssize_t put = write(input_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;  // EPIPE: SIGPIPE is ignored in the tests
        done += static_cast<size_t>(put);
    }
    return true;
}

void EditorProcess::closeInput() { closeIfOpen(input_); }

void EditorProcess::sendSignal(int signalNumber) { child_->sendSignal(signalNumber); }

pid_t EditorProcess::pid() const { return child_->pid(); }

void EditorProcess::pollOutput() { readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)); }

// Leaves the input open: an editor that reads on to the end of its input needs closeInput() first,
// or it runs into the deadline.
RunResult EditorProcess::finish() {
    // Read while waiting, so that a full pipe never holds the editor up.
    while (readSome(deadline_)) {
    }
    const ChildEnd end = child_->wait(deadline_);
    RunResult result;
    result.exitStatus = end.exitStatus;
    result.signal = end.signal;
    result.timedOut = end.timedOut;
    result.timeoutNote = end.timeoutNote;
    result.output = outputFile_ >= 0 ? readWholeDescriptor(outputFile_) : output_;
    result.errorOutput = readWholeDescriptor(errors_);
    return result;
}
