#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void childFails(const char* what) {
    const int saved = errno;
    dprintf(2, "terminal child: %s: %s\n", what, strerror(saved));
    _exit(120);
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the character that begins at `bytes[i]`: a UTF-8 lead and
// its continuations, or one byte.
size_t characterLength(const std::string& bytes, size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size() || !isContinuation(static_cast<unsigned char>(bytes[i + k]))) return 1;
    }
    return length;
}

}  // namespace

std::string findProgram(const std::string& name) {
    const char* path = getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

TerminalRun::TerminalRun(const HostFolder& host, const TerminalOptions& options)
    : timeoutSeconds_(options.timeoutSeconds) {
    std::vector<std::string> command = options.wrapper;
    command.push_back(EDITOR_PATH);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string localeSetting = "LC_ALL=" + options.locale;
    std::string pathSetting = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string terminalSetting = "TERM=xterm";
    char* environment[] = {localeSetting.data(), pathSetting.data(), terminalSetting.data(), nullptr};

    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;  // a list row of 114 columns stays on one line
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ < 0) throw std::runtime_error("forkpty failed");
    if (child_ == 0) {
        if (!options.echo) {
            termios settings{};
            if (tcgetattr(0, &settings) != 0) childFails("tcgetattr");
            settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
            settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            if (tcsetattr(0, TCSANOW, &settings) != 0) childFails("tcsetattr");
        }
        if (chdir(host.path().c_str()) != 0) childFails("chdir");
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execve(argv[0], argv.data(), environment);
        childFails("exec");
    }
}

TerminalRun::~TerminalRun() {
    if (child_ > 0) {
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) == 0) {
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
        }
    }
    if (master_ >= 0) close(master_);
}

bool TerminalRun::readSome(int timeoutMilliseconds) {
    if (ended_) return false;
    pollfd watched{master_, POLLIN, 0};
    const int ready = poll(&watched, 1, timeoutMilliseconds);
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) {
        if (got < 0 && errno == EINTR) return true;
        ended_ = true;  // EIO: the editor's side of the terminal is closed
        return false;
    }
    transcript_.append(chunk, static_cast<size_t>(got));
    return true;
}

bool TerminalRun::waitForPrompt(const std::string& prompt) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds_);
    for (;;) {
        if (transcript_.size() > typedMark_) {
            const std::vector<std::string> lines = screenLinesOf(transcript_);
            const bool cursorLineEmpty = transcript_.back() == '\n';
            if (!cursorLineEmpty && !lines.empty() && lines.back() == prompt) return true;
        }
        if (ended_ || Clock::now() > deadline) return false;
        readSome(50);
    }
}

void TerminalRun::type(const std::string& keys) {
    typedMark_ = transcript_.size();
    for (size_t i = 0; i < keys.size();) {
        const size_t length = characterLength(keys, i);
        if (write(master_, keys.data() + i, length) != static_cast<ssize_t>(length)) {
            throw std::runtime_error("typing failed");
        }
        i += length;
    }
}

int TerminalRun::waitForExit() {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds_);
    int status = 0;
    for (;;) {
        while (readSome(20)) {
        }
        const pid_t done = waitpid(child_, &status, WNOHANG);
        if (done == child_) break;
        if (Clock::now() > deadline) {
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            child_ = -1;
            return -1;
        }
    }
    child_ = -1;
    while (readSome(20)) {  // what is still in the terminal after the end
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> TerminalRun::screenLines() const { return screenLinesOf(transcript_); }

std::vector<std::string> screenLinesOf(const std::string& bytes) {
    std::vector<std::vector<std::string>> cells(1);
    size_t line = 0;
    size_t column = 0;
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const size_t length = characterLength(bytes, i);
        if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            if (++line == cells.size()) cells.emplace_back();
        } else if (byte == '\b') {
            if (column > 0) --column;
        } else if (byte >= 0x20) {
            std::vector<std::string>& row = cells[line];
            if (row.size() <= column) row.resize(column + 1, " ");
            row[column++] = bytes.substr(i, length);
        }
        i += length;
    }
    std::vector<std::string> lines;
    for (const auto& row : cells) {
        std::string text;
        for (const std::string& cell : row) text += cell;
        lines.push_back(text);
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string typeAnswers(TerminalRun& terminal, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (!terminal.waitForPrompt(step.prompt)) {
            return "no prompt \"" + step.prompt + "\" in:\n" + terminal.transcript();
        }
        terminal.typeLine(step.answer);
    }
    return "";
}
