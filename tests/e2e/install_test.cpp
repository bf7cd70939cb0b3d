// `make install` and the manual page it installs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "support/editor_run.h"

namespace {

const std::string kManualPage = std::string(EDITOR_BUILD_DIR) + "/protocol-editor.1";

std::string fileText(const std::string& path) { return readWholeFile(path).value_or("<missing " + path + ">"); }

// The numbers in the first column of the README's table of error numbers,
// from its heading row on.
std::vector<int> readmeErrorNumbers() {
    const std::string readme = fileText(std::string(EDITOR_SOURCE_DIR) + "/README.md");
    const size_t section = readme.find("\n| number |");
    std::vector<int> numbers;
    if (section == std::string::npos) return numbers;
    std::istringstream lines(readme.substr(section + 1));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line) && line.starts_with("|")) {
        // A row "| NUMBER | ..."
        int number = 0;
        int end = 0;
        if (line.starts_with("| ") && sscanf(line.c_str(), "| %d |%n", &number, &end) == 1 && end > 0) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// The ".TP" / ".B number" entries of the manual page's DIAGNOSTICS.
std::vector<int> manualErrorNumbers() {
    const std::string source = fileText(kManualPage);
    const size_t section = source.find("\n.SH DIAGNOSTICS");
    std::vector<int> numbers;
    if (section == std::string::npos) return numbers;
    std::istringstream lines(source.substr(section + 1));
    std::string line;
    std::getline(lines, line);
    for (std::string previous; std::getline(lines, line) && !line.starts_with(".SH"); previous = line) {
        // The line ".B NUMBER" and nothing else
        int number = 0;
        int end = 0;
        if (previous == ".TP" && sscanf(line.c_str(), ".B %d%n", &number, &end) == 1 &&
            static_cast<size_t>(end) == line.size()) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

}  // namespace

TEST(ManualPage, RendersWithoutWarnings) {
    if (findProgram("groff").empty()) GTEST_SKIP() << "groff is not installed: the manual page is not rendered";
    HostFolder scratch;
    const ShellResult rendered = runShell(scratch.path(), "groff -ww -man -Tutf8 -P-cbou " + kManualPage);
    EXPECT_EQ(rendered.status, 0);
    EXPECT_EQ(rendered.errors, "");
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "AT A TERMINAL", "DRIVING IT FROM A SCRIPT",
                                "FILES", "EXIT STATUS", "DIAGNOSTICS"}) {
        EXPECT_NE(rendered.output.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    }
    EXPECT_NE(rendered.output.find("protocol-editor " EDITOR_VERSION), std::string::npos);
    EXPECT_NE(rendered.output.find("as \u2500"), std::string::npos) << "the ruler glyph";
}

TEST(ManualPage, ListsTheErrorNumbersOfTheReadme) {
    const std::vector<int> readme = readmeErrorNumbers();
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(manualErrorNumbers(), readme);
}

// The install of this build's tree (make install builds a Release tree of its
// own; here the tree under test stands in for it, so nothing is compiled
// again): the program stripped, the manual page, the bash completion, and
// an uninstall that removes them.
TEST(Install, PutsTheProgramAndItsManualPageUnderPrefixInDestdirAndUninstallRemovesThem) {
    if (findProgram("make").empty()) GTEST_SKIP() << "make is not installed";
    if (access(EDITOR_BUILD_DIR, W_OK) != 0) {
        GTEST_SKIP() << "this user may not write the build tree, where make install keeps its list of files";
    }
    HostFolder destination;
    HostFolder scratch;
    // With the tree's own WERROR, which make would otherwise give the tree
    // under test anew.
    const std::string make =
        projectMake() + " RELEASE=" + EDITOR_BUILD_DIR + " WERROR=" + EDITOR_WERROR_SETTING;
    const ShellResult install = runShell(scratch.path(), make + " install PREFIX=/opt/orbek DESTDIR=" + destination.path());
    ASSERT_EQ(install.status, 0) << install.output << install.errors;

    const std::string program = destination.pathOf("opt/orbek/bin/protocol-editor");
    const std::string manualPage = destination.pathOf("opt/orbek/share/man/man1/protocol-editor.1");
    const std::string completion = destination.pathOf("opt/orbek/share/bash-completion/completions/protocol-editor");
    struct stat status {};
    ASSERT_EQ(stat(program.c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR);
    EXPECT_EQ(fileText(manualPage), fileText(kManualPage));
    EXPECT_EQ(fileText(completion), fileText(std::string(EDITOR_SOURCE_DIR) + "/completion/protocol-editor.bash"));

    const ShellResult version = runShell(scratch.path(), program + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "protocol-editor " EDITOR_VERSION "\n");
    const ShellResult installed = runShell(scratch.path(), "find " + destination.path() + " -type f | sort");
    EXPECT_EQ(installed.output, program + "\n" + completion + "\n" + manualPage + "\n");
    if (!findProgram("readelf").empty()) {
        const ShellResult sections = runShell(scratch.path(), "readelf -S -W " + program);
        EXPECT_EQ(sections.status, 0);
        EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "not stripped";
        EXPECT_EQ(sections.output.find(".debug_"), std::string::npos) << "debug information installed";
    }

    const ShellResult uninstall = runShell(scratch.path(), make + " uninstall");
    EXPECT_EQ(uninstall.status, 0) << uninstall.errors;
    EXPECT_EQ(uninstall.output,
              "removing " + program + "\nremoving " + manualPage + "\nremoving " + completion + "\n");
    EXPECT_EQ(runShell(scratch.path(), "find " + destination.path() + " -type f").output, "");
    EXPECT_NE(runShell(scratch.path(), make + " uninstall").status, 0) << "a second uninstall finds nothing to remove";
}
