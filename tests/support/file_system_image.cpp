#include "support/file_system_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/child_process.h"

namespace {

// Mounting and unmounting take well under a second; this only ends a hang.
constexpr int kMountTimeoutSeconds = 120;

std::string shellWord(const std::string& path) { return "'" + path + "'"; }

// True when the running kernel knows the file system `name`.
bool kernelHas(const std::string& name) {
    const std::string known = readWholeFile("/proc/filesystems").value_or("");
    return known.find("\t" + name + "\n") != std::string::npos;
}

// "" when the command succeeded, else what it said.
std::string run(const std::string& folder, const std::string& command) {
    const ShellResult result = runShell(folder, command, kMountTimeoutSeconds);
    if (result.status == 0) return "";
    return "`" + command + "` failed (" + std::to_string(result.status) + "): " + result.errors + result.output;
}

// The full path of a program on PATH or in /usr/sbin or /sbin, which a
// user's PATH may lack; "" when there is none.
std::string toolPath(const std::string& program) {
    if (std::string found = findProgram(program); !found.empty()) return found;
    for (const char* folder : {"/usr/sbin/", "/sbin/"}) {
        if (access((folder + program).c_str(), X_OK) == 0) return folder + program;
    }
    return "";
}

// "" when every program is found, else which is missing and its package.
std::string missingTool(std::initializer_list<std::pair<const char*, const char*>> tools) {
    for (const auto& [program, package] : tools) {
        if (toolPath(program).empty()) return std::string(program) + " is missing (" + package + ")";
    }
    return "";
}

std::string whyCannotMount() {
    if (geteuid() != 0) return "mounting a file system needs root";
    return missingTool({{"mount", "mount"}, {"umount", "mount"}});
}

// True once `path` lies on another file system than the folder around it.
bool isMountPoint(const std::string& path) {
    struct stat inner {};
    struct stat outer {};
    return stat(path.c_str(), &inner) == 0 && stat((path + "/..").c_str(), &outer) == 0 &&
           inner.st_dev != outer.st_dev;
}

void unmount(const std::string& folder, const std::string& mountPoint) {
    // A FUSE daemon that has died leaves a mount that only a lazy unmount ends.
    if (!run(folder, "umount " + shellWord(mountPoint)).empty()) run(folder, "umount -l " + shellWord(mountPoint));
}

std::string makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0) return "cannot make " + path + ": " + strerror(errno);
    return "";
}

}  // namespace

const char* nameOf(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::ext4: return "ext4";
        case FileSystemKind::tmpfs: return "tmpfs";
        case FileSystemKind::vfat: return "vfat";
        case FileSystemKind::exfat: return "exfat";
    }
    return "?";
}

FileSystemImage::FileSystemImage(FileSystemKind kind)
    : kind_(kind), image_(scratch_.pathOf("image")), mountPoint_(scratch_.pathOf("mounted")) {
    whyNot_ = whyCannotMount();
    if (whyNot_.empty()) whyNot_ = makeFolder(mountPoint_);
    if (whyNot_.empty()) mount();
    if (whyNot_.empty() && !isMountPoint(mountPoint_)) whyNot_ = "the mount of " + mountPoint_ + " did not take";
    if (whyNot_.empty()) {
        // Anyone may make folders in it, as in the other host folders.
        chmod(mountPoint_.c_str(), 0777);
    }
}

namespace {

// The image: a sparse file of 32 MiB and the file system that `mkfs` (of
// the package `package`) makes on it.
std::string makeImage(const std::string& folder, const std::string& image, const char* mkfs, const char* package) {
    if (std::string why = missingTool({{mkfs, package}, {"truncate", "coreutils"}}); !why.empty()) return why;
    return run(folder, "truncate -s 32M " + shellWord(image) + " && " + toolPath(mkfs) + " " + shellWord(image));
}

}  // namespace

void FileSystemImage::mount() {
    const std::string& folder = scratch_.path();
    const std::string imageAndTarget = shellWord(image_) + " " + shellWord(mountPoint_);
    switch (kind_) {
        case FileSystemKind::tmpfs:
            whyNot_ = run(folder, "mount -t tmpfs -o size=16m tmpfs " + shellWord(mountPoint_));
            break;
        case FileSystemKind::ext4:
            whyNot_ = makeImage(folder, image_, "mkfs.ext4", "e2fsprogs");
            if (whyNot_.empty()) whyNot_ = run(folder, "mount -o loop " + imageAndTarget);
            break;
        case FileSystemKind::vfat:
        case FileSystemKind::exfat: {
            const bool fat = kind_ == FileSystemKind::vfat;
            whyNot_ = fat ? makeImage(folder, image_, "mkfs.vfat", "dosfstools")
                          : makeImage(folder, image_, "mkfs.exfat", "exfatprogs");
            if (!whyNot_.empty()) break;
            const std::string driver = nameOf(kind_);
            whyNot_ = kernelHas(driver) ? run(folder, "mount -t " + driver + " -o loop " + imageAndTarget)
                                        : mountThroughFuse();
            break;
        }
    }
    mounted_ = whyNot_.empty();
}

