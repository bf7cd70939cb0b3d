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
#include "support/editor_under_test.h"
#include "support/reports.h"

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
    SKIP_FOR_THE_WINDOWS_BUILD(kUnprivilegedUnderWine);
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
    SKIP_FOR_THE_WINDOWS_BUILD(kUnprivilegedUnderWine);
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

// Several names in other cases and no exact one (108): the dialogue and
// every command name, on standard error, the names they found, in byte
// order whatever the folder's order; past the eighth they are counted.
struct SeveralNamesCase {
    const char* name;
    std::vector<std::string> arguments;  // none: the dialogue, answering r
    std::vector<std::string> files;      // made in this order, beside PROT_S.DAT
    std::string errorOutput;
};

const std::vector<std::string> kTwoSpellings = {"prot_r.dat", "Prot_R.Dat"};
const std::vector<std::string> kElevenSpellings = {"prot_r.dat", "Prot_R.Dat", "pROT_R.DAT", "PrOT_R.DAT",
                                                   "PRoT_R.DAT", "PROt_R.DAT", "PROT_r.DAT", "PROT_R.dAT",
                                                   "PROT_R.DaT", "PROT_R.DAt", "prot_R.DAT"};
const std::string kTwoNamed =
    "protocol-editor: PROT_R.DAT: Several names differ from it in case alone: Prot_R.Dat, prot_r.dat\n";

const SeveralNamesCase kSeveralNamesCases[] = {
    {"Dialogue", {}, kTwoSpellings, kTwoNamed},
    {"Export", {"export", "PROT_R.DAT"}, kTwoSpellings, kTwoNamed},
    {"Check", {"check", "PROT_R.DAT"}, kTwoSpellings, kTwoNamed},
    {"Import", {"import", "PROT_R.DAT"}, kTwoSpellings, kTwoNamed},
    {"Edit", {"edit", "PROT_R.DAT"}, kTwoSpellings, kTwoNamed},
    {"InAnotherFolder",
     {"export", "node2/PROT_R.DAT"},
     {"node2/prot_r.dat", "node2/Prot_R.Dat"},
     "protocol-editor: node2/PROT_R.DAT: Several names differ from it in case alone: Prot_R.Dat, prot_r.dat\n"},
    {"ElevenOfThem",
     {"export", "PROT_R.DAT"},
     kElevenSpellings,
     "protocol-editor: PROT_R.DAT: Several names differ from it in case alone: PROT_R.DAt, PROT_R.DaT, PROT_R.dAT, "
     "PROT_r.DAT, PROt_R.DAT, PRoT_R.DAT, PrOT_R.DAT, Prot_R.Dat, and 3 more\n"},
};

class SeveralNames : public testing::TestWithParam<SeveralNamesCase> {};

TEST_P(SeveralNames, AreNamedOnStandardError) {
    SKIP_FOR_THE_WINDOWS_BUILD(kCaseRulesUnderWine);
    const SeveralNamesCase& c = GetParam();
    HostFolder host;
    mkdir(host.pathOf("node2").c_str(), 0755);
    host.write("PROT_S.DAT", defaultRecord());
    for (const std::string& file : c.files) host.write(file, defaultRecord());
    const RunResult run = runEditor(host, {.input = c.arguments.empty() ? crlf({"r"}) : "X\tXmodem\tDSZ.COM\t sx %3\n",
                                           .arguments = c.arguments,
                                           .environment = {"VISUAL=", "EDITOR=true"}});
    EXPECT_EQ(run.exitStatus, 108);
    EXPECT_EQ(run.errorOutput, c.errorOutput);
    if (c.arguments.empty()) {
        EXPECT_TRUE(endsWithReport(run.output, 108)) << run.output;
    }
    for (const std::string& file : c.files) EXPECT_EQ(host.read(file), defaultRecord()) << file;
}

INSTANTIATE_TEST_SUITE_P(NameLookup, SeveralNames, testing::ValuesIn(kSeveralNamesCases), CaseName());

}  // namespace
