// A host folder shared with other operators, groups, editors and a DOS host
// under an emulator, some of them hostile: no save, default file or second
// editor may lose a list. Each case runs the real editor.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/fault_support.h"
#include "support/terminal_run.h"
#include "support/editor_under_test.h"
#include "support/stand_in_editor.h"
#include "support/torn_saves.h"

namespace {

using cases::operator<<;

constexpr int kStoreFile = 0x0101;    // store/protocol_file.cpp
constexpr int kSessionFile = 0x0201;  // dialogue/session.cpp

const std::string kOld = numberedRecords(2);
// Entry 1 deleted, saved, quit.
const std::string kDeleteAndSave = crlf({"r", "d", "1", "y", "s", "q"});
const std::string kDeleted = kOld.substr(106);
const std::string kAdded = record('X', "Added", "ADD.EXE", " go");
const std::string kAddAnswers = crlf({"a", "x", "Added", "ADD.EXE", "go"});

// --- One editor per protocol file, and a load that meets a replaced file ----

struct SecondEditorCase {
    const char* name;
    bool equalProcessIds;  // each editor is process 1 of a pid namespace of its own
};

class SecondEditorOfAFile : public testing::TestWithParam<SecondEditorCase> {};

TEST_P(SecondEditorOfAFile, IsRefusedWith32AndTheFirstSavesUndisturbed) {
    const Apart apart{.ownPidNamespace = GetParam().equalProcessIds};
    if (const std::string why = whyCannotSetApart(apart); !why.empty()) GTEST_SKIP() << why;
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    // The name an editor of process id 1 gave its new file before: never
    // the editor's to remove.
    host.write("PROT_R.DAT.1.new", "someone else's");

    EditorProcess first(host, {.input = crlf({"r"}) + kAddAnswers, .outputKind = OutputKind::pipe, .apart = apart});
    ASSERT_TRUE(first.waitForOutput("[S]ave to make permanent.")) << first.outputSoFar();
    ASSERT_TRUE(first.waitForOutput(kCommandPrompt)) << first.outputSoFar();

    EditorProcess second(host, {.input = kDeleteAndSave, .outputKind = OutputKind::pipe, .apart = apart});
    const RunResult refused = second.finish();
    EXPECT_EQ(refused.exitStatus, 32);
    EXPECT_EQ(refused.output.rfind(kBanner + kFilePrompt + reportStart(32, kStoreFile), 0), 0u) << refused.output;
    EXPECT_TRUE(endsWithReport(refused.output, 32)) << refused.output;
    // The host reads the list meanwhile, without waiting.
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld);

    first.send(crlf({"s", "q"}));
    const RunResult saved = first.finish();
    EXPECT_EQ(saved.exitStatus, 0) << saved.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld + kAdded);
    EXPECT_EQ(host.read("PROT_R.DAT.1.new"), "someone else's");
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_R.DAT.1.new PROT_S.DAT");

    // The lock ends with the first editor's run.
    const RunResult after = runEditor(host, {.input = kDeleteAndSave});
    EXPECT_EQ(after.exitStatus, 0) << after.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld.substr(106) + kAdded);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondEditorOfAFile,
                         testing::Values(SecondEditorCase{"DifferentProcessIds", false},
                                         SecondEditorCase{"EqualProcessIdsInPidNamespaces", true}),
                         CaseName());

// A load that wins the lock on a file whose name was given to a new file
// meanwhile takes the new one.
TEST(LockAtTheLoad, TakesTheFileThatReplacedTheLockedOne) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    host.write("NEWER.DAT", numberedRecords(3));
    const InjectorPause pause("fcntl");
    EditorProcess editor(host, {.input = crlf({"r", "q"}), .outputKind = OutputKind::pipe,
                                .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    ASSERT_EQ(rename(host.pathOf("NEWER.DAT").c_str(), host.pathOf("PROT_R.DAT").c_str()), 0);
    pause.release();
    const RunResult run = editor.finish();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 3) + closing());
}

// --- A dangling link is a file that exists ----------------------------------

struct DanglingLinkCase {
    const char* name;
    const char* linkName;
    const char* input;
    int status;
};

class DanglingLink : public testing::TestWithParam<DanglingLinkCase> {};