// The daemon keeps running after the mount: its output goes to a log, so
// that it holds none of the shell's pipes.
std::string FileSystemImage::mountThroughFuse() {
    if (!kernelHas("fuse") || access("/dev/fuse", R_OK | W_OK) != 0) return "FUSE is not available (/dev/fuse)";
    const std::string& folder = scratch_.path();
    const std::string target = " " + shellWord(mountPoint_) + " </dev/null >" +
                               shellWord(scratch_.pathOf("daemon.log")) + " 2>&1";
    std::string why;
    if (kind_ == FileSystemKind::vfat) {
        why = missingTool({{"fusefat", "fusefat"}});
        if (why.empty()) why = run(folder, toolPath("fusefat") + " -o rw+ " + shellWord(image_) + target);
    } else {
        // exfat-fuse reads a block device.
        why = missingTool({{"mount.exfat-fuse", "exfat-fuse"}, {"losetup", "mount"}});
        if (!why.empty()) return why;
        const ShellResult attached =
            runShell(folder, toolPath("losetup") + " -f --show " + shellWord(image_), kMountTimeoutSeconds);
        if (attached.status != 0) return "no loop device for exfat-fuse: " + attached.errors;
        loopDevice_ = attached.output.substr(0, attached.output.find('\n'));
        why = run(folder, toolPath("mount.exfat-fuse") + " " + shellWord(loopDevice_) + target);
    }
    if (!why.empty()) why += readWholeFile(scratch_.pathOf("daemon.log")).value_or("");
    return why;
}

FileSystemImage::~FileSystemImage() {
    if (mounted_) unmount(scratch_.path(), mountPoint_);
    if (!loopDevice_.empty()) run(scratch_.path(), toolPath("losetup") + " -d " + shellWord(loopDevice_));
}

bool FileSystemImage::hasLinks() const { return kind_ == FileSystemKind::ext4 || kind_ == FileSystemKind::tmpfs; }

std::string FileSystemImage::remountReadOnly() {
    if (kind_ != FileSystemKind::ext4 && kind_ != FileSystemKind::tmpfs) return "only ext4 and tmpfs are remounted";
    return run(scratch_.path(), "mount -o remount,ro " + shellWord(mountPoint_));
}

// The kernel's uapi headers do not carry ext4's own commands.
#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
#ifndef EXT4_GOING_FLAGS_LOGFLUSH
#define EXT4_GOING_FLAGS_LOGFLUSH 0x1
#endif

std::string FileSystemImage::cutPowerAndMountAgain() {
    if (kind_ != FileSystemKind::ext4 || !mounted_) return "only a mounted ext4 image has its power cut";
    const int fd = open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + mountPoint_ + ": " + strerror(errno);
    __u32 flags = EXT4_GOING_FLAGS_LOGFLUSH;
    const bool shutDown = ioctl(fd, EXT4_IOC_SHUTDOWN, &flags) == 0;
    const int shutdownErrno = errno;
    close(fd);
    if (!shutDown) return std::string("EXT4_IOC_SHUTDOWN failed: ") + strerror(shutdownErrno);
    mounted_ = false;
    std::string why = run(scratch_.path(), "umount " + shellWord(mountPoint_));
    // A mount namespace that another process made while the image was mounted
    // keeps the shut-down file system alive on its loop device, and mount
    // would reuse that device for the same file: the image is mounted again
    // as a copy, a file that no loop device holds yet.
    if (why.empty()) {
        why = run(scratch_.path(), "cp --sparse=always " + shellWord(image_) + " " + shellWord(image_ + ".next") +
                                       " && mv " + shellWord(image_ + ".next") + " " + shellWord(image_));
    }
    if (why.empty()) why = run(scratch_.path(), "mount -o loop " + shellWord(image_) + " " + shellWord(mountPoint_));
    mounted_ = why.empty();
    return why;
}

OverlayMount::OverlayMount(const std::string& lower) : lower_(lower) {
    whyNot_ = whyCannotMount();
    if (whyNot_.empty() && !kernelHas("overlay")) whyNot_ = "the kernel has no overlay file system";
    if (whyNot_.empty()) whyNot_ = makeFolder(scratch_.pathOf("upper"));
    if (whyNot_.empty()) whyNot_ = makeFolder(scratch_.pathOf("work"));
    if (whyNot_.empty()) {
        whyNot_ = run(scratch_.path(), "mount -t overlay overlay -o lowerdir=" + lower + ",upperdir=" +
                                           scratch_.pathOf("upper") + ",workdir=" + scratch_.pathOf("work") + " " +
                                           shellWord(lower));
    }
    mounted_ = whyNot_.empty();
    if (mounted_) chmod(lower.c_str(), 0777);
}

OverlayMount::~OverlayMount() {
    if (mounted_) unmount(scratch_.path(), lower_);
}

std::string OverlayMount::copiedUp() const { return folderListing(scratch_.pathOf("upper")); }

ReadOnlyBind::ReadOnlyBind(const std::string& folder) : folder_(folder) {
    whyNot_ = whyCannotMount();
    if (whyNot_.empty()) whyNot_ = run(scratch_.path(), "mount --bind " + shellWord(folder) + " " + shellWord(folder));
    mounted_ = whyNot_.empty();
    if (mounted_) whyNot_ = run(scratch_.path(), "mount -o remount,ro,bind " + shellWord(folder));
}

ReadOnlyBind::~ReadOnlyBind() {
    if (mounted_) unmount(scratch_.path(), folder_);
}

FolderFlags::FolderFlags(const std::string& folder, int flags) : folder_(folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        whyNot_ = "cannot open " + folder + ": " + strerror(errno);
        return;
    }
    int wanted = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &before_) != 0) {
        whyNot_ = std::string("the file system keeps no inode flags: ") + strerror(errno);
    } else if (wanted = before_ | flags; ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) {
        whyNot_ = errno == EPERM ? "setting a folder's append-only or immutable flag needs root (CAP_LINUX_IMMUTABLE)"
                                 : std::string("the file system refuses the flags: ") + strerror(errno);
    } else {
        set_ = true;
    }
    close(fd);
}

FolderFlags::~FolderFlags() {
    if (!set_) return;
    const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ioctl(fd, FS_IOC_SETFLAGS, &before_);
    close(fd);
}
