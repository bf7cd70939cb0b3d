// The file systems that hosts keep their lists on (ext4, tmpfs, and the FAT
// and exFAT of the cards and sticks that emulators mount), read-only
// mounts, overlays, and folders that keep their names: each case runs the
// real editor on a real mount.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>

#include "support/case_name.h"
#include "support/dialogue_texts.h"
#include "support/editor_process.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"
#include "support/file_system_image.h"
#include "support/reports.h"

namespace {

using cases::operator<<;

const std::string kOld = numberedRecords(2);
const std::string kDeleteAndSave = crlf({"r", "d", "1", "y", "s", "q"});
const std::string kDeleted = kOld.substr(106);
const std::string kImportedLine = "X\tXmodem\tDSZ.COM\t sx %3\n";
const std::string kImported = record('X', "Xmodem", "DSZ.COM", " sx %3");

// The upload list of two entries and the download list's default entry.
void writeBothLists(const HostFolder& host) {
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
}

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// --- The same behaviour on each file system -----------------------------------

// True when the file system at `mountPoint` is a FUSE daemon's.
bool isMountedThroughFuse(const std::string& mountPoint) {
    std::istringstream mounts(readWholeFile("/proc/self/mounts").value_or(""));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point, type;
        fields >> device >> point >> type;
        if (point == mountPoint) return type.rfind("fuse", 0) == 0;
    }
    return false;
}

// Skips a case that writes over an existing list on fusefat's FAT under wine.
#define SKIP_A_WRITE_OVER_A_LIST_ON_FUSEFAT()                                                                  \
    if (isFuseFat())                                                                                          \
    SKIP_FOR_THE_WINDOWS_BUILD("the FAT image is mounted through fusefat (this kernel has no vfat), which drops " \
                               "the Windows build's write over an existing list (and keeps its cut to the new "  \
                               "length), where the same save is whole on ext4, tmpfs and exFAT")

struct FileSystemCase {
    const char* name;
    FileSystemKind kind;
};

class OnFileSystem : public testing::TestWithParam<FileSystemCase> {
protected:
    void SetUp() override {
        image_ = std::make_unique<FileSystemImage>(GetParam().kind);
        if (!image_->whyNot().empty()) GTEST_SKIP() << nameOf(GetParam().kind) << ": " << image_->whyNot();
        host_ = std::make_unique<HostFolder>(image_->mountPoint());
    }
    void TearDown() override {
        host_.reset();  // before its file system goes
        image_.reset();
    }

    const HostFolder& host() const { return *host_; }
    const FileSystemImage& image() const { return *image_; }
    // True when the FAT image is fusefat's (this kernel has no vfat).
    bool isFuseFat() const { return GetParam().kind == FileSystemKind::vfat && isMountedThroughFuse(image_->mountPoint()); }

private:
    std::unique_ptr<FileSystemImage> image_;
    std::unique_ptr<HostFolder> host_;
};

TEST_P(OnFileSystem, MakesTheDefaultFiles) {
    const RunResult run = runEditor(host(), {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + closing());
    EXPECT_EQ(host().read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host().read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT");
}

TEST_P(OnFileSystem, SavesTheListWhole) {
    SKIP_A_WRITE_OVER_A_LIST_ON_FUSEFAT();
    writeBothLists(host());
    const RunResult run = runEditor(host(), {.input = kDeleteAndSave});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host().read("PROT_R.DAT"), kDeleted);
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT") << "a new file was left beside the list";
    // Saved twice in one run: the second save replaces the first one's file.
    const RunResult twice = runEditor(host(), {.input = crlf({"r", "a", "x", "Added", "ADD.EXE", "go", "s", "s", "q"})});
    EXPECT_EQ(twice.exitStatus, 0) << twice.output;
    EXPECT_EQ(host().read("PROT_R.DAT"), kDeleted + record('X', "Added", "ADD.EXE", " go"));
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT");
}

TEST_P(OnFileSystem, SavesThroughASecondName) {
    if (!image().hasLinks()) GTEST_SKIP() << nameOf(GetParam().kind) << " has no hard links";
    writeBothLists(host());
    ASSERT_EQ(link(host().pathOf("PROT_R.DAT").c_str(), host().pathOf("UPLOADS.DAT").c_str()), 0);
    const RunResult run = runEditor(host(), {.input = kDeleteAndSave});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host().read("PROT_R.DAT"), kDeleted);
    EXPECT_EQ(host().read("UPLOADS.DAT"), kDeleted);
    EXPECT_EQ(inodeOf(host().pathOf("PROT_R.DAT")), inodeOf(host().pathOf("UPLOADS.DAT")));
}

