/*
 * Checks the conversion between text and signed 32-bit numbers in both directions. Tables of
 * tokens feed three parameterized suites: forms that are read, tokens that are refused, and
 * numbers written as text. The two directions are not mirror images, so each has its own table:
 * INT32_MIN is written as -2147483648, yet that same text is refused when read.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/case_name.h"

using namespace console;

namespace {

// The length is passed explicitly, so an empty token arrives as length 0 and not as a missing
// string.
bool convert(const std::string& token, int32_t& value) {
    return textToNumber(reinterpret_cast<const uint8_t*>(token.data()), static_cast<int>(token.size()), value);
}

using cases::operator<<;

struct Conversion {
    std::string name;
    std::string token;
    int32_t value;
};

Conversion conversion(const std::string& token, int32_t value) { return {cases::spelled(token), token, value}; }

struct Token {
    std::string name;
    std::string token;
};

Token token(const std::string& text) { return {cases::spelled(text), text}; }

// The string is built from the returned length, so no terminating null is needed. The longest
// result is -2147483648, 11 characters with its sign, and the capacity has to cover it.
std::string textOf(int32_t value) {
    uint8_t text[kNumberTextCapacity];
    const int length = numberToText(value, text);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

// Hexadecimal covers all 32 bits and is taken as two's complement, while decimal stops at
// 2147483647. The sign is applied after that: $FFFFFFFF is -1, so -$FFFFFFFF is 1.
const Conversion kForms[] = {
    conversion("0", 0),
    conversion("42", 42),
    conversion("+7", 7),
    conversion("-5", -5),
    conversion("-0", 0),
    conversion("007", 7),
    conversion("$1F", 31),
    conversion("$1f", 31),
    conversion("$aBc", 0xABC),
    conversion("$0010", 16),
    conversion("-$10", -16),
    conversion("+$10", 16),
    conversion("2147483647", 2147483647),
    conversion("-2147483647", -2147483647),
    conversion("$7FFFFFFF", 2147483647),
    conversion("$80000000", INT32_MIN),
    conversion("$FFFFFFFF", -1),
    conversion("-$FFFFFFFF", 1),
    // Leading zeros count for nothing, however many.
    conversion("000000000000000000002147483647", 2147483647),
    conversion("$0000000000000000FFFFFFFF", -1),
};

}  // namespace

class TextToNumberForms : public testing::TestWithParam<Conversion> {};

TEST_P(TextToNumberForms, TakesEveryFormOfNumber) {
    const Conversion& c = GetParam();
    // No row expects this start value, so a conversion that returns true without storing a result
    // fails the comparison below.
    int32_t value = 12345;
    EXPECT_TRUE(convert(c.token, value));
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(TextToNumber, TextToNumberForms, testing::ValuesIn(kForms), CaseName());

namespace {

const Token kNoNumbers[] = {
    token(""),            // nothing at all
    token("-"),           // a sign alone
    token("+"),
    token("$"),           // a hexadecimal mark alone
    token("-$"),
    token("12abc"),       // characters behind the digits
    token("1.5"),
    token("1,000"),
    token("abc"),         // no digits
    token("$G"),
    token("--5"),         // one sign only
    token("+-5"),
    token("$-5"),         // the sign goes before the "$"
    token("$$1"),
    token("5-"),
    token("1$"),
    token("2147483648"),  // beyond the decimal limit
    token("-2147483648"), // the limit holds for the magnitude, with or without a sign
    token("99999999999"),
    token("$100000000"),  // beyond 32 bits
    token("$FFFFFFFFF"),
};

}  // namespace

class TextToNumberRefusals : public testing::TestWithParam<Token> {};

// Only the return value counts here; what a refused token leaves in value is not checked.
TEST_P(TextToNumberRefusals, RefusesWhatIsNoNumber) {
    int32_t value = 0;
    EXPECT_FALSE(convert(GetParam().token, value));
}

INSTANTIATE_TEST_SUITE_P(TextToNumber, TextToNumberRefusals, testing::ValuesIn(kNoNumbers), CaseName());

namespace {

// Here the value is the input and the token the expected text, the reverse of the table of forms.
// The last row matters because 2147483648 does not fit in int32_t, so the number cannot simply be
// negated before its digits are taken.
const Conversion kTexts[] = {
    conversion("0", 0),
    conversion("5", 5),
    conversion("120", 120),
    conversion("-7", -7),
    conversion("-1", -1),
    conversion("32767", 32767),
    conversion("-32768", -32768),
    conversion("2147483647", 2147483647),
    conversion("-2147483648", INT32_MIN),  // all ten digits of the smallest number
};

}  // namespace

class NumberToTextDecimal : public testing::TestWithParam<Conversion> {};

TEST_P(NumberToTextDecimal, WritesDecimalWithASignWhenNegative) {
    EXPECT_EQ(textOf(GetParam().value), GetParam().token);
}

INSTANTIATE_TEST_SUITE_P(NumberToText, NumberToTextDecimal, testing::ValuesIn(kTexts), CaseName());
