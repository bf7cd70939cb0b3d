// The three kinds of answer, read from a pipe: what each takes of its line,
// what it leaves for the next answer, and the end of input.
#include "console/answers.h"

#include <gtest/gtest.h>

#include <string>

#include "console/pending_error.h"
#include "console/streams.h"
#include "support/console_pipes.h"

using namespace console;

namespace {

class Answers : public ConsolePipes {};

std::string answerText() {
    const Text<kAnswerCapacity>& answer = answerBuffer();
    return std::string(reinterpret_cast<const char*>(answer.chars), answer.length);
}

std::string textAnswer() {
    readTextAnswer();
    return answerText();
}

struct NumberCase {
    std::string input;
    int16_t answer;
};

using ::testing::ExitedWithCode;

const char kBadNumberReport[] = "Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.";

}  // namespace

TEST_F(Answers, CharAnswerIsTheFirstCharacterAndTheRestOfTheLineGoes) {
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
    EXPECT_EQ(readCharAnswer(), '\r');
    EXPECT_EQ(readCharAnswer(), 'S');
}

TEST_F(Answers, AtTheEndOfInputEveryAnswerIsEmptyAndNoErrorIsLeft) {
    giveInput("x");  // a last line with no line end
    EXPECT_EQ(readCharAnswer(), 'x');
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
    EXPECT_EQ(textAnswer(), std::string(80, 'a'));
    EXPECT_EQ(textAnswer(), "next");
}

TEST_F(Answers, LineFeedAloneEndsNoLine) {
    giveInput("ab\ncd\r\nef\r\n");
    EXPECT_EQ(textAnswer(), "ab\ncd");
    EXPECT_EQ(textAnswer(), "ef");
}

TEST_F(Answers, CarriageReturnAloneEndsALine) {
    giveInput("ab\rcd\r\n\r\rx\r\n");
    EXPECT_EQ(textAnswer(), "ab");
    EXPECT_EQ(textAnswer(), "cd");
    EXPECT_EQ(textAnswer(), "");
    EXPECT_EQ(textAnswer(), "");
    EXPECT_EQ(readCharAnswer(), 'x');
}

TEST_F(Answers, EveryOtherCodeIsAnOrdinaryCharacter) {
    giveInput("\t\x01\x84\xc4\xff end\r\n");
    EXPECT_EQ(textAnswer(), "\t\x01\x84\xc4\xff end");
}

TEST_F(Answers, StoredEndOfInputMarkEndsTheLine) {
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
    EXPECT_EQ(answerBuffer().chars[0], 'K');
}

TEST_F(Answers, NumberAnswerTakesTheFirstTokenAndItsLowSixteenBits) {
    const NumberCase cases[] = {
        {"  42\r\n", 42},
        {"\r\n\r\n7\r\n", 7},  // empty lines are skipped like blanks
        {"\t 9\r\n", 9},
        {"12 34\r\n", 12},
        {"+7\r\n", 7},
        {"-5\r\n", -5},
        {"$1F\r\n", 31},
        {"$1f\r\n", 31},
        {"007\r\n", 7},
        {"0\r\n", 0},
        {"32767\r\n", 32767},
        {"32768\r\n", -32768},
        {"40000\r\n", -25536},
        {"65536\r\n", 0},
        {"65537\r\n", 1},
        {"70000\r\n", 4464},
        {"2147483647\r\n", -1},
        {"$FFFFFFFF\r\n", -1},
        {"-$10\r\n", -16},
        // Of a longer token only 32 bytes count: these zeros take them all.
        {std::string(31, '0') + "7\r\n", 7},
        {std::string(32, '0') + "7\r\n", 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        giveInput(c.input + "next\r\n");
        EXPECT_EQ(readNumberAnswer(), c.answer);
        EXPECT_EQ(takeIoResult(), 0);
        EXPECT_EQ(textAnswer(), "next");  // the rest of the answer's line is gone
    }
}

TEST_F(Answers, NumberAnswerLineEndsAtCarriageReturnAlone) {
    giveInput("3\r4\r\n");
    EXPECT_EQ(readNumberAnswer(), 3);
    EXPECT_EQ(readNumberAnswer(), 4);
}

using AnswersDeathTest = Answers;

TEST_F(AnswersDeathTest, NumberAnswerThatIsNoNumberEndsTheRunWith106) {
    const std::string cases[] = {"12abc", "abc", "-", "$", "1.5", "1,000", "2147483648", "-2147483648", "  x7"};
    for (const std::string& line : cases) {
        SCOPED_TRACE("input \"" + line + "\"");
        giveInput(line + "\r\n");
        EXPECT_EXIT(
            {
                reportToStandardError();
                readNumberAnswer();
            },
            ExitedWithCode(106), kBadNumberReport);
    }
}

TEST_F(Answers, ReadsYieldNothingWhileAnErrorIsPendingAndTakeNoInput) {
    giveInput("answer\r\n12\r\n");
    noteIoError(162);
    EXPECT_EQ(readChar(), kEndOfInputMark);
    Text<10> text{};
    text.length = 3;
    readText(text);
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(readNumber(), 0);
    skipLine();
    EXPECT_EQ(takeIoResult(), 162);

    // Nothing of the input was taken meanwhile.
    EXPECT_EQ(textAnswer(), "answer");
    EXPECT_EQ(readNumberAnswer(), 12);
}

TEST_F(Answers, NumberReadLeavesBadNumberPendingAndYieldsZero) {
    giveInput("12abc\r\n");
    EXPECT_EQ(readNumber(), 0);
    EXPECT_EQ(takeIoResult(), 106);
}
