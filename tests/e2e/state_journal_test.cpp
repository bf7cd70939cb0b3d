// A save in place into a folder that takes no new names (one that the user
// may not write, or one that keeps its names: append-only) keeps its journal
// in the user's state folder, $XDG_STATE_HOME/protocol-editor/ or else
// ~/.local/state/protocol-editor/: written there during the save and removed
// after it, finished by the next dialogue, import or edit of a save that was
// killed, read by export and named by check. A state folder that cannot be
// trusted is not used (the save goes in place without a journal), and the
// journals there of other lists are left alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "support/case_name.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/stand_in_editor.h"
#include "support/fault_support.h"
#include "support/file_system_image.h"
#include "support/parallel.h"
#include "support/reports.h"
#include "support/torn_saves.h"

namespace {

using cases::operator<<;

const std::string kOldList = numberedRecords(3);
// Shorter than the old list, so that a save in place that is not cut shows.
const std::string kNewList = kOldList.substr(212) + record('X', "Journal", "JNL.EXE", " go");
// The dialogue deletes the first two entries, adds one and saves.
const std::string kDialogueSave =
    crlf({"r", "d", "1", "y", "d", "1", "y", "a", "x", "Journal", "JNL.EXE", "go", "s", "q"});
const std::string kImported = record('Q', "Quick", "Q.EXE", " q");

// --- Journals as an editor writes them ----------------------------------------

bool isJournalNameOf(const std::string& name, const std::string& listPath) {
    const std::string start = journalNameStart(listPath);
    if (name.size() != start.size() + 12 + 8 || name.rfind(start, 0) != 0) return false;
    const std::string letters = name.substr(start.size(), 12);
    return std::all_of(letters.begin(), letters.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)); }) &&
           name.substr(start.size() + 12) == ".journal";
}

// --- The host folder and the state folder -----------------------------------------

// The list's absolute path, as the kernel names its folder (as Windows
// does under wine, for the Windows build).
std::string listPathIn(const HostFolder& host) {
    if (editorIsWindowsBuild()) return windowsPathOf(host.pathOf("PROT_R.DAT"));
    char* folder = realpath(host.path().c_str(), nullptr);
    const std::string path = std::string(folder != nullptr ? folder : "?") + "/PROT_R.DAT";
    free(folder);
    return path;
}

void prepareList(const HostFolder& host) {
    host.write("PROT_R.DAT", kOldList);
    host.write("PROT_S.DAT", defaultRecord());
}

// The host folder takes no new names while this lives: root may make names
// in any folder, so for root it is made append-only (names made, never
// renamed or removed); for anyone else it is made read-only.
class FolderWithoutNewNames {
public:
    explicit FolderWithoutNewNames(const HostFolder& host) : path_(host.path()) {
        if (geteuid() == 0) {
            appendOnly_ = std::make_unique<FolderFlags>(path_, FS_APPEND_FL);
            whyNot_ = appendOnly_->whyNot();
        } else if (chmod(path_.c_str(), 0555) != 0) {
            whyNot_ = "cannot take the folder's write permission";
        }
    }
    ~FolderWithoutNewNames() {
        appendOnly_.reset();
        chmod(path_.c_str(), 0777);
    }
    FolderWithoutNewNames(const FolderWithoutNewNames&) = delete;
    FolderWithoutNewNames& operator=(const FolderWithoutNewNames&) = delete;

    // "" when the folder takes no names, else why not.
    const std::string& whyNot() const { return whyNot_; }

private:
    std::string path_;
    std::unique_ptr<FolderFlags> appendOnly_;
    std::string whyNot_;
};

// A home of the case's own; $XDG_STATE_HOME is its "state" folder.
struct StateHome {
    HostFolder home;
    std::string stateHome() const { return home.pathOf("state"); }
    std::string folder() const { return stateHome() + "/protocol-editor"; }
    std::vector<std::string> environment() const { return {"XDG_STATE_HOME=" + stateHome()}; }
    // The state folder made as the editor makes it.
    void make() const {
        mkdir(stateHome().c_str(), 0700);
        mkdir(folder().c_str(), 0700);
    }
};

