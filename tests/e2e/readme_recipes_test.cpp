// The README's recipes that read a list and write one, on a damaged list:
// each fails, and no list is emptied or shortened. The commands are the
// recipes' own, run by bash with the editor first on PATH as an installed
// program; the examples themselves, on sound lists, run as printed in
// documented_examples_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

struct RecipeCase {
    const char* name;
    const char* commands;  // as the README prints them
    bool endsWithTheFault; // its status is the damaged list's error number
};

const RecipeCase kRecipes[] = {
    {"EditWithSed", "VISUAL= EDITOR='sed -i \"s/ sz %3$/ sz -y %3/\"' protocol-editor edit PROT_R.DAT", true},
    {"SortAsTheEditor",
     "VISUAL= EDITOR='sh -c \"LC_ALL=C sort -s -k1.1,1.1 -o \\\"\\$0\\\" \\\"\\$0\\\"\"' protocol-editor edit PROT_R.DAT",
     true},
    {"CopyToANode",
     "protocol-editor export PROT_R.DAT > upload.txt && protocol-editor import node2/PROT_R.DAT < upload.txt", true},
    {"CopyAnEntryToAnotherList",
     "protocol-editor export PROT_R.DAT > upload.txt && protocol-editor import node2/PROT_R.DAT < upload.txt\n"
     "grep '^Z' upload.txt > dsz.txt && protocol-editor import --append PROT_U.DAT < dsz.txt",
     false},
    {"AppendFromAFile", "protocol-editor import --append PROT_R.DAT < new.txt", true},
};

struct DamageCase {
    const char* name;
    std::string content;  // of PROT_R.DAT
    int status;           // of the recipe's failing step
};

const DamageCase kDamages[] = {
    {"PartialRecord", defaultRecord() + "x", 100},
    {"HundredAndTwentyOneRecords", numberedRecords(121), 107},
};

class DamagedList : public testing::TestWithParam<std::tuple<RecipeCase, DamageCase>> {};

TEST_P(DamagedList, FailsAndLeavesEveryListAsItWas) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("bash, which finds the editor on PATH by its name,");
    const auto& [recipe, damage] = GetParam();
    HostFolder host;
    HostFolder scratch;
    ASSERT_EQ(symlink(editorProgram().c_str(), scratch.pathOf("protocol-editor").c_str()), 0);
    ASSERT_EQ(mkdir(host.pathOf("node2").c_str(), 0755), 0);
    host.write("PROT_R.DAT", damage.content);
    host.write("PROT_U.DAT", numberedRecords(2));
    host.write("node2/PROT_R.DAT", numberedRecords(3));
    host.write("new.txt", "X\tXmodem\tDSZ.COM\t port %1 sx %3\n");

    const ShellResult run = runShell(host.path(), "PATH='" + scratch.path() + "':\"$PATH\"\n" + recipe.commands);
    if (recipe.endsWithTheFault) {
        EXPECT_EQ(run.status, damage.status) << run.errors;
    } else {
        EXPECT_NE(run.status, 0) << run.errors;
    }
    EXPECT_EQ(host.read("PROT_R.DAT"), damage.content);
    EXPECT_EQ(host.read("PROT_U.DAT"), numberedRecords(2));
    EXPECT_EQ(host.read("node2/PROT_R.DAT"), numberedRecords(3));
    // The failing step says why: the list's name and its fault.
    EXPECT_NE(run.errors.find("protocol-editor: PROT_R.DAT: "), std::string::npos) << run.errors;
}

// The commands are the README's, line by line.
TEST(Recipes, AreTheReadmesOwn) {
    const std::string readme = readWholeFile(std::string(EDITOR_SOURCE_DIR) + "/README.md").value_or("");
    for (const RecipeCase& recipe : kRecipes) {
        const std::string commands = recipe.commands;
        for (size_t from = 0; from < commands.size();) {
            const size_t end = std::min(commands.find('\n', from), commands.size());
            const std::string line = commands.substr(from, end - from);
            EXPECT_NE(readme.find("\n$ " + line + "\n"), std::string::npos) << recipe.name << ": " << line;
            from = end + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recipes, DamagedList, testing::Combine(testing::ValuesIn(kRecipes), testing::ValuesIn(kDamages)),
                         CaseName());

}  // namespace
