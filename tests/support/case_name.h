// Names the instances of a table of cases after the cases' `name` fields,
// and shows a case by its name where a test reports it.
//
//   struct SignalCase { const char* name; int signalNumber; };
//   INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, testing::ValuesIn(kSignalCases), CaseName());
//
// A case that is a tuple of cases (testing::Combine) is named by its parts'
// names, one after the other.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace cases

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& instance) const {
        return cases::nameOf(instance.param);
    }
};
