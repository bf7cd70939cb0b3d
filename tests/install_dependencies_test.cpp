// tools/install-dependencies, as make calls it: what it says and does when a
// tool is missing, run with a PATH that holds only the tools a case gives it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/editor_run.h"
#include "support/terminal_run.h"

namespace {

const std::string kScript = std::string(EDITOR_SOURCE_DIR) + "/tools/install-dependencies";

// What the script needs of the system to run at all.
const std::vector<std::string> kShellTools = {"bash", "dirname", "id", "sed"};

struct DependencyCase {
    const char* name;
    const char* set;                   // build or test
    std::vector<std::string> present;  // tools on PATH besides the shell's
    bool asNobody;                     // run as user nobody (when the tests run as root)
    bool underFakeroot;                // FAKEROOTKEY set, as fakeroot sets it
    int status;
    const char* errors;                // what standard error must hold
    bool installs;                     // apt-get was called
};

const char kNinjaMissing[] =
    "missing for 'make build':\n"
    "  Ninja (ninja-build)\n"
    "install them with: sudo apt-get install ninja-build\n";

const DependencyCase kCases[] = {
    {"BuildToolsPresent", "build", {"g++", "cmake", "ninja", "apt-get"}, false, false, 0, "", false},
    {"BuildNeverInstalls", "build", {"g++", "cmake", "apt-get"}, false, false, 1, kNinjaMissing, false},
    {"TestToolMissingAsUser", "test", {"g++", "cmake", "ninja", "strace", "groff", "clang++", "apt-get"}, true, false, 1,
     "missing for 'make test':\n", false},
    {"TestToolMissingUnderFakeroot", "test", {"g++", "cmake", "ninja", "strace", "groff", "clang++", "apt-get"}, false,
     true, 1, "missing for 'make test':\n", false},
    {"TestToolMissingAsRootInstalls", "test", {"g++", "cmake", "ninja", "strace", "groff", "clang++", "apt-get"}, false,
     false, 0, "missing for 'make test':\n", true},
};

void PrintTo(const DependencyCase& c, std::ostream* os) { *os << c.name; }

class InstallDependencies : public testing::TestWithParam<DependencyCase> {};

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

// A tool is found on PATH; apt-get is a stand-in that notes its call.
TEST_P(InstallDependencies, NamesWhatIsMissingAndInstallsOnlyAsRootForTheTests) {
    const DependencyCase& c = GetParam();
    if (c.asNobody && !canRunUnprivileged()) GTEST_SKIP() << "cannot run as user nobody here";
    if (!c.asNobody && !c.underFakeroot && geteuid() != 0) GTEST_SKIP() << "the install case needs root";
    // The script and the tools in a folder that user nobody may read, as the
    // project's own folder may not be.
    HostFolder bin;
    ASSERT_EQ(mkdir(bin.pathOf("tools").c_str(), 0755), 0);
    const std::string script = bin.pathOf("tools/install-dependencies");
    bin.write("tools/install-dependencies", fileText(kScript));
    for (const std::string& tool : kShellTools) {
        const std::string found = findProgram(tool);
        ASSERT_FALSE(found.empty()) << tool;
        ASSERT_EQ(symlink(found.c_str(), bin.pathOf(tool).c_str()), 0);
    }
    const std::string called = bin.pathOf("apt-get.called");
    for (const std::string& tool : c.present) {
        if (tool == "apt-get") {
            bin.write(tool, "#!/bin/sh\necho \"$@\" >> " + called + "\n");
        } else {
            bin.write(tool, "#!/bin/sh\necho 14.0.6\n");  // answers clang++ -dumpversion too
        }
        chmod(bin.pathOf(tool).c_str(), 0755);
    }
    const bool dropRoot = c.asNobody && geteuid() == 0;
    const std::string asNobody = dropRoot ? findProgram("setpriv") + " --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = "env PATH=" + bin.path() + (c.underFakeroot ? " FAKEROOTKEY=1 " : " ") + asNobody +
                                findProgram("bash") + " " + script + " " + c.set + " >" + bin.pathOf("out") + " 2>" +
                                bin.pathOf("err") + " </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status) << fileText(bin.pathOf("err"));
    const std::string errors = fileText(bin.pathOf("err"));
    EXPECT_EQ(errors.substr(0, std::string(c.errors).size()), c.errors);
    if (c.status == 1 && std::string(c.set) == "test") {
        // The message names the missing tool, its package and how to get it
        // (headers and run-time libraries are looked for on this machine's
        // own disk, so only the tools left off PATH are sure to be missing).
        EXPECT_NE(errors.find("  valgrind, for the heap allocation test (valgrind)\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("install them with: sudo apt-get install "), std::string::npos) << errors;
    }
    EXPECT_EQ(access(called.c_str(), F_OK) == 0, c.installs);
    if (c.installs) {
        EXPECT_NE(fileText(called).find("install -y -qq"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, InstallDependencies, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DependencyCase>& param) { return param.param.name; });
