// Every file and console call of a whole session made to fail in turn: the
// N-th call fails, for N from the first call of the session to its last.
// Whatever fails, the run ends normally or with a documented number, and the
// protocol file holds exactly its old content or exactly its new content.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/fault_support.h"
#include "support/parallel.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

// Loads two entries, lists them, adds one, deletes the first, saves, quits.
const std::string kSession = crlf({"r", "l", "a", "x", "Injected", "INJ.EXE", "go", "d", "1", "y", "s", "q"});
const std::string kOld = numberedRecords(2);
const std::string kNew = kOld.substr(106) + record('X', "Injected", "INJ.EXE", " go");

struct SweepCase {
    const char* name;
    InputKind input;
    OutputKind output;
    const char* mode;  // FAULT_MODE: error, or short for a read or write that moves half its bytes
    int errnoValue;    // 0: each call fails as it most often does
    bool downloadFileMissing;  // so that the start makes it
    // How the folder holds the lists: the save in place (a second name of the
    // upload file), names in lower case, no files without a name, or an
    // upload file that carries an ACL, a user attribute and a flag.
    enum class Folder { plain, secondName, lowerCase, noUnnamedFiles, metadata } folder = Folder::plain;
};

std::string uploadName(const SweepCase& c) { return c.folder == SweepCase::Folder::lowerCase ? "prot_r.dat" : "PROT_R.DAT"; }
std::string downloadName(const SweepCase& c) {
    return c.folder == SweepCase::Folder::lowerCase ? "prot_s.dat" : "PROT_S.DAT";
}

RunOptions sessionOptions(const SweepCase& c, std::vector<std::string> environment) {
    if (c.folder == SweepCase::Folder::noUnnamedFiles) environment.push_back("FAULT_NO_TMPFILE=1");
    return {.input = kSession, .inputKind = c.input, .outputKind = c.output, .environment = std::move(environment)};
}

// An access ACL as the kernel stores it: owner rw, user 65533 rw, group r,
// mask rw, others nothing (mode 0660, the group's own entry read alone).
std::string accessAcl() {
    std::string value;
    const auto add = [&value](uint32_t word, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((word >> (8 * i)) & 0xFF);
    };
    add(2, 4);  // the format's version
    const uint32_t kNoId = 0xFFFFFFFF;
    const uint32_t entries[][3] = {{0x01, 6, kNoId}, {0x02, 6, 65533}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}};
    for (const auto& entry : entries) {
        add(entry[0], 2);
        add(entry[1], 2);
        add(entry[2], 4);
    }
    return value;
}

constexpr char kUserAttribute[] = "user.origin";
constexpr char kUserValue[] = "sysop";

// Gives the file the ACL, the user attribute and the no-dump flag; "" when
// done, else why the file system or the machine refused.
std::string giveMetadata(const std::string& path) {
    const std::string acl = accessAcl();
    if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        return std::string("no ACL on the test folder's file system: ") + strerror(errno);
    }
    if (setxattr(path.c_str(), kUserAttribute, kUserValue, strlen(kUserValue), 0) != 0) {
        return std::string("no user attributes on the test folder's file system: ") + strerror(errno);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool flagged = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_NODUMP_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const int flagErrno = errno;
    if (fd >= 0) close(fd);
    return flagged ? "" : std::string("no inode flags on the test folder's file system: ") + strerror(flagErrno);
}

std::string attributeOf(const std::string& path, const char* name) {
    char value[256];
    const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? "<none>" : std::string(value, static_cast<size_t>(length));
}

// What of the metadata that giveMetadata gave the file is missing.
std::string missingMetadata(const std::string& path) {
    std::string missing;
    if (attributeOf(path, "system.posix_acl_access") != accessAcl()) missing += " the ACL";
    if (attributeOf(path, kUserAttribute) != kUserValue) missing += " the user attribute";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_NODUMP_FL) == 0) missing += " the flag";
    if (fd >= 0) close(fd);
    return missing;
}

// "" when the folder is ready, else why the case cannot run here.
std::string prepare(const HostFolder& host, const SweepCase& c) {
    host.write(uploadName(c), kOld);
    if (c.folder == SweepCase::Folder::secondName) link(host.pathOf("PROT_R.DAT").c_str(), host.pathOf("UPLOADS").c_str());
    if (!c.downloadFileMissing) host.write(downloadName(c), defaultRecord());
    return c.folder == SweepCase::Folder::metadata ? giveMetadata(host.pathOf(uploadName(c))) : "";
}