TEST_P(OnFileSystem, ImportsIntoAnExistingAndANewFile) {
    SKIP_A_WRITE_OVER_A_LIST_ON_FUSEFAT();
    host().write("PROT_R.DAT", kOld);
    for (const char* file : {"PROT_R.DAT", "PROT_U.DAT"}) {
        const RunResult run = runEditor(host(), {.input = kImportedLine, .arguments = {"import", file}});
        EXPECT_EQ(run.exitStatus, 0) << file << ": " << run.errorOutput;
        EXPECT_EQ(run.errorOutput, "") << file;
        EXPECT_EQ(host().read(file), kImported) << file;
    }
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_U.DAT");
}

// Lists made by a DOS program through an emulator are often spelt in lower
// case; a save keeps the folder's spelling, also where the folder would
// answer to any.
TEST_P(OnFileSystem, KeepsTheFoldersSpellingOfANameAfterASave) {
    SKIP_A_WRITE_OVER_A_LIST_ON_FUSEFAT();
    host().write("prot_r.dat", kOld);
    host().write("prot_s.dat", defaultRecord());
    ASSERT_EQ(host().listing(), "prot_r.dat prot_s.dat") << "the file system did not keep the lower case";
    const RunResult run = runEditor(host(), {.input = kDeleteAndSave});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output.rfind(opening("PROT_R.DAT", 2), 0), 0u) << run.output;
    EXPECT_EQ(host().read("prot_r.dat"), kDeleted);
    EXPECT_EQ(host().read("prot_s.dat"), defaultRecord());
    EXPECT_EQ(host().listing(), "prot_r.dat prot_s.dat");
}

// The editor is held up as it starts to make the missing upload file, after
// it has found the name free; another program makes the list meanwhile.
TEST_P(OnFileSystem, NeverReplacesAListThatAppearsWhileADefaultFileIsMade) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    host().write("PROT_S.DAT", defaultRecord());
    const InjectorPause pause("openat");
    EditorProcess editor(host(), {.input = crlf({"r", "q"}), .outputKind = OutputKind::pipe,
                                  .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    host().write("PROT_R.DAT", kOld);
    pause.release();
    const RunResult run = editor.finish();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output, opening("PROT_R.DAT", 2) + closing());
    EXPECT_EQ(host().read("PROT_R.DAT"), kOld);
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT");
}

// Held up in the default file's write (the run's first), the editor gets a
// SIGTERM: it makes the file whole first, then ends by the signal.
TEST_P(OnFileSystem, MakesADefaultFileWholeWhenTerminatedMeanwhile) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    host().write("PROT_S.DAT", defaultRecord());
    const InjectorPause pause("write");
    EditorProcess editor(host(), {.input = crlf({"r", "q"}), .outputKind = OutputKind::pipe,
                                  .environment = pause.environment()});
    ASSERT_TRUE(pause.waitUntilPaused());
    editor.sendSignal(SIGTERM);
    pause.release();
    const RunResult run = editor.finish();
    EXPECT_EQ(run.signal, SIGTERM) << run.output;
    EXPECT_EQ(host().read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnFileSystem,
                         testing::Values(FileSystemCase{"Ext4", FileSystemKind::ext4},
                                         FileSystemCase{"Tmpfs", FileSystemKind::tmpfs},
                                         FileSystemCase{"Vfat", FileSystemKind::vfat},
                                         FileSystemCase{"Exfat", FileSystemKind::exfat}),
                         CaseName());

// --- A session that writes nothing opens nothing for writing --------------------

struct ListingSessionCase {
    const char* name;
    const char* answer;  // the file prompt's answer
    const char* chosen;  // the list it opens: locked, so opened for writing
};

