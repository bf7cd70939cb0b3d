// Ctrl-C (SIGINT) and Ctrl-\ (SIGQUIT) wherever the editor waits, and they,
// a kill (SIGTERM) and a hang-up (SIGHUP) while it saves: status 255 (or the
// death by the signal), no report, the output so far written, and the
// protocol file as the last completed save left it.
#include <gtest/gtest.h>
#include <signal.h>

#include <tuple>

#include "support/case_name.h"
#include "support/editor_process.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/fault_support.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

// The first run of answers adds an entry and saves it.
const std::string kAddAndSave = crlf({"r", "a", "x", "Saved", "SAVED.EXE", "go", "s"});
const std::string kSaved = defaultRecord() + record('X', "Saved", "SAVED.EXE", " go");

struct PromptCase {
    const char* name;
    std::string answers;  // sent at the start; the editor then waits at the prompt
    std::string prompt;   // what it wrote last
    std::string fileAfter;
    int timesWritten;     // how often the prompt has been written by then
};

const PromptCase kPromptCases[] = {
    {"FilePrompt", "", kFilePrompt, defaultRecord(), 1},
    {"CommandPrompt", kAddAndSave, kCommandPrompt, kSaved, 3},
    {"AddLetter", kAddAndSave + crlf({"a"}), ruledQuestion("letter to respresent this", 1), kSaved, 2},
    {"AddDescription", kAddAndSave + crlf({"a", "y"}), ruledQuestion("description of the", 30), kSaved, 2},
    {"AddProgramName", kAddAndSave + crlf({"a", "y", "Lost"}),
     ruledQuestion("program name (i.e. DSZ.COM, LYNX.EXE) of this", 12), kSaved, 2},
    {"AddCommandLine", kAddAndSave + crlf({"a", "y", "Lost", "LOST.EXE"}), ruledQuestion("command line format for the", 60),
     kSaved, 2},
    {"DeleteNumber", kAddAndSave + crlf({"d"}), "DELETE which protcol (#)? ", kSaved, 1},
    {"DeleteNumberAfterEmptyLines", kAddAndSave + crlf({"d", "", ""}), "DELETE which protcol (#)? ", kSaved, 1},
    {"DeleteConfirmation", kAddAndSave + crlf({"d", "1"}), "Remove \"DSZ External Zmodem\" from list? ", kSaved, 1},
    // A deletion that was confirmed but not saved is lost.
    {"CommandPromptAfterUnsavedDelete", kAddAndSave + crlf({"d", "1", "y"}), kCommandPrompt, kSaved, 4},
};

struct OutputCase {
    const char* name;
    OutputKind kind;
};

const OutputCase kOutputCases[] = {{"ToAPipe", OutputKind::pipe}, {"ToAFile", OutputKind::file}};

struct SignalCase {
    const char* name;
    int signalNumber;
};

const SignalCase kSignalCases[] = {{"CtrlC", SIGINT}, {"CtrlBackslash", SIGQUIT}};

using PromptInterruptCase = std::tuple<PromptCase, OutputCase, SignalCase>;

// Waits until the editor sits at the prompt: until its last writing of the
// prompt has come through a pipe, and, on Linux, until it is seen in its
// wait for the console. Under wine /proc shows wine's calls, not that wait;
// but every answer is sent at the start, so the last writing of the prompt
// says the editor has nothing left to do but wait there (a Ctrl-C that comes
// before it reaches the wait is found there).
bool waitAtThePrompt(EditorProcess& editor, const PromptCase& prompt, OutputKind kind) {
    if (kind == OutputKind::pipe) {
        for (int time = 0; time < prompt.timesWritten; ++time) {
            if (!editor.waitForOutput(prompt.prompt)) return false;
        }
    }
    return editorIsWindowsBuild() || editor.waitUntilReading();
}

class InterruptAtAPrompt : public testing::TestWithParam<PromptInterruptCase> {};

