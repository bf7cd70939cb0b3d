// A power cut at any point of a save, on every path the save takes: the
// calls that changed the disk are recorded in a real run (the failure
// injector's FAULT_RECORD), every state that a model of the disk allows at
// each cut is built in the host folder, and the next editor must find the
// old list or the new one there, and the new one once the save's last flush
// has returned (the save reports success only after it), and no file of
// the editor's own beside the list or in the state folder: whatever a cut
// left of its journal or new file, the next editor knows it for its own and
// removes it. Two models (see
// support/crash_states.h): ext4 with ordered data, every state; and a weaker
// disk of 512-byte sectors without order between flushes, a sample drawn
// with a fixed seed that the output names (CRASH_STATE_SEED and
// CRASH_STATE_SAMPLES set others).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>

#include "support/case_name.h"
#include "support/crash_states.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"
#include "support/file_system_image.h"

namespace {

using cases::operator<<;

enum class Change { replaceFirstByTwo, deleteThree, importAll, finishTheJournal };

struct CrashCase {
    const char* name;
    int oldRecords;           // the list before the save; 0: there is none
    Change change;
    bool secondName;          // a hard link UPLOADS: the save goes in place, with a journal
    bool folderTakesNoNames;  // a folder the editor may not make names in: in place, the journal in the state folder
    bool namedNewFile;        // no unnamed files: the new file gets a temporary name
};

const CrashCase kCrashCases[] = {
    {"BesideTheFile", 38, Change::replaceFirstByTwo, false, false, false},
    {"BesideUnderATemporaryName", 38, Change::replaceFirstByTwo, false, false, true},
    // 38 records fill 4,028 bytes, 39 reach into a second block; every
    // record moves, so that each block of the new list differs from the old.
    {"InPlaceGrowing", 38, Change::replaceFirstByTwo, true, false, false},
    {"InPlaceShrinking", 40, Change::deleteThree, true, false, false},
    // 80 records fill three blocks: one may hold new bytes while another holds old.
    {"InPlaceAcrossThreeBlocks", 80, Change::replaceFirstByTwo, true, false, false},
    {"InPlaceWithoutAJournalBeside", 38, Change::replaceFirstByTwo, false, true, false},
    {"MadeAnew", 0, Change::importAll, false, false, false},
    {"MadeAnewUnderATemporaryName", 0, Change::importAll, false, false, true},
    // The next editor's own rewrite of the list from a journal that a
    // killed save in place left.
    {"FinishingAJournal", 38, Change::finishTheJournal, true, false, false},
};

const std::string kAdded = record('X', "Crash", "CRASH.EXE", " go") + record('Y', "Cut", "CUT.EXE", " off");

std::string importText(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        text += std::string(1, static_cast<char>('A' + (i - 1) % 26)) + "\tProtocol " + n + "\tP" + n + ".EXE\t run " +
                n + "\n";
    }
    return text;
}

// The list the save leaves, and the one the next editor finds where a cut
// left the old state: for a list that did not exist, the default list it
// makes anew.
std::string newListOf(const CrashCase& c) {
    switch (c.change) {
        case Change::replaceFirstByTwo:
        case Change::finishTheJournal: return numberedRecords(c.oldRecords).substr(kRecordSize) + kAdded;
        case Change::deleteThree: return numberedRecords(c.oldRecords).substr(3 * kRecordSize);
        case Change::importAll: return numberedRecords(39);
    }
    return "";
}

std::string oldListOf(const CrashCase& c) { return c.oldRecords == 0 ? defaultRecord() : numberedRecords(c.oldRecords); }

RunOptions saveRun(const CrashCase& c) {
    switch (c.change) {
        case Change::replaceFirstByTwo:
        case Change::finishTheJournal:
            return {.input = crlf({"r", "d", "1", "y", "a", "x", "Crash", "CRASH.EXE", "go", "a", "y", "Cut", "CUT.EXE",
                                   "off", "s", "q"})};
        case Change::deleteThree: return {.input = crlf({"r", "d", "1", "y", "d", "1", "y", "d", "1", "y", "s", "q"})};
        case Change::importAll: return {.input = importText(39), .arguments = {"import", "PROT_R.DAT"}};
    }
    return {};
}

