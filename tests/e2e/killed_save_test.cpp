// An editor killed (SIGKILL) at any call of a session that changes the disk
// (every write, cut, flush, link, rename and removal), saving beside the
// file or in place, from the dialogue or from import: the next editor of the
// list finds the old list or the new one, never a mixture, and leaves no
// journal or temporary file behind. And journals that the next editor finds
// but must not trust change nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <sstream>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/stand_in_editor.h"
#include "support/fault_support.h"
#include "support/parallel.h"
#include "support/torn_saves.h"

namespace {

using cases::operator<<;

const std::string kOldList = numberedRecords(3);
// Shorter than the old list, so that a save in place that is not cut shows.
const std::string kNewList = kOldList.substr(212) + record('X', "Killed", "KILL.EXE", " go");

// The dialogue deletes the first two entries, adds one and saves.
const std::string kDialogueSave =
    crlf({"r", "d", "1", "y", "d", "1", "y", "a", "x", "Killed", "KILL.EXE", "go", "s", "q"});

// The same list as import's text.
std::string importText() {
    return "C\tProtocol 3\tP3.EXE\t run 3\nX\tKilled\tKILL.EXE\t go\n";
}

struct KillCase {
    const char* name;
    bool byImport;      // the save is import's, else the dialogue's
    bool secondName;    // the list has a second hard link: the save goes in place
    bool namedNewFile;  // no unnamed files: the new file is made under a temporary name
};

const KillCase kKillCases[] = {
    {"DialogueBeside", false, false, false},
    {"DialogueInPlace", false, true, false},
    {"DialogueBesideNamed", false, false, true},
    {"ImportBeside", true, false, false},
    {"ImportInPlace", true, true, false},
};

void prepare(const HostFolder& host, const KillCase& c) {
    host.write("PROT_R.DAT", kOldList);
    host.write("PROT_S.DAT", defaultRecord());
    if (c.secondName) {
        ASSERT_EQ(link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS").c_str()), 0);
    }
}

RunOptions saveRun(const KillCase& c, std::vector<std::string> environment) {
    if (c.namedNewFile) environment.push_back("FAULT_NO_TMPFILE=1");
    if (c.byImport) {
        return {.input = importText(), .arguments = {"import", "PROT_R.DAT"}, .environment = std::move(environment)};
    }
    return {.input = kDialogueSave, .environment = std::move(environment)};
}

std::string expectedListing(const KillCase& c) { return c.secondName ? "PROT_R.DAT PROT_S.DAT UPLOADS" : "PROT_R.DAT PROT_S.DAT"; }

// The calls that change what is on disk: every write, cut, flush, link,
// rename and removal; a kill before any other call is a kill before one of
// these.
bool changesTheDisk(const std::string& call) {
    static const char* const kCalls[] = {"write", "pwrite", "ftruncate", "fsync", "fallocate",
                                         "linkat", "renameat", "renameat2", "unlinkat", "openat"};
    for (const char* name : kCalls) {
        if (call == name) return true;
    }
    return false;
}

// The numbers of the session's counted calls that change the disk.
std::vector<long> callsThatChangeTheDisk(const KillCase& c) {
    HostFolder host;
    prepare(host, c);
    InjectorLog trace;
    const RunResult run = runEditor(host, saveRun(c, injectorEnvironment({"FAULT_TRACE=" + trace.path()})));
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), kNewList);
    std::vector<long> calls;
    std::istringstream lines(trace.read());
    long number = 0;
    std::string name;
    while (lines >> number >> name) {
        if (changesTheDisk(name)) calls.push_back(number);
    }
    return calls;
}

// What is wrong after a kill at call n and the next editor's run; "" when nothing.
std::string judgeKill(const KillCase& c, long n) {
    HostFolder host;
    prepare(host, c);
    const RunResult killed = runEditor(
        host, saveRun(c, injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(n), "FAULT_MODE=kill"})));
    std::ostringstream wrong;
    if (killed.signal != SIGKILL) wrong << " not killed (status " << killed.exitStatus << ");";
    const RunResult next = runEditor(host, {.input = crlf({"r", "q"})});
    if (next.exitStatus != 0) wrong << " the next editor stopped with " << next.exitStatus << ";";
    const std::string list = host.read("PROT_R.DAT");
    if (list != kOldList && list != kNewList) wrong << " PROT_R.DAT holds " << list.size() << " bytes of neither list;";
    if (c.secondName && host.read("UPLOADS") != list) wrong << " the second name holds other bytes;";
    if (host.listing() != expectedListing(c)) wrong << " the folder holds " << host.listing() << ";";
    if (wrong.str().empty()) return "";
    return "killed at call " + std::to_string(n) + ":" + wrong.str();
}