// The folder of journals that the editor under test looks into: the home's
// state folder, or for the Windows build its user's folder of journals in
// the wine prefix, which the cases share. A journal planted there is
// removed with it.
class Journals {
public:
    Journals() {
        if (editorIsWindowsBuild()) {
            folder_ = windowsFolderOfJournals();
        } else {
            state_.make();
            folder_ = state_.folder();
        }
    }
    ~Journals() {
        for (const std::string& name : planted_) unlink(pathOf(name).c_str());
    }
    Journals(const Journals&) = delete;
    Journals& operator=(const Journals&) = delete;

    // "" when the editor under test has such a folder, else why not.
    std::string whyNot() const { return folder_.empty() ? "the wine prefix has no AppData\\Local folder of this user" : ""; }
    std::vector<std::string> environment() const { return state_.environment(); }
    std::string pathOf(const std::string& name) const { return folder_ + "/" + name; }
    // The journal's path as the editor names it.
    std::string named(const std::string& name) const {
        if (!editorIsWindowsBuild()) return pathOf(name);
        const passwd* user = getpwuid(geteuid());
        return std::string("C:\\users\\") + (user != nullptr ? user->pw_name : "?") + "\\AppData\\Local\\protocol-editor\\" +
               name;
    }
    // False where the journal could not be given its mode.
    bool plant(const std::string& name, const std::string& bytes, mode_t mode) {
        planted_.push_back(name);
        writeWholeFile(pathOf(name), bytes, 0600);
        return chmod(pathOf(name).c_str(), mode) == 0;
    }
    // The journals there of these lists (by their paths' hashes).
    std::string listingOf(std::initializer_list<std::string> listPaths) const {
        if (!editorIsWindowsBuild()) return folderListing(folder_);
        std::string listing;
        std::istringstream names(folderListing(folder_));
        for (std::string name; names >> name;) {
            for (const std::string& listPath : listPaths) {
                if (name.rfind(journalNameStart(listPath), 0) != 0) continue;
                listing += (listing.empty() ? "" : " ") + name;
                break;
            }
        }
        return listing;
    }

private:
    StateHome state_;
    std::string folder_;
    std::vector<std::string> planted_;
};

