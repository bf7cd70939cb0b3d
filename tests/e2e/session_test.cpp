// The session through the real binary: the default files, the file prompt,
// the command loop and its end. (Files and folders that may not be written,
// or that are folders, are in fault_storage_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iterator>
#include <optional>
#include <string>

#include "support/dialogue_texts.h"
#include "support/editor_run.h"

TEST(Session, ShortRunFromAFile) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = crlf({"r", "q"})});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, kBannerAndPrompt + "\r\n\r\nProtcol File: PROT_R.DAT with 1 entries.\r\n\r\n" +
                              kCommandPrompt + "\r\nDone: Returning to DOS\r\n");
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord());
    EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
}

TEST(Session, MakesMissingDefaultFilesAndLeavesExistingOnesAlone) {
    struct Case {
        const char* what;
        std::optional<std::string> upload;    // PROT_R.DAT before the run; none: missing
        std::optional<std::string> download;  // PROT_S.DAT
    };
    const std::string twoEntries = record('X', "Xmodem", "X.EXE", " x") + record('Y', "Ymodem", "Y.EXE", " y");
    const Case cases[] = {
        {"both missing", std::nullopt, std::nullopt},
        {"upload file missing", std::nullopt, twoEntries},
        {"download file missing", twoEntries, std::nullopt},
        {"both empty", std::string(), std::string()},
        {"both partial", std::string("garbage"), std::string(107, '\xff')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFolder host;
        if (c.upload) host.write("PROT_R.DAT", *c.upload);
        if (c.download) host.write("PROT_S.DAT", *c.download);
        // U is missing and stops the run: nothing but the start-up touches the files.
        const RunResult run = runEditor(host, {.input = crlf({"u"})});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 2));
        EXPECT_EQ(host.read("PROT_R.DAT"), c.upload.value_or(defaultRecord()));
        EXPECT_EQ(host.read("PROT_S.DAT"), c.download.value_or(defaultRecord()));
        EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    }
}

TEST(Session, ChoosesTheFileByTheFirstCharacterOfTheAnswer) {
    struct Case {
        const char* answer;
        const char* file;
        int count;
    };
    const Case cases[] = {
        {"r", "PROT_R.DAT", 1},       {"R", "PROT_R.DAT", 1},       {"s", "PROT_S.DAT", 2},
        {"S", "PROT_S.DAT", 2},       {"u", "PROT_U.DAT", 3},       {"U", "PROT_U.DAT", 3},
        {"d", "PROT_D.DAT", 0},       {"D", "PROT_D.DAT", 0},       {"Uploads", "PROT_U.DAT", 3},
        {"x", "PROT_X.DAT", 1},       {"7", "PROT_7.DAT", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HostFolder host;
        host.write("PROT_S.DAT", numberedRecords(2));
        host.write("PROT_U.DAT", numberedRecords(3));
        host.write("PROT_D.DAT", "");
        host.write("PROT_X.DAT", numberedRecords(1));
        host.write("PROT_7.DAT", numberedRecords(2));
        const RunResult run = runEditor(host, {.input = crlf({c.answer, "q"})});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, opening(c.file, c.count) + closing());
    }
}

TEST(Session, MissingFileStopsTheRunWithError2AndIsNotMade) {
    // An empty answer names "PROT_" CR ".DAT".
    for (const char* answer : {"u", "U", "d", "D", "x", "Batch", ""}) {
        SCOPED_TRACE(answer);
        HostFolder host;
        const RunResult run = runEditor(host, {.input = crlf({answer, "q"})});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 2));
        EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    }
}

TEST(Session, FileLetterThatCannotNameAFileOfTheFolderGivesError3) {
    for (const std::string& answer : {std::string("/"), std::string(1, '\0')}) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        HostFolder host;
        const RunResult run = runEditor(host, {.input = answer + "\r\nq\r\n"});
        EXPECT_EQ(run.exitStatus, 3);
        EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 3));
        EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    }
}

TEST(Session, NoInputAtAllNamesAFileOfTheEndOfInputMarkThatIsMissing) {
    HostFolder host;
    const RunResult run = runEditor(host, {.input = ""});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(outputThenReport(run.output, kBannerAndPrompt, 2));
}

