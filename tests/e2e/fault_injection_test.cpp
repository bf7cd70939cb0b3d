// Every file and console call of a whole session made to fail in turn: the
// N-th call fails, for N from the first call of the session to its last.
// Whatever fails, the run ends normally or with a documented number, and the
// protocol file holds exactly its old content or exactly its new content.
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <sstream>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/fault_support.h"
#include "support/parallel.h"

namespace {

using cases::operator<<;

// Loads two entries, lists them, adds one, deletes the first, saves, quits.
const std::string kSession = crlf({"r", "l", "a", "x", "Injected", "INJ.EXE", "go", "d", "1", "y", "s", "q"});
const std::string kOld = numberedRecords(2);
const std::string kNew = kOld.substr(106) + record('X', "Injected", "INJ.EXE", " go");

struct SweepCase {
    const char* name;
    InputKind input;
    OutputKind output;
    const char* mode;  // FAULT_MODE: error, or short for a read or write that moves half its bytes
    int errnoValue;    // 0: each call fails as it most often does
    bool downloadFileMissing;  // so that the start makes it
};

RunOptions sessionOptions(const SweepCase& c, std::vector<std::string> environment) {
    return {.input = kSession, .inputKind = c.input, .outputKind = c.output, .environment = std::move(environment)};
}

void prepare(const HostFolder& host, const SweepCase& c) {
    host.write("PROT_R.DAT", kOld);
    if (!c.downloadFileMissing) host.write("PROT_S.DAT", defaultRecord());
}

// The number of calls that the injector counts in the whole session.
long callsInSession(const SweepCase& c) {
    HostFolder host;
    prepare(host, c);
    InjectorLog count;
    const RunResult run = runEditor(host, sessionOptions(c, injectorEnvironment({"FAULT_COUNT=" + count.path()})));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kNew);
    return std::stol("0" + count.read());
}

struct Verdict {
    std::string fault;  // what is wrong with the run; "" when nothing is
    bool stopped;       // it ended with a run-time error report
};

Verdict judgeRun(const SweepCase& c, long n) {
    HostFolder host;
    prepare(host, c);
    InjectorLog log;
    const RunResult run = runEditor(
        host, sessionOptions(c, injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(n),
                                                     std::string("FAULT_MODE=") + c.mode, "FAULT_LOG=" + log.path(),
                                                     "FAULT_ERRNO=" + std::to_string(c.errnoValue)})));
    std::ostringstream wrong;
    if (run.timedOut) wrong << " timed out: " << run.timeoutNote << ";";
    if (run.signal != 0) wrong << " died by signal " << run.signal << ";";
    if (run.exitStatus != 0 && !isDocumentedErrorNumber(run.exitStatus)) wrong << " status " << run.exitStatus << ";";
    if (isDocumentedErrorNumber(run.exitStatus) && !endsWithReport(run.output, run.exitStatus)) wrong << " no report;";
    const std::string file = host.read("PROT_R.DAT");
    if (file != kOld && file != kNew) wrong << " PROT_R.DAT holds " << file.size() << " bytes of neither content;";
    if (run.exitStatus == 0 && file != kNew) wrong << " quit normally without the save;";
    // A download file that was missing is made whole, or not at all.
    const bool downloadFileMade = host.exists("PROT_S.DAT");
    if (!c.downloadFileMissing && !downloadFileMade) wrong << " PROT_S.DAT gone;";
    if (downloadFileMade && host.read("PROT_S.DAT") != defaultRecord()) wrong << " PROT_S.DAT is no default file;";
    if (host.listing() != (downloadFileMade ? "PROT_R.DAT PROT_S.DAT" : "PROT_R.DAT")) {
        wrong << " folder holds " << host.listing() << ";";
    }
    if (!run.errorOutput.empty()) wrong << " standard error: " << run.errorOutput;
    const bool stopped = run.exitStatus != 0;
    if (wrong.str().empty()) return {"", stopped};
    return {"call " + std::to_string(n) + " (" + log.read().substr(0, log.read().find('\n')) + "), status " +
                std::to_string(run.exitStatus) + ":" + wrong.str(),
            stopped};
}

class FailingEachCall : public testing::TestWithParam<SweepCase> {};

TEST_P(FailingEachCall, EndsCleanlyAndKeepsOldOrNewContent) {
    const long calls = callsInSession(GetParam());
    ASSERT_GT(calls, 20) << "the injector did not count the session's calls";

    std::mutex guard;
    std::vector<std::string> faults;
    int stops = 0;
    runInParallel(static_cast<int>(calls), [&](int i) {
        const Verdict verdict = judgeRun(GetParam(), i + 1);
        const std::lock_guard<std::mutex> lock(guard);
        if (verdict.stopped) ++stops;
        if (!verdict.fault.empty()) faults.push_back(verdict.fault);
    });
    std::cout << GetParam().name << ": " << calls << " calls failed in turn, " << stops << " runs stopped with a report\n";
    EXPECT_GT(stops, 0) << "no failure stopped the run: the injector failed nothing";
    std::sort(faults.begin(), faults.end());
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << calls << " runs went wrong, e.g.:\n"
                                << (faults.empty() ? "" : faults.front()) << "\n"
                                << (faults.size() > 1 ? faults.back() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, FailingEachCall,
    testing::Values(SweepCase{"FilesFailing", InputKind::file, OutputKind::file, "error", 0, false},
                    SweepCase{"PipesFailing", InputKind::pipe, OutputKind::pipe, "error", 0, false},
                    SweepCase{"FilesCutShort", InputKind::file, OutputKind::file, "short", 0, false},
                    SweepCase{"PipesCutShort", InputKind::pipe, OutputKind::pipe, "short", 0, false},
                    SweepCase{"DefaultFileMadeFailing", InputKind::file, OutputKind::file, "error", 0, true},
                    SweepCase{"DefaultFileMadeCutShort", InputKind::file, OutputKind::file, "short", 0, true},
                    SweepCase{"ReadOnlyFileSystem", InputKind::pipe, OutputKind::file, "error", EROFS, true},
                    SweepCase{"DeviceGone", InputKind::file, OutputKind::pipe, "error", ENXIO, false}),
    CaseName());

}  // namespace