// Everything below `path`: each entry's name, type, mode and content.
std::string treeOf(const std::string& path) {
    std::string tree;
    std::istringstream names(folderListing(path));
    std::string name;
    while (names >> name) {
        const std::string inner = path + "/" + name;
        const struct stat status = statusOf(inner);
        std::ostringstream line;
        line << name << " " << std::oct << status.st_mode << " " << status.st_uid;
        tree += line.str();
        if (S_ISDIR(status.st_mode)) tree += " {" + treeOf(inner) + "}";
        if (S_ISREG(status.st_mode)) tree += " " + std::to_string(checksumOf(readWholeFile(inner).value_or("")));
        tree += "; ";
    }
    return tree;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The editor started through env, which takes `names` out of its environment.
std::vector<std::string> editorWithout(std::initializer_list<std::string> names) {
    std::vector<std::string> command{findProgram("env")};
    for (const std::string& name : names) {
        command.push_back("-u");
        command.push_back(name);
    }
    return joined(command, editorCommand());
}

// The old list in a folder that takes no names, and a home of its own: the
// dialogue's save goes in place, with its journal in the state folder.
struct SaveWithoutNewNames {
    HostFolder host;
    StateHome state;
    FolderWithoutNewNames noNames{withTheOldList(host)};

    static const HostFolder& withTheOldList(const HostFolder& folder) {
        prepareList(folder);
        return folder;
    }
    // The save, with the injector's settings.
    RunResult run(std::initializer_list<std::string> settings) const {
        return runEditor(host, {.input = kDialogueSave,
                                .environment = joined(state.environment(), injectorEnvironment(settings))});
    }
    // What is wrong with the folders once the next editor has run: a journal
    // left, or any file but the lists.
    std::string leftBehind() const {
        std::string wrong;
        if (!folderListing(state.folder()).empty()) wrong += " the state folder holds " + folderListing(state.folder()) + ";";
        if (host.listing() != "PROT_R.DAT PROT_S.DAT") wrong += " the folder holds " + host.listing() + ";";
        return wrong;
    }
};

// Skips a case where no folder can be made to take no names.
#define SKIP_UNLESS_A_FOLDER_TAKES_NO_NAMES()                                                          \
    if (const std::string whyNot = SaveWithoutNewNames{}.noNames.whyNot(); !whyNot.empty()) GTEST_SKIP() \
        << whyNot

// The save's counted calls, each "number name", as the injector traced them.
std::vector<std::pair<long, std::string>> callsOfTheSave() {
    const SaveWithoutNewNames save;
    InjectorLog trace;
    const RunResult run = save.run({"FAULT_TRACE=" + trace.path()});
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(save.host.read("PROT_R.DAT"), kNewList);
    std::vector<std::pair<long, std::string>> calls;
    std::istringstream lines(trace.read());
    long number = 0;
    for (std::string name; lines >> number >> name;) calls.emplace_back(number, name);
    return calls;
}

// --- Written during the save, removed after it ---------------------------------------

// How the state folder is found.
enum class Naming { stateHome, unset, empty, relative };

struct NamingCase {
    const char* name;
    Naming naming;
    const char* folder;  // the state folder, below the home
    const char* made;    // the folders made, mode 0700, below the home
};

const NamingCase kNamingCases[] = {
    {"ByXdgStateHome", Naming::stateHome, "xdg/protocol-editor", "xdg xdg/protocol-editor"},
    {"InHomeWithoutXdgStateHome", Naming::unset, ".local/state/protocol-editor",
     ".local .local/state .local/state/protocol-editor"},
    {"InHomeWhereXdgStateHomeIsEmpty", Naming::empty, ".local/state/protocol-editor",
     ".local .local/state .local/state/protocol-editor"},
    {"InHomeWhereXdgStateHomeIsRelative", Naming::relative, ".local/state/protocol-editor",
     ".local .local/state .local/state/protocol-editor"},
};

RunOptions namedRun(const NamingCase& c, const HostFolder& home, std::vector<std::string> environment) {
    RunOptions options{.input = kDialogueSave, .outputKind = OutputKind::pipe};
    switch (c.naming) {
        case Naming::stateHome: environment.push_back("XDG_STATE_HOME=" + home.pathOf("xdg")); break;
        case Naming::unset: options.editor = editorWithout({"XDG_STATE_HOME"}); break;
        case Naming::empty: environment.push_back("XDG_STATE_HOME="); break;
        case Naming::relative: environment.push_back("XDG_STATE_HOME=xdg"); break;
    }
    environment.push_back("HOME=" + home.path());
    options.environment = std::move(environment);
    return options;
}

class StateFolderJournal : public testing::TestWithParam<NamingCase> {};

// The injector holds the save up at the list's cut: the journal is then
// whole in the state folder, and nothing new is beside the list.
TEST_P(StateFolderJournal, IsWrittenDuringTheSaveAndRemovedAfterIt) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const NamingCase& c = GetParam();
    HostFolder host;
    HostFolder home;
    prepareList(host);
    const FolderWithoutNewNames noNames(host);
    if (!noNames.whyNot().empty()) GTEST_SKIP() << noNames.whyNot();
    const std::string folder = home.pathOf(c.folder);
    const std::string listPath = listPathIn(host);

    const InjectorPause pause("ftruncate");
    EditorProcess editor(host, namedRun(c, home, pause.environment()));
    ASSERT_TRUE(pause.waitUntilPaused()) << editor.outputSoFar();
    const std::string journals = folderListing(folder);
    EXPECT_TRUE(isJournalNameOf(journals, listPath)) << "in " << folder << ": " << journals;
    EXPECT_EQ(readWholeFile(folder + "/" + journals), stateJournalOf(kNewList, kOldList, listPath));
    // The user's own, and no one else's to write.
    EXPECT_EQ(statusOf(folder + "/" + journals).st_mode & 0622, 0600u);
    EXPECT_EQ(statusOf(folder + "/" + journals).st_uid, geteuid());
    std::istringstream made(c.made);
    for (std::string name; made >> name;) {
        EXPECT_EQ(statusOf(home.pathOf(name)).st_mode & 07777, 0700u) << name;
    }
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    pause.release();
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), kNewList);
    EXPECT_EQ(folderListing(folder), "");
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Saves, StateFolderJournal, testing::ValuesIn(kNamingCases), CaseName());

