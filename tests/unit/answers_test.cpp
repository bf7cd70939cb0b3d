// The three kinds of answer, read from a pipe: what each takes of its line,
// what it leaves for the next answer, and the end of input.
#include "console/answers.h"

#include <gtest/gtest.h>

#include <string>

#include "console/pending_error.h"
#include "console/streams.h"
#include "support/case_name.h"
#include "support/console_pipes.h"

using namespace console;

namespace {

class Answers : public ConsolePipes {};

// Takes exactly `length` characters of the shared answer buffer, because what lies beyond them may
// be left from an earlier answer.
std::string answerText() {
    const Text<kAnswerCapacity>& answer = answerBuffer();
    return std::string(reinterpret_cast<const char*>(answer.chars), answer.length);
}

// Hands back a copy, so a later answer that overwrites the shared buffer does not change a result
// already taken.
std::string textAnswer() {
    readTextAnswer();
    return answerText();
}

using cases::operator<<;

struct NumberCase {
    std::string name;
    std::string input;
    // What is left of the number in 16 signed bits, which for large input differs from the number
    // typed.
    int16_t answer;
};

NumberCase numberCase(const std::string& input, int16_t answer) { return {cases::spelled(input), input, answer}; }

struct LineCase {
    std::string name;
    // Without its line end, which the test adds.
    std::string line;
};

using ::testing::ExitedWithCode;

// The four-digit hexadecimal halves of the address are matched by form only, so the report may
// come from any place in the program.
const char kBadNumberReport[] = "Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.";

}  // namespace

TEST_F(Answers, CharAnswerIsTheFirstCharacterAndTheRestOfTheLineGoes) {
    // The first answer takes the q and drops "uit" with its line end; the second takes the blank
    // and drops the x.
    giveInput("quit\r\n x\r\nL\r\n");
    EXPECT_EQ(readCharAnswer(), 'q');
    EXPECT_EQ(readCharAnswer(), ' ');  // no blanks are skipped
    EXPECT_EQ(readCharAnswer(), 'L');
    EXPECT_EQ(readCharAnswer(), kEndOfInputMark);
}

TEST_F(Answers, CharAnswerOfAnEmptyLineIsCarriageReturnAndTakesTheNextLineAlong) {
    // The CR is the answer, so the discarding runs on through the next line:
    // the L is lost.
    giveInput("\r\nL\r\nS\r\n");
    // After the CR, the discarding takes the LF, the L and the next line end, so S is the first
    // character left.
    EXPECT_EQ(readCharAnswer(), '\r');
    EXPECT_EQ(readCharAnswer(), 'S');
}

TEST_F(Answers, AtTheEndOfInputEveryAnswerIsEmptyAndNoErrorIsLeft) {
    giveInput("x");  // a last line with no line end
    EXPECT_EQ(readCharAnswer(), 'x');
    // Several rounds show that the end of input lasts: no kind of answer uses it up for the next.
    // A number answer yields 0 here, where a line without a number would end the run.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readCharAnswer(), kEndOfInputMark);
        EXPECT_EQ(textAnswer(), "");
        EXPECT_EQ(readNumberAnswer(), 0);
    }
    EXPECT_EQ(takeIoResult(), 0);
}

TEST_F(Answers, TextAnswerTakesTheLineUpToItsCarriageReturn) {
    giveInput("  two blanks kept\r\n\r\nafter an empty line\r\nlast");
    EXPECT_EQ(textAnswer(), "  two blanks kept");
    EXPECT_EQ(textAnswer(), "");  // an empty line leaves the next line alone
    EXPECT_EQ(textAnswer(), "after an empty line");
    EXPECT_EQ(textAnswer(), "last");
    EXPECT_EQ(textAnswer(), "");
}

TEST_F(Answers, TextAnswerKeepsEightyCharactersOfALongLine) {
    const std::string line = std::string(80, 'a') + std::string(20, 'b');
    giveInput(line + "\r\nnext\r\n");
    // The 20 characters over the limit are dropped with the line; if they stayed unread, they
    // would be the next answer.
    EXPECT_EQ(textAnswer(), std::string(80, 'a'));
    EXPECT_EQ(textAnswer(), "next");
}

TEST_F(Answers, LineFeedAloneEndsNoLine) {
    giveInput("ab\ncd\r\nef\r\n");
    // The LF between b and c is kept as a character, while the one after the CR belongs to the
    // line end and does not turn up before "ef".
    EXPECT_EQ(textAnswer(), "ab\ncd");
    EXPECT_EQ(textAnswer(), "ef");
}

TEST_F(Answers, CarriageReturnAloneEndsALine) {
    giveInput("ab\rcd\r\n\r\rx\r\n");
    // The line ends here are a lone CR, a CR with LF, and two lone CRs that make two empty lines.
    EXPECT_EQ(textAnswer(), "ab");
    EXPECT_EQ(textAnswer(), "cd");
    EXPECT_EQ(textAnswer(), "");
    EXPECT_EQ(textAnswer(), "");
    EXPECT_EQ(readCharAnswer(), 'x');
}

TEST_F(Answers, EveryOtherCodeIsAnOrdinaryCharacter) {
    // Codes from 0x80 up must not be taken as negative: 0xFF in a signed char equals -1, a common
    // sign for the end of a file, and would cut the line short.
    giveInput("\t\x01\x84\xc4\xff end\r\n");
    EXPECT_EQ(textAnswer(), "\t\x01\x84\xc4\xff end");
}

TEST_F(Answers, StoredEndOfInputMarkEndsTheLine) {
    // The literal is split because a hexadecimal escape takes every hexadecimal digit that
    // follows, and c and d are such digits.
    giveInput("ab\x1a" "cd\r\nx\r\n");
    EXPECT_EQ(textAnswer(), "ab");
    // The mark stays unread until a char answer takes it, with the rest of
    // its line.
    EXPECT_EQ(readCharAnswer(), kEndOfInputMark);
    EXPECT_EQ(readCharAnswer(), 'x');
}

