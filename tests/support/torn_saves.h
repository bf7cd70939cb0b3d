// Saves in place that a power cut tore, as the tests build them: the list
// before, the list saved, the file as the next editor finds it, and the
// journal the save wrote first.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The journal's checksum (64-bit FNV-1a) of `bytes`, and `value` as `width`
// little-endian bytes, as the journal stores its numbers.
uint64_t checksumOf(const std::string& bytes);
std::string littleEndian(uint64_t value, int width);

// The journal an editor writes before a save in place of `saved` over
// `old`: header, the new content, the old content (see
// src/os/in_place_journal.cpp).
std::string journalOf(const std::string& saved, const std::string& old);

// The same with the list's path after it (pathRecordOf), as a journal in
// the user's folder of journals carries it, and how the names of the
// list's journals there begin: "<hash of the list's path>.".
std::string pathRecordOf(const std::string& listPath);
std::string stateJournalOf(const std::string& newList, const std::string& oldList, const std::string& listPath);
std::string journalNameStart(const std::string& listPath);

struct TornSave {
    const char* name;
    std::string old;    // the list before the save
    std::string saved;  // the list the save wrote
    std::string found;  // the file after the cut
};

// A case shown by its name where a test reports it.
inline void PrintTo(const TornSave& save, std::ostream* out) { *out << save.name; }

// States that a cut during a save in place (or during the finishing of one)
// can leave, until the file's flush returns: the file system puts the
// overwritten bytes and the new size on disk in any order, a page or a
// sector at a time. Lists that shrink (3 to 2 records), grow past 4 KiB (38
// to 39 records) and keep a size above 4 KiB (40 records).
const std::vector<TornSave>& tornSaves();

// Files that no save of `saved` over `old` leaves: the list rewritten
// meanwhile to a third content (a whole list).
const std::vector<TornSave>& listsRewrittenMeanwhile();
