#include "console/number_text.h"

namespace console {
namespace {

int digitValue(uint8_t c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool textToNumber(const uint8_t* chars, int length, int32_t& value) {
    int next = 0;
    bool negative = false;
    if (next < length && (chars[next] == '+' || chars[next] == '-')) {
        negative = chars[next] == '-';
        ++next;
    }
    int base = 10;
    if (next < length && chars[next] == '$') {
        base = 16;
        ++next;
    }
    // A decimal magnitude may reach 2^31 - 1; a hexadecimal one any 32-bit pattern.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFu : 0x7FFFFFFFu;
    uint64_t magnitude = 0;
    const int firstDigit = next;
    for (int digit; next < length && (digit = digitValue(chars[next], base)) >= 0; ++next) {
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > limit) return false;
    }
    if (next == firstDigit || next != length) return false;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

int numberToText(int32_t value, uint8_t (&text)[kNumberTextCapacity]) {
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint8_t digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) text[length++] = '-';
    while (count > 0) text[length++] = digits[--count];
    return length;
}

}  // namespace console
