#include "store/leftover_states.h"

#include "store/journal_image.h"
#include "store/journal_layout.h"

namespace store {
namespace {

using namespace journal_layout;

// The texts of a record, each a length byte followed by its room: the
// description, the program's name and its command line (the letter before
// them may be any byte).
struct RecordText {
    int32_t lengthAt;
    uint8_t room;
};
constexpr RecordText kRecordTexts[] = {{1, 30}, {32, 12}, {45, 60}};

using journal_image::kMaxJournal;

// True when each record from `from` to `to`, the last one perhaps cut
// short, has its length bytes within their rooms.
bool recordsArePlausible(const uint8_t* bytes, int32_t from, int32_t to) {
    for (int32_t record = from; record < to; record += kRecordLength) {
        for (const RecordText& text : kRecordTexts) {
            const int32_t at = record + text.lengthAt;
            if (at < to && bytes[at] > text.room) return false;
        }
    }
    return true;
}

bool magicCanBeLeft(const uint8_t* found, int32_t length) {
    for (int32_t i = 0; i < length && i < static_cast<int32_t>(sizeof kMagic); ++i) {
        if (found[i] != 0 && found[i] != static_cast<uint8_t>(kMagic[i])) return false;
    }
    return true;
}

}  // namespace

bool journalWriteCanLeave(const uint8_t* found, int32_t length) {
    if (length < 0 || length > kMaxJournal || !magicCanBeLeft(found, length)) return false;
    if (!headerIsWhole(found, length)) return recordsArePlausible(found, kHeaderSize, length);
    const uint32_t newLength = get32(found + kNewLengthAt);
    const uint32_t oldLength = get32(found + kOldLengthAt);
    if (newLength > kMaxContent || oldLength > kMaxContent || newLength % kRecordLength != 0) return false;
    const auto newEnd = static_cast<int32_t>(kHeaderSize + newLength);
    if (length > newEnd + static_cast<int32_t>(oldLength)) return false;
    return recordsArePlausible(found, kHeaderSize, length < newEnd ? length : newEnd);
}

bool newListWriteCanLeave(const uint8_t* found, int32_t length) {
    return length >= 0 && length <= kMaxContent && recordsArePlausible(found, 0, length);
}

}  // namespace store
