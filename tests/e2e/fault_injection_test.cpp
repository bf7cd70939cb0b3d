// Every file and console call of a whole session made to fail in turn: the
// N-th call fails, for N from the first call of the session to its last.
// Whatever fails, the run ends normally or with a documented number, and the
// protocol file holds exactly its old content or exactly its new content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/fault_support.h"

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
    // How the folder holds the lists: the save in place (a second name of the
    // upload file), names in lower case, or no files without a name.
    enum class Folder { plain, secondName, lowerCase, noUnnamedFiles } folder = Folder::plain;
};

std::string uploadName(const SweepCase& c) { return c.folder == SweepCase::Folder::lowerCase ? "prot_r.dat" : "PROT_R.DAT"; }
std::string downloadName(const SweepCase& c) {
    return c.folder == SweepCase::Folder::lowerCase ? "prot_s.dat" : "PROT_S.DAT";
}

RunOptions sessionOptions(const SweepCase& c, std::vector<std::string> environment) {
    if (c.folder == SweepCase::Folder::noUnnamedFiles) environment.push_back("FAULT_NO_TMPFILE=1");
    return {.input = kSession, .inputKind = c.input, .outputKind = c.output, .environment = std::move(environment)};
}

void prepare(const HostFolder& host, const SweepCase& c) {
    host.write(uploadName(c), kOld);
    if (c.folder == SweepCase::Folder::secondName) link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS").c_str());
    if (!c.downloadFileMissing) host.write(downloadName(c), defaultRecord());
}

// The folder's names after a run that made the download file or not.
std::string expectedListing(const SweepCase& c, bool downloadFileMade) {
    std::vector<std::string> names{uploadName(c)};
    if (c.folder == SweepCase::Folder::secondName) names.push_back("UPLOADS");
    // A missing download file is made under the name the editor forms.
    if (downloadFileMade) names.push_back(c.downloadFileMissing ? "PROT_S.DAT" : downloadName(c));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// The number of calls that the injector counts in the whole session.
long callsInSession(const SweepCase& c) {
    HostFolder host;
    prepare(host, c);
    InjectorLog count;
    const RunResult run = runEditor(host, sessionOptions(c, injectorEnvironment({"FAULT_COUNT=" + count.path()})));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read(uploadName(c)), kNew);
    return std::stol("0" + count.read());
}

SweepVerdict judgeRun(const SweepCase& c, long n) {
    HostFolder host;
    prepare(host, c);
    InjectorLog log;
    const RunResult run = runEditor(
        host, sessionOptions(c, injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(n),
                                                     std::string("FAULT_MODE=") + c.mode, "FAULT_LOG=" + log.path(),
                                                     "FAULT_ERRNO=" + std::to_string(c.errnoValue)})));
    std::ostringstream wrong;
    const bool stopped = run.exitStatus != 0;
    wrong << unsoundEnd(run);
    if (isDocumentedErrorNumber(run.exitStatus) && !endsWithReport(run.output, run.exitStatus)) wrong << " no report;";
    const std::string file = host.read(uploadName(c));
    // In place, a write that fails part-way leaves a mix: the run must then
    // have stopped and said so, and both names show the same bytes.
    const bool inPlace = c.folder == SweepCase::Folder::secondName;
    if (file != kOld && file != kNew && !(inPlace && stopped)) {
        wrong << " PROT_R.DAT holds " << file.size() << " bytes of neither content;";
    }
    if (inPlace && host.read("UPLOADS") != file) wrong << " the second name holds other bytes;";
    if (run.exitStatus == 0 && file != kNew) wrong << " quit normally without the save;";
    // A download file that was missing is made whole, or not at all.
    const std::string download = c.downloadFileMissing ? "PROT_S.DAT" : downloadName(c);
    const bool downloadFileMade = host.exists(download);
    if (!c.downloadFileMissing && !downloadFileMade) wrong << " PROT_S.DAT gone;";
    if (downloadFileMade && host.read(download) != defaultRecord()) wrong << " PROT_S.DAT is no default file;";
    if (host.listing() != expectedListing(c, downloadFileMade)) wrong << " folder holds " << host.listing() << ";";
    if (!run.errorOutput.empty()) wrong << " standard error: " << run.errorOutput;
    if (wrong.str().empty()) return {"", stopped};
    return {"call " + std::to_string(n) + " (" + log.read().substr(0, log.read().find('\n')) + "), status " +
                std::to_string(run.exitStatus) + ":" + wrong.str(),
            stopped};
}

class FailingEachCall : public testing::TestWithParam<SweepCase> {};

TEST_P(FailingEachCall, EndsCleanlyAndKeepsOldOrNewContent) {
    const long calls = callsInSession(GetParam());
    ASSERT_GT(calls, 20) << "the injector did not count the session's calls";

    const SweepCase& c = GetParam();
    expectEachFailedCallJudgedSound(c.name, calls, [&c](long n) { return judgeRun(c, n); });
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
                    SweepCase{"DeviceGone", InputKind::file, OutputKind::pipe, "error", ENXIO, false},
                    SweepCase{"InPlaceFailing", InputKind::file, OutputKind::file, "error", 0, false,
                              SweepCase::Folder::secondName},
                    SweepCase{"InPlaceCutShort", InputKind::file, OutputKind::file, "short", 0, false,
                              SweepCase::Folder::secondName},
                    SweepCase{"LowerCaseNamesFailing", InputKind::file, OutputKind::file, "error", 0, false,
                              SweepCase::Folder::lowerCase},
                    SweepCase{"NamedNewFilesFailing", InputKind::file, OutputKind::file, "error", 0, true,
                              SweepCase::Folder::noUnnamedFiles}),
    CaseName());

}  // namespace
