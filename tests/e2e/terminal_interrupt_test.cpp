// Ctrl-C, Ctrl-\ and Ctrl-D typed at the terminal's prompts, and the
// terminal hanging up there.
#include <gtest/gtest.h>
#include <signal.h>

#include <tuple>

#include "support/case_name.h"
#include "support/editor_under_test.h"
#include "support/terminal_dialogue.h"
#include "support/terminal_run.h"

using namespace dialogue;

namespace {

using cases::operator<<;

const std::string kSecondRecord = record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3");

// A host folder whose upload list holds two entries.
void prepareHost(const HostFolder& host) {
    host.write("PROT_R.DAT", defaultRecord() + kSecondRecord);
    host.write("PROT_S.DAT", defaultRecord());
}

const std::vector<Step> kAddOne = {
    {kFilePrompt, "r"},        {kCommandPrompt, "a"},  {kRuledPrompt, "n"},
    {kRuledPrompt, "New one"}, {kRuledPrompt, "NEW.COM"}, {kRuledPrompt, "%1 %2 %3"},
};

struct InterruptCase {
    const char* name;
    std::vector<Step> before;  // answered first
    std::string prompt;        // where the key is pressed
    std::string typedAhead;    // keys typed at that prompt, without Enter
    std::string key;           // Ctrl-C or Ctrl-\ (the terminal sends the signal)
};

const InterruptCase kInterruptCases[] = {
    {"FilePrompt", {}, kFilePrompt, "", "\x03"},
    {"CommandPromptAfterAdd", kAddOne, kCommandPrompt, "", "\x03"},
    {"CommandPromptWithSaveTyped", kAddOne, kCommandPrompt, "s", "\x03"},
    {"RuledPrompt", {{kFilePrompt, "r"}, {kCommandPrompt, "a"}, {kRuledPrompt, "n"}}, kRuledPrompt, "Half", "\x03"},
    {"DeleteNumberPrompt", {{kFilePrompt, "r"}, {kCommandPrompt, "d"}}, kDeletePrompt, "", "\x03"},
    {"ConfirmationPrompt",
     {{kFilePrompt, "r"}, {kCommandPrompt, "d"}, {kDeletePrompt, "1"}},
     confirmationPrompt("DSZ External Zmodem"),
     "y",
     "\x03"},
    {"QuitKeyAtCommandPrompt", kAddOne, kCommandPrompt, "", "\x1c"},
};


class TerminalInterrupt : public testing::TestWithParam<InterruptCase> {};

}  // namespace

// The run ends at once with 255 and no report, and the files are as they were.
TEST_P(TerminalInterrupt, EndsWith255AndTheFileUntouched) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const InterruptCase& c = GetParam();
    HostFolder host;
    prepareHost(host);
    TerminalRun terminal(host);
    ASSERT_EQ(typeAnswers(terminal, c.before), "");
    ASSERT_TRUE(terminal.waitForPrompt(c.prompt)) << terminal.transcript();
    terminal.type(c.typedAhead);
    terminal.type(c.key);
    EXPECT_EQ(terminal.waitForExit(), 255);
    EXPECT_EQ(terminal.transcript().find("Runtime error"), std::string::npos) << terminal.transcript();
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord() + kSecondRecord);
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalInterrupt, testing::ValuesIn(kInterruptCases),
                         CaseName());

namespace {

struct EndOfInputCase {
    const char* name;
    std::vector<Step> before;  // answered first
    std::string prompt;        // where Ctrl-D is pressed
    int exitStatus;
};

const EndOfInputCase kEndOfInputCases[] = {
    {"CommandPromptQuits", {{kFilePrompt, "r"}}, kCommandPrompt, 0},
    {"CommandPromptAfterAddQuitsUnsaved", kAddOne, kCommandPrompt, 0},
    {"FilePromptOpensNoFile", {}, kFilePrompt, 2},
    {"RuledPromptGivesEmptyAnswers", {{kFilePrompt, "r"}, {kCommandPrompt, "a"}, {kRuledPrompt, "n"}}, kRuledPrompt, 0},
    {"DeleteNumberPromptGivesZero", {{kFilePrompt, "r"}, {kCommandPrompt, "d"}}, kDeletePrompt, 0},
    {"ConfirmationPromptConfirms",
     {{kFilePrompt, "r"}, {kCommandPrompt, "d"}, {kDeletePrompt, "2"}},
     confirmationPrompt("Xmodem via DSZ"),
     0},
};

std::string answerLines(const std::vector<Step>& steps) {
    std::string lines;
    for (const Step& step : steps) lines += step.answer + "\r\n";
    return lines;
}


class TerminalEndOfInput : public testing::TestWithParam<EndOfInputCase> {};

}  // namespace

