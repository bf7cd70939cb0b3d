// A power cut at any point of a save, on every path the save takes: the
// calls that changed the disk are recorded in a real run (the failure
// injector's FAULT_RECORD), every state that a model of the disk allows at
// each cut is built in the host folder, and the next editor must find the
// old list or the new one there, and the new one once the save's last flush
// has returned (the save reports success only after it). Two models (see
// support/crash_states.h): ext4 with ordered data, every state; and a weaker
// disk of 512-byte sectors without order between flushes, a sample drawn
// with a fixed seed that the output names (CRASH_STATE_SEED and
// CRASH_STATE_SAMPLES set others).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "support/case_name.h"
#include "support/crash_states.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"

namespace {

using cases::operator<<;

enum class Change { replaceFirstByTwo, deleteThree, importAll, finishTheJournal };

struct CrashCase {
    const char* name;
    int oldRecords;           // the list before the save; 0: there is none
    Change change;
    bool secondName;          // a hard link UPLOADS: the save goes in place, with a journal
    bool folderTakesNoNames;  // a folder the editor may not make names in: in place, no journal beside
    bool namedNewFile;        // no unnamed files: the new file gets a temporary name
};

const CrashCase kCrashCases[] = {
    {"BesideTheFile", 38, Change::replaceFirstByTwo, false, false, false},
    {"BesideUnderATemporaryName", 38, Change::replaceFirstByTwo, false, false, true},
    // 38 records fill 4,028 bytes, 39 reach into a second block; every
    // record moves, so that each block of the new list differs from the old.
    {"InPlaceGrowing", 38, Change::replaceFirstByTwo, true, false, false},
    {"InPlaceShrinking", 40, Change::deleteThree, true, false, false},
    {"InPlaceWithoutAJournalBeside", 38, Change::replaceFirstByTwo, false, true, false},
    {"MadeAnew", 0, Change::importAll, false, false, false},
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

// The folder of one case: the host folder and the user's state folder
// (XDG_STATE_HOME) side by side, which the recorded run and every state
// rebuilt use at the same paths.
class CrashStates : public testing::TestWithParam<CrashCase> {
protected:
    void SetUp() override {
        SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
        const CrashCase& c = GetParam();
        if (c.folderTakesNoNames && geteuid() == 0 && !canRunUnprivileged()) {
            GTEST_SKIP() << "root makes names in any folder, and user nobody cannot run the editor here";
        }
        unprivileged_ = c.folderTakesNoNames && geteuid() == 0;
        owner_ = unprivileged_ ? 65534 : geteuid();
        group_ = unprivileged_ ? 65534 : getegid();
        ASSERT_EQ(mkdir(statePath().c_str(), 0777), 0);
        chmod(statePath().c_str(), 0777);
        if (c.oldRecords > 0) host_.write("PROT_R.DAT", oldListOf(c));
        host_.write("PROT_S.DAT", defaultRecord());
        if (c.secondName) {
            ASSERT_EQ(link(host_.pathOf("PROT_R.DAT").c_str(), host_.pathOf("UPLOADS").c_str()), 0);
        }
        if (c.folderTakesNoNames) chmod(host_.path().c_str(), 0555);
        if (c.change == Change::finishTheJournal) leaveAJournal();
        if (!HasFatalFailure()) record();
    }

    std::string statePath() const { return root_.pathOf("state"); }
    std::string hostName() const { return host_.path().substr(root_.path().size() + 1); }

    RunOptions withSettings(RunOptions run, std::vector<std::string> environment = {}) const {
        // Only the saves run under the injector.
        if (GetParam().namedNewFile && !environment.empty()) environment.push_back("FAULT_NO_TMPFILE=1");
        environment.push_back("XDG_STATE_HOME=" + statePath());
        run.environment = std::move(environment);
        run.unprivileged = unprivileged_;
        return run;
    }

    // The journal a save in place leaves when it is killed at the list's
    // write: the save is traced once, then killed at that call.
    void leaveAJournal() {
        InjectorLog trace;
        const RunResult traced = runEditor(host_, withSettings(saveRun(GetParam()), injectorEnvironment({"FAULT_TRACE=" + trace.path()})));
        ASSERT_EQ(traced.exitStatus, 0) << traced.output << traced.errorOutput;
        host_.write("PROT_R.DAT", oldListOf(GetParam()));
        std::istringstream lines(trace.read());
        long number = 0;
        long listWrite = 0;
        int writes = 0;
        for (std::string name; lines >> number >> name;) {
            if (name == "pwrite" && ++writes == 2) listWrite = number;  // the journal's write comes first
        }
        ASSERT_GT(listWrite, 0) << "no write of the list in place was traced";
        const RunResult killed = runEditor(
            host_, withSettings(saveRun(GetParam()),
                                injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(listWrite), "FAULT_MODE=kill"})));
        ASSERT_NE(killed.signal, 0) << killed.output;
        ASSERT_EQ(host_.read("PROT_R.DAT"), oldListOf(GetParam()));
        ASSERT_NE(host_.listing().find(".journal"), std::string::npos) << host_.listing();
    }

