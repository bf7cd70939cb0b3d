// check [FILE...] through the real binary: one line for each fault of each
// file, status 0 or 1, and no file changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

// A record of full texts whose length bytes are as given.
std::string recordWithLengths(int description, int programName, int commandLine) {
    std::string bytes = record('Z', std::string(30, 'd'), std::string(12, 'p'), " " + std::string(59, 'c'));
    bytes[1] = static_cast<char>(description);
    bytes[32] = static_cast<char>(programName);
    bytes[45] = static_cast<char>(commandLine);
    return bytes;
}

// `count` (at most 121) records that the host reads as meant: each letter
// an upper-case or other key of its own, none of them Z, and every command
// line behind its blank.
std::string distinctRecords(int count) {
    std::string letters;
    for (int c = '!'; c <= '`'; ++c) {
        if (c != 'Z') letters += static_cast<char>(c);
    }
    letters += "{|}~";
    for (int c = 0x80; letters.size() < 121; ++c) letters += static_cast<char>(c);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        bytes += record(letters[static_cast<size_t>(i)], "Protocol " + n, "P" + n + ".EXE", " run " + n);
    }
    return bytes;
}

std::string withByte(std::string bytes, size_t at, char byte) {
    bytes[at] = byte;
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
    {"HundredAndTwentyRecords", distinctRecords(120)},
    {"ControlBytePastATextsLength", withByte(record('A', "a", "A.COM", " a"), 10, '\x1b')},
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
    {"PartialRecord", distinctRecords(2) + std::string(38, 'x'),
     "PROT_R.DAT: size 250 is not a multiple of 106: a partial record starts at byte 212 (to keep the 2 whole "
     "records: truncate -s 212 PROT_R.DAT)\n"},
    {"PartialRecordBehindOne", defaultRecord() + std::string(1, 'x'),
     "PROT_R.DAT: size 107 is not a multiple of 106: a partial record starts at byte 106 (to keep the 1 whole "
     "record: truncate -s 106 PROT_R.DAT)\n"},
    {"OnlyAPartialRecord", "x",
     "PROT_R.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0 (it holds no whole record: "
     "truncate -s 0 PROT_R.DAT makes it an empty list)\n"},
    {"HundredAndTwentyOneRecords", distinctRecords(121), "PROT_R.DAT: 121 records, at most 120\n"},
    {"LongDescription", distinctRecords(1) + recordWithLengths(31, 12, 60),
     "PROT_R.DAT: record 2: description: length 31, at most 30\n"},
    {"AndNoWarningsOfItsTexts", defaultRecord() + withByte(record('z', "a\x01", "b", "c"), 1, 31),
     "PROT_R.DAT: record 2: description: length 31, at most 30\n"},
    {"LongProgramName", recordWithLengths(0, 13, 0), "PROT_R.DAT: record 1: program name: length 13, at most 12\n"},
    {"LongCommandLine", recordWithLengths(0, 0, 255), "PROT_R.DAT: record 1: command line: length 255, at most 60\n"},
    {"EveryFaultAtOnce", recordWithLengths(255, 200, 61) + distinctRecords(120) + "xyz",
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
              "PROT_U.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0 (it holds no whole "
              "record: truncate -s 0 PROT_U.DAT makes it an empty list)\n"
              "PROT_D.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0 (it holds no whole "
              "record: truncate -s 0 PROT_D.DAT makes it an empty list)\n");
    EXPECT_EQ(host.listing(), "PROT_D.DAT PROT_S.DAT PROT_U.DAT PROT_X.DAT");
}

// They are found as the dialogue finds them, whatever the case of their
// names; several names of one file that differ in case alone are a failure
// (108), and the other files are still checked.
TEST(Check, WithoutFilesFindsTheNamesWhateverTheirCase) {
    SKIP_FOR_THE_WINDOWS_BUILD(kCaseRulesUnderWine);
    HostFolder host;
    host.write("prot_r.dat", "r");
    host.write("Prot_U.dat", "u");
    host.write("prot_u.DAT", "u");
    const RunResult run = check(host, {});
    EXPECT_EQ(run.exitStatus, 108);
    EXPECT_EQ(run.output,
              "prot_r.dat: size 1 is not a multiple of 106: a partial record starts at byte 0 (it holds no whole "
              "record: truncate -s 0 prot_r.dat makes it an empty list)\n");
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_U.DAT: Several names differ from it in case alone: Prot_U.dat, prot_u.DAT\n");
    EXPECT_EQ(host.listing(), "Prot_U.dat prot_r.dat prot_u.DAT");
}