class KilledAtEachCall : public testing::TestWithParam<KillCase> {};

TEST_P(KilledAtEachCall, TheNextEditorFindsTheOldListOrTheNewOne) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const std::vector<long> calls = callsThatChangeTheDisk(GetParam());
    ASSERT_GT(calls.size(), 5u) << "the injector did not trace the session's calls";
    std::mutex guard;
    std::vector<std::string> faults;
    runInParallel(static_cast<int>(calls.size()), [&](int i) {
        const std::string fault = judgeKill(GetParam(), calls[static_cast<size_t>(i)]);
        const std::lock_guard<std::mutex> lock(guard);
        if (!fault.empty()) faults.push_back(fault);
    });
    std::cout << GetParam().name << ": killed at each of " << calls.size() << " calls that change the disk\n";
    std::sort(faults.begin(), faults.end());
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << calls.size() << " kills went wrong, e.g.:\n"
                                << (faults.empty() ? "" : faults.front());
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledAtEachCall, testing::ValuesIn(kKillCases), CaseName());

// --- Journals that the next editor finds ---------------------------------------

const char kJournalName[] = "PROT_R.DAT.AbCdEf012345.journal";

// The journal at its name, or (symbolicLink) in a file elsewhere in the
// folder that the name links to.
void plantJournal(const HostFolder& host, const std::string& journal, int mode, bool symbolicLink) {
    const std::string file = symbolicLink ? "ELSEWHERE" : kJournalName;
    host.write(file, journal);
    ASSERT_EQ(chmod(host.pathOf(file).c_str(), static_cast<mode_t>(mode)), 0);
    if (symbolicLink) {
        ASSERT_EQ(symlink("ELSEWHERE", host.pathOf(kJournalName).c_str()), 0);
    }
}

struct JournalCase {
    const char* name;
    std::string file;      // PROT_R.DAT as the next editor finds it
    std::string journal;   // the journal beside it
    int journalMode;
    bool ownedByNobody;    // the journal belongs to another user (needs root)
    bool symbolicLink;     // the journal's name is a link to it
    std::string fileAfter; // PROT_R.DAT after the next editor's run
    bool journalStays;
    const char* listName = "PROT_R.DAT";  // the list's name when the next editor comes
    bool otherSpellingStays = false;       // a file of the journal's spelling is there as well
};

const JournalCase kJournalCases[] = {
    // A writer cut off before its journal was whole, by a kill or a power cut.
    {"IncompleteIsRemoved", kOldList, journalOf(kNewList, kOldList).substr(0, 200), 0600, false, false, kOldList, false},
    {"EmptyIsRemoved", kOldList, "", 0600, false, false, kOldList, false},
    {"NulBytesAreRemoved", kOldList, std::string(300, '\0'), 0600, false, false, kOldList, false},
    // A power cut kept its size and its second sector, not its first.
    {"FirstSectorNulIsRemoved", kOldList, std::string(512, '\0') + journalOf(kNewList, kOldList).substr(512), 0600,
     false, false, kOldList, false},
    // Nothing that the editor wrote, though of a journal's name.
    {"GarbageIsLeftAlone", kOldList, std::string(300, '\xff'), 0600, false, false, kOldList, true},
    {"WritableByOthersIsLeftAlone", kOldList, journalOf(kNewList, kOldList), 0622, false, false, kOldList, true},
    {"AnotherUsersIsLeftAlone", kOldList, journalOf(kNewList, kOldList), 0600, true, false, kOldList, true},
    {"AnotherUsersIncompleteIsLeftAlone", kOldList, "", 0600, true, false, kOldList, true},
    {"SymbolicLinkIsLeftAlone", kOldList, journalOf(kNewList, kOldList), 0600, false, true, kOldList, true},
    // Killed between its write and its cut; the list renamed since to another
    // case (as a copy from DOS spells it), which the editor opens as the same.
    {"OfAListRenamedToLowerCaseIsFinished", kNewList + kOldList.substr(kNewList.size()),
     journalOf(kNewList, kOldList), 0600, false, false, kNewList, false, "prot_r.dat"},
    // A file of the journal's own spelling beside it is the journal's list.
    {"OfAnotherSpellingThatIsThereIsLeftAlone", kOldList, journalOf(kNewList, kOldList), 0600, false, false,
     kOldList, true, "prot_r.dat", true},
};

class JournalFound : public testing::TestWithParam<JournalCase> {};

