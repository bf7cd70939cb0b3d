// The unit that carries a file's attributes and inode flags to a new file,
// in this process, from a file of the tests' temporary folder to a new file
// on a file system that knows fewer flags (tmpfs): what it does not take
// must be said, so that the save goes in place. Beside the protocol file the
// new file is always on the same file system, so no run of the editor shows
// this.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/posix/file_metadata.h"
#include "support/case_name.h"
#include "support/host_folder.h"

namespace {

using cases::operator<<;

constexpr char kTmpfsFolder[] = "/dev/shm";

bool isTmpfs(const std::string& path) {
    struct statfs status {};
    return statfs(path.c_str(), &status) == 0 && status.f_type == TMPFS_MAGIC;
}

int flagsOf(int fd) {
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : -1;
}

struct CarryCase {
    const char* name;
    int flag;           // given to the old file, with a user attribute
    bool carried;       // tmpfs takes the flag
};

class CarryingToTmpfs : public testing::TestWithParam<CarryCase> {
protected:
    void TearDown() override {
        if (from_ >= 0) close(from_);
        if (to_ >= 0) close(to_);
    }

    int from_ = -1;
    int to_ = -1;
};

TEST_P(CarryingToTmpfs, SaysWhetherTheFlagsWereTaken) {
    const CarryCase& c = GetParam();
    HostFolder host;
    if (isTmpfs(host.path())) GTEST_SKIP() << "the tests' temporary folder is on tmpfs itself";
    if (!isTmpfs(kTmpfsFolder)) GTEST_SKIP() << kTmpfsFolder << " is no tmpfs";
    host.write("OLD.DAT", "old");
    from_ = open(host.pathOf("OLD.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(from_, 0);
    const int flags = flagsOf(from_) | c.flag;
    if (ioctl(from_, FS_IOC_SETFLAGS, &flags) != 0) {
        GTEST_SKIP() << "the tests' temporary folder's file system takes no such flag: " << strerror(errno);
    }
    if (fsetxattr(from_, "user.origin", "sysop", 5, 0) != 0) {
        GTEST_SKIP() << "the tests' temporary folder's file system takes no user attributes: " << strerror(errno);
    }
    to_ = open(kTmpfsFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (to_ < 0) GTEST_SKIP() << "no unnamed file on " << kTmpfsFolder << ": " << strerror(errno);

    EXPECT_EQ(os::carryFileMetadata(from_, to_, 0600), c.carried);
    char value[16] = {};
    EXPECT_EQ(fgetxattr(to_, "user.origin", value, sizeof value), 5);
    EXPECT_STREQ(value, "sysop");
    if (c.carried) {
        EXPECT_NE(flagsOf(to_) & c.flag, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, CarryingToTmpfs,
                         testing::Values(CarryCase{"NoDumpIsTaken", FS_NODUMP_FL, true},
                                         CarryCase{"NoAtimeIsTaken", FS_NOATIME_FL, true},
                                         CarryCase{"SynchronousIsNot", FS_SYNC_FL, false}),
                         CaseName());

}  // namespace
