// Load and save of protocol files through the real binary: what a file of
// records becomes in the list, and what a save writes back.
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// Repeats the ten digits and cuts to the exact length, so that a character lost at either end
// changes the text.
std::string digits(size_t length) {
    std::string text;
    while (text.size() < length) text += "1234567890";
    return text.substr(0, length);
}

}  // namespace

// The save gives no text of its own, only the next prompt, and must write zero bytes for zero
// entries.
TEST(ProtocolFile, EmptyFileLoadsAsAnEmptyList) {
    HostFolder host;
    host.write("PROT_U.DAT", "");
    const RunResult run = runEditor(host, {.input = crlf({"u", "l", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_U.DAT", 0) + kCommandPrompt + "\r\n" + kListHeader + "\r\n" +
                              kCommandPrompt + closing());
    EXPECT_EQ(host.read("PROT_U.DAT"), "");
}

namespace {

using cases::operator<<;

struct PartialCase {
    const char* name;
    // Must lie between 1 and 105. A record has 106 bytes: the letter, then three length bytes with
    // rooms of 30, 12 and 60. With 0 or 106 the file would hold whole records and load.
    size_t extra;  // bytes past the last whole record
};

}  // namespace

class ProtocolFilePartialRecord : public testing::TestWithParam<PartialCase> {};

TEST_P(ProtocolFilePartialRecord, StopsTheLoadWith100BeforeTheSummary) {
    HostFolder host;
    // Two good records come first, so the load must refuse the file for its tail alone: with 50
    // extra bytes it has 262, which is 2 * 106 + 50.
    const std::string content = numberedRecords(2) + std::string(GetParam().extra, 'x');
    host.write("PROT_R.DAT", content);
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 100);
    // The report follows the banner and its prompt directly, so no summary of the two whole
    // records may appear.
    EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 100));
    EXPECT_EQ(host.read("PROT_R.DAT"), content);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolFilePartialRecord,
                         testing::Values(PartialCase{"OneByte", 1}, PartialCase{"FiftyBytes", 50},
                                         PartialCase{"OneByteShortOfARecord", 105}),
                         CaseName());

// Tests both sides of the limit: 120 records load and are saved back unchanged, 121 end the
// program with 107.
TEST(ProtocolFile, LoadsAFullListAndNoMore) {
    HostFolder host;
    host.write("PROT_R.DAT", numberedRecords(120));
    const RunResult full = runEditor(host, {.input = crlf({"r", "s", "q"})});
    EXPECT_EQ(full.exitStatus, 0);
    EXPECT_EQ(full.output, opening("PROT_R.DAT", 120) + kCommandPrompt + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), numberedRecords(120));

    // These are again whole records, so only their number can be the cause of the refusal.
    host.write("PROT_R.DAT", numberedRecords(121));
    const RunResult tooMany = runEditor(host, {.input = crlf({"r", "s", "q"})});
    EXPECT_EQ(tooMany.exitStatus, 107);
    EXPECT_TRUE(outputThenReport(tooMany.output, kBannerAndPrompt, 107));
    EXPECT_NE(tooMany.output.find(reportStart(107, kStoreFile)), std::string::npos) << tooMany.output;
    // The input still holds an s. Had the load kept the first 120 entries and gone on, the save
    // would have shortened the file.
    EXPECT_EQ(host.read("PROT_R.DAT"), numberedRecords(121));
}

