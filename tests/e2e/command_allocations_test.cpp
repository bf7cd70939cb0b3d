// Nothing is allocated while a command runs either: under memcheck, each
// command on a list of 120 entries makes no more heap allocations than an
// empty C program (the C library's own).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

const std::string kEmptyCProgram = std::string(EDITOR_BUILD_DIR) + "/bench/empty-c";

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// memcheck's count of heap allocations for `command` run in `host` with
// standard input from `input` and the shell's `settings` in its
// environment; -1 when memcheck gave none. Only the command's own process
// is counted (no --trace-children): an editor that edit starts is not ours.
// `status` gets the command's exit status.
long allocationsOf(const HostFolder& host, const std::string& command, const std::string& input,
                   const std::string& settings = "", int* status = nullptr) {
    host.write("stdin.txt", input);
    const std::string log = host.pathOf("memcheck.log");
    const std::string line = "cd '" + host.path() + "' && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 " + settings + " valgrind --tool=memcheck --log-file='" +
                             log + "' " + command + " <stdin.txt >stdout.txt 2>stderr.txt";
    const int ended = std::system(line.c_str());
    if (status != nullptr) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    std::smatch found;
    const std::string report = fileText(log);
    if (!std::regex_search(report, found, std::regex(R"(total heap usage: ([0-9,]+) allocs)"))) return -1;
    std::string digits = found[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stol(digits);
}

struct CommandCase {
    const char* name;
    const char* arguments;
    bool textInput;        // standard input: the list's text, or nothing
    const char* settings;  // added to the environment, as shell words
    int exitStatus;        // that the command ends with, so that it did its work
};

const CommandCase kCommands[] = {
    {"Export", "export PROT_R.DAT", false, "", 0},
    {"Import", "import PROT_R.DAT", true, "", 0},
    {"ImportOfARefusedText", "import PROT_R.DAT", false, "", 1},
    {"Check", "check PROT_R.DAT", false, "", 0},
    {"CheckOfTheFolder", "check", false, "", 1},
    {"Refusal", "export", false, "", 1},
    {"EditThatChangesNothing", "edit PROT_R.DAT", false, "EDITOR=true", 0},
    {"EditThatSaves", "edit PROT_R.DAT", false, "EDITOR='sed -i s/run/ran/'", 0},
    {"EditOfARefusedText", "edit PROT_R.DAT", false, "EDITOR='sed -i s/^A/AA/'", 1},
};

class CommandAllocations : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandAllocations, NoMoreThanAnEmptyCProgram) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("valgrind's count of heap allocations");
    if (editorIsSanitized()) GTEST_SKIP() << "a sanitized editor has an allocator of its own, which memcheck cannot count";
    if (std::system("command -v valgrind >/dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is missing";
    HostFolder host;
    const long bound = allocationsOf(host, kEmptyCProgram, "");
    ASSERT_GE(bound, 0) << "no heap summary from memcheck for the empty C program";

    const std::string list = numberedRecords(120);
    host.write("PROT_R.DAT", list);
    host.write("PROT_S.DAT", list + "x");
    const RunResult exported = runEditor(host, {.input = "", .arguments = {"export", "PROT_R.DAT"}});
    const std::string input = GetParam().textInput ? exported.output : "not\ta\tlist\n";
    int status = -1;
    const long count =
        allocationsOf(host, editorProgram() + " " + GetParam().arguments, input, GetParam().settings, &status);
    ASSERT_GE(count, 0) << "no heap summary from memcheck for the editor";
    EXPECT_LE(count, bound);
    EXPECT_EQ(status, GetParam().exitStatus) << host.read("stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandAllocations, testing::ValuesIn(kCommands), CaseName());

}  // namespace
