// export FILE and import FILE through the real binary: a protocol file as
// text and back, what import refuses, and what happens to FILE meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/file_lock.h"
#include "support/editor_under_test.h"
#include "support/records.h"
#include "support/reports.h"

namespace {

using cases::operator<<;

constexpr const char* kDefaultLine = "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n";

RunResult exportFile(const HostFolder& host, const std::string& file, RunOptions options = {}) {
    options.arguments = {"export", file};
    return runEditor(host, options);
}

RunResult importFile(const HostFolder& host, const std::string& file, const std::string& text, RunOptions options = {}) {
    options.input = text;
    options.arguments = {"import", file};
    return runEditor(host, options);
}

// A record as it may lie on disk: any length bytes, any bytes past them.
std::string rawRecord(uint8_t letter, uint8_t descriptionLength, uint8_t programNameLength, uint8_t commandLineLength,
                      char filler) {
    std::string bytes(106, filler);
    bytes[0] = static_cast<char>(letter);
    bytes[1] = static_cast<char>(descriptionLength);
    bytes[32] = static_cast<char>(programNameLength);
    bytes[45] = static_cast<char>(commandLineLength);
    return bytes;
}

// 120 records whose fields, taken together, hold every byte value, with
// every length from 0 to each room, zero past each text; the letters begin
// at `firstLetter`.
std::string everyByteRecords(int firstLetter) {
    std::string bytes;
    for (int i = 0; i < 120; ++i) {
        std::string one(106, '\0');
        one[0] = static_cast<char>(firstLetter + i);
        auto fill = [&one, i](size_t offset, int capacity, int salt) {
            const int length = i % (capacity + 1);
            one[offset] = static_cast<char>(length);
            for (int k = 0; k < length; ++k) one[offset + 1 + static_cast<size_t>(k)] = static_cast<char>((i * capacity + k * 7 + salt) % 256);
        };
        fill(1, 30, 0);
        fill(32, 12, 85);
        fill(45, 60, 170);
        bytes += one;
    }
    return bytes;
}

// --- export -------------------------------------------------------------------

TEST(Export, WritesOneLinePerEntryAndTouchesNothing) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord() + record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3"));
    const RunResult run = exportFile(host, "PROT_R.DAT");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, std::string(kDefaultLine) + "X\tXmodem via DSZ\tDSZ.COM\t port=%1 baud=%2 R %3\n");
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(host.listing(), "PROT_R.DAT") << "no default file is made";
}

TEST(Export, AnEmptyListWritesNothing) {
    HostFolder host;
    host.write("PROT_U.DAT", "");
    const RunResult run = exportFile(host, "PROT_U.DAT");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
}

// The same bytes whatever the locale says: the text is always UTF-8.
namespace {

using cases::operator<<;

struct LocaleCase {
    const char* name;
    const char* setting;
};

}  // namespace

class ExportLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(ExportLocale, WritesTheSameText) {
    HostFolder host;
    host.write("PROT_R.DAT", everyByteRecords(0));
    const std::string expected = exportFile(host, "PROT_R.DAT").output;
    EXPECT_EQ(expected.find('\r'), std::string::npos);
    const RunResult run = exportFile(host, "PROT_R.DAT", {.input = "", .environment = {GetParam().setting}});
    EXPECT_EQ(run.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Export, ExportLocale,
                         testing::Values(LocaleCase{"AllC", "LC_ALL=C"}, LocaleCase{"AllPosix", "LC_ALL=POSIX"},
                                         LocaleCase{"AllUtf8", "LC_ALL=C.UTF-8"}, LocaleCase{"LangUtf8", "LANG=C.UTF-8"},
                                         LocaleCase{"CtypeLatin1", "LC_CTYPE=en_US.ISO-8859-1"}),
                         CaseName());

// A file that the dialogue would not load gives no text at all, and the
// dialogue's number: the same table serves both.
struct ExportRefusalCase {
    const char* name;
    const char* file;        // what the command names
    std::string content;     // of PROT_R.DAT
    int status;
    const char* reason;
};

const std::string kLongName(300, 'n');

const ExportRefusalCase kExportRefusals[] = {
    {"MissingFile", "PROT_D.DAT", defaultRecord(), 2, reasonOfTheSystem("No such file or directory", windowsWords::kFileNotFound)},
    {"PartialRecord", "PROT_R.DAT", defaultRecord() + std::string(50, 'x'), 100, "Last record is partial"},
    {"HundredAndTwentyOneRecords", "PROT_R.DAT", numberedRecords(121), 107, "More than 120 records"},
    {"PartialRecordAfterHundredAndTwenty", "PROT_R.DAT", numberedRecords(120) + "x", 107, "More than 120 records"},
    {"Folder", ".", "", 5, "Is a directory"},
    {"PathThroughAFile", "PROT_R.DAT/x", defaultRecord(), 3, reasonOfTheSystem("Not a directory", windowsWords::kInvalidName)},
    {"NameTooLongForTheFileSystem", kLongName.c_str(), defaultRecord(), 3,
     reasonOfTheSystem("File name too long", windowsWords::kNameTooLong)},
    {"SeveralNamesInOtherCases", "prot_s.dat", defaultRecord(), 108,
     "Several names differ from it in case alone: PROT_S.DAT, Prot_S.dat"},
};

class ExportRefusal : public testing::TestWithParam<ExportRefusalCase> {};

TEST_P(ExportRefusal, NamesTheFileAndTheReason) {
    const ExportRefusalCase& c = GetParam();
    if (c.status == 108) SKIP_FOR_THE_WINDOWS_BUILD(kCaseRulesUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", c.content);
    host.write("Prot_S.dat", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    const RunResult run = exportFile(host, c.file);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: ") + c.file + ": " + c.reason + "\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), c.content);
}

INSTANTIATE_TEST_SUITE_P(Export, ExportRefusal, testing::ValuesIn(kExportRefusals), CaseName());

// FILE is found as the dialogue finds it: the exact name first, else the
// one name of its folder that differs from it in case alone, in any folder.
TEST(Export, FindsTheNameWhateverItsCase) {
    HostFolder host;
    mkdir(host.pathOf("node2").c_str(), 0777);
    host.write("prot_r.dat", defaultRecord());
    host.write("node2/Prot_R.Dat", record('X', "Xmodem", "DSZ.COM", " sx %3"));
    EXPECT_EQ(exportFile(host, "PROT_R.DAT").output, kDefaultLine);
    EXPECT_EQ(exportFile(host, "node2/PROT_R.DAT").output, "X\tXmodem\tDSZ.COM\t sx %3\n");
    EXPECT_EQ(exportFile(host, host.pathOf("node2/prot_r.DAT")).output, "X\tXmodem\tDSZ.COM\t sx %3\n");
    const RunResult checked = runEditor(host, {.input = "", .arguments = {"check", "PROT_R.DAT", "node2/PROT_R.DAT"}});
    EXPECT_EQ(checked.exitStatus, 0) << checked.errorOutput;
}

// A standard output that takes no text is named with the system's words
// for it, and its number is the status.
struct OutputFailureCase {
    const char* name;
    OutputKind kind;
    int status;
    const char* reason;
};

const OutputFailureCase kOutputFailures[] = {
    {"FullDisk", OutputKind::devFull, 101, reasonOfTheSystem("No space left on device", windowsWords::kDiskFull)},
    {"ReaderGone", OutputKind::closedPipe, 199, reasonOfTheSystem("Broken pipe", windowsWords::kPipeNotConnected)},
};

class ExportOutputFailure : public testing::TestWithParam<OutputFailureCase> {};

TEST_P(ExportOutputFailure, IsReported) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const RunResult run = exportFile(host, "PROT_R.DAT", {.input = "", .outputKind = GetParam().kind});
    EXPECT_EQ(run.exitStatus, GetParam().status);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: standard output: ") + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Export, ExportOutputFailure, testing::ValuesIn(kOutputFailures), CaseName());

// A file that may not be written is still read: export changes nothing.
TEST(Export, ReadsAFileThatMayNotBeWritten) {
    SKIP_FOR_THE_WINDOWS_BUILD(kOtherUsersUnderWine);
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    chmod(host.pathOf("PROT_R.DAT").c_str(), 0444);
    const RunResult run = exportFile(host, "PROT_R.DAT", {.input = "", .unprivileged = true});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.output, kDefaultLine);
}

// --- export, then import ----------------------------------------------------

// Every byte value in every field, the letter's 256 included, comes back
// byte for byte, and the text written of the new file is the same text.
namespace {

using cases::operator<<;

struct FirstLetterCase {
    const char* name;
    int firstLetter;  // of everyByteRecords
};

}  // namespace

class ExportImportEveryByte : public testing::TestWithParam<FirstLetterCase> {};

TEST_P(ExportImportEveryByte, InEveryFieldComesBack) {
    HostFolder host;
    const std::string records = everyByteRecords(GetParam().firstLetter);
    host.write("PROT_R.DAT", records);
    const RunResult exported = exportFile(host, "PROT_R.DAT");
    ASSERT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    const RunResult imported = importFile(host, "PROT_S.DAT", exported.output);
    ASSERT_EQ(imported.exitStatus, 0) << imported.errorOutput;
    EXPECT_EQ(imported.output, "");
    EXPECT_EQ(host.read("PROT_S.DAT"), records);
    EXPECT_EQ(exportFile(host, "PROT_S.DAT").output, exported.output);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportImportEveryByte,
                         testing::Values(FirstLetterCase{"LettersFrom0", 0}, FirstLetterCase{"LettersFrom120", 120},
                                         FirstLetterCase{"LettersFrom136", 136}),
                         CaseName());

// Only the meaningful bytes stay: the room past each text becomes zeros,
// and a length byte larger than its room counts as the whole room. A list
// with such a length byte is damaged, so import replaces it only when told
// to: the way to mend it.
TEST(ExportImport, KeepsTheMeaningfulBytesOfEachRecord) {
    HostFolder host;
    const std::string records = rawRecord('A', 3, 0, 5, 'q') + rawRecord('B', 255, 13, 61, 'w');
    host.write("PROT_R.DAT", records);
    const RunResult exported = exportFile(host, "PROT_R.DAT");
    const RunResult refused = importFile(host, "PROT_R.DAT", exported.output);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.errorOutput,
              "protocol-editor: PROT_R.DAT: record 2: description: length 255, at most 30: not a protocol list, so it "
              "is left as it was (to replace it anyway: protocol-editor import --replace FILE)\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), records);
    const RunResult replaced =
        runEditor(host, {.input = exported.output, .arguments = {"import", "--replace", "PROT_R.DAT"}});
    ASSERT_EQ(replaced.exitStatus, 0) << replaced.errorOutput;
    std::string first(106, '\0');
    first[0] = 'A';
    first[1] = 3;
    first.replace(2, 3, "qqq");
    first[45] = 5;
    first.replace(46, 5, "qqqqq");
    std::string second(106, 'w');
    second[0] = 'B';
    second[1] = 30;
    second[32] = 12;
    second[45] = 60;
    EXPECT_EQ(host.read("PROT_R.DAT"), first + second);
}

