// An editor run set apart from the test, driven step by step through pipes:
// as a user and groups of the test's choosing, as the first process of a pid
// namespace of its own (so that two such editors have the same process id),
// or with a file bound over another in a mount namespace of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/editor_run.h"

struct Apart {
    bool asUser = false;           // run as `user`, `group` and `groups` (the tests run as root)
    uid_t user = 65534;
    gid_t group = 65534;
    std::vector<gid_t> groups{};   // the supplementary groups
    bool ownPidNamespace = false;  // the editor is process 1 of a new pid namespace
    std::string bindSource{};      // bound over bindTarget (paths) in a new mount namespace
    std::string bindTarget{};
};

// "" when this machine lets the tests set an editor apart in that way, else
// why not (for GTEST_SKIP).
std::string whyCannotSetApart(const Apart& apart);

class SeparateEditor {
public:
    // Starts the editor in `host`; of the options, the input (sent at once),
    // the file-size limit, the time limit and the environment count. Its
    // standard output is a pipe.
    SeparateEditor(const HostFolder& host, const RunOptions& options, const Apart& apart);
    ~SeparateEditor();
    SeparateEditor(const SeparateEditor&) = delete;
    SeparateEditor& operator=(const SeparateEditor&) = delete;

    // Reads output until `text` has come since the last text waited for.
    bool waitForOutput(const std::string& text, int timeoutMs = 20000);
    void send(const std::string& bytes);
    // Waits for the end of the run and hands back all of its output.
    RunResult finish();
    const std::string& outputSoFar() const { return output_; }

private:
    bool readSome(int timeoutMs);

    RunOptions options_;
    pid_t child_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    std::string output_;
    size_t searchFrom_ = 0;
    bool finished_ = false;
};
