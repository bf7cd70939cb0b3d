// D through the real binary: the entry number and its refusals, the
// confirmation, and what moves up behind a deleted entry.
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// Four entries A, B, C, D.
const std::string kEntryA = record('A', "Alpha", "A.EXE", " a");
const std::string kEntryB = record('B', "Bravo", "B.EXE", " b");
const std::string kEntryC = record('C', "Charlie", "C.EXE", " c");
const std::string kEntryD = record('D', "Delta", "D.EXE", " d");
// Joined without separators, since a list file is its records end to end. The expected file after
// a deletion is therefore the same join with one piece left out.
const std::string kFourEntries = kEntryA + kEntryB + kEntryC + kEntryD;

}  // namespace

namespace {

using cases::operator<<;

// `count` has to agree with `content` by hand: it is not derived from it, yet the expected opening
// and refusal texts are both built from it.
struct OutsideCase {
    const char* name;
    std::string content;
    int count;
    std::string answer;
};

// Stands before the table that copies it, because objects at namespace scope are initialised in
// the order of their definitions within a source file.
const std::string kThreeEntries = kEntryA + kEntryB + kEntryC;
// The edges are 0 and one past the end (4 of 3, 121 of 120, 1 of none). The large numbers cover
// wrapping at 16 bits: 65536 comes down to 0 and must be refused, whereas 65537, in the removal
// cases below, comes down to 1 and is taken. An empty list has no valid number at all.
const OutsideCase kOutsideCases[] = {
    {"ZeroOfThree", kThreeEntries, 3, "0"},
    {"MinusOneOfThree", kThreeEntries, 3, "-1"},
    {"FourOfThree", kThreeEntries, 3, "4"},
    {"FortyThousandOfThree", kThreeEntries, 3, "40000"},
    {"SixtyFiveThousandFiveHundredAndThirtySixOfThree", kThreeEntries, 3, "65536"},
    {"MinusThirtyTwoThousandSevenHundredAndSixtyEightOfThree", kThreeEntries, 3, "-32768"},
    {"OneOfNone", "", 0, "1"},
    {"ZeroOfNone", "", 0, "0"},
    {"HundredAndTwentyOneOfHundredAndTwenty", numberedRecords(120), 120, "121"},
};

}  // namespace

class DeleteCommandOutside : public testing::TestWithParam<OutsideCase> {};

// A refusal asks for no confirmation, so the "s" behind the number is read as the save command. If
// the number were accepted, that "s" would be used up as the confirmation answer and the output
// would differ.
TEST_P(DeleteCommandOutside, RefusesNumbersOutsideTheList) {
    const OutsideCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", c.content);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", c.answer, "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", c.count) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              deleteRefusal(c.count) + kCommandPrompt + closing());
    // The run did save, so equal bytes show that the list in memory was left alone, not just that
    // nothing was written.
    EXPECT_EQ(host.read("PROT_R.DAT"), c.content);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteCommandOutside, testing::ValuesIn(kOutsideCases), CaseName());

// Input that ends at the number prompt gets the same refusal as a number outside the list, and the
// run still ends with status 0, unlike the 106 for text that is no number.
TEST(DeleteCommand, NumberAnswerAtTheEndOfInputIsRefused) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output,
              opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt + deleteRefusal(4) + closing());
}

namespace {

// `number` is sent as it stands and may hold line ends of its own. `saved` is the whole file
// expected after the deletion and a save.
struct RemovalCase {
    const char* name;
    std::string content;
    int count;
    std::string number;
    std::string description;  // of the entry asked about
    std::string saved;
};

// Empty lines and leading blanks before the number are skipped, and what follows the first token
// is dropped: in "2 3" the 3 does not become the confirmation answer. 65537 wraps to 1. A record
// is 106 bytes, so `substr(106)` cuts off the first of 120 and keeps 119 records, 12614 bytes.
// Deleting the only entry leaves an empty list to save.
const RemovalCase kRemovalCases[] = {
    {"TheFirst", kFourEntries, 4, "1", "Alpha", kEntryB + kEntryC + kEntryD},
    {"TheSecond", kFourEntries, 4, "2", "Bravo", kEntryA + kEntryC + kEntryD},
    {"TheLast", kFourEntries, 4, "4", "Delta", kEntryA + kEntryB + kEntryC},
    {"TheOnlyOne", kEntryC, 1, "1", "Charlie", ""},
    {"SixtyFiveThousandFiveHundredAndThirtySevenAsTheFirst", kFourEntries, 4, "65537", "Alpha",
     kEntryB + kEntryC + kEntryD},
    {"AfterEmptyLines", kFourEntries, 4, "\r\n\r\n  3", "Charlie", kEntryA + kEntryB + kEntryD},
    {"TheFirstTokenOfTheLine", kFourEntries, 4, "2 3", "Bravo", kEntryA + kEntryC + kEntryD},
    {"InHexadecimal", kFourEntries, 4, "$3", "Charlie", kEntryA + kEntryB + kEntryD},
    {"TheFirstOf120", numberedRecords(120), 120, "1", "Protocol 1", numberedRecords(120).substr(106)},
    {"TheLastOf120", numberedRecords(120), 120, "120", "Protocol 120", numberedRecords(119)},
    {"AnEmptyDescription", kEntryA + record('E', "", "E.EXE", " e"), 2, "2", "", kEntryA},
};

}  // namespace

