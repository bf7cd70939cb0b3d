// Whole numbers to and from their decimal (or "$" hexadecimal) text.
#pragma once

#include <cstdint>

namespace console {

// Converts a token: an optional "+" or "-", then decimal digits, or "$" and
// hexadecimal digits. False when the token is no number or does not fit.
bool textToNumber(const uint8_t* chars, int length, int32_t& value);

// The most digits formatDigits writes: those of the largest 64-bit number.
constexpr int kMaxDigits = 20;

// The digits of `value` in `base` (10, or 16 with upper-case letters), at
// least `minDigits` of them with zeros in front, into `digits`; returns how
// many it wrote. Every number the editor writes is made here.
int formatDigits(uint64_t value, unsigned base, int minDigits, uint8_t* digits);

constexpr int kNumberTextCapacity = 11;

// The decimal text of `value`, "-" first when negative; returns its length.
int numberToText(int32_t value, uint8_t (&text)[kNumberTextCapacity]);

}  // namespace console
