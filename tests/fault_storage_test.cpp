// The protocol store against what goes wrong with real files: a full disk, a
// file or folder that may not be written, a folder where a file should be,
// a file of more records than the list holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/case_name.h"
#include "support/editor_process.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/fault_support.h"

namespace {

using cases::operator<<;

constexpr int kStoreFile = 0x0101;    // store/protocol_file.cpp
constexpr int kSessionFile = 0x0201;  // editor/session.cpp

const std::string kAddAndSave = crlf({"r", "a", "x", "Xmodem via DSZ", "DSZ.COM", "port=%1 R %3", "s", "q"});

void skipUnlessUnprivileged() {
    if (!canRunUnprivileged()) GTEST_SKIP() << "the tests run as root and cannot become user nobody";
}

// A host folder holding both default lists' files, PROT_R.DAT with `entries`
// numbered entries.
struct ListHost {
    HostFolder host;
    const std::string records;
    explicit ListHost(int entries = 2) : records(numberedRecords(entries)) {
        host.write("PROT_R.DAT", records);
        host.write("PROT_S.DAT", defaultRecord());
    }
};

struct DiskFullCase {
    const char* name;
    rlim_t fileSizeLimit;
};

class DiskFullDuringSave : public testing::TestWithParam<DiskFullCase> {};

// The third record of the save does not fit: either it is cut short (the
// limit lies inside it) or refused whole (the limit is where it begins).
TEST_P(DiskFullDuringSave, StopsWith101AndKeepsTheOldFile) {
    ListHost fixture;
    // Standard output is a pipe: the limit must fall on the protocol file alone.
    const RunResult run = runEditor(fixture.host, {.input = kAddAndSave,
                                                   .outputKind = OutputKind::pipe,
                                                   .fileSizeLimit = GetParam().fileSizeLimit});
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_TRUE(endsWithReport(run.output, 101)) << run.output;
    EXPECT_NE(run.output.find(reportStart(101, kStoreFile)), std::string::npos);
    EXPECT_EQ(fixture.host.read("PROT_R.DAT"), fixture.records);
    EXPECT_EQ(fixture.host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFullDuringSave,
                         testing::Values(DiskFullCase{"InsideTheThirdRecord", 250},
                                         DiskFullCase{"AtTheThirdRecord", 212},
                                         DiskFullCase{"AtTheFirstRecord", 0}),
                         CaseName());

// A default file whose record is cut short is not put in place: a later run
// would find a partial record in it.
TEST(DiskFull, DefaultFilesThatDoNotFitStopWith101BeforeTheBanner) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"}), .outputKind = OutputKind::pipe,
                                           .fileSizeLimit = 50});
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_EQ(run.output.rfind(reportStart(101, kSessionFile), 0), 0u) << run.output;
    EXPECT_TRUE(endsWithReport(run.output, 101));
    EXPECT_EQ(host.listing(), "");
}

// Files and folders that the unprivileged editor may not change.
struct PermissionCase {
    const char* name;
    const char* readOnlyFile;  // made 0444, or nullptr
    bool readOnlyFolder;
    const char* input;
    int status;
    int sourceFile;
    bool bannerWritten;
    const char* files;  // the folder's files, before the run and after it
};

class WithoutWritePermission : public testing::TestWithParam<PermissionCase> {};

TEST_P(WithoutWritePermission, StopsWithTheDocumentedNumberAndChangesNothing) {
    skipUnlessUnprivileged();
    const PermissionCase& c = GetParam();
    ListHost fixture;
    HostFolder& host = fixture.host;
    for (const char* name : {"PROT_R.DAT", "PROT_S.DAT"}) {
        if (std::string(c.files).find(name) == std::string::npos) unlink(host.pathOf(name).c_str());
    }
    if (c.readOnlyFile != nullptr) chmod(host.pathOf(c.readOnlyFile).c_str(), 0444);
    if (c.readOnlyFolder) chmod(host.path().c_str(), 0555);
    const std::string rBefore = host.read("PROT_R.DAT");
    const std::string sBefore = host.read("PROT_S.DAT");

    const RunResult run = runEditor(host, {.input = c.input, .unprivileged = true});

    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_TRUE(endsWithReport(run.output, c.status)) << run.output;
    EXPECT_NE(run.output.find(reportStart(c.status, c.sourceFile)), std::string::npos) << run.output;
    if (c.bannerWritten) {
        EXPECT_EQ(run.output.rfind(kBanner + kFilePrompt, 0), 0u) << run.output;
    } else {
        EXPECT_EQ(run.output.rfind("Runtime error", 0), 0u) << "the report is the only output: " << run.output;
    }
    EXPECT_EQ(host.read("PROT_R.DAT"), rBefore);
    EXPECT_EQ(host.read("PROT_S.DAT"), sBefore);
    EXPECT_EQ(host.listing(), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutWritePermission,
    testing::Values(
        // A read-only upload file cannot be made anew at start (unreported) and
        // refuses the load.
        PermissionCase{"ReadOnlyFileChosen", "PROT_R.DAT", false, "r\r\nq\r\n", 5, kStoreFile, true,
                       "PROT_R.DAT PROT_S.DAT"},
        // A read-only download file cannot be made anew: 103 before the banner.
        PermissionCase{"ReadOnlyDownloadFile", "PROT_S.DAT", false, "r\r\nq\r\n", 103, kSessionFile, false,
                       "PROT_R.DAT PROT_S.DAT"},
        // Neither default file can be made in the folder.
        PermissionCase{"FolderWithoutFiles", nullptr, true, "r\r\nq\r\n", 103, kSessionFile, false, ""},
        // The upload file cannot be made (unreported); choosing it finds none.
        PermissionCase{"FolderWithTheDownloadFileOnly", nullptr, true, "r\r\nq\r\n", 2, kStoreFile, true,
                       "PROT_S.DAT"}),
    // A save in a folder that may not be written goes in place: see
    // shared_folder_test.cpp.
    CaseName());

struct LossCase {
    const char* name;
    bool folder;  // the folder loses its write permission, not the file
};

class LosesWritePermissionBeforeSave : public testing::TestWithParam<LossCase> {};

// The file loaded and was open for writing; by the time of S it may no
// longer be changed. The save is refused and the file keeps its content.
TEST_P(LosesWritePermissionBeforeSave, RefusesTheSaveWith5) {
    skipUnlessUnprivileged();
    ListHost fixture;
    HostFolder& host = fixture.host;
    EditorProcess editor(host, {.input = crlf({"r", "d", "1", "y"}), .outputKind = OutputKind::pipe,
                                .unprivileged = true});
    ASSERT_TRUE(editor.waitForOutput("Protocol Deleted.  [S]ave to make permanent.\r\n\r\n" + kCommandPrompt))
        << editor.outputSoFar();
    chmod(GetParam().folder ? host.path().c_str() : host.pathOf("PROT_R.DAT").c_str(), GetParam().folder ? 0555 : 0444);
    editor.send(crlf({"s", "q"}));
    const RunResult run = editor.finish();

    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_TRUE(endsWithReport(run.output, 5)) << run.output;
    EXPECT_NE(run.output.find(kCommandPrompt + reportStart(5, kStoreFile)), std::string::npos) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), fixture.records);
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

