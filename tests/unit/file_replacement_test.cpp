// The unit that replaces a file, in this process, in a temporary folder:
// where new content goes (beside the file, or over it in place), what it
// keeps, the lock it carries, the names it refuses and the leftovers it
// clears.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <string>

#include "os/error_numbers.h"
#include "os/os.h"
#include "os/posix/replacement_steps.h"
#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/records.h"

namespace {

using cases::operator<<;

// The host folder is the current folder while a test runs: the unit works on
// names of the current folder, as the editor does.
class InHostFolder : public testing::Test {
protected:
    void SetUp() override {
        origin_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(chdir(host.path().c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(fchdir(origin_), 0);
        close(origin_);
    }

    // Writes `bytes` as the whole new content of the open file and commits.
    os::HandleResult replace(os::FileHandle fd, const std::string& bytes) {
        const os::SaveOutcome saved = os::replaceContent(fd, "PROT_R.DAT", bytes.data(), static_cast<int32_t>(bytes.size()));
        return {fd, saved.error};
    }

    static ino_t inodeOf(const std::string& name) {
        struct stat status {};
        return lstat(name.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    HostFolder host;

private:
    int origin_ = -1;
};

TEST_F(InHostFolder, ReplacesBesideTheFileAndCarriesTheLockOver) {
    host.write("PROT_R.DAT", "old content");
    chmod("PROT_R.DAT", 0640);
    const ino_t oldInode = inodeOf("PROT_R.DAT");
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);

    const os::HandleResult committed = replace(opened.value, "new");
    ASSERT_EQ(committed.error, 0);
    EXPECT_NE(committed.value, opened.value);
    EXPECT_EQ(host.read("PROT_R.DAT"), "new");
    EXPECT_NE(inodeOf("PROT_R.DAT"), oldInode);
    struct stat status {};
    ASSERT_EQ(stat("PROT_R.DAT", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
    // The new file holds the lock: a second editor is refused.
    EXPECT_EQ(os::openLocked("PROT_R.DAT").error, errors::kSharingViolation);
    os::closeFile(committed.value);
    const os::HandleResult again = os::openLocked("PROT_R.DAT");
    EXPECT_EQ(again.error, 0);
    os::closeFile(again.value);
}

TEST_F(InHostFolder, WritesInPlaceWhereASecondNameWouldLoseTheContent) {
    host.write("PROT_R.DAT", "the old, longer content");
    ASSERT_EQ(link("PROT_R.DAT", "OTHER.DAT"), 0);
    const ino_t oldInode = inodeOf("PROT_R.DAT");
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);

    const os::HandleResult committed = replace(opened.value, "new");
    ASSERT_EQ(committed.error, 0);
    EXPECT_EQ(committed.value, opened.value);
    EXPECT_EQ(host.read("PROT_R.DAT"), "new");
    EXPECT_EQ(host.read("OTHER.DAT"), "new");
    EXPECT_EQ(inodeOf("PROT_R.DAT"), oldInode);
    EXPECT_EQ(host.listing(), "OTHER.DAT PROT_R.DAT");
    os::closeFile(committed.value);
}

TEST_F(InHostFolder, AbandonedContentLeavesTheFileAndTheFolderAsTheyWere) {
    host.write("PROT_R.DAT", "old");
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);
    const os::HandleResult begun = os::beginReplacement(opened.value, "PROT_R.DAT", 8);
    ASSERT_EQ(begun.error, 0);
    EXPECT_TRUE(os::isUnfinishedReplacement(begun.value));
    os::writeFile(begun.value, "unwanted", 8);
    os::abandonReplacement(begun.value);
    EXPECT_FALSE(os::isUnfinishedReplacement(begun.value));
    EXPECT_EQ(host.read("PROT_R.DAT"), "old");
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
    os::closeFile(opened.value);
}

TEST_F(InHostFolder, LockedFileRefusesASecondLockButNotAPlainOpen) {
    host.write("PROT_R.DAT", "list");
    const os::HandleResult first = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(first.error, 0);
    EXPECT_EQ(os::openLocked("PROT_R.DAT").error, errors::kSharingViolation);
    // The host reads without a lock, and never waits.
    const os::HandleResult reader = os::openReadWrite("PROT_R.DAT");
    EXPECT_EQ(reader.error, 0);
    os::closeFile(reader.value);
    os::closeFile(first.value);
}

// Leftovers of this file's saves that no live editor holds are removed at
// the next save; anything else stays.
TEST_F(InHostFolder, ASaveRemovesUnheldLeftoversOfItsFileAlone) {
    host.write("PROT_R.DAT", "old");
    host.write("PROT_R.DAT.AbCdEfGhIjKl.new", numberedRecords(2));  // left by a killed editor
    host.write("PROT_R.DAT.ZyXwVuTsRqPo.new", "held by a live one");
    host.write("PROT_R.DAT.1.new", "someone else's");
    host.write("PROT_S.DAT.AbCdEfGhIjKl.new", "another list's");
    const int held = open("PROT_R.DAT.ZyXwVuTsRqPo.new", O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);

    const os::HandleResult committed = replace(opened.value, "new");
    ASSERT_EQ(committed.error, 0);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_R.DAT.1.new PROT_R.DAT.ZyXwVuTsRqPo.new PROT_S.DAT.AbCdEfGhIjKl.new");
    EXPECT_EQ(host.read("PROT_R.DAT.1.new"), "someone else's");
    close(held);
    os::closeFile(committed.value);
}

// A leftover is removed only when it shows itself the editor's own: no live
// editor holds it, it belongs to this user or to the list's owner (whom a
// new file is given), has one name and no link, and holds what the writing
// of a new list can leave: records, at most a list's worth, the last one
// perhaps cut short, NUL bytes where a power cut kept the size alone, or
// nothing.
enum class LeftoverOwner : uint8_t { thisUser, listOwner, anotherUser };

struct LeftoverCase {
    const char* name;
    std::string content;
    LeftoverOwner owner;
    bool held;          // a live editor holds its lock
    bool secondName;    // a hard link elsewhere in the folder
    bool symbolicLink;  // the name is a link to a file with that content
    bool removed;
};

const LeftoverCase kLeftoverCases[] = {
    {"KilledEditorsList", numberedRecords(2), LeftoverOwner::thisUser, false, false, false, true},
    {"KilledBeforeItsWrite", "", LeftoverOwner::thisUser, false, false, false, true},
    {"ListOwnersList", numberedRecords(2), LeftoverOwner::listOwner, false, false, false, true},
    {"HeldByALiveEditor", numberedRecords(2), LeftoverOwner::thisUser, true, false, false, false},
    {"CutOffAtASector", numberedRecords(5).substr(0, 512), LeftoverOwner::thisUser, false, false, false, true},
    {"NulBytesWithItsSize", std::string(4096, '\0'), LeftoverOwner::thisUser, false, false, false, true},
    {"NoRecords", "keep", LeftoverOwner::thisUser, false, false, false, false},
    {"LongerThanAnyList", numberedRecords(121), LeftoverOwner::thisUser, false, false, false, false},
    {"AnotherUsers", numberedRecords(2), LeftoverOwner::anotherUser, false, false, false, false},
    {"WithASecondName", numberedRecords(2), LeftoverOwner::thisUser, false, true, false, false},
    {"SymbolicLink", numberedRecords(2), LeftoverOwner::thisUser, false, false, true, false},
};

class LeftoverOfAKilledSave : public InHostFolder, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverOfAKilledSave, IsRemovedOnlyWhenItIsTheEditorsOwn) {
    const LeftoverCase& c = GetParam();
    constexpr uid_t kListOwner = 65534;
    constexpr uid_t kAnotherUser = 65533;
    if (c.owner != LeftoverOwner::thisUser && geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
    const char* leftover = "PROT_R.DAT.AbCdEfGhIjKl.new";
    host.write("PROT_R.DAT", "old");
    host.write(c.symbolicLink ? "TARGET" : leftover, c.content);
    if (c.symbolicLink) {
        ASSERT_EQ(symlink("TARGET", leftover), 0);
    }
    if (c.secondName) {
        ASSERT_EQ(link(leftover, "KEPT"), 0);
    }
    if (c.owner == LeftoverOwner::listOwner) {
        ASSERT_EQ(chown("PROT_R.DAT", kListOwner, kListOwner), 0);
        ASSERT_EQ(chown(leftover, kListOwner, kListOwner), 0);
    }
    if (c.owner == LeftoverOwner::anotherUser) {
        ASSERT_EQ(chown(leftover, kAnotherUser, kAnotherUser), 0);
    }
    const int held = c.held ? open(leftover, O_RDWR | O_CLOEXEC) : -1;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (c.held) {
        ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
    }
    const std::string before = host.listing();
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);

    const os::HandleResult committed = replace(opened.value, "new");
    ASSERT_EQ(committed.error, 0);
    EXPECT_EQ(host.exists(leftover), !c.removed) << host.listing();
    if (!c.removed) {
        EXPECT_EQ(host.listing(), before);
        EXPECT_EQ(host.read(c.symbolicLink ? "TARGET" : leftover), c.content);
    }
    if (held >= 0) close(held);
    os::closeFile(committed.value);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverOfAKilledSave, testing::ValuesIn(kLeftoverCases), CaseName());

struct ExistingNameCase {
    const char* name;
    void (*make)(const HostFolder& host);
    uint16_t error;
};

class NewFileWhereANameExists : public InHostFolder, public testing::WithParamInterface<ExistingNameCase> {};

TEST_P(NewFileWhereANameExists, IsRefusedAndTouchesNothing) {
    GetParam().make(host);
    const std::string before = host.listing();
    const os::HandleResult begun = os::beginNewFile("PROT_R.DAT");
    EXPECT_EQ(begun.error, GetParam().error);
    EXPECT_EQ(begun.value, os::kNoFile);
    EXPECT_EQ(host.listing(), before);
    EXPECT_FALSE(host.exists("nowhere")) << "nothing made through a link";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewFileWhereANameExists,
    testing::Values(
        ExistingNameCase{"File", [](const HostFolder& h) { h.write("PROT_R.DAT", "kept"); }, errors::kOtherFailure},
        ExistingNameCase{"DanglingLink",
                         [](const HostFolder& h) { symlink((h.path() + "/nowhere").c_str(), "PROT_R.DAT"); },
                         errors::kOtherFailure},
        ExistingNameCase{"Folder", [](const HostFolder&) { mkdir("PROT_R.DAT", 0777); }, errors::kOtherFailure},
        ExistingNameCase{"LowerCaseName", [](const HostFolder& h) { h.write("prot_r.dat", "kept"); },
                         errors::kOtherFailure},
        ExistingNameCase{"TwoNamesDifferingInCase",
                         [](const HostFolder& h) {
                             h.write("prot_r.dat", "one");
                             h.write("Prot_R.Dat", "two");
                         },
                         errors::kAmbiguousName}),
    CaseName());

TEST_F(InHostFolder, NewFileNeverReplacesANameThatAppearedMeanwhile) {
    const os::HandleResult begun = os::beginNewFile("PROT_R.DAT");
    ASSERT_EQ(begun.error, 0);
    host.write("PROT_R.DAT", "made by another");
    const os::HandleResult committed = os::commitReplacement(begun.value, "default", 7);
    EXPECT_NE(committed.error, 0);
    EXPECT_EQ(committed.value, os::kNoFile);
    EXPECT_EQ(host.read("PROT_R.DAT"), "made by another");
    EXPECT_EQ(host.listing(), "PROT_R.DAT");
}

TEST_F(InHostFolder, NewFileGetsItsNameWhenItIsWhole) {
    const os::HandleResult begun = os::beginNewFile("PROT_R.DAT");
    ASSERT_EQ(begun.error, 0);
    EXPECT_EQ(host.listing(), "") << "no name before the content is whole";
    const os::HandleResult committed = os::commitReplacement(begun.value, "default", 7);
    ASSERT_EQ(committed.error, 0);
    EXPECT_EQ(host.read("PROT_R.DAT"), "default");
    os::closeFile(committed.value);
}

struct NameCase {
    const char* name;
    std::vector<std::string> files;
    uint16_t error;
    const char* found;
};

class FindingAName : public InHostFolder, public testing::WithParamInterface<NameCase> {};

TEST_P(FindingAName, TakesTheExactNameFirstThenTheOneThatDiffersInCase) {
    for (const std::string& name : GetParam().files) host.write(name, name);
    char found[os::kMaxNameLength + 1] = {};
    EXPECT_EQ(os::findName("PROT_R.DAT", found), GetParam().error);
    if (GetParam().error == 0) {
        EXPECT_STREQ(found, GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindingAName,
    testing::Values(NameCase{"Exact", {"PROT_R.DAT"}, 0, "PROT_R.DAT"},
                    NameCase{"ExactBeforeAVariant", {"PROT_R.DAT", "prot_r.dat"}, 0, "PROT_R.DAT"},
                    NameCase{"LowerCase", {"prot_r.dat", "PROT_S.DAT"}, 0, "prot_r.dat"},
                    NameCase{"MixedCase", {"Prot_r.Dat"}, 0, "Prot_r.Dat"},
                    NameCase{"TwoVariants", {"prot_r.dat", "Prot_R.Dat"}, errors::kAmbiguousName, ""},
                    NameCase{"None", {"PROT_S.DAT", "PROT_R.DA"}, errors::kFileNotFound, ""}),
    CaseName());

// A socket's name in the folder: bound, and the socket closed.
void makeSocket(const char* name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
}

// What the start asks of PROT_R.DAT and PROT_S.DAT without an open: the
// same answer as the open for editing would give.
struct ExistenceCase {
    const char* name;
    std::function<void()> make;  // makes PROT_S.DAT in the current folder, or nothing
    uint16_t error;              // -1: as the open says (a file that only root may write)
};

class TestingForEditing : public InHostFolder, public testing::WithParamInterface<ExistenceCase> {};

TEST_P(TestingForEditing, AnswersAsTheOpenWouldWithoutOpening) {
    GetParam().make();
    const os::HandleResult opened = os::openReadWrite("PROT_S.DAT");
    if (opened.error == 0) os::closeFile(opened.value);
    const uint16_t answer = os::testOpenForEditing("PROT_S.DAT");
    EXPECT_EQ(answer, opened.error);
    if (GetParam().error != static_cast<uint16_t>(-1)) {
        EXPECT_EQ(answer, GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestingForEditing,
    testing::Values(
        ExistenceCase{"File", [] { writeWholeFile("PROT_S.DAT", "x"); }, 0},
        ExistenceCase{"Missing", [] {}, errors::kFileNotFound},
        ExistenceCase{"Folder", [] { mkdir("PROT_S.DAT", 0777); }, errors::kAccessDenied},
        ExistenceCase{"LinkToAFolder", [] {
                          mkdir("SUB", 0777);
                          symlink("SUB", "PROT_S.DAT");
                      }, errors::kAccessDenied},
        ExistenceCase{"DanglingLink", [] { symlink("NOWHERE", "PROT_S.DAT"); }, errors::kFileNotFound},
        // Nothing but a regular file is a list.
        ExistenceCase{"Fifo", [] { mkfifo("PROT_S.DAT", 0666); }, errors::kAccessDenied},
        ExistenceCase{"Socket", [] { makeSocket("PROT_S.DAT"); }, errors::kAccessDenied},
        ExistenceCase{"ReadOnlyFile", [] { writeWholeFile("PROT_S.DAT", "x", 0444); }, static_cast<uint16_t>(-1)}),
    CaseName());

}  // namespace

// --- Each path of the unit gives back every descriptor it opened -------------

int openDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
    return count;
}

struct DescriptorCase {
    const char* name;
    bool secondName;   // in place, with a journal
    bool abandon;      // the content is dropped, not committed
};

const DescriptorCase kDescriptorCases[] = {
    {"BesideCommitted", false, false},
    {"BesideAbandoned", false, true},
    {"InPlaceCommitted", true, false},
    {"InPlaceAbandoned", true, true},
};

class DescriptorsAfter : public InHostFolder, public testing::WithParamInterface<DescriptorCase> {};

TEST_P(DescriptorsAfter, EachPathOfTheUnit) {
    const DescriptorCase& c = GetParam();
    host.write("PROT_R.DAT", "old content");
    if (c.secondName) {
        ASSERT_EQ(link("PROT_R.DAT", "OTHER.DAT"), 0);
    }
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);
    const int before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(os::finishUnfinishedSaves(opened.value, "PROT_R.DAT"), 0);
        const os::HandleResult begun = os::beginReplacement(opened.value, "PROT_R.DAT", 3);
        ASSERT_EQ(begun.error, 0);
        if (c.abandon) {
            os::abandonReplacement(begun.value);
            continue;
        }
        const os::HandleResult committed = os::commitReplacement(begun.value, "new", 3);
        ASSERT_EQ(committed.error, 0);
        // Beside, the descriptor that holds the file is a new one, the old closed.
        EXPECT_EQ(committed.value == opened.value, c.secondName);
        if (committed.value != opened.value) {
            os::closeFile(committed.value);
            break;
        }
    }
    EXPECT_EQ(openDescriptors(), before - (c.secondName || c.abandon ? 0 : 1));
    EXPECT_EQ(host.read("PROT_R.DAT"), c.abandon ? "old content" : "new");
    EXPECT_EQ(host.listing(), c.secondName ? "OTHER.DAT PROT_R.DAT" : "PROT_R.DAT");
    if (c.secondName || c.abandon) os::closeFile(opened.value);
}

INSTANTIATE_TEST_SUITE_P(Paths, DescriptorsAfter, testing::ValuesIn(kDescriptorCases), CaseName());

// The states of an in-place save: the journal exists from the begin to the
// commit, holds the new content and the old once the commit writes it, and
// is gone afterwards; abandoned, it is gone and the file untouched.
TEST_F(InHostFolder, InPlaceSaveKeepsAJournalOnlyWhileItRuns) {
    host.write("PROT_R.DAT", "the old content");
    ASSERT_EQ(link("PROT_R.DAT", "OTHER.DAT"), 0);
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);
    const os::HandleResult begun = os::beginReplacement(opened.value, "PROT_R.DAT", 3);
    ASSERT_EQ(begun.error, 0);
    const std::string listing = host.listing();
    EXPECT_NE(listing.find("PROT_R.DAT."), std::string::npos) << listing;
    EXPECT_NE(listing.find(".journal"), std::string::npos) << listing;
    EXPECT_EQ(host.read("PROT_R.DAT"), "the old content");  // nothing over the file before the commit
    const os::HandleResult committed = os::commitReplacement(begun.value, "new", 3);
    ASSERT_EQ(committed.error, 0);
    EXPECT_EQ(committed.value, opened.value);
    EXPECT_EQ(host.read("PROT_R.DAT"), "new");
    EXPECT_EQ(host.read("OTHER.DAT"), "new");
    EXPECT_EQ(host.listing(), "OTHER.DAT PROT_R.DAT");

    const os::HandleResult again = os::beginReplacement(opened.value, "PROT_R.DAT", 1);
    ASSERT_EQ(again.error, 0);
    os::abandonReplacement(again.value);
    EXPECT_EQ(host.read("PROT_R.DAT"), "new");
    EXPECT_EQ(host.listing(), "OTHER.DAT PROT_R.DAT");
    os::closeFile(opened.value);
}

namespace {

struct RewrittenCase {
    const char* name;
    bool secondName;  // a second hard link makes the save go in place
};

}  // namespace

class CommitAfterARename : public InHostFolder, public testing::WithParamInterface<RewrittenCase> {};

// The last look at the name: a file put at the name by rename is not
// replaced, and the commit fails with 33.
TEST_P(CommitAfterARename, RefusesANameThatLeadsToAnotherFile) {
    const bool secondName = GetParam().secondName;
    host.write("PROT_R.DAT", "old");
    if (secondName) {
        ASSERT_EQ(link("PROT_R.DAT", "OTHER.DAT"), 0);
    }
    const os::HandleResult opened = os::openLocked("PROT_R.DAT");
    ASSERT_EQ(opened.error, 0);
    const os::HandleResult begun = os::beginReplacement(opened.value, "PROT_R.DAT", 3);
    ASSERT_EQ(begun.error, 0);
    host.write("REWRITE", "someone else's");
    ASSERT_EQ(rename("REWRITE", "PROT_R.DAT"), 0);
    const os::HandleResult committed = os::commitReplacement(begun.value, "new", 3);
    EXPECT_EQ(committed.error, errors::kLockViolation);
    EXPECT_EQ(committed.value, opened.value);
    EXPECT_EQ(host.read("PROT_R.DAT"), "someone else's");
    EXPECT_EQ(host.listing(), secondName ? "OTHER.DAT PROT_R.DAT" : "PROT_R.DAT");
    os::closeFile(opened.value);
}

INSTANTIATE_TEST_SUITE_P(Paths, CommitAfterARename,
                         testing::Values(RewrittenCase{"Beside", false}, RewrittenCase{"InPlace", true}),
                         CaseName());