TEST_P(DanglingLink, MakesNothingWhereItPoints) {
    SKIP_FOR_THE_WINDOWS_BUILD("wine's own file system follows symbolic links before the editor sees a name");
    HostFolder host;
    HostFolder elsewhere;
    const std::string target = elsewhere.pathOf("planted");
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    unlink(host.pathOf(GetParam().linkName).c_str());
    ASSERT_EQ(symlink(target.c_str(), host.pathOf(GetParam().linkName).c_str()), 0);

    const RunResult run = runEditor(host, {.input = GetParam().input});
    EXPECT_EQ(run.exitStatus, GetParam().status) << run.output;
    if (GetParam().status != 0) {
        // The default file could not be made: the report is the only output.
        EXPECT_EQ(run.output.rfind(reportStart(GetParam().status, kSessionFile), 0), 0u) << run.output;
    }
    EXPECT_EQ(elsewhere.listing(), "") << "a file was made through the link";
    EXPECT_TRUE(S_ISLNK(statusOf(host.pathOf(GetParam().linkName)).st_mode));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DanglingLink,
    testing::Values(
        // The upload file's failure is not reported; the download list opens.
        DanglingLinkCase{"Uploads", "PROT_R.DAT", "s\r\nq\r\n", 0},
        // The download file cannot be made: 103 before the banner.
        DanglingLinkCase{"Downloads", "PROT_S.DAT", "s\r\nq\r\n", 103}),
    CaseName());

// --- Only a missing name makes a default file -------------------------------

struct ExistenceFailureCase {
    const char* name;
    int call;  // the call of the run that fails, from the first
    int errnoValue;
};

class ExistenceTestFails : public testing::TestWithParam<ExistenceFailureCase> {};

TEST_P(ExistenceTestFails, NeverReplacesTheList) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    InjectorLog log;
    const RunResult run = runEditor(
        host, {.input = crlf({"s", "q"}),
               .environment = injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(GetParam().call),
                                                   "FAULT_ERRNO=" + std::to_string(GetParam().errnoValue),
                                                   "FAULT_LOG=" + log.path()})});
    EXPECT_NE(log.read(), "") << "nothing failed";
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld) << log.read() << run.output;
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistenceTestFails,
                         testing::Values(ExistenceFailureCase{"FirstCallFailsWithEio", 1, EIO},
                                         ExistenceFailureCase{"FirstCallFailsWithEnomem", 1, ENOMEM},
                                         ExistenceFailureCase{"SecondCallFailsWithEio", 2, EIO},
                                         ExistenceFailureCase{"SecondCallFailsWithEnomem", 2, ENOMEM},
                                         ExistenceFailureCase{"ThirdCallFailsWithEio", 3, EIO},
                                         ExistenceFailureCase{"FourthCallFailsWithEnomem", 4, ENOMEM}),
                         CaseName());