class DeleteCommandRemoval : public testing::TestWithParam<RemovalCase> {};

// The description in the question shows which entry was picked before anything is removed, and the
// saved file shows that this same entry went and the order of the others held.
TEST_P(DeleteCommandRemoval, RemovesTheConfirmedEntryAndMovesTheOthersUp) {
    const RemovalCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", c.content);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", c.number, "y", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", c.count) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion(c.description) + kDeletedMessage + kCommandPrompt + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteCommandRemoval, testing::ValuesIn(kRemovalCases), CaseName());

namespace {

struct ConfirmationCase {
    const char* name;
    std::string answer;
    bool removes;
};

// The first character alone decides: "Nonsense" cancels just as "no" does, while " n" begins with
// a blank and so confirms. The rest of the line is discarded, so the "es" of "yes" is not taken
// for commands.
const ConfirmationCase kConfirmationCases[] = {
    {"LowerN", "n", false}, {"UpperN", "N", false}, {"No", "no", false},     {"Nonsense", "Nonsense", false},
    {"LowerY", "y", true},  {"UpperY", "Y", true},  {"OtherLetter", "x", true}, {"BlankThenN", " n", true},
    {"Digit", "1", true},   {"Yes", "yes", true},
};

}  // namespace

class DeleteCommandConfirmation : public testing::TestWithParam<ConfirmationCase> {};

TEST_P(DeleteCommandConfirmation, OnlyAnAnswerThatBeginsWithNCancels) {
    const ConfirmationCase& c = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", "3", c.answer, "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // Cancelling prints nothing of its own: the next command prompt follows the question directly.
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion("Charlie") + (c.removes ? kDeletedMessage : "") + kCommandPrompt +
                              closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), c.removes ? kEntryA + kEntryB + kEntryD : kFourEntries);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteCommandConfirmation, testing::ValuesIn(kConfirmationCases), CaseName());

TEST(DeleteCommand, EmptyConfirmationLineConfirmsAndTakesTheNextLineAlong) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    // The CR of the empty line is the answer; the "l" behind it is discarded.
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", "2", "", "l", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion("Bravo") + kDeletedMessage + kCommandPrompt + closing());
    // Bravo is missing from the file, so the "s" after the discarded "l" was still obeyed as a
    // command.
    EXPECT_EQ(host.read("PROT_R.DAT"), kEntryA + kEntryC + kEntryD);
}

// The end of input counts as consent here, whereas at the number prompt it is refused. The
// deletion is reported, but without an "s" it stays in memory.
TEST(DeleteCommand, EndOfInputAtTheConfirmationConfirms) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", "1"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion("Alpha") + kDeletedMessage + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), kFourEntries);  // never saved
}

TEST(DeleteCommand, DeleteThenQuitLeavesTheFileAndListShowsTheChange) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", "1", "y", "l", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // The remaining entries are renumbered from 1. Descriptions are right-aligned in 30 columns:
    // 25 blanks and "Bravo", 23 blanks and "Charlie".
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion("Alpha") + kDeletedMessage + kCommandPrompt + "\r\n" + kListHeader +
                              " 1    B   " + std::string(25, ' ') + "Bravo B.EXE b\r\n" + " 2    C   " +
                              std::string(23, ' ') + "Charlie C.EXE c\r\n" + " 3    D   " + std::string(25, ' ') +
                              "Delta D.EXE d\r\n\r\n" + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), kFourEntries);
}

namespace {

struct NoNumberCase {
    const char* name;
    const char* answer;
};

}  // namespace

class DeleteCommandNoNumber : public testing::TestWithParam<NoNumberCase> {};

// The first deletion succeeds so that there is an unsaved change when the second number prompt
// gets its bad answer. The run ends there, the "s" behind it is not carried out, and the file
// keeps all four entries.
TEST_P(DeleteCommandNoNumber, StopsTheRunWith106) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", "1", "y", "d", GetParam().answer, "s", "q"})});
    EXPECT_EQ(run.exitStatus, 106);
    EXPECT_TRUE(outputThenReport(run.output,
                                 opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                                     removeQuestion("Alpha") + kDeletedMessage + kCommandPrompt + "\r\n" +
                                     kDeletePrompt,
                                 106));
    EXPECT_EQ(host.read("PROT_R.DAT"), kFourEntries);
}

// The whole token must be a number: "12abc" is not read as 12, nor "1.5" as 1, and a sign or "$"
// needs digits after it.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteCommandNoNumber,
                         testing::Values(NoNumberCase{"DigitsThenLetters", "12abc"}, NoNumberCase{"Letters", "abc"},
                                         NoNumberCase{"DecimalFraction", "1.5"}, NoNumberCase{"MinusAlone", "-"},
                                         NoNumberCase{"DollarAlone", "$"}),
                         CaseName());
