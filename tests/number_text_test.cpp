/*
 * Checks that textToNumber accepts the decimal token 42 and stores its value, given as raw bytes
 * and a length.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool convert(const std::string& token, int32_t& value) {
    return textToNumber(reinterpret_cast<const uint8_t*>(token.data()), static_cast<int>(token.size()), value);
}

}  // namespace

TEST(TextToNumber, Placeholder) {
    int32_t v = 0;
    EXPECT_TRUE(convert("42", v));
    EXPECT_EQ(v, 42);
}
