#include <gtest/gtest.h>

#include <cstring>

#include "support/case_name.h"
#include "support/editor_run.h"

namespace {

using cases::operator<<;

struct InformationCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* firstLine;  // of what standard output must hold
};

const InformationCase kInformationCases[] = {
    {"Help", {"--help"}, "Usage: protocol-editor [--help | --version]\n"},
    {"Version", {"--version"}, "protocol-editor " EDITOR_VERSION "\n"},
    {"FirstOfTheTwoWins", {"--version", "--help"}, "protocol-editor " EDITOR_VERSION "\n"},
};

class InformationArgument : public testing::TestWithParam<InformationCase> {};

}  // namespace

// The editor answers --help and --version with words and makes no file:
// neither the two default protocol files nor anything else.
TEST_P(InformationArgument, PrintsItAndTouchesNoFile) {
    const InformationCase& c = GetParam();
    for (const OutputKind output : {OutputKind::file, OutputKind::pipe}) {
        HostFolder host;
        const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .outputKind = output, .arguments = c.arguments});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output.substr(0, strlen(c.firstLine)), c.firstLine);
        EXPECT_EQ(run.output.back(), '\n');
        EXPECT_EQ(run.output.find('\r'), std::string::npos) << "Linux text, not the dialogue's CR LF";
        EXPECT_EQ(host.listing(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, InformationArgument, testing::ValuesIn(kInformationCases),
                         CaseName());

TEST(CommandLine, UsageNamesTheFilesAndTheManualPage) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = "", .arguments = {"--help"}});
    for (const char* word : {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT", "--version", "protocol-editor(1)"}) {
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
    }
}

TEST(CommandLine, UsageThatCannotBeWrittenFails) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = "", .outputKind = OutputKind::devFull, .arguments = {"--help"}});
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_EQ(host.listing(), "");
}

namespace {

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* unknown;  // the argument the message names
};

const RefusedCase kRefusedCases[] = {
    {"ShortOption", {"-h"}, "-h"},
    {"FileName", {"PROT_R.DAT"}, "PROT_R.DAT"},
    {"EmptyArgument", {""}, ""},
    {"DoubleDash", {"--"}, "--"},
    {"UnknownBeforeHelp", {"-x", "--help"}, "-x"},
    {"UnknownAfterVersion", {"--version", "extra"}, "extra"},
};

class RefusedArgument : public testing::TestWithParam<RefusedCase> {};

}  // namespace

// An argument the editor does not know is refused before anything starts:
// a short usage on standard error, status 1, nothing on standard output, and
// no file made.
TEST_P(RefusedArgument, ExplainsOnStandardErrorAndTouchesNoFile) {
    const RefusedCase& c = GetParam();
    HostFolder host;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .arguments = c.arguments});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: unknown argument '") + c.unknown +
                                   "'\n"
                                   "Usage: protocol-editor [--help | --version]\n"
                                   "Try 'protocol-editor --help' for more information.\n");
    EXPECT_EQ(host.listing(), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RefusedArgument, testing::ValuesIn(kRefusedCases),
                         CaseName());
