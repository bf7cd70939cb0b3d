#include "os/posix/file_metadata.h"

#include <linux/fs.h>
#include <linux/limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace os {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kSecurityPrefix[] = "security.";

// The flags carried over: those a file's owner may change, and no copy on
// write (chattr +C), which the owner may also set. Immutable and append-only
// are left out: the new file could not be written with them, and a file
// that has them refuses the save before it comes here.
constexpr int kCarriedFlags = (FS_FL_USER_MODIFIABLE | FS_NOCOW_FL) & ~(FS_IMMUTABLE_FL | FS_APPEND_FL);

// A list of names and a value are never longer than the kernel's limits,
// so one buffer of each size holds any of them; static, as nothing is
// allocated while the editor runs. Both files' names are kept at once, and
// both files' values of one name.
struct AttributeBuffers {
    char fromNames[XATTR_LIST_MAX];
    char toNames[XATTR_LIST_MAX];
    char fromValue[XATTR_SIZE_MAX];
    char toValue[XATTR_SIZE_MAX];
};

AttributeBuffers buffers;

// A list of names, each ending in NUL, as the kernel hands it over.
struct NameList {
    const char* names;
    ssize_t length;
};

bool startsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The attributes the system keeps for each file's own content.
bool isIntegrityAttribute(const char* name) {
    return strcmp(name, "security.ima") == 0 || strcmp(name, "security.evm") == 0;
}

// True when `visit` is true of every name of the list; it stops at the
// first that it is not.
template <typename Visit>
bool everyName(const NameList& list, Visit visit) {
    for (ssize_t at = 0; at < list.length; at += static_cast<ssize_t>(strlen(list.names + at)) + 1) {
        if (!visit(list.names + at)) return false;
    }
    return true;
}

bool holds(const NameList& list, const char* name) {
    return !everyName(list, [name](const char* listed) { return strcmp(listed, name) != 0; });
}

// The names of the file's attributes; false when they cannot be read. A
// file system without extended attributes holds none.
bool listNames(int fd, char* names, NameList& list) {
    list = {names, flistxattr(fd, names, XATTR_LIST_MAX)};
    if (list.length >= 0) return true;
    list.length = 0;
    return errno == ENOTSUP;
}

// True when `to` holds the attribute with the value that is in
// buffers.fromValue, `size` bytes.
bool holdsValue(int to, const char* name, ssize_t size) {
    const ssize_t length = fgetxattr(to, name, buffers.toValue, XATTR_SIZE_MAX);
    return length == size && memcmp(buffers.toValue, buffers.fromValue, static_cast<size_t>(size)) == 0;
}

// Gives `to` the attribute's value from `from`, where it differs, and
// checks that the file system kept it as given.
bool carryAttribute(int from, int to, const char* name) {
    const ssize_t size = fgetxattr(from, name, buffers.fromValue, XATTR_SIZE_MAX);
    // Gone since the names were listed: there is nothing to carry.
    if (size < 0) return errno == ENODATA;
    if (holdsValue(to, name, size)) return true;
    if (fsetxattr(to, name, buffers.fromValue, static_cast<size_t>(size), 0) != 0) return false;
    return holdsValue(to, name, size);
}

// Removes what `to` got from its folder and `from` lacks. Security labels
// are the system's own for the new file, and stay.
bool dropAttributesNotCarried(int to, const NameList& fromNames, const NameList& toNames) {
    return everyName(toNames, [&](const char* name) {
        if (startsWith(name, kSecurityPrefix) || holds(fromNames, name)) return true;
        return fremovexattr(to, name) == 0 || errno == ENODATA;
    });
}

bool carryAttributes(int from, int to, const NameList& fromNames) {
    return everyName(fromNames,
                     [&](const char* name) { return isIntegrityAttribute(name) || carryAttribute(from, to, name); });
}

// True when the new file can be opened by name: a new file made under a
// temporary name where the file system makes no unnamed ones.
bool hasName(int fd) {
    struct stat status {};
    return fstat(fd, &status) != 0 || status.st_nlink != 0;
}

bool keepsMode(int fd, mode_t mode) {
    struct stat status {};
    return fstat(fd, &status) == 0 && (status.st_mode & 07777) == mode;
}

// True when the file system has no inode flags: then neither file has any.
bool lacksFlags(int errnoValue) {
    return errnoValue == ENOTTY || errnoValue == ENOTSUP || errnoValue == EINVAL || errnoValue == ENOSYS;
}

bool carryFlags(int from, int to) {
    int old = 0;
    if (ioctl(from, FS_IOC_GETFLAGS, &old) != 0) return lacksFlags(errno);
    if ((old & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) return false;
    int made = 0;
    if (ioctl(to, FS_IOC_GETFLAGS, &made) != 0) return false;
    // The flags no user changes stay as the file system made them.
    const int wanted = (made & ~kCarriedFlags) | (old & kCarriedFlags);
    if (wanted == made) return true;
    if (ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    int kept = 0;
    return ioctl(to, FS_IOC_GETFLAGS, &kept) == 0 && (kept & kCarriedFlags) == (old & kCarriedFlags);
}

}  // namespace

bool carryFileMetadata(int from, int to, mode_t mode) {
    NameList fromNames{};
    NameList toNames{};
    if (!listNames(from, buffers.fromNames, fromNames) || !listNames(to, buffers.toNames, toNames)) return false;
    // The new file's group bits were the ACL's mask before the ACL came: a
    // group member may have opened a new file that has a name meanwhile.
    const bool aclInvolved = holds(fromNames, kAccessAcl) || holds(toNames, kAccessAcl);
    if (aclInvolved && hasName(to)) return false;
    if (!dropAttributesNotCarried(to, fromNames, toNames) || !carryAttributes(from, to, fromNames)) return false;
    // The ACL sets the group bits from its mask; both must be the old file's.
    if (!keepsMode(to, mode)) return false;
    return carryFlags(from, to);
}

}  // namespace os
