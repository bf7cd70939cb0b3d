/*
 * Runs os::localeNameIsUtf8 over a table of locale names, each row made by a helper that derives
 * the row's test name from the locale, and compares the answer with the row's flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/os.h"
#include "support/case_name.h"

namespace {

using cases::operator<<;

struct LocaleCase {
    std::string name;  // the locale's name spelled as a case name
    std::string locale;
    bool utf8;
};

LocaleCase locale(const std::string& name, bool utf8) { return {cases::spelled(name), name, utf8}; }

}  // namespace

class LocaleName : public testing::TestWithParam<LocaleCase> {};

// Which locale names turn on UTF-8 at a terminal.
TEST_P(LocaleName, NamesTheUtf8CharacterSet) {
    EXPECT_EQ(os::localeNameIsUtf8(GetParam().locale.c_str()), GetParam().utf8);
}

// A modifier after "@" does not hide the character set, so de_DE.UTF-8@euro counts. The set has to
// match to its end: C.UTF-8x fails although it begins like a match.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleName,
                         testing::Values(locale("C.UTF-8", true), locale("en_US.UTF-8", true),
                                         locale("en_US.utf8", true), locale("de_DE.UTF-8@euro", true),
                                         locale("C", false), locale("POSIX", false), locale("en_US", false),
                                         locale("en_US.ISO-8859-1", false), locale("de_DE@euro", false),
                                         locale("en_US.UTF-16", false), locale("en_US.", false),
                                         locale("C.UTF-8x", false)),
                         CaseName());
