// The session through the real binary: the default files, the file prompt,
// the command loop and its end. (Files and folders that may not be written,
// or that are folders, are in fault_storage_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"

// Runs the real editor in fresh host folders, feeds it a whole script of answers and checks its
// exit status, its output and the files left behind. A test prepares the folder through
// HostFolder, passes the input to runEditor, then compares the RunResult and reads the folder
// again. The parameterised suites take their rows from small case structs. Expected output is put
// together from opening(), command prompts and closing(), and closing() already holds the last
// command prompt. Runs that stop on an error are checked through outputThenReport() or, for the
// place of the check, locationOf().
TEST(Session, ShortRunFromAFile) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // Spelled out here, while later tests build the same text with opening() and closing(). It is
    // compared byte for byte, so a change to the editor's wording must be made here too.
    EXPECT_EQ(run.output, kBannerAndPrompt + "\r\n\r\nProtcol File: PROT_R.DAT with 1 entries.\r\n\r\n" +
                              kCommandPrompt + "\r\nDone: Returning to DOS\r\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

namespace {

using cases::operator<<;

// The optionals keep a missing file apart from an empty one: std::nullopt means that no file is
// written, an empty string that a file of zero bytes is.
struct DefaultFileCase {
    const char* name;
    std::optional<std::string> upload;    // PROT_R.DAT before the run; none: missing
    std::optional<std::string> download;  // PROT_S.DAT
};

const std::string kTwoEntries = record('X', "Xmodem", "X.EXE", " x") + record('Y', "Ymodem", "Y.EXE", " y");
// Must stand after kTwoEntries, because these variables are initialised from top to bottom and the
// rows copy it. In BothPartial neither size is a whole number of 106-byte records: "garbage" has 7
// bytes, and 107 is one record and one byte more. Start-up must leave even such files as they are.
const DefaultFileCase kDefaultFileCases[] = {
    {"BothMissing", std::nullopt, std::nullopt},
    {"UploadFileMissing", std::nullopt, kTwoEntries},
    {"DownloadFileMissing", kTwoEntries, std::nullopt},
    {"BothEmpty", std::string(), std::string()},
    {"BothPartial", std::string("garbage"), std::string(107, '\xff')},
};

}  // namespace

class SessionDefaultFiles : public testing::TestWithParam<DefaultFileCase> {};

TEST_P(SessionDefaultFiles, AreMadeWhereMissingAndExistingOnesLeftAlone) {
    const DefaultFileCase& c = GetParam();
    HostFolder host;
    // Asks whether there is a value, not whether it has content, so BothEmpty does write its two
    // files.
    if (c.upload) host.write("PROT_R.DAT", *c.upload);
    if (c.download) host.write("PROT_S.DAT", *c.download);
    // U is missing and stops the run: nothing but the start-up touches the files.
    const RunResult run = runEditor(host, {.input = crlf({"u"})});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 2));
    // The bytes written before the run, or the default record where there were none. For
    // UploadFileMissing, PROT_R.DAT must hold defaultRecord() and PROT_S.DAT still its two
    // entries.
    EXPECT_EQ(host.read("PROT_R.DAT"), c.upload.value_or(defaultRecord()));
    EXPECT_EQ(host.read("PROT_S.DAT"), c.download.value_or(defaultRecord()));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionDefaultFiles, testing::ValuesIn(kDefaultFileCases), CaseName());

namespace {

struct FileChoiceCase {
    const char* name;
    const char* answer;
    const char* file;
    // The number of entries the opening must report. It has to agree with the files that the test
    // body writes.
    int count;
};

const FileChoiceCase kFileChoiceCases[] = {
    {"LowerR", "r", "PROT_R.DAT", 1},          {"UpperR", "R", "PROT_R.DAT", 1},
    {"LowerS", "s", "PROT_S.DAT", 2},          {"UpperS", "S", "PROT_S.DAT", 2},
    {"LowerU", "u", "PROT_U.DAT", 3},          {"UpperU", "U", "PROT_U.DAT", 3},
    {"LowerD", "d", "PROT_D.DAT", 0},          {"UpperD", "D", "PROT_D.DAT", 0},
    {"Uploads", "Uploads", "PROT_U.DAT", 3},   {"OtherLetter", "x", "PROT_X.DAT", 1},
    {"Digit", "7", "PROT_7.DAT", 2},
};

}  // namespace

class SessionFileChoice : public testing::TestWithParam<FileChoiceCase> {};

