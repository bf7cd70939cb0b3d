#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/editor_under_test.h"

namespace {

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

[[noreturn]] void terminalFails(const char* what) {
    throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + strerror(errno));
}

// Turns off the echo and the output processing of the terminal `path`.
void makeRaw(const std::string& path) {
    const int side = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (side < 0) terminalFails("open");
    termios settings{};
    if (tcgetattr(side, &settings) != 0) terminalFails("tcgetattr");
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(side, TCSANOW, &settings) != 0) terminalFails("tcsetattr");
    close(side);
}

}  // namespace

TerminalRun::TerminalRun(const HostFolder& host, const TerminalOptions& options)
    : deadline_(deadlineIn(options.timeoutSeconds)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) terminalFails("posix_openpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) terminalFails("ptsname");
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;  // a list row of 114 columns stays on one line
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) terminalFails("TIOCSWINSZ");
    if (!options.echo) makeRaw(name);

    ChildSpec spec = editorSpec(host, {.unprivileged = options.unprivileged,
                                        .fileSizeLimit = options.fileSizeLimit,
                                        .arguments = options.arguments});
    spec.command.insert(spec.command.begin(), options.wrapper.begin(), options.wrapper.end());
    int editorSide = -1;
    if (options.controlling) {
        spec.terminal = name;
    } else {
        editorSide = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (editorSide < 0) terminalFails("open");
        spec.input = editorSide;
        spec.output = editorSide;
        spec.errors = editorSide;
    }
    spec.inheritEnvironment = false;
    const char* path = getenv("PATH");
    spec.environment = {"LC_ALL=" + options.locale, std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
                        "TERM=xterm"};
    // The Windows build runs under wine in the test run's own prefix, never
    // in the user's ~/.wine, and with the TMPDIR through which wine finds
    // the prefix's running wineserver.
    std::vector<const char*> wineSettings = {"WINEPREFIX", "WINEDEBUG"};
    if (editorIsWindowsBuild()) wineSettings.push_back("TMPDIR");
    for (const char* wine : wineSettings) {
        if (const char* value = getenv(wine)) spec.environment.push_back(std::string(wine) + "=" + value);
    }
    spec.environment.insert(spec.environment.end(), options.environment.begin(), options.environment.end());
    child_ = std::make_unique<ChildProcess>(spec);
    // The editor's copies alone keep its side open: the end of its output
    // (EIO on this side) then says that the editor has closed them.
    if (editorSide >= 0) close(editorSide);
}

TerminalRun::~TerminalRun() {
    child_.reset();  // kills an editor that still runs
    if (master_ >= 0) close(master_);
}

bool TerminalRun::readSome(Deadline deadline) {
    if (ended_ || !pollUntil(master_, POLLIN, deadline)) return false;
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
    for (;;) {
        if (transcript_.size() > typedMark_) {
            const std::vector<std::string> lines = screenLinesOf(transcript_);
            const bool cursorLineEmpty = transcript_.back() == '\n';
            if (!cursorLineEmpty && !lines.empty() && lines.back() == prompt) return true;
        }
        if (!readSome(deadline_)) return false;
    }
}

bool TerminalRun::waitForText(const std::string& text) {
    while (transcript_.find(text, typedMark_) == std::string::npos) {
        if (!readSome(deadline_)) return false;
    }
    return true;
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

bool TerminalRun::waitForUnreadOutput() { return !ended_ && pollUntil(master_, POLLIN, deadline_); }

// Closing the terminal's side hangs the editor's side up in two steps: it
// wakes the editor's read, then makes that side's reads and writes fail.
// An editor quick enough between them would still write what follows its
// read (the closing lines of a Q at the end of input, say). Stopped while
// the side closes, the editor finds the hang-up whole when it goes on.
void TerminalRun::hangUp() {
    if (master_ >= 0) {
        child_->sendSignal(SIGSTOP);
        siginfo_t state{};
        while (waitid(P_PID, static_cast<id_t>(child_->pid()), &state, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        close(master_);
        child_->sendSignal(SIGCONT);
    }
    master_ = -1;
    ended_ = true;
}

int TerminalRun::waitForExit() {
    // The terminal reports its end (EIO) once the editor and all it started
    // have closed it; then the editor's end is all that is left to wait for.
    while (readSome(deadline_)) {
    }
    const ChildEnd end = child_->wait(deadline_);
    exitSignal_ = end.timedOut ? 0 : end.signal;
    return end.timedOut ? -1 : end.exitStatus;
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