// In a folder without any of them (the wrong folder, a cron job's), check
// says so and where it looked, with the number of a missing file; other
// files do not count.
TEST(Check, WithoutFilesInAFolderWithoutProtocolFilesSaysSo) {
    HostFolder host;
    host.write("USERS.DAT", "u");
    const RunResult run = check(host, {});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.output, "");
    char* real = realpath(host.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string folder = real;
    free(real);
    // The Windows build names it as wine shows Linux's root: drive Z:.
    if (editorIsWindowsBuild()) {
        std::replace(folder.begin(), folder.end(), '/', '\\');
        folder = "Z:" + folder;
    }
    EXPECT_EQ(run.errorOutput,
              "protocol-editor: no protocol file (PROT_R.DAT, PROT_S.DAT, PROT_U.DAT, PROT_D.DAT) in " + folder + "\n");
    EXPECT_EQ(host.listing(), "USERS.DAT");

    host.write("PROT_D.DAT", "");
    const RunResult one = check(host, {});
    EXPECT_EQ(one.exitStatus, 0) << one.errorOutput;
    EXPECT_EQ(one.errorOutput, "");
}

// The truncate that a partial record's line gives keeps the whole records,
// and check then finds the file sound: also for a path that the shell
// would take apart or truncate would take for an option.
struct TruncateCase {
    const char* name;
    const char* file;
};

class CheckTruncate : public testing::TestWithParam<TruncateCase> {};

TEST_P(CheckTruncate, KeepsTheWholeRecords) {
    HostFolder host;
    const std::string file = GetParam().file;
    mkdir(host.pathOf("node 2").c_str(), 0777);
    host.write(file, distinctRecords(3) + "stray");
    const RunResult run = check(host, {"--", file});
    ASSERT_EQ(run.exitStatus, 1);
    const size_t at = run.output.find(": truncate ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string command = run.output.substr(at + 2, run.output.size() - at - 4);  // without ")\n"
    // Run in the folder as a sysop would paste it.
    const RunResult shell = runEditor(host, {.input = "", .arguments = {"-c", command}, .editor = {"/bin/sh"}});
    ASSERT_EQ(shell.exitStatus, 0) << command << ": " << shell.errorOutput;
    EXPECT_EQ(host.read(file), distinctRecords(3));
    const RunResult again = check(host, {"--", file});
    EXPECT_EQ(again.exitStatus, 0) << again.output;
}

INSTANTIATE_TEST_SUITE_P(Check, CheckTruncate,
                         testing::Values(TruncateCase{"PlainName", "PROT_R.DAT"},
                                         TruncateCase{"FolderWithABlank", "node 2/PROT_R.DAT"},
                                         TruncateCase{"NameWithAQuote", "it's.dat"},
                                         TruncateCase{"NameBeginningWithADash", "-r.dat"}),
                         CaseName());

// Entries that the host may misread are warned of, by record, on standard
// error, and change nothing else; --strict makes each a fault.
struct WarningCase {
    const char* name;
    std::string content;
    const char* warnings;  // what follows "PROT_R.DAT: " on each line
};

