// What the Windows build finishes or removes of the files that a killed
// editor left beside a list, run under wine64 (the windows/cases groups of
// make test): a journal only when its owner is the list's owner or the
// user of this run and nobody else may write it, and a new list left under
// its temporary name only when it is the user's, unheld, and holds what the
// writing of a list can leave. Wine shows a file's owner and its permission
// bits as the owner and DACL of the file (another user's file as the
// anonymous user's, a file that others may write with an entry of Everyone's
// that lets them), which is what these cases set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/host_folder.h"
#include "support/records.h"
#include "support/torn_saves.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kJournal[] = "PROT_R.DAT.Ab3dE6gH9jK2.journal";
constexpr char kLeftover[] = "PROT_R.DAT.Xy7wV5uT3sR1.new";

// Gives the file `path` to user nobody; only root can.
bool giveToNobody(const std::string& path) { return chown(path.c_str(), kNobody, kNobody) == 0; }

}  // namespace

struct PlantedJournalCase {
    const char* name;
    mode_t mode;
    bool journalOfNobody;  // the journal belongs to another user
    bool listOfNobody;     // and so does the list
    bool finished;
};

class WindowsBuildJournalTrust : public testing::TestWithParam<PlantedJournalCase> {};

TEST_P(WindowsBuildJournalTrust, IsFinishedOnlyWhenNobodyElseMayHaveWrittenIt) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    const PlantedJournalCase& planted = GetParam();
    if ((planted.journalOfNobody || planted.listOfNobody) && geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    HostFolder host;
    const std::string old = numberedRecords(3);
    const std::string saved = numberedRecords(1);
    const std::string torn = saved + old.substr(106);
    host.write("PROT_R.DAT", torn);
    host.write("PROT_S.DAT", defaultRecord());
    host.write(kJournal, journalOf(saved, old));
    ASSERT_EQ(chmod(host.pathOf(kJournal).c_str(), planted.mode), 0);
    if (planted.journalOfNobody) ASSERT_TRUE(giveToNobody(host.pathOf(kJournal)));
    if (planted.listOfNobody) ASSERT_TRUE(giveToNobody(host.pathOf("PROT_R.DAT")));

    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), planted.finished ? saved : torn);
    EXPECT_EQ(host.exists(kJournal), !planted.finished) << host.listing();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsBuildJournalTrust,
    testing::Values(PlantedJournalCase{"TheUsersOwnWritableByItAlone", 0600, false, false, true},
                    PlantedJournalCase{"ReadableByOthers", 0644, false, false, true},
                    PlantedJournalCase{"WritableByOthers", 0606, false, false, false},
                    PlantedJournalCase{"WritableByEveryone", 0666, false, false, false},
                    PlantedJournalCase{"OfAnotherUser", 0600, true, false, false},
                    PlantedJournalCase{"OfTheListsOwner", 0600, true, true, true}),
    CaseName());

// check names the owner of an untrusted journal's file as it names any
// journal it leaves alone, and export reads the list as it is.
TEST(WindowsBuildJournalTrust, OfAJournalOthersMayWriteIsNotTakenByExport) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    HostFolder host;
    const std::string old = numberedRecords(2);
    const std::string saved = numberedRecords(1);
    host.write("PROT_R.DAT", saved + old.substr(106));
    host.write(kJournal, journalOf(saved, old));  // mode 0666: anyone may have written it
    const RunResult untrusted = runEditor(host, {.arguments = {"export", "PROT_R.DAT"}});
    ASSERT_EQ(chmod(host.pathOf(kJournal).c_str(), 0600), 0);
    const RunResult trusted = runEditor(host, {.arguments = {"export", "PROT_R.DAT"}});
    EXPECT_EQ(untrusted.exitStatus, trusted.exitStatus) << untrusted.errorOutput;
    // Read from the torn list, two entries; from the journal, the saved one.
    EXPECT_NE(untrusted.output, trusted.output);
    EXPECT_EQ(std::count(trusted.output.begin(), trusted.output.end(), '\n'), 1) << trusted.output;
    EXPECT_EQ(std::count(untrusted.output.begin(), untrusted.output.end(), '\n'), 2) << untrusted.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), saved + old.substr(106));
}

struct LeftoverCase {
    const char* name;
    std::string bytes;
    bool ofNobody;
    bool removed;
};

class WindowsBuildLeftover : public testing::TestWithParam<LeftoverCase> {};

