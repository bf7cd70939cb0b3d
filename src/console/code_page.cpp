#include "console/code_page.h"

namespace console {
namespace {

// The Unicode code points of code page 437's bytes 128 to 255.
constexpr uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint8_t codePageByteOf(uint32_t codePoint) {
    uint8_t byte = kUnknownCharacter;
    findCodePageByte(codePoint, byte);
    return byte;
}

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// How a character that begins with `lead` goes on: the number of bytes that
// follow it and the range its first following byte must lie in (which rules
// out overlong forms, surrogates and code points past U+10FFFF). 0 following
// bytes for a byte that begins no character.
struct Sequence {
    int following;
    uint8_t secondLow;
    uint8_t secondHigh;
};

Sequence sequenceOf(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

uint32_t leadBits(uint8_t lead, int following) {
    static constexpr uint8_t kMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    return lead & kMask[following];
}

// How many bytes of the character that begins at bytes[0] (a lead byte of
// `sequence`) are well formed, the lead included: 1 + sequence.following for
// a whole character, fewer where a byte does not fit or `count` runs out.
// The code point of those bytes goes to `codePoint`.
int wellFormedBytes(const uint8_t* bytes, int count, const Sequence& sequence, uint32_t& codePoint) {
    codePoint = leadBits(bytes[0], sequence.following);
    int taken = 1;
    for (; taken <= sequence.following && taken < count; ++taken) {
        const uint8_t next = bytes[taken];
        const bool fits = taken == 1 ? (next >= sequence.secondLow && next <= sequence.secondHigh)
                                     : isContinuation(next);
        if (!fits) break;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return taken;
}

}  // namespace

int encodeUtf8(const uint8_t* bytes, int count, uint8_t* utf8) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte < 0x80) {
            utf8[n++] = byte;
            continue;
        }
        const uint16_t codePoint = kUpperHalf[byte - 0x80];
        if (codePoint < 0x800) {
            utf8[n++] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        } else {
            utf8[n++] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
            utf8[n++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        }
        utf8[n++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    }
    return n;
}

Utf8Decoded decodeUtf8(uint8_t* bytes, int count) {
    int read = 0;
    int written = 0;  // never past `read`: each byte written uses up one read at least
    while (read < count) {
        const uint8_t lead = bytes[read];
        if (lead < 0x80) {
            bytes[written++] = lead;
            ++read;
            continue;
        }
        const Sequence sequence = sequenceOf(lead);
        uint32_t codePoint = 0;
        const int taken = sequence.following == 0 ? 1 : wellFormedBytes(bytes + read, count - read, sequence, codePoint);
        const bool whole = sequence.following > 0 && taken == 1 + sequence.following;
        if (!whole && sequence.following > 0 && read + taken == count) return {written, count - read};  // the rest comes later
        // A piece that breaks off is one "?"; the byte that broke it begins anew.
        bytes[written++] = whole ? codePageByteOf(codePoint) : kUnknownCharacter;
        read += taken;
    }
    return {written, 0};
}

int utf8FollowingBytes(uint8_t lead) {
    if (lead < 0x80) return 0;
    const int following = sequenceOf(lead).following;
    return following == 0 ? -1 : following;
}

bool decodeUtf8Character(const uint8_t* bytes, int count, uint32_t& codePoint) {
    if (count < 1) return false;
    if (bytes[0] < 0x80) {
        codePoint = bytes[0];
        return count == 1;
    }
    const Sequence sequence = sequenceOf(bytes[0]);
    if (sequence.following == 0 || count != 1 + sequence.following) return false;
    return wellFormedBytes(bytes, count, sequence, codePoint) == count;
}

bool findCodePageByte(uint32_t codePoint, uint8_t& byte) {
    if (codePoint < 0x80) {
        byte = static_cast<uint8_t>(codePoint);
        return true;
    }
    for (int i = 0; i < 128; ++i) {
        if (kUpperHalf[i] == codePoint) {
            byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace console
