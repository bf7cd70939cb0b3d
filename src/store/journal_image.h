// The journal of a save in place as bytes, the same on every system: its
// image formed from the new content and the old, the tests of a journal
// read back, and the record of the list's path that ends a journal kept in
// the user's state folder. The system layer writes and reads the bytes; the
// layout is journal_layout.h.
//
//   offset  width  field (little-endian)
//   0       8      "PROTJNL1"
//   8       4      length of the new content
//   12      4      length of the old content
//   16      8      checksum of the new content (64-bit FNV-1a)
//   24      8      checksum of the old content
//   32      8      checksum of bytes 0 to 31
//   40             the new content, then the old content
//
// The old content is there so that a file torn anywhere, by a kill or a
// power cut, can be told from one that was changed by other means: a
// journal is finished only when the file is a state that the save can
// leave (in_place_states.h), and left alone otherwise.
//
// A journal in the state folder has after it the absolute path of the list
// it was written for, so that it is tied to the list by its path (a file's
// identity may change when the disk is mounted again after a power cut):
//
//   P      the path's bytes, no NUL
//   4      P
//   8      checksum of the path
//   8      "PROTPATH"
#pragma once

#include <cstdint>

#include "store/journal_layout.h"

namespace store::journal_image {

// The largest journal: its header, and a new and an old content of a list.
constexpr int32_t kMaxJournal = journal_layout::kHeaderSize + 2 * journal_layout::kMaxContent;

// The longest path a path record holds, and the largest record.
constexpr int32_t kMaxRecordedPath = 4095;
constexpr int32_t kPathFields = 20;
constexpr int32_t kMaxPathRecord = kMaxRecordedPath + 1 + kPathFields;

// Header, new content and old content into `image` (room for kMaxJournal
// bytes); the new content may already lie where it goes, at the header's
// end. The value is the journal's length.
int32_t formJournal(uint8_t* image, const uint8_t* content, int32_t length, const uint8_t* old, int32_t oldLength);

// True when the `size` bytes of `image` are a whole journal: its header, and
// both contents of the lengths it gives, each with its checksum.
bool isComplete(const uint8_t* image, int32_t size);

// Of a complete journal: the new content (after the header) and its length,
// the old content's length.
int32_t newLengthOf(const uint8_t* image);
int32_t oldLengthOf(const uint8_t* image);
inline const uint8_t* newContentOf(const uint8_t* image) { return image + journal_layout::kHeaderSize; }

// True when the file, of which `fileNow` holds `fileLength` bytes, holds what
// a save from the complete journal `image`, or the finishing of that save,
// can have left, a power cut included.
bool fileMatches(const uint8_t* image, const uint8_t* fileNow, int32_t fileLength);

// The checksum of a path, as its record holds it.
uint64_t checksumOfPath(const char* path);
// The length of the path record of `path`.
int32_t pathRecordLength(const char* path);
// The path record for `path` put at `record`: its length.
int32_t putPathRecord(uint8_t* record, const char* path);
// The path that the record ending the `size` bytes at `image` names, and its
// length, or nullptr where they end in no whole record.
const uint8_t* recordedPath(const uint8_t* image, int32_t size, int32_t& pathLength);

}  // namespace store::journal_image
