// tools/install-dependencies, as make calls it: what it says and does when a
// tool is missing, run with a PATH that holds only the tools a case gives it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/editor_run.h"
#include "support/host_folder.h"

namespace {

using cases::operator<<;

const std::string kSetupScript = std::string(EDITOR_SOURCE_DIR) + "/tools/install-dependencies";

// What the script needs of the system to run at all.
const std::vector<std::string> kSetupShellTools = {"bash", "dirname", "id", "sed"};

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

// The optional tools are named after the heading, among them the one left
// off PATH; the hint names its package (with any others that this
// machine's disk lacks).
const char kOptionalMissing[] = "optional for 'make test' (the cases that need them are skipped):\n";

const DependencyCase kDependencyCases[] = {
    {"BuildToolsPresent", "build", {"g++", "cmake", "ninja", "apt-get"}, false, false, 0, "", false},
    {"BuildNeverInstalls", "build", {"g++", "cmake", "apt-get"}, false, false, 1, kNinjaMissing, false},
    {"TestToolMissingAsUser", "test",
     {"g++", "cmake", "ninja", "strace", "groff", "clang++", "apt-get", "setfacl", "setfattr", "chattr"}, true, false,
     1, "missing for 'make test':\n", false},
    {"TestToolMissingUnderFakeroot", "test",
     {"g++", "cmake", "ninja", "strace", "groff", "clang++", "apt-get", "setfacl", "setfattr", "chattr"}, false, true,
     1, "missing for 'make test':\n", false},
    {"TestToolMissingAsRootInstalls", "test", {"g++", "cmake", "ninja", "strace", "groff", "clang++", "apt-get"}, false,
     false, 0, "missing for 'make test':\n", true},
    // An optional tool alone is named, and make test goes on.
    {"OptionalToolMissingAsUser", "test",
     {"g++", "cmake", "ninja", "strace", "groff", "valgrind", "clang++", "apt-get", "setfattr", "chattr"}, true, false,
     0, kOptionalMissing, false},
};

class InstallDependencies : public testing::TestWithParam<DependencyCase> {};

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
    bin.write("tools/install-dependencies", readWholeFile(kSetupScript).value());
    for (const std::string& tool : kSetupShellTools) {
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
    const ShellResult run = runShell(bin.path(), "env PATH=" + bin.path() + (c.underFakeroot ? " FAKEROOTKEY=1 " : " ") +
                                                     asNobody + findProgram("bash") + " " + script + " " + c.set);
    EXPECT_EQ(run.status, c.status) << run.errors;
    const std::string& errors = run.errors;
    EXPECT_EQ(errors.substr(0, std::string(c.errors).size()), c.errors);
    if (c.status == 1 && std::string(c.set) == "test") {
        // The message names the missing tool, its package and how to get it
        // (headers and run-time libraries are looked for on this machine's
        // own disk, so only the tools left off PATH are sure to be missing).
        EXPECT_NE(errors.find("  valgrind, for the heap allocation test (valgrind)\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("install them with: sudo apt-get install "), std::string::npos) << errors;
    }
    if (std::string(c.errors) == kOptionalMissing) {
        EXPECT_NE(errors.find("  setfacl and getfacl, for the saves that keep an ACL (acl)\n"), std::string::npos)
            << errors;
        const size_t hint = errors.find("install them with: sudo apt-get install ");
        ASSERT_NE(hint, std::string::npos) << errors;
        EXPECT_NE(errors.find(" acl", hint), std::string::npos) << errors;
    }
    EXPECT_EQ(access(called.c_str(), F_OK) == 0, c.installs);
    if (c.installs) {
        EXPECT_NE(bin.read("apt-get.called").find("install -y -qq"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, InstallDependencies, testing::ValuesIn(kDependencyCases),
                         CaseName());