TEST_P(JournalFound, IsFinishedOnlyWhenItCanBeTrusted) {
    const JournalCase& c = GetParam();
    if (c.symbolicLink) SKIP_FOR_THE_WINDOWS_BUILD(kSymbolicLinkUnderWine);
    if (c.otherSpellingStays) SKIP_FOR_THE_WINDOWS_BUILD(kCaseRulesUnderWine);
    if (c.ownedByNobody && geteuid() != 0) GTEST_SKIP() << "only root can give the journal to another user";
    HostFolder host;
    host.write(c.listName, c.file);
    host.write("PROT_S.DAT", defaultRecord());
    plantJournal(host, c.journal, c.journalMode, c.symbolicLink);
    if (c.ownedByNobody) {
        ASSERT_EQ(chown(host.pathOf(kJournalName).c_str(), 65534, 65534), 0);
    }
    const std::string otherList = numberedRecords(1);
    if (c.otherSpellingStays) host.write("PROT_R.DAT", otherList);
    // With two spellings at hand, the dialogue's R would name neither: edit
    // opens the one, and its operator's editor changes nothing.
    HostFolder temporary;
    const RunOptions editing = {.arguments = {"edit", c.listName},
                                .environment = {"VISUAL=", std::string("EDITOR=") + editorThatChangesNothing(), textFolderSetting(temporary.path())}};

    const RunResult run = runEditor(host, c.otherSpellingStays ? editing : RunOptions{.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read(c.listName), c.fileAfter);
    if (c.otherSpellingStays) {
        EXPECT_EQ(host.read("PROT_R.DAT"), otherList);
    }
    EXPECT_EQ(host.exists(kJournalName), c.journalStays) << host.listing();
    if (c.journalStays) {
        EXPECT_EQ(host.read(kJournalName), c.journal);
        EXPECT_EQ(S_ISLNK(statusOf(host.pathOf(kJournalName)).st_mode), c.symbolicLink);
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalFound, testing::ValuesIn(kJournalCases), CaseName());

// --- Saves in place torn by a power cut ---------------------------------------

// The ways in which the next editor opens a list for editing.
struct OpeningCase {
    const char* name;
    std::vector<std::string> arguments;  // none: the dialogue
    std::string input;
    bool replacesTheList;  // import: the list afterwards is its text's
};

const std::string kImported = record('Q', "Quick", "Q.EXE", " q");

const OpeningCase kOpeningCases[] = {
    {"Dialogue", {}, crlf({"r", "q"}), false},
    {"Import", {"import", "PROT_R.DAT"}, "Q\tQuick\tQ.EXE\t q\n", true},
    // The operator's editor changes nothing: the list stays as edit found it.
    {"Edit", {"edit", "PROT_R.DAT"}, "", false},
};

RunOptions openingRun(const OpeningCase& c, const HostFolder& temporary) {
    return {.input = c.input, .arguments = c.arguments,
            .environment = {"VISUAL=", std::string("EDITOR=") + editorThatChangesNothing(), textFolderSetting(temporary.path())}};
}

using TornCase = std::tuple<TornSave, OpeningCase>;

// The file as the save left it, and the save's journal beside it.
void plantTornSave(const HostFolder& host, const TornSave& torn) {
    host.write("PROT_R.DAT", torn.found);
    host.write("PROT_S.DAT", defaultRecord());
    host.write(kJournalName, journalOf(torn.saved, torn.old));
    ASSERT_EQ(chmod(host.pathOf(kJournalName).c_str(), 0600), 0);
}

class TornByAPowerCut : public testing::TestWithParam<TornCase> {};

// check names the unfinished save; the next editor finishes it to the new
// list and removes the journal, whatever the file system put on disk.
TEST_P(TornByAPowerCut, IsFinishedByTheNextEditor) {
    const auto& [torn, opening] = GetParam();
    HostFolder host;
    HostFolder temporary;
    plantTornSave(host, torn);

    const RunResult checked = runEditor(host, {.arguments = {"check", "PROT_R.DAT"}});
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.output, std::string("PROT_R.DAT: a save is unfinished: its journal ") + kJournalName +
                                  " holds the new list, which the next editor of the file puts in place\n");
    const RunResult run = runEditor(host, openingRun(opening, temporary));
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), opening.replacesTheList ? kImported : torn.saved);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Journals, TornByAPowerCut,
                         testing::Combine(testing::ValuesIn(tornSaves()), testing::ValuesIn(kOpeningCases)),
                         CaseName());

class RewrittenMeanwhile : public testing::TestWithParam<TornCase> {};

