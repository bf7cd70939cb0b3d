#include <cstring>

#include "console/code_page.h"
#include "store/entry_text.h"
#include "store/plain_chunks.h"

namespace store {

using namespace console;

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// TAB as \t, backslash as \\, every other byte below 32 and 127 as \xHH,
// bytes 128 to 255 as their glyphs in UTF-8.
uint8_t* appendSpecial(uint8_t byte, uint8_t* out) {
    if (byte >= 0x80) return out + encodeUtf8(&byte, 1, out);
    *out++ = '\\';
    if (byte == '\t' || byte == '\\') {
        *out++ = byte == '\t' ? 't' : '\\';
        return out;
    }
    *out++ = 'x';
    *out++ = static_cast<uint8_t>(kHexDigits[byte >> 4]);
    *out++ = static_cast<uint8_t>(kHexDigits[byte & 0x0F]);
    return out;
}

// Appends chars[0, count) a byte at a time.
uint8_t* appendChars(const uint8_t* chars, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        if (isPlainByte(chars[i])) {
            *out++ = chars[i];
        } else {
            out = appendSpecial(chars[i], out);
        }
    }
    return out;
}

// Appends chars[0, count) when every one is plain, a chunk at a time; false,
// having appended nothing, otherwise. Reads and writes whole chunks, which
// reach past `count`.
bool appendPlainChars(const uint8_t* chars, int count, uint8_t*& out) {
    for (int done = 0; done < count; done += kChunkBytes) {
        if ((specialBits(chars + done) & firstBytesBits(count - done)) != 0) return false;
        memcpy(out + done, chars + done, kChunkBytes);
    }
    out += count;
    return true;
}

// A length byte larger than the room counts as the whole room.
template <int Capacity>
uint8_t* appendText(const console::Text<Capacity>& text, uint8_t* out) {
    const int count = text.length < Capacity ? text.length : Capacity;
    return appendPlainChars(text.chars, count, out) ? out : appendChars(text.chars, count, out);
}

// An entry with room behind it for the chunk that appendPlainChars reads
// past the end of the last text.
struct PaddedEntry {
    ProtocolEntry entry;
    uint8_t padding[kChunkBytes];
};

}  // namespace

int formatEntryLine(const ProtocolEntry& entry, uint8_t* line) {
    const PaddedEntry padded{entry, {}};
    uint8_t* out = appendChars(&entry.letter, 1, line);
    *out++ = '\t';
    out = appendText(padded.entry.description, out);
    *out++ = '\t';
    out = appendText(padded.entry.programName, out);
    *out++ = '\t';
    out = appendText(padded.entry.commandLine, out);
    *out++ = '\n';
    return static_cast<int>(out - line);
}

int formatEntryByte(uint8_t byte, uint8_t* out) { return static_cast<int>(appendChars(&byte, 1, out) - out); }

}  // namespace store
