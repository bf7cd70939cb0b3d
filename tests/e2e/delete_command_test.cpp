// D through the real binary: the entry number and its refusals, the
// confirmation, and what moves up behind a deleted entry.
#include <gtest/gtest.h>

#include <string>

#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// Four entries A, B, C, D.
const std::string kEntryA = record('A', "Alpha", "A.EXE", " a");
const std::string kEntryB = record('B', "Bravo", "B.EXE", " b");
const std::string kEntryC = record('C', "Charlie", "C.EXE", " c");
const std::string kEntryD = record('D', "Delta", "D.EXE", " d");
const std::string kFourEntries = kEntryA + kEntryB + kEntryC + kEntryD;

}  // namespace

TEST(DeleteCommand, RefusesNumbersOutsideTheList) {
    struct Case {
        std::string content;
        int count;
        std::string answer;
    };
    const Case cases[] = {
        {kEntryA + kEntryB + kEntryC, 3, "0"},    {kEntryA + kEntryB + kEntryC, 3, "-1"},
        {kEntryA + kEntryB + kEntryC, 3, "4"},    {kEntryA + kEntryB + kEntryC, 3, "40000"},
        {kEntryA + kEntryB + kEntryC, 3, "65536"}, {kEntryA + kEntryB + kEntryC, 3, "-32768"},
        {"", 0, "1"},                             {"", 0, "0"},
        {numberedRecords(120), 120, "121"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer + " of " + std::to_string(c.count));
        HostFolder host;
        host.write("PROT_R.DAT", c.content);
        const RunResult run = runEditor(host, {.input = crlf({"r", "d", c.answer, "s", "q"})});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, opening("PROT_R.DAT", c.count) + kCommandPrompt + "\r\n" + kDeletePrompt +
                                  deleteRefusal(c.count) + kCommandPrompt + closing());
        EXPECT_EQ(host.read("PROT_R.DAT"), c.content);
    }
}

TEST(DeleteCommand, NumberAnswerAtTheEndOfInputIsRefused) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    const RunResult run = runEditor(host, {.input = crlf({"r", "d"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output,
              opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt + deleteRefusal(4) + closing());
}

TEST(DeleteCommand, RemovesTheConfirmedEntryAndMovesTheOthersUp) {
    struct Case {
        const char* what;
        std::string content;
        int count;
        std::string number;
        std::string description;  // of the entry asked about
        std::string saved;
    };
    const Case cases[] = {
        {"the first", kFourEntries, 4, "1", "Alpha", kEntryB + kEntryC + kEntryD},
        {"the second", kFourEntries, 4, "2", "Bravo", kEntryA + kEntryC + kEntryD},
        {"the last", kFourEntries, 4, "4", "Delta", kEntryA + kEntryB + kEntryC},
        {"the only one", kEntryC, 1, "1", "Charlie", ""},
        {"65537 as the first", kFourEntries, 4, "65537", "Alpha", kEntryB + kEntryC + kEntryD},
        {"after empty lines", kFourEntries, 4, "\r\n\r\n  3", "Charlie", kEntryA + kEntryB + kEntryD},
        {"the first token of the line", kFourEntries, 4, "2 3", "Bravo", kEntryA + kEntryC + kEntryD},
        {"in hexadecimal", kFourEntries, 4, "$3", "Charlie", kEntryA + kEntryB + kEntryD},
        {"the first of 120", numberedRecords(120), 120, "1", "Protocol 1", numberedRecords(120).substr(106)},
        {"the last of 120", numberedRecords(120), 120, "120", "Protocol 120", numberedRecords(119)},
        {"an empty description", kEntryA + record('E', "", "E.EXE", " e"), 2, "2", "", kEntryA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFolder host;
        host.write("PROT_R.DAT", c.content);
        const RunResult run = runEditor(host, {.input = crlf({"r", "d", c.number, "y", "s", "q"})});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, opening("PROT_R.DAT", c.count) + kCommandPrompt + "\r\n" + kDeletePrompt +
                                  removeQuestion(c.description) + kDeletedMessage + kCommandPrompt + closing());
        EXPECT_EQ(host.read("PROT_R.DAT"), c.saved);
    }
}

TEST(DeleteCommand, OnlyAnAnswerThatBeginsWithNCancels) {
    struct Case {
        std::string answer;
        bool removes;
    };
    const Case cases[] = {
        {"n", false}, {"N", false}, {"no", false}, {"Nonsense", false},
        {"y", true},  {"Y", true},  {"x", true},   {" n", true},  {"1", true}, {"yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.answer + "\"");
        HostFolder host;
        host.write("PROT_R.DAT", kFourEntries);
        const RunResult run = runEditor(host, {.input = crlf({"r", "d", "3", c.answer, "s", "q"})});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                                  removeQuestion("Charlie") + (c.removes ? kDeletedMessage : "") + kCommandPrompt +
                                  closing());
        EXPECT_EQ(host.read("PROT_R.DAT"), c.removes ? kEntryA + kEntryB + kEntryD : kFourEntries);
    }
}

TEST(DeleteCommand, EmptyConfirmationLineConfirmsAndTakesTheNextLineAlong) {
    HostFolder host;
    host.write("PROT_R.DAT", kFourEntries);
    // The CR of the empty line is the answer; the "l" behind it is discarded.
    const RunResult run = runEditor(host, {.input = crlf({"r", "d", "2", "", "l", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion("Bravo") + kDeletedMessage + kCommandPrompt + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), kEntryA + kEntryC + kEntryD);
}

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
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                              removeQuestion("Alpha") + kDeletedMessage + kCommandPrompt + "\r\n" + kListHeader +
                              " 1    B   " + std::string(25, ' ') + "Bravo B.EXE b\r\n" + " 2    C   " +
                              std::string(23, ' ') + "Charlie C.EXE c\r\n" + " 3    D   " + std::string(25, ' ') +
                              "Delta D.EXE d\r\n\r\n" + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), kFourEntries);
}

TEST(DeleteCommand, NumberAnswerThatIsNoNumberStopsTheRunWith106) {
    for (const char* answer : {"12abc", "abc", "1.5", "-", "$"}) {
        SCOPED_TRACE(answer);
        HostFolder host;
        host.write("PROT_R.DAT", kFourEntries);
        const RunResult run = runEditor(host, {.input = crlf({"r", "d", "1", "y", "d", answer, "s", "q"})});
        EXPECT_EQ(run.exitStatus, 106);
        EXPECT_TRUE(outputThenReport(run.output,
                                   opening("PROT_R.DAT", 4) + kCommandPrompt + "\r\n" + kDeletePrompt +
                                       removeQuestion("Alpha") + kDeletedMessage + kCommandPrompt + "\r\n" +
                                       kDeletePrompt,
                                   106));
        EXPECT_EQ(host.read("PROT_R.DAT"), kFourEntries);
    }
}
