// Runs the real editor on a pseudo-terminal, as a sysop at a terminal
// emulator would: keys typed one at a time, the terminal's own echo, and
// the screen read back as lines.
#pragma once

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "support/editor_run.h"

// The editor's environment at the terminal is LC_ALL, PATH and TERM=xterm,
// and the settings added.
struct TerminalOptions {
    std::string locale = "C.UTF-8";   // LC_ALL of the editor
    bool echo = true;                 // false: no echo and no output processing, the editor's bytes alone
    std::vector<std::string> wrapper{}; // a command that runs the editor, e.g. strace and its options
    int timeoutSeconds = kRunTimeoutSeconds;  // for the whole run
    bool unprivileged = false;                // run as nobody when the tests run as root
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::vector<std::string> environment{};   // NAME=value settings added
    std::vector<std::string> arguments{};     // the command line after the program's name
    // false: the terminal is the editor's standard input, output and error
    // but not its controlling terminal, so that no signal comes from it
    // (neither the hang-up's SIGHUP nor Ctrl-C's SIGINT).
    bool controlling = true;
};

class TerminalRun {
public:
    explicit TerminalRun(const HostFolder& host, const TerminalOptions& options = {});
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Waits until the line the cursor is on reads `prompt`, in output that
    // came after the last key typed. False when it does not come before the
    // run's deadline or the editor ends first.
    bool waitForPrompt(const std::string& prompt);
    // Waits until output that came after the last key typed holds `text`,
    // whatever else is around it: for a console that adds its own bytes
    // (wine's cursor escapes) to the editor's.
    bool waitForText(const std::string& text);

    // Types the keys one at a time: one write for each character (a UTF-8
    // character is one key), as a terminal emulator sends them.
    void type(const std::string& keys);
    // The keys, then Enter (the terminal turns its CR into LF).
    void typeLine(const std::string& line) { type(line + "\r"); }

    // Waits until output has come that the test has not read, and leaves it
    // unread. False when none comes before the run's deadline.
    bool waitForUnreadOutput();

    // Closes the terminal's side that the test holds, as a terminal emulator
    // that is closed or a line that drops: the editor's side hangs up. What
    // the editor writes afterwards is not seen.
    void hangUp();

    // Reads what is left, waits for the editor to end and returns its exit
    // status; -1 when it died by a signal or did not end in time.
    int waitForExit();
    // After waitForExit: the signal that ended the editor, 0 for none.
    int exitSignal() const { return exitSignal_; }

    // Every byte the terminal showed: the editor's output and the echo.
    const std::string& transcript() const { return transcript_; }
    // The screen as lines: CR goes to the first column, LF one line down,
    // a UTF-8 character takes one column. The cursor's empty last line is
    // left out.
    std::vector<std::string> screenLines() const;

private:
    bool readSome(Deadline deadline);

    Deadline deadline_;
    int master_ = -1;
    std::unique_ptr<ChildProcess> child_;
    bool ended_ = false;          // the terminal's other side is closed, or the test hung up
    int exitSignal_ = 0;
    size_t typedMark_ = 0;        // transcript length when the last key was typed
    std::string transcript_;
};

// One answer of a dialogue: the prompt it waits for, then what is typed.
struct Step {
    std::string prompt;  // on the screen before the answer is typed
    std::string answer;  // typed key by key, then Enter
};

// Types each answer once its prompt is on the screen. Returns "" when every
// prompt came, else which one did not and what the terminal showed.
std::string typeAnswers(TerminalRun& terminal, const std::vector<Step>& steps);

// The screen lines of any bytes, as TerminalRun::screenLines renders them.
std::vector<std::string> screenLinesOf(const std::string& bytes);

