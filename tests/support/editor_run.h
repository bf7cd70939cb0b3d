// Runs the real editor binary in a fresh host folder, with standard input
// and output as the test asks, and hands back what it wrote and how it ended.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

// A temporary folder that plays the host's folder; removed with its content.
class HostFolder {
public:
    HostFolder();
    ~HostFolder();
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Names of the entries in the folder, sorted, "." and ".." left out.
    std::string listing() const;

private:
    std::string path_;
};

enum class InputKind { file, pipe, folder, closed };
enum class OutputKind { file, pipe, devFull, closedPipe, closed };

struct RunOptions {
    std::string input;                        // the bytes of standard input
    InputKind inputKind = InputKind::file;
    OutputKind outputKind = OutputKind::file;
    bool unprivileged = false;                // run as nobody when the tests run as root
    rlim_t fileSizeLimit = RLIM_INFINITY;     // a full disk: writes past it fail
    int timeoutSeconds = 20;
    std::vector<std::string> arguments{};     // the command line after the program's name
    std::vector<std::string> environment{};   // NAME=value settings added for the editor
};

struct RunResult {
    std::string output;     // every byte written to standard output
    int exitStatus = -1;    // -1 when the editor died by a signal
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
    std::string errorOutput;  // what it wrote to standard error (sanitizer reports)
};

RunResult runEditor(const HostFolder& host, const RunOptions& options = {});

// The editor's environment: this process's own with the run's settings added.
// Made before the fork, so that the child allocates nothing.
// What the child execs, made in the parent before the fork: the program, and
// its environment.
class EditorEnvironment {
public:
    explicit EditorEnvironment(const RunOptions& options);
    char* const* get() const { return pointers_.data(); }
    const char* program() const { return program_; }

private:
    std::vector<std::string> settings_;
    std::vector<char*> pointers_;
    const char* program_;
};

// In the child, once standard input and output are in place: standard error
// to `errorPath` (when not empty), the host folder as the current folder, the
// file-size limit, the user, default Ctrl-C handling; then the editor itself.
[[noreturn]] void execEditor(const HostFolder& host, const RunOptions& options, const EditorEnvironment& environment,
                             const char* errorPath);

// Waits for the child until the run's time is up, then kills it.
void awaitEditor(pid_t child, const RunOptions& options, RunResult& result);

// True when the run can be made to lose root's rights (or never had them).
bool canRunUnprivileged();

// The default entry's record: letter Z, "DSZ External Zmodem", "DSZ.COM",
// " port %1 speed %2 sz %3", the bytes past each text zero.
std::string defaultRecord();

// A record from its fields, zero past each text.
std::string record(char letter, const std::string& description, const std::string& programName,
                   const std::string& commandLine);

// Lines joined, each ended by CR LF: the way the editor writes and a script
// of answers is typed.
std::string crlf(std::initializer_list<std::string> lines);