const ListingSessionCase kListingSessions[] = {
    {"Uploads", "r", "PROT_R.DAT"}, {"Downloads", "s", "PROT_S.DAT"}, {"BatchUploads", "u", "PROT_U.DAT"}};

void writeThreeLists(const HostFolder& host) {
    writeBothLists(host);
    host.write("PROT_U.DAT", numberedRecords(3));
}

// The names of the folder's files that were written to, or closed after an
// open for writing, as an inotify watch saw them.
class WriteWatch {
public:
    explicit WriteWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE);
    }
    ~WriteWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    // "NAME modified", "NAME created", "NAME closed after writing".
    std::set<std::string> events() const {
        std::set<std::string> seen;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* next = buffer; next < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(next);
                const std::string name = event->len > 0 ? event->name : "";
                if ((event->mask & IN_MODIFY) != 0) seen.insert(name + " modified");
                if ((event->mask & IN_CREATE) != 0) seen.insert(name + " created");
                if ((event->mask & IN_CLOSE_WRITE) != 0) seen.insert(name + " closed after writing");
                next += sizeof(inotify_event) + event->len;
            }
        }
        return seen;
    }

private:
    int fd_;
};

class ListingSession : public testing::TestWithParam<ListingSessionCase> {};

TEST_P(ListingSession, WritesToNoFileAndOpensOnlyTheChosenListForWriting) {
    HostFolder host;
    writeThreeLists(host);
    const WriteWatch watch(host.path());
    ASSERT_TRUE(watch.watching());
    const RunResult run = runEditor(host, {.input = crlf({GetParam().answer, "l", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // The lock needs the chosen list open for writing; nothing is written.
    EXPECT_EQ(watch.events(), std::set<std::string>{std::string(GetParam().chosen) + " closed after writing"});
}

TEST_P(ListingSession, CopiesUpOnlyTheChosenListOnAnOverlay) {
    HostFolder host;
    writeThreeLists(host);
    const OverlayMount overlay(host.path());
    if (!overlay.whyNot().empty()) GTEST_SKIP() << overlay.whyNot();
    const RunResult run = runEditor(host, {.input = crlf({GetParam().answer, "l", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(overlay.copiedUp(), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListingSession, testing::ValuesIn(kListingSessions), CaseName());

// --- A read-only file system: a write-protected disk ----------------------------

struct ReadOnlyCase {
    const char* name;
    bool image;           // an ext4 image remounted read-only, else a read-only bind of a folder
    FileSystemKind kind;  // the image's kind
};

class OnAReadOnlyFileSystem : public testing::TestWithParam<ReadOnlyCase> {
protected:
    // Makes the host folder with `prepare` and then read-only: "" or why not.
    std::string makeReadOnly(const std::function<void(const HostFolder&)>& prepare) {
        if (GetParam().image) {
            image_ = std::make_unique<FileSystemImage>(GetParam().kind);
            if (!image_->whyNot().empty()) return image_->whyNot();
            host_ = std::make_unique<HostFolder>(image_->mountPoint());
            prepare(*host_);
            return image_->remountReadOnly();
        }
        host_ = std::make_unique<HostFolder>();
        prepare(*host_);
        bind_ = std::make_unique<ReadOnlyBind>(host_->path());
        return bind_->whyNot();
    }
    void TearDown() override {
        bind_.reset();
        host_.reset();
        image_.reset();
    }
    const HostFolder& host() const { return *host_; }

private:
    std::unique_ptr<FileSystemImage> image_;
    std::unique_ptr<HostFolder> host_;
    std::unique_ptr<ReadOnlyBind> bind_;
};

// The lists load and list as on a writable disk; S fails with 150.
TEST_P(OnAReadOnlyFileSystem, ListsAndRefusesTheSaveWith150) {
    SKIP_FOR_THE_WINDOWS_BUILD(kReadOnlyMountUnderWine);
    HostFolder writable;
    writeBothLists(writable);
    const std::string listed = runEditor(writable, {.input = crlf({"r", "l", "q"})}).output;
    const std::string beforeTheSave = listed.substr(0, listed.size() - closing().size()) + kCommandPrompt;

    if (const std::string why = makeReadOnly(writeBothLists); !why.empty()) GTEST_SKIP() << why;
    const RunResult list = runEditor(host(), {.input = crlf({"r", "l", "q"})});
    EXPECT_EQ(list.exitStatus, 0) << list.output;
    EXPECT_EQ(list.output, listed);
    const RunResult save = runEditor(host(), {.input = crlf({"r", "l", "s", "q"})});
    EXPECT_EQ(save.exitStatus, 150);
    EXPECT_TRUE(outputThenReport(save.output, beforeTheSave, 150));
    EXPECT_NE(save.output.find(kCommandPrompt + reportStart(150, kStoreFile)), std::string::npos) << save.output;
    EXPECT_EQ(host().read("PROT_R.DAT"), kOld);
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT");
}

// A missing download list cannot be made: 103 before the banner, as for
// any default file that cannot be made.
TEST_P(OnAReadOnlyFileSystem, WithoutTheDownloadListStopsWith103) {
    const auto uploadsAlone = [](const HostFolder& host) { host.write("PROT_R.DAT", kOld); };
    if (const std::string why = makeReadOnly(uploadsAlone); !why.empty()) GTEST_SKIP() << why;
    const RunResult run = runEditor(host(), {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 103);
    EXPECT_TRUE(outputThenReport(run.output, "", 103));
    EXPECT_EQ(host().listing(), "PROT_R.DAT");
}

// Import could only fail at the end: an existing FILE is refused before
// the text is read (a text with faults gets 150 too); a new FILE, after a
// text without faults, cannot be made.
TEST_P(OnAReadOnlyFileSystem, RefusesAnImportWith150) {
    SKIP_FOR_THE_WINDOWS_BUILD(kReadOnlyMountUnderWine);
    if (const std::string why = makeReadOnly(writeBothLists); !why.empty()) GTEST_SKIP() << why;
    const std::pair<const char*, std::string> imports[] = {{"PROT_R.DAT", "no fields\n"}, {"PROT_U.DAT", kImportedLine}};
    for (const auto& [file, text] : imports) {
        const RunResult run = runEditor(host(), {.input = text, .arguments = {"import", file}});
        EXPECT_EQ(run.exitStatus, 150) << file;
        EXPECT_EQ(run.errorOutput, "protocol-editor: " + std::string(file) + ": Read-only file system\n");
    }
    EXPECT_EQ(host().read("PROT_R.DAT"), kOld);
    EXPECT_EQ(host().listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Mounts, OnAReadOnlyFileSystem,
                         testing::Values(ReadOnlyCase{"ReadOnlyBind", false, FileSystemKind::ext4},
                                         ReadOnlyCase{"Ext4RemountedReadOnly", true, FileSystemKind::ext4},
                                         ReadOnlyCase{"TmpfsRemountedReadOnly", true, FileSystemKind::tmpfs}),
                         CaseName());

// --- Folders that keep their names -----------------------------------------------

struct KeptNamesCase {
    const char* name;
    int flags;
};

class FolderThatKeepsItsNames : public testing::TestWithParam<KeptNamesCase> {};

// Nothing can be renamed over the list or removed: the save goes in place,
// and no new file is left beside it.
TEST_P(FolderThatKeepsItsNames, SavesInPlace) {
    if (GetParam().flags == FS_APPEND_FL) {
        SKIP_FOR_THE_WINDOWS_BUILD(
            "an append-only folder (an inode flag) is Linux's: a Windows folder that takes new names lets them be "
            "removed as well, so the editor makes its journal there and cannot remove it");
    }
    HostFolder host;
    writeBothLists(host);
    const ino_t before = inodeOf(host.pathOf("PROT_R.DAT"));
    const FolderFlags flags(host.path(), GetParam().flags);  // taken away before the folder goes
    if (!flags.whyNot().empty()) GTEST_SKIP() << flags.whyNot();
    const RunResult run = runEditor(host, {.input = kDeleteAndSave});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), kDeleted);
    EXPECT_EQ(inodeOf(host.pathOf("PROT_R.DAT")), before);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Flags, FolderThatKeepsItsNames,
                         testing::Values(KeptNamesCase{"AppendOnly", FS_APPEND_FL},
                                         KeptNamesCase{"Immutable", FS_IMMUTABLE_FL}),
                         CaseName());

}  // namespace
