// The editor built for other architectures (tests/CMakeLists.txt builds each
// under cross/ where its cross compiler is installed): each build is made
// for its machine, and starts here; and a file past 2 GiB gets the same
// answers from a 32-bit build as from this one.
//
// The end-to-end cases themselves run against each build under the names
// "arm64/...", "armhf/..." and "i386/..." (EDITOR_UNDER_TEST).
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/editor_run.h"

namespace {

using cases::operator<<;

struct Architecture {
    const char* name;
    const char* folder;     // its tree under cross/, and Debian's name of it
    const char* triplet;    // its compiler is <triplet>-g++
    const char* emulator;   // qemu-user's program for it; nullptr: runs on this machine's kernel
    unsigned char elfClass;
    Elf32_Half machine;
};

const Architecture kArchitectures[] = {
    {"Arm64", "arm64", "aarch64-linux-gnu", "qemu-aarch64", ELFCLASS64, EM_AARCH64},
    {"Armhf", "armhf", "arm-linux-gnueabihf", "qemu-arm", ELFCLASS32, EM_ARM},
    {"I386", "i386", "i686-linux-gnu", nullptr, ELFCLASS32, EM_386},
};

std::string editorOf(const Architecture& a) { return std::string(CROSS_BUILD_DIR) + "/" + a.folder + "/protocol-editor"; }

// Why the build for `a` was not made, or cannot be run here; "" when it can.
std::string whyNotBuilt(const Architecture& a) {
    const std::string compiler = std::string(a.triplet) + "-g++";
    if (findProgram(compiler).empty()) {
        return compiler + " is not installed (Debian's g++-" + a.triplet + "): the " + a.folder + " build is not made";
    }
    if (access(editorOf(a).c_str(), X_OK) != 0) return "no " + editorOf(a) + ": this tree was built without EDITOR_CROSS";
    return "";
}

// qemu-user-static's emulator, or else qemu-user's; "" when neither is here.
std::string emulatorOf(const Architecture& a) {
    const std::string found = findProgram(std::string(a.emulator) + "-static");
    return found.empty() ? findProgram(a.emulator) : found;
}

std::string whyNotRunnable(const Architecture& a) {
    if (a.emulator != nullptr && emulatorOf(a).empty()) {
        return std::string(a.emulator) + " is not installed (qemu-user-static or qemu-user): the " + a.folder +
               " build is not run";
    }
    return "";
}

// The words that start the build for `a` here: under qemu-user, or, for
// i386, by the loader of its own C library on this machine's kernel.
std::vector<std::string> commandOf(const Architecture& a) {
    const std::string root = std::string("/usr/") + a.triplet;
    if (a.emulator != nullptr) return {emulatorOf(a), "-L", root, editorOf(a)};
    return {root + "/lib/ld-linux.so.2", "--library-path", root + "/lib", editorOf(a)};
}

Elf32_Ehdr elfHeaderOf(const std::string& path) {
    Elf32_Ehdr header{};  // e_ident and e_machine lie at the same places in both classes
    const std::string bytes = readWholeFile(path).value_or("");
    if (bytes.size() >= sizeof header) bytes.copy(reinterpret_cast<char*>(&header), sizeof header);
    return header;
}

class CrossBuild : public testing::TestWithParam<Architecture> {};

TEST_P(CrossBuild, IsMadeForItsMachineAndRunsHere) {
    const Architecture& a = GetParam();
    if (const std::string why = whyNotBuilt(a); !why.empty()) GTEST_SKIP() << why;
    const Elf32_Ehdr header = elfHeaderOf(editorOf(a));
    EXPECT_EQ(header.e_ident[EI_CLASS], a.elfClass);
    EXPECT_EQ(header.e_machine, a.machine);

    if (const std::string why = whyNotRunnable(a); !why.empty()) GTEST_SKIP() << why;
    HostFolder host;
    const RunResult version = runEditor(host, {.arguments = {"--version"}, .editor = commandOf(a)});
    EXPECT_EQ(version.exitStatus, 0) << version.errorOutput;
    EXPECT_EQ(version.output, "protocol-editor " EDITOR_VERSION "\n");
    EXPECT_EQ(host.listing(), "") << "--version touches no file";
}

// A protocol file of 3 GB, all holes: past what a 32-bit file offset holds.
// Its size and its records are named alike by every build (a 32-bit build
// without 64-bit file offsets fails its fstat with EOVERFLOW: 199).
TEST_P(CrossBuild, AnswersAsThisBuildOnAFilePastTwoGigabytes) {
    const Architecture& a = GetParam();
    if (a.emulator != nullptr) GTEST_SKIP() << "qemu-user gives a 32-bit program 64-bit file sizes: run natively only";
    if (const std::string why = whyNotBuilt(a); !why.empty()) GTEST_SKIP() << why;
    HostFolder host;
    const int fd = open(host.pathOf("PROT_R.DAT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    const bool made = ftruncate(fd, 3LL << 30) == 0;
    close(fd);
    if (!made) GTEST_SKIP() << "the temporary folder's file system takes no file of 3 GB";

    const std::vector<RunOptions> runs = {
        {.arguments = {"check"}},
        {.arguments = {"export", "PROT_R.DAT"}},
        {.input = crlf({"r"})},
    };
    std::vector<RunResult> answers;
    for (RunOptions options : runs) {
        const RunResult here = runEditor(host, options);
        options.editor = commandOf(a);
        const RunResult there = runEditor(host, options);
        const std::string what = options.arguments.empty() ? "the dialogue" : options.arguments.front();
        EXPECT_EQ(there.exitStatus, here.exitStatus) << what;
        EXPECT_EQ(there.output, here.output) << what;
        EXPECT_EQ(there.errorOutput, here.errorOutput) << what;
        answers.push_back(here);
    }
    EXPECT_EQ(answers[0].exitStatus, 1) << "check finds the file's faults: " << answers[0].output;
}

INSTANTIATE_TEST_SUITE_P(Architectures, CrossBuild, testing::ValuesIn(kArchitectures), CaseName());

}  // namespace
