// The rule by which the recovery of a save in place tells a file that a
// power cut tore (which it finishes) from one rewritten meanwhile (which it
// leaves alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "store/in_place_states.h"
#include "support/case_name.h"
#include "support/records.h"
#include "support/torn_saves.h"

namespace {

using cases::operator<<;

bool canLeave(const std::string& old, const std::string& saved, const std::string& found) {
    auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    auto length = [](const std::string& s) { return static_cast<int32_t>(s.size()); };
    return store::inPlaceSaveCanLeave(bytes(old), length(old), bytes(saved), length(saved), bytes(found), length(found));
}

class TornSaveState : public testing::TestWithParam<TornSave> {};

TEST_P(TornSaveState, IsAccepted) {
    const TornSave& c = GetParam();
    EXPECT_TRUE(canLeave(c.old, c.saved, c.found));
}

// The finishing writes the new list over what it found and cuts the file:
// a cut during it leaves, page by page in any order and with the new size
// early or late, again a state that the rule accepts.
TEST_P(TornSaveState, StaysAcceptedWhileTheFinishingIsCut) {
    const TornSave& c = GetParam();
    const size_t pages = (std::max(c.found.size(), c.saved.size()) + 4095) / 4096;
    for (size_t written = 0; written < (size_t{1} << pages); ++written) {
        std::string state = c.found;
        state.resize(std::max(c.found.size(), c.saved.size()), '\0');
        for (size_t page = 0; page < pages; ++page) {
            if ((written >> page & 1) == 0) continue;
            for (size_t at = page * 4096; at < (page + 1) * 4096 && at < c.saved.size(); ++at) state[at] = c.saved[at];
        }
        const std::string sizeLate = state.substr(0, c.found.size());
        EXPECT_TRUE(canLeave(c.old, c.saved, sizeLate)) << "pages written, the size not yet: " << written;
        EXPECT_TRUE(canLeave(c.old, c.saved, state)) << "pages written and the size: " << written;
        state.resize(c.saved.size());
        EXPECT_TRUE(canLeave(c.old, c.saved, state)) << "pages written, then cut: " << written;
    }
}

INSTANTIATE_TEST_SUITE_P(PowerCuts, TornSaveState, testing::ValuesIn(tornSaves()), CaseName());

class ListRewrittenMeanwhile : public testing::TestWithParam<TornSave> {};

TEST_P(ListRewrittenMeanwhile, IsRefused) {
    const TornSave& c = GetParam();
    EXPECT_FALSE(canLeave(c.old, c.saved, c.found));
}

INSTANTIATE_TEST_SUITE_P(ThirdContents, ListRewrittenMeanwhile, testing::ValuesIn(listsRewrittenMeanwhile()),
                         CaseName());

// The edges of the sizes and bytes that a save can leave.
struct EdgeCase {
    const char* name;
    std::string old;
    std::string saved;
    std::string found;
    bool accepted;
};

const std::string kOne = numberedRecords(1);
const std::string kTwo = numberedRecords(2);
const std::string kOther = record('Q', "Other", "OTHER.EXE", " other");

const EdgeCase kEdgeCases[] = {
    {"EmptyToOneRecordUntouched", "", kOne, "", true},
    {"EmptyToOneRecordAsNulBytes", "", kOne, std::string(106, '\0'), true},
    {"OneRecordToEmptyCut", kOne, "", "", true},
    {"OneRecordToEmptyNotCut", kOne, "", kOne, true},
    {"LongerThanBoth", kOne, kTwo, kTwo + std::string(1, '\0'), false},
    {"ShorterThanBoth", kTwo, kTwo.substr(0, 106) + kOther, kTwo.substr(0, 105), false},
    // A shrinking file takes its new size in one change.
    {"ShrinkingToASizeInBetween", kTwo, kOther, kTwo.substr(0, 150), false},
    // NUL bytes only where the file grew: the old bytes were on disk.
    {"NulInsideTheOldContent", kTwo, kTwo.substr(0, 106) + kOther, std::string(106, '\0') + kTwo.substr(106), false},
    {"OneByteOfNeither", kOne, kOther, kOther.substr(0, 105) + std::string(1, '\x7f'), false},
};

class SaveStateEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(SaveStateEdge, IsJudgedByItsSizeAndBytes) {
    const EdgeCase& c = GetParam();
    EXPECT_EQ(canLeave(c.old, c.saved, c.found), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Edges, SaveStateEdge, testing::ValuesIn(kEdgeCases), CaseName());

}  // namespace