TEST(ExportImport, HundredAndTwentyEntriesComeBack) {
    HostFolder host;
    const std::string records = numberedRecords(120);
    host.write("PROT_R.DAT", records);
    const RunResult exported = exportFile(host, "PROT_R.DAT");
    ASSERT_EQ(std::count(exported.output.begin(), exported.output.end(), '\n'), 120);
    host.write("PROT_R.DAT", defaultRecord());
    ASSERT_EQ(importFile(host, "PROT_R.DAT", exported.output).exitStatus, 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), records);
}

// --- import -------------------------------------------------------------------

// An empty standard input is most often a step before import that failed
// (`export ... | sedd ... | import ...`): refused, FILE as it was and a
// missing FILE not made, unless --allow-empty asks for an empty list. A
// text of a byte-order mark alone is empty too.
struct EmptyInputCase {
    const char* name;
    std::string text;
    InputKind kind;
    const char* said;  // what standard input is, in the message
};

const EmptyInputCase kEmptyInputs[] = {
    {"FromAFile", "", InputKind::file, "is empty"},
    {"FromAPipe", "", InputKind::pipe, "is empty"},
    {"ClosedStandardInput", "", InputKind::closed, ""},
    {"ByteOrderMarkAlone", "\xEF\xBB\xBF", InputKind::pipe, "is empty"},
    {"EmptyLinesAlone", "\n\r\n\n", InputKind::pipe, "holds no entries"},
    {"ByteOrderMarkAndAnEmptyLine", "\xEF\xBB\xBF\r\n", InputKind::file, "holds no entries"},
};

class EmptyInput : public testing::TestWithParam<EmptyInputCase> {};

TEST_P(EmptyInput, IsRefusedUnlessAskedFor) {
    const EmptyInputCase& c = GetParam();
    if (c.kind == InputKind::closed) SKIP_FOR_THE_WINDOWS_BUILD(kStandardInputUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const RunResult refused = runEditor(host, {.input = c.text, .inputKind = c.kind, .arguments = {"import", "PROT_R.DAT"}});
    EXPECT_EQ(refused.exitStatus, c.kind == InputKind::closed ? 6 : 1);
    if (c.kind != InputKind::closed) {
        EXPECT_EQ(refused.errorOutput,
                  std::string("protocol-editor: PROT_R.DAT: standard input ") + c.said +
                      ", so the file is left as it was (to make it an empty list: protocol-editor import --allow-empty "
                      "FILE)\n");
    }
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    const RunResult missing = runEditor(host, {.input = c.text, .inputKind = c.kind, .arguments = {"import", "PROT_U.DAT"}});
    EXPECT_EQ(missing.exitStatus, refused.exitStatus);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");

    if (c.kind == InputKind::closed) return;
    const RunResult allowed =
        runEditor(host, {.input = c.text, .inputKind = c.kind, .arguments = {"import", "--allow-empty", "PROT_R.DAT"}});
    EXPECT_EQ(allowed.exitStatus, 0) << allowed.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), "");
    const RunResult made = runEditor(host, {.input = c.text, .inputKind = c.kind, .arguments = {"import", "PROT_U.DAT", "--allow-empty"}});
    EXPECT_EQ(made.exitStatus, 0) << made.errorOutput;
    EXPECT_EQ(host.read("PROT_U.DAT"), "");
}

INSTANTIATE_TEST_SUITE_P(Import, EmptyInput, testing::ValuesIn(kEmptyInputs), CaseName());

