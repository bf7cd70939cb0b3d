// A real DOS beside the editor: DOSBox mounts a host folder that the editor
// has written as C: and runs a batch on it. DOS's DIR lists the lists with
// their sizes, COPY and TYPE read them; then the editor finds, exports and
// changes (by import) the list that DOS's COPY made, whatever the case that
// the emulator gave its name, and DOS sees the change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <string>

#include "support/dialogue_texts.h"
#include "support/editor_run.h"

namespace {

// DOSBox without a window or sound, with a HOME of its own (where it keeps
// its settings), running the configuration's [autoexec] and leaving at its
// `exit`. The host folder is C:, the batch's folder D:, where DOS's output
// goes.
class Dos {
public:
    explicit Dos(const HostFolder& host) : host_(host) {}

    // Runs the DOS commands, one a line, as D:\RUN.BAT; what DOSBox itself
    // said, when it did not run them.
    std::string run(const std::string& commands) {
        std::string batch = "@echo off\r\n";
        for (size_t from = 0; from < commands.size();) {
            const size_t end = commands.find('\n', from);
            batch += commands.substr(from, end - from) + "\r\n";
            from = end == std::string::npos ? commands.size() : end + 1;
        }
        writeWholeFile(batchFolder_.pathOf("RUN.BAT"), batch + "echo done> D:\\DONE.TXT\r\n");
        unlink(batchFolder_.pathOf("DONE.TXT").c_str());
        writeWholeFile(batchFolder_.pathOf("dosbox.conf"), "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
                                                           "[speaker]\npcspeaker=false\n[autoexec]\n"
                                                           "mount c \"" + host_.path() + "\"\n"
                                                           "mount d \"" + batchFolder_.path() + "\"\n"
                                                           "c:\ncall D:\\RUN.BAT\nexit\n");
        mkdir(batchFolder_.pathOf("home").c_str(), 0700);
        const ShellResult dosbox = runShell(
            batchFolder_.path(),
            "HOME='" + batchFolder_.pathOf("home") + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf '" +
                batchFolder_.pathOf("dosbox.conf") + "'",
            kRunTimeoutSeconds);
        if (dosbox.status == 0 && output("DONE.TXT") == "done\r\n") return "";
        return "status " + std::to_string(dosbox.status) + ": " + dosbox.output + dosbox.errors;
    }

    // What DOS wrote to D:\<name>.
    std::string output(const std::string& name) const { return readWholeFile(batchFolder_.pathOf(name)).value_or(""); }

private:
    const HostFolder& host_;
    HostFolder batchFolder_;
};

// The size that a DIR listing gives the file NAME.EXT ("PROT_R   DAT   212"),
// or -1 when it lists none.
long dirSize(const std::string& listing, const std::string& name, const std::string& extension) {
    std::smatch found;
    if (!std::regex_search(listing, found, std::regex("\r\n" + name + " +" + extension + " +([0-9,]+) "))) return -1;
    std::string digits = found[1];
    std::erase(digits, ',');
    return std::stol(digits);
}

// The name under which the host folder holds `name` in any case; "" if none.
std::string nameInAnyCase(const HostFolder& host, const std::string& name) {
    std::istringstream names(host.listing());
    for (std::string entry; names >> entry;) {
        if (std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return entry;
        }
    }
    return "";
}

const std::string kTwoEntries = "Z\tDSZ External Zmodem\tDSZ.COM\t port %1 speed %2 sz %3\n"
                                "X\tXmodem via DSZ\tDSZ.COM\t port=%1 baud=%2 R %3\n";
const std::string kThirdEntry = "L\tLynx\tLYNX.EXE\t %1 %2 %3\n";

}  // namespace

TEST(DosBeside, ReadsTheListsAndTheEditorTakesTheListThatDosCopied) {
    if (findProgram("dosbox").empty()) GTEST_SKIP() << "dosbox is not installed: no DOS runs beside the editor";
    HostFolder host;
    // The editor's own start makes PROT_R.DAT and PROT_S.DAT; import then
    // gives the upload list a second entry.
    ASSERT_EQ(runEditor(host, {.input = crlf({"r", "q"})}).exitStatus, 0);
    ASSERT_EQ(runEditor(host, {.input = kTwoEntries, .arguments = {"import", "PROT_R.DAT"}}).exitStatus, 0);
    const std::string uploads = host.read("PROT_R.DAT");
    ASSERT_EQ(uploads.size(), 2 * kRecordSize);

    Dos dos(host);
    const std::string why = dos.run("dir > D:\\DIR.TXT\ncopy PROT_R.DAT PROT_D.DAT > D:\\COPY.TXT\n"
                                    "type PROT_S.DAT > D:\\TYPED.TXT");
    if (!why.empty()) GTEST_SKIP() << "DOSBox cannot start here: " << why;
    const std::string listing = dos.output("DIR.TXT");
    EXPECT_EQ(dirSize(listing, "PROT_R", "DAT"), 212) << listing;
    EXPECT_EQ(dirSize(listing, "PROT_S", "DAT"), 106) << listing;
    EXPECT_NE(dos.output("COPY.TXT").find("1 File(s) copied."), std::string::npos) << dos.output("COPY.TXT");
    EXPECT_EQ(dos.output("TYPED.TXT"), defaultRecord());

    const std::string copy = nameInAnyCase(host, "PROT_D.DAT");
    ASSERT_NE(copy, "") << "no copy in " << host.listing();
    EXPECT_EQ(host.read(copy), uploads);
    // The dialogue finds the copy as the batch download list, and export
    // reads it as the list it was copied from.
    const RunResult opened = runEditor(host, {.input = crlf({"d", "q"})});
    EXPECT_EQ(opened.exitStatus, 0);
    EXPECT_EQ(opened.output, opening("PROT_D.DAT", 2) + closing());
    const RunResult exported = runEditor(host, {.arguments = {"export", "PROT_D.DAT"}});
    EXPECT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    EXPECT_EQ(exported.output, kTwoEntries);
    const RunResult imported =
        runEditor(host, {.input = exported.output + kThirdEntry, .arguments = {"import", "PROT_D.DAT"}});
    EXPECT_EQ(imported.exitStatus, 0) << imported.errorOutput;
    EXPECT_EQ(host.read(copy), uploads + record('L', "Lynx", "LYNX.EXE", " %1 %2 %3"));
    EXPECT_EQ(nameInAnyCase(host, "PROT_D.DAT"), copy) << "the list keeps the name that DOS gave it";

    // DOS sees the list that the editor changed.
    ASSERT_EQ(dos.run("dir PROT_D.DAT > D:\\DIR.TXT\ntype PROT_D.DAT > D:\\TYPED.TXT"), "");
    EXPECT_EQ(dirSize(dos.output("DIR.TXT"), "PROT_D", "DAT"), 318) << dos.output("DIR.TXT");
    EXPECT_EQ(dos.output("TYPED.TXT"), host.read(copy));
}