// The upload file is missing at the start; while its default file is being
// made, another program makes the list.
TEST(DefaultFile, NeverReplacesAListThatAppearedMeanwhile) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    HostFolder host;
    host.write("PROT_S.DAT", defaultRecord());
    const InjectorPause pause("fsync");
    EditorProcess editor(host, {.input = crlf({"s", "q"}), .outputKind = OutputKind::pipe,
                                .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    host.write("PROT_R.DAT", kOld);
    pause.release();
    const RunResult run = editor.finish();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

// --- What a save keeps: owner, group, mode and links; a bound file; in place --

struct KeepCase {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    mode_t folderMode;
    Apart editor;
    bool secondLink;
    bool inPlace;  // the file keeps its inode
};

class SaveKeeps : public testing::TestWithParam<KeepCase> {};

TEST_P(SaveKeeps, OwnerGroupModeAndLinks) {
    const KeepCase& c = GetParam();
    if (const std::string why = whyCannotSetApart(c.editor); !why.empty()) GTEST_SKIP() << why;
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    const std::string file = host.pathOf("PROT_R.DAT");
    if (chown(file.c_str(), c.owner, c.group) != 0) {
        ASSERT_NE(geteuid(), 0u) << "root could not give the file its owner and group";
        GTEST_SKIP() << "the file's owner and group can be given only by root";
    }
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.secondLink) {
        ASSERT_EQ(link(file.c_str(), host.pathOf("UPLOADS.DAT").c_str()), 0);
    }
    const struct stat before = statusOf(file);
    const std::string listing = host.listing();
    chmod(host.path().c_str(), c.folderMode);

    EditorProcess editor(host, {.input = kDeleteAndSave, .outputKind = OutputKind::pipe, .apart = c.editor});
    const RunResult run = editor.finish();
    chmod(host.path().c_str(), 0777);

    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kDeleted);
    const struct stat after = statusOf(file);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    // The Windows build saves every list in place.
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace || editorIsWindowsBuild());
    if (c.secondLink) {
        EXPECT_EQ(host.read("UPLOADS.DAT"), kDeleted);
    }
    EXPECT_EQ(host.listing(), listing);
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 65533;
constexpr gid_t kSharedGroup = 65532;
constexpr gid_t kOtherGroup = 65531;

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveKeeps,
    testing::Values(
        // Root can give a new file anything: it renames.
        KeepCase{"RootSavesAnotherUsersFile", kOtherUser, kSharedGroup, 0640, 0777, {}, false, false},
        // A member of the file's group may write it, not give a file to its owner.
        KeepCase{"GroupMemberSaves", kOtherUser, kSharedGroup, 0660, 0777,
                 Apart{.asUser = true, .user = kNobody, .group = kSharedGroup}, false, true},
        // The owner may give a new file a group of which it is a member.
        KeepCase{"OwnerSavesWithItsOtherGroup", kNobody, kSharedGroup, 0640, 0777,
                 Apart{.asUser = true, .user = kNobody, .group = kNobody, .groups = {kSharedGroup}}, false, false},
        // ... and no group of which it is no member.
        KeepCase{"OwnerSavesOutsideTheFilesGroup", kNobody, kOtherGroup, 0644, 0777,
                 Apart{.asUser = true, .user = kNobody, .group = kNobody}, false, true},
        // A writable file in a folder the operator may not write.
        KeepCase{"FolderNotWritable", kNobody, kNobody, 0644, 0555,
                 Apart{.asUser = true, .user = kNobody, .group = kNobody}, false, true},
        // A second name of the file keeps seeing the list.
        KeepCase{"SecondHardLink", 0, 0, 0644, 0777, {}, true, true}),
    CaseName());

