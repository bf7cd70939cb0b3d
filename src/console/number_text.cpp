/*
 * Converts integers to and from ASCII digits in buffers that the caller supplies. Parsing gathers
 * an unsigned magnitude and applies the sign last; formatting takes remainders, lowest digit
 * first, and turns them round.
 */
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
        // Checked after each digit, so the magnitude is below 2^32 before the next multiplication
        // and the 64-bit product cannot wrap, however long the token is.
        if (magnitude > limit) return false;
    }
    if (next == firstDigit || next != length) return false;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Unsigned negation wraps without overflow: "-$FFFFFFFF" gives 1, while "$FFFFFFFF" alone
    // gives -1.
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

int formatDigits(uint64_t value, unsigned base, int minDigits, uint8_t* digits) {
    uint8_t reversed[kMaxDigits];
    int count = 0;
    // The body runs once even for 0, which yields "0"; minDigits must not exceed kMaxDigits.
    do {
        reversed[count++] = static_cast<uint8_t>("0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0 || count < minDigits);
    for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    return count;
}

int numberToText(int32_t value, uint8_t (&text)[kNumberTextCapacity]) {
    // Negating as unsigned also covers -2147483648, whose magnitude has no int32_t; its text fills
    // all 11 bytes.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int length = 0;
    if (value < 0) text[length++] = '-';
    return length + formatDigits(magnitude, 10, 1, text + length);
}

}  // namespace console
