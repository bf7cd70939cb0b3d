// A through the real binary: the ruled dialog, the cutting of each answer to
// its field, the letter, and a full list.
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// The alphabet over and over, so that a text cut at the wrong place ends in a different letter: 30
// characters end in "d", 31 in "e".
std::string letters(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

using cases::operator<<;

// One Add: the four answers as typed, and the four fields that the saved record must then hold.
struct FieldCase {
    const char* name;
    std::string letter, description, program, command;  // the answers
    char storedLetter;
    std::string storedDescription, storedProgram, storedCommand;
};

// Has to stand before kFieldCases, which copies it while it is being set up: objects of one source
// file are initialised in the order they are defined.
const std::string kThirty = letters(30);
// The cases sit on both sides of each limit: 30 characters of description, 12 of program name, 59
// of command line. The last is 59 because a blank is put in front and counts towards the 60
// stored, so 60 typed characters lose their last one. That blank is added even to an empty answer
// or one that begins with blanks: "  %1" is stored with three. The letter is the answer's first
// character, with a to z raised to upper case; byte 0x84 stays as typed, although code page 437
// has a capital for it.
const FieldCase kFieldCases[] = {
    {"AnswersThatFit", "k", "Kermit", "KERMIT.EXE", "-r %3", 'K', "Kermit", "KERMIT.EXE", " -r %3"},
    {"DescriptionOf30", "k", kThirty, "K.EXE", "x", 'K', kThirty, "K.EXE", " x"},
    {"DescriptionOf31", "k", kThirty + "Z", "K.EXE", "x", 'K', kThirty, "K.EXE", " x"},
    {"ProgramNameOf12", "k", "K", "PROGRAM7.EXE", "x", 'K', "K", "PROGRAM7.EXE", " x"},
    {"ProgramNameOf13", "k", "K", "PROGRAM78.EXE", "x", 'K', "K", "PROGRAM78.EX", " x"},
    {"CommandLineOf59", "k", "K", "K.EXE", letters(59), 'K', "K", "K.EXE", " " + letters(59)},
    {"CommandLineOf60", "k", "K", "K.EXE", letters(60), 'K', "K", "K.EXE", " " + letters(59)},
    {"CommandLineOf61", "k", "K", "K.EXE", letters(61), 'K', "K", "K.EXE", " " + letters(59)},
    {"AnswerLinesOf100", letters(100), letters(100), letters(100), letters(100), 'A', kThirty, letters(12),
     " " + letters(59)},
    {"EmptyAnswers", "z", "", "", "", 'Z', "", "", " "},
    {"LetterOfSeveralCharacters", "zmodem", "Z", "Z.EXE", "", 'Z', "Z", "Z.EXE", " "},
    {"BlankLetter", " n", "B", "B.EXE", "", ' ', "B", "B.EXE", " "},
    {"DigitLetter", "7", "D", "D.EXE", "", '7', "D", "D.EXE", " "},
    {"CodePage437Letter", "\x84", "\x8e", "\x99.EXE", "\xc4", '\x84', "\x8e", "\x99.EXE", " \xc4"},
    {"BlanksKept", "q", "  two blanks", " P.EXE", "  %1", 'Q', "  two blanks", " P.EXE", "   %1"},
};

}  // namespace

class AddCommandFields : public testing::TestWithParam<FieldCase> {};

