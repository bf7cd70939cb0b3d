// The protocol store against what goes wrong with real files: a full disk, a
// file or folder that may not be written, a folder where a file should be,
// a list that is full.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/case_name.h"
#include "support/editor_process.h"
#include "support/dialogue_texts.h"
#include "support/editor_run.h"
#include "support/editor_under_test.h"

namespace {

using cases::operator<<;

const std::string kAddSaveQuit = crlf({"r", "a", "x", "Xmodem via DSZ", "DSZ.COM", "port=%1 R %3", "s", "q"});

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
    SKIP_FOR_THE_WINDOWS_BUILD(kFileSizeLimitUnderWine);
    ListHost fixture;
    // Standard output is a pipe: the limit must fall on the protocol file alone.
    const RunResult run = runEditor(fixture.host, {.input = kAddSaveQuit,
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
// would find a partial record in it. The report is the only output, to a
// file (as limited as the protocol files) as to a pipe.
namespace {

using cases::operator<<;

struct OutputCase {
    const char* name;
    OutputKind output;
};

}  // namespace

class DiskFullAtTheStart : public testing::TestWithParam<OutputCase> {};

TEST_P(DiskFullAtTheStart, DefaultFilesThatDoNotFitStopWith101BeforeTheBanner) {
    SKIP_FOR_THE_WINDOWS_BUILD(kFileSizeLimitUnderWine);
    HostFolder host;
    const RunResult run =
        runEditor(host, {.input = crlf({"r", "q"}), .outputKind = GetParam().output, .fileSizeLimit = 50});
    EXPECT_EQ(run.exitStatus, 101);
    EXPECT_TRUE(outputThenReport(run.output, "", 101));
    EXPECT_EQ(run.output.rfind(reportStart(101, kSessionFile), 0), 0u) << run.output;
    EXPECT_EQ(host.listing(), "");
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFullAtTheStart,
                         testing::Values(OutputCase{"OutputToAFile", OutputKind::file},
                                         OutputCase{"OutputToAPipe", OutputKind::pipe}),
                         CaseName());

// Files and folders that the unprivileged editor may not change.
struct PermissionCase {
    const char* name;
    const char* readOnlyFile;  // made 0444, or nullptr
    bool readOnlyFolder;
    const char* input;
    int status;
    int sourceFile;
    std::string before;  // the whole output before the report
    const char* files;   // the folder's files, before the run and after it
};

class WithoutWritePermission : public testing::TestWithParam<PermissionCase> {};

TEST_P(WithoutWritePermission, StopsWithTheDocumentedNumberAndChangesNothing) {
    SKIP_FOR_THE_WINDOWS_BUILD(kOtherUsersUnderWine);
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
    EXPECT_TRUE(outputThenReport(run.output, c.before, c.status));
    EXPECT_NE(run.output.find(reportStart(c.status, c.sourceFile)), std::string::npos) << run.output;
    EXPECT_EQ(host.read("PROT_R.DAT"), rBefore);
    EXPECT_EQ(host.read("PROT_S.DAT"), sBefore);
    EXPECT_EQ(host.listing(), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutWritePermission,
    testing::Values(
        // A read-only upload file cannot be made anew at start (unreported) and
        // refuses the load.
        PermissionCase{"ReadOnlyFileChosen", "PROT_R.DAT", false, "r\r\nq\r\n", 5, kStoreFile, kBannerAndPrompt,
                       "PROT_R.DAT PROT_S.DAT"},
        // A read-only download file cannot be made anew: 103 before the banner.
        PermissionCase{"ReadOnlyDownloadFile", "PROT_S.DAT", false, "r\r\nq\r\n", 103, kSessionFile, "",
                       "PROT_R.DAT PROT_S.DAT"},
        // Neither default file can be made in the folder.
        PermissionCase{"FolderWithoutFiles", nullptr, true, "r\r\nq\r\n", 103, kSessionFile, "", ""},
        // The download file cannot be made beside the upload file.
        PermissionCase{"FolderWithTheUploadFileOnly", nullptr, true, "r\r\nq\r\n", 103, kSessionFile, "",
                       "PROT_R.DAT"},
        // The upload file cannot be made (unreported); choosing it finds none.
        PermissionCase{"FolderWithTheDownloadFileOnly", nullptr, true, "r\r\nq\r\n", 2, kStoreFile,
                       kBannerAndPrompt, "PROT_S.DAT"}),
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
    SKIP_FOR_THE_WINDOWS_BUILD(kOtherUsersUnderWine);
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
    const char* folderName;  // the protocol file name that is a folder
    const char* answer;      // to the file prompt
    int status;              // 0: the run goes on to the Q
    int sourceFile;          // of the report
    std::string output;      // the whole output, or what stands before the report
};

class FolderNamedLikeAProtocolFile : public testing::TestWithParam<FolderCase> {};

// A folder counts as a missing file that cannot be made: it is never taken
// for a file, and the other default file is made all the same.
TEST_P(FolderNamedLikeAProtocolFile, IsNeverTakenForAFile) {
    const FolderCase& c = GetParam();
    HostFolder host;
    ASSERT_EQ(mkdir(host.pathOf(c.folderName).c_str(), 0777), 0);
    const RunResult run = runEditor(host, {.input = crlf({c.answer, "q"})});

    EXPECT_EQ(run.exitStatus, c.status);
    if (c.status == 0) {
        EXPECT_EQ(run.output, c.output);
    } else {
        EXPECT_TRUE(outputThenReport(run.output, c.output, c.status));
        EXPECT_NE(run.output.find(reportStart(c.status, c.sourceFile)), std::string::npos) << run.output;
    }
    struct stat status {};
    ASSERT_EQ(stat(host.pathOf(c.folderName).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    const std::string other = std::string(c.folderName) == "PROT_R.DAT" ? "PROT_S.DAT" : "PROT_R.DAT";
    EXPECT_EQ(host.read(other), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderNamedLikeAProtocolFile,
    testing::Values(
        // The upload list is not chosen: the run goes on.
        FolderCase{"UploadsNotChosen", "PROT_R.DAT", "s", 0, 0, opening("PROT_S.DAT", 1) + closing()},
        // Choosing the upload list finds a folder.
        FolderCase{"Uploads", "PROT_R.DAT", "r", 5, kStoreFile, kBannerAndPrompt},
        // The download file cannot be made: 103 before the banner.
        FolderCase{"Downloads", "PROT_S.DAT", "r", 103, kSessionFile, ""}),
    CaseName());

// A full list takes a new entry again once one is deleted. (A file of more
// entries than the list holds is in protocol_file_test.cpp, an Add to a full
// list in add_command_test.cpp.)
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