TEST_P(WindowsBuildLeftover, IsRemovedAtTheNextStartOnlyWhenItIsTheEditorsOwn) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    const LeftoverCase& leftover = GetParam();
    if (leftover.ofNobody && geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    HostFolder host;
    host.write("PROT_R.DAT", numberedRecords(2));
    host.write("PROT_S.DAT", defaultRecord());
    host.write(kLeftover, leftover.bytes);
    if (leftover.ofNobody) ASSERT_TRUE(giveToNobody(host.pathOf(kLeftover)));

    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), numberedRecords(2));
    EXPECT_EQ(host.exists(kLeftover), !leftover.removed) << host.listing();
    if (!leftover.removed) EXPECT_EQ(host.read(kLeftover), leftover.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsBuildLeftover,
    testing::Values(LeftoverCase{"Empty", "", false, true},
                    LeftoverCase{"WholeRecords", numberedRecords(3), false, true},
                    LeftoverCase{"ARecordCutShort", numberedRecords(2).substr(0, 150), false, true},
                    LeftoverCase{"NulBytesWhereTheDiskKeptTheSize", std::string(212, '\0'), false, true},
                    LeftoverCase{"NoRecordsOfAList", std::string(106, '\xff'), false, false},
                    LeftoverCase{"LongerThanAnyList", numberedRecords(121), false, false},
                    LeftoverCase{"OfAnotherUser", numberedRecords(1), true, false}),
    CaseName());

// A folder of a leftover's name is nobody's new list.
TEST(WindowsBuildLeftover, OfAFolderIsLeftAlone) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    HostFolder host;
    host.write("PROT_R.DAT", numberedRecords(1));
    host.write("PROT_S.DAT", defaultRecord());
    ASSERT_EQ(mkdir(host.pathOf(kLeftover).c_str(), 0755), 0);
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.listing(), std::string("PROT_R.DAT ") + kLeftover + " PROT_S.DAT");
}

// --- The folder of journals, %LOCALAPPDATA%\protocol-editor ---------------------

enum class StatePlanted { thisList, cutShort, otherPath };

struct StateJournalCase {
    const char* name;
    StatePlanted planted;
    mode_t mode;
    bool finished;
    bool journalStays;
};

class WindowsBuildStateJournal : public testing::TestWithParam<StateJournalCase> {};

TEST_P(WindowsBuildStateJournal, IsFinishedOnlyWhenItIsThisListsAndCanBeTrusted) {
    SKIP_UNLESS_THE_WINDOWS_BUILD();
    const StateJournalCase& c = GetParam();
    const std::string folder = windowsFolderOfJournals();
    if (folder.empty()) GTEST_SKIP() << "the wine prefix has no AppData\\Local folder of this user";
    HostFolder host;
    const std::string old = numberedRecords(3);
    const std::string saved = numberedRecords(1);
    const std::string torn = saved + old.substr(106);
    host.write("PROT_R.DAT", torn);
    host.write("PROT_S.DAT", defaultRecord());
    const std::string listPath = windowsPathOf(host.pathOf("PROT_R.DAT"));
    const std::string whole = stateJournalOf(saved, old, listPath);
    const std::string bytes = c.planted == StatePlanted::thisList   ? whole
                              : c.planted == StatePlanted::cutShort ? whole.substr(0, 200)
                                                                    : stateJournalOf(saved, old, "Z:\\elsewhere\\PROT_R.DAT");
    const std::string journal = folder + "/" + journalNameStart(listPath) + "AbCdEf012345.journal";
    writeWholeFile(journal, bytes, 0600);
    ASSERT_EQ(chmod(journal.c_str(), c.mode), 0);

    const RunResult exported = runEditor(host, {.arguments = {"export", "PROT_R.DAT"}});
    EXPECT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    EXPECT_EQ(std::count(exported.output.begin(), exported.output.end(), '\n'), c.finished ? 1 : 3) << exported.output;
    EXPECT_EQ(readWholeFile(journal), bytes);  // export changes nothing
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), c.finished ? saved : torn);
    EXPECT_EQ(access(journal.c_str(), F_OK) == 0, c.journalStays);
    unlink(journal.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsBuildStateJournal,
    testing::Values(StateJournalCase{"ThisListsIsFinished", StatePlanted::thisList, 0600, true, false},
                    StateJournalCase{"WritableByOthersIsLeftAlone", StatePlanted::thisList, 0606, false, true},
                    StateJournalCase{"IncompleteIsRemoved", StatePlanted::cutShort, 0600, false, false},
                    StateJournalCase{"AnotherPathsUnderThisListsHashIsLeftAlone", StatePlanted::otherPath, 0600, false,
                                     true}),
    CaseName());
