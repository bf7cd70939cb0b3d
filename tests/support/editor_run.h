// Runs the real editor binary in a host folder, with standard input and
// output as the test asks, and hands back what it wrote and how it ended.
//
//   HostFolder host;
//   host.write("PROT_R.DAT", numberedRecords(2));
//   const RunResult run = runEditor(host, {.input = crlf({"r", "l", "q"})});
//   EXPECT_EQ(run.exitStatus, 0);
//
// Standard input from a file and output to a file are memory files (files
// that are regular, but on no disk); a pipe's input is in the pipe before
// the editor starts. Standard error always goes to RunResult::errorOutput.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/host_folder.h"
#include "support/records.h"

enum class InputKind { file, pipe, folder, closed };
enum class OutputKind { file, pipe, devFull, closedPipe, closed };

// A deadline that only ends a run that hangs: far above any run's time.
inline constexpr int kRunTimeoutSeconds = 120;

struct RunOptions {
    std::string input{};                      // the bytes of standard input
    InputKind inputKind = InputKind::file;
    OutputKind outputKind = OutputKind::file;
    bool unprivileged = false;                // run as nobody when the tests run as root
    rlim_t fileSizeLimit = RLIM_INFINITY;     // a full disk: writes past it fail
    int timeoutSeconds = kRunTimeoutSeconds;
    std::vector<std::string> arguments{};     // the command line after the program's name
    std::vector<std::string> environment{};   // NAME=value settings added for the editor
    Apart apart{};                            // another user, a namespace of its own
    std::vector<std::string> editor{};        // the words that start another editor ("": the one under test)
};

struct RunResult {
    std::string output;     // every byte written to standard output
    int exitStatus = -1;    // -1 when the editor died by a signal
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
    std::string timeoutNote;  // for a run that timed out: had the editor started, and where it was
    std::string errorOutput;  // what it wrote to standard error (sanitizer reports)
};

RunResult runEditor(const HostFolder& host, const RunOptions& options = {});

// The launch of the editor with these options in `host`, standard streams
// left for the caller to fill in.
ChildSpec editorSpec(const HostFolder& host, const RunOptions& options);

// True when the editor can run as user nobody in a host folder: the tests
// run as root, or are unprivileged already. Found out once.
bool canRunUnprivileged();