// A file bound over the protocol file (a mount point) cannot be renamed over.
TEST(SaveKeeps, AFileBoundOverTheProtocolFile) {
    HostFolder host;
    HostFolder elsewhere;
    host.write("PROT_R.DAT", "");
    host.write("PROT_S.DAT", defaultRecord());
    elsewhere.write("BOUND.DAT", kOld);
    const Apart apart{.bindSource = elsewhere.pathOf("BOUND.DAT"), .bindTarget = host.pathOf("PROT_R.DAT")};
    if (const std::string why = whyCannotSetApart(apart); !why.empty()) GTEST_SKIP() << why;
    EditorProcess editor(host, {.input = kDeleteAndSave, .outputKind = OutputKind::pipe, .apart = apart});
    const RunResult run = editor.finish();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(elsewhere.read("BOUND.DAT"), kDeleted);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

// In place, room for the whole list is taken before the first byte is
// overwritten: a list that no longer fits leaves the old one whole.
TEST(SaveInPlace, ThatDoesNotFitLeavesTheOldListWhole) {
    SKIP_FOR_THE_WINDOWS_BUILD(kFileSizeLimitUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    ASSERT_EQ(link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS.DAT").c_str()), 0);
    const RunResult run = runEditor(host, {.input = crlf({"r"}) + kAddAnswers + crlf({"s", "q"}),
                                           .outputKind = OutputKind::pipe,
                                           .fileSizeLimit = 250});
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_TRUE(endsWithReport(run.output, 101)) << run.output;
    EXPECT_NE(run.output.find(kCommandPrompt + reportStart(101, kStoreFile)), std::string::npos) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld);
    EXPECT_EQ(host.read("UPLOADS.DAT"), kOld);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT UPLOADS.DAT");
}

// --- Signals during a save that fails, and at a prompt ----------------------

struct SignalCase {
    const char* name;
    int signalNumber;
};

const SignalCase kSignals[] = {
    {"CtrlC", SIGINT}, {"CtrlBackslash", SIGQUIT}, {"HangUp", SIGHUP}, {"Terminate", SIGTERM}};

class SignalDuringAFailingSave : public testing::TestWithParam<SignalCase> {};

// The injector holds the save up as it begins; the signal comes then; the
// new list does not fit the disk.
TEST_P(SignalDuringAFailingSave, WaitsAndTheFailureIsReportedWithItsNumber) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    const InjectorPause pause("openat");
    EditorProcess editor(host, {.input = crlf({"r"}) + kAddAnswers + crlf({"s", "q"}),
                                .outputKind = OutputKind::pipe,
                                .fileSizeLimit = 250,
                                .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    editor.sendSignal(GetParam().signalNumber);
    pause.release();
    const RunResult run = editor.finish();

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_TRUE(endsWithReport(run.output, 101)) << run.output;
    EXPECT_NE(run.output.find(kCommandPrompt + reportStart(101, kStoreFile)), std::string::npos) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAFailingSave, testing::ValuesIn(kSignals), CaseName());

struct TerminationCase {
    const char* name;
    int signalNumber;
    OutputKind output;
};

class TerminationAtAPrompt : public testing::TestWithParam<TerminationCase> {};

// Output collected for a file (less than a block) is written before the
// signal ends the editor.
TEST_P(TerminationAtAPrompt, WritesTheOutputFirst) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminationSignalUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    EditorProcess editor(host, {.input = crlf({"r"}), .outputKind = GetParam().output});
    if (GetParam().output == OutputKind::pipe) {
        ASSERT_TRUE(editor.waitForOutput(kCommandPrompt));
    }
    ASSERT_TRUE(editor.waitUntilReading());
    editor.sendSignal(GetParam().signalNumber);
    const RunResult run = editor.finish();
    EXPECT_EQ(run.signal, GetParam().signalNumber);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 2) + kCommandPrompt);
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationAtAPrompt,
                         testing::Values(TerminationCase{"HangUpToAFile", SIGHUP, OutputKind::file},
                                         TerminationCase{"TerminateToAFile", SIGTERM, OutputKind::file},
                                         TerminationCase{"HangUpToAPipe", SIGHUP, OutputKind::pipe},
                                         TerminationCase{"TerminateToAPipe", SIGTERM, OutputKind::pipe}),
                         CaseName());

// --- The folder's flush is part of the save ---------------------------------

// The last flush of a session that saves and quits is the folder's, after
// the rename; the calls are tried from the last back until it is found.
TEST(FolderFlush, ThatFailsIsAFailedSaveWithItsNumber) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const auto prepared = [](const HostFolder& host) {
        host.write("PROT_R.DAT", kOld);
        host.write("PROT_S.DAT", defaultRecord());
    };
    long calls = 0;
    {
        HostFolder host;
        prepared(host);
        InjectorLog count;
        runEditor(host, {.input = kDeleteAndSave, .environment = injectorEnvironment({"FAULT_COUNT=" + count.path()})});
        calls = std::stol("0" + count.read());
    }
    ASSERT_GT(calls, 10);
    for (long n = calls; n > 0; --n) {
        HostFolder host;
        prepared(host);
        InjectorLog log;
        const RunResult run = runEditor(
            host, {.input = kDeleteAndSave,
                   .environment = injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(n), "FAULT_LOG=" + log.path()})});
        if (log.read().find(" fsync ") == std::string::npos) continue;
        EXPECT_EQ(run.exitStatus, 162) << "call " << n << ": " << log.read() << run.output;
        EXPECT_TRUE(endsWithReport(run.output, 162)) << run.output;
        EXPECT_NE(run.output.find(kCommandPrompt + reportStart(162, kStoreFile)), std::string::npos) << run.output;
        EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
        return;
    }
    FAIL() << "no flush in the session";
}

// --- Names whatever their case ----------------------------------------------

struct CaseBlindCase {
    const char* name;
    std::vector<std::string> files;  // each holds kOld, but the download file
    const char* edited;              // the file that the save changes, or nullptr
    int status;
};

class NamesWhateverTheirCase : public testing::TestWithParam<CaseBlindCase> {};

