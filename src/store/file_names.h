// The editor's rules for names, the same on every system: the case of
// letters a to z, and the temporary names of the files that a save writes
// beside a list (a new list, a journal) before they are put to use. The
// system layer finds, makes and removes the files; these say which names
// are which.
#pragma once

#include <cstddef>
#include <cstdint>

namespace store::names {

// A temporary name: the file's name, a dot, this many random letters and
// digits, and a suffix. Nobody can guess it, so nobody else's file has it.
constexpr int kRandomLength = 12;
constexpr char kNewFileSuffix[] = ".new";
constexpr char kJournalSuffix[] = ".journal";

// A letter a to z in upper case, A to Z in lower case; any other byte as it is.
char upperCase(char c);
char lowerCase(char c);
bool isLetterOrDigit(char c);

// True when the `length` bytes at `one` and `other` differ in the case of
// letters a to z alone, if at all.
bool sameInAnyCase(const char* one, const char* other, size_t length);

// True when the NUL-terminated names are the same but for the case of
// letters a to z.
bool sameNameButCase(const char* a, const char* b);

// True when the `count` bytes at `letters` are letters and digits alone, as
// a temporary name's random part is.
bool areRandomLetters(const char* letters, int count);

// "<base>.<kRandomLength places><suffix>" into `name` of `room` bytes: the
// value is where the random letters go, for the system to fill; nullptr
// when the name does not fit.
char* formTemporaryName(char* name, size_t room, const char* base, const char* suffix);

// True when `name` was formed for the file `base` with that suffix.
bool isTemporaryNameOf(const char* name, const char* base, const char* suffix);
// The same, with the file's name spelled in any case.
bool isTemporaryNameInAnyCaseOf(const char* name, const char* base, const char* suffix);

// A journal in the user's state folder: "<hash>.<kRandomLength places>.journal",
// the hash that of the list's path, in kPathHashLength hexadecimal digits.
constexpr int kPathHashLength = 16;
constexpr size_t kStateJournalNameLength = kPathHashLength + 1 + kRandomLength + sizeof kJournalSuffix - 1;
// "<hash>." into `prefix` (room kPathHashLength + 2): how the names of a
// list's journals there begin.
void formStateJournalPrefix(uint64_t hash, char* prefix);
// True when `name` is a journal's name there that begins with `prefix`.
bool isStateJournalName(const char* name, const char* prefix);
// "<prefix><random letters>.journal" into `name` (room
// kStateJournalNameLength + 1): the value is where the random letters go.
char* formStateJournalName(char* name, const char* prefix);

}  // namespace store::names
