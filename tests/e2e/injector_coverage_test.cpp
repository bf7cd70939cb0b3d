// The failure injector sees every call it counts under each name by which
// the editor makes it: the C library's headers may rename a call (open to
// open64 with 64-bit file offsets), and a call under a name the injector
// lacks would escape the sweeps unseen.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/editor_under_test.h"
#include "support/host_folder.h"

namespace {

// The dynamic symbols of `file` that `nm -D` lists with these options, their
// versions left off.
std::set<std::string> dynamicSymbols(const std::string& options, const std::string& file) {
    const ShellResult listed = runShell(testTemporaryRoot(), "nm -D --format=just-symbols " + options + " " + file);
    std::set<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string name; std::getline(lines, name);) names.insert(name.substr(0, name.find('@')));
    return names;
}

}  // namespace

TEST(FaultInjector, InterceptsEachCallUnderTheNameTheEditorUses) {
    SKIP_FOR_THE_WINDOWS_BUILD("the failure injector is a Linux library that the Windows build never loads: "
                               "the imports read here are this build's Linux editor's");
    if (editorIsSanitized()) {
        GTEST_SKIP() << "the sanitized editor makes its calls through the sanitizer's interceptors, which it defines "
                        "itself: its imports do not name them";
    }
    if (findProgram("nm").empty()) GTEST_SKIP() << "nm is not installed: the editor's imports are not read";
    const std::set<std::string> imported = dynamicSymbols("--undefined-only", EDITOR_PATH);
    const std::set<std::string> intercepted = dynamicSymbols("--defined-only", FAULT_INJECTOR_PATH);
    ASSERT_TRUE(intercepted.contains("openat")) << "no interceptors read from " << FAULT_INJECTOR_PATH;
    ASSERT_TRUE(imported.contains("write")) << "no imports read from " << EDITOR_PATH;
    for (const std::string& name : imported) {
        // A call the injector counts under its plain name, made as NAME64.
        if (!name.ends_with("64")) continue;
        const std::string plain = name.substr(0, name.size() - 2);
        if (intercepted.contains(plain)) {
            EXPECT_TRUE(intercepted.contains(name)) << name << " escapes the injector";
        }
    }
}
