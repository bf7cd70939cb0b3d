// Nothing but a regular file is opened as a list: a FIFO, a socket or a
// device at the list's name is refused at once with 5 by the dialogue and
// every command, and is never opened at all (a FIFO's open or read would
// wait for a writer for ever, a serial device's open has effects of its
// own). An inotify watch on the thing at the name sees every open of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/stand_in_editor.h"
#include "support/reports.h"

namespace {

using cases::operator<<;

enum class Kind { fifo, socket, device, linkToADevice };

struct SpecialKind {
    const char* name;
    Kind kind;
    const char* words;  // what the refusal says it is
    bool watched;       // an open of it would show (the link's device is the system's own /dev/null)
};

const SpecialKind kKinds[] = {
    {"Fifo", Kind::fifo, "Not a regular file: a FIFO", true},
    {"Socket", Kind::socket, "Not a regular file: a socket", true},
    {"CharacterDevice", Kind::device, "Not a regular file: a character device", true},
    {"LinkToACharacterDevice", Kind::linkToADevice, "Not a regular file: a character device", false},
};

enum class Use { dialogue, import, edit, exporting, check };

struct SpecialUse {
    const char* name;
    Use use;
};

const SpecialUse kUses[] = {
    {"Dialogue", Use::dialogue}, {"Import", Use::import}, {"Edit", Use::edit},
    {"Export", Use::exporting},  {"Check", Use::check},
};

// A socket bound at `path`, reached through the folder's descriptor so that
// a long folder path still fits the address; the socket itself is closed.
bool makeSocket(const HostFolder& host, const std::string& name) {
    const int folder = open(host.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string reached = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    strncpy(address.sun_path, reached.c_str(), sizeof address.sun_path - 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    close(folder);
    return bound;
}

// Makes the thing at `name`; "" when it could be made, else why not.
std::string make(const HostFolder& host, const std::string& name, Kind kind) {
    const std::string path = host.pathOf(name);
    switch (kind) {
        case Kind::fifo: return mkfifo(path.c_str(), 0666) == 0 ? "" : "mkfifo failed";
        case Kind::socket: return makeSocket(host, name) ? "" : "no socket can be bound in the test folder";
        case Kind::device:
            // A node of the null device of its own, so that the watch sees
            // this node's opens alone.
            if (geteuid() != 0) return "only root may make a device node";
            return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? "" : "no device node can be made here";
        case Kind::linkToADevice: return symlink("/dev/null", path.c_str()) == 0 ? "" : "symlink failed";
    }
    return "unknown kind";
}

// The events of an inotify watch on one file: opens, reads, writes.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // How many events came since the watch began.
    int events() const {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(sizeof(inotify_event) +
                                                                     reinterpret_cast<inotify_event*>(buffer + at)->len)) {
                ++count;
            }
        }
    }

private:
    int fd_;
};

class NotARegularFile : public testing::TestWithParam<std::tuple<SpecialKind, SpecialUse>> {};

TEST_P(NotARegularFile, IsRefusedWith5AndNeverOpened) {
    SKIP_FOR_THE_WINDOWS_BUILD(kLinuxSpecialFile);
    const auto& [kind, use] = GetParam();
    HostFolder host;
    HostFolder temporary;
    host.write("PROT_S.DAT", defaultRecord());
    if (const std::string why = make(host, "PROT_R.DAT", kind.kind); !why.empty()) GTEST_SKIP() << why;
    const std::string listing = host.listing();
    const struct stat before = statusOf(host.pathOf("PROT_R.DAT"));
    const OpenWatch watch(host.pathOf("PROT_R.DAT"));

    RunOptions options{.input = ""};
    switch (use.use) {
        case Use::dialogue: options.input = crlf({"r", "q"}); break;
        case Use::import:
            options.arguments = {"import", "PROT_R.DAT"};
            options.input = "X\tXmodem\tDSZ.COM\t sx %3\n";
            break;
        case Use::edit:
            options.arguments = {"edit", "PROT_R.DAT"};
            options.environment = {"VISUAL=", "EDITOR=true", textFolderSetting(temporary.path())};
            break;
        case Use::exporting: options.arguments = {"export", "PROT_R.DAT"}; break;
        case Use::check: options.arguments = {"check", "PROT_R.DAT"}; break;
    }
    const RunResult run = runEditor(host, options);

    EXPECT_FALSE(run.timedOut) << run.timeoutNote;
    EXPECT_EQ(run.exitStatus, 5) << run.output << run.errorOutput;
    if (use.use == Use::dialogue) {
        EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 5));
        EXPECT_EQ(run.errorOutput, "");
    } else {
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errorOutput, std::string("protocol-editor: PROT_R.DAT: ") + kind.words + "\n");
    }
    if (kind.watched) {
        EXPECT_EQ(watch.events(), 0) << "the editor opened it";
    }
    const struct stat after = statusOf(host.pathOf("PROT_R.DAT"));
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(host.listing(), listing);
    EXPECT_EQ(temporary.listing(), "") << "a text file was made";
}

INSTANTIATE_TEST_SUITE_P(Cases, NotARegularFile, testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kUses)),
                         CaseName());

// The start tests whether the download list would open as a list: a FIFO
// at its name would not, and no default file can be made over it, so the
// run stops before the banner with 103, as for a folder of that name; the
// FIFO is neither opened nor replaced.
TEST(DownloadListNotARegularFile, StopsTheStartWith103) {
    HostFolder host;
    host.write("PROT_R.DAT", defaultRecord());
    ASSERT_EQ(mkfifo(host.pathOf("PROT_S.DAT").c_str(), 0666), 0);
    const OpenWatch watch(host.pathOf("PROT_S.DAT"));
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_FALSE(run.timedOut) << run.timeoutNote;
    EXPECT_EQ(run.exitStatus, 103);
    EXPECT_TRUE(outputThenReport(run.output, "", 103));
    EXPECT_EQ(watch.events(), 0) << "the editor opened it";
    EXPECT_TRUE(S_ISFIFO(statusOf(host.pathOf("PROT_S.DAT")).st_mode));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

}  // namespace
