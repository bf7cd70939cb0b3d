#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace console;

namespace {

bool convert(const std::string& token, int32_t& value) {
    return textToNumber(reinterpret_cast<const uint8_t*>(token.data()), static_cast<int>(token.size()), value);
}

struct Conversion {
    std::string token;
    int32_t value;
};

std::string textOf(int32_t value) {
    uint8_t text[kNumberTextCapacity];
    const int length = numberToText(value, text);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

}  // namespace

TEST(TextToNumber, TakesEveryFormOfNumber) {
    const Conversion cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-5", -5},
        {"-0", 0},
        {"007", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"$aBc", 0xABC},
        {"$0010", 16},
        {"-$10", -16},
        {"+$10", 16},
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        // Leading zeros count for nothing, however many.
        {"000000000000000000002147483647", 2147483647},
        {"$0000000000000000FFFFFFFF", -1},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE("token \"" + c.token + "\"");
        int32_t value = 12345;
        EXPECT_TRUE(convert(c.token, value));
        EXPECT_EQ(value, c.value);
    }
}

TEST(TextToNumber, RefusesWhatIsNoNumber) {
    const std::string cases[] = {
        "",            // nothing at all
        "-",           // a sign alone
        "+",
        "$",           // a hexadecimal mark alone
        "-$",
        "12abc",       // characters behind the digits
        "1.5",
        "1,000",
        "abc",         // no digits
        "$G",
        "--5",         // one sign only
        "+-5",
        "$-5",         // the sign goes before the "$"
        "$$1",
        "5-",
        "1$",
        "2147483648",  // beyond the decimal limit
        "-2147483648", // the limit holds for the magnitude, with or without a sign
        "99999999999",
        "$100000000",  // beyond 32 bits
        "$FFFFFFFFF",
    };
    for (const std::string& token : cases) {
        SCOPED_TRACE("token \"" + token + "\"");
        int32_t value = 0;
        EXPECT_FALSE(convert(token, value));
    }
}

TEST(NumberToText, WritesDecimalWithASignWhenNegative) {
    const Conversion cases[] = {
        {"0", 0},
        {"5", 5},
        {"120", 120},
        {"-7", -7},
        {"-1", -1},
        {"32767", 32767},
        {"-32768", -32768},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},  // all ten digits of the smallest number
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(textOf(c.value), c.token);
    }
}
