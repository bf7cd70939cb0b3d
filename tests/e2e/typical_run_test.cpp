// A whole editing session as the sysop sees it on the console: open the
// upload list, list it, add an entry, list again, delete entry 1, save, quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// The console transcript: "¶" marks a line end that the editor writes, "↵"
// the operator's Enter behind what they typed (which the console echoes),
// "─" the ruler character.
const char kTranscript[] = R"(ORBEK External Protocol Editor - v1.0 by ORBEK Staff¶
¶
Open: [R] Uploads,  [S] Downloads,  [U] Batch Up,  [D] Batch Down: r↵
¶
¶
Protcol File: PROT_R.DAT with 1 entries.¶
¶
Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: l↵
¶
_#_ _Ltr_ ________Description__________  _________Command Line__________¶
 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3¶
¶
Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: a↵
¶
Will be added as #2 to list.¶
¶
¶
Enter the letter to respresent this protocol.¶
[─]¶
:x↵
¶
¶
Enter the description of the protocol.¶
[──────────────────────────────]¶
:Xmodem via DSZ↵
¶
Enter the program name (i.e. DSZ.COM, LYNX.EXE) of this protocol.¶
[────────────]¶
:DSZ.COM↵
¶
¶
Below show the PARAMETER-ONLY portion of the command line¶
Use : %1=Port   %2=Speed   %3=File/Pathname¶
(Ex: port=%1 baud=%2 R %3)  Be sure to remember WHICH protocol¶
list you are editing and have the command line reflect that.¶
(Ex: If you are adding an UPLOAD, you may have to type "R" or¶
"RZ" on the command line.  A seperate entry must be made for¶
other operations.¶
¶
Enter the command line format for the protocol.¶
[────────────────────────────────────────────────────────────]¶
:port=%1 baud=%2 R %3↵
¶
Xmodem via DSZ added.  [S]ave to make permanent.¶
Be sure that DSZ.COM exists in your ORBEK directory.¶
¶
Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: l↵
¶
_#_ _Ltr_ ________Description__________  _________Command Line__________¶
 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3¶
 2    X                   Xmodem via DSZ DSZ.COM port=%1 baud=%2 R %3¶
¶
Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: d↵
¶
DELETE which protcol (#)? 1↵
¶
Remove "DSZ External Zmodem" from list? y↵
¶
Protocol Deleted.  [S]ave to make permanent.¶
¶
Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: s↵
Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: q↵
¶
Done: Returning to DOS¶
)";

// What the operator typed, line by line.
const std::vector<std::string> kAnswers = {
    "r", "l", "a", "x", "Xmodem via DSZ", "DSZ.COM", "port=%1 baud=%2 R %3", "l", "d", "1", "y", "s", "q"};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// What the editor writes when its input comes from a file: the typed
// answers and the Enter behind them are not echoed, so the next output
// follows each prompt on its line.
std::string outputWithoutEcho(const std::string& transcript, const std::vector<std::string>& answers) {
    std::istringstream lines(transcript);
    std::string output;
    size_t nextAnswer = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string enter = "↵";
        if (line.size() >= enter.size() && line.compare(line.size() - enter.size(), enter.size(), enter) == 0) {
            const std::string typed = nextAnswer < answers.size() ? answers[nextAnswer++] : "";
            const std::string echoed = typed + enter;
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), echoed.size())), echoed);
            output += line.substr(0, line.size() - echoed.size());
        } else {
            output += line;
        }
    }
    EXPECT_EQ(nextAnswer, answers.size());
    return replaceAll(replaceAll(output, "¶", "\r\n"), "─", "\xc4");
}

std::string answerLines(const std::vector<std::string>& answers) {
    std::string input;
    for (const std::string& answer : answers) input += answer + "\r\n";
    return input;
}

}  // namespace

TEST(TypicalRun, WritesTheSessionByteForByteAndSavesTheAddedEntry) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = answerLines(kAnswers)});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, outputWithoutEcho(kTranscript, kAnswers));
    EXPECT_EQ(host.read("PROT_R.DAT"), record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3"));
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

TEST(TypicalRun, SameSessionThroughPipes) {
    HostFolder host;
    const RunResult run = runEditor(
        host, {.input = answerLines(kAnswers), .inputKind = InputKind::pipe, .outputKind = OutputKind::pipe});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, outputWithoutEcho(kTranscript, kAnswers));
    EXPECT_EQ(host.read("PROT_R.DAT"), record('X', "Xmodem via DSZ", "DSZ.COM", " port=%1 baud=%2 R %3"));
}