// True when two of the names are spellings of one name, whatever their case.
bool holdsTwoSpellingsOfOneName(const std::vector<std::string>& names) {
    std::set<std::string> folded;
    for (std::string name : names) {
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!folded.insert(name).second) return true;
    }
    return false;
}

TEST_P(NamesWhateverTheirCase, AreFoundAsDosFindsThem) {
    const CaseBlindCase& c = GetParam();
    if (holdsTwoSpellingsOfOneName(c.files)) SKIP_FOR_THE_WINDOWS_BUILD(kCaseRulesUnderWine);
    HostFolder host;
    for (const std::string& name : c.files) host.write(name, name == "prot_s.dat" ? defaultRecord() : kOld);
    const std::string listing = host.listing();
    const RunResult run = runEditor(host, {.input = kDeleteAndSave});
    EXPECT_EQ(run.exitStatus, c.status) << run.output;
    for (const std::string& name : c.files) {
        const bool edited = c.edited != nullptr && name == c.edited;
        EXPECT_EQ(host.read(name), edited ? kDeleted : (name == "prot_s.dat" ? defaultRecord() : kOld)) << name;
    }
    EXPECT_EQ(host.listing(), listing) << "no file is made beside them";
    if (c.status == 0) {
        // The dialogue is the same, with the name as the editor forms it.
        EXPECT_EQ(run.output.rfind(opening("PROT_R.DAT", 2), 0), 0u) << run.output;
    } else {
        EXPECT_EQ(run.output, kBanner + kFilePrompt + run.output.substr((kBanner + kFilePrompt).size()));
        EXPECT_NE(run.output.find(kFilePrompt + reportStart(c.status, kStoreFile)), std::string::npos) << run.output;
        EXPECT_TRUE(endsWithReport(run.output, c.status)) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamesWhateverTheirCase,
    testing::Values(
        // Made by a DOS host under an emulator.
        CaseBlindCase{"LowerCase", {"prot_r.dat", "prot_s.dat"}, "prot_r.dat", 0},
        CaseBlindCase{"MixedCase", {"Prot_R.Dat", "prot_s.dat"}, "Prot_R.Dat", 0},
        CaseBlindCase{"ExactNameFirst", {"PROT_R.DAT", "prot_r.dat", "prot_s.dat"}, "PROT_R.DAT", 0},
        // Several, none exact: refused at the load, nothing made at the start.
        CaseBlindCase{"TwoVariants", {"Prot_R.Dat", "prot_r.dat", "prot_s.dat"}, nullptr, 108}),
    CaseName());

// --- A group's journals ----------------------------------------------------
//
// A folder shared by a group (set-group-ID, so that its files take the
// group), with member A's list, group-writable. Member B's save of it goes in
// place (B cannot give a new file to A) and is killed at the list's cut: its
// journal is B's. (Root's save goes in place only where the list has a
// second name; its journal is given to A.) Every user who may write the list finishes it; one who may
// merely make files in the folder cannot block the list with a journal.

constexpr uid_t kListOwner = kOtherUser;  // A
constexpr uid_t kAnotherMember = 65530;   // C
constexpr uid_t kOutsider = 65529;        // D, in no group of the list's

Apart memberAs(uid_t user) { return {.asUser = true, .user = user, .group = user, .groups = {kSharedGroup}}; }
const Apart kOutsiderApart{.asUser = true, .user = kOutsider, .group = kOutsider};

class GroupJournal : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = whyCannotSetApart(memberAs(kNobody)); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(chown(host.path().c_str(), 0, kSharedGroup), 0);
        ASSERT_EQ(chmod(host.path().c_str(), 02777), 0);
        host.write("PROT_R.DAT", kOld);
        host.write("PROT_S.DAT", defaultRecord());
        ASSERT_EQ(chown(host.pathOf("PROT_R.DAT").c_str(), kListOwner, kSharedGroup), 0);
        ASSERT_EQ(chmod(host.pathOf("PROT_R.DAT").c_str(), 0660), 0);
    }

    // A save of the list (B's unless told), killed once the list is written
    // and before it is cut: the name of the journal it leaves.
    std::string killedSaveOfMemberB(const Apart& saver = memberAs(kNobody)) {
        const InjectorPause pause("ftruncate");
        EditorProcess editor(host, {.input = kDeleteAndSave, .outputKind = OutputKind::pipe,
                                    .environment = pause.environment(), .apart = saver});
        EXPECT_TRUE(pause.waitUntilPaused());
        editor.sendSignal(SIGKILL);
        const RunResult killed = editor.finish();
        EXPECT_EQ(killed.signal, SIGKILL) << killed.output << killed.errorOutput;
        std::istringstream names(host.listing());
        for (std::string name; names >> name;) {
            if (name.size() > 8 && name.substr(name.size() - 8) == ".journal") return name;
        }
        ADD_FAILURE() << "no journal left: " << host.listing();
        return "";
    }

    RunResult runAs(const Apart& apart, std::vector<std::string> arguments, const std::string& input) {
        return runEditor(host, {.input = input, .arguments = std::move(arguments),
                                .environment = {"VISUAL=", "EDITOR=true", textFolderSetting(temporary.path())},
                                .apart = apart});
    }

    HostFolder host;
    HostFolder temporary;
};