const WarningCase kWarningCases[] = {
    {"NoBlankBeforeTheCommandLine", defaultRecord() + record('L', "Lynx", "LYNX.EXE", "%1 %2 %3"),
     "record 2: command line: no blank in front, so the host runs it joined to the program name\n"},
    {"LowerCaseLetter", record('l', "Lynx", "LYNX.EXE", " %1"), "record 1: letter: l is lower case\n"},
    {"RepeatedLetter", distinctRecords(3) + defaultRecord() + defaultRecord(), "record 5: letter: Z is record 4's letter too\n"},
    {"RepeatedLetterInOtherCase", defaultRecord() + record('z', "z", "Z.COM", " z"),
     "record 2: letter: z is lower case\nrecord 2: letter: z is record 1's letter too\n"},
    {"EscapeInADescription", record('L', "Lynx\x1b[", "LYNX.EXE", " %1"), "record 1: description: control byte \\x1b\n"},
    {"TabInAProgramName", record('L', "Lynx", "LY\tNX", " %1"), "record 1: program name: control byte \\t\n"},
    {"DeleteInACommandLine", record('L', "Lynx", "LYNX", " %1\x7f"), "record 1: command line: control byte \\x7f\n"},
    {"ControlLetter", record('\x01', "Lynx", "LYNX", " %1"), "record 1: letter: control byte \\x01\n"},
    {"EveryOneOfOneEntry", defaultRecord() + record('z', "a\x01", "b\x02", "c\x03"),
     "record 2: letter: z is lower case\n"
     "record 2: letter: z is record 1's letter too\n"
     "record 2: description: control byte \\x01\n"
     "record 2: program name: control byte \\x02\n"
     "record 2: command line: control byte \\x03\n"
     "record 2: command line: no blank in front, so the host runs it joined to the program name\n"},
};

std::string prefixed(const std::string& lines, const std::string& prefix) {
    std::string out;
    for (size_t start = 0; start < lines.size();) {
        const size_t end = lines.find('\n', start);
        out += prefix + lines.substr(start, end + 1 - start);
        start = end + 1;
    }
    return out;
}

class CheckWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(CheckWarning, IsNamedAndAFaultOnlyWhenStrict) {
    const WarningCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", c.content);
    const RunResult run = check(host, {"PROT_R.DAT"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, prefixed(c.warnings, "protocol-editor: warning: PROT_R.DAT: "));

    const RunResult strict = runEditor(host, {.input = "", .arguments = {"check", "--strict", "PROT_R.DAT"}});
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.output, prefixed(c.warnings, "PROT_R.DAT: "));
    EXPECT_EQ(strict.errorOutput, "");
    EXPECT_EQ(host.read("PROT_R.DAT"), c.content);
}

INSTANTIATE_TEST_SUITE_P(Check, CheckWarning, testing::ValuesIn(kWarningCases), CaseName());

// --strict asks nothing more of a list the host reads as meant.
TEST(Check, StrictPassesASoundList) {
    HostFolder host;
    host.write("PROT_R.DAT", distinctRecords(120));
    const RunResult run = runEditor(host, {.input = "", .arguments = {"check", "--strict"}});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, "");
}

// A file that cannot be read is named on standard error with its reason;
// the others are still checked, and the status is the failure's number.
TEST(Check, AFileThatCannotBeReadGivesItsNumberAndTheRestAreChecked) {
    HostFolder host;
    host.write("PROT_S.DAT", "s");
    mkdir(host.pathOf("folder").c_str(), 0777);
    const RunResult run = check(host, {"PROT_R.DAT", "folder", "PROT_S.DAT"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: PROT_R.DAT: ") +
                                   reasonOfTheSystem("No such file or directory", windowsWords::kFileNotFound) +
                                   "\nprotocol-editor: folder: Is a directory\n");
    EXPECT_EQ(run.output,
              "PROT_S.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0 (it holds no whole "
              "record: truncate -s 0 PROT_S.DAT makes it an empty list)\n");
}

TEST(Check, SeveralSoundFilesEndWithZero) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("other.dat", distinctRecords(7));
    const RunResult run = check(host, {"PROT_R.DAT", host.pathOf("other.dat")});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
}

// A list that may not be written is still checked.
TEST(Check, ReadsAFileThatMayNotBeWritten) {
    SKIP_FOR_THE_WINDOWS_BUILD(kOtherUsersUnderWine);
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
    HostFolder host;
    host.write("PROT_R.DAT", "x");
    chmod(host.pathOf("PROT_R.DAT").c_str(), 0444);
    const RunResult run = runEditor(host, {.input = "", .unprivileged = true, .arguments = {"check", "PROT_R.DAT"}});
    EXPECT_EQ(run.exitStatus, 1) << run.errorOutput;
    EXPECT_EQ(run.output,
              "PROT_R.DAT: size 1 is not a multiple of 106: a partial record starts at byte 0 (it holds no whole "
              "record: truncate -s 0 PROT_R.DAT makes it an empty list)\n");
}

}  // namespace
