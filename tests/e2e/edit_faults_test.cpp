// Every file call of an edit made to fail in turn, as the dialogue's are in
// fault_injection_test.cpp: whatever fails, edit ends with 0 or a documented
// number, FILE holds exactly its old or its new list, and the text file is
// gone, or kept and named when the save failed after the editor was done.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"

namespace {

using cases::operator<<;

const std::string kOld = numberedRecords(2);
const std::string kNew = record('A', "Protocol 1", "P1.EXE", " ran 1") + kOld.substr(106);

struct EditSweepCase {
    const char* name;
    const char* mode;       // FAULT_MODE: error, or short for a read or write that moves half its bytes
    bool secondName;        // the list has a second name: the save goes in place
};

// The folders of one run: the host's, and TMPDIR's for the text file.
struct SweepFolders {
    HostFolder host;
    HostFolder temporary;
};

RunOptions editOptions(const SweepFolders& folders, std::vector<std::string> injector) {
    RunOptions options{.input = "", .arguments = {"edit", "PROT_R.DAT"}};
    options.environment = {"VISUAL=", "EDITOR=sed -i 's/ run 1$/ ran 1/'", "TMPDIR=" + folders.temporary.path(),
                           "FAULT_ONLY_IN=" + std::filesystem::canonical(editorProgram()).string()};
    options.environment.insert(options.environment.end(), injector.begin(), injector.end());
    return options;
}

void prepare(const SweepFolders& folders, const EditSweepCase& c) {
    folders.host.write("PROT_R.DAT", kOld);
    if (c.secondName) link(folders.host.pathOf("PROT_R.DAT").c_str(), folders.host.pathOf("UPLOADS").c_str());
}

long callsInEdit(const EditSweepCase& c) {
    SweepFolders folders;
    prepare(folders, c);
    InjectorLog count;
    const RunResult run = runEditor(folders.host, editOptions(folders, injectorEnvironment({"FAULT_COUNT=" + count.path()})));
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(folders.host.read("PROT_R.DAT"), kNew);
    return std::stol("0" + count.read());
}

SweepVerdict judgeEdit(const EditSweepCase& c, long n) {
    SweepFolders folders;
    prepare(folders, c);
    InjectorLog log;
    const RunResult run = runEditor(
        folders.host, editOptions(folders, injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(n),
                                                                std::string("FAULT_MODE=") + c.mode,
                                                                "FAULT_LOG=" + log.path()})));
    const std::string failed = log.read().substr(0, log.read().find('\n'));
    std::ostringstream wrong;
    wrong << unsoundEnd(run);
    const std::string names = c.secondName ? "PROT_R.DAT UPLOADS" : "PROT_R.DAT";
    std::string file = folders.host.read("PROT_R.DAT");
    // A save in place that stopped after its journal was written may leave
    // the journal (and, where the old list could not be put back, a
    // mixture): the next editor of the list finishes it and removes it.
    if (c.secondName && run.exitStatus != 0 && (folders.host.listing() != names || (file != kOld && file != kNew))) {
        // The next edit, whose editor changes nothing.
        const RunResult next = runEditor(folders.host, {.arguments = {"edit", "PROT_R.DAT"},
                                                        .environment = {"VISUAL=true", "TMPDIR=" + folders.temporary.path()}});
        if (next.exitStatus != 0) wrong << " the next editor stopped with " << next.exitStatus << ";";
        file = folders.host.read("PROT_R.DAT");
    }
    if (file != kOld && file != kNew) wrong << " PROT_R.DAT holds " << file.size() << " bytes of neither list;";
    if (c.secondName && folders.host.read("UPLOADS") != file) wrong << " the second name holds other bytes;";
    if (run.exitStatus == 0 && file != kNew) wrong << " ended with 0 without the save;";
    // A save says what it saved, unless that very write is the failed call.
    static const std::regex kSaved("(protocol-editor: PROT_R\\.DAT: [0-9]+ entr(y|ies) saved\n)?");
    if (run.exitStatus == 0 && !std::regex_match(run.errorOutput, kSaved)) wrong << " ended with 0 and said " << run.errorOutput;
    if (run.exitStatus != 0 && run.errorOutput.find("protocol-editor: ") != 0) wrong << " stopped without a message;";
    std::smatch kept;
    if (std::regex_search(run.errorOutput, kept, std::regex("the edited text is kept in (.*)\n"))) {
        if (readWholeFile(kept[1]).value_or("").find(" ran 1\n") == std::string::npos) wrong << " the kept text is not the edit;";
    } else if (folders.temporary.listing() != "" && failed.find(" unlink ") == std::string::npos) {
        // (A failed unlink of the text file is the one way it may stay.)
        wrong << " left " << folders.temporary.listing() << " behind;";
    }
    if (folders.host.listing() != names) wrong << " the folder holds " << folders.host.listing() << ";";
    if (wrong.str().empty()) return {"", run.exitStatus != 0};
    return {"call " + std::to_string(n) + " (" + failed + "), status " + std::to_string(run.exitStatus) + ":" + wrong.str(),
            run.exitStatus != 0};
}

class EditFailingEachCall : public testing::TestWithParam<EditSweepCase> {};

TEST_P(EditFailingEachCall, EndsCleanlyAndKeepsTheOldListOrTheNew) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const long calls = callsInEdit(GetParam());
    ASSERT_GT(calls, 10) << "the injector did not count the edit's calls";

    const EditSweepCase& c = GetParam();
    expectEachFailedCallJudgedSound(c.name, calls, [&c](long n) { return judgeEdit(c, n); });
}

INSTANTIATE_TEST_SUITE_P(Edits, EditFailingEachCall,
                         testing::Values(EditSweepCase{"Failing", "error", false},
                                         EditSweepCase{"CutShort", "short", false},
                                         EditSweepCase{"InPlaceFailing", "error", true}),
                         CaseName());

}  // namespace