// --- A save killed at each call, and the next editor ------------------------------

// The ways in which the next editor opens the list for editing.
struct NextEditorCase {
    const char* name;
    std::vector<std::string> arguments;  // none: the dialogue
    std::string input;
    bool replacesTheList;  // import: the list afterwards is its text's
};

const NextEditorCase kNextEditors[] = {
    {"Dialogue", {}, crlf({"r", "q"}), false},
    {"Import", {"import", "PROT_R.DAT"}, "Q\tQuick\tQ.EXE\t q\n", true},
    // The operator's editor changes nothing: the list stays as edit found it.
    {"Edit", {"edit", "PROT_R.DAT"}, "", false},
};

RunOptions nextRun(const NextEditorCase& c, const StateHome& state, const HostFolder& temporary) {
    return {.input = c.input, .arguments = c.arguments,
            .environment = joined(state.environment(), {"VISUAL=", "EDITOR=true", textFolderSetting(temporary.path())})};
}

bool changesTheDisk(const std::string& call) {
    static const char* const kCalls[] = {"write", "pwrite", "ftruncate", "fsync", "fallocate",
                                         "linkat", "renameat", "renameat2", "unlinkat", "openat"};
    return std::any_of(std::begin(kCalls), std::end(kCalls), [&call](const char* name) { return call == name; });
}

// The numbers of the save's counted calls that change the disk.
std::vector<long> callsThatChangeTheDisk() {
    std::vector<long> numbers;
    for (const auto& [number, name] : callsOfTheSave()) {
        if (changesTheDisk(name)) numbers.push_back(number);
    }
    return numbers;
}

struct KillVerdict {
    std::string fault;     // "" when nothing is wrong
    bool journalWasLeft;   // the kill left a journal in the state folder
};

KillVerdict judgeKill(long n, const NextEditorCase& next) {
    const SaveWithoutNewNames save;
    HostFolder temporary;
    const RunResult killed = save.run({"FAULT_FAIL_CALL=" + std::to_string(n), "FAULT_MODE=kill"});
    std::ostringstream wrong;
    if (killed.signal != SIGKILL) wrong << " not killed (status " << killed.exitStatus << ");";
    const bool journalWasLeft = !folderListing(save.state.folder()).empty();
    const RunResult run = runEditor(save.host, nextRun(next, save.state, temporary));
    if (run.exitStatus != 0) wrong << " the next editor stopped with " << run.exitStatus << ";";
    const std::string list = save.host.read("PROT_R.DAT");
    if (next.replacesTheList ? list != kImported : list != kOldList && list != kNewList) {
        wrong << " PROT_R.DAT holds " << list.size() << " bytes of neither list;";
    }
    wrong << save.leftBehind();
    if (wrong.str().empty()) return {"", journalWasLeft};
    return {"killed at call " + std::to_string(n) + ":" + wrong.str(), journalWasLeft};
}

class KilledStateFolderSave : public testing::TestWithParam<NextEditorCase> {};