TEST(Session, CommandAnswersCountByTheirFirstCharacterInEitherCase) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    const std::string list = kCommandPrompt + "\r\n" + kListHeader +
                             " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3\r\n\r\n";
    const Case cases[] = {
        {"q", crlf({"r", "q"}), closing()},
        {"Q", crlf({"r", "Q"}), closing()},
        {"quit", crlf({"r", "quit"}), closing()},
        {"l and L", crlf({"r", "l", "List", "q"}), list + list + closing()},
        {"s and S write nothing", crlf({"r", "s", "Save", "q"}), kCommandPrompt + kCommandPrompt + closing()},
        {"no command", crlf({"r", "x", "5", " ", "?", "q"}), kCommandPrompt + kCommandPrompt + kCommandPrompt +
                                                               kCommandPrompt + closing()},
        // The CR of an empty line is the answer; the line after it goes with it.
        {"empty line", crlf({"r", "", "l", "q"}), kCommandPrompt + closing()},
        {"end of input", crlf({"r"}), closing()},
        // Only the end of input quits; a Ctrl-Z byte in it is no command.
        {"stored end-of-input mark", crlf({"r", "\x1a", "q"}), kCommandPrompt + closing()},
        {"end of input without a line end", "r\r\nl", list + closing()},
        {"file answer without a line end", "r", closing()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFolder host;
        const RunResult run = runEditor(host, {.input = c.input});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, opening("PROT_R.DAT", 1) + c.expected);
        EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
        EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    }
}

TEST(Session, SavedEntriesAreThereOnTheNextRun) {
    HostFolder host;
    const RunResult first =
        runEditor(host, {.input = crlf({"s", "a", "k", "Kermit", "KERMIT.EXE", "-r %3", "s", "q"})});
    EXPECT_EQ(first.exitStatus, 0);

    const RunResult second = runEditor(host, {.input = crlf({"S", "L", "Q"})});
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(second.output, opening("PROT_S.DAT", 2) + kCommandPrompt + "\r\n" + kListHeader +
                                 " 1    Z              DSZ External Zmodem DSZ.COM port %1 speed %2 sz %3\r\n"
                                 " 2    K                           Kermit KERMIT.EXE -r %3\r\n\r\n" +
                                 closing());
    EXPECT_EQ(host.read("PROT_S.DAT"), defaultRecord() + record('K', "Kermit", "KERMIT.EXE", " -r %3"));
    EXPECT_EQ(host.read("PROT_R.DAT"), defaultRecord());
}

TEST(Session, ReadOnlyUploadFileCountsAsMissingAndIsNeitherMadeNorReported) {
    if (!canRunUnprivileged()) GTEST_SKIP() << "cannot run the editor as an unprivileged user here";
    for (const bool downloadExists : {false, true}) {
        SCOPED_TRACE(downloadExists ? "download file exists" : "download file missing");
        HostFolder host;
        const std::string upload = numberedRecords(2);
        const std::string download = numberedRecords(3);
        host.write("PROT_R.DAT", upload);
        chmod(host.pathOf("PROT_R.DAT").c_str(), 0444);
        if (downloadExists) host.write("PROT_S.DAT", download);

        const RunResult run = runEditor(host, {.input = crlf({"s", "q"}), .unprivileged = true});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, opening("PROT_S.DAT", downloadExists ? 3 : 1) + closing());
        EXPECT_EQ(host.read("PROT_R.DAT"), upload);
        EXPECT_EQ(host.mode("PROT_R.DAT"), 0444);
        EXPECT_EQ(host.read("PROT_S.DAT"), downloadExists ? download : defaultRecord());
        EXPECT_EQ(host.listing(), "PROT_R.DAT PROT_S.DAT");
    }
}

TEST(Session, EachCheckReportsItsOwnFixedLocation) {
    struct Case {
        const char* what;
        std::string upload;  // PROT_R.DAT
        std::string input;
        int error;
        const char* sourceFile;  // the first word: the file of the check
    };
    const Case cases[] = {
        {"missing file at the load's open", defaultRecord(), crlf({"u"}), 2, "0101"},
        {"partial record at the load's read", std::string(10, 'x'), crlf({"r"}), 100, "0101"},
        {"bad number at the Delete's answer", defaultRecord(), crlf({"r", "d", "x1"}), 106, "0301"},
    };
    std::string locations[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        for (int repeat = 0; repeat < 2; ++repeat) {
            HostFolder host;
            host.write("PROT_R.DAT", c.upload);
            const RunResult run = runEditor(host, {.input = c.input});
            EXPECT_EQ(run.exitStatus, c.error);
            ASSERT_GE(run.output.size(), 12u);
            const std::string location = run.output.substr(run.output.size() - 12, 9);  // "ffff:llll"
            EXPECT_EQ(location.substr(0, 4), c.sourceFile);
            if (repeat == 0) locations[i] = location;
            EXPECT_EQ(location, locations[i]) << "the same check gives the same location";
        }
    }
    EXPECT_NE(locations[0], locations[1]) << "two checks of one file give two locations";
}
