// Names the instances of a table of cases after the cases' `name` fields,
// and shows a case by its name where a test reports it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace cases {

// Found by the test framework through `using cases::operator<<;` in the
// namespace of the case type.
template <typename Case>
auto operator<<(std::ostream& out, const Case& c) -> decltype(void(c.name), out) {
    return out << c.name;
}

}  // namespace cases

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& instance) const {
        return instance.param.name;
    }
};
