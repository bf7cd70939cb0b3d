// Temporary folders for the tests, and whole files read and written.
//
// Everything a test process makes on disk lies in one folder of its own,
// made in $TMPDIR (or /tmp) on first use and removed with its content when
// the process ends, whether its tests passed or failed. Each HostFolder is
// a fresh folder inside it, removed when the object goes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

// The test process's own temporary folder: $TMPDIR/protocol-editor-tests-XXXXXX.
const std::string& testTemporaryRoot();

// Every byte of the file, or nothing when it cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path);
// Every byte that is left to read from `fd`, read with pread from `offset`.
std::string readWholeDescriptor(int fd, off_t offset = 0);
// Names of the entries in any folder, sorted, "." and ".." left out, joined
// by blanks; "" for a folder that is empty or missing.
std::string folderListing(const std::string& path);
// Makes or replaces the file with exactly these bytes; throws when it cannot.
void writeWholeFile(const std::string& path, const std::string& bytes, mode_t mode = 0666);
// What lstat says of `path` (all zero when it says nothing).
struct stat statusOf(const std::string& path);

// A temporary folder that plays the host's folder (or holds a test's
// scratch files); removed with its content, write-protected parts included.
// Anyone may make files in it, so the editor can run as user nobody there.
class HostFolder {
public:
    HostFolder();
    // A fresh folder inside `parent` (a mounted file system, say).
    explicit HostFolder(const std::string& parent);
    ~HostFolder();
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Writes the file `name` (mode 0666, so that nobody may change it too).
    void write(const std::string& name, const std::string& bytes) const;
    // The file's bytes, or "<missing>" when there is no such file.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The permission bits of `name` (07777), or -1 when it is missing.
    int mode(const std::string& name) const;
    // Names of the entries in the folder, sorted, "." and ".." left out,
    // joined by blanks.
    std::string listing() const;

private:
    std::string path_;
};
