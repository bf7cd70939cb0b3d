// Protocol file records as the tests build them, and answer scripts.
#pragma once

#include <initializer_list>
#include <string>

inline constexpr size_t kRecordSize = 106;

// A record from its fields, zero past each text.
std::string record(char letter, const std::string& description, const std::string& programName,
                   const std::string& commandLine);

// The default entry's record: letter Z, "DSZ External Zmodem", "DSZ.COM",
// " port %1 speed %2 sz %3", the bytes past each text zero.
std::string defaultRecord();

// A record per number n from 1 to `count`, each unlike the others: letter
// 'A' + (n - 1) % 26, "Protocol n", "Pn.EXE" and " run n".
std::string numberedRecords(int count);

// A record laid out by hand, so that the length bytes and the bytes past
// each text's used length can be anything: the letter, then each length
// byte followed by its field's whole room (30, 12 and 60 bytes).
std::string rawRecord(char letter, int descriptionLength, const std::string& description, int programLength,
                      const std::string& program, int commandLength, const std::string& command);

// Lines joined, each ended by CR LF: the way the editor writes and a script
// of answers is typed.
std::string crlf(std::initializer_list<std::string> lines);