// --allow-empty allows an empty text; a text of entries is taken as ever.
TEST(Import, AllowEmptyStillTakesAText) {
    HostFolder host;
    host.write("PROT_R.DAT", "");
    const RunResult run = runEditor(host, {.input = kDefaultLine, .arguments = {"import", "--allow-empty", "PROT_R.DAT"}});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

// FILE is made where it does not exist, also in another folder, and nothing
// else is made: no default file.
namespace {

using cases::operator<<;

struct NewFileCase {
    const char* name;
    const char* file;
};

}  // namespace

class ImportNewFile : public testing::TestWithParam<NewFileCase> {};

TEST_P(ImportNewFile, IsMadeAndNothingElse) {
    const std::string name = GetParam().file;
    HostFolder host;
    mkdir(host.pathOf("node2").c_str(), 0777);
    const RunResult run = importFile(host, name, "x\tXmodem\tDSZ.COM\t sx %3\n");
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(host.read(name), record('x', "Xmodem", "DSZ.COM", " sx %3"));
}

INSTANTIATE_TEST_SUITE_P(Import, ImportNewFile,
                         testing::Values(NewFileCase{"InTheFolder", "PROT_U.DAT"},
                                         NewFileCase{"InAnotherFolder", "node2/PROT_R.DAT"},
                                         NewFileCase{"BehindDotSlash", "./PROT_D.DAT"}),
                         CaseName());

// A last line without its LF counts; a line may end in LF or in CR LF (a
// text edited on Windows), and a CR as the text's last byte ends its last
// line. A UTF-8 byte-order mark at the start is skipped.
struct LineEndCase {
    const char* name;
    std::string text;
};

const LineEndCase kLineEnds[] = {
    {"LineFeeds", "A\tone\tA.COM\t a\nB\ttwo\tB.COM\t b\n"},
    {"LastLineWithoutItsLineFeed", "A\tone\tA.COM\t a\nB\ttwo\tB.COM\t b"},
    {"CrLf", "A\tone\tA.COM\t a\r\nB\ttwo\tB.COM\t b\r\n"},
    {"CrAsTheLastByte", "A\tone\tA.COM\t a\r\nB\ttwo\tB.COM\t b\r"},
    {"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF" "A\tone\tA.COM\t a\r\nB\ttwo\tB.COM\t b\r\n"},
    {"CrLfAndLfMixed", "A\tone\tA.COM\t a\r\nB\ttwo\tB.COM\t b\n"},
    {"EmptyLinesBetweenAndAfter", "A\tone\tA.COM\t a\n\n\nB\ttwo\tB.COM\t b\n\n"},
    {"EmptyLinesBeforeInCrLf", "\r\n\r\nA\tone\tA.COM\t a\r\nB\ttwo\tB.COM\t b\r\n\r"},
    {"ByteOrderMarkThenAnEmptyLine", "\xEF\xBB\xBF\nA\tone\tA.COM\t a\nB\ttwo\tB.COM\t b"},
};

class LineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, AreTakenAsLineEnds) {
    HostFolder host;
    const RunResult run = importFile(host, "PROT_R.DAT", GetParam().text);
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), record('A', "one", "A.COM", " a") + record('B', "two", "B.COM", " b"));
    EXPECT_EQ(exportFile(host, "PROT_R.DAT").output, "A\tone\tA.COM\t a\nB\ttwo\tB.COM\t b\n") << "export writes LF";
}

INSTANTIATE_TEST_SUITE_P(Import, LineEnds, testing::ValuesIn(kLineEnds), CaseName());

struct ImportRefusalCase {
    const char* name;
    std::string text;
    const char* message;  // on standard error, after "protocol-editor: "
};

// Lines of entries lettered A, B, C and so on, that the host reads as meant.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        text += std::string(1, static_cast<char>('A' + i - 1)) + "\tProtocol " + n + "\tP" + n + ".EXE\t run " + n + "\n";
    }
    return text;
}

std::string goodLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += kDefaultLine;
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

const ImportRefusalCase kImportRefusals[] = {
    {"ThreeFields", goodLines(2) + "Z\tDSZ External Zmodem\tDSZ.COM\n", "line 3: 3 fields, exactly 4"},
    {"LineOfBlanks", goodLines(1) + "   \n" + goodLines(1), "line 2: no TAB: the 4 fields are separated by TABs (is the editor turning TABs into spaces?)"},
    {"BlanksForTabs", "\nZ   DSZ External Zmodem   DSZ.COM    port %1\n", "line 2: no TAB: the 4 fields are separated by TABs (is the editor turning TABs into spaces?)"},
    {"OneTab", "Z\tDSZ External Zmodem   DSZ.COM    port %1\n", "line 1: 2 fields, exactly 4"},
    {"HundredAndTwentyOneBetweenEmptyLines", "\n" + goodLines(60) + "\n\n" + goodLines(61) + "\n", "line 124: more than 120 entries"},
    {"FiveFields", "Z\ta\tb\tc\td\n", "line 1: 5 fields, exactly 4"},
    {"NoLetter", "\ta\tb\tc\n", "line 1: letter: 0 characters, exactly 1"},
    {"TwoLetters", "ZX\ta\tb\tc\n", "line 1: letter: 2 characters, exactly 1"},
    {"LongDescription", goodLines(2) + "Z\t" + std::string(31, 'd') + "\tb\tc\n",
     "line 3: description: 31 characters, at most 30"},
    {"LongProgramName", "Z\ta\tPROGRAM.NAME1\tc\n", "line 1: program name: 13 characters, at most 12"},
    {"LongCommandLine", "Z\ta\tb\t" + std::string(75, 'c') + "\n", "line 1: command line: 75 characters, at most 60"},
    {"UnknownEscape", "Z\ta\\n\tb\tc\n", "line 1: description: character 2: invalid escape (\\t, \\\\ or \\xHH)"},
    {"ShortHexEscape", "Z\ta\tb\tc\\x4\n", "line 1: command line: character 2: invalid escape (\\t, \\\\ or \\xHH)"},
    {"Latin1InsteadOfUtf8", "Z\tCaf\xe9\tb\tc\n", "line 1: description: character 4: invalid UTF-8"},
    {"EuroSign", "Z\ta\t\xe2\x82\xac\tc\n", "line 1: program name: character 1: U+20AC is not in code page 437"},
    {"Emoji", "Z\ta\tb\t\xf0\x9f\x98\x80\n", "line 1: command line: character 1: U+1F600 is not in code page 437"},
    {"HundredAndTwentyOneLines", goodLines(121), "line 121: more than 120 entries"},
    {"CrInTheDescription", "Z\ta\rb\tc\td\r\n", "line 1: description: character 2: a CR that ends no line (write \\x0d for one)"},
    {"CrBeforeATab", goodLines(1) + "Z\ta\tb\r\tc\n", "line 2: program name: character 2: a CR that ends no line (write \\x0d for one)"},
    {"LineLongerThanTheBound", goodLines(1) + std::string(1025, 'x') + "\n", "line 2: longer than 1024 bytes"},
    {"ManyFieldsPastTheBound", "Z\ta\tb\tc" + std::string(2000, '\t') + "\n", "line 1: longer than 1024 bytes"},
    {"LongDescriptionWithinTheBound", "Z\t" + std::string(1000, 'd') + "\tb\tc\n", "line 1: description: 1000 characters, at most 30"},
    {"Utf16LittleEndianWithItsMark", std::string("\xFF\xFEZ\0\t\0", 6), "line 1: the text is UTF-16; import reads UTF-8"},
    {"Utf16BigEndianWithItsMark", std::string("\xFE\xFF\0Z\0\t", 6), "line 1: the text is UTF-16; import reads UTF-8"},
    {"Utf16LittleEndianWithoutAMark", std::string("Z\0\t\0a\0", 6), "line 1: the text is UTF-16; import reads UTF-8"},
    {"Utf16BigEndianWithoutAMark", std::string("\0Z\0\t\0a", 6), "line 1: the text is UTF-16; import reads UTF-8"},
    {"ByteOrderMarkPastTheStart", "Z\t\xEF\xBB\xBF" "a\tb\tc\n", "line 1: description: character 1: U+FEFF is not in code page 437"},
};

