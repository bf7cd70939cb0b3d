// textToNumber over arbitrary tokens, against a conversion of its own made
// with the standard library, and numberToText back again.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/number_text.h"

using namespace console;

namespace {

// The token's value by the rules: a sign, "$" for hexadecimal, digits only;
// a decimal magnitude up to 2^31 - 1, a hexadecimal one up to 2^32 - 1.
bool expectedValue(const uint8_t* data, size_t size, int32_t& value) {
    const char* next = reinterpret_cast<const char*>(data);
    const char* end = next + size;
    bool negative = false;
    if (next < end && (*next == '+' || *next == '-')) negative = *next++ == '-';
    int base = 10;
    if (next < end && *next == '$') {
        base = 16;
        ++next;
    }
    if (next == end) return false;
    // from_chars takes letters of either case; it must not see a sign or a
    // blank of its own.
    for (const char* c = next; c < end; ++c) {
        const bool digit = (*c >= '0' && *c <= '9') ||
                           (base == 16 && ((*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F')));
        if (!digit) return false;
    }
    uint64_t magnitude = 0;
    const auto [stop, problem] = std::from_chars(next, end, magnitude, base);
    if (problem != std::errc() || stop != end) return false;
    if (magnitude > (base == 16 ? 0xFFFFFFFFull : 0x7FFFFFFFull)) return false;
    const uint32_t bits = negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(bits);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64) return 0;
    int32_t value = 0;
    const bool converted = textToNumber(data, static_cast<int>(size), value);
    int32_t expected = 0;
    const bool valid = expectedValue(data, size, expected);
    if (converted != valid) abort();
    if (converted && value != expected) abort();

    // Every number but the smallest comes back from its own text.
    if (converted && value != INT32_MIN) {
        uint8_t text[kNumberTextCapacity];
        const int length = numberToText(value, text);
        int32_t again = 0;
        if (length < 1 || length > kNumberTextCapacity || !textToNumber(text, length, again) || again != value) abort();
        if (text[0] == '0' && length > 1) abort();  // no leading zeros
    }
    return 0;
}
