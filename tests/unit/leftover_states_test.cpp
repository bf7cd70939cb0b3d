// The rules by which the next editor knows a journal or a new list that a
// kill or a power cut left beside the list for its own (and removes it),
// and tells it from a file of the same name that someone else made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "store/leftover_states.h"
#include "support/case_name.h"
#include "support/records.h"
#include "support/torn_saves.h"

namespace {

using cases::operator<<;

enum class Kind : uint8_t { journal, newList };

struct LeftoverState {
    const char* name;
    Kind kind;
    std::string found;
    bool own;  // the editor's own: a state that its writing can leave
};

bool canLeave(Kind kind, const std::string& found) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(found.data());
    const auto length = static_cast<int32_t>(found.size());
    return kind == Kind::journal ? store::journalWriteCanLeave(bytes, length) : store::newListWriteCanLeave(bytes, length);
}

// What a write of `written` at offset 0 leaves where the disk took the units
// (blocks or sectors of `unit` bytes) marked 'w' in `units` and none of the
// others, with the size `size`: the units not taken read as NUL bytes.
std::string torn(const std::string& written, size_t unit, const std::string& units, size_t size) {
    std::string state(size, '\0');
    for (size_t u = 0; u < units.size() && u * unit < size; ++u) {
        if (units[u] != 'w') continue;
        const size_t from = u * unit;
        state.replace(from, std::min(unit, size - from), written.substr(from, std::min(unit, size - from)));
    }
    return state;
}

// A save in place growing from 38 records to 39: the journal is 8,202 bytes,
// its header and the new content's start in the first 4 KiB block. One from
// 80 records to 81 fills five blocks.
const std::string kGrowing = journalOf(numberedRecords(39), numberedRecords(38));
const std::string kAcross = journalOf(numberedRecords(81), numberedRecords(80));
// A new list of 39 records written under a temporary name.
const std::string kNewList = numberedRecords(39);
constexpr size_t kBlock = 4096;
constexpr size_t kSector = 512;

// `text` filling a room of `size` bytes.
std::string room(const std::string& text, size_t size) { return text + std::string(size - text.size(), '\0'); }