// What the list and the folder hold after B's killed save.
const std::string kTornByB = kDeleted + kOld.substr(kDeleted.size());

struct FinderCase {
    const char* name;
    Apart saver;
    bool secondName;  // the list has a second hard link, so that root's save goes in place too
    uid_t journalOwner;
    Apart finder;
};

class GroupJournalFound : public GroupJournal, public testing::WithParamInterface<FinderCase> {};

TEST_P(GroupJournalFound, IsFinishedByEveryoneWhoMayWriteTheList) {
    if (IsSkipped()) return;
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    if (GetParam().secondName) {
        ASSERT_EQ(link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS.DAT").c_str()), 0);
    }
    const std::string listing = host.listing();
    const std::string journal = killedSaveOfMemberB(GetParam().saver);
    ASSERT_FALSE(journal.empty());
    ASSERT_EQ(host.read("PROT_R.DAT"), kTornByB);
    // The journal: read as the list is, written by its owner alone (root's is
    // the list owner's), in the list's group with the bit that shows its
    // owner a member.
    const struct stat status = statusOf(host.pathOf(journal));
    EXPECT_EQ(status.st_uid, GetParam().journalOwner);
    EXPECT_EQ(status.st_gid, kSharedGroup);
    EXPECT_EQ(status.st_mode & 07777, 02640u);

    const Apart& finder = GetParam().finder;
    const RunResult checked = runAs(finder, {"check", "PROT_R.DAT"}, "");
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.output, "PROT_R.DAT: a save is unfinished: its journal " + journal +
                                  " holds the new list, which the next editor of the file puts in place\n");
    const RunResult run = runAs(finder, {}, crlf({"r", "q"}));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kDeleted);
    EXPECT_EQ(host.listing(), listing);
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupJournalFound,
                         testing::Values(FinderCase{"ListOwner", memberAs(kNobody), false, kNobody, memberAs(kListOwner)},
                                         FinderCase{"AnotherMember", memberAs(kNobody), false, kNobody,
                                                    memberAs(kAnotherMember)},
                                         FinderCase{"Root", memberAs(kNobody), false, kNobody, Apart{}},
                                         // The list's owner, here in no group of the list's, reads
                                         // the journal as its owner.
                                         FinderCase{"ListOwnerAfterRoot", Apart{}, true, kListOwner,
                                                    Apart{.asUser = true, .user = kListOwner, .group = kListOwner}}),
                         CaseName());

// A journal of B that the others may not read (one left private, as older
// editors left them): the list is refused alike, and check names the
// journal and its owner; root, who may read it, finishes it.
struct UnreadableCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
};

class UnreadableGroupJournal : public GroupJournal, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableGroupJournal, RefusesTheListWith5UntilRootFinishesIt) {
    if (IsSkipped()) return;
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const std::string journal = killedSaveOfMemberB();
    ASSERT_FALSE(journal.empty());
    ASSERT_EQ(chmod(host.pathOf(journal).c_str(), 02600), 0);
    const std::string listing = host.listing();

