/*
 * Sets up runs of the editor with the failure injector preloaded, and judges how they end. A sweep
 * hands each call number to the caller's judge and gathers the verdicts under one lock. A pause
 * works through two names in its own folder: the injector makes the mark "paused", and the test
 * writes to the pipe "release". Its order is fixed: construct it, start the editor with
 * environment(), wait for the mark, then release.
 */
#include "support/fault_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/parallel.h"
#include "support/reports.h"

std::string unsoundEnd(const RunResult& run) {
    std::ostringstream wrong;
    if (run.timedOut) wrong << " timed out: " << run.timeoutNote << ";";
    if (run.signal != 0) wrong << " died by signal " << run.signal << ";";
    // Findings add up: a run that timed out and also died by a signal reports both.
    if (run.exitStatus != 0 && !isDocumentedErrorNumber(run.exitStatus)) wrong << " status " << run.exitStatus << ";";
    return wrong.str();
}

void expectEachFailedCallJudgedSound(const std::string& name, long calls,
                                     const std::function<SweepVerdict(long)>& judge) {
    std::mutex guard;
    std::vector<std::string> faults;
    int stops = 0;
    runInParallel(static_cast<int>(calls), [&](int i) {
        // The index starts at 0 and calls at 1, so i = 0 judges the first call. The judge runs
        // outside the lock, so that runs can overlap; it must guard any state it shares itself.
        const SweepVerdict verdict = judge(i + 1);
        const std::lock_guard<std::mutex> lock(guard);
        if (verdict.stopped) ++stops;
        if (!verdict.fault.empty()) faults.push_back(verdict.fault);
    });
    std::cout << name << ": " << calls << " calls failed in turn, " << stops << " runs stopped\n";
    // A sweep of 0 calls fails here too, since nothing could stop.
    EXPECT_GT(stops, 0) << "no failure stopped the run: the injector failed nothing";
    // Runs finish in no fixed order; sorting makes the two examples shown, the first and the last,
    // the same for the same faults.
    std::sort(faults.begin(), faults.end());
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << calls << " runs went wrong, e.g.:\n"
                                << (faults.empty() ? "" : faults.front()) << "\n"
                                << (faults.size() > 1 ? faults.back() : "");
}

std::vector<std::string> injectorEnvironment(std::initializer_list<std::string> settings) {
    std::vector<std::string> environment{std::string("LD_PRELOAD=") + FAULT_INJECTOR_PATH};
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

InjectorLog::InjectorLog() {
    std::string pattern = testTemporaryRoot() + "/injector-XXXXXX";
    // mkostemp replaces the X's in place, so pattern then holds the name that was really made.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    unlink(pattern.c_str());  // the injector makes it when it acts
    path_ = pattern;
}

InjectorLog::~InjectorLog() { unlink(path_.c_str()); }

// A file that cannot be read, as before the injector's first write, gives "".
std::string InjectorLog::read() const { return readWholeFile(path_).value_or(""); }

InjectorPause::InjectorPause(const std::string& call) : call_(call) {
    if (mkfifo(folder_.pathOf("release").c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    // An editor run as another user waits on it too, whatever the umask took away.
    chmod(folder_.pathOf("release").c_str(), 0666);
}

InjectorPause::~InjectorPause() = default;

std::vector<std::string> InjectorPause::environment() const {
    return injectorEnvironment({"FAULT_PAUSE_IN=" + call_, "FAULT_PAUSE_MARK=" + folder_.pathOf("paused"),
                                "FAULT_PAUSE_UNTIL=" + folder_.pathOf("release")});
}

bool InjectorPause::waitUntilPaused() const {
    const Deadline deadline = deadlineIn(kRunTimeoutSeconds);
    while (!folder_.exists("paused")) {
        // Only the mark is watched, not the editor: if the editor ends without reaching the call,
        // this still waits out the full kRunTimeoutSeconds.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void InjectorPause::release() const {
    // The injector holds the pipe open for reading already: this open does
    // not wait.
    const int fd = open(folder_.pathOf("release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening a FIFO for writing with O_NONBLOCK fails when no one has it open for reading, so a
    // release that comes too early throws instead of hanging.
    if (fd < 0) throw std::runtime_error("the injector does not wait on its pipe");
    const bool written = ::write(fd, "go", 2) == 2;
    // Closed before the check, so that the descriptor does not leak when the throw below is taken.
    close(fd);
    if (!written) throw std::runtime_error("cannot release the injector");
}
