#include "support/stand_in_editor.h"

#include <filesystem>
#include <stdexcept>

#include "support/editor_under_test.h"
#include "support/host_folder.h"

namespace {

// Under the Windows build the script ends by leaving its exit status in
// NAME.status, which its Windows program waits for (moved there whole,
// with a PATH of its own: a case may set another).
constexpr char kStatusAtTheEnd[] =
    "trap 'status=$?; echo $status > \"$0.status.new\"; "
    "PATH=/usr/bin:/bin mv \"$0.status.new\" \"$0.status\"' EXIT\n";

std::string windowsStandIn() {
    return (std::filesystem::path(editorProgram()).parent_path() / "tests/windows/edit_stand_in.exe").string();
}

}  // namespace

std::string writeStandInEditor(const std::string& path, const std::string& body, mode_t mode) {
    if (!editorIsWindowsBuild()) {
        writeWholeFile(path, "#!/bin/sh\n" + body, mode);
        return path;
    }
    writeWholeFile(path, std::string("#!/bin/sh\n") + kStatusAtTheEnd + body, mode);
    std::error_code failed;
    std::filesystem::copy_file(windowsStandIn(), path + ".exe", std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) throw std::runtime_error("cannot copy " + windowsStandIn() + ": " + failed.message());
    return editorsPathOf(path + ".exe");
}

std::string editorsPathOf(const std::string& path) {
    if (!editorIsWindowsBuild()) return path;
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

std::string localPathOf(const std::string& editorsPath) {
    if (!editorIsWindowsBuild() || editorsPath.rfind("Z:\\", 0) != 0) return editorsPath;
    std::string local = editorsPath.substr(2);
    for (char& c : local) {
        if (c == '\\') c = '/';
    }
    return local;
}

std::string textFolderSetting(const std::string& folder) {
    return editorIsWindowsBuild() ? "WINETMP=" + editorsPathOf(folder) : "TMPDIR=" + folder;
}
