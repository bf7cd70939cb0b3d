// L through the real binary: the numbered table, its columns, and the column
// shift of the three-digit entry numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// The lines that L writes, for a list file of the given content.
std::string listOutput(const std::string& content, int count) {
    // Failures here are recorded with EXPECT, since a fatal ASSERT cannot stand in a function that
    // returns a value; so the code below must cope with wrong output.
    HostFolder host;
    host.write("PROT_U.DAT", content);
    const RunResult run = runEditor(host, {.input = crlf({"u", "l", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // The answer u loads the file, l lists and q leaves. No second kCommandPrompt is cut off after
    // the table, because closing() already covers the prompt at which q is typed.
    const std::string before = opening("PROT_U.DAT", count) + kCommandPrompt;
    EXPECT_EQ(run.output.substr(0, before.size()), before);
    // The min keeps the start within the string: output shorter than closing() is compared whole
    // from position 0 and fails, where an unsigned wrap would make substr throw.
    EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), closing().size())), closing());
    EXPECT_EQ(host.read("PROT_U.DAT"), content);
    // Both checks above can pass on overlapping text, and neither stops the function. Without this
    // test the length below could wrap below zero.
    if (run.output.size() < before.size() + closing().size()) return "";
    return run.output.substr(before.size(), run.output.size() - before.size() - closing().size());
}