// A length byte may claim more than its field can hold. It then counts as the field's room, here
// 30, 12 and 60, and the load must not read on into the next field.
TEST(ProtocolFile, LengthByteOf255LoadsAsTheFieldsWholeRoom) {
    HostFolder host;
    const std::string description = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";  // 30
    const std::string program = "PROGRAM7.EXE";                        // 12
    const std::string command = digits(60);
    // All three texts fill their rooms, so a length cut too short would drop characters from the
    // row below.
    host.write("PROT_R.DAT", rawRecord('W', 255, description, 255, program, 255, command));

    const RunResult run = runEditor(host, {.input = crlf({"r", "l", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + kCommandPrompt + "\r\n" + kListHeader + " 1    W   " +
                              description + " " + program + command + "\r\n\r\n" + kCommandPrompt + closing());
    // Saved back with the lengths the list holds.
    EXPECT_EQ(host.read("PROT_R.DAT"), record('W', description, program, command));
}

TEST(ProtocolFile, LettersAndTextsAreKeptByteForByte) {
    HostFolder host;
    // The explicit 12 keeps the text after the zero byte, where a plain literal would end. Control
    // bytes and bytes above 127 must not end the load or be translated, and a letter may be any
    // byte, even zero or a blank.
    const std::string content = record('z', "lower-case letter", "z.com", " z") +
                                record('\0', std::string("nul\0 in text", 12), "\x80\x81.EXE", " \xff\xfe") +
                                record('\xff', "\x1a\r\n\xc4\xb3", "", "") + record(' ', "", "", "");
    host.write("PROT_R.DAT", content);
    const RunResult run = runEditor(host, {.input = crlf({"r", "l", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // Padding counts bytes, whatever they are: 17 leave 13 blanks, 12 leave 18 and 5 leave 25. The
    // line end inside the third description is written as it is and breaks that row in two.
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kListHeader +
                              " 1    z   " + std::string(13, ' ') + "lower-case letter z.com z\r\n" + " 2    " +
                              std::string(1, '\0') + "   " + std::string(18, ' ') + std::string("nul\0 in text", 12) +
                              " \x80\x81.EXE \xff\xfe\r\n" + " 3    \xff   " + std::string(25, ' ') +
                              "\x1a\r\n\xc4\xb3 \r\n" + " 4    " + std::string(" ") + "   " + std::string(30, ' ') + " \r\n" + "\r\n" +
                              kCommandPrompt + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), content);
}

namespace {

// The cases differ only in how often s is given; both must leave the same file.
struct SavesCase {
    const char* name;
    std::string input;
};

}  // namespace

class ProtocolFileSave : public testing::TestWithParam<SavesCase> {};

TEST_P(ProtocolFileSave, WritesZerosPastEachTextAndSavingTwiceWritesTheSame) {
    // Each text is followed by filler up to its room (3 + 27, 5 + 7, 2 + 58), and the second
    // record has lengths of 0 over full rooms. Filler that survived the load and save would show
    // in the file.
    const std::string loaded = rawRecord('A', 3, "Abc" + std::string(27, '\xaa'), 5, "A.EXE" + std::string(7, '\xbb'),
                                         2, " a" + std::string(58, '\xcc')) +
                               rawRecord('B', 0, std::string(30, 'q'), 0, std::string(12, 'r'), 0, std::string(60, 's'));
    const std::string saved = record('A', "Abc", "A.EXE", " a") + record('B', "", "", "");
    HostFolder host;
    host.write("PROT_R.DAT", loaded);
    const RunResult run = runEditor(host, {.input = GetParam().input});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), saved);
    // PROT_S.DAT is made by the program's start, not by this test. A temporary or backup file left
    // by a save would appear here.
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolFileSave,
                         testing::Values(SavesCase{"Once", crlf({"r", "s", "q"})},
                                         SavesCase{"Twice", crlf({"r", "s", "s", "q"})}),
                         CaseName());

// The first d chooses PROT_D.DAT, the second is the delete command, for entry 1, confirmed by y.
// The save must then cut the old 106 bytes away, not leave them because there is nothing to write.
TEST(ProtocolFile, SavingAnEmptyListLeavesAnEmptyFile) {
    HostFolder host;
    host.write("PROT_D.DAT", numberedRecords(1));
    const RunResult run = runEditor(host, {.input = crlf({"d", "d", "1", "y", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(host.read("PROT_D.DAT"), "");
    EXPECT_EQ(host.listing(), "PROT_D.DAT PROT_R.DAT PROT_S.DAT");
}