TEST_P(KilledStateFolderSave, IsFinishedByTheNextEditor) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    SKIP_UNLESS_A_FOLDER_TAKES_NO_NAMES();
    const std::vector<long> calls = callsThatChangeTheDisk();
    ASSERT_GT(calls.size(), 5u) << "the injector did not trace the save's calls";
    std::mutex guard;
    std::vector<std::string> faults;
    int journalsLeft = 0;
    runInParallel(static_cast<int>(calls.size()), [&](int i) {
        const KillVerdict verdict = judgeKill(calls[static_cast<size_t>(i)], GetParam());
        const std::lock_guard<std::mutex> lock(guard);
        if (!verdict.fault.empty()) faults.push_back(verdict.fault);
        if (verdict.journalWasLeft) ++journalsLeft;
    });
    std::cout << GetParam().name << ": killed at each of " << calls.size() << " calls that change the disk, "
              << journalsLeft << " journals left in the state folder\n";
    EXPECT_GT(journalsLeft, 0) << "no kill left a journal in the state folder";
    std::sort(faults.begin(), faults.end());
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << calls.size() << " kills went wrong, e.g.:\n"
                                << (faults.empty() ? "" : faults.front());
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledStateFolderSave, testing::ValuesIn(kNextEditors), CaseName());

// --- A save whose calls fail, one at a time ------------------------------------------

struct FailingCase {
    const char* name;
    const char* mode;  // the injector's: the call fails, or moves half its bytes
};

const FailingCase kFailingCases[] = {{"Failing", "error"}, {"CutShort", "short"}};

// A run whose call n failed ends with the new list saved, or stops with its
// error number; where it stopped after its journal was whole, the next
// dialogue finishes the save. Either way no journal is left behind.
SweepVerdict judgeFailure(long n, const FailingCase& c) {
    const SaveWithoutNewNames save;
    InjectorLog log;
    const RunResult run =
        save.run({"FAULT_FAIL_CALL=" + std::to_string(n), std::string("FAULT_MODE=") + c.mode, "FAULT_LOG=" + log.path()});
    std::ostringstream wrong;
    const bool stopped = run.exitStatus != 0;
    wrong << unsoundEnd(run);
    if (isDocumentedErrorNumber(run.exitStatus) && !endsWithReport(run.output, run.exitStatus)) wrong << " no report;";
    if (run.exitStatus == 0 && save.host.read("PROT_R.DAT") != kNewList) wrong << " quit normally without the save;";
    const RunResult next = runEditor(save.host, {.input = crlf({"r", "q"}), .environment = save.state.environment()});
    if (next.exitStatus != 0) wrong << " the next editor stopped with " << next.exitStatus << ";";
    const std::string list = save.host.read("PROT_R.DAT");
    if (list != kOldList && list != kNewList) wrong << " PROT_R.DAT holds " << list.size() << " bytes of neither list;";
    wrong << save.leftBehind();
    if (wrong.str().empty()) return {"", stopped};
    return {"call " + std::to_string(n) + " (" + log.read().substr(0, log.read().find('\n')) + "), status " +
                std::to_string(run.exitStatus) + ":" + wrong.str(),
            stopped};
}

class StateFolderSaveFailing : public testing::TestWithParam<FailingCase> {};

TEST_P(StateFolderSaveFailing, EndsCleanlyAndKeepsTheOldListOrTheNew) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    SKIP_UNLESS_A_FOLDER_TAKES_NO_NAMES();
    const long calls = static_cast<long>(callsOfTheSave().size());
    ASSERT_GT(calls, 20) << "the injector did not count the run's calls";
    const FailingCase& c = GetParam();
    expectEachFailedCallJudgedSound(std::string("state folder save, ") + c.name, calls,
                                    [&c](long n) { return judgeFailure(n, c); });
}

INSTANTIATE_TEST_SUITE_P(Saves, StateFolderSaveFailing, testing::ValuesIn(kFailingCases), CaseName());

// --- Journals that the next editor finds there ---------------------------------------

// What lies in the state folder under the list's hash, or another's.
enum class Planted {
    thisList,          // the journal of a save of this list
    cutShort,          // ... whose writer was killed before it was whole (no path yet)
    cutBeforeItsPath,  // ... written whole but for the journal's end, its path after it
    otherPath,         // a journal for another path, under this list's hash
    otherList,         // another list's journal, under its own hash
};

