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
    {"HelpAmongOtherArguments", {"-x", "--help", "PROT_R.DAT"}, "Usage: protocol-editor [--help | --version]\n"},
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

// Any other argument leaves the run as it is without arguments.
TEST(CommandLine, OtherArgumentsAreIgnored) {
    HostFolder plain;
    const RunResult expected = runEditor(plain, {.input = crlf({"r", "l", "q"})});
    HostFolder host;
    const RunResult run = runEditor(host, {.input = crlf({"r", "l", "q"}), .arguments = {"-h", "help", "--", "-v"}});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}