TEST_F(Answers, EmptyTextAnswerLeavesTheFormerFirstCharacterInPlace) {
    giveInput("Kermit\r\n\r\n");
    EXPECT_EQ(textAnswer(), "Kermit");
    EXPECT_EQ(textAnswer(), "");
    // An empty answer sets the length to 0 but does not clear the characters, so code that looks
    // at the first one without checking the length sees the former answer.
    EXPECT_EQ(answerBuffer().chars[0], 'K');
}

namespace {

// Results above 32767 wrap round: 40000 - 65536 = -25536, and 70000 - 65536 = 4464. 2147483647 is
// 7FFFFFFF in hexadecimal, whose low half FFFF reads as -1. In the last row the 7 is the 33rd byte
// of its token and is not seen.
const NumberCase kNumberCases[] = {
    numberCase("  42\r\n", 42),
    numberCase("\r\n\r\n7\r\n", 7),  // empty lines are skipped like blanks
    numberCase("\t 9\r\n", 9),
    numberCase("12 34\r\n", 12),
    numberCase("+7\r\n", 7),
    numberCase("-5\r\n", -5),
    numberCase("$1F\r\n", 31),
    numberCase("$1f\r\n", 31),
    numberCase("007\r\n", 7),
    numberCase("0\r\n", 0),
    numberCase("32767\r\n", 32767),
    numberCase("32768\r\n", -32768),
    numberCase("40000\r\n", -25536),
    numberCase("65536\r\n", 0),
    numberCase("65537\r\n", 1),
    numberCase("70000\r\n", 4464),
    numberCase("2147483647\r\n", -1),
    numberCase("$FFFFFFFF\r\n", -1),
    numberCase("-$10\r\n", -16),
    // Of a longer token only 32 bytes count: these zeros take them all.
    numberCase(std::string(31, '0') + "7\r\n", 7),
    numberCase(std::string(32, '0') + "7\r\n", 0),
};

}  // namespace

class NumberAnswer : public Answers, public testing::WithParamInterface<NumberCase> {};

TEST_P(NumberAnswer, TakesTheFirstTokenAndItsLowSixteenBits) {
    const NumberCase& c = GetParam();
    // The added line shows where reading stopped: with "12 34" the 34 must be gone, not handed to
    // the next answer.
    giveInput(c.input + "next\r\n");
    EXPECT_EQ(readNumberAnswer(), c.answer);
    EXPECT_EQ(takeIoResult(), 0);
    EXPECT_EQ(textAnswer(), "next");  // the rest of the answer's line is gone
}

INSTANTIATE_TEST_SUITE_P(Answers, NumberAnswer, testing::ValuesIn(kNumberCases), CaseName());

TEST_F(Answers, NumberAnswerLineEndsAtCarriageReturnAlone) {
    // If the rest of the line were skipped up to an LF, the 4 would be lost with it.
    giveInput("3\r4\r\n");
    EXPECT_EQ(readNumberAnswer(), 3);
    EXPECT_EQ(readNumberAnswer(), 4);
}

using AnswersDeathTest = Answers;

// Googletest runs suites whose names end in DeathTest before the others, so the ending of this
// name matters.
class NoNumberAnswerDeathTest : public Answers, public testing::WithParamInterface<LineCase> {};

TEST_P(NoNumberAnswerDeathTest, EndsTheRunWith106) {
    giveInput(GetParam().line + "\r\n");
    // The block runs in a child process, so only that child ends. It has to send its report to
    // standard error, the stream that EXPECT_EXIT matches against the pattern.
    EXPECT_EXIT(
        {
            reportToStandardError();
            readNumberAnswer();
        },
        ExitedWithCode(106), kBadNumberReport);
}

namespace {

LineCase lineCase(const std::string& line) { return {cases::spelled(line), line}; }

}  // namespace

// A number with anything attached is refused whole, not read up to the first bad character.
// 2147483648 is one more than 32 signed bits hold; with a minus sign it is refused too, although
// that value would fit.
INSTANTIATE_TEST_SUITE_P(Answers, NoNumberAnswerDeathTest,
                         testing::Values(lineCase("12abc"), lineCase("abc"), lineCase("-"), lineCase("$"),
                                         lineCase("1.5"), lineCase("1,000"), lineCase("2147483648"),
                                         lineCase("-2147483648"), lineCase("  x7")),
                         CaseName());

TEST_F(Answers, ReadsYieldNothingWhileAnErrorIsPendingAndTakeNoInput) {
    giveInput("answer\r\n12\r\n");
    noteIoError(162);
    EXPECT_EQ(readChar(), kEndOfInputMark);
    Text<10> text{};
    // Set to a length other than 0, so that the check below proves the read emptied the text.
    text.length = 3;
    readText(text);
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(readNumber(), 0);
    skipLine();
    // Taking the result also clears it; until then the answers below would come back empty. The
    // reads in between have left the first error as it was.
    EXPECT_EQ(takeIoResult(), 162);

    // Nothing of the input was taken meanwhile.
    EXPECT_EQ(textAnswer(), "answer");
    EXPECT_EQ(readNumberAnswer(), 12);
}

// The plain read leaves the error to its caller and the run goes on, where readNumberAnswer ends
// the run with the same 106.
TEST_F(Answers, NumberReadLeavesBadNumberPendingAndYieldsZero) {
    giveInput("12abc\r\n");
    EXPECT_EQ(readNumber(), 0);
    EXPECT_EQ(takeIoResult(), 106);
}