long numberSetting(const char* name, long fallback) {
    const char* text = getenv(name);
    return text != nullptr && text[0] != '\0' ? strtol(text, nullptr, 0) : fallback;
}

constexpr uint64_t kWeakerModelSeed = 20261225;
constexpr int kWeakerModelSamples = 150;

// True when the bytes of `list` at `at` are `part`, zero past its end.
bool matchesAt(const std::string& list, size_t at, const std::string& part) {
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] != (at + i < list.size() ? list[at + i] : '\0')) return false;
    }
    return true;
}

// The sectors of `bytes` against the two lists (zero past their ends): n
// new, o old, = both, ? neither; then the size.
std::string sectorsOf(const std::string& bytes, const std::string& oldList, const std::string& newList) {
    std::string marks;
    for (size_t at = 0; at < bytes.size(); at += 512) {
        const std::string part = bytes.substr(at, 512);
        const bool isNew = matchesAt(newList, at, part);
        const bool isOld = matchesAt(oldList, at, part);
        marks += isNew && isOld ? '=' : isNew ? 'n' : isOld ? 'o' : '?';
    }
    return std::to_string(bytes.size()) + " bytes [" + marks + "]";
}

// The folders of one case: the host folder and the user's state folder
// (XDG_STATE_HOME, which the editor makes) side by side in a folder of
// their own inside `parent`; the recorded run, every state rebuilt and the
// runs on a real file system use them at the same paths.
class SavePathFolders {
public:
    SavePathFolders(const CrashCase& c, const std::string& parent) : case_(c), root_(parent), host_(root_.path()) {
        unprivileged_ = c.folderTakesNoNames && geteuid() == 0;
        owner_ = unprivileged_ ? 65534 : geteuid();
        group_ = unprivileged_ ? 65534 : getegid();
        // The editor makes its state folder only inside a folder of the user's own.
        if (unprivileged_ && chown(root_.path().c_str(), owner_, group_) != 0) ADD_FAILURE() << "cannot chown";
    }

    // "" when the case can run here, else why not.
    static std::string whyNot(const CrashCase& c) {
        if (c.folderTakesNoNames && geteuid() == 0 && !canRunUnprivileged()) {
            return "root makes names in any folder, and user nobody cannot run the editor here";
        }
        return "";
    }

    const HostFolder& root() const { return root_; }
    const HostFolder& host() const { return host_; }
    uid_t owner() const { return owner_; }
    gid_t group() const { return group_; }
    std::string statePath() const { return root_.pathOf("state"); }
    std::string hostName() const { return host_.path().substr(root_.path().size() + 1); }

    // The folder as the save finds it (for the journal's finishing: with
    // the journal that a save killed at the list's write left).
    void prepare() const {
        if (case_.oldRecords > 0) host_.write("PROT_R.DAT", oldListOf(case_));
        host_.write("PROT_S.DAT", defaultRecord());
        if (case_.secondName) {
            ASSERT_EQ(link(host_.pathOf("PROT_R.DAT").c_str(), host_.pathOf("UPLOADS").c_str()), 0);
        }
        if (case_.folderTakesNoNames) chmod(host_.path().c_str(), 0555);
        if (case_.change == Change::finishTheJournal) leaveAJournal();
    }

    // The run whose calls count: the save, or the finishing of its journal.
    RunResult runTheSave(std::initializer_list<std::string> injector) const {
        const RunOptions run = case_.change == Change::finishTheJournal ? RunOptions{.input = crlf({"r", "q"})}
                                                                       : saveRun(case_);
        return runEditor(host_, withSettings(run, injectorEnvironment(injector)));
    }

