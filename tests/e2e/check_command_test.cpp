// check [FILE...] through the real binary: one line for each fault of each
// file, status 0 or 1, and no file changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

using cases::operator<<;

// A record of full texts whose length bytes are as given.
std::string recordWithLengths(int description, int programName, int commandLine) {
    std::string bytes = record('Z', std::string(30, 'd'), std::string(12, 'p'), std::string(60, 'c'));
    bytes[1] = static_cast<char>(description);
    bytes[32] = static_cast<char>(programName);
    bytes[45] = static_cast<char>(commandLine);
    return bytes;
}

RunResult check(const HostFolder& host, std::vector<std::string> files) {
    files.insert(files.begin(), "check");
    return runEditor(host, {.input = "", .arguments = files});
}

struct SoundCase {
    const char* name;
    std::string content;
};

const SoundCase kSoundFiles[] = {
    {"Empty", ""},
    {"DefaultEntry", defaultRecord()},
    {"WholeRooms", recordWithLengths(30, 12, 60)},
    {"HundredAndTwentyRecords", numberedRecords(120)},
};

class SoundFile : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, WritesNothingAndEndsWithZero) {
    HostFolder host;
    host.write("PROT_R.DAT", GetParam().content);
    const RunResult run = check(host, {"PROT_R.DAT"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, "");
}

INSTANTIATE_TEST_SUITE_P(Check, SoundFile, testing::ValuesIn(kSoundFiles), CaseName());

struct FaultyCase {
    const char* name;
    std::string content;
    std::string report;  // standard output
};

const FaultyCase kFaultyFiles[] = {
    {"PartialRecord", defaultRecord() + defaultRecord() + std::string(38, 'x'),
     "PROT_R.DAT: size 250 is not a multiple of 106: a partial record starts at byte 212\n"},
    {"OnlyAPartialRecord", "x", "PROT_R.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0\n"},
    {"HundredAndTwentyOneRecords", numberedRecords(121), "PROT_R.DAT: 121 records, at most 120\n"},
    {"LongDescription", defaultRecord() + recordWithLengths(31, 12, 60),
     "PROT_R.DAT: record 2: description: length 31, at most 30\n"},
    {"LongProgramName", recordWithLengths(0, 13, 0), "PROT_R.DAT: record 1: program name: length 13, at most 12\n"},
    {"LongCommandLine", recordWithLengths(0, 0, 255), "PROT_R.DAT: record 1: command line: length 255, at most 60\n"},
    {"EveryFaultAtOnce", recordWithLengths(255, 200, 61) + numberedRecords(120) + "xyz",
     "PROT_R.DAT: record 1: description: length 255, at most 30\n"
     "PROT_R.DAT: record 1: program name: length 200, at most 12\n"
     "PROT_R.DAT: record 1: command line: length 61, at most 60\n"
     "PROT_R.DAT: size 12829 is not a multiple of 106: a partial record starts at byte 12826\n"
     "PROT_R.DAT: 121 records, at most 120\n"},
};

class FaultyFile : public testing::TestWithParam<FaultyCase> {};

// Each fault on a line of its own, status 1, and the file as it was.
TEST_P(FaultyFile, NamesEachFaultAndChangesNothing) {
    HostFolder host;
    host.write("PROT_R.DAT", GetParam().content);
    const RunResult run = check(host, {"PROT_R.DAT"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, GetParam().report);
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(host.read("PROT_R.DAT"), GetParam().content);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

INSTANTIATE_TEST_SUITE_P(Check, FaultyFile, testing::ValuesIn(kFaultyFiles), CaseName());

// Given no file, check looks at the protocol files of the folder that
// exist, in the order R, S, U, D, and makes none.
TEST(Check, WithoutFilesLooksAtTheProtocolFilesThatExist) {
    HostFolder host;
    host.write("PROT_D.DAT", "d");
    host.write("PROT_S.DAT", defaultRecord());
    host.write("PROT_U.DAT", "u");
    host.write("PROT_X.DAT", "x");
    const RunResult run = check(host, {});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output,
              "PROT_U.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0\n"
              "PROT_D.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0\n");
    EXPECT_EQ(host.listing(), "PROT_D.DAT PROT_S.DAT PROT_U.DAT PROT_X.DAT");
}

// They are found as the dialogue finds them, whatever the case of their
// names; several names of one file that differ in case alone are a failure
// (108), and the other files are still checked.
TEST(Check, WithoutFilesFindsTheNamesWhateverTheirCase) {
    HostFolder host;
    host.write("prot_r.dat", "r");
    host.write("Prot_U.dat", "u");
    host.write("prot_u.DAT", "u");
    const RunResult run = check(host, {});
    EXPECT_EQ(run.exitStatus, 108);
    EXPECT_EQ(run.output, "prot_r.dat: size 1 is not a multiple of 106: a partial record starts at byte 0\n");
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_U.DAT: Several names differ from it in case alone: Prot_U.dat, prot_u.DAT\n");
    EXPECT_EQ(host.listing(), "Prot_U.dat prot_r.dat prot_u.DAT");
}

TEST(Check, WithoutFilesInAnEmptyFolderFindsNothingWrong) {
    HostFolder host;
    const RunResult run = check(host, {});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(host.listing(), "");
}

// A file that cannot be read is named on standard error with its reason;
// the others are still checked, and the status is the failure's number.
TEST(Check, AFileThatCannotBeReadGivesItsNumberAndTheRestAreChecked) {
    HostFolder host;
    host.write("PROT_S.DAT", "s");
    mkdir(host.pathOf("folder").c_str(), 0777);
    const RunResult run = check(host, {"PROT_R.DAT", "folder", "PROT_S.DAT"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.errorOutput,
              "protocol-editor: PROT_R.DAT: No such file or directory\n"
              "protocol-editor: folder: Is a directory\n");
    EXPECT_EQ(run.output, "PROT_S.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0\n");
}

TEST(Check, SeveralSoundFilesEndWithZero) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("other.dat", numberedRecords(7));
    const RunResult run = check(host, {"PROT_R.DAT", host.pathOf("other.dat")});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
}

// A list that may not be written is still checked.
TEST(Check, ReadsAFileThatMayNotBeWritten) {
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
    HostFolder host;
    host.write("PROT_R.DAT", "x");
    chmod(host.pathOf("PROT_R.DAT").c_str(), 0444);
    const RunResult run = runEditor(host, {.input = "", .unprivileged = true, .arguments = {"check", "PROT_R.DAT"}});
    EXPECT_EQ(run.exitStatus, 1) << run.errorOutput;
    EXPECT_EQ(run.output, "PROT_R.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0\n");
}

}  // namespace
