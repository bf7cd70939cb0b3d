// File systems that hosts keep their lists on, made and mounted for a test
// in a temporary folder of its own, and unmounted when the object goes,
// whether the test passed or failed.
//
//   FileSystemImage image(FileSystemKind::vfat);
//   if (!image.whyNot().empty()) GTEST_SKIP() << image.whyNot();
//   HostFolder host(image.mountPoint());
//
// ext4 and tmpfs are the kernel's; vfat and exFAT are mounted with the
// kernel's driver where it has one, else through FUSE (fusefat, exfat-fuse,
// the latter on a loop device). Mounting needs root.
#pragma once

#include <string>

#include "support/host_folder.h"

enum class FileSystemKind { ext4, tmpfs, vfat, exfat };

// "ext4", "tmpfs", "vfat", "exfat".
const char* nameOf(FileSystemKind kind);

class FileSystemImage {
public:
    explicit FileSystemImage(FileSystemKind kind);
    ~FileSystemImage();
    FileSystemImage(const FileSystemImage&) = delete;
    FileSystemImage& operator=(const FileSystemImage&) = delete;

    // "" once mounted; else why it could not be (for GTEST_SKIP).
    const std::string& whyNot() const { return whyNot_; }
    const std::string& mountPoint() const { return mountPoint_; }
    // True when the file system has hard links, unnamed files and
    // RENAME_NOREPLACE (ext4, tmpfs); FAT and exFAT have none of them.
    bool hasLinks() const;
    // Mounts it again read-only (ext4 and tmpfs); "" on success, else why not.
    std::string remountReadOnly();
    // A power cut (ext4): the file system is shut down as a failing device
    // would leave it, with its journal flushed and the data in memory lost
    // (EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_LOGFLUSH), unmounted and mounted
    // again at the same place; "" on success, else why not.
    std::string cutPowerAndMountAgain();

private:
    void mount();
    std::string mountThroughFuse();

    FileSystemKind kind_;
    HostFolder scratch_;      // the image file, the mount point, the daemons' logs
    std::string image_;
    std::string mountPoint_;
    std::string loopDevice_;  // the loop device that exfat-fuse reads, "" when none
    bool mounted_ = false;
    std::string whyNot_;
};

// An overlay mounted over the folder `lower` itself, with the folder as its
// lower layer and an empty upper layer (as root): what is opened for writing
// through it is copied up, and the upper layer shows it. Unmounted when the
// object goes, which leaves the folder as it was.
class OverlayMount {
public:
    explicit OverlayMount(const std::string& lower);
    ~OverlayMount();
    OverlayMount(const OverlayMount&) = delete;
    OverlayMount& operator=(const OverlayMount&) = delete;

    const std::string& whyNot() const { return whyNot_; }
    // The names in the upper layer, sorted and joined by blanks.
    std::string copiedUp() const;

private:
    std::string lower_;
    HostFolder scratch_;  // the upper layer and overlay's work folder
    bool mounted_ = false;
    std::string whyNot_;
};

// The folder bound over itself read-only, for the life of the object (as
// root): a write through it fails with EROFS.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::string& folder);
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    const std::string& whyNot() const { return whyNot_; }

private:
    std::string folder_;
    HostFolder scratch_;  // where the mount commands run
    bool mounted_ = false;
    std::string whyNot_;
};

// Sets inode flags (FS_APPEND_FL, FS_IMMUTABLE_FL) on a folder for the life
// of the object, and takes them away again.
class FolderFlags {
public:
    FolderFlags(const std::string& folder, int flags);
    ~FolderFlags();
    FolderFlags(const FolderFlags&) = delete;
    FolderFlags& operator=(const FolderFlags&) = delete;

    const std::string& whyNot() const { return whyNot_; }

private:
    std::string folder_;
    int before_ = 0;
    bool set_ = false;
    std::string whyNot_;
};