// Splits at "\r\n" only. A final line end adds no extra element, so "a\r\n\r\n" gives "a" and "".
// A tail without its line end is marked, so that it cannot pass for a proper row.
std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < output.size();) {
        const size_t end = output.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(output.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string blanks(size_t count) { return std::string(count, ' '); }

}  // namespace

// kListHeader carries its own line end, so the last "\r\n" is the empty line that closes the
// table.
TEST(ListCommand, EmptyListWritesTheHeaderBetweenTwoEmptyLines) {
    EXPECT_EQ(listOutput("", 0), "\r\n" + kListHeader + "\r\n");
}

namespace {

using cases::operator<<;

struct RowCase {
    const char* name;
    std::string record;
    std::string row;
};

// Exactly 30 characters, so it fills the description column without padding. It must stay above
// kRowCases, which copies it during initialization in order of definition.
const std::string kThirty = "Description of thirty letters.";
// A row is the number right-aligned in 2, four blanks, the letter, three blanks, the description
// right-aligned in 30, a blank, the program name and the command line. Nothing is put between the
// last two: the blank seen there belongs to the command line, so "B.EXE" and "%1" give "B.EXE%1".
const RowCase kRowCases[] = {
    {"DefaultEntry", defaultRecord(), " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3"},
    {"EmptyDescription", record('E', "", "E.EXE", " e %1"), " 1    E   " + blanks(30) + " E.EXE e %1"},
    {"DescriptionOf30", record('T', kThirty, "T.EXE", " t"), " 1    T   " + kThirty + " T.EXE t"},
    {"EmptyProgramName", record('P', "No program", "", " p %3"), " 1    P   " + blanks(20) + "No program  p %3"},
    {"EmptyCommandLine", record('C', "No parameters", "C.EXE", ""), " 1    C   " + blanks(17) + "No parameters C.EXE"},
    {"EverythingEmpty", record('N', "", "", ""), " 1    N   " + blanks(30) + " "},
    {"CommandLineWithoutItsBlank", record('B', "Bare", "B.EXE", "%1"), " 1    B   " + blanks(26) + "Bare B.EXE%1"},
    {"LongestRow", record('L', kThirty, "PROGRAM7.EXE", std::string(60, 'c')),
     " 1    L   " + kThirty + " PROGRAM7.EXE" + std::string(60, 'c')},
};

}  // namespace

class ListCommandRow : public testing::TestWithParam<RowCase> {};

TEST_P(ListCommandRow, FieldsStandInTheirColumns) {
    const RowCase& c = GetParam();
    // The first "\r\n" after the row ends it, the second is the empty line after the table.
    EXPECT_EQ(listOutput(c.record, 1), "\r\n" + kListHeader + c.row + "\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ListCommandRow, testing::ValuesIn(kRowCases), CaseName());

// numberedRecords gives entry n the letter 'A' + (n - 1) % 26, "Protocol n",
// "Pn.EXE" and " run n"; a longer number moves the rest of its row right.
namespace {

struct DigitsCase {
    const char* name;
    int count;
    std::vector<std::pair<size_t, std::string>> rows;  // entry number, its row
};

const std::pair<size_t, std::string> kRowOne = {1, " 1    A   " + blanks(20) + "Protocol 1 P1.EXE run 1"};
const std::pair<size_t, std::string> kRowNine = {9, " 9    I   " + blanks(20) + "Protocol 9 P9.EXE run 9"};
// Two digits fill the number's column, so the letter stays where it was; "Protocol 10" has 11
// characters and takes 19 blanks instead of 20.
const std::pair<size_t, std::string> kRowTen = {10, "10    J   " + blanks(19) + "Protocol 10 P10.EXE run 10"};
// The sampled rows lie on both sides of each change of width, 9 to 10 and 99 to 100. Letters wrap
// after 26: entry 120 has 119 % 26 = 15, which is 'P'.
const DigitsCase kDigitsCases[] = {
    {"NineEntries", 9, {kRowOne, kRowNine}},
    {"TenEntries", 10, {kRowNine, kRowTen}},
    {"HundredAndTwentyEntries", 120,
     {kRowOne, kRowNine, kRowTen, {99, "99    U   " + blanks(19) + "Protocol 99 P99.EXE run 99"},
      {100, "100    V   " + blanks(18) + "Protocol 100 P100.EXE run 100"},
      {120, "120    P   " + blanks(18) + "Protocol 120 P120.EXE run 120"}}},
};

}  // namespace

class ListCommandNumbers : public testing::TestWithParam<DigitsCase> {};

TEST_P(ListCommandNumbers, OfOneTwoAndThreeDigitsShiftTheRow) {
    const DigitsCase& c = GetParam();
    const std::vector<std::string> lines = linesOf(listOutput(numberedRecords(c.count), c.count));
    // An empty line, the header, a row per entry, an empty line.
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.count) + 3);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1] + "\r\n", kListHeader);
    EXPECT_EQ(lines.back(), "");
    for (const auto& [number, row] : c.rows) EXPECT_EQ(lines[number + 1], row);
    // From entry 100 on, the letter stands in column 8 and the
    // description ends in column 41.
    for (size_t row = 101; row <= static_cast<size_t>(c.count) + 1; ++row) {
        SCOPED_TRACE(lines[row]);
        EXPECT_EQ(lines[row][7], 'A' + static_cast<char>((row - 2) % 26));
        // Offset 41 is the blank after the description and 42 the first letter of "Pn.EXE"; with a
        // shorter number both would stand one place further left.
        EXPECT_EQ(lines[row].substr(41, 2), " P");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListCommandNumbers, testing::ValuesIn(kDigitsCases), CaseName());

// The save after the two listings matters: it writes the list from memory, so a listing that
// altered an entry would show in the file.
TEST(ListCommand, ListingTwiceWritesTheSameTableAndChangesNothing) {
    HostFolder host;
    host.write("PROT_R.DAT", numberedRecords(3));
    const RunResult run = runEditor(host, {.input = crlf({"r", "l", "l", "s", "q"})});
    const std::string table = "\r\n" + kListHeader + " 1    A   " + blanks(20) + "Protocol 1 P1.EXE run 1\r\n" +
                              " 2    B   " + blanks(20) + "Protocol 2 P2.EXE run 2\r\n" + " 3    C   " + blanks(20) +
                              "Protocol 3 P3.EXE run 3\r\n\r\n";
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 3) + kCommandPrompt + table + kCommandPrompt + table + kCommandPrompt +
                              closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), numberedRecords(3));
}
