// Output fields: each value right-aligned in its width and never cut, line
// ends, and what a pending error does to a write statement.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "console/pending_error.h"
#include "console/streams.h"
#include "support/case_name.h"
#include "support/console_pipes.h"

using namespace console;

namespace {

using cases::operator<<;

struct FieldCase {
    const char* name;
    // A callable, so that one table can mix text, number and character writes, and a row can make
    // several calls.
    std::function<void()> write;
    std::string expected;
};

class OutputFields : public ConsolePipes {};

}  // namespace

namespace {

// The padding is the width less the length, and none when that is zero or negative. "DSZ External
// Zmodem" has 19 characters, so width 30 puts 11 spaces before it; the sign counts too, so -7 in
// width 4 gets two.
const FieldCase kFieldCases[] = {
    {"19CharacterTextInWidth30", [] { writeText("DSZ External Zmodem", 30); },
     "           DSZ External Zmodem"},
    {"30CharacterTextInWidth30", [] { writeText("123456789012345678901234567890", 30); },
     "123456789012345678901234567890"},
    {"TextLongerThanItsWidth", [] { writeText("DSZ.COM", 3); }, "DSZ.COM"},
    {"EmptyTextInWidth4", [] { writeText("", 4); }, "    "},
    {"TextInWidth0", [] { writeText(" port %1", 0); }, " port %1"},
    {"TextInANegativeWidth", [] { writeText("ab", -5); }, "ab"},
    {"5InWidth2", [] { writeNumber(5, 2); }, " 5"},
    {"10InWidth2", [] { writeNumber(10, 2); }, "10"},
    {"120InWidth2", [] { writeNumber(120, 2); }, "120"},
    {"Minus7InWidth0", [] { writeNumber(-7, 0); }, "-7"},
    {"Minus7InWidth4", [] { writeNumber(-7, 4); }, "  -7"},
    {"0InWidth0", [] { writeNumber(0, 0); }, "0"},
    {"SmallestNumber", [] { writeNumber(INT32_MIN, 0); }, "-2147483648"},
    {"CharacterInWidth0", [] { writeChar('Z', 0); }, "Z"},
    {"CharacterInWidth1", [] { writeChar('Z', 1); }, "Z"},
    {"CharacterInWidth3", [] { writeChar('Z', 3); }, "  Z"},
    {"CharacterInANegativeWidth", [] { writeChar('Z', -2); }, "Z"},
    {"CodePage437BytesPassUnchanged", [] { writeChar(196); writeText("\x01\xff\x1a"); },
     "\xc4\x01\xff\x1a"},
};

}  // namespace

class OutputField : public ConsolePipes, public testing::WithParamInterface<FieldCase> {};

TEST_P(OutputField, RightAlignsEachValueAndNeverCutsIt) {
    GetParam().write();
    // Text for a pipe is held until its statement ends, so without this call there would be
    // nothing to take yet.
    endWrite();
    EXPECT_EQ(takeOutput(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(OutputFields, OutputField, testing::ValuesIn(kFieldCases), CaseName());

// No endWrite is needed here: a line end also sends on what was collected before it.
TEST_F(OutputFields, LineEndIsCarriageReturnAndLineFeed) {
    writeText("Done");
    writeLineEnd();
    writeLineEnd();
    EXPECT_EQ(takeOutput(), "Done\r\n\r\n");
}

TEST_F(OutputFields, PromptReachesAPipeAtTheEndOfItsStatement) {
    writeText("Edit: ");
    EXPECT_EQ(takeOutput(), "");
    endWrite();
    EXPECT_EQ(takeOutput(), "Edit: ");
}

TEST_F(OutputFields, WriteStatementWritesNothingWhileAnErrorIsPending) {
    // The error stays pending through the whole statement, its line end included, until
    // takeIoResult hands back the 5 and clears it. The dropped text is not delivered later:
    // afterwards only "kept" arrives.
    noteIoError(5);
    writeText("lost", 10);
    writeNumber(42, 5);
    writeChar('x', 3);
    endWrite();
    writeLineEnd();
    EXPECT_EQ(takeOutput(), "");
    EXPECT_EQ(takeIoResult(), 5);

    writeText("kept");
    writeLineEnd();
    EXPECT_EQ(takeOutput(), "kept\r\n");
}

TEST(OutputToAFile, GoesInBlocksOf128BytesAndTheRestAtTheEnd) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    // Clears an error that an earlier test may have left pending, which would silence the writes
    // below.
    takeIoResult();
    openOutputStream(os::FileHandle{fd});
    // Only the first byte is 'x' and the other 47 are zero; they count all the same, because the
    // length is passed with the pointer.
    const uint8_t line[48] = {'x'};
    // Counts only the bytes that have reached the descriptor, not those still collected. Seeking
    // to the end leaves the offset where the next block belongs.
    auto size = [fd] { return lseek(fd, 0, SEEK_END); };

    writeText(line, sizeof line);
    writeLineEnd();  // 50 bytes collected
    EXPECT_EQ(size(), 0);
    writeText(line, sizeof line);
    writeLineEnd();  // 100
    EXPECT_EQ(size(), 0);
    writeText(line, sizeof line);
    writeLineEnd();  // 150: one block passed on
    EXPECT_EQ(size(), 128);
    // Unlike on a pipe, a line end does not send the text on. The block was full 28 bytes into the
    // third line, so 150 - 128 = 22 bytes wait for this call.
    flushOutputAtEnd();
    EXPECT_EQ(size(), 150);
    EXPECT_EQ(takeIoResult(), 0);
    fclose(file);
}