struct PlantedCase {
    const char* name;
    std::string file;  // PROT_R.DAT as the next editor finds it
    Planted planted;
    int mode;
    std::string fileAfter;
    bool journalStays;
    const char* listName = "PROT_R.DAT";  // the list's name when the next editor comes
};

const std::string kTorn = kNewList.substr(0, 150) + kOldList.substr(150);  // cut inside the second record
// Another list's path than `listPath`, under which no list is: in a folder
// of the case's own, for the Windows build's cases share one folder of
// journals (two cases planting under one path would see each other's).
std::string otherPathThan(const std::string& listPath) {
    const size_t folderLength = listPath.size() - std::string("PROT_R.DAT").size();
    return listPath.substr(0, folderLength) + (editorIsWindowsBuild() ? "elsewhere\\PROT_R.DAT" : "elsewhere/PROT_R.DAT");
}

const PlantedCase kPlantedCases[] = {
    {"KilledInsideARecordIsFinished", kTorn, Planted::thisList, 0600, kNewList, false},
    {"KilledBeforeTheRemovalIsFinished", kNewList, Planted::thisList, 0600, kNewList, false},
    {"IncompleteIsRemoved", kOldList, Planted::cutShort, 0600, kOldList, false},
    {"IncompleteWithItsPathIsRemoved", kOldList, Planted::cutBeforeItsPath, 0600, kOldList, false},
    {"WritableByOthersIsLeftAlone", kOldList, Planted::thisList, 0622, kOldList, true},
    {"ListRewrittenMeanwhileIsLeftAlone", numberedRecords(1), Planted::thisList, 0600, numberedRecords(1), true},
    {"AnotherPathUnderThisListsHashIsLeftAlone", kOldList, Planted::otherPath, 0600, kOldList, true},
    {"AnotherListsIsLeftAlone", kOldList, Planted::otherList, 0600, kOldList, true},
    // The list renamed since to another case, which the editor opens as the same.
    {"OfAListRenamedToLowerCaseIsFinished", kTorn, Planted::thisList, 0600, kNewList, false, "prot_r.dat"},
};

struct PlantedJournal {
    std::string name;
    std::string bytes;
};

PlantedJournal plantedJournal(Planted planted, const std::string& listPath) {
    const std::string name = journalNameStart(listPath) + "AbCdEf012345.journal";
    const std::string whole = stateJournalOf(kNewList, kOldList, listPath);
    switch (planted) {
        case Planted::thisList: return {name, whole};
        case Planted::cutShort: return {name, whole.substr(0, 200)};
        case Planted::cutBeforeItsPath: return {name, journalOf(kNewList, kOldList).substr(0, 200) + pathRecordOf(listPath)};
        case Planted::otherPath: return {name, stateJournalOf(kNewList, kOldList, otherPathThan(listPath))};
        case Planted::otherList:
            return {journalNameStart(otherPathThan(listPath)) + "AbCdEf012345.journal",
                    stateJournalOf(kNewList, kOldList, otherPathThan(listPath))};
    }
    return {};
}

class StateFolderJournalFound : public testing::TestWithParam<PlantedCase> {};

TEST_P(StateFolderJournalFound, IsFinishedOnlyWhenItIsThisListsAndCanBeTrusted) {
    const PlantedCase& c = GetParam();
    HostFolder host;
    Journals journals;
    if (const std::string whyNot = journals.whyNot(); !whyNot.empty()) GTEST_SKIP() << whyNot;
    host.write(c.listName, c.file);
    host.write("PROT_S.DAT", defaultRecord());
    const PlantedJournal journal = plantedJournal(c.planted, listPathIn(host));
    ASSERT_TRUE(journals.plant(journal.name, journal.bytes, static_cast<mode_t>(c.mode)));

    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .environment = journals.environment()});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read(c.listName), c.fileAfter);
    EXPECT_EQ(journals.listingOf({listPathIn(host), otherPathThan(listPathIn(host))}), c.journalStays ? journal.name : "");
    if (c.journalStays) {
        EXPECT_EQ(readWholeFile(journals.pathOf(journal.name)), journal.bytes);
    }
    EXPECT_TRUE(host.exists(c.listName) && host.exists("PROT_S.DAT")) << host.listing();
    EXPECT_EQ(host.listing().size(), std::string("PROT_R.DAT PROT_S.DAT").size()) << host.listing();
}

