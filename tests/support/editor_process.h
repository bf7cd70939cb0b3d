// An editor run that a test drives step by step: answers go to its standard
// input (a pipe) when the test sends them, and its standard output (a pipe,
// or a memory file) is read as it comes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/editor_run.h"

class EditorProcess {
public:
    // Starts the editor in `host`. Of the options, the output kind (file or
    // pipe), the user, the file-size limit, the time limit, the arguments and
    // the environment count; standard input is a pipe, and options.input is
    // sent at once.
    explicit EditorProcess(const HostFolder& host, const RunOptions& options = {});
    ~EditorProcess();
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    // Reads output until `text` has come since the last text waited for.
    // False when the output ends or the run's time is up first.
    bool waitForOutput(const std::string& text);

    // Waits until the editor sits in its wait for console input.
    bool waitUntilReading();

    // Sends the bytes; false when the editor no longer reads them (it has
    // closed its input or ended: the pipe is broken).
    bool send(const std::string& bytes);
    void closeInput();
    void sendSignal(int signalNumber);
    // The editor's process id (for a look at /proc).
    pid_t pid() const;
    // Reads what output comes within a short while (for a test that also
    // watches something else while it waits).
    void pollOutput();

    // Waits for the end of the run and hands back all of its output.
    RunResult finish();

    const std::string& outputSoFar() const { return output_; }

private:
    bool readSome(Deadline deadline);

    RunOptions options_;
    Deadline deadline_;
    std::unique_ptr<ChildProcess> child_;
    int input_ = -1;
    int outputPipe_ = -1;
    int outputFile_ = -1;
    int errors_ = -1;
    std::string output_;
    size_t searchFrom_ = 0;
};
