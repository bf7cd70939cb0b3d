// Sixteen bytes at a time: which bytes of entry text a line holds as they
// are. Nearly every byte of a list is plain, so export and import move plain
// text a chunk at a time and look at the rare other bytes one by one; a byte
// at a time, a list of 120 entries would cost more than a whole dialogue
// session.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store {

constexpr int kChunkBytes = 16;

// A byte that a line holds as it is: printable ASCII, backslash excepted.
// Any other byte is escaped, or is a character of UTF-8, or ends a field.
inline bool isPlainByte(uint8_t byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }

// Bit i set where bytes[i] is not plain, for i from 0 to 15.
inline uint32_t specialBits(const uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // A signed comparison: bytes of 128 and up are negative, below 0x20 too.
    const __m128i control = _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20));
    const __m128i del = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x7F));
    const __m128i backslash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, del), backslash)));
#else
    uint32_t bits = 0;
    for (int i = 0; i < kChunkBytes; ++i) bits |= isPlainByte(bytes[i]) ? 0u : 1u << i;
    return bits;
#endif
}

// Bit i set where bytes[i], for i from 0 to 15, may end a field or begin
// an escape or a character of UTF-8: every byte below 32 (TAB and LF among
// them), backslash, and 128 and up. A line in which a control character
// other than TAB and LF is marked so is read a byte at a time.
inline uint32_t fieldBreakBits(const uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // A signed comparison: bytes of 128 and up are negative, below 0x20 too.
    const __m128i control = _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20));
    const __m128i backslash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(control, backslash)));
#else
    uint32_t bits = 0;
    for (int i = 0; i < kChunkBytes; ++i) bits |= (bytes[i] < 0x20 || bytes[i] == '\\' || bytes[i] >= 0x80) ? 1u << i : 0u;
    return bits;
#endif
}

// fieldBreakBits of the 64 bytes from `bytes`, bit i for bytes[i].
inline uint64_t fieldBreakBitsOf64(const uint8_t* bytes) {
    return uint64_t{fieldBreakBits(bytes)} | uint64_t{fieldBreakBits(bytes + kChunkBytes)} << 16 |
           uint64_t{fieldBreakBits(bytes + 2 * kChunkBytes)} << 32 |
           uint64_t{fieldBreakBits(bytes + 3 * kChunkBytes)} << 48;
}

// Bits 0 to n - 1 of a chunk's bits: its first n bytes (none for n below 1,
// all 16 from 16 on).
inline uint32_t firstBytesBits(int64_t n) {
    if (n <= 0) return 0;
    return n >= kChunkBytes ? 0xFFFFu : (1u << n) - 1;
}

// Copies `Chunks` whole chunks from `from` to `to`, with the bytes from
// place `length` on (0 to 127) made zero.
template <int Chunks>
inline void copyChunksUpTo(uint8_t* to, const uint8_t* from, int length) {
    typedef int8_t Chunk __attribute__((vector_size(kChunkBytes)));
    static_assert(Chunks * kChunkBytes <= 128, "places are signed bytes");
    constexpr Chunk kPlaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Chunk kept;  // `length` in every byte
    memset(&kept, length, sizeof kept);
    for (int i = 0; i < Chunks; ++i) {
        Chunk chunk;
        memcpy(&chunk, from + i * kChunkBytes, sizeof chunk);
        chunk &= (kPlaces + static_cast<int8_t>(i * kChunkBytes)) < kept;  // all ones before place `length`
        memcpy(to + i * kChunkBytes, &chunk, sizeof chunk);
    }
}

}  // namespace store