    const RunResult checked = runAs(memberAs(kListOwner), {"check", "PROT_R.DAT"}, "");
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.output, "PROT_R.DAT: a save is unfinished: its journal " + journal +
                                  " of user 65534 cannot be read, so the file cannot be edited until that user or "
                                  "root opens it\n");
    const RunResult refused = runAs(memberAs(kListOwner), GetParam().arguments, GetParam().input);
    EXPECT_EQ(refused.exitStatus, 5) << refused.output << refused.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), kTornByB);
    EXPECT_EQ(host.listing(), listing);

    const RunResult byRoot = runAs({}, {}, crlf({"r", "q"}));
    EXPECT_EQ(byRoot.exitStatus, 0) << byRoot.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kDeleted);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableGroupJournal,
                         testing::Values(UnreadableCase{"Dialogue", {}, crlf({"r", "q"})},
                                         UnreadableCase{"Import", {"import", "PROT_R.DAT"}, "Q\tQuick\tQ.EXE\t q\n"},
                                         UnreadableCase{"Edit", {"edit", "PROT_R.DAT"}, ""},
                                         UnreadableCase{"Export", {"export", "PROT_R.DAT"}, ""}),
                         CaseName());

// D, who may make files in the folder but not write the list, plants a
// journal that would turn the list into another: it is named by check and
// otherwise ignored, readable or not.
struct OutsiderCase {
    const char* name;
    const char* mode;  // the mode D gives it
};

class OutsidersJournal : public GroupJournal, public testing::WithParamInterface<OutsiderCase> {};

TEST_P(OutsidersJournal, IsNamedAndOtherwiseIgnored) {
    if (IsSkipped()) return;
    const char* name = "PROT_R.DAT.AbCdEf012345.journal";
    HostFolder source;
    source.write("journal", journalOf(kDeleted, kOld));
    ChildProcess planter({.command = {findProgram("sh"), "-c",
                                      std::string("cp \"$0\" ") + name + " && chmod " + GetParam().mode + " " + name,
                                      source.pathOf("journal")},
                          .folder = host.path(),
                          .apart = kOutsiderApart});
    ASSERT_EQ(planter.wait(deadlineIn(kRunTimeoutSeconds)).exitStatus, 0);
    ASSERT_EQ(statusOf(host.pathOf(name)).st_gid, kSharedGroup);

    const RunResult checked = runAs(memberAs(kListOwner), {"check", "PROT_R.DAT"}, "");
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.output, std::string("PROT_R.DAT: journal ") + name +
                                  " cannot be trusted or does not match the file: it is left alone\n");
    const RunResult run = runAs(memberAs(kListOwner), {}, crlf({"r", "q"}));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOld);
    EXPECT_TRUE(host.exists(name));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsidersJournal,
                         testing::Values(OutsiderCase{"AsAMembersWouldBe", "2640"},
                                         OutsiderCase{"UnreadableByOthers", "2600"}),
                         CaseName());

// --- A terminal that sends CR alone for Enter -------------------------------

TEST(RawTerminal, AnswersAtTheCrWithoutWaitingForAnLf) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const std::string shell = findProgram("sh");
    const std::string stty = findProgram("stty");
    if (shell.empty() || stty.empty()) GTEST_SKIP() << "no sh or stty to set the terminal to raw input";
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    // Enter's CR comes through as it is, and each key at once.
    TerminalRun terminal(host, {.wrapper = {shell, "-c", "stty -icrnl -icanon min 1 time 0 && exec \"$0\" \"$@\""}});
    ASSERT_TRUE(terminal.waitForPrompt(kFilePrompt)) << terminal.transcript();
    terminal.type("r\r");
    ASSERT_TRUE(terminal.waitForPrompt(kCommandPrompt)) << terminal.transcript();
    terminal.type("d\r");
    ASSERT_TRUE(terminal.waitForPrompt(kDeletePrompt)) << terminal.transcript();
    terminal.type("1\r");
    ASSERT_TRUE(terminal.waitForPrompt("Remove \"Protocol 1\" from list? ")) << terminal.transcript();
    terminal.type("y\r");
    ASSERT_TRUE(terminal.waitForPrompt(kCommandPrompt)) << terminal.transcript();
    // The prompt after S follows the echo's CR on the same line; the Q behind
    // the S is read as the next answer, not taken for the S's line end.
    terminal.type("s\rq\r");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.transcript();
    EXPECT_EQ(host.read("PROT_R.DAT"), kDeleted);
}

}  // namespace
