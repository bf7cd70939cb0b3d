// What a protocol file carries besides its bytes, owner, group and mode: an
// ACL for a second operator, user attributes, security labels, chattr's
// flags. A save keeps all of it, beside the file where the new file can be
// given all of it, else in place; nobody's rights ever grow. Each case runs
// the real editor on a file given its metadata by setfacl, setfattr and
// chattr, and compares what getfacl, getfattr and lsattr say before and
// after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"
#include "support/fault_support.h"

namespace {

using cases::operator<<;

const std::string kOld = numberedRecords(2);
// Entry 1 deleted, saved, quit.
const std::string kDeleteAndSave = crlf({"r", "d", "1", "y", "s", "q"});
const std::string kDeleted = kOld.substr(kRecordSize);

constexpr uid_t kNobody = 65534;
constexpr uid_t kSecondOperator = 65533;
constexpr gid_t kListGroup = 65532;

// The tools, and the package that brings each.
struct Tool {
    const char* program;
    const char* package;
};
const Tool kReaders[] = {{"getfacl", "acl"}, {"getfattr", "attr"}, {"lsattr", "e2fsprogs"}};
const Tool kSetters[] = {{"setfacl", "acl"}, {"setfattr", "attr"}, {"chattr", "e2fsprogs"}};

// "" when every reader and the setters that `commands` use are installed,
// else which one is missing.
std::string missingTool(const std::string& commands) {
    for (const Tool& tool : kReaders) {
        if (findProgram(tool.program).empty()) return std::string("no ") + tool.program + " (package " + tool.package + ")";
    }
    for (const Tool& tool : kSetters) {
        if (commands.find(tool.program) != std::string::npos && findProgram(tool.program).empty()) {
            return std::string("no ") + tool.program + " (package " + tool.package + ")";
        }
    }
    return "";
}

// The attributes' lines of getfattr's dump, "name=value" each, but those
// of the attribute `left`.
std::string attributeLines(const std::string& dump, const char* left) {
    std::string lines;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = std::min(dump.find('\n', start), dump.size());
        const std::string line = dump.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (left != nullptr && line.rfind(std::string(left) + "=", 0) == 0) continue;
        lines += line + "\n";
    }
    return lines;
}

// What the readers say of the file: its ACL, every attribute this process
// may see (but `left`), its flags.
std::string metadataOf(const HostFolder& host, const char* left) {
    const ShellResult acl = runShell(host.path(), "getfacl -n PROT_R.DAT");
    const ShellResult attributes = runShell(host.path(), "getfattr -d -m - -e hex PROT_R.DAT");
    const ShellResult flags = runShell(host.path(), "lsattr PROT_R.DAT");
    return acl.output + attributeLines(attributes.output, left) + flags.output + flags.errors;
}

struct MetadataCase {
    const char* name;
    const char* commands;  // given as the test's user in the host folder, on PROT_R.DAT or the folder
    bool needsRoot;        // a namespace that only root may set (security.*, trusted.*)
    bool savedByNobody;    // the file is nobody's, and nobody saves it
    bool namedNewFiles;    // the file system makes no unnamed files
    const char* dropped;   // an attribute that the new file does not take over, or nullptr
    bool inPlace;          // the file keeps its inode
    bool byImport = false; // the new list comes by import, not by the dialogue's S
};

// The text that export writes of `records`.
std::string exportedText(const std::string& records) {
    HostFolder scratch;
    scratch.write("PROT_R.DAT", records);
    const RunResult run = runEditor(scratch, {.arguments = {"export", "PROT_R.DAT"}});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    return run.output;
}

// Deletes entry 1 and saves, in the dialogue or by import.
RunResult saveWithoutTheFirstEntry(const HostFolder& host, const MetadataCase& c, const Apart& editor) {
    RunOptions options{.input = kDeleteAndSave, .apart = editor};
    if (c.namedNewFiles) options.environment = injectorEnvironment({"FAULT_NO_TMPFILE=1"});
    if (c.byImport) {
        options.input = exportedText(kDeleted);
        options.arguments = {"import", "PROT_R.DAT"};
    }
    return runEditor(host, options);
}

class SaveKeepsMetadata : public testing::TestWithParam<MetadataCase> {};

