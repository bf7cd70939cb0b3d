// The failure injector (tests/inject/fault_injector.cpp), preloaded into the
// editor: its settings, its log, and the pause that holds a call up until
// the test lets it go on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/dialogue_texts.h"
#include "support/editor_run.h"

// What a sweep makes of one run whose N-th call failed.
struct SweepVerdict {
    std::string fault;  // what is wrong with the run; "" when nothing is
    bool stopped;       // it ended with an error number
};

// What is wrong with how a run of a sweep ended ("" when nothing): timed
// out, died by a signal, or a status that is no documented error number.
std::string unsoundEnd(const RunResult& run);

// Runs `judge` for each call from 1 to `calls`, in parallel runs, and
// expects no fault, and at least one run stopped (else the injector failed
// nothing); `name` heads the line that says how many there were.
void expectEachFailedCallJudgedSound(const std::string& name, long calls,
                                     const std::function<SweepVerdict(long)>& judge);

// Settings that preload the failure injector into the editor.
std::vector<std::string> injectorEnvironment(std::initializer_list<std::string> settings);

// A file in the test process's temporary folder that the injector writes
// (its log, its count of calls); "" until it has written.
class InjectorLog {
public:
    InjectorLog();
    ~InjectorLog();
    InjectorLog(const InjectorLog&) = delete;
    InjectorLog& operator=(const InjectorLog&) = delete;

    const std::string& path() const { return path_; }
    std::string read() const;

private:
    std::string path_;
};

// Holds the editor in its first call of `call` (fsync, say) until the test
// lets it go on: a handshake, with no time in it.
//
//   InjectorPause pause("fsync");
//   EditorProcess editor(host, {.input = ..., .environment = pause.environment()});
//   ASSERT_TRUE(pause.waitUntilPaused());  // the editor sits in the call
//   editor.sendSignal(SIGINT);             // lands while the call is held up
//   pause.release();                       // the call goes on
class InjectorPause {
public:
    explicit InjectorPause(const std::string& call);
    ~InjectorPause();
    InjectorPause(const InjectorPause&) = delete;
    InjectorPause& operator=(const InjectorPause&) = delete;

    // The injector's settings, to go with the editor's environment.
    std::vector<std::string> environment() const;
    // True once the editor is held up in the call; false at the run's deadline.
    bool waitUntilPaused() const;
    // Lets the held call go on.
    void release() const;

private:
    std::string call_;
    HostFolder folder_;  // the mark the injector makes, and the pipe it waits on
};