    // What is wrong with what the next editor finds ("" when nothing): the
    // old list or the new one, only the new one where `mustBeNew`. What it
    // leaves beside the list or in the state folder goes to `leftOver`: the
    // states hold no file but the editor's own, so each one left is a fault.
    std::string nextEditorFinds(bool mustBeNew, std::string& leftOver) const {
        const RunResult next = runEditor(host_, withSettings({.input = crlf({"r", "l", "q"})}));
        std::ostringstream wrong;
        if (next.exitStatus != 0) wrong << " the next editor ended with " << next.exitStatus << ";";
        const std::string list = host_.read("PROT_R.DAT");
        if (list != newListOf(case_) && (mustBeNew || list != oldListOf(case_))) {
            wrong << " the list is then "
                  << (list == oldListOf(case_) ? "the old one" : sectorsOf(list, oldListOf(case_), newListOf(case_)))
                  << ";";
        }
        if (case_.secondName && host_.read("UPLOADS") != list) wrong << " UPLOADS holds other bytes;";
        const std::string expected = case_.secondName ? "PROT_R.DAT PROT_S.DAT UPLOADS" : "PROT_R.DAT PROT_S.DAT";
        leftOver.clear();
        if (host_.listing() != expected) leftOver += " the folder holds " + host_.listing() + ";";
        const std::string stateFiles = folderListing(statePath() + "/protocol-editor");
        if (!stateFiles.empty()) leftOver += " the state folder holds " + stateFiles + ";";
        return wrong.str();
    }

    // The list as a cut left it, against the two lists.
    std::string listLeft() const {
        if (!host_.exists("PROT_R.DAT")) return "no list";
        return sectorsOf(host_.read("PROT_R.DAT"), oldListOf(case_), newListOf(case_));
    }

private:
    RunOptions withSettings(RunOptions run, std::vector<std::string> environment = {}) const {
        if (!environment.empty()) {
            // The injector acts in the editor alone, not in what starts it as nobody.
            environment.push_back("FAULT_ONLY_IN=" + editorProgram());
            if (case_.namedNewFile) environment.push_back("FAULT_NO_TMPFILE=1");
        }
        environment.push_back("XDG_STATE_HOME=" + statePath());
        run.environment = std::move(environment);
        run.unprivileged = unprivileged_;
        return run;
    }

    // The journal a save in place leaves when it is killed at the list's
    // write: the save is traced once, then killed at that call.
    void leaveAJournal() const {
        const HostFolder scratch;  // one that user nobody may write the trace in, too
        const RunResult traced = runEditor(
            host_, withSettings(saveRun(case_), injectorEnvironment({"FAULT_TRACE=" + scratch.pathOf("trace")})));
        ASSERT_EQ(traced.exitStatus, 0) << traced.output << traced.errorOutput;
        host_.write("PROT_R.DAT", oldListOf(case_));
        std::istringstream lines(scratch.read("trace"));
        long number = 0;
        long listWrite = 0;
        int writes = 0;
        for (std::string name; lines >> number >> name;) {
            if (name == "pwrite" && ++writes == 2) listWrite = number;  // the journal's write comes first
        }
        ASSERT_GT(listWrite, 0) << "no write of the list in place was traced";
        const RunResult killed = runEditor(
            host_, withSettings(saveRun(case_), injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(listWrite),
                                                                    "FAULT_MODE=kill"})));
        ASSERT_NE(killed.signal, 0) << killed.output;
        ASSERT_EQ(host_.read("PROT_R.DAT"), oldListOf(case_));
        ASSERT_NE(host_.listing().find(".journal"), std::string::npos) << host_.listing();
    }

    const CrashCase& case_;
    HostFolder root_;
    HostFolder host_;
    bool unprivileged_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

class CrashStates : public testing::TestWithParam<CrashCase> {
protected:
    void SetUp() override {
        SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
        if (const std::string why = SavePathFolders::whyNot(GetParam()); !why.empty()) GTEST_SKIP() << why;
        folders_.prepare();
        if (HasFatalFailure()) return;
        before_ = pictureOf(folders_.root().path());
        const RunResult run = folders_.runTheSave(
            {"FAULT_RECORD=" + scratch_.pathOf("record"), "FAULT_RECORD_ON=" + folders_.root().path()});
        ASSERT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
        ASSERT_EQ(folders_.host().read("PROT_R.DAT"), newListOf(GetParam()));
        calls_ = parseRecord(scratch_.read("record"));
        ASSERT_GT(calls_.size(), 2u) << "the injector recorded nothing";
    }