// The folder starts empty, so choosing r brings a list that already holds the default record; the
// new entry is therefore number 2 and lies behind that record in the file.
TEST_P(AddCommandFields, CutsEachAnswerToItsField) {
    const FieldCase& c = GetParam();
    HostFolder host;
    const RunResult run =
        runEditor(host, {.input = crlf({"r", "a", c.letter, c.description, c.program, c.command, "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // The expected dialogue is built from the cut description and program name, not from the typed
    // answers, so a cut that reached the file alone would fail here.
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + kCommandPrompt +
                              addDialogue(2, c.storedDescription, c.storedProgram) + kCommandPrompt + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"),
              defaultRecord() + record(c.storedLetter, c.storedDescription, c.storedProgram, c.storedCommand));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddCommandFields, testing::ValuesIn(kFieldCases), CaseName());

namespace {

using cases::operator<<;

// 0 is a file that exists and is empty: it stays an empty list and gets no default record, so the
// new entry is number 1. 119 is the highest count that still leaves room, its new entry being
// number 120.
struct CountCase {
    const char* name;
    int count;  // entries before the Add
};

}  // namespace

class AddCommandNumber : public testing::TestWithParam<CountCase> {};

TEST_P(AddCommandNumber, AnnouncesTheNumberTheEntryWillHave) {
    const int count = GetParam().count;
    HostFolder host;
    // Written before the run, so that the editor finds the list instead of making one.
    host.write("PROT_U.DAT", numberedRecords(count));
    const RunResult run = runEditor(host, {.input = crlf({"u", "a", "n", "New", "N.EXE", "%3", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_U.DAT", count) + kCommandPrompt + addDialogue(count + 1, "New", "N.EXE") +
                              kCommandPrompt + closing());
    // The earlier records must come back byte for byte, with the new one behind them.
    EXPECT_EQ(host.read("PROT_U.DAT"), numberedRecords(count) + record('N', "New", "N.EXE", " %3"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddCommandNumber,
                         testing::Values(CountCase{"EmptyList", 0}, CountCase{"OneEntry", 1},
                                         CountCase{"NineEntries", 9}, CountCase{"NinetyNineEntries", 99},
                                         CountCase{"OneHundredAndNineteenEntries", 119}),
                         CaseName());

namespace {

// A whole session's input and the whole file it must leave behind; the letters of the entries in
// it depend on the answers that came before.
struct LetterCase {
    const char* name;
    std::string input;
    std::string saved;
};

// The buffer keeps an answer as it was typed, without the blank that is stored in front of a
// command line: after "recv %3" an empty letter becomes R, not a blank. The choices r and a that
// come before the first Add leave no trace in it, or the first case would not store a blank. In
// the last case the command line was empty, so the program name "kermit.exe" is still there and
// gives K.
const LetterCase kLetterCases[] = {
    // Before any text answer of the run, the answer buffer holds blanks.
    {"FirstAnswerOfTheRun", crlf({"r", "a", "", "Blank", "B.EXE", "b", "s", "q"}),
     defaultRecord() + record(' ', "Blank", "B.EXE", " b")},
    // Afterwards the latest non-empty answer is the former Add's command line.
    {"AfterAnAdd", crlf({"r", "a", "k", "Kermit", "K.EXE", "recv %3", "a", "", "Second", "S.EXE", "", "s", "q"}),
     defaultRecord() + record('K', "Kermit", "K.EXE", " recv %3") + record('R', "Second", "S.EXE", " ")},
    // An empty answer leaves the buffer's first character alone.
    {"AfterAnAddWithAnEmptyCommandLine", crlf({"r", "a", "k", "Kermit", "kermit.exe", "", "a", "", "", "", "", "s", "q"}),
     defaultRecord() + record('K', "Kermit", "kermit.exe", " ") + record('K', "", "", " ")},
};

}  // namespace

class AddCommandEmptyLetter : public testing::TestWithParam<LetterCase> {};

// Only the saved file is compared, since it holds the letter taken for each entry.
TEST_P(AddCommandEmptyLetter, TakesTheFirstCharacterOfTheLatestTextAnswer) {
    const LetterCase& c = GetParam();
    HostFolder host;
    const RunResult run = runEditor(host, {.input = c.input});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddCommandEmptyLetter, testing::ValuesIn(kLetterCases), CaseName());

TEST(AddCommand, AnswersAfterTheEndOfInputAreEmptyAndTheDialogRunsToItsEnd) {
    HostFolder host;
    // The input stops behind the letter, so the description, the program name and the command line
    // all meet its end. The run must still finish with status 0 instead of waiting or failing.
    const RunResult run = runEditor(host, {.input = crlf({"r", "a", "k"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + kCommandPrompt + addDialogue(2, "", "") + closing());
    // The default record is there without any s: it was written when the missing file was made,
    // not by a save.
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());  // never saved
}

TEST(AddCommand, AddThenQuitLeavesTheFileAsItWas) {
    HostFolder host;
    // l comes before q to show that the entry did reach the list in memory; without an s it must
    // not reach the file.
    const RunResult run = runEditor(host, {.input = crlf({"r", "a", "x", "X", "X.EXE", "x", "l", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // Descriptions are set to the right in 30 columns: 29 blanks stand before the one-letter "X".
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + kCommandPrompt + addDialogue(2, "X", "X.EXE") + kCommandPrompt +
                              "\r\n" + kListHeader +
                              " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3\r\n" +
                              " 2    X   " + std::string(29, ' ') + "X X.EXE x\r\n\r\n" + closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

// The answers after A would be a new entry's; the full list asks none, so
// they come to the command prompt, where they are no commands.
TEST(AddCommand, FullListAsksNothingAndChangesNothing) {
    HostFolder host;
    host.write("PROT_R.DAT", numberedRecords(120));
    const RunResult run = runEditor(host, {.input = crlf({"r", "a", "x", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    // The commands a, x and s each come at a prompt of their own. Only a draws a message; x is
    // passed over, and s saves the same 120 records again.
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 120) + kCommandPrompt +
                              "\r\nThe list is full: it holds 120 entries.\r\n" + kCommandPrompt + kCommandPrompt +
                              closing());
    EXPECT_EQ(host.read("PROT_R.DAT"), numberedRecords(120));
}
