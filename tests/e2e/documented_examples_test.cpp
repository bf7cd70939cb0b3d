// Every example of README.md, doc/DEVELOPMENT.md and the manual page runs as
// printed, each a case of its own, named by its file and line
// (Examples/DocumentedExample.RunsAsPrinted/README_md_52).
//
// An example is a fenced block opened with ```console in a Markdown file, or the
// lines between .EX and .EE in doc/protocol-editor.1.in (its roff escapes
// undone: \e is a backslash, \- a minus, \(aq a quote). A line that begins
// with "$ " is a command (a line ending in a backslash goes on on the next,
// which may begin with "> "); the lines after it, up to the next command, are
// exactly what it writes to standard output and standard error together. The
// program writes CR LF line ends, which the comparison takes as LF. A block
// without a command is no example.
//
// The commands of one example run in one bash, one after the other, in a
// fresh folder. They call the installed protocol-editor, as a user of the
// package does: a copy of the editor under test in a bin/ folder of its own
// comes first on PATH, and no build/ folder is there.
// A command that fails fails the
// example, unless the command after it shows its status ($?).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/host_folder.h"
#include "support/editor_under_test.h"

namespace {

struct Command {
    int line;              // where it stands in its file
    std::string text;      // as bash gets it
    std::string expected;  // standard output and error
};

struct Example {
    std::string file;
    int line;  // of the block's first line
    std::vector<Command> commands;
    std::string name;  // the file and line, as a case's name
};

std::ostream& operator<<(std::ostream& out, const Example& example) {
    return out << example.file << ":" << example.line;
}

std::vector<std::string> fileLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// A line of a block, and its number in the file.
struct Line {
    int number;
    std::string text;
};

// The commands and outputs of a block that begins on line `first`.
Example exampleOf(const std::string& file, int first, const std::vector<Line>& block) {
    Example example{file, first, {}, file + "_" + std::to_string(first)};
    for (char& c : example.name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    for (size_t i = 0; i < block.size(); ++i) {
        const std::string& line = block[i].text;
        if (line.starts_with("$ ")) {
            Command command{block[i].number, line.substr(2), ""};
            while (command.text.ends_with("\\") && i + 1 < block.size()) {
                const std::string& next = block[++i].text;
                command.text += "\n" + (next.starts_with("> ") ? next.substr(2) : next);
            }
            example.commands.push_back(command);
        } else if (!example.commands.empty()) {
            example.commands.back().expected += line + "\n";
        }
    }
    return example;
}

// The ```console blocks of a Markdown text.
std::vector<Example> markdownExamples(const std::string& file, const std::string& text) {
    std::vector<Example> examples;
    const std::vector<std::string> lines = fileLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```console") continue;
        const size_t first = i;
        std::vector<Line> block;
        while (++i < lines.size() && lines[i] != "```") block.push_back({static_cast<int>(i) + 1, lines[i]});
        examples.push_back(exampleOf(file, static_cast<int>(first) + 1, block));
    }
    return examples;
}

// A line of roff as it is printed: the escapes undone.
std::string unescapedRoff(const std::string& line) {
    static const std::pair<std::string, std::string> kEscapes[] = {
        {"\\e", "\\"},  {"\\\\", "\\"}, {"\\-", "-"},    {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(ga", "`"},
        {"\\(ti", "~"}, {"\\(ha", "^"}, {"\\(rs", "\\"}, {"\\&", ""},    {"\\ ", " "},   {"\\%", ""},
    };
    std::string printed;
    for (size_t i = 0; i < line.size();) {
        bool matched = false;
        for (const auto& [escape, character] : kEscapes) {
            if (line.compare(i, escape.size(), escape) == 0) {
                printed += character;
                i += escape.size();
                matched = true;
                break;
            }
        }
        if (!matched) printed += line[i++];
    }
    return printed;
}

// The .EX/.EE blocks of a manual page; requests inside them are left out.
std::vector<Example> manualExamples(const std::string& file, const std::string& text) {
    std::vector<Example> examples;
    const std::vector<std::string> lines = fileLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != ".EX") continue;
        const size_t first = i;
        std::vector<Line> block;
        while (++i < lines.size() && lines[i] != ".EE") {
            if (lines[i].starts_with(".") || lines[i].starts_with("'")) continue;
            block.push_back({static_cast<int>(i) + 1, unescapedRoff(lines[i])});
        }
        examples.push_back(exampleOf(file, static_cast<int>(first) + 1, block));
    }
    return examples;
}

std::vector<Example> documentedExamples() {
    const std::string source = EDITOR_SOURCE_DIR;
    std::vector<Example> examples;
    for (const char* file : {"README.md", "doc/DEVELOPMENT.md"}) {
        for (Example& example : markdownExamples(file, readWholeFile(source + "/" + file).value_or(""))) {
            if (!example.commands.empty()) examples.push_back(example);
        }
    }
    const std::string manual = readWholeFile(source + "/doc/protocol-editor.1.in").value_or("");
    for (Example& example : manualExamples("doc/protocol-editor.1.in", manual)) {
        if (!example.commands.empty()) examples.push_back(example);
    }
    return examples;
}

// Between two commands the script writes this, with the status of the
// command before; the status stays $? for the command after.
const std::string kMark = "\x01\x02";

std::string scriptOf(const Example& example, const std::string& installedBin) {
    std::string script = "example_mark() { local status=$?; printf '\\001\\002%d\\002\\001' \"$status\"; return \"$status\"; }\n";

    // The examples speak of the installed program, found on PATH.
    script += "export PATH='" + installedBin + "':\"$PATH\"\n";
    for (const Command& command : example.commands) script += command.text + "\nexample_mark\n";
    return script;
}

std::string withLfLineEnds(std::string text) {
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The editor under test as an installed program at `path`: a copy of it,
// or, where a runner starts it (qemu-user), a script that runs it so. The
// Windows build runs with the test run's TMPDIR, through which wine finds
// the prefix's running wineserver, not with the example's own.
bool placeEditor(const std::string& path) {
    if (editorCommand().size() == 1) {
        const std::optional<std::string> editor = readWholeFile(editorProgram());
        if (!editor) return false;
        writeWholeFile(path, *editor, 0755);
        return true;
    }
    std::string script = "#!/bin/sh\n";
    if (editorIsWindowsBuild()) {
        const char* tmpdir = getenv("TMPDIR");
        script += tmpdir != nullptr ? "export TMPDIR='" + std::string(tmpdir) + "'\n" : "unset TMPDIR\n";
    }
    script += "exec";
    for (const std::string& word : editorCommand()) script += " '" + word + "'";
    writeWholeFile(path, script + " \"$@\"\n", 0755);
    return true;
}

// The output an example shows, as the editor under test writes it: the
// Windows build gives the reasons of a failure in Windows' words.
std::string inTheWordsOfTheSystem(std::string expected) {
    static const std::pair<const char*, const char*> kReasons[] = {
        {": No such file or directory\n", windowsWords::kFileNotFound},
    };
    if (!editorIsWindowsBuild()) return expected;
    for (const auto& [onLinux, onWindows] : kReasons) {
        for (size_t at = 0; (at = expected.find(onLinux, at)) != std::string::npos;) {
            const std::string replacement = std::string(": ") + onWindows + "\n";
            expected.replace(at, strlen(onLinux), replacement);
            at += replacement.size();
        }
    }
    return expected;
}

// Why the example means nothing against the Windows build under wine; ""
// when it does.
std::string whyNotUnderWine(const Example& example) {
    for (const Command& command : example.commands) {
        if (command.text.find("EDITOR=") != std::string::npos) {
            return "the example's operator's editor is a POSIX command (sed, sh), which Windows cannot start";
        }
        if (command.expected.find("Several names differ from it in case alone") != std::string::npos) {
            return kCaseRulesUnderWine;
        }
    }
    return "";
}

// What is wrong with the run of the example; "" when nothing is.
std::string runExample(const Example& example) {
    HostFolder folder;
    HostFolder scratch;
    mkdir(scratch.pathOf("bin").c_str(), 0755);
    // The examples' own temporary folders (mktemp -d) go with the case.
    mkdir(scratch.pathOf("tmp").c_str(), 0700);
    if (!placeEditor(scratch.pathOf("bin/protocol-editor"))) return "cannot place the editor in bin/";
    writeWholeFile(scratch.pathOf("example.sh"), scriptOf(example, scratch.pathOf("bin")));
    const int input = memfd_create("example-input", MFD_CLOEXEC);
    const int output = memfd_create("example-output", MFD_CLOEXEC);
    ChildEnd end;
    {
        ChildProcess bash({.command = {findProgram("bash"), "--noprofile", "--norc", scratch.pathOf("example.sh")},
                           .folder = folder.path(),
                           .input = input,
                           .output = output,
                           .errors = output,
                           .environment = {"TMPDIR=" + scratch.pathOf("tmp")}});
        end = bash.wait(deadlineIn(600));
    }
    const std::string written = readWholeDescriptor(output);
    close(input);
    close(output);

    std::ostringstream wrong;
    if (end.timedOut) wrong << "timed out: " << end.timeoutNote << "\n";
    size_t from = 0;
    for (size_t k = 0; k < example.commands.size(); ++k) {
        const Command& command = example.commands[k];
        const size_t mark = written.find(kMark, from);
        const size_t markEnd = mark == std::string::npos ? std::string::npos : written.find("\x02\x01", mark + 2);
        if (markEnd == std::string::npos) {
            wrong << "line " << command.line << ": `" << command.text << "` did not finish; the example wrote:\n"
                  << written.substr(from) << "\n";
            break;
        }
        const std::string got = withLfLineEnds(written.substr(from, mark - from));
        const int status = std::stoi(written.substr(mark + 2, markEnd - mark - 2));
        from = markEnd + 2;
        if (const std::string expected = inTheWordsOfTheSystem(command.expected); got != expected) {
            wrong << "line " << command.line << ": `" << command.text << "` wrote\n"
                  << got << "(end) where the example shows\n"
                  << expected << "(end)\n";
        }
        const bool statusShown = k + 1 < example.commands.size() && example.commands[k + 1].text.find("$?") != std::string::npos;
        if (status != 0 && !statusShown) {
            wrong << "line " << command.line << ": `" << command.text << "` failed with status " << status << "\n";
        }
    }
    return wrong.str();
}

}  // namespace

TEST(DocumentedExamples, AreFound) {
    EXPECT_FALSE(documentedExamples().empty()) << "README.md and the manual page hold no example to run";
}

class DocumentedExample : public testing::TestWithParam<Example> {};

TEST_P(DocumentedExample, RunsAsPrinted) {
    const Example& example = GetParam();
    if (const std::string whyNot = whyNotUnderWine(example); !whyNot.empty()) SKIP_FOR_THE_WINDOWS_BUILD(whyNot);
    const std::string wrong = runExample(example);
    EXPECT_TRUE(wrong.empty()) << "the example at " << example.file << ":" << example.line << " runs otherwise:\n" << wrong;
}

INSTANTIATE_TEST_SUITE_P(Examples, DocumentedExample, testing::ValuesIn(documentedExamples()), CaseName());

// The reading of examples itself, on a block of each kind.
TEST(DocumentedExamples, AreReadAsTheConventionSays) {
    const std::vector<Example> markdown = markdownExamples(
        "test.md", "text\n```console\n$ printf 'a\\n' \\\n>   'b'\nout 1\n\n$ true\n```\n```\n$ not an example\n```\n");
    ASSERT_EQ(markdown.size(), 1u);
    EXPECT_EQ(markdown[0].line, 2);
    ASSERT_EQ(markdown[0].commands.size(), 2u);
    EXPECT_EQ(markdown[0].commands[0].line, 3);
    EXPECT_EQ(markdown[0].commands[0].text, "printf 'a\\n' \\\n  'b'");
    EXPECT_EQ(markdown[0].commands[0].expected, "out 1\n\n");
    EXPECT_EQ(markdown[0].commands[1].expected, "");

    const std::vector<Example> manual =
        manualExamples("test.1", ".PP\n.EX\n.\\\" a comment\n$ printf \\(aq\\e\\-x\\(aq\n\\-x\n.EE\n.EX\nno command\n.EE\n");
    ASSERT_EQ(manual.size(), 2u);
    EXPECT_EQ(manual[0].line, 2);
    EXPECT_EQ(manual[0].commands.size() == 1 ? manual[0].commands[0].line : 0, 4);
    ASSERT_EQ(manual[0].commands.size(), 1u);
    EXPECT_EQ(manual[0].commands[0].text, "printf '\\-x'");
    EXPECT_EQ(manual[0].commands[0].expected, "-x\n");
    EXPECT_TRUE(manual[1].commands.empty());
}
