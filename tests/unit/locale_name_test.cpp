#include <gtest/gtest.h>

#include "os/os.h"

// Which locale names turn on UTF-8 at a terminal.
TEST(LocaleName, NamesTheUtf8CharacterSet) {
    const struct {
        const char* name;
        bool utf8;
    } cases[] = {
        {"C.UTF-8", true},          {"en_US.UTF-8", true},   {"en_US.utf8", true},
        {"de_DE.UTF-8@euro", true}, {"C", false},            {"POSIX", false},
        {"en_US", false},           {"en_US.ISO-8859-1", false}, {"de_DE@euro", false},
        {"en_US.UTF-16", false},    {"en_US.", false},       {"C.UTF-8x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(os::localeNameIsUtf8(c.name), c.utf8) << c.name;
}