// A list rewritten to a third content after the save was torn is no state
// of that save: its journal is left alone, and the list with it.
TEST_P(RewrittenMeanwhile, IsLeftAloneWithItsJournal) {
    const auto& [rewritten, opening] = GetParam();
    HostFolder host;
    HostFolder temporary;
    plantTornSave(host, rewritten);
    const std::string journal = host.read(kJournalName);

    const RunResult run = runEditor(host, openingRun(opening, temporary));
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), opening.replacesTheList ? kImported : rewritten.found);
    EXPECT_EQ(host.read(kJournalName), journal);
}

INSTANTIATE_TEST_SUITE_P(Journals, RewrittenMeanwhile,
                         testing::Combine(testing::ValuesIn(listsRewrittenMeanwhile()),
                                          testing::ValuesIn(kOpeningCases)),
                         CaseName());

}  // namespace

namespace {

// export and check change nothing: they read a journal that can be trusted
// as the file's content, and check names every journal it finds.
struct ReadingCase {
    const char* name;
    std::string journal;
    int journalMode;
    bool symbolicLink;      // the journal's name is a link to it
    bool held;              // an editor that is saving holds its lock
    std::string exported;   // what export writes
    std::string checkLine;  // check's line about the journal
};

const std::string kExportedOld =
    "A\tProtocol 1\tP1.EXE\t run 1\nB\tProtocol 2\tP2.EXE\t run 2\nC\tProtocol 3\tP3.EXE\t run 3\n";
const std::string kLeftAlone = std::string("PROT_R.DAT: journal ") + kJournalName +
                               " cannot be trusted or does not match the file: it is left alone\n";

const ReadingCase kReadingCases[] = {
    {"TrustedJournal", journalOf(kNewList, kOldList), 0600, false, false,
     "C\tProtocol 3\tP3.EXE\t run 3\nX\tKilled\tKILL.EXE\t go\n",
     std::string("PROT_R.DAT: a save is unfinished: its journal ") + kJournalName +
         " holds the new list, which the next editor of the file puts in place\n"},
    {"UntrustedJournal", journalOf(kNewList, kOldList), 0666, false, false, kExportedOld, kLeftAlone},
    {"GarbageJournal", std::string(300, '\xff'), 0600, false, false, kExportedOld, kLeftAlone},
    {"SymbolicLink", journalOf(kNewList, kOldList), 0600, true, false, kExportedOld, kLeftAlone},
    {"IncompleteJournal", std::string(300, '\0'), 0600, false, false, kExportedOld,
     std::string("PROT_R.DAT: a save was cut short before it touched the file: its incomplete journal ") +
         kJournalName + " is removed by the next editor of the file\n"},
    {"HeldBySavingEditor", journalOf(kNewList, kOldList), 0600, false, true, kExportedOld,
     std::string("PROT_R.DAT: journal ") + kJournalName + " is held by an editor that is saving the file\n"},
};

class JournalRead : public testing::TestWithParam<ReadingCase> {};

TEST_P(JournalRead, ByExportAndCheckWhoChangeNothing) {
    const ReadingCase& c = GetParam();
    if (c.symbolicLink) SKIP_FOR_THE_WINDOWS_BUILD(kSymbolicLinkUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", kOldList);
    plantJournal(host, c.journal, c.journalMode, c.symbolicLink);
    const std::string listing = host.listing();
    const int holder = c.held ? open(host.pathOf(kJournalName).c_str(), O_RDWR | O_CLOEXEC) : -1;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (c.held) {
        ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0);
    }

    const RunResult exported = runEditor(host, {.arguments = {"export", "PROT_R.DAT"}});
    EXPECT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    EXPECT_EQ(exported.output, c.exported);
    const RunResult checked = runEditor(host, {.arguments = {"check", "PROT_R.DAT"}});
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.output, c.checkLine);
    EXPECT_EQ(host.read("PROT_R.DAT"), kOldList);
    EXPECT_EQ(host.listing(), listing);
    if (holder >= 0) close(holder);
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalRead, testing::ValuesIn(kReadingCases), CaseName());

}  // namespace

namespace {

// A save in place killed, and its list removed since (torn, by hand): the
// list made anew at that name is none of its journal's, which the next
// editor must not finish over it, even where the new list is the journal's
// old one (a list restored from its last export).
TEST(JournalOfARemovedList, IsNotFinishedOverTheListMadeAnew) {
    HostFolder host;
    host.write("PROT_S.DAT", defaultRecord());
    host.write(kJournalName, journalOf(kNewList, kOldList));
    ASSERT_EQ(chmod(host.pathOf(kJournalName).c_str(), 0600), 0);

    const RunResult imported = runEditor(host, {.input = kExportedOld, .arguments = {"import", "PROT_R.DAT"}});
    ASSERT_EQ(imported.exitStatus, 0) << imported.errorOutput;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOldList);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

}  // namespace