// A folder that loses its write permission takes the save in place: see
// shared_folder_test.cpp.
INSTANTIATE_TEST_SUITE_P(Cases, LosesWritePermissionBeforeSave, testing::Values(LossCase{"File", false}),
                         CaseName());

struct FolderCase {
    const char* name;
    const char* folderName;
    int status;
    int sourceFile;
    bool bannerWritten;
};

class FolderNamedLikeAProtocolFile : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderNamedLikeAProtocolFile, IsNeverTakenForAFile) {
    HostFolder host;
    ASSERT_EQ(mkdir(host.pathOf(GetParam().folderName).c_str(), 0777), 0);
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});

    EXPECT_EQ(run.exitStatus, GetParam().status);
    EXPECT_TRUE(endsWithReport(run.output, GetParam().status)) << run.output;
    EXPECT_NE(run.output.find(reportStart(GetParam().status, GetParam().sourceFile)), std::string::npos);
    EXPECT_EQ(run.output.rfind(kBanner, 0) == 0, GetParam().bannerWritten) << run.output;
    struct stat status {};
    ASSERT_EQ(stat(host.pathOf(GetParam().folderName).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderNamedLikeAProtocolFile,
    testing::Values(
        // The download file is still made; choosing the upload list finds a folder.
        FolderCase{"Uploads", "PROT_R.DAT", 5, kStoreFile, true},
        // The download file cannot be made: 103 before the banner.
        FolderCase{"Downloads", "PROT_S.DAT", 103, kSessionFile, false}),
    CaseName());

TEST(FolderNamedLikeAProtocolFile, DownloadFileIsStillMade) {
    HostFolder host;
    ASSERT_EQ(mkdir(host.pathOf("PROT_R.DAT").c_str(), 0777), 0);
    runEditor(host, {.input = crlf({"r"})});
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
}

// The list holds 120 entries; a file of more is refused at the load, and a
// full list takes no new entry.
TEST(ListCapacity, FileOf121RecordsStopsWith107AfterTheFilePrompt) {
    const ListHost fixture(121);
    const HostFolder& host = fixture.host;
    const std::string& records = fixture.records;
    const RunResult run = runEditor(host, {.input = crlf({"r", "l", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 107);
    EXPECT_EQ(run.output.substr(0, (kBanner + kFilePrompt).size()), kBanner + kFilePrompt);
    EXPECT_EQ(run.output.substr((kBanner + kFilePrompt).size()).rfind(reportStart(107, kStoreFile), 0), 0u)
        << run.output;
    EXPECT_TRUE(endsWithReport(run.output, 107));
    EXPECT_EQ(host.read("PROT_R.DAT"), records);
}

TEST(ListCapacity, FullListRefusesAddAndSavesTheSame120Entries) {
    const ListHost fixture(120);
    const HostFolder& host = fixture.host;
    const std::string& records = fixture.records;
    // The answers after A would be a new entry's; the full list asks none, so
    // they come to the command prompt, where they are no commands.
    const RunResult run = runEditor(host, {.input = crlf({"r", "a", "x", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find(kCommandPrompt + "\r\nThe list is full: it holds 120 entries.\r\n" + kCommandPrompt),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Will be added"), std::string::npos);
    EXPECT_EQ(host.read("PROT_R.DAT"), records);
}

TEST(ListCapacity, AfterADeleteTheFullListTakesOneEntryAgain) {
    const ListHost fixture(120);
    const HostFolder& host = fixture.host;
    const std::string& records = fixture.records;
    const RunResult run =
        runEditor(host, {.input = crlf({"r", "d", "1", "y", "a", "x", "New", "NEW.EXE", "go", "a", "s", "q"})});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("Will be added as #120 to list."), std::string::npos);
    EXPECT_NE(run.output.find("The list is full: it holds 120 entries."), std::string::npos);
    EXPECT_EQ(host.read("PROT_R.DAT"), records.substr(106) + record('X', "New", "NEW.EXE", " go"));
}

}  // namespace
