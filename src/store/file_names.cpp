/*
 * Builds and recognises file names of the form base, dot, a run of random letters and digits,
 * suffix. The forming functions leave the run as X placeholders and return a pointer to it, so a
 * caller can overwrite it in place. The recognising functions check the base their own way, then
 * share one test for the rest. State journal names use the same form, with a hash in hexadecimal
 * as their base.
 */
#include "store/file_names.h"

#include <cstring>

namespace store::names {

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool sameInAnyCase(const char* one, const char* other, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (upperCase(one[i]) != upperCase(other[i])) return false;
    }
    return true;
}

// Only ASCII letters fold; other bytes must match exactly. The loop stops at the first NUL, so the
// last comparison rejects a mere prefix: "ab" against "abc" ends as NUL against 'c'.
bool sameNameButCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lowerCase(*a) != lowerCase(*b)) return false;
    }
    return *a == *b;
}

bool areRandomLetters(const char* letters, int count) {
    for (int i = 0; i < count; ++i) {
        if (!isLetterOrDigit(letters[i])) return false;
    }
    return true;
}

char* formTemporaryName(char* name, size_t room, const char* base, const char* suffix) {
    const size_t baseLength = strlen(base);
    const size_t suffixLength = strlen(suffix);
    // The two ones are the dot and the closing NUL. On nullptr, `name` is untouched.
    if (baseLength + 1 + kRandomLength + suffixLength + 1 > room) return nullptr;
    memcpy(name, base, baseLength);
    name[baseLength] = '.';
    char* letters = name + baseLength + 1;
    memset(letters, 'X', kRandomLength);
    memcpy(letters + kRandomLength, suffix, suffixLength + 1);
    return letters;
}

namespace {

// True when `name` is "<its first baseLength bytes>.<random letters and
// digits><suffix>".
bool hasTemporaryTail(const char* name, size_t baseLength, const char* suffix) {
    const size_t suffixLength = strlen(suffix);
    // The length is compared first, so the reads below stay inside `name`.
    if (strlen(name) != baseLength + 1 + kRandomLength + suffixLength || name[baseLength] != '.') return false;
    const char* letters = name + baseLength + 1;
    return areRandomLetters(letters, kRandomLength) && strcmp(letters + kRandomLength, suffix) == 0;
}

}  // namespace

bool isTemporaryNameOf(const char* name, const char* base, const char* suffix) {
    const size_t baseLength = strlen(base);
    return strncmp(name, base, baseLength) == 0 && hasTemporaryTail(name, baseLength, suffix);
}

bool isTemporaryNameInAnyCaseOf(const char* name, const char* base, const char* suffix) {
    const size_t baseLength = strlen(base);
    // A `name` shorter than `base` fails at its NUL, before anything past it is read.
    return sameInAnyCase(name, base, baseLength) && hasTemporaryTail(name, baseLength, suffix);
}

void formStateJournalPrefix(uint64_t hash, char* prefix) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Filled from the last digit backwards, so small hashes keep leading zeros: 0x2f ends in "2f"
    // after zeros only.
    for (int i = kPathHashLength - 1; i >= 0; --i, hash >>= 4) prefix[i] = kHex[hash & 0xF];
    prefix[kPathHashLength] = '.';
    prefix[kPathHashLength + 1] = '\0';
}

bool isStateJournalName(const char* name, const char* prefix) {
    return strncmp(name, prefix, kPathHashLength + 1) == 0 && hasTemporaryTail(name, kPathHashLength, kJournalSuffix);
}

char* formStateJournalName(char* name, const char* prefix) {
    // The prefix's dot is dropped here, since formTemporaryName adds its own.
    char hash[kPathHashLength + 1];
    memcpy(hash, prefix, kPathHashLength);
    hash[kPathHashLength] = '\0';
    return formTemporaryName(name, kStateJournalNameLength + 1, hash, kJournalSuffix);
}

}  // namespace store::names