TEST_P(InterruptAtAPrompt, EndsWith255AndKeepsTheLastSave) {
    const auto& [prompt, output, signalCase] = GetParam();
    if (signalCase.signalNumber == SIGQUIT) SKIP_FOR_THE_WINDOWS_BUILD(kQuitSignalUnderWine);
    if (output.kind == OutputKind::file) SKIP_FOR_THE_WINDOWS_BUILD(kWaitUnseenUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    EditorProcess editor(host, {.input = prompt.answers, .outputKind = output.kind});
    ASSERT_TRUE(waitAtThePrompt(editor, prompt, output.kind)) << editor.outputSoFar();
    editor.sendSignal(signalCase.signalNumber);
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(holdsReport(run.output)) << run.output;
    // Everything up to the prompt, and nothing after it.
    ASSERT_GE(run.output.size(), prompt.prompt.size());
    EXPECT_EQ(run.output.substr(run.output.size() - prompt.prompt.size()), prompt.prompt) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), prompt.fileAfter);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Prompts, InterruptAtAPrompt,
                         testing::Combine(testing::ValuesIn(kPromptCases), testing::ValuesIn(kOutputCases),
                                          testing::ValuesIn(kSignalCases)),
                         CaseName());

struct QueueCase {
    const char* name;
    std::string answersAfterSave;  // already in the pipe when the signal comes
};

// Answers that wait behind the S do not carry the run on: it ends at the
// next prompt, before another entry is added and saved, or the run quits.
const QueueCase kQueueCases[] = {
    {"NothingQueued", ""},
    {"QuitQueued", crlf({"q"})},
    {"AnotherAddAndSaveQueued", crlf({"a", "x", "Late", "LATE.EXE", "go", "s", "q"})},
};

struct StopCase {
    const char* name;
    int signalNumber;
    int exitStatus;  // -1: the editor ends by the signal
};

const StopCase kStopCases[] = {
    {"CtrlC", SIGINT, 255},
    {"Terminate", SIGTERM, -1},
    {"HangUp", SIGHUP, -1},
};

using SaveInterruptCase = std::tuple<QueueCase, OutputCase, StopCase>;

class InterruptDuringASave : public testing::TestWithParam<SaveInterruptCase> {};

// The injector holds the save up in its flush to disk; the signal comes
// then, and only then does the flush go on. The save runs to its end, with
// the new list in place and no file left beside it, and the run ends at the
// prompt after it: with 255 for Ctrl-C, by the signal for a kill or a
// hang-up.
TEST_P(InterruptDuringASave, LetsTheSaveFinishThenEndsAtTheNextPrompt) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    const auto& [queue, output, stop] = GetParam();
    HostFolder host;
    const std::string records = numberedRecords(2);
    host.write("PROT_R.DAT", records);
    host.write("PROT_S.DAT", defaultRecord());
    const InjectorPause pause("fsync");
    EditorProcess editor(host, {.input = crlf({"r", "d", "1", "y", "s"}) + queue.answersAfterSave,
                                .outputKind = output.kind,
                                .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    editor.sendSignal(stop.signalNumber);
    pause.release();
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, stop.exitStatus);
    EXPECT_EQ(run.signal, stop.exitStatus == -1 ? stop.signalNumber : 0);
    EXPECT_FALSE(holdsReport(run.output)) << run.output;
    EXPECT_EQ(run.output.find("Will be added"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Done: Returning to DOS"), std::string::npos) << run.output;
    // The prompt after S is written; the run ends where its answer is read.
    ASSERT_GE(run.output.size(), kCommandPrompt.size());
    EXPECT_EQ(run.output.substr(run.output.size() - kCommandPrompt.size()), kCommandPrompt) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), records.substr(106));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Outputs, InterruptDuringASave,
                         testing::Combine(testing::ValuesIn(kQueueCases), testing::ValuesIn(kOutputCases),
                                          testing::ValuesIn(kStopCases)),
                         CaseName());

}  // namespace
