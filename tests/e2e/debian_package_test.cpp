// The Debian package: `dpkg-buildpackage -us -uc -b` in a copy of the source
// tree (the repository stays as it is) builds protocol-editor_VERSION_ARCH.deb
// with the stripped program, its manual page and its bash completion, which
// lintian passes; the program unpacked from it runs the typical session as
// this build's does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/editor_run.h"
#include "support/editor_under_test.h"

namespace {

// The source tree's files as git knows them (committed or not, ignored ones
// left out), or, outside a git checkout, every file but the build trees.
std::string copySourceTreeCommand(const std::string& destination) {
    const std::string source = EDITOR_SOURCE_DIR;
    return "mkdir -p '" + destination + "' && cd '" + source +
           "' && if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then"
           " git ls-files -z -c -o --exclude-standard | xargs -0 cp --parents -t '" + destination +
           "'; else tar -c --exclude='./build*' --exclude=./.git . | tar -x -C '" + destination + "'; fi";
}

std::string whyNoPackageBuild() {
    for (const char* tool : {"dpkg-buildpackage", "dpkg-deb", "dh"}) {
        if (findProgram(tool).empty()) {
            return std::string(tool) + " is not installed (dpkg-dev, debhelper): the package is not built";
        }
    }
    return "";
}

const std::string kTypicalSession =
    crlf({"r", "l", "a", "x", "Xmodem via DSZ", "DSZ.COM", "port=%1 baud=%2 R %3", "l", "d", "1", "y", "s", "q"});

}  // namespace

TEST(DebianPackage, BuildsThePackagedProgramItsManualPageAndCompletionWhichLintianPasses) {
    if (editorIsSanitized()) {
        GTEST_SKIP() << "the package holds a plain build of the editor: it is built and checked by the plain tree's tests";
    }
    if (const std::string why = whyNoPackageBuild(); !why.empty()) GTEST_SKIP() << why;
    HostFolder work;
    // What git sees of the source tree before and after: the build touches
    // only its copy.
    const std::string status = "git -C '" EDITOR_SOURCE_DIR "' status --porcelain --ignored 2>&1";
    const std::string sourceBefore = runShell(work.path(), status).output;
    const ShellResult copied = runShell(work.path(), copySourceTreeCommand(work.pathOf("protocol-editor")));
    ASSERT_EQ(copied.status, 0) << copied.errors;
    const ShellResult built = runShell(work.pathOf("protocol-editor"), "dpkg-buildpackage -us -uc -b");
    ASSERT_EQ(built.status, 0) << built.output << built.errors;

    EXPECT_EQ(runShell(work.path(), status).output, sourceBefore) << "the source tree changed";

    const std::string architecture = runShell(work.path(), "dpkg --print-architecture").output;
    const std::string package =
        work.pathOf("protocol-editor_" EDITOR_VERSION "_" + architecture.substr(0, architecture.find('\n')) + ".deb");
    const ShellResult contents = runShell(work.path(), "dpkg-deb -x '" + package + "' unpacked && cd unpacked && find . -type f | sort");
    ASSERT_EQ(contents.status, 0) << contents.errors;
    EXPECT_EQ(contents.output,
              "./usr/bin/protocol-editor\n"
              "./usr/share/bash-completion/completions/protocol-editor\n"
              "./usr/share/doc/protocol-editor/changelog.gz\n"
              "./usr/share/doc/protocol-editor/copyright\n"
              "./usr/share/lintian/overrides/protocol-editor\n"
              "./usr/share/man/man1/protocol-editor.1.gz\n");
    const std::string unpacked = work.pathOf("unpacked/usr/");
    EXPECT_EQ(runShell(work.path(), "zcat " + unpacked + "share/man/man1/protocol-editor.1.gz").output,
              readWholeFile(std::string(EDITOR_BUILD_DIR) + "/protocol-editor.1").value_or("<no manual page>"));
    EXPECT_EQ(readWholeFile(unpacked + "share/bash-completion/completions/protocol-editor"),
              readWholeFile(std::string(EDITOR_SOURCE_DIR) + "/completion/protocol-editor.bash"));
    EXPECT_EQ(readWholeFile(unpacked + "share/doc/protocol-editor/copyright"),
              readWholeFile(std::string(EDITOR_SOURCE_DIR) + "/debian/copyright"));
    if (!findProgram("readelf").empty()) {
        const ShellResult sections = runShell(work.path(), "readelf -S -W " + unpacked + "bin/protocol-editor");
        EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "not stripped";
    }

    // The packaged program: its version, and the typical session, byte for
    // byte as this build's editor has it.
    const std::vector<std::string> packaged = {unpacked + "bin/protocol-editor"};
    HostFolder scratch;
    const RunResult version = runEditor(scratch, {.arguments = {"--version"}, .editor = packaged});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.output, "protocol-editor " EDITOR_VERSION "\n");
    HostFolder here;
    HostFolder there;
    const RunResult expected = runEditor(here, {.input = kTypicalSession});
    const RunResult session = runEditor(there, {.input = kTypicalSession, .editor = packaged});
    EXPECT_EQ(session.exitStatus, 0);
    EXPECT_EQ(session.output, expected.output);
    EXPECT_EQ(there.listing(), here.listing());
    EXPECT_EQ(there.read("PROT_R.DAT"), here.read("PROT_R.DAT"));

    if (findProgram("lintian").empty()) GTEST_SKIP() << "lintian is not installed: the package is not checked";
    // Errors and warnings fail; debian/*.lintian-overrides name what is
    // taken on purpose (the dialogue's own misspellings), each with its reason.
    // Its own temporary files, which it leaves behind, go with the case.
    ASSERT_EQ(mkdir(work.pathOf("lintian-tmp").c_str(), 0700), 0);
    const ShellResult lintian = runShell(work.path(), "TMPDIR='" + work.pathOf("lintian-tmp") +
                                                          "' lintian --fail-on error,warning protocol-editor_" EDITOR_VERSION
                                                          "_*.changes");
    EXPECT_EQ(lintian.status, 0) << lintian.output << lintian.errors;
    EXPECT_EQ(lintian.output, "");
}