INSTANTIATE_TEST_SUITE_P(Journals, StateFolderJournalFound, testing::ValuesIn(kPlantedCases), CaseName());

// export and check change nothing: export reads a journal of this list that
// can be trusted as the list's content, check names it by its whole path;
// another list's journal is none of theirs.
struct ReadCase {
    const char* name;
    Planted planted;
    std::string exported;
    int checkStatus;
    bool checkNamesIt;
};

const ReadCase kReadCases[] = {
    {"ThisListsJournal", Planted::thisList, "C\tProtocol 3\tP3.EXE\t run 3\nX\tJournal\tJNL.EXE\t go\n", 1, true},
    {"AnotherPathsJournal", Planted::otherPath,
     "A\tProtocol 1\tP1.EXE\t run 1\nB\tProtocol 2\tP2.EXE\t run 2\nC\tProtocol 3\tP3.EXE\t run 3\n", 0, false},
};

class StateFolderJournalRead : public testing::TestWithParam<ReadCase> {};

TEST_P(StateFolderJournalRead, ByExportAndCheckWhoChangeNothing) {
    const ReadCase& c = GetParam();
    HostFolder host;
    Journals journals;
    if (const std::string whyNot = journals.whyNot(); !whyNot.empty()) GTEST_SKIP() << whyNot;
    prepareList(host);
    const PlantedJournal journal = plantedJournal(c.planted, listPathIn(host));
    ASSERT_TRUE(journals.plant(journal.name, journal.bytes, 0600));

    const RunResult exported =
        runEditor(host, {.arguments = {"export", "PROT_R.DAT"}, .environment = journals.environment()});
    EXPECT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    EXPECT_EQ(exported.output, c.exported);
    const RunResult checked =
        runEditor(host, {.arguments = {"check", "PROT_R.DAT"}, .environment = journals.environment()});
    EXPECT_EQ(checked.exitStatus, c.checkStatus);
    EXPECT_EQ(checked.output, c.checkNamesIt ? "PROT_R.DAT: a save is unfinished: its journal " + journals.named(journal.name) +
                                                   " holds the new list, which the next editor of the file puts in place\n"
                                             : "");
    EXPECT_EQ(host.read("PROT_R.DAT"), kOldList);
    EXPECT_EQ(journals.listingOf({listPathIn(host)}), journal.name);
}

INSTANTIATE_TEST_SUITE_P(Journals, StateFolderJournalRead, testing::ValuesIn(kReadCases), CaseName());

// --- A state folder that is not used ----------------------------------------------

enum class Unusable { aFile, groupWritable, writableByOthers, aLink, anotherUsers, anotherUsersHome, parentMissing, noHome };

struct UnusableCase {
    const char* name;
    Unusable unusable;
};

const UnusableCase kUnusableCases[] = {
    {"AFile", Unusable::aFile},
    {"GroupWritable", Unusable::groupWritable},
    {"WritableByOthers", Unusable::writableByOthers},
    {"ALinkToAFolder", Unusable::aLink},
    {"AnotherUsers", Unusable::anotherUsers},
    // Nothing of this user's is made there (root under sudo, with the
    // operator's HOME).
    {"InTheHomeOfAnotherUser", Unusable::anotherUsersHome},
    {"XdgStateHomeWhoseParentIsMissing", Unusable::parentMissing},
    {"NoHomeAndNoXdgStateHome", Unusable::noHome},
};

