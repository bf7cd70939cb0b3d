// Names the instances of a table of cases after the cases' `name` fields,
// and shows a case by its name where a test reports it.
//
//   struct SignalCase { const char* name; int signalNumber; };
//   INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, testing::ValuesIn(kSignalCases), CaseName());
//
// A case that is a tuple of cases (testing::Combine) is named by its parts'
// names, one after the other. A table whose rows are texts (tokens,
// answers, locale names) can name each row by its text: spelled("-$1F") is
// "MinusDollar1F".
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>

namespace cases {

// Found by the test framework through `using cases::operator<<;` in the
// namespace of the case type.
template <typename Case>
auto operator<<(std::ostream& out, const Case& c) -> decltype(void(c.name), out) {
    return out << c.name;
}

template <typename Case>
auto nameOf(const Case& c) -> decltype(std::string(c.name)) {
    return std::string(c.name);
}

template <typename... Parts>
std::string nameOf(const std::tuple<Parts...>& parts) {
    return std::apply([](const auto&... part) { return (std::string() + ... + nameOf(part)); }, parts);
}

// A text as a case name: letters and digits as they are, every other byte
// by its name or its hexadecimal value, "Empty" for no text at all.
inline std::string spelled(const std::string& text) {
    if (text.empty()) return "Empty";
    std::string name;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (isalnum(byte) && byte < 128) {
            name += c;
            continue;
        }
        switch (c) {
            case '-': name += "Minus"; break;
            case '+': name += "Plus"; break;
            case '$': name += "Dollar"; break;
            case '.': name += "Point"; break;
            case ',': name += "Comma"; break;
            case '@': name += "At"; break;
            case '_': name += '_'; break;
            case ' ': name += "Blank"; break;
            case '\t': name += "Tab"; break;
            case '\r': name += "Cr"; break;
            case '\n': name += "Lf"; break;
            default: {
                char hex[4];
                snprintf(hex, sizeof hex, "X%02X", byte);
                name += hex;
            }
        }
    }
    return name;
}

}  // namespace cases

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& instance) const {
        return cases::nameOf(instance.param);
    }
};