TEST_P(SessionFileChoice, IsByTheFirstCharacterOfTheAnswer) {
    const FileChoiceCase& c = GetParam();
    HostFolder host;
    // PROT_R.DAT is not written here: start-up makes it with the default record, hence the count
    // of 1 in the R rows. The empty PROT_D.DAT gives 0.
    host.write("PROT_S.DAT", numberedRecords(2));
    host.write("PROT_U.DAT", numberedRecords(3));
    host.write("PROT_D.DAT", "");
    host.write("PROT_X.DAT", numberedRecords(1));
    host.write("PROT_7.DAT", numberedRecords(2));
    const RunResult run = runEditor(host, {.input = crlf({c.answer, "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening(c.file, c.count) + closing());
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionFileChoice, testing::ValuesIn(kFileChoiceCases), CaseName());

namespace {

struct FileAnswerCase {
    const char* name;
    std::string answer;
};

}  // namespace

class SessionMissingFile : public testing::TestWithParam<FileAnswerCase> {};

TEST_P(SessionMissingFile, StopsTheRunWithError2AndIsNotMade) {
    HostFolder host;
    // The "q" is never taken as a command, as the run ends while opening the file. If the editor
    // went on instead, "q" would give status 0 and fail the test.
    const RunResult run = runEditor(host, {.input = crlf({GetParam().answer, "q"})});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 2));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

// An empty answer names "PROT_" CR ".DAT".
INSTANTIATE_TEST_SUITE_P(Cases, SessionMissingFile,
                         testing::Values(FileAnswerCase{"LowerU", "u"}, FileAnswerCase{"UpperU", "U"},
                                         FileAnswerCase{"LowerD", "d"}, FileAnswerCase{"UpperD", "D"},
                                         FileAnswerCase{"OtherLetter", "x"}, FileAnswerCase{"Batch", "Batch"},
                                         FileAnswerCase{"EmptyAnswer", ""}),
                         CaseName());

class SessionUnnamableFile : public testing::TestWithParam<FileAnswerCase> {};

TEST_P(SessionUnnamableFile, GivesError3) {
    HostFolder host;
    // The answer is joined as a std::string, which keeps a NUL byte that a C string would end at.
    // With "/" the name would be PROT_/.DAT, a path into a folder PROT_ that is not there.
    const RunResult run = runEditor(host, {.input = GetParam().answer + "\r\nq\r\n"});
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 3));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

// A file letter that cannot name a file of the folder.
INSTANTIATE_TEST_SUITE_P(Cases, SessionUnnamableFile,
                         testing::Values(FileAnswerCase{"Slash", "/"}, FileAnswerCase{"Nul", std::string(1, '\0')}),
                         CaseName());

TEST(Session, NoInputAtAllNamesAFileOfTheEndOfInputMarkThatIsMissing) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = ""});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 2));
}

namespace {

struct CommandAnswerCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The output of one L command on the default list: the prompt it was typed at, the header, the
// single entry and an empty line. The row that lists twice expects it twice.
const std::string kList = kCommandPrompt + "\r\n" + kListHeader +
                          " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3\r\n\r\n";
// `expected` starts at the first command prompt, after the opening. An answer that does nothing
// adds one bare prompt: NoCommand gives four such answers, so four prompts come before the one in
// closing(), where "q" is read.
const CommandAnswerCase kCommandAnswerCases[] = {
    {"LowerQ", crlf({"r", "q"}), closing()},
    {"UpperQ", crlf({"r", "Q"}), closing()},
    {"Quit", crlf({"r", "quit"}), closing()},
    {"LowerAndUpperL", crlf({"r", "l", "List", "q"}), kList + kList + closing()},
    {"LowerAndUpperSWriteNothing", crlf({"r", "s", "Save", "q"}), kCommandPrompt + kCommandPrompt + closing()},
    {"NoCommand", crlf({"r", "x", "5", " ", "?", "q"}),
     kCommandPrompt + kCommandPrompt + kCommandPrompt + kCommandPrompt + closing()},
    // The CR of an empty line is the answer; the line after it goes with it.
    {"EmptyLine", crlf({"r", "", "l", "q"}), kCommandPrompt + closing()},
    {"EndOfInput", crlf({"r"}), closing()},
    // Only the end of input quits; a Ctrl-Z byte in it is no command.
    {"StoredEndOfInputMark", crlf({"r", "\x1a", "q"}), kCommandPrompt + closing()},
    {"EndOfInputWithoutALineEnd", "r\r\nl", kList + closing()},
    {"FileAnswerWithoutALineEnd", "r", closing()},
};

}  // namespace

class SessionCommandAnswers : public testing::TestWithParam<CommandAnswerCase> {};

TEST_P(SessionCommandAnswers, CountByTheirFirstCharacterInEitherCase) {
    const CommandAnswerCase& c = GetParam();
    HostFolder host;
    const RunResult run = runEditor(host, {.input = c.input});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + c.expected);
    // Holds for the rows with S as well: saving an unchanged list leaves the same bytes.
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionCommandAnswers, testing::ValuesIn(kCommandAnswerCases), CaseName());

