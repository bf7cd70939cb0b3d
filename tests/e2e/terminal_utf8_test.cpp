// Code page 437 at a terminal: glyphs out and typed UTF-8 in when the locale
// is UTF-8; bytes unchanged in another locale and on files and pipes. Keys
// that send escape sequences type nothing at a terminal, in every locale,
// and their bytes stay on files and pipes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/case_name.h"
#include "support/editor_under_test.h"
#include "support/terminal_dialogue.h"
#include "support/terminal_run.h"

using namespace dialogue;

namespace {

using cases::operator<<;

std::string repeated(const std::string& piece, int times) {
    std::string joined;
    for (int i = 0; i < times; ++i) joined += piece;
    return joined;
}

// Opens the upload list, adds one entry from the four answers, saves, quits.
std::vector<Step> addAndSave(const std::string& letter, const std::string& description,
                             const std::string& programName, const std::string& commandLine) {
    return {{kFilePrompt, "r"},           {kCommandPrompt, "a"},      {kRuledPrompt, letter},
            {kRuledPrompt, description},  {kRuledPrompt, programName}, {kRuledPrompt, commandLine},
            {kCommandPrompt, "s"},        {kCommandPrompt, "q"}};
}

bool screenHas(const TerminalRun& terminal, const std::string& line) {
    for (const std::string& shown : terminal.screenLines()) {
        if (shown == line) return true;
    }
    return false;
}

struct TypedCase {
    const char* name;
    std::string locale;
    std::vector<std::string> answers;  // letter, description, program name, command line
    std::string record;                // what PROT_R.DAT holds after the default entry
    std::string closingLine;           // "... added.  [S]ave to make permanent." as the screen shows it
};

const TypedCase kTypedCases[] = {
    {"AccentedLettersAndRulers",
     "C.UTF-8",
     {"\u00e9", "Cr\u00e8me br\u00fbl\u00e9e \u2603", "\u00dcBER.COM", repeated("\u2500", 59)},
     record('\x82', "Cr\x8A" "me br\x96l\x82" "e ?", "\x9A" "BER.COM", " " + repeated("\xC4", 59)),
     "Cr\u00e8me br\u00fbl\u00e9e ? added.  [S]ave to make permanent."},
    // The cuts count characters: 31 become 30, 13 become 12, and of a line
    // of 90 three-byte characters (three reads) 59 stay behind the blank.
    {"CutsCountCharacters",
     "C.UTF-8",
     {"\u00ff", repeated("\u00e9", 31), repeated("\u00fc", 13), repeated("\u2500", 90)},
     record('\x98', repeated("\x82", 30), repeated("\x81", 12), " " + repeated("\xC4", 59)),
     repeated("\u00e9", 30) + " added.  [S]ave to make permanent."},
    {"MalformedBytes",
     "C.UTF-8",
     {"\xF0\x9F\x98\x80", "a\x80" "b\xFF\xC3(\xE2\x94", "\xED\xA0\x80", "%1"},
     record('?', "a?b?" "?(?", "?" "?" "?", " %1"),
     "a?b?" "?(? added.  [S]ave to make permanent."},
    // Another locale: the bytes typed are the bytes stored, two for an é.
    {"OtherLocaleKeepsBytes",
     "C",
     {"\u00e9", "\u00e9t\u00e9", "P.COM", "\u2500"},
     record('\xC3', "\xC3\xA9t\xC3\xA9", "P.COM", " \xE2\x94\x80"),
     "\u00e9t\u00e9 added.  [S]ave to make permanent."},
    // Left, Up, Home, End (SS3), Delete, F1 (SS3), F5, Ctrl-Right; Left then
    // Backspace leaves ESC "[" in the terminal's line.
    {"CursorAndFunctionKeysTypeNothing",
     "C.UTF-8",
     {"\x1b[Dl", "Lynxx\x1b[D\x7f", "\x1b[A\x1b[HLYNX.EXE\x1bOF", "\x1b[3~%1 %2\x1bOP\x1b[15~ %3\x1b[1;5C"},
     record('L', "Lynxx", "LYNX.EXE", " %1 %2 %3"),
     "Lynxx added.  [S]ave to make permanent."},
    // An ESC alone, and sequences cut short by a character, by the line's
    // end and by Ctrl-D (which hands the line's start over on its own).
    {"EscapesCutShortTypeNothing",
     "C.UTF-8",
     {"\x1bx", "Cr\x1b[\u00e8me\x1b[1;", "P.\x1b[\x04" "COM\x1bO", "%1\x1b"},
     record('X', "Cr\x8A" "me", "P.COM", " %1"),
     "Cr\u00e8me added.  [S]ave to make permanent."},
    {"OtherLocaleDropsEscapesToo",
     "C",
     {"\x1b[Ax", "Ly\x1b[D\x7f\x1b[Cnx", "LYNX.EXE", "%1"},
     record('X', "Lynx", "LYNX.EXE", " %1"),
     "Lynx added.  [S]ave to make permanent."},
};


class TerminalTyping : public testing::TestWithParam<TypedCase> {};

}  // namespace

