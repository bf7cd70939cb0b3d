// The Makefile's trees: the settings of each make command line (WERROR)
// reach an existing tree's CMakeCache.txt, a tree keeps the kind it was made
// as, and a tree whose settings did not change is not configured again.
// Each case runs make on the project's Makefile with its trees in a
// temporary folder; only CMake's configure step runs, nothing is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/editor_run.h"

namespace {

using cases::operator<<;

struct MakeStep {
    const char* target;  // build-tree, test-tree, sanitized-tree or release-tree
    const char* werror;
};

struct TreeCase {
    const char* name;
    std::vector<MakeStep> before;        // what made the tree
    MakeStep last;                       // the command under test
    bool configures;                     // whether it runs CMake
    std::vector<std::string> cacheHolds;  // lines of CMakeCache.txt afterwards
};

const TreeCase kTreeCases[] = {
    {"NewReleaseTreeGetsItsKindAndWerror", {}, {"release-tree", "OFF"}, true,
     {"EDITOR_WERROR:BOOL=OFF", "CMAKE_BUILD_TYPE:STRING=Release", "EDITOR_TESTS:BOOL=OFF"}},
    {"ChangedWerrorReachesTheReleaseTree", {{"release-tree", "ON"}}, {"release-tree", "OFF"}, true,
     {"EDITOR_WERROR:BOOL=OFF", "CMAKE_BUILD_TYPE:STRING=Release"}},
    {"WerrorBackOnReachesTheReleaseTree", {{"release-tree", "ON"}, {"release-tree", "OFF"}}, {"release-tree", "ON"},
     true, {"EDITOR_WERROR:BOOL=ON"}},
    {"UnchangedSettingsLeaveTheReleaseTreeAlone", {{"release-tree", "OFF"}}, {"release-tree", "OFF"}, false,
     {"EDITOR_WERROR:BOOL=OFF"}},
    {"ChangedWerrorReachesTheTestTree", {{"test-tree", "ON"}}, {"test-tree", "OFF"}, true,
     {"EDITOR_WERROR:BOOL=OFF", "EDITOR_TESTS:BOOL=ON"}},
    {"TheEditorsTreeBecomesATestTree", {{"build-tree", "ON"}}, {"test-tree", "ON"}, true,
     {"EDITOR_TESTS:BOOL=ON"}},
    // make run after make test: the editor alone is built, in the test tree
    // as it is.
    {"TheTestTreeStaysOneForTheEditorAlone", {{"test-tree", "ON"}}, {"build-tree", "ON"}, false,
     {"EDITOR_TESTS:BOOL=ON", "EDITOR_WERROR:BOOL=ON"}},
    {"ChangedWerrorReachesTheTestTreeForTheEditorAlone", {{"test-tree", "ON"}}, {"build-tree", "OFF"}, true,
     {"EDITOR_TESTS:BOOL=ON", "EDITOR_WERROR:BOOL=OFF"}},
    // A test tree that make install is pointed at (RELEASE=build) stays one.
    {"ATestTreeUsedAsTheReleaseTreeKeepsItsKind", {{"test-tree", "ON"}}, {"release-tree", "ON"}, false,
     {"EDITOR_TESTS:BOOL=ON"}},
    {"ChangedWerrorReachesTheSanitizedTree", {{"sanitized-tree", "ON"}}, {"sanitized-tree", "OFF"}, true,
     {"EDITOR_WERROR:BOOL=OFF", "EDITOR_SANITIZE:BOOL=ON", "EDITOR_FUZZ:BOOL=ON"}},
    {"UnchangedSettingsLeaveTheSanitizedTreeAlone", {{"sanitized-tree", "OFF"}}, {"sanitized-tree", "OFF"}, false,
     {"EDITOR_WERROR:BOOL=OFF"}},
};

bool needsClang(const TreeCase& c) {
    if (std::string(c.last.target) == "sanitized-tree") return true;
    for (const MakeStep& step : c.before) {
        if (std::string(step.target) == "sanitized-tree") return true;
    }
    return false;
}

}  // namespace

class MakefileTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(MakefileTrees, GetTheSettingsOfEachCommandLineAndAreConfiguredOnlyWhenTheyChange) {
    const TreeCase& c = GetParam();
    if (findProgram("make").empty()) GTEST_SKIP() << "make is not installed";
    if (needsClang(c) && findProgram("clang++").empty()) GTEST_SKIP() << "clang++ is not installed: no sanitized tree";
    HostFolder scratch;
    const std::string tree = scratch.pathOf("tree");
    // Every tree variable names the one scratch tree, whichever target runs.
    const std::string make = projectMake() + " BUILD=" + tree + " SANITIZED_BUILD=" + tree + " RELEASE=" + tree;
    auto run = [&](const MakeStep& step) {
        return runShell(scratch.path(), make + " " + step.target + " WERROR=" + step.werror);
    };
    for (const MakeStep& step : c.before) {
        const ShellResult made = run(step);
        ASSERT_EQ(made.status, 0) << step.target << "\n" << made.output << made.errors;
    }

    const ShellResult last = run(c.last);
    ASSERT_EQ(last.status, 0) << last.output << last.errors;
    EXPECT_EQ(last.output.find("-- Configuring done") != std::string::npos, c.configures)
        << last.output << last.errors;
    const std::string cache = scratch.read("tree/CMakeCache.txt");
    for (const std::string& line : c.cacheHolds) {
        EXPECT_NE(cache.find("\n" + line + "\n"), std::string::npos) << "CMakeCache.txt lacks " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, MakefileTrees, testing::ValuesIn(kTreeCases), CaseName());