std::string withByte(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

const LeftoverState kLeftoverStates[] = {
    // Journals torn before their flush, in 4 KiB blocks (ext4 with ordered data).
    {"JournalFirstBlockNulSecondWritten", Kind::journal, torn(kGrowing, kBlock, "0w", 8202), true},
    {"JournalFirstBlockNulAtTheBlockBoundary", Kind::journal, torn(kGrowing, kBlock, "0w", 8192), true},
    {"JournalFirstBlockWrittenSecondNul", Kind::journal, torn(kGrowing, kBlock, "w0", 8202), true},
    {"JournalNothingWrittenButTheSize", Kind::journal, torn(kGrowing, kBlock, "00", 8202), true},
    {"JournalOfFiveBlocksMiddleOnes", Kind::journal, torn(kAcross, kBlock, "0ww0", 12288), true},
    {"JournalOfFiveBlocksTheLastOne", Kind::journal, torn(kAcross, kBlock, "0000w", 17106), true},
    // ... in 512-byte sectors, in any order.
    {"JournalSectorsMixed", Kind::journal, torn(kGrowing, kSector, "0w0w0ww0w0w0", 6144), true},
    {"JournalOnlyItsNinthSector", Kind::journal, torn(kGrowing, kSector, "00000000w", 4608), true},
    {"JournalHeaderSectorAloneWritten", Kind::journal, torn(kGrowing, kSector, "w", 6656), true},
    // ... and by a kill: its start, or nothing yet.
    {"JournalItsStart", Kind::journal, kGrowing.substr(0, 200), true},
    {"JournalPartOfItsMagic", Kind::journal, kGrowing.substr(0, 5), true},
    {"JournalEmpty", Kind::journal, "", true},
    {"JournalWhole", Kind::journal, kGrowing, true},
    // Files of a journal's name that no writing of one leaves.
    {"JournalGarbage", Kind::journal, std::string(300, '\xff'), false},
    {"JournalKeep", Kind::journal, "keep", false},
    {"JournalOfAnotherMagic", Kind::journal, withByte(kGrowing, 7, '2'), false},
    {"JournalTornWithAnotherMagicByte", Kind::journal, withByte(torn(kGrowing, kSector, "w0", 1024), 3, 'X'), false},
    {"JournalLongerThanItsHeaderSays", Kind::journal, kGrowing + std::string(1, '\0'), false},
    {"JournalLongerThanAnyJournal", Kind::journal, std::string(40 + 2 * 120 * kRecordSize + 1, '\0'), false},
    // A description's length byte past its room of 30, after a NUL header.
    {"JournalNulHeaderThenNoRecords", Kind::journal, withByte(torn(kGrowing, kBlock, "0w", 8202), 40 + 106 * 40 + 1, 31),
     false},
    {"JournalNulHeaderThenText", Kind::journal, std::string(40, '\0') + std::string(4000, 'x'), false},
    // A program name's length byte past its room of 12 in the new content.
    {"JournalWholeHeaderThenNoRecords", Kind::journal, withByte(kGrowing.substr(0, 300), 40 + 106 + 32, 13), false},

    // New lists cut off while written, under a temporary name.
    {"NewListAtABlockBoundary", Kind::newList, torn(kNewList, kBlock, "w", 4096), true},
    {"NewListAtABlockBoundaryNothingWritten", Kind::newList, torn(kNewList, kBlock, "0", 4096), true},
    {"NewListSectorsMixed", Kind::newList, torn(kNewList, kSector, "0w", 1024), true},
    {"NewListOneSector", Kind::newList, torn(kNewList, kSector, "w", 512), true},
    {"NewListWholeButItsLastBlock", Kind::newList, torn(kNewList, kBlock, "w0", kNewList.size()), true},
    {"NewListInsideARecord", Kind::newList, kNewList.substr(0, 150), true},
    {"NewListWhole", Kind::newList, kNewList, true},
    {"NewListEmpty", Kind::newList, "", true},
    // Files of a new list's name that no writing of one leaves.
    {"NewListKeep", Kind::newList, "keep", false},
    {"NewListGarbage", Kind::newList, std::string(106, '\xff'), false},
    {"NewListText", Kind::newList, "PROT_R.DAT as it was on Monday\n", false},
    {"NewListLongerThanAnyList", Kind::newList, numberedRecords(121), false},
    {"NewListCommandLinePastItsRoom", Kind::newList, numberedRecords(2) + rawRecord('Q', 3, room("abc", 30), 3, room("Q.E", 12), 61, room(" q", 60)),
     false},
};

class LeftoverStateRule : public testing::TestWithParam<LeftoverState> {};

TEST_P(LeftoverStateRule, KnowsTheEditorsOwnFiles) {
    EXPECT_EQ(canLeave(GetParam().kind, GetParam().found), GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverStateRule, testing::ValuesIn(kLeftoverStates), CaseName());

// Every state of the 4 KiB-block model that the writing of the journal of
// five blocks can leave: each block written or not, each size the file can
// have reached (a block boundary, or the whole).
TEST(LeftoverStateRule, KnowsEveryBlockStateOfAJournalForItsOwn) {
    const size_t blocks = (kAcross.size() + kBlock - 1) / kBlock;
    for (size_t written = 0; written < (size_t{1} << blocks); ++written) {
        std::string units;
        for (size_t b = 0; b < blocks; ++b) units += (written >> b & 1) != 0 ? 'w' : '0';
        for (size_t size = kBlock; size < kAcross.size() + kBlock; size += kBlock) {
            const size_t reached = std::min(size, kAcross.size());
            EXPECT_TRUE(canLeave(Kind::journal, torn(kAcross, kBlock, units, reached))) << units << " " << reached;
        }
    }
}

}  // namespace