    // What is wrong with what the next editor made of one state ("" when
    // nothing), and what it left beside the list.
    std::string judge(const CrashState& state, std::string& leftOver) const {
        materialise(state.disk, folders_.root().path(), folders_.owner(), folders_.group());
        const std::string left = folders_.listLeft();
        const std::string wrong = folders_.nextEditorFinds(state.afterFinalFlush, leftOver);
        const std::string lastCall =
            state.cut == 0 ? "before the first call"
                           : "after " + describeCall(calls_[static_cast<size_t>(state.cut - 1)], before_, calls_);
        const std::string where = "cut " + std::to_string(state.cut) + " (" + lastCall +
                                  (state.afterFinalFlush ? ", after the last flush" : "") + "), left PROT_R.DAT " +
                                  left + " in " + sketchOf(state.disk, folders_.hostName()) + ":";
        if (!leftOver.empty()) leftOver = where + leftOver;
        return wrong.empty() ? "" : where + wrong;
    }

    // Runs the next editor on each state and reports the count and what went wrong.
    void expectEachStateSound(const std::string& model, const std::vector<CrashState>& states,
                              std::chrono::steady_clock::time_point start) {
        std::vector<std::string> faults;
        std::vector<std::string> leftOvers;
        int afterFlush = 0;
        for (const CrashState& state : states) {
            afterFlush += state.afterFinalFlush ? 1 : 0;
            std::string leftOver;
            if (std::string fault = judge(state, leftOver); !fault.empty()) faults.push_back(std::move(fault));
            if (!leftOver.empty()) leftOvers.push_back(std::move(leftOver));
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << GetParam().name << ", " << model << ": " << calls_.size() << " calls recorded, " << states.size()
                  << " states (" << afterFlush << " after the last flush), " << faults.size() << " went wrong, "
                  << leftOvers.size() << " left a file beside the list, " << seconds << " s\n";
        std::ostringstream shown;
        for (size_t i = 0; i < faults.size() && i < 12; ++i) shown << faults[i] << "\n";
        std::ostringstream shownLeftOvers;
        for (size_t i = 0; i < leftOvers.size() && i < 12; ++i) shownLeftOvers << leftOvers[i] << "\n";
        if ((GetParam().secondName || GetParam().folderTakesNoNames) && GetParam().change != Change::finishTheJournal) {
            EXPECT_TRUE(journaled()) << "the save in place kept no journal, beside the list or in the state folder";
        }
        EXPECT_TRUE(faults.empty()) << faults.size() << " of " << states.size() << " states went wrong:\n" << shown.str();
        EXPECT_TRUE(leftOvers.empty()) << leftOvers.size() << " of " << states.size()
                                       << " states kept a file of the editor's own after the next editor:\n"
                                       << shownLeftOvers.str();
        EXPECT_GT(states.size(), 1u);
    }

    // True when the recorded save made a journal (anywhere).
    bool journaled() const {
        return std::any_of(calls_.begin(), calls_.end(), [](const RecordedCall& call) {
            return call.kind == "create" && call.name.ends_with(".journal");
        });
    }

    HostFolder scratch_;
    SavePathFolders folders_{GetParam(), testTemporaryRoot()};
    DiskPicture before_;
    std::vector<RecordedCall> calls_;
};

TEST_P(CrashStates, OfOrderedExt4LeaveTheOldListOrTheNew) {
    const auto start = std::chrono::steady_clock::now();
    expectEachStateSound("ext4-ordered model", ordered4KiBStates(before_, calls_), start);
}

TEST_P(CrashStates, OfAWeakerDiskLeaveTheOldListOrTheNew) {
    const auto seed = static_cast<uint64_t>(numberSetting("CRASH_STATE_SEED", kWeakerModelSeed));
    const int samples = static_cast<int>(numberSetting("CRASH_STATE_SAMPLES", kWeakerModelSamples));
    const auto start = std::chrono::steady_clock::now();
    const std::string model = "weaker model (seed " + std::to_string(seed) + ", " + std::to_string(samples) + " drawn)";
    expectEachStateSound(model, weakerModelSample(before_, calls_, seed, samples), start);
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashStates, testing::ValuesIn(kCrashCases), CaseName());

}  // namespace

