// Whole numbers to and from their decimal (or "$" hexadecimal) text.
#pragma once

#include <cstdint>

namespace console {

// Converts a token: an optional "+" or "-", then decimal digits, or "$" and
// hexadecimal digits. False when the token is no number or does not fit.
bool textToNumber(const uint8_t* chars, int length, int32_t& value);

constexpr int kNumberTextCapacity = 11;

// The decimal text of `value`, "-" first when negative; returns its length.
int numberToText(int32_t value, uint8_t (&text)[kNumberTextCapacity]);

}  // namespace console