class ImportRefusal : public testing::TestWithParam<ImportRefusalCase> {};

// The first fault is named with its line and field, the status is 1, and
// FILE stays byte for byte as it was, or is not made.
TEST_P(ImportRefusal, NamesTheFirstFaultAndLeavesTheFileAsItWas) {
    const ImportRefusalCase& c = GetParam();
    HostFolder host;
    const std::string before = numberedRecords(3);
    host.write("PROT_R.DAT", before);
    const RunResult existing = importFile(host, "PROT_R.DAT", c.text);
    EXPECT_EQ(existing.exitStatus, 1);
    EXPECT_EQ(existing.output, "");
    EXPECT_EQ(existing.errorOutput, std::string("protocol-editor: ") + c.message + "\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), before);

    const RunResult missing = importFile(host, "PROT_U.DAT", c.text);
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.errorOutput, existing.errorOutput);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

INSTANTIATE_TEST_SUITE_P(Import, ImportRefusal, testing::ValuesIn(kImportRefusals), CaseName());

// FILE's name or folder is wrong: refused before any text is read.
struct ImportPathCase {
    const char* name;
    const char* file;
    int status;
    const char* reason;
};

const ImportPathCase kImportPaths[] = {
    {"MissingFolder", "node9/PROT_R.DAT", 2, reasonOfTheSystem("No such file or directory", windowsWords::kFileNotFound)},
    {"FolderThatIsAFile", "PROT_R.DAT/PROT_R.DAT", 3, reasonOfTheSystem("Not a directory", windowsWords::kNotAFolder)},
    {"NoFileName", "node2/", 3, "no file name after the last /"},
    {"NameLongerThanAProtocolFilesName", "PROTOCOLS_R.DATA", 3, "name longer than 15 characters"},
    {"AFolderNamedSo", "node2", 5, "Is a directory"},
};

class ImportPath : public testing::TestWithParam<ImportPathCase> {};

TEST_P(ImportPath, IsRefusedWithItsNumberAndTouchesNothing) {
    const ImportPathCase& c = GetParam();
    HostFolder host;
    mkdir(host.pathOf("node2").c_str(), 0777);
    host.write("PROT_R.DAT", defaultRecord());
    const RunResult run = importFile(host, c.file, kDefaultLine);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: ") + c.file + ": " + c.reason + "\n");
    EXPECT_EQ(host.listing(), "PROT_R.DAT node2");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

INSTANTIATE_TEST_SUITE_P(Import, ImportPath, testing::ValuesIn(kImportPaths), CaseName());

// The third record of the new content does not fit: 101, and FILE keeps
// its old content, with nothing left beside it.
namespace {

using cases::operator<<;

struct ImportLimitCase {
    const char* name;
    rlim_t limit;  // the file-size limit
};

}  // namespace

class ImportDiskFull : public testing::TestWithParam<ImportLimitCase> {};

TEST_P(ImportDiskFull, LeavesTheFileAsItWas) {
    SKIP_FOR_THE_WINDOWS_BUILD(kFileSizeLimitUnderWine);
    const rlim_t limit = GetParam().limit;
    HostFolder host;
    const std::string before = numberedRecords(2);
    host.write("PROT_R.DAT", before);
    const RunResult run = importFile(host, "PROT_R.DAT", numberedLines(4),
                                     {.input = "", .outputKind = OutputKind::pipe, .fileSizeLimit = limit});
    EXPECT_EQ(run.exitStatus, 101);
    // Standard error is a file here, under the same limit: at 0 the
    // message cannot be written either.
    if (limit > 0) {
        EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_R.DAT: No space left on device\n");
    }
    EXPECT_EQ(host.read("PROT_R.DAT"), before);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

INSTANTIATE_TEST_SUITE_P(Import, ImportDiskFull,
                         testing::Values(ImportLimitCase{"AtTheFirstRecord", 0},
                                         ImportLimitCase{"AtTheThirdRecord", 212},
                                         ImportLimitCase{"InsideTheThirdRecord", 250}),
                         CaseName());

TEST(Import, AFileThatMayNotBeWrittenIsRefused) {
    SKIP_FOR_THE_WINDOWS_BUILD(kOtherUsersUnderWine);
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    chmod(host.pathOf("PROT_R.DAT").c_str(), 0444);
    const RunResult run = importFile(host, "PROT_R.DAT", goodLines(2), {.input = "", .unprivileged = true});
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_R.DAT: Permission denied\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

TEST(Import, StandardInputThatCannotBeReadIsReported) {
    SKIP_FOR_THE_WINDOWS_BUILD(kStandardInputUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const RunResult run = runEditor(host, {.input = "", .inputKind = InputKind::folder, .arguments = {"import", "PROT_R.DAT"}});
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_EQ(run.errorOutput, "protocol-editor: standard input: Is a directory\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

// --- One editor of a file at a time ------------------------------------------------

// A dialogue that has PROT_R.DAT open makes an import of it fail with the
// number of a second editor, and FILE stays as the dialogue has it.
TEST(Import, FailsWhileADialogueHasTheFileOpen) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    EditorProcess dialogue(host, {.input = crlf({"r"}), .outputKind = OutputKind::pipe});
    ASSERT_TRUE(dialogue.waitForOutput(kCommandPrompt));
    ASSERT_TRUE(someoneLocks(host.pathOf("PROT_R.DAT")));
    const RunResult run = importFile(host, "PROT_R.DAT", goodLines(3));
    EXPECT_EQ(run.exitStatus, 32);
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_R.DAT: In use by another editor\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    dialogue.send(crlf({"q"}));
    EXPECT_EQ(dialogue.finish().exitStatus, 0);
}

// And the reverse: an import that has FILE open (it waits for its text)
// makes a dialogue's load of it fail; the import then goes on.
TEST(Import, HoldsTheFileAgainstADialogueWhileItReadsItsText) {
    SKIP_FOR_THE_WINDOWS_BUILD(kSyscallUnderWine);
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    host.write("PROT_S.DAT", defaultRecord());
    EditorProcess import(host, {.input = "", .arguments = {"import", "PROT_R.DAT"}});
    ASSERT_TRUE(import.waitUntilReading());
    ASSERT_TRUE(someoneLocks(host.pathOf("PROT_R.DAT")));
    const RunResult dialogue = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(dialogue.exitStatus, 32);
    EXPECT_TRUE(endsWithReport(dialogue.output, 32)) << dialogue.output;
    import.send(goodLines(2));
    import.closeInput();
    EXPECT_EQ(import.finish().exitStatus, 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord() + defaultRecord());
}

// --- import --append ---------------------------------------------------------

RunResult appendTo(const HostFolder& host, const std::string& file, const std::string& text,
                   std::vector<std::string> options = {}) {
    RunOptions run{.input = text};
    run.arguments = {"import", "--append"};
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    run.arguments.push_back(file);
    return runEditor(host, run);
}

const std::string kXmodemLine = "X\tXmodem\tDSZ.COM\t sx %3\n";
const std::string kLynxLine = "L\tLynx\tLYNX.EXE\t %1 %2 %3\n";
const std::string kXmodem = record('X', "Xmodem", "DSZ.COM", " sx %3");
const std::string kLynx = record('L', "Lynx", "LYNX.EXE", " %1 %2 %3");

// The text's entries go behind the list's, in one run; a missing FILE is
// made of them.
struct AppendCase {
    const char* name;
    std::string before;  // PROT_R.DAT; "-" for none
    std::string text;
    std::string after;
};

const AppendCase kAppendCases[] = {
    {"BehindTheEntries", defaultRecord(), kXmodemLine + "\n" + kLynxLine, defaultRecord() + kXmodem + kLynx},
    {"ToAnEmptyList", "", kXmodemLine, kXmodem},
    {"ToAMissingFile", "-", kXmodemLine + kLynxLine, kXmodem + kLynx},
    {"UpToTheHundredAndTwentieth", numberedRecords(118), "1\tXmodem\tDSZ.COM\t sx %3\r\n\r\n2\tLynx\tLYNX.EXE\t %1\n\n",
     numberedRecords(118) + record('1', "Xmodem", "DSZ.COM", " sx %3") + record('2', "Lynx", "LYNX.EXE", " %1")},
    {"ThePastEntriesCutAsTheLoadCutsThem", rawRecord('A', 3, 0, 5, 'q'), kXmodemLine,
     record('A', "qqq", "", "qqqqq") + kXmodem},
};

class ImportAppend : public testing::TestWithParam<AppendCase> {};

TEST_P(ImportAppend, AddsTheEntriesBehindTheList) {
    const AppendCase& c = GetParam();
    HostFolder host;
    if (c.before != "-") host.write("PROT_R.DAT", c.before);
    const RunResult run = appendTo(host, "PROT_R.DAT", c.text);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(host.read("PROT_R.DAT"), c.after);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

INSTANTIATE_TEST_SUITE_P(Import, ImportAppend, testing::ValuesIn(kAppendCases), CaseName());

// A damaged list, a result past 120 entries, an empty text: refused, and
// FILE stays byte for byte as it was.
struct AppendRefusalCase {
    const char* name;
    std::string before;
    std::string text;
    int status;
    const char* message;  // after "protocol-editor: "
};

const AppendRefusalCase kAppendRefusals[] = {
    {"PartialRecord", defaultRecord() + "x", kXmodemLine, 100, "PROT_R.DAT: Last record is partial; nothing is added"},
    {"HundredAndTwentyOneRecords", numberedRecords(121), kXmodemLine, 107,
     "PROT_R.DAT: More than 120 records; nothing is added"},
    {"LengthByteLargerThanItsRoom", defaultRecord() + rawRecord('B', 31, 0, 0, 'w'), kXmodemLine, 1,
     "PROT_R.DAT: record 2: description: length 31, at most 30; nothing is added"},
    {"PastHundredAndTwentyEntries", numberedRecords(119), kXmodemLine + "\n" + kLynxLine, 1,
     "line 3: more than 120 entries (PROT_R.DAT holds 119)"},
    {"ToAFullList", numberedRecords(120), kXmodemLine, 1, "line 1: more than 120 entries (PROT_R.DAT holds 120)"},
    {"EmptyText", defaultRecord(), "", 1, "PROT_R.DAT: standard input is empty, so the file is left as it was"},
    {"EmptyLinesAlone", defaultRecord(), "\n\n", 1,
     "PROT_R.DAT: standard input holds no entries, so the file is left as it was"},
    {"FaultyLine", defaultRecord(), kXmodemLine + "X\tXmodem\n", 1, "line 2: 2 fields, exactly 4"},
};

class ImportAppendRefusal : public testing::TestWithParam<AppendRefusalCase> {};

TEST_P(ImportAppendRefusal, LeavesTheFileAsItWas) {
    const AppendRefusalCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", c.before);
    const RunResult run = appendTo(host, "PROT_R.DAT", c.text);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: ") + c.message + "\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), c.before);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

INSTANTIATE_TEST_SUITE_P(Import, ImportAppendRefusal, testing::ValuesIn(kAppendRefusals), CaseName());

// With --allow-empty an empty text adds nothing: the list is not written,
// and a missing FILE is made an empty list.
TEST(Import, AppendOfAnEmptyTextWithAllowEmptyAddsNothing) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const RunResult run = appendTo(host, "PROT_R.DAT", "\n", {"--allow-empty"});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    const RunResult made = appendTo(host, "PROT_U.DAT", "", {"--allow-empty"});
    EXPECT_EQ(made.exitStatus, 0) << made.errorOutput;
    EXPECT_EQ(host.read("PROT_U.DAT"), "");
}

// The reading and the writing are one editor's: a dialogue that holds the
// list makes the append fail with 32, and nothing is added.
TEST(Import, AppendFailsWhileADialogueHasTheFileOpen) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    EditorProcess dialogue(host, {.input = crlf({"r"}), .outputKind = OutputKind::pipe});
    ASSERT_TRUE(dialogue.waitForOutput(kCommandPrompt));
    const RunResult run = appendTo(host, "PROT_R.DAT", kXmodemLine);
    EXPECT_EQ(run.exitStatus, 32);
    EXPECT_EQ(run.errorOutput, "protocol-editor: PROT_R.DAT: In use by another editor\n");
    dialogue.send(crlf({"q"}));
    EXPECT_EQ(dialogue.finish().exitStatus, 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

// Adding entries from a script on a damaged list fails and leaves the list
// as it was, as a shell runs the recipes: the old one (export and the new
// lines, into import) as much as import --append.
struct RecipeCase {
    const char* name;
    const char* script;  // $PE is the editor's command
    int status;
};

const RecipeCase kRecipes[] = {
    {"ImportAppend", "printf 'X\\tXmodem\\tDSZ.COM\\t sx %%3\\n' | $PE import --append PROT_R.DAT", 100},
    {"ExportAndTheLinesIntoImport",
     "{ $PE export PROT_R.DAT; printf 'X\\tXmodem\\tDSZ.COM\\t sx %%3\\n'; } | $PE import PROT_R.DAT", 100},
};

class AddingRecipe : public testing::TestWithParam<RecipeCase> {};

TEST_P(AddingRecipe, FailsSafeOnADamagedList) {
    std::string command;
    for (const std::string& word : editorCommand()) {
        if (word.find_first_of(" \t'\"\\$") != std::string::npos) GTEST_SKIP() << "the editor's command needs quoting";
        command += (command.empty() ? "" : " ") + word;
    }
    HostFolder host;
    const std::string damaged = defaultRecord() + kXmodem + kLynx + "x";
    for (const std::string& content : {damaged, numberedRecords(121)}) {
        host.write("PROT_R.DAT", content);
        RunOptions options{.input = "", .arguments = {"-c", GetParam().script}, .environment = {"PE=" + command}};
        options.editor = {"/bin/sh"};
        const RunResult run = runEditor(host, options);
        EXPECT_EQ(run.exitStatus, content == damaged ? GetParam().status : 107) << run.errorOutput;
        EXPECT_EQ(host.read("PROT_R.DAT"), content);
    }
}

INSTANTIATE_TEST_SUITE_P(Import, AddingRecipe, testing::ValuesIn(kRecipes), CaseName());

// --- import: only a protocol list is replaced ----------------------------------

// A FILE that exists and is no list (the text file itself, a damaged list)
// is left alone, with the fault and the option that replaces it anyway;
// --replace does.
struct NoListCase {
    const char* name;
    std::string content;
    int status;
    const char* fault;
};

const NoListCase kNoLists[] = {
    {"TextFile", "X\tXmodem\tDSZ.COM\t sx %3\n", 100, "Last record is partial"},
    {"TextFileOfWholeRecords", std::string(106, 'x'), 1, "record 1: description: length 120, at most 30"},
    {"PartialRecord", defaultRecord() + "x", 100, "Last record is partial"},
    {"HundredAndTwentyOneRecords", numberedRecords(121), 107, "More than 120 records"},
};

class ImportOverNoList : public testing::TestWithParam<NoListCase> {};

TEST_P(ImportOverNoList, IsRefusedUnlessToldToReplaceIt) {
    const NoListCase& c = GetParam();
    HostFolder host;
    host.write("list.txt", c.content);
    const RunResult refused = importFile(host, "list.txt", kXmodemLine);
    EXPECT_EQ(refused.exitStatus, c.status);
    EXPECT_EQ(refused.errorOutput, std::string("protocol-editor: list.txt: ") + c.fault +
                                       ": not a protocol list, so it is left as it was (to replace it anyway: "
                                       "protocol-editor import --replace FILE)\n");
    EXPECT_EQ(host.read("list.txt"), c.content);

    const RunResult replaced = runEditor(host, {.input = kXmodemLine, .arguments = {"import", "--replace", "list.txt"}});
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.errorOutput;
    EXPECT_EQ(host.read("list.txt"), kXmodem);
}

INSTANTIATE_TEST_SUITE_P(Import, ImportOverNoList, testing::ValuesIn(kNoLists), CaseName());

// `import list.txt < list.txt`: the text file is not made a list.
TEST(Import, ATextFileGivenAsItsOwnInputStaysText) {
    HostFolder host;
    host.write("list.txt", kXmodemLine + kLynxLine);
    RunOptions options{.input = ""};
    options.arguments = {"import", "list.txt"};
    options.editor = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < list.txt"};
    options.editor.insert(options.editor.end(), editorCommand().begin(), editorCommand().end());
    const RunResult run = runEditor(host, options);
    EXPECT_EQ(run.exitStatus, 100) << run.errorOutput;
    EXPECT_EQ(host.read("list.txt"), kXmodemLine + kLynxLine);
}

// A protocol file's bytes given as the text are said to be that, with the
// command that makes the text.
struct RecordsAsTextCase {
    const char* name;
    std::string text;
};

const RecordsAsTextCase kRecordsAsText[] = {
    {"DefaultList", defaultRecord()},
    {"SeveralRecords", numberedRecords(5)},
    {"FullRooms", record('Z', std::string(30, 'd'), std::string(12, 'p'), " " + std::string(59, 'c'))},
};

class ImportOfRecords : public testing::TestWithParam<RecordsAsTextCase> {};

TEST_P(ImportOfRecords, IsRefusedAsAProtocolFile) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    const RunResult run = importFile(host, "PROT_R.DAT", GetParam().text);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errorOutput,
              "protocol-editor: standard input holds a protocol file's records, not text: import reads the lines that "
              "protocol-editor export writes\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

INSTANTIATE_TEST_SUITE_P(Import, ImportOfRecords, testing::ValuesIn(kRecordsAsText), CaseName());

// --- Warnings -------------------------------------------------------------------

// Entries that the host may misread are taken, with a warning each on
// standard error that names its line; the status stays 0.
struct ImportWarningCase {
    const char* name;
    std::vector<std::string> options;
    std::string before;  // PROT_R.DAT; "-" for none
    std::string text;
    const char* warnings;  // after "protocol-editor: warning: " on each line
};

const ImportWarningCase kImportWarnings[] = {
    {"CommandLineWithoutItsBlank", {}, "-", "L\tLynx\tLYNX.EXE\t%1 %2 %3\n",
     "line 1: command line: no blank in front, so the host runs it joined to the program name\n"},
    {"LowerCaseLetter", {}, "-", kXmodemLine + "\nl\tLynx\tLYNX.EXE\t %1\n", "line 3: letter: l is lower case\n"},
    {"RepeatedLetter", {}, "-", kXmodemLine + kLynxLine + kXmodemLine, "line 3: letter: X is line 1's letter too\n"},
    {"LetterOfAnEntryAlreadyThere", {"--append"}, defaultRecord(), kXmodemLine + "Z\tz\tZ.COM\t z\n",
     "line 2: letter: Z is record 1's letter too\n"},
    {"EscapeByteInADescription", {}, "-", "L\tLynxx\\x1b[\tLYNX.EXE\t %1\n", "line 1: description: control byte \\x1b\n"},
    {"RawControlByte", {}, "-", "L\tLynx\tLYNX\x01.EXE\t %1\n", "line 1: program name: control byte \\x01\n"},
};

class ImportWarning : public testing::TestWithParam<ImportWarningCase> {};

TEST_P(ImportWarning, TakesTheEntryAndSaysWhatTheHostMayMisread) {
    const ImportWarningCase& c = GetParam();
    HostFolder host;
    if (c.before != "-") host.write("PROT_R.DAT", c.before);
    RunOptions options{.input = c.text, .arguments = {"import"}};
    options.arguments.insert(options.arguments.end(), c.options.begin(), c.options.end());
    options.arguments.push_back("PROT_R.DAT");
    const RunResult run = runEditor(host, options);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput, std::string("protocol-editor: warning: ") + c.warnings);
    EXPECT_EQ(exportFile(host, "PROT_R.DAT").output, (c.before == "-" ? "" : kDefaultLine) + replaceAll(replaceAll(c.text, "\n\n", "\n"), "\x01", "\\x01"));
}

INSTANTIATE_TEST_SUITE_P(Import, ImportWarning, testing::ValuesIn(kImportWarnings), CaseName());

}  // namespace
