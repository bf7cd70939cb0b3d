#include "support/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Removes `path` and all it holds; folders without permissions are opened
// first, since a test may have taken them away.
void removeTree(const std::string& path) {
    chmod(path.c_str(), 0700);
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string inner = path + "/" + name;
            struct stat status {};
            // lstat does not follow links, so a symbolic link to a folder is unlinked like a file
            // and what it points to, perhaps outside the tree, stays untouched.
            if (lstat(inner.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                removeTree(inner);
            } else {
                unlink(inner.c_str());
            }
        }
        closedir(folder);
    }
    // rmdir takes only an empty folder, hence the content goes first.
    rmdir(path.c_str());
}

std::string madeFolder(const std::string& pattern, mode_t mode) {
    // mkdtemp overwrites the X's in place, so it needs a writable copy that ends in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder " + pattern + ": " + strerror(errno));
    }
    // mkdtemp creates the folder with mode 0700; chmod widens it to exactly `mode`, whatever the
    // umask.
    chmod(name.data(), mode);
    return name.data();
}

struct TemporaryRoot {
    std::string path;
    TemporaryRoot() {
        const char* tmpdir = getenv("TMPDIR");
        const std::string parent = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
        // Others may pass through to the host folders, not list them.
        path = madeFolder(parent + "/protocol-editor-tests-XXXXXX", 0711);
    }
    ~TemporaryRoot() { removeTree(path); }
};

}  // namespace

const std::string& testTemporaryRoot() {
    // Made on the first call and removed at normal exit. A forked child that leaves through _exit
    // skips the destructor, so the parent keeps its folder.
    static const TemporaryRoot root;
    return root.path;
}

// pread leaves the descriptor's own position alone. A read error other than EINTR ends the loop as
// the end of the file does, with the bytes so far returned.
std::string readWholeDescriptor(int fd, off_t offset) {
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
    return bytes;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes = readWholeDescriptor(fd);
    close(fd);
    return bytes;
}

void writeWholeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot make " + path + ": " + strerror(errno));
    size_t done = 0;
    // write may take fewer bytes than asked for, so the loop goes on from `done`.
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            close(fd);
            throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
        }
        done += static_cast<size_t>(put);
    }
    close(fd);
    chmod(path.c_str(), mode);  // whatever the umask took away
}

HostFolder::HostFolder() : path_(madeFolder(testTemporaryRoot() + "/host-XXXXXX", 0777)) {}

HostFolder::~HostFolder() { removeTree(path_); }

void HostFolder::write(const std::string& name, const std::string& bytes) const { writeWholeFile(pathOf(name), bytes); }

std::string HostFolder::read(const std::string& name) const { return readWholeFile(pathOf(name)).value_or("<missing>"); }

bool HostFolder::exists(const std::string& name) const {
    struct stat status {};
    return lstat(pathOf(name).c_str(), &status) == 0;
}

int HostFolder::mode(const std::string& name) const {
    struct stat status {};
    if (lstat(pathOf(name).c_str(), &status) != 0) return -1;
    // The mask drops the file type: 0100644 gives 0644.
    return static_cast<int>(status.st_mode & 07777);
}

std::string HostFolder::listing() const { return listingOf(path_); }

std::string listingOf(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}
