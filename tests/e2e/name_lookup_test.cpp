// The one way every command and the dialogue find a protocol file, in a
// folder that may be searched but not listed: an exact name is found, and a
// name that would need the listing fails with the folder's own error,
// never a silent "not found" (which would let a default file or an import
// make a second list beside prot_r.dat).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

using cases::operator<<;

struct UnlistedCase {
    const char* name;
    std::vector<std::string> arguments;  // none: the dialogue, answering r then q
    int exitStatus;
    std::string errorOutput;
    std::string output;
};

const UnlistedCase kUnlistedCases[] = {
    {"ExportOfAnExactName", {"export", "PROT_S.DAT"}, 0, "", "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n"},
    {"CheckOfAnExactName", {"check", "PROT_S.DAT"}, 0, "", ""},
    {"ExportOfANameInAnotherCase", {"export", "PROT_R.DAT"}, 5, "protocol-editor: PROT_R.DAT: Permission denied\n", ""},
    {"CheckOfANameInAnotherCase", {"check", "PROT_R.DAT"}, 5, "protocol-editor: PROT_R.DAT: Permission denied\n", ""},
    {"CheckWithoutFiles",
     {"check"},
     5,
     "protocol-editor: PROT_R.DAT: Permission denied\n"
     "protocol-editor: PROT_U.DAT: Permission denied\n"
     "protocol-editor: PROT_D.DAT: Permission denied\n",
     ""},
    {"ImportOfANameInAnotherCase", {"import", "PROT_R.DAT"}, 5, "protocol-editor: PROT_R.DAT: Permission denied\n", ""},
    {"ImportOfAMissingName", {"import", "PROT_U.DAT"}, 5, "protocol-editor: PROT_U.DAT: Permission denied\n", ""},
};

class UnlistedFolder : public testing::TestWithParam<UnlistedCase> {};

TEST_P(UnlistedFolder, FindsExactNamesAndFailsWhereItMustList) {
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
    const UnlistedCase& c = GetParam();
    HostFolder host;
    host.write("prot_r.dat", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    ASSERT_EQ(chmod(host.path().c_str(), 0333), 0);  // searched and written, not read
    const RunResult run = runEditor(host, {.input = "X\tXmodem\tDSZ.COM\t sx %3\n", .unprivileged = true, .arguments = c.arguments});
    chmod(host.path().c_str(), 0777);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.errorOutput, c.errorOutput);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(host.listing(), "PROT_S.DAT prot_r.dat");
    EXPECT_EQ(host.read("prot_r.dat"), defaultRecord());
}

INSTANTIATE_TEST_SUITE_P(NameLookup, UnlistedFolder, testing::ValuesIn(kUnlistedCases), CaseName());

// The dialogue makes no PROT_R.DAT beside a prot_r.dat it cannot see, and
// its load fails with 5 and its report.
TEST(NameLookup, TheDialogueMakesNoSecondListInAFolderItCannotList) {
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
    HostFolder host;
    host.write("prot_r.dat", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    ASSERT_EQ(chmod(host.path().c_str(), 0333), 0);
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .unprivileged = true});
    chmod(host.path().c_str(), 0777);
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_TRUE(endsWithReport(run.output, 5)) << run.output;
    EXPECT_EQ(host.listing(), "PROT_S.DAT prot_r.dat");
}

}  // namespace
