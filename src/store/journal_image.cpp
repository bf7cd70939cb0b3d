/*
 * Builds a journal in one buffer and judges one read back. isComplete recomputes from the contents
 * what formJournal wrote in the header; fileMatches then takes both contents from the accepted
 * image and applies the rule for a save in place. A path record is written from its start but
 * found from the end of the bytes, so recordedPath does not look at the journal before it.
 */
#include "store/journal_image.h"

#include <cstring>

#include "store/in_place_states.h"

namespace store::journal_image {

using namespace journal_layout;

namespace {

constexpr char kPathMagic[8] = {'P', 'R', 'O', 'T', 'P', 'A', 'T', 'H'};

}  // namespace

int32_t formJournal(uint8_t* image, const uint8_t* content, int32_t length, const uint8_t* old, int32_t oldLength) {
    memcpy(image, kMagic, sizeof kMagic);
    put32(image + kNewLengthAt, static_cast<uint32_t>(length));
    put32(image + kOldLengthAt, static_cast<uint32_t>(oldLength));
    put64(image + kNewChecksumAt, checksumOf(content, length));
    put64(image + kOldChecksumAt, checksumOf(old, oldLength));
    // Taken last, since it covers the 32 bytes of fields set above.
    put64(image + kHeaderChecksumAt, checksumOf(image, kHeaderChecksumAt));
    memmove(image + kHeaderSize, content, static_cast<size_t>(length));
    memcpy(image + kHeaderSize + length, old, static_cast<size_t>(oldLength));
    return kHeaderSize + length + oldLength;
}

bool isComplete(const uint8_t* image, int32_t size) {
    if (!headerIsWhole(image, size)) return false;
    const uint32_t length = get32(image + kNewLengthAt);
    const uint32_t oldLength = get32(image + kOldLengthAt);
    // Bounded while still unsigned, so that the casts below cannot give a negative length.
    if (length > kMaxContent || oldLength > kMaxContent) return false;
    // The size must be exact: 106 new and 212 old bytes need 358, so a path record that follows
    // must not be counted in it.
    if (static_cast<int64_t>(size) != kHeaderSize + static_cast<int64_t>(length) + oldLength) return false;
    const uint8_t* content = image + kHeaderSize;
    return get64(image + kNewChecksumAt) == checksumOf(content, static_cast<int32_t>(length)) &&
           get64(image + kOldChecksumAt) == checksumOf(content + length, static_cast<int32_t>(oldLength));
}

// Nothing is bounded here: before isComplete has accepted the image, the value may be negative or
// reach past its end.
int32_t newLengthOf(const uint8_t* image) { return static_cast<int32_t>(get32(image + kNewLengthAt)); }
int32_t oldLengthOf(const uint8_t* image) { return static_cast<int32_t>(get32(image + kOldLengthAt)); }

bool fileMatches(const uint8_t* image, const uint8_t* fileNow, int32_t fileLength) {
    const int32_t length = newLengthOf(image);
    const uint8_t* content = newContentOf(image);
    return inPlaceSaveCanLeave(content + length, oldLengthOf(image), content, length, fileNow, fileLength);
}

uint64_t checksumOfPath(const char* path) {
    return checksumOf(reinterpret_cast<const uint8_t*>(path), static_cast<int32_t>(strlen(path)));
}

int32_t pathRecordLength(const char* path) { return static_cast<int32_t>(strlen(path)) + kPathFields; }

int32_t putPathRecord(uint8_t* record, const char* path) {
    const int32_t length = static_cast<int32_t>(strlen(path));
    memcpy(record, path, static_cast<size_t>(length));
    put32(record + length, static_cast<uint32_t>(length));
    put64(record + length + 4, checksumOfPath(path));
    memcpy(record + length + 12, kPathMagic, sizeof kPathMagic);
    return length + kPathFields;
}

const uint8_t* recordedPath(const uint8_t* image, int32_t size, int32_t& pathLength) {
    // For a 5-byte path ending 65 bytes, the magic is at 57, the checksum at 49, the length at 45
    // and the path at 40.
    if (size < kPathFields || memcmp(image + size - 8, kPathMagic, sizeof kPathMagic) != 0) return nullptr;
    const uint32_t length = get32(image + size - kPathFields);
    // Checked before the path is located, so that a false length cannot point before the image.
    if (length == 0 || length > kMaxRecordedPath || static_cast<int64_t>(length) + kPathFields > size) return nullptr;
    const uint8_t* path = image + size - kPathFields - length;
    if (get64(image + size - 16) != checksumOf(path, static_cast<int32_t>(length))) return nullptr;
    pathLength = static_cast<int32_t>(length);
    return path;
}

}  // namespace store::journal_image
