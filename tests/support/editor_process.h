// An editor run that a test drives step by step: answers go to its standard
// input (a pipe) when the test sends them, and its standard output (a pipe, or
// a file) is read as it comes.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/editor_run.h"

class EditorProcess {
public:
    // Starts the editor in `host`. Of the options, the output kind (file or
    // pipe), the user, the file-size limit, the time limit and the
    // environment count; standard input is a pipe, and options.input is sent
    // at once.
    explicit EditorProcess(const HostFolder& host, const RunOptions& options = {});
    ~EditorProcess();
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    // Reads output until `text` has come since the last text waited for.
    // False when the output ends or the time runs out first.
    bool waitForOutput(const std::string& text, int timeoutMs = 10000);

    // Waits until the editor sits in its wait for console input.
    bool waitUntilReading(int timeoutMs = 10000);

    void send(const std::string& bytes);
    void closeInput();
    void sendSignal(int signalNumber);

    // Waits for the end of the run and hands back all of its output.
    RunResult finish();

    const std::string& outputSoFar() const { return output_; }

private:
    void startOnPipes(const HostFolder& host, const EditorEnvironment& environment, const std::string& outputPath,
                      const std::string& errorPath);
    bool readSome(int timeoutMs);

    RunOptions options_;
    std::string scratch_;
    pid_t child_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    std::string output_;
    size_t searchFrom_ = 0;
    bool finished_ = false;
};
