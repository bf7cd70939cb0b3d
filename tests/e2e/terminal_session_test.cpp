// The typical run, typed key by key at a UTF-8 terminal.
#include <gtest/gtest.h>

#include "support/editor_under_test.h"
#include "support/terminal_dialogue.h"
#include "support/terminal_run.h"

using namespace dialogue;

namespace {

// Drives one whole editing session through a terminal and checks the exit status, the final screen
// and the files left behind. The script is a list of prompt and answer pairs, typed in order, so
// each step depends on the list state left by those before it. It starts with one entry, adds a
// second, then deletes number 1, so the confirmation must name the DSZ entry and only the Xmodem
// one remains. The s has to come before the q, since additions and deletions become permanent only
// by saving.
const std::vector<Step> kTypicalRun = joined(joined({{kFilePrompt, "r"}, {kCommandPrompt, "l"}}, kTypicalAdd),
                                             {{kCommandPrompt, "l"},
                                              {kCommandPrompt, "d"},
                                              {kDeletePrompt, "1"},
                                              {confirmationPrompt("DSZ External Zmodem"), "y"},
                                              {kCommandPrompt, "s"},
                                              {kCommandPrompt, "q"}});

// The screen at the end of the run, line for line.
const std::vector<std::string> kTypicalScreen = {
    "ORBEK External Protocol Editor - v1.0 by ORBEK Staff",
    "",
    "Open: [R] Uploads,  [S] Downloads,  [U] Batch Up,  [D] Batch Down: r",
    "",
    "",
    "Protcol File: PROT_R.DAT with 1 entries.",
    "",
    "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: l",
    "",
    "_#_ _Ltr_ ________Description__________  _________Command Line__________",
    " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3",
    "",
    "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: a",
    "",
    "Will be added as #2 to list.",
    "",
    "",
    "Enter the letter to respresent this protocol.",
    screenRuler(1),
    ":x",
    "",
    "",
    "Enter the description of the protocol.",
    screenRuler(30),
    ":Xmodem via DSZ",
    "",
    "Enter the program name (i.e. DSZ.COM, LYNX.EXE) of this protocol.",
    screenRuler(12),
    ":DSZ.COM",
    "",
    "",
    "Below show the PARAMETER-ONLY portion of the command line",
    "Use : %1=Port   %2=Speed   %3=File/Pathname",
    "(Ex: port=%1 baud=%2 R %3)  Be sure to remember WHICH protocol",
    "list you are editing and have the command line reflect that.",
    "(Ex: If you are adding an UPLOAD, you may have to type \"R\" or",
    "\"RZ\" on the command line.  A seperate entry must be made for",
    "other operations.",
    "",
    "Enter the command line format for the protocol.",
    screenRuler(60),
    ":port=%1 baud=%2 R %3",
    "",
    "Xmodem via DSZ added.  [S]ave to make permanent.",
    "Be sure that DSZ.COM exists in your ORBEK directory.",
    "",
    "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: l",
    "",
    "_#_ _Ltr_ ________Description__________  _________Command Line__________",
    " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3",
    " 2    X                   Xmodem via DSZ DSZ.COM port=%1 baud=%2 R %3",
    "",
    "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: d",
    "",
    "DELETE which protcol (#)? 1",
    "",
    "Remove \"DSZ External Zmodem\" from list? y",
    "",
    "Protocol Deleted.  [S]ave to make permanent.",
    "",
    "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: s",
    "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: q",
    "",
    "Done: Returning to DOS",
};

}  // namespace

// Each prompt must be on the screen before its answer is typed: a prompt held
// back in a buffer makes the wait for it fail.
TEST(TerminalSession, TypicalRunTypedKeyByKey) {
    // Comes first, so that a skipped build creates no host folder and starts no terminal.
    SKIP_FOR_THE_WINDOWS_BUILD(kTerminalUnderWine);
    HostFolder host;
    TerminalRun terminal(host);
    // An empty string means every step was answered. Anything else stops the test here, since an
    // editor still waiting at a prompt would not reach its exit.
    ASSERT_EQ(typeAnswers(terminal, kTypicalRun), "");
    // Waiting for the exit comes before the checks below, so that the closing lines are on the
    // screen and the save is finished.
    EXPECT_EQ(terminal.waitForExit(), 0);
    // The answers are part of the comparison, as the terminal echoes them after their prompts: the
    // first one gives "Batch Down: r".
    EXPECT_EQ(terminal.screenLines(), kTypicalScreen);
    // The parameters were typed as "port=%1 baud=%2 R %3", but the record holds them with a
    // leading space, which separates them from DSZ.COM in the listing.
    EXPECT_EQ(host.read("PROT_R.DAT"), record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3"));
    // Only the R list was opened, so its save must not reach this one.
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    // The exact listing also shows that saving leaves no extra file behind.
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}