TEST_P(TerminalTyping, StoresWhatTheHostExpects) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const TypedCase& c = GetParam();
    HostFolder host;
    TerminalRun terminal(host, {.locale = c.locale});
    ASSERT_EQ(typeAnswers(terminal, addAndSave(c.answers[0], c.answers[1], c.answers[2], c.answers[3])), "");
    EXPECT_EQ(terminal.waitForExit(), 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord() + c.record);
    EXPECT_TRUE(screenHas(terminal, c.closingLine)) << terminal.transcript();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalTyping, testing::ValuesIn(kTypedCases),
                         CaseName());

// Stored bytes of the upper half are listed as their glyphs; in another
// locale the terminal gets the bytes themselves.
namespace {

struct ShownCase {
    const char* name;
    std::string locale;
    std::string row;
    std::string ruler;
};

const std::string kPadding(30 - 7, ' ');  // the description is right-aligned in 30
const ShownCase kShownCases[] = {
    {"Utf8Locale", "C.UTF-8", " 2    \u00e9   " + kPadding + "\u00e9\u2500\u2502\u2588\u00bd\u03b1\u00a0 P.COM  %1",
     screenRuler(1)},
    {"CLocale", "C", " 2    \x82   " + kPadding + "\x82\xC4\xB3\xDB\xAB\xE0\xFF P.COM  %1", screenRuler(1, "\xC4")},
};

}  // namespace

class TerminalUtf8List : public testing::TestWithParam<ShownCase> {};

TEST_P(TerminalUtf8List, ShowsStoredBytesAsGlyphs) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    const ShownCase& shown = GetParam();
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord() + record('\x82', "\x82\xC4\xB3\xDB\xAB\xE0\xFF", "P.COM", "  %1"));
    TerminalRun terminal(host, {.locale = shown.locale});
    ASSERT_EQ(typeAnswers(terminal, {{kFilePrompt, "r"}, {kCommandPrompt, "l"}, {kCommandPrompt, "a"}}), "");
    ASSERT_TRUE(terminal.waitForPrompt(kRuledPrompt)) << terminal.transcript();
    terminal.type("\x03");
    EXPECT_EQ(terminal.waitForExit(), 255);
    EXPECT_TRUE(screenHas(terminal, shown.row)) << shown.locale << "\n" << terminal.transcript();
    EXPECT_TRUE(screenHas(terminal, shown.ruler)) << shown.locale << "\n" << terminal.transcript();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalUtf8List, testing::ValuesIn(kShownCases), CaseName());

namespace {

struct InputCase {
    const char* name;
    InputKind input;
};

struct OutputCase {
    const char* name;
    OutputKind output;
};

// Sets the locale for the run of one case, and puts it back.
class Utf8Locale {
public:
    Utf8Locale() { setenv("LC_ALL", "C.UTF-8", 1); }
    ~Utf8Locale() { unsetenv("LC_ALL"); }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
};

}  // namespace

class TerminalUtf8NoTerminal : public testing::TestWithParam<std::tuple<InputCase, OutputCase>> {};

// A file or pipe is no terminal: in a UTF-8 locale too, every byte stays,
// the ESC of an escape sequence and the sequence too.
TEST_P(TerminalUtf8NoTerminal, FilesAndPipesStayByteForByte) {
    const auto& [input, output] = GetParam();
    const Utf8Locale locale;
    const std::string answers =
        crlf({"r", "a", "\xC3\xA9", "\xC3\xA9t\xC3\xA9\x1b[", "P\x1bOP.COM", "\x1b[A\xE2\x94\x80", "s", "q"});
    HostFolder host;
    const RunResult run =
        runEditor(host, {.input = answers, .inputKind = input.input, .outputKind = output.output});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("\r\n[\xC4]\r\n:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\r\n\xC3\xA9t\xC3\xA9\x1b[ added."), std::string::npos) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"),
              defaultRecord() + record('\xC3', "\xC3\xA9t\xC3\xA9\x1b[", "P\x1bOP.COM", " \x1b[A\xE2\x94\x80"));
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalUtf8NoTerminal,
                         testing::Combine(testing::Values(InputCase{"FromAFile", InputKind::file},
                                                          InputCase{"FromAPipe", InputKind::pipe}),
                                          testing::Values(OutputCase{"ToAFile", OutputKind::file},
                                                          OutputCase{"ToAPipe", OutputKind::pipe})),
                         CaseName());

// Ctrl-D after half a character sends the half; a second Ctrl-D ends the
// input, and the half character is read as "?".
TEST(TerminalUtf8, CharacterCutByTheEndOfInputIsAQuestionMark) {
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    HostFolder host;
    TerminalRun terminal(host);
    ASSERT_EQ(typeAnswers(terminal, {{kFilePrompt, "r"}, {kCommandPrompt, "a"}, {kRuledPrompt, "x"}}), "");
    ASSERT_TRUE(terminal.waitForPrompt(kRuledPrompt)) << terminal.transcript();
    terminal.type("ab\xC3\x04\x04");
    EXPECT_EQ(terminal.waitForExit(), 0);
    EXPECT_TRUE(screenHas(terminal, "ab? added.  [S]ave to make permanent.")) << terminal.transcript();
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}