    RunOptions recordedRun() const {
        if (GetParam().change == Change::finishTheJournal) return {.input = crlf({"r", "q"})};
        return saveRun(GetParam());
    }

    void record() {
        before_ = pictureOf(root_.path());
        const RunResult run = runEditor(
            host_, withSettings(recordedRun(), injectorEnvironment({"FAULT_RECORD=" + scratch_.pathOf("record"),
                                                                   "FAULT_RECORD_ON=" + root_.path()})));
        ASSERT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
        ASSERT_EQ(host_.read("PROT_R.DAT"), newListOf(GetParam()));
        calls_ = parseRecord(scratch_.read("record"));
        ASSERT_GT(calls_.size(), 2u) << "the injector recorded nothing";
    }

    // What is wrong with what the next editor made of one state; "" when nothing.
    std::string judge(const CrashState& state) const {
        const CrashCase& c = GetParam();
        materialise(state.disk, root_.path(), owner_, group_);
        const std::string left = host_.exists("PROT_R.DAT") ? sectorsOf(host_.read("PROT_R.DAT"), oldListOf(c), newListOf(c)) : "no list";
        const RunResult next = runEditor(host_, withSettings({.input = crlf({"r", "l", "q"})}));
        std::ostringstream wrong;
        if (next.exitStatus != 0) wrong << " the next editor ended with " << next.exitStatus << ";";
        const std::string list = host_.read("PROT_R.DAT");
        const bool isNew = list == newListOf(c);
        if (!isNew && (state.afterFinalFlush || list != oldListOf(c))) {
            wrong << " the list is then " << (list == oldListOf(c) ? "the old one" : sectorsOf(list, oldListOf(c), newListOf(c)))
                  << ";";
        }
        if (c.secondName && host_.read("UPLOADS") != list) wrong << " UPLOADS holds other bytes;";
        const std::string expected = c.secondName ? "PROT_R.DAT PROT_S.DAT UPLOADS" : "PROT_R.DAT PROT_S.DAT";
        if (host_.listing() != expected) wrong << " the folder holds " << host_.listing() << ";";
        const std::string stateFiles = folderListing(statePath() + "/protocol-editor");
        if (!stateFiles.empty()) wrong << " the state folder holds " << stateFiles << ";";
        if (wrong.str().empty()) return "";
        const std::string lastCall = state.cut == 0 ? "before the first call"
                                                    : "after " + describeCall(calls_[static_cast<size_t>(state.cut - 1)], before_, calls_);
        return "cut " + std::to_string(state.cut) + " (" + lastCall + (state.afterFinalFlush ? ", after the last flush" : "") +
               "), left PROT_R.DAT " + left + " in " + sketchOf(state.disk, hostName()) + ":" + wrong.str();
    }

    // Runs the next editor on each state and reports the count and what went wrong.
    void expectEachStateSound(const std::string& model, const std::vector<CrashState>& states,
                              std::chrono::steady_clock::time_point start) {
        std::vector<std::string> faults;
        int afterFlush = 0;
        for (const CrashState& state : states) {
            afterFlush += state.afterFinalFlush ? 1 : 0;
            if (std::string fault = judge(state); !fault.empty()) faults.push_back(std::move(fault));
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << GetParam().name << ", " << model << ": " << calls_.size() << " calls recorded, " << states.size()
                  << " states (" << afterFlush << " after the last flush), " << faults.size() << " went wrong, "
                  << seconds << " s\n";
        std::ostringstream shown;
        for (size_t i = 0; i < faults.size() && i < 12; ++i) shown << faults[i] << "\n";
        EXPECT_TRUE(faults.empty()) << faults.size() << " of " << states.size() << " states went wrong:\n" << shown.str();
        EXPECT_GT(states.size(), 1u);
    }

    HostFolder scratch_;
    HostFolder root_;
    HostFolder host_{root_.path()};
    bool unprivileged_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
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