// Ctrl-D on an empty line ends the input: the editor writes, byte for byte,
// what it writes when its input file ends at the same place, and ends alike.
// The terminal echoes nothing here, so its screen holds the editor's bytes.
TEST_P(TerminalEndOfInput, EndsAsTheInputOfAFileEnds) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const EndOfInputCase& c = GetParam();
    HostFolder fromFile;
    prepareHost(fromFile);
    const RunResult expected = runEditor(fromFile, {.input = answerLines(c.before)});
    ASSERT_EQ(expected.exitStatus, c.exitStatus) << expected.output;

    HostFolder host;
    prepareHost(host);
    TerminalRun terminal(host, {.locale = "C", .echo = false});
    ASSERT_EQ(typeAnswers(terminal, c.before), "");
    ASSERT_TRUE(terminal.waitForPrompt(c.prompt)) << terminal.transcript();
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), c.exitStatus);
    EXPECT_EQ(terminal.transcript(), expected.output);
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord() + kSecondRecord);
    EXPECT_EQ(host.listing(), fromFile.listing());
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalEndOfInput, testing::ValuesIn(kEndOfInputCases),
                         CaseName());

// Ctrl-D at the command prompt is Q: the closing lines, status 0.
TEST(TerminalEndOfInput, CommandPromptShowsTheClosingLines) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    HostFolder host;
    TerminalRun terminal(host);
    ASSERT_EQ(typeAnswers(terminal, {{kFilePrompt, "r"}}), "");
    ASSERT_TRUE(terminal.waitForPrompt(kCommandPrompt));
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), 0);
    const std::vector<std::string> lines = terminal.screenLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], kCommandPrompt);
    EXPECT_EQ(lines.back(), "Done: Returning to DOS");
}

namespace {

struct HangUpCase {
    const char* name;
    std::vector<Step> before;  // answered first
    std::string prompt;        // where the terminal hangs up
    std::string typedAhead;    // keys typed at that prompt, without Enter
};

const HangUpCase kHangUpCases[] = {
    {"FilePrompt", {}, kFilePrompt, ""},
    {"CommandPromptWithSaveTyped", kAddOne, kCommandPrompt, "s"},
    {"RuledPrompt", {{kFilePrompt, "r"}, {kCommandPrompt, "a"}, {kRuledPrompt, "n"}}, kRuledPrompt, "Half"},
    {"ConfirmationPrompt",
     {{kFilePrompt, "r"}, {kCommandPrompt, "d"}, {kDeletePrompt, "1"}},
     confirmationPrompt("DSZ External Zmodem"),
     "y"},
};

struct TerminalKind {
    const char* name;
    bool controlling;
};

// The controlling terminal's hang-up also sends the editor (the session's
// leader) a SIGHUP; a terminal that is only its standard streams sends none,
// and the editor learns of the hang-up from its read alone.
const TerminalKind kTerminalKinds[] = {{"ControllingTerminal", true}, {"TerminalWithoutSignals", false}};

class TerminalHangUp : public testing::TestWithParam<std::tuple<HangUpCase, TerminalKind>> {};

}  // namespace

// The run ends by SIGHUP, as the hang-up's signal ends it, and the files are
// as they were: not a quit on the end of input with its writes failing.
TEST_P(TerminalHangUp, EndsBySighupAndTheFileUntouched) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const auto& [c, kind] = GetParam();
    HostFolder host;
    prepareHost(host);
    TerminalRun terminal(host, {.controlling = kind.controlling});
    ASSERT_EQ(typeAnswers(terminal, c.before), "");
    ASSERT_TRUE(terminal.waitForPrompt(c.prompt)) << terminal.transcript();
    terminal.type(c.typedAhead);
    terminal.hangUp();
    EXPECT_EQ(terminal.waitForExit(), -1);
    EXPECT_EQ(terminal.exitSignal(), SIGHUP);
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord() + kSecondRecord);
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalHangUp,
                         testing::Combine(testing::ValuesIn(kHangUpCases), testing::ValuesIn(kTerminalKinds)),
                         CaseName());

namespace {

struct IgnoredHangUpCase {
    const char* name;
    std::vector<Step> before;  // answered first
    std::string prompt;        // where the terminal hangs up
    int exitStatus;
};

const IgnoredHangUpCase kIgnoredHangUpCases[] = {
    // As Ctrl-D there: no file of that name opens.
    {"FilePromptOpensNoFile", {}, kFilePrompt, 2},
    // As Ctrl-D there: Q, whose closing lines the dead terminal refuses (EIO).
    {"CommandPromptQuitsUnsaved", kAddOne, kCommandPrompt, 162},
};

class TerminalHangUpIgnored : public testing::TestWithParam<IgnoredHangUpCase> {};

}  // namespace

// Started with SIGHUP ignored (as nohup starts a program), the editor takes
// the hang-up for the end of its input, and nothing is saved.
TEST_P(TerminalHangUpIgnored, IsTheEndOfInput) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const IgnoredHangUpCase& c = GetParam();
    HostFolder host;
    prepareHost(host);
    TerminalRun terminal(host, {.wrapper = {findProgram("sh"), "-c", "trap '' HUP; exec \"$0\" \"$@\""}});
    ASSERT_EQ(typeAnswers(terminal, c.before), "");
    ASSERT_TRUE(terminal.waitForPrompt(c.prompt)) << terminal.transcript();
    terminal.hangUp();
    EXPECT_EQ(terminal.waitForExit(), c.exitStatus);
    EXPECT_EQ(terminal.exitSignal(), 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord() + kSecondRecord);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalHangUpIgnored, testing::ValuesIn(kIgnoredHangUpCases), CaseName());