// The folder's names after a run that made the download file or not.
std::string expectedListing(const SweepCase& c, bool downloadFileMade) {
    std::vector<std::string> names{uploadName(c)};
    if (c.folder == SweepCase::Folder::secondName) names.push_back("UPLOADS");
    // A missing download file is made under the name the editor forms.
    if (downloadFileMade) names.push_back(c.downloadFileMissing ? "PROT_S.DAT" : downloadName(c));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// The number of calls that the injector counts in the whole session.
long callsInSession(const SweepCase& c) {
    HostFolder host;
    if (const std::string why = prepare(host, c); !why.empty()) {
        ADD_FAILURE() << "the folder could not be prepared again: " << why;
        return 0;
    }
    InjectorLog count;
    const RunResult run = runEditor(host, sessionOptions(c, injectorEnvironment({"FAULT_COUNT=" + count.path()})));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(host.read(uploadName(c)), kNew);
    return std::stol("0" + count.read());
}

SweepVerdict judgeRun(const SweepCase& c, long n) {
    HostFolder host;
    if (const std::string why = prepare(host, c); !why.empty()) return {"call " + std::to_string(n) + ": " + why, false};
    InjectorLog log;
    const RunResult run = runEditor(
        host, sessionOptions(c, injectorEnvironment({"FAULT_FAIL_CALL=" + std::to_string(n),
                                                     std::string("FAULT_MODE=") + c.mode, "FAULT_LOG=" + log.path(),
                                                     "FAULT_ERRNO=" + std::to_string(c.errnoValue)})));
    std::ostringstream wrong;
    const bool stopped = run.exitStatus != 0;
    wrong << unsoundEnd(run);
    if (isDocumentedErrorNumber(run.exitStatus) && !endsWithReport(run.output, run.exitStatus)) wrong << " no report;";
    const bool inPlace = c.folder == SweepCase::Folder::secondName;
    // A save in place that stopped after its journal was written may leave
    // the journal (and, where the old content could not be put back, a
    // mixture): the next editor of the list finishes it and removes it.
    std::string file = host.read(uploadName(c));
    const bool downloadBefore = host.exists(c.downloadFileMissing ? "PROT_S.DAT" : downloadName(c));
    if (inPlace && stopped && (host.listing() != expectedListing(c, downloadBefore) || (file != kOld && file != kNew))) {
        const RunResult next = runEditor(host, {.input = crlf({"r", "q"})});
        if (next.exitStatus != 0) wrong << " the next editor stopped with " << next.exitStatus << ";";
        file = host.read(uploadName(c));
    }
    if (file != kOld && file != kNew) wrong << " PROT_R.DAT holds " << file.size() << " bytes of neither content;";
    if (inPlace && host.read("UPLOADS") != file) wrong << " the second name holds other bytes;";
    if (c.folder == SweepCase::Folder::metadata) {
        if (const std::string missing = missingMetadata(host.pathOf(uploadName(c))); !missing.empty()) {
            wrong << " PROT_R.DAT lost" << missing << ";";
        }
    }
    if (run.exitStatus == 0 && file != kNew) wrong << " quit normally without the save;";
    // A download file that was missing is made whole, or not at all.
    const std::string download = c.downloadFileMissing ? "PROT_S.DAT" : downloadName(c);
    const bool downloadFileMade = host.exists(download);
    if (!c.downloadFileMissing && !downloadFileMade) wrong << " PROT_S.DAT gone;";
    if (downloadFileMade && host.read(download) != defaultRecord()) wrong << " PROT_S.DAT is no default file;";
    if (host.listing() != expectedListing(c, downloadFileMade)) wrong << " folder holds " << host.listing() << ";";
    if (!run.errorOutput.empty()) wrong << " standard error: " << run.errorOutput;
    if (wrong.str().empty()) return {"", stopped};
    return {"call " + std::to_string(n) + " (" + log.read().substr(0, log.read().find('\n')) + "), status " +
                std::to_string(run.exitStatus) + ":" + wrong.str(),
            stopped};
}

class FailingEachCall : public testing::TestWithParam<SweepCase> {};

TEST_P(FailingEachCall, EndsCleanlyAndKeepsOldOrNewContent) {
    SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    {
        HostFolder probe;
        if (const std::string why = prepare(probe, GetParam()); !why.empty()) GTEST_SKIP() << why;
    }
    const long calls = callsInSession(GetParam());
    ASSERT_GT(calls, 20) << "the injector did not count the session's calls";

    const SweepCase& c = GetParam();
    expectEachFailedCallJudgedSound(c.name, calls, [&c](long n) { return judgeRun(c, n); });
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, FailingEachCall,
    testing::Values(SweepCase{"FilesFailing", InputKind::file, OutputKind::file, "error", 0, false},
                    SweepCase{"PipesFailing", InputKind::pipe, OutputKind::pipe, "error", 0, false},
                    SweepCase{"FilesCutShort", InputKind::file, OutputKind::file, "short", 0, false},
                    SweepCase{"PipesCutShort", InputKind::pipe, OutputKind::pipe, "short", 0, false},
                    SweepCase{"DefaultFileMadeFailing", InputKind::file, OutputKind::file, "error", 0, true},
                    SweepCase{"DefaultFileMadeCutShort", InputKind::file, OutputKind::file, "short", 0, true},
                    SweepCase{"ReadOnlyFileSystem", InputKind::pipe, OutputKind::file, "error", EROFS, true},
                    SweepCase{"DeviceGone", InputKind::file, OutputKind::pipe, "error", ENXIO, false},
                    SweepCase{"InPlaceFailing", InputKind::file, OutputKind::file, "error", 0, false,
                              SweepCase::Folder::secondName},
                    SweepCase{"InPlaceCutShort", InputKind::file, OutputKind::file, "short", 0, false,
                              SweepCase::Folder::secondName},
                    SweepCase{"LowerCaseNamesFailing", InputKind::file, OutputKind::file, "error", 0, false,
                              SweepCase::Folder::lowerCase},
                    SweepCase{"NamedNewFilesFailing", InputKind::file, OutputKind::file, "error", 0, true,
                              SweepCase::Folder::noUnnamedFiles},
                    SweepCase{"FileWithAclAttributeAndFlagFailing", InputKind::file, OutputKind::file, "error", 0,
                              false, SweepCase::Folder::metadata}),
    CaseName());

}  // namespace
