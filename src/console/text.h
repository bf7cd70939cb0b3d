// A text: a length and room for a fixed number of characters, each one byte
// of code page 437. In a protocol record a text is its length byte followed
// by its whole room, so the struct has no padding.
#pragma once

#include <cstdint>
#include <cstring>

namespace console {

template <int Capacity>
struct Text {
    static_assert(Capacity > 0 && Capacity <= 255);

    uint8_t length;
    uint8_t chars[Capacity];
};

// Stores the first `capacity` characters of `source`, silently cut, and
// zeros the room past the stored length.
template <int Capacity>
void assignText(Text<Capacity>& text, const uint8_t* source, int sourceLength) {
    const int kept = sourceLength < Capacity ? (sourceLength < 0 ? 0 : sourceLength) : Capacity;
    memcpy(text.chars, source, static_cast<size_t>(kept));
    memset(text.chars + kept, 0, static_cast<size_t>(Capacity - kept));
    text.length = static_cast<uint8_t>(kept);
}

// "a" to "z" become "A" to "Z"; every other code stays as it is.
constexpr uint8_t upCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace console
