/*
 * Builds in memory the files that an interrupted save in place can leave behind, and the journals
 * that go with them. Three pairs of old and saved lists, each made once from 106-byte records, are
 * cut and spliced into the found files of two case tables. The journal functions join header,
 * lists and path by way of one checksum and one number encoder, so a change to the checksum alters
 * every journal and journal name built here.
 */
#include "support/torn_saves.h"

#include <cstdint>

#include "support/records.h"

uint64_t checksumOf(const std::string& bytes) {
    uint64_t sum = 14695981039346656037ULL;
    for (const char c : bytes) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // would flip the upper 56 bits of the sum as well.
        sum ^= static_cast<uint8_t>(c);
        sum *= 1099511628211ULL;
    }
    return sum;
}

// The lowest byte comes first: 212 in 4 bytes is D4 00 00 00. Higher bytes that do not fit `width`
// are dropped, and `width` may be 8 at most, since a shift by 64 bits is undefined.
std::string littleEndian(uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kSector = 512;

// Three records; two of them: the first two deleted, one added.
const std::string& shrinkingOld() {
    static const std::string list = numberedRecords(3);
    return list;
}
const std::string& shrinkingSaved() {
    // The third record moves from offset 212 to 0, and the list goes from 318 bytes to 212.
    static const std::string list = numberedRecords(3).substr(2 * kRecordSize) + record('X', "Killed", "KILL.EXE", " go");
    return list;
}
// 38 records (4,028 bytes); 39 (4,134 bytes): the first deleted, two added,
// so that every record moves.
const std::string& growingOld() {
    static const std::string list = numberedRecords(38);
    return list;
}
const std::string& growingSaved() {
    static const std::string list = numberedRecords(38).substr(kRecordSize) + record('X', "Killed", "KILL.EXE", " go") +
                                    record('Y', "Grown", "GROW.EXE", " up");
    return list;
}
// 40 records (4,240 bytes) both: the first deleted, one added.
const std::string& sameSizeOld() {
    static const std::string list = numberedRecords(40);
    return list;
}
const std::string& sameSizeSaved() {
    static const std::string list = numberedRecords(40).substr(kRecordSize) + record('X', "Killed", "KILL.EXE", " go");
    return list;
}

// `size` bytes: from `odd` in the odd sectors, from `even` in the others,
// NUL where the chosen one has none.
std::string sectorsMixed(const std::string& even, const std::string& odd, size_t size) {
    std::string mixed(size, '\0');
    for (size_t at = 0; at < size; ++at) {
        const std::string& from = (at / kSector) % 2 == 0 ? even : odd;
        // A source that ends inside a sector fills it only that far: the 4,028 bytes of the old
        // growing list leave the last 68 bytes of the first page NUL.
        if (at < from.size()) mixed[at] = from[at];
    }
    return mixed;
}

}  // namespace

std::string journalOf(const std::string& saved, const std::string& old) {
    // The sizes come before the checksums, and the new list before the old in both; the contents
    // follow in that same order. These fields take 8 + 4 + 4 + 8 + 8 = 32 bytes.
    std::string header = "PROTJNL1" + littleEndian(saved.size(), 4) + littleEndian(old.size(), 4) +
                         littleEndian(checksumOf(saved), 8) + littleEndian(checksumOf(old), 8);
    // The header's own checksum covers just the 32 bytes before it and brings the header to 40, so
    // it has to be added last.
    header += littleEndian(checksumOf(header), 8);
    return header + saved + old;
}

const std::vector<TornSave>& tornSaves() {
    const std::string& s0 = shrinkingOld();
    const std::string& s1 = shrinkingSaved();
    const std::string& g0 = growingOld();
    const std::string& g1 = growingSaved();
    const std::string& p0 = sameSizeOld();
    const std::string& p1 = sameSizeSaved();
    // Each row gives name, old, saved and found. The cut at 150 falls 44 bytes into the second
    // record, so that record is part new, part old. The page cuts of the growing list keep 4,096
    // of its 4,134 new bytes, which ends the file inside the last record.
    static const std::vector<TornSave> states = {
        // What a kill leaves, too.
        {"KilledBeforeTheWrite", s0, s1, s0},
        {"KilledInsideARecord", s0, s1, s1.substr(0, 150) + s0.substr(150)},
        {"KilledBeforeTheCut", s0, s1, s1 + s0.substr(s1.size())},
        {"KilledBeforeTheRemoval", s0, s1, s1},
        {"ShrinkingOldCutToTheNewLength", s0, s1, s0.substr(0, s1.size())},
        {"GrowingOldWithTheNewSize", g0, g1, g0 + std::string(g1.size() - g0.size(), '\0')},
        {"GrowingStoppedAtAPage", g0, g1, g1.substr(0, kPage)},
        {"GrowingOldStoppedAtAPage", g0, g1, g0 + std::string(kPage - g0.size(), '\0')},
        {"GrowingFirstPageOldSecondNew", g0, g1, g0.substr(0, kPage) + g1.substr(kPage)},
        {"GrowingSectorsMixed", g0, g1, sectorsMixed(g0, g1, g1.size())},
        {"GrowingSectorsMixedAtAPage", g0, g1, sectorsMixed(g1, g0, kPage)},
        {"FirstPageOldSecondNew", p0, p1, p0.substr(0, kPage) + p1.substr(kPage)},
        {"FirstPageNewSecondOld", p0, p1, p1.substr(0, kPage) + p0.substr(kPage)},
    };
    return states;
}

const std::vector<TornSave>& listsRewrittenMeanwhile() {
    // The growing case has 39 records, exactly as many bytes as the list saved, so its size cannot
    // tell the two apart; only the content does.
    static const std::vector<TornSave> lists = {
        {"ShrinkingToOneRecord", shrinkingOld(), shrinkingSaved(), numberedRecords(1)},
        {"GrowingToAnotherRecordAdded", growingOld(), growingSaved(),
         growingOld() + record('Q', "Other", "OTHER.EXE", " other")},
        {"SameSizeWithOneRecordChanged", sameSizeOld(), sameSizeSaved(),
         sameSizeOld().substr(0, kRecordSize) + record('Q', "Other", "OTHER.EXE", " other") +
             sameSizeOld().substr(2 * kRecordSize)},
    };
    return lists;
}

// The list's path as a journal in the state folder carries it after itself.
std::string pathRecordOf(const std::string& listPath) {
    // The path comes first and the 20 bytes of fixed fields after it, so that a reader can start
    // at the end of the file and step back by the length to find the path.
    return listPath + littleEndian(listPath.size(), 4) + littleEndian(checksumOf(listPath), 8) + "PROTPATH";
}

std::string stateJournalOf(const std::string& newList, const std::string& oldList, const std::string& listPath) {
    return journalOf(newList, oldList) + pathRecordOf(listPath);
}

// "<hash of the list's path>.": how the names of its journals there begin.
std::string journalNameStart(const std::string& listPath) {
    static const char kHex[] = "0123456789abcdef";
    std::string digits(16, '0');
    uint64_t hash = checksumOf(listPath);
    // Filled from the last digit to the first, the lowest four bits going last. Leading zeros
    // stay, so the start of a name is 17 characters long for any path.
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[static_cast<size_t>(i)] = kHex[hash & 0xF];
    return digits + ".";
}