TEST_P(SaveKeepsMetadata, AsTheReadersShowIt) {
    SKIP_FOR_THE_WINDOWS_BUILD("ACLs, extended attributes, inode flags and security labels are Linux's, which wine "
                               "neither shows the editor nor carries");
    const MetadataCase& c = GetParam();
    if (const std::string why = missingTool(c.commands); !why.empty()) GTEST_SKIP() << why;
    if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "only root may set security.* and trusted.* attributes";
    if (c.namedNewFiles) {
        SKIP_UNLESS_THIS_BUILDS_EDITOR("the failure injector");
    }
    const Apart editor{.asUser = c.savedByNobody, .user = kNobody, .group = kNobody};
    if (const std::string why = whyCannotSetApart(editor); !why.empty()) GTEST_SKIP() << why;
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    const std::string file = host.pathOf("PROT_R.DAT");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (c.savedByNobody) {
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    const ShellResult given = runShell(host.path(), c.commands);
    if (given.status != 0) GTEST_SKIP() << "the test folder's file system refused: " << c.commands << ": " << given.errors;
    const struct stat before = statusOf(file);
    const std::string metadata = metadataOf(host, c.dropped);
    const std::string listing = host.listing();

    const RunResult run = saveWithoutTheFirstEntry(host, c, editor);

    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
    EXPECT_EQ(host.read("PROT_R.DAT"), kDeleted);
    const struct stat after = statusOf(file);
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace) << (c.inPlace ? "saved beside" : "saved in place");
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(metadataOf(host, c.dropped), metadata);
    if (c.dropped != nullptr) {
        EXPECT_EQ(runShell(host.path(), std::string("getfattr -n ") + c.dropped + " PROT_R.DAT").status, 1)
            << c.dropped << " was taken over";
    }
    EXPECT_EQ(host.listing(), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveKeepsMetadata,
    testing::Values(
        MetadataCase{"AclForASecondOperatorAndAGroup", "setfacl -m u:65533:rw,g:65532:r PROT_R.DAT", false, false,
                     false, nullptr, false},
        MetadataCase{"UserAttributes", "setfattr -n user.origin -v sysop PROT_R.DAT && setfattr -n user.empty PROT_R.DAT",
                     false, false, false, nullptr, false},
        MetadataCase{"Flags", "chattr +dA PROT_R.DAT", false, false, false, nullptr, false},
        MetadataCase{"AclAttributeAndFlag",
                     "setfacl -m u:65533:rw PROT_R.DAT && setfattr -n user.origin -v sysop PROT_R.DAT && "
                     "chattr +d PROT_R.DAT",
                     false, false, false, nullptr, false},
        MetadataCase{"AclAttributeAndFlagByImport",
                     "setfacl -m u:65533:rw PROT_R.DAT && setfattr -n user.origin -v sysop PROT_R.DAT && "
                     "chattr +d PROT_R.DAT",
                     false, false, false, nullptr, false, true},
        // The new file inherits the folder's default ACL; the old one has none.
        MetadataCase{"FolderDefaultAclTheFileLacks", "setfacl -d -m u:65533:rwx,m::rwx .", false, false, false, nullptr,
                     false},
        MetadataCase{"OwnAclInAFolderWithADefaultAcl", "setfacl -m u:65533:r PROT_R.DAT && setfacl -d -m g:65532:rw .",
                     false, false, false, nullptr, false},
        MetadataCase{"SecurityLabel", "setfattr -n security.orbek -v operators PROT_R.DAT", true, false, false, nullptr,
                     false},
        MetadataCase{"TrustedAttribute", "setfattr -n trusted.orbek -v kept PROT_R.DAT", true, false, false, nullptr,
                     false},
        // The system keeps the integrity of each file's own content.
        MetadataCase{"IntegrityAttribute", "setfattr -n security.ima -v 0x0401 PROT_R.DAT", true, false, false,
                     "security.ima", false},
        // The owner may give a new file an ACL, attributes and flags ...
        MetadataCase{"AclAttributeAndFlagOfTheOwner",
                     "setfacl -m u:65533:rw PROT_R.DAT && setfattr -n user.origin -v sysop PROT_R.DAT && "
                     "chattr +d PROT_R.DAT",
                     false, true, false, nullptr, false},
        // ... but not a security label.
        MetadataCase{"SecurityLabelTheOwnerMayNotSet", "setfattr -n security.orbek -v operators PROT_R.DAT", true,
                     true, false, nullptr, true},
        // A new file that has a name from the start is open to its group
        // before it has the ACL.
        MetadataCase{"AclWhereNewFilesHaveNames", "setfacl -m u:65533:rw PROT_R.DAT", false, false, true, nullptr,
                     true},
        MetadataCase{"FolderDefaultAclWhereNewFilesHaveNames", "setfacl -d -m u:65533:rwx,m::rwx .", false, false,
                     true, nullptr, true},
        MetadataCase{"UserAttributeWhereNewFilesHaveNames", "setfattr -n user.origin -v sysop PROT_R.DAT", false,
                     false, true, nullptr, false}),
    CaseName());

// A list of the group 65532, mode 0640, that a second operator may also
// write by its ACL (so the group bits, the ACL's mask, say rw). After a save
// each of these may do what it could before, and no more.
struct RightCase {
    const char* name;
    uid_t user;
    gid_t group;
    const char* test;  // test(1)'s question: -r or -w
    bool granted;
};

class RightsAfterASave : public testing::TestWithParam<RightCase> {};

TEST_P(RightsAfterASave, AreTheRightsBefore) {
    const RightCase& c = GetParam();
    const Apart asker{.asUser = true, .user = c.user, .group = c.group};
    if (const std::string why = whyCannotSetApart(asker); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = missingTool("setfacl"); !why.empty()) GTEST_SKIP() << why;
    HostFolder host;
    host.write("PROT_R.DAT", kOld);
    host.write("PROT_S.DAT", defaultRecord());
    const std::string file = host.pathOf("PROT_R.DAT");
    ASSERT_EQ(chown(file.c_str(), 0, kListGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const ShellResult given = runShell(host.path(), "setfacl -m u:65533:rw PROT_R.DAT");
    if (given.status != 0) GTEST_SKIP() << "the test folder's file system refused an ACL: " << given.errors;
    const ino_t before = statusOf(file).st_ino;

    const RunResult run = runEditor(host, {.input = kDeleteAndSave});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    ASSERT_NE(statusOf(file).st_ino, before) << "saved in place: nothing to show";

    ChildProcess test({.command = {findProgram("test"), c.test, "PROT_R.DAT"}, .folder = host.path(), .apart = asker});
    const ChildEnd end = test.wait(deadlineIn(kRunTimeoutSeconds));
    EXPECT_EQ(end.exitStatus, c.granted ? 0 : 1) << runShell(host.path(), "getfacl -n PROT_R.DAT").output;
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsAfterASave,
                         testing::Values(RightCase{"SecondOperatorWrites", kSecondOperator, kSecondOperator, "-w", true},
                                         RightCase{"GroupMemberReads", 65531, kListGroup, "-r", true},
                                         RightCase{"GroupMemberDoesNotWrite", 65531, kListGroup, "-w", false},
                                         RightCase{"OthersDoNotRead", 65530, 65530, "-r", false}),
                         CaseName());

}  // namespace
