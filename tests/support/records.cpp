/*
 * Builds 106-byte records as strings: a letter at 0, then three length bytes at 1, 32 and 45, each
 * followed by its text's room of 30, 12 or 60 bytes.
 */
#include "support/records.h"

#include <stdexcept>

std::string record(char letter, const std::string& description, const std::string& programName,
                   const std::string& commandLine) {
    std::string bytes(kRecordSize, '\0');
    bytes[0] = letter;
    auto field = [&bytes](size_t offset, const std::string& text) {
        bytes[offset] = static_cast<char>(text.size());
        // Swaps zeros for as many text bytes, so the record keeps its size; the text must fit its
        // field's room.
        bytes.replace(offset + 1, text.size(), text);
    };
    field(1, description);
    field(32, programName);
    field(45, commandLine);
    return bytes;
}

std::string defaultRecord() { return record('Z', "DSZ External Zmodem", "DSZ.COM", " port %1 speed %2 sz %3"); }

std::string numberedRecords(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // The letters wrap while the texts go on: record 27 has letter 'A' again, but "Protocol
        // 27".
        bytes += record(static_cast<char>('A' + (i - 1) % 26), "Protocol " + n, "P" + n + ".EXE", " run " + n);
    }
    return bytes;
}

std::string rawRecord(char letter, int descriptionLength, const std::string& description, int programLength,
                      const std::string& program, int commandLength, const std::string& command) {
    if (description.size() != 30 || program.size() != 12 || command.size() != 60) {
        throw std::invalid_argument("a raw record's fields fill their whole room: 30, 12 and 60 bytes");
    }
    // Lengths are not compared with the texts; each is cut to one byte, so 200 is stored as 0xC8.
    return std::string(1, letter) + static_cast<char>(descriptionLength) + description +
           static_cast<char>(programLength) + program + static_cast<char>(commandLength) + command;
}

std::string crlf(std::initializer_list<std::string> lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\r\n";
    return joined;
}
