// Reading arbitrary text as import does: either it is refused with a
// message that names a line, or it is taken, and then the text written of
// the entries (export's) is taken again as the same entries and written
// again as the same text; so is that text as Windows would keep it (a
// byte-order mark, CR LF line ends). A text is taken as no entries at all
// (which import refuses without --allow-empty) only when it is empty, or
// holds nothing but a byte-order mark and empty lines (empty lines are
// skipped, but counted in the line numbers). The first byte chooses the size of the pieces in
// which the text comes (0: whole), so that plain lines are read a chunk at
// a time in place, in copies near a piece's end, and a byte at a time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_line/output.h"
#include "command_line/commands.h"
#include "store/entry_text.h"

using namespace store;

namespace {

void check(bool holds) {
    if (!holds) abort();
}

struct PieceSource : TextSource {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t pieceSize;
};

bool nextPiece(TextSource& source) {
    PieceSource& pieces = static_cast<PieceSource&>(source);
    if (pieces.at == pieces.size) return false;
    const size_t size = pieces.pieceSize == 0 ? pieces.size : pieces.pieceSize;
    const size_t taken = size < pieces.size - pieces.at ? size : pieces.size - pieces.at;
    pieces.next = pieces.data + pieces.at;
    pieces.end = pieces.next + taken;
    pieces.at += taken;
    return true;
}

EntryTextFault readText(const uint8_t* data, size_t size, size_t pieceSize, ProtocolList& list) {
    PieceSource source{{nullptr, nullptr, nextPiece}, data, size, 0, pieceSize};
    return readEntryText(source, list);
}

std::string textOf(const ProtocolList& list) {
    std::string text;
    for (int16_t i = 0; i < list.count; ++i) {
        uint8_t line[kEntryLineRoom];
        text.append(reinterpret_cast<const char*>(line), static_cast<size_t>(formatEntryLine(list.entries[i], line)));
    }
    return text;
}

// The message import writes: "line N: ..." and nothing unprintable.
void checkMessage(const EntryTextFault& fault) {
    command_line::PlainOutput& output = command_line::standardError();
    output.position = 0;
    command_line::putTextFault(output, fault);
    const std::string message(reinterpret_cast<const char*>(output.buffer), static_cast<size_t>(output.position));
    output.position = 0;  // never written
    check(message.rfind("line ", 0) == 0 && message.size() > 8);
    for (const char c : message) check(c >= 0x20 && c < 0x7F);
}

// The text with a byte-order mark in front and CR LF line ends.
std::string asWindowsKeepsIt(const std::string& text) {
    std::string windows = "\xEF\xBB\xBF";
    for (const char c : text) {
        if (c == '\n') windows += '\r';
        windows += c;
    }
    return windows;
}

// Nothing but line ends (LF, CR LF, a CR as the last byte) behind a
// byte-order mark, if there is one: a text of no entries.
bool onlyEmptyLines(const uint8_t* data, size_t size) {
    size_t at = size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    for (; at < size; ++at) {
        if (data[at] == '\n') continue;
        if (data[at] == '\r' && (at + 1 == size || data[at + 1] == '\n')) continue;
        return false;
    }
    return true;
}

// The text's line count up to `size`, as the reader counts them: each LF
// ends one, and a last line without it counts too.
int32_t linesIn(const uint8_t* data, size_t size) {
    int32_t lines = 0;
    for (size_t at = 0; at < size; ++at) lines += data[at] == '\n' ? 1 : 0;
    return lines + (size > 0 && data[size - 1] != '\n' ? 1 : 0);
}

bool sameEntries(const ProtocolList& a, const ProtocolList& b) {
    return a.count == b.count && memcmp(a.entries, b.entries, sizeof(ProtocolEntry) * static_cast<size_t>(a.count)) == 0;
}

ProtocolList list;
ProtocolList again;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t pieceSize = data[0] % 8 == 0 ? 0 : data[0] % 32;
    ++data;
    --size;
    const EntryTextFault fault = readText(data, size, pieceSize, list);
    check(list.count >= 0 && list.count <= kListCapacity);
    check((fault.kind == EntryTextFault::Kind::none && list.count == 0) == onlyEmptyLines(data, size));
    if (fault.kind != EntryTextFault::Kind::none) {
        // Each entry before the fault had a line of its own, and so may
        // empty lines.
        check(fault.line >= list.count + 1 && fault.line <= linesIn(data, size) + 1);
        checkMessage(fault);
        return 0;
    }
    const std::string text = textOf(list);
    check(readText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, again).kind ==
          EntryTextFault::Kind::none);
    check(sameEntries(again, list));
    check(textOf(again) == text);
    const std::string windows = asWindowsKeepsIt(text);
    check(readText(reinterpret_cast<const uint8_t*>(windows.data()), windows.size(), pieceSize, again).kind ==
          EntryTextFault::Kind::none);
    check(sameEntries(again, list));
    return 0;
}