TEST(Session, SavedEntriesAreThereOnTheNextRun) {
    HostFolder host;
    // The first "s" picks PROT_S.DAT at the file prompt; the later one is the save command.
    // Between them "a" takes four answers: letter, name, program and parameters.
    const RunResult first =
        runEditor(host, {.input = crlf({"s", "a", "k", "Kermit", "KERMIT.EXE", "-r %3", "s", "q"})});
    EXPECT_EQ(first.exitStatus, 0);

    const RunResult second = runEditor(host, {.input = crlf({"S", "L", "Q"})});
    EXPECT_EQ(second.exitStatus, 0);
    // Two entries, because start-up made PROT_S.DAT with the default record and the added one
    // follows it.
    EXPECT_EQ(second.output, opening("PROT_S.DAT", 2) + kCommandPrompt + "\r\n" + kListHeader +
                                 " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3\r\n"
                                 " 2    K                           Kermit KERMIT.EXE -r %3\r\n\r\n" +
                                 closing());
    // The letter typed as "k" is stored as 'K', and the parameters "-r %3" are stored with a space
    // in front.
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord() + record('K', "Kermit", "KERMIT.EXE", " -r %3"));
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

namespace {

struct ReadOnlyCase {
    const char* name;
    bool downloadExists;
};

}  // namespace

class SessionReadOnlyUploadFile : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(SessionReadOnlyUploadFile, CountsAsMissingAndIsNeitherMadeNorReported) {
    SKIP_FOR_THE_WINDOWS_BUILD(kOtherUsersUnderWine);
    // Root may write a file whatever its mode bits say, so the read-only mode means something only
    // when the editor runs as another user.
    if (!canRunUnprivileged()) GTEST_SKIP() << "cannot run the editor as an unprivileged user here";
    const bool downloadExists = GetParam().downloadExists;
    HostFolder host;
    const std::string upload = numberedRecords(2);
    const std::string download = numberedRecords(3);
    host.write("PROT_R.DAT", upload);
    chmod(host.pathOf("PROT_R.DAT").c_str(), 0444);
    if (downloadExists) host.write("PROT_S.DAT", download);

    const RunResult run = runEditor(host, {.input = crlf({"s", "q"}), .unprivileged = true});
    EXPECT_EQ(run.exitStatus, 0);
    // The whole output is compared, so a report about PROT_R.DAT would fail here. The count shows
    // which list was opened: 3 for the prepared file, 1 for a default file just made, and never
    // the 2 of the read-only one.
    EXPECT_EQ(run.output, opening("PROT_S.DAT", downloadExists ? 3 : 1) + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), upload);
    // Shows that the file was not made writable on the way either.
    EXPECT_EQ(host.mode("PROT_R.DAT"), 0444);
    EXPECT_EQ(host.read("PROT_S.DAT"), downloadExists ? download : defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionReadOnlyUploadFile,
                         testing::Values(ReadOnlyCase{"DownloadFileMissing", false},
                                         ReadOnlyCase{"DownloadFileExists", true}),
                         CaseName());

namespace {

struct CheckCase {
    const char* name;
    std::string upload;  // PROT_R.DAT
    std::string input;
    int error;
    const char* sourceFile;  // the first word: the file of the check
};

// TwoChecksOfOneFileGiveTwoLocations uses the first two rows by index, so they must stay in front
// and share one sourceFile.
const CheckCase kCheckCases[] = {
    {"MissingFileAtTheLoadsOpen", defaultRecord(), crlf({"u"}), 2, "0101"},
    {"PartialRecordAtTheLoadsRead", std::string(10, 'x'), crlf({"r"}), 100, "0101"},
    {"BadNumberAtTheDeletesAnswer", defaultRecord(), crlf({"r", "d", "x1"}), 106, "0301"},
};

// The location of the check that stops a run of `c`, "ffff:llll".
std::string locationOf(const CheckCase& c) {
    HostFolder host;
    host.write("PROT_R.DAT", c.upload);
    const RunResult run = runEditor(host, {.input = c.input});
    EXPECT_EQ(run.exitStatus, c.error);
    // The size is unsigned: with 5 characters of output, 5 - 12 would wrap to a huge position and
    // substr would throw.
    if (run.output.size() < 12) {
        // The ASSERT macros work only in functions that return void, so the failure is recorded
        // and an empty location returned.
        ADD_FAILURE() << "no report: " << run.output;
        return "";
    }
    // The output ends with the nine characters of "ffff:llll" and three more after them. Both
    // numbers must change together with the end of the report.
    return run.output.substr(run.output.size() - 12, 9);
}

}  // namespace

class SessionCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(SessionCheck, ReportsItsOwnFixedLocation) {
    const CheckCase& c = GetParam();
    const std::string location = locationOf(c);
    EXPECT_EQ(location.substr(0, 4), c.sourceFile);
    // A second run in a new folder, so the location may not depend on anything that differs from
    // run to run.
    EXPECT_EQ(locationOf(c), location) << "the same check gives the same location";
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionCheck, testing::ValuesIn(kCheckCases), CaseName());

TEST(Session, TwoChecksOfOneFileGiveTwoLocations) {
    // Both rows expect "0101" as the first word, so it is the second word that must tell the two
    // checks apart.
    EXPECT_NE(locationOf(kCheckCases[0]), locationOf(kCheckCases[1]));
}