// Makes the state folder unusable in that way; the options of the save.
RunOptions unusableRun(Unusable unusable, const StateHome& state, std::vector<std::string> environment) {
    RunOptions options{.input = kDialogueSave, .outputKind = OutputKind::pipe};
    environment = joined(state.environment(), environment);
    const std::string folder = state.folder();
    switch (unusable) {
        case Unusable::aFile:
            mkdir(state.stateHome().c_str(), 0700);
            writeWholeFile(folder, "a file of the user's", 0600);
            break;
        case Unusable::groupWritable:
            state.make();
            chmod(folder.c_str(), 0770);
            break;
        case Unusable::writableByOthers:
            state.make();
            chmod(folder.c_str(), 0703);
            break;
        case Unusable::aLink:
            mkdir(state.stateHome().c_str(), 0700);
            mkdir(state.home.pathOf("real").c_str(), 0700);
            symlink(state.home.pathOf("real").c_str(), folder.c_str());
            break;
        case Unusable::anotherUsers:
            state.make();
            chown(folder.c_str(), 65534, 65534);
            break;
        case Unusable::anotherUsersHome:
            chown(state.home.path().c_str(), 65534, 65534);
            environment.push_back("XDG_STATE_HOME=");
            environment.push_back("HOME=" + state.home.path());
            break;
        case Unusable::parentMissing: environment.push_back("XDG_STATE_HOME=" + state.home.pathOf("gone/state")); break;
        case Unusable::noHome: options.editor = editorWithout({"XDG_STATE_HOME", "HOME"}); break;
    }
    options.environment = std::move(environment);
    return options;
}

class UnusableStateFolder : public testing::TestWithParam<UnusableCase> {};

// The save goes in place without a journal, as where the user has no state
// folder at all: nothing is made or written there, nor beside the list.
TEST_P(UnusableStateFolder, TakesNoJournalAndTheSaveGoesInPlace) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const UnusableCase& c = GetParam();
    if ((c.unusable == Unusable::anotherUsers || c.unusable == Unusable::anotherUsersHome) && geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    HostFolder host;
    StateHome state;
    prepareList(host);
    const FolderWithoutNewNames noNames(host);
    if (!noNames.whyNot().empty()) GTEST_SKIP() << noNames.whyNot();
    const InjectorPause pause("ftruncate");
    const RunOptions options = unusableRun(c.unusable, state, pause.environment());
    const std::string before = treeOf(state.home.path());

    EditorProcess editor(host, options);
    ASSERT_TRUE(pause.waitUntilPaused()) << editor.outputSoFar();
    EXPECT_EQ(treeOf(state.home.path()), before);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    pause.release();
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), kNewList);
    EXPECT_EQ(treeOf(state.home.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Saves, UnusableStateFolder, testing::ValuesIn(kUnusableCases), CaseName());

}  // namespace

namespace {

// A save in place killed, its list removed since: the list made anew at
// that path is none of its journal's, even where it is the journal's old
// list (restored from its last export).
TEST(StateFolderJournalOfARemovedList, IsNotFinishedOverTheListMadeAnew) {
    HostFolder host;
    Journals journals;
    if (const std::string whyNot = journals.whyNot(); !whyNot.empty()) GTEST_SKIP() << whyNot;
    host.write("PROT_S.DAT", defaultRecord());
    ASSERT_TRUE(journals.plant(journalNameStart(listPathIn(host)) + "AbCdEf012345.journal",
                               stateJournalOf(kNewList, kOldList, listPathIn(host)), 0600));
    const std::string oldAsText =
        "A\tProtocol 1\tP1.EXE\t run 1\nB\tProtocol 2\tP2.EXE\t run 2\nC\tProtocol 3\tP3.EXE\t run 3\n";

    const RunResult imported =
        runEditor(host, {.input = oldAsText, .arguments = {"import", "PROT_R.DAT"}, .environment = journals.environment()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.errorOutput;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .environment = journals.environment()});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kOldList);
    EXPECT_EQ(journals.listingOf({listPathIn(host)}), "");
}

}  // namespace
