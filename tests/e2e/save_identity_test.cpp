// A save puts nothing in place unless the list's name still leads to the
// file that the editor locked: another program's rewrite by rename, or a
// link repointed while the dialogue or import runs, ends the run with 33
// and leaves the file at the name as it is; a list removed meanwhile is made
// anew. The injector holds the save in the call right before the last look
// at the name, while the test changes the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"
#include "support/reports.h"
#include "support/stand_in_editor.h"

namespace {

using cases::operator<<;

const std::string kOld = numberedRecords(3);
const std::string kNew = kOld.substr(106);
const std::string kNewAsText = "B\tProtocol 2\tP2.EXE\t run 2\nC\tProtocol 3\tP3.EXE\t run 3\n";
const std::string kOthers = numberedRecords(1);  // what another program put at the name

enum class Change { replacedByRename, linkRepointed, removed, removedAndMadeAgain, renamedToLowerCase, danglingLink };

struct IdentityCase {
    const char* name;
    bool byImport;
    bool inPlace;    // the list has a second name
    Change change;
    int status;
    const char* listAfter;  // "new", "others", "old", or "missing"
};

const IdentityCase kIdentityCases[] = {
    {"DialogueBesideReplacedByRename", false, false, Change::replacedByRename, 33, "others"},
    {"DialogueInPlaceReplacedByRename", false, true, Change::replacedByRename, 33, "others"},
    {"DialogueLinkRepointed", false, false, Change::linkRepointed, 33, "others"},
    {"DialogueBesideRemoved", false, false, Change::removed, 0, "new"},
    {"DialogueInPlaceRemoved", false, true, Change::removed, 0, "new"},
    {"DialogueRemovedAndMadeAgain", false, false, Change::removedAndMadeAgain, 33, "others"},
    {"ImportBesideReplacedByRename", true, false, Change::replacedByRename, 33, "others"},
    {"ImportInPlaceReplacedByRename", true, true, Change::replacedByRename, 33, "others"},
    {"ImportLinkRepointed", true, false, Change::linkRepointed, 33, "others"},
    // Another spelling of the name is the name for a DOS host: nothing is
    // made beside it.
    {"DialogueBesideRenamedToLowerCase", false, false, Change::renamedToLowerCase, 33, "old"},
    {"DialogueInPlaceRenamedToLowerCase", false, true, Change::renamedToLowerCase, 33, "old"},
    // A link stays a link, and nothing is made through it.
    {"DialogueBesideReplacedByADanglingLink", false, false, Change::danglingLink, 33, "missing"},
    {"ImportBesideReplacedByADanglingLink", true, false, Change::danglingLink, 33, "missing"},
};

class NameChangedDuringSave : public testing::TestWithParam<IdentityCase> {};

// The list lives in node1/, reached through a link where the case repoints it.
void prepare(const HostFolder& host, const IdentityCase& c) {
    host.write("PROT_S.DAT", defaultRecord());
    if (c.change == Change::linkRepointed) {
        ASSERT_EQ(mkdir(host.pathOf("node1").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(host.pathOf("node2").c_str(), 0755), 0);
        host.write("node1/PROT_R.DAT", kOld);
        host.write("node2/PROT_R.DAT", kOthers);
        ASSERT_EQ(symlink("node1/PROT_R.DAT", host.pathOf("PROT_R.DAT").c_str()), 0);
        return;
    }
    host.write("PROT_R.DAT", kOld);
    if (c.inPlace) {
        ASSERT_EQ(link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS").c_str()), 0);
    }
}

void changeFolder(const HostFolder& host, Change change) {
    const std::string list = host.pathOf("PROT_R.DAT");
    switch (change) {
        case Change::replacedByRename:
            host.write("rewritten", kOthers);
            ASSERT_EQ(rename(host.pathOf("rewritten").c_str(), list.c_str()), 0);
            break;
        case Change::linkRepointed:
            ASSERT_EQ(unlink(list.c_str()), 0);
            ASSERT_EQ(symlink("node2/PROT_R.DAT", list.c_str()), 0);
            break;
        case Change::removed: ASSERT_EQ(unlink(list.c_str()), 0); break;
        case Change::removedAndMadeAgain:
            ASSERT_EQ(unlink(list.c_str()), 0);
            host.write("PROT_R.DAT", kOthers);
            break;
        case Change::renamedToLowerCase: ASSERT_EQ(rename(list.c_str(), host.pathOf("prot_r.dat").c_str()), 0); break;
        case Change::danglingLink:
            ASSERT_EQ(unlink(list.c_str()), 0);
            ASSERT_EQ(symlink("GONE.DAT", list.c_str()), 0);
            break;
    }
}

TEST_P(NameChangedDuringSave, PutsNothingInPlaceUnlessTheNameLeadsToTheLockedFile) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const IdentityCase& c = GetParam();
    HostFolder host;
    prepare(host, c);
    // Beside: the new file's flush comes right before the look at the name;
    // in place: the journal's write.
    const InjectorPause pause(c.inPlace ? "pwrite" : "fsync");
    RunOptions options{.outputKind = OutputKind::pipe, .environment = pause.environment()};
    if (c.byImport) {
        options.arguments = {"import", "PROT_R.DAT"};
        options.input = kNewAsText;
    } else {
        options.input = crlf({"r", "d", "1", "y", "s", "q"});
    }
    EditorProcess editor(host, options);
    if (c.byImport) editor.closeInput();  // import reads its text to the end first
    ASSERT_TRUE(pause.waitUntilPaused());
    changeFolder(host, c.change);
    pause.release();
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, c.status) << run.output << run.errorOutput;
    const std::string after = c.listAfter;
    const std::string listAfter = after == "new" ? kNew : after == "old" ? kOld : after == "missing" ? "<missing>" : kOthers;
    const std::string shown = c.change == Change::linkRepointed       ? "node2/PROT_R.DAT"
                              : c.change == Change::renamedToLowerCase ? "prot_r.dat"
                                                                       : "PROT_R.DAT";
    EXPECT_EQ(host.read(shown), listAfter);
    if (c.change == Change::linkRepointed) {
        EXPECT_EQ(host.read("node1/PROT_R.DAT"), kOld);
    }
    if (c.inPlace) {
        EXPECT_EQ(host.read("UPLOADS"), kOld);  // the second name keeps the file the lock was on
    }
    if (c.status == 33) {
        const std::string refusal =
            c.change == Change::danglingLink
                ? "protocol-editor: PROT_R.DAT: a link to GONE.DAT, which does not exist; nothing written\n"
                : "protocol-editor: PROT_R.DAT: replaced since it was opened; nothing written\n";
        if (c.byImport) {
            EXPECT_EQ(run.errorOutput, refusal);
        } else {
            EXPECT_TRUE(endsWithReport(run.output, 33)) << run.output;
            // The list that could not be saved, as import takes it, behind
            // the name of a link's missing target.
            EXPECT_EQ(run.errorOutput, (c.change == Change::danglingLink ? refusal : "") + kNewAsText);
        }
    }
    // Nothing of the save is left beside the list.
    std::string expected = c.change == Change::linkRepointed       ? "PROT_R.DAT PROT_S.DAT node1 node2"
                           : c.change == Change::renamedToLowerCase ? "PROT_S.DAT"
                                                                    : "PROT_R.DAT PROT_S.DAT";
    if (c.inPlace) expected += " UPLOADS";
    if (c.change == Change::renamedToLowerCase) expected += " prot_r.dat";
    EXPECT_EQ(host.listing(), expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, NameChangedDuringSave, testing::ValuesIn(kIdentityCases), CaseName());

// --- The name changed while the editor waits ----------------------------------

// While the dialogue waits at its command prompt, import waits for its text
// or the operator's editor runs, the folder changes. The save that follows
// makes the list anew where nothing is at the name, saves into the file
// under the spelling it now has, and refuses anything else at the name with
// 33, nothing written and the list kept.
struct PromptChange {
    const char* name;
    bool throughLink;     // the list is node1/PROT_R.DAT, reached through the link PROT_R.DAT
    const char* shell;    // the change, run in the host folder
    const char* savedAs;  // the name that holds the new list afterwards; nullptr when refused with 33
    const char* missingTarget;  // where a link that leads nowhere leads, named by the refusal
    mode_t typeAfter;     // what is at PROT_R.DAT afterwards (0: nothing)
    const char* listing;  // of the host folder afterwards
};

const PromptChange kPromptChanges[] = {
    {"Removed", false, "rm PROT_R.DAT", "PROT_R.DAT", nullptr, S_IFREG, "PROT_R.DAT PROT_S.DAT"},
    {"RenamedToLowerCase", false, "mv PROT_R.DAT prot_r.dat", "prot_r.dat", nullptr, 0, "PROT_S.DAT prot_r.dat"},
    {"ReplacedByRename", false, "printf other > x && mv x PROT_R.DAT", nullptr, nullptr, S_IFREG, "PROT_R.DAT PROT_S.DAT"},
    {"RemovedAndMadeAgain", false, "rm PROT_R.DAT && printf other > PROT_R.DAT", nullptr, nullptr, S_IFREG,
     "PROT_R.DAT PROT_S.DAT"},
    {"RenamedAndAnotherMadeInLowerCase", false, "mv PROT_R.DAT PROT_R.OLD && printf other > prot_r.dat", nullptr,
     nullptr, 0, "PROT_R.OLD PROT_S.DAT prot_r.dat"},
    {"ReplacedByAFolder", false, "rm PROT_R.DAT && mkdir PROT_R.DAT", nullptr, nullptr, S_IFDIR, "PROT_R.DAT PROT_S.DAT"},
    {"ReplacedByAFifo", false, "rm PROT_R.DAT && mkfifo PROT_R.DAT", nullptr, nullptr, S_IFIFO, "PROT_R.DAT PROT_S.DAT"},
    {"ReplacedByADanglingLink", false, "rm PROT_R.DAT && ln -s GONE.DAT PROT_R.DAT", nullptr, "GONE.DAT", S_IFLNK,
     "PROT_R.DAT PROT_S.DAT"},
    {"LinkedListRemoved", true, "rm node1/PROT_R.DAT", nullptr, "node1/PROT_R.DAT", S_IFLNK, "PROT_R.DAT PROT_S.DAT node1"},
};

enum class Waiter { dialogue, import, edit };

struct PromptUse {
    const char* name;
    Waiter waiter;
};

const PromptUse kPromptUses[] = {{"Dialogue", Waiter::dialogue}, {"Import", Waiter::import}, {"Edit", Waiter::edit}};

// The stand-in for the operator's editor: it changes the folder, then
// leaves the new list's text.
const char kWritesTheNewText[] = "printf 'B\\tProtocol 2\\tP2.EXE\\t run 2\\nC\\tProtocol 3\\tP3.EXE\\t run 3\\n' > \"$1\"\n";

void changeFolderBy(const HostFolder& host, const char* shell) {
    const ShellResult changed = runShell(host.path(), shell);
    ASSERT_EQ(changed.status, 0) << shell << ": " << changed.errors;
}

class NameChangedAtThePrompt : public testing::TestWithParam<std::tuple<PromptChange, PromptUse>> {};

TEST_P(NameChangedAtThePrompt, MakesTheListAnewSavesUnderTheNewSpellingOrRefusesWith33) {
    const auto& [change, use] = GetParam();
    if (change.throughLink || change.missingTarget != nullptr) SKIP_FOR_THE_WINDOWS_BUILD(kSymbolicLinkUnderWine);
    if (use.waiter == Waiter::import) SKIP_FOR_THE_WINDOWS_BUILD(kSyscallUnderWine);
    if (change.savedAs != nullptr && std::string(change.savedAs) != "PROT_R.DAT") {
        SKIP_FOR_THE_WINDOWS_BUILD(
            "wine asks after the volume of an open file by the name that opened it: renamed since, the list has no "
            "volume serial number there, and the editor cannot see that its new name leads to it");
    }
    HostFolder host;
    HostFolder tools;
    HostFolder temporary;
    host.write("PROT_S.DAT", defaultRecord());
    const std::string list = change.throughLink ? "node1/PROT_R.DAT" : "PROT_R.DAT";
    if (change.throughLink) {
        ASSERT_EQ(mkdir(host.pathOf("node1").c_str(), 0755), 0);
        ASSERT_EQ(symlink(list.c_str(), host.pathOf("PROT_R.DAT").c_str()), 0);
    }
    host.write(list, kOld);
    ASSERT_EQ(chmod(host.pathOf(list).c_str(), 0600), 0);

    RunResult run;
    switch (use.waiter) {
        case Waiter::dialogue: {
            EditorProcess editor(host, {.input = crlf({"r", "d", "1", "y"}), .outputKind = OutputKind::pipe});
            ASSERT_TRUE(editor.waitForOutput("Protocol Deleted.  [S]ave to make permanent.")) << editor.outputSoFar();
            ASSERT_TRUE(editor.waitForOutput(kCommandPrompt)) << editor.outputSoFar();
            changeFolderBy(host, change.shell);
            editor.send(crlf({"s", "q"}));
            run = editor.finish();
            break;
        }
        case Waiter::import: {
            EditorProcess editor(host, {.outputKind = OutputKind::pipe, .arguments = {"import", "PROT_R.DAT"}});
            ASSERT_TRUE(editor.waitUntilReading());
            changeFolderBy(host, change.shell);
            editor.send(kNewAsText);
            editor.closeInput();
            run = editor.finish();
            break;
        }
        case Waiter::edit: {
            const std::string standIn = writeStandInEditor(
                tools.pathOf("stand-in"), "cd '" + host.path() + "' && " + change.shell + " || exit 9\n" + kWritesTheNewText);
            run = runEditor(host, {.arguments = {"edit", "PROT_R.DAT"},
                                   .environment = {"VISUAL=", "EDITOR=" + standIn, textFolderSetting(temporary.path())}});
            break;
        }
    }

    const struct stat atName = statusOf(host.pathOf("PROT_R.DAT"));
    EXPECT_EQ(atName.st_mode & S_IFMT, change.typeAfter);
    EXPECT_EQ(host.listing(), change.listing);
    if (change.savedAs != nullptr) {
        EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
        // edit says what it saved; the dialogue and import are silent.
        EXPECT_EQ(run.errorOutput, use.waiter == Waiter::edit ? "protocol-editor: PROT_R.DAT: 2 entries saved\n" : "");
        EXPECT_EQ(host.read(change.savedAs), kNew);
        // Made anew, it gets the removed file's bits: no one gains a right.
        // The Windows build gives it the removed file's DACL, which wine
        // shows in bits of its own making: others' at least stay none.
        if (editorIsWindowsBuild()) {
            EXPECT_EQ(host.mode(change.savedAs) & 07, 0);
        } else {
            EXPECT_EQ(host.mode(change.savedAs), 0600);
        }
        EXPECT_EQ(temporary.listing(), "");
        return;
    }
    EXPECT_EQ(run.exitStatus, 33) << run.output << run.errorOutput;
    if (S_ISREG(atName.st_mode)) {
        EXPECT_EQ(host.read("PROT_R.DAT"), "other");
    }
    if (change.throughLink) {
        EXPECT_EQ(folderListing(host.pathOf("node1")), "") << "a file was made through the link";
    }
    const std::string why = change.missingTarget != nullptr
                                ? std::string("a link to ") + change.missingTarget + ", which does not exist; nothing written"
                                : "replaced since it was opened; nothing written";
    const std::string refusal = "protocol-editor: PROT_R.DAT: " + why + "\n";
    switch (use.waiter) {
        case Waiter::dialogue:
            EXPECT_TRUE(endsWithReport(run.output, 33)) << run.output;
            // The list that could not be saved, as import takes it, behind
            // the name of a link's missing target.
            EXPECT_EQ(run.errorOutput, (change.missingTarget != nullptr ? refusal : "") + kNewAsText);
            break;
        case Waiter::import: EXPECT_EQ(run.errorOutput, refusal); break;
        case Waiter::edit: {
            const std::string keptAt = "protocol-editor: the edited text is kept in ";
            ASSERT_EQ(run.errorOutput.substr(0, refusal.size() + keptAt.size()), refusal + keptAt) << run.errorOutput;
            const std::string kept = run.errorOutput.substr(refusal.size() + keptAt.size());
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(readWholeFile(localPathOf(kept.substr(0, kept.size() - 1))).value_or("<missing>"), kNewAsText);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, NameChangedAtThePrompt,
                         testing::Combine(testing::ValuesIn(kPromptChanges), testing::ValuesIn(kPromptUses)), CaseName());

// The host folder removed, list and all, while the dialogue waits: nothing
// can be made at the list's name any more, and the operator's edits go to
// standard error as for a list replaced meanwhile.
TEST(FolderRemovedAtThePrompt, KeepsTheUnsavedListOnStandardError) {
    SKIP_FOR_THE_WINDOWS_BUILD(
        "a process's current folder cannot be removed while it runs; wine lets Linux remove it, and the list's "
        "name is then looked up in a path that is not found");
    HostFolder outer;
    HostFolder host(outer.path());
    host.write("PROT_S.DAT", defaultRecord());
    host.write("PROT_R.DAT", kOld);
    EditorProcess editor(host, {.input = crlf({"r", "d", "1", "y"}), .outputKind = OutputKind::pipe});
    ASSERT_TRUE(editor.waitForOutput("Protocol Deleted.  [S]ave to make permanent.")) << editor.outputSoFar();
    ASSERT_TRUE(editor.waitForOutput(kCommandPrompt)) << editor.outputSoFar();
    changeFolderBy(host, ("rm -r -- '" + host.path() + "'").c_str());
    editor.send(crlf({"s", "q"}));
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, 33) << run.output << run.errorOutput;
    EXPECT_TRUE(endsWithReport(run.output, 33)) << run.output;
    EXPECT_EQ(run.errorOutput, kNewAsText);
    EXPECT_EQ(outer.listing(), "");
}

// --- Signals held during a save ---------------------------------------------

struct HeldSignalCase {
    const char* name;
    int signalNumber;
    bool stops;  // the signal stops the process (then the test continues it)
};

const HeldSignalCase kHeldSignals[] = {
    {"User1", SIGUSR1, false}, {"User2", SIGUSR2, false},  {"Alarm", SIGALRM, false},
    {"CpuTime", SIGXCPU, false}, {"Profile", SIGPROF, false}, {"VirtualAlarm", SIGVTALRM, false},
    {"Io", SIGIO, false},       {"Power", SIGPWR, false},     {"TerminalStop", SIGTSTP, true},
    {"BackgroundRead", SIGTTIN, true}, {"BackgroundWrite", SIGTTOU, true},
};

class SignalDuringASave : public testing::TestWithParam<HeldSignalCase> {};

enum class StopSeen { stopped, prompting, neither };

// The state letter of /proc/PID/stat: 'T' for a stopped process.
char processState(pid_t pid) {
    const std::optional<std::string> stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return '?';
    const size_t close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() ? '?' : (*stat)[close + 2];
}

// Waits until the editor is stopped, or has written the prompt that follows
// the save (counted from the second command prompt of the session on).
StopSeen waitUntilStoppedOrPrompting(EditorProcess& editor) {
    const std::string prompt = "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: ";
    const Deadline deadline = deadlineIn(kRunTimeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (processState(editor.pid()) == 'T') return StopSeen::stopped;
        const std::string& output = editor.outputSoFar();
        size_t prompts = 0;
        for (size_t at = output.find(prompt); at != std::string::npos; at = output.find(prompt, at + 1)) ++prompts;
        // r, d 1 y: two command prompts before S; a third comes after it.
        if (prompts >= 3) return StopSeen::prompting;
        editor.pollOutput();
    }
    return StopSeen::neither;
}

// The signal comes while the save is held in its flush: the save finishes
// whole, and only then the signal takes effect as its default would.
TEST_P(SignalDuringASave, TakesEffectOnceTheSaveIsOver) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const HeldSignalCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    ASSERT_EQ(link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS").c_str()), 0);
    const InjectorPause pause("pwrite");
    EditorProcess editor(host, {.input = crlf({"r", "d", "1", "y", "s"}),
                                .outputKind = OutputKind::pipe,
                                .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    editor.sendSignal(c.signalNumber);
    pause.release();
    if (c.stops) {
        // The stop comes once the save is over: the editor is found stopped
        // with the new list in place, before its next prompt. (The kernel
        // discards a stop sent to a process group that no shell controls:
        // then the editor goes on to its prompt, and the case cannot tell.)
        const StopSeen seen = waitUntilStoppedOrPrompting(editor);
        if (seen == StopSeen::prompting) {
            editor.closeInput();
            editor.finish();
            GTEST_SKIP() << "the kernel discarded the stop: the editor's process group is orphaned here";
        }
        ASSERT_EQ(seen, StopSeen::stopped);
        EXPECT_EQ(host.read("PROT_R.DAT"), kNew) << "stopped before the save was over";
        EXPECT_EQ(editor.outputSoFar().find("Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: Edit:"), std::string::npos);
        editor.sendSignal(SIGCONT);
        editor.closeInput();
        const RunResult run = editor.finish();
        EXPECT_EQ(run.exitStatus, 0);
    } else {
        const RunResult run = editor.finish();
        EXPECT_EQ(run.signal, c.signalNumber);
    }
    EXPECT_EQ(host.read("PROT_R.DAT"), kNew);
    EXPECT_EQ(host.read("UPLOADS"), kNew);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT UPLOADS");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringASave, testing::ValuesIn(kHeldSignals), CaseName());

}  // namespace