// --- Real power cuts (make crash) ------------------------------------------------
//
// On an ext4 image: the editor killed before each call of the save that
// changes the disk (and once not at all), then the file system shut down as
// a power cut leaves it (its journal flushed, the data in memory lost),
// unmounted and mounted again; the next editor must find the old list or the
// new one, the new one once the save's last flush had returned, and no file
// of the editor's own beside it. Needs root and loop devices; `make crash`
// runs it, `make test` does not.
namespace {

bool changesTheDisk(const std::string& call) {
    static const std::set<std::string> kCalls{"write", "pwrite", "ftruncate", "fsync", "fdatasync", "fallocate",
                                              "linkat", "renameat", "renameat2", "unlinkat", "openat"};
    return kCalls.contains(call);
}

// The save's calls on the image: the numbers of those that change the disk,
// and of its last flush.
struct SaveCalls {
    std::vector<long> changing;
    long lastFlush = 0;
};

SaveCalls traceTheSave(const SavePathFolders& folders) {
    SaveCalls calls;
    const HostFolder scratch;  // one that user nobody may write the trace in, too
    const RunResult run = folders.runTheSave({"FAULT_TRACE=" + scratch.pathOf("trace")});
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    std::istringstream lines(scratch.read("trace"));
    long number = 0;
    for (std::string name; lines >> number >> name;) {
        if (changesTheDisk(name)) calls.changing.push_back(number);
        if (name == "fsync" || name == "fdatasync") calls.lastFlush = number;
    }
    return calls;
}

// Everything on the image reaches the disk before the save begins.
void flushTheImage(const std::string& mountPoint) {
    const int fd = open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(syncfs(fd), 0);
    close(fd);
}

class RealPowerCut : public testing::TestWithParam<CrashCase> {};

TEST_P(RealPowerCut, OnExt4LeavesTheOldListOrTheNew) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    if (const std::string why = SavePathFolders::whyNot(GetParam()); !why.empty()) GTEST_SKIP() << why;
    FileSystemImage image(FileSystemKind::ext4);
    if (!image.whyNot().empty()) GTEST_SKIP() << image.whyNot();
    SaveCalls calls;
    bool journaled = true;  // the save made a journal: beside the list, or in the state folder it made
    {
        SavePathFolders folders(GetParam(), image.mountPoint());
        folders.prepare();
        ASSERT_FALSE(HasFatalFailure());
        calls = traceTheSave(folders);
        journaled = !GetParam().folderTakesNoNames || statusOf(folders.statePath()).st_mode != 0;
    }
    EXPECT_TRUE(journaled) << "the save made no state folder for its journal";
    ASSERT_GT(calls.changing.size(), 2u) << "the injector traced no calls";
    calls.changing.push_back(0);  // not killed: the save ends and reports success
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> faults;
    for (const long n : calls.changing) {
        SavePathFolders folders(GetParam(), image.mountPoint());
        folders.prepare();
        flushTheImage(image.mountPoint());
        ASSERT_FALSE(HasFatalFailure());
        const RunResult run =
            n == 0 ? folders.runTheSave({}) : folders.runTheSave({"FAULT_FAIL_CALL=" + std::to_string(n), "FAULT_MODE=kill"});
        const std::string where = n == 0 ? "after the save" : "killed before call " + std::to_string(n);
        if ((n == 0 && run.exitStatus != 0) || (n != 0 && run.signal != SIGKILL)) {
            faults.push_back(where + ": the save ended with " + std::to_string(run.exitStatus));
        }
        ASSERT_EQ(image.cutPowerAndMountAgain(), "");
        const std::string left = folders.listLeft();
        std::string leftOver;
        if (std::string wrong = folders.nextEditorFinds(n == 0 || n > calls.lastFlush, leftOver); !wrong.empty()) {
            faults.push_back(where + ", the cut left PROT_R.DAT " + left + ":" + wrong);
        }
        if (!leftOver.empty()) faults.push_back(where + ", the cut left PROT_R.DAT " + left + ", and then:" + leftOver);
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << GetParam().name << ", real ext4 cuts: " << calls.changing.size() << " cuts, " << faults.size()
              << " went wrong, " << seconds << " s\n";
    std::ostringstream shown;
    for (const std::string& fault : faults) shown << fault << "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << calls.changing.size() << " cuts went wrong:\n"
                                << shown.str();
}

INSTANTIATE_TEST_SUITE_P(Saves, RealPowerCut, testing::ValuesIn(kCrashCases), CaseName());

}  // namespace

