// tools/report-skipped, which ends make test: each skipped case under the
// reason it gave, from ctest's log or from the test binary's own output;
// passed and failed cases are not named.
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/host_folder.h"

namespace {

using cases::operator<<;

// A case's block in ctest's LastTest.log.
std::string ctestBlock(int number, const std::string& name, const std::string& output, const std::string& ending) {
    return std::to_string(number) + "/9 Testing: " + name + "\n" + std::to_string(number) + "/9 Test: " + name +
           "\nCommand: \"editor_tests\"\nDirectory: /build/tests\n\"" + name + "\" start time: Dec 22 10:24 UTC\n" +
           "Output:\n----------------------------------------------------------\n" + output + "<end of output>\n" +
           "Test time =   0.01 sec\n----------------------------------------------------------\n" + ending +
           "\"" + name + "\" end time: Dec 22 10:24 UTC\n";
}

std::string gtestSkip(const std::string& name, const std::string& reason) {
    return "[ RUN      ] " + name + "\nfile.cpp:12: Skipped\n" + reason + "\n[  SKIPPED ] " + name + " (0 ms)\n";
}

const std::string kSkipEnding = "Test Pass Reason:\nSkip regular expression found in output. Regex=[\\[  SKIPPED \\]]\n";

struct LogCase {
    const char* name;
    std::string log;
    std::string expected;  // what the report begins with
};

const LogCase kLogCases[] = {
    {"CtestLogGroupedByReason",
     ctestBlock(1, "Suite.Passes", "[ RUN      ] Suite.Passes\n[       OK ] Suite.Passes (1 ms)\n", "Test Passed.\n") +
         ctestBlock(2, "Cases/Kind.Needs/Root  # GetParam() = Root", gtestSkip("Cases/Kind.Needs/Root", "needs root"),
                    kSkipEnding) +
         ctestBlock(3, "arm64/Suite.Injected", gtestSkip("Suite.Injected", "another build"), kSkipEnding) +
         ctestBlock(4, "Suite.AlsoRoot", gtestSkip("Suite.AlsoRoot", "needs root"), kSkipEnding),
     "\nskipped: 3 case(s), by reason\n"
     "  another build:\n    arm64/Suite.Injected\n"
     "  needs root:\n    Cases/Kind.Needs/Root\n    Suite.AlsoRoot\n"},
    {"TestBinaryOutput",
     "[==========] Running 3 tests\n[ RUN      ] A.Passes\n[       OK ] A.Passes (0 ms)\n" +
         gtestSkip("A.Skips", "the tool is missing: mkfs.vfat") +
         "[ RUN      ] A.Fails\nfile.cpp:3: Failure\n[  FAILED  ] A.Fails (0 ms)\n",
     "\nskipped: 1 case(s), by reason\n  the tool is missing: mkfs.vfat:\n    A.Skips\n"},
    {"ReasonOfSeveralLines", gtestSkip("A.Skips", "first line\nsecond line"),
     "\nskipped: 1 case(s), by reason\n  first line second line:\n    A.Skips\n"},
    // A script test that says "(skipped)": its last line of output.
    {"ScriptThatSaysItSkipped",
     ctestBlock(5, "HeapAllocations.Counted", "valgrind is missing (skipped)\n",
                "Test Pass Reason:\nSkip regular expression found in output. Regex=[\\(skipped\\)]\n"),
     "\nskipped: 1 case(s), by reason\n  valgrind is missing (skipped):\n    HeapAllocations.Counted\n"},
    // Cases that share a process: each named by the group's prefix and its
    // own name.
    {"GroupsOfCases",
     ctestBlock(6, "arm64/cases-2-of-8",
                gtestSkip("Suite.Injected", "another build") + "[ RUN      ] Suite.Passes\n[       OK ] Suite.Passes\n" +
                    gtestSkip("Cases/Kind.Needs/Root", "needs root"),
                "Test Passed.\n") +
         ctestBlock(7, "cases-1-of-16", gtestSkip("Suite.AlsoRoot", "needs root"), "Test Passed.\n"),
     "\nskipped: 3 case(s), by reason\n"
     "  another build:\n    arm64/Suite.Injected\n"
     "  needs root:\n    Suite.AlsoRoot\n    arm64/Cases/Kind.Needs/Root\n"},
    // A group that tools/as-test-user ran as user nobody, then as root: a
    // skip as nobody is marked as such, for the case ran again as root;
    // a case that skipped as root too is named.
    {"GroupRunAsAnotherUserThenAsRoot",
     ctestBlock(8, "cases-3-of-16",
                "as user nobody:\n[ RUN      ] Cases/Kind.Needs/Root\n"
                "file.cpp:12: Skipped as user nobody (run again as root)\nneeds root\n"
                "[ AS ROOT  ] Cases/Kind.Needs/Root (0 ms)\n"
                "as root:\nagain as root, the cases that user nobody skipped:\n"
                "[ RUN      ] Cases/Kind.Needs/Root\n[       OK ] Cases/Kind.Needs/Root (3 ms)\n" +
                    gtestSkip("Suite.NeedsATool", "the tool is missing: mkfs.vfat"),
                "Test Passed.\n"),
     "\nskipped: 1 case(s), by reason\n  the tool is missing: mkfs.vfat:\n    Suite.NeedsATool\n"},
    {"NothingSkipped", "[ RUN      ] A.Passes\n[       OK ] A.Passes (0 ms)\n", ""},
};

}  // namespace

class ReportSkipped : public testing::TestWithParam<LogCase> {};

TEST_P(ReportSkipped, NamesEachSkippedCaseUnderItsReason) {
    const LogCase& c = GetParam();
    HostFolder scratch;
    scratch.write("LastTest.log", c.log);
    const ShellResult report = runShell(scratch.path(), std::string(EDITOR_SOURCE_DIR) +
                                                            "/tools/report-skipped LastTest.log missing.log");
    EXPECT_EQ(report.status, 0) << report.errors;
    // What follows names the optional tools that this machine lacks.
    const size_t optional = report.output.find("\noptional test tools");
    EXPECT_EQ(report.output.substr(0, optional), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, ReportSkipped, testing::ValuesIn(kLogCases), CaseName());