namespace {

// A save in place through a journal, as the injector records it, with the
// inode numbers that the file system gave in that run: the list's, the
// journal's and the folder's.
std::vector<RecordedCall> savedInPlace(unsigned long list, unsigned long journal, unsigned long folder) {
    const std::string oldList(1500, 'o');
    const std::string newList(1700, 'n');
    const std::string journalName = "PROT_R.DAT.AbCdEf012345.journal";
    const auto call = [](const char* kind, unsigned long inode) {
        RecordedCall made;
        made.kind = kind;
        made.inode = inode;
        return made;
    };
    std::vector<RecordedCall> calls;
    calls.push_back(call("create", journal));
    calls.back().folder = folder;
    calls.back().name = journalName;
    calls.back().flags = 0600;
    calls.push_back(call("write", journal));
    calls.back().bytes = newList + oldList;
    calls.push_back(call("fsync", journal));
    calls.push_back(call("fsync", folder));
    calls.push_back(call("write", list));
    calls.back().bytes = newList;
    calls.push_back(call("truncate", list));
    calls.back().offset = static_cast<long long>(newList.size());
    calls.push_back(call("fsync", list));
    calls.push_back(call("unlink", journal));
    calls.back().folder = folder;
    calls.back().name = journalName;
    calls.push_back(call("fsync", folder));
    return calls;
}

DiskPicture beforeTheSave(unsigned long list, unsigned long folder) {
    DiskPicture before;
    before.root = folder;
    before.nodes[folder].folder = true;
    before.nodes[folder].mode = 0755;
    before.nodes[folder].entries["PROT_R.DAT"] = list;
    before.nodes[list].mode = 0644;
    before.nodes[list].bytes = std::string(1500, 'o');
    return before;
}

// Each state as its names and their bytes, in drawing order.
std::vector<std::string> contentsOf(const std::vector<CrashState>& states) {
    std::vector<std::string> contents;
    for (const CrashState& state : states) {
        std::string content;
        for (const auto& [name, inode] : state.disk.nodes.at(state.disk.root).entries) {
            content += name + "=" + state.disk.nodes.at(inode).bytes + ";";
        }
        contents.push_back(content);
    }
    return contents;
}

// The seed that the output names draws the same states again, whatever inode
// numbers the file system gives the list and the journal in the next run.
TEST(WeakerModelSample, DrawsTheSameStatesForTheSameSeedWhateverTheInodeNumbers) {
    const std::vector<CrashState> journalAfterTheList = weakerModelSample(beforeTheSave(12, 2), savedInPlace(12, 13, 2), 7, 150);
    const std::vector<CrashState> journalBeforeTheList = weakerModelSample(beforeTheSave(12, 2), savedInPlace(12, 11, 2), 7, 150);
    EXPECT_EQ(contentsOf(journalAfterTheList), contentsOf(journalBeforeTheList));
}

}  // namespace
