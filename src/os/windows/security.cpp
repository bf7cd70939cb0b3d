// Whom a file that the editor finds (a journal, a leftover new list) belongs
// to, and whether anyone else may write it: its owner and its DACL, read
// through the open handle. The files that the editor makes for itself (a
// journal, the folder of journals under %LOCALAPPDATA%) get a DACL of their
// own that lets nobody else write them.
#include "os/windows/system.h"

#include <aclapi.h>

namespace os::windows {
namespace {

// Every right that changes a file's bytes or who may change them.
constexpr ACCESS_MASK kWriting =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// The user of this run, from the process's token; nullptr where the token
// cannot be read.
PSID runningUser() {
    static BYTE storage[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    static PSID user = nullptr;
    static bool looked = false;
    if (looked) return user;
    looked = true;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return nullptr;
    DWORD got = 0;
    if (GetTokenInformation(token, TokenUser, storage, sizeof storage, &got) != 0) {
        user = reinterpret_cast<TOKEN_USER*>(storage)->User.Sid;
    }
    CloseHandle(token);
    return user;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) != 0 && EqualSid(sid, known) != 0;
}

bool isSame(PSID sid, PSID other) { return other != nullptr && EqualSid(sid, other) != 0; }

// The administrators and the system, who may write any file anyway.
bool isSystemOrAdministrators(PSID sid) {
    return isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid);
}

// True when no entry of `dacl` lets anyone but `owner`, the user of this
// run, the administrators or the system write the file. A missing DACL lets
// everyone; an entry of a kind whose user cannot be read here counts as
// anyone's. Denying entries are not counted on: the file is judged as if
// they were not there.
bool nobodyElseMayWrite(const ACL* dacl, PSID owner) {
    if (dacl == nullptr) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (GetAce(const_cast<ACL*>(dacl), i, &entry) == 0) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kWriting) == 0) continue;
        PSID sid = &allowed->SidStart;
        if (!isSame(sid, owner) && !isSame(sid, runningUser()) && !isSystemOrAdministrators(sid)) return false;
    }
    return true;
}

// The last part of a SID, the number of the user in its domain (1000 for
// the first user that wine makes, 18 for the system).
uint32_t userNumberOf(PSID sid) {
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    return count == 0 ? 0 : static_cast<uint32_t>(*GetSidSubAuthority(sid, count - 1u));
}

// The owner SID of `list` into `owner` (room SECURITY_MAX_SID_SIZE); false
// where it cannot be read.
bool ownerOf(HANDLE list, BYTE* owner) {
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(list, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool copied = CopySid(SECURITY_MAX_SID_SIZE, owner, sid) != 0;
    LocalFree(descriptor);
    return copied;
}

// The security of a journal or of the folder of journals: its owner the
// user of this run, and only that user, the administrators and the system
// in its DACL, none of it inherited from the folder it is in.
struct PrivateSecurity {
    SECURITY_DESCRIPTOR descriptor;
    alignas(DWORD) BYTE acl[512];
    SECURITY_ATTRIBUTES attributes;
};
PrivateSecurity privateSecurity;

bool addFullAccess(ACL* acl, PSID sid) { return AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) != 0; }

bool addWellKnown(ACL* acl, WELL_KNOWN_SID_TYPE type) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    return CreateWellKnownSid(type, nullptr, sid, &size) != 0 && addFullAccess(acl, sid);
}

}  // namespace

Trust trustOf(HANDLE file, HANDLE list) {
    Trust trust{false, false, 0};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return trust;
    }
    if (owner != nullptr) {
        trust.owner = userNumberOf(owner);
        BYTE listOwner[SECURITY_MAX_SID_SIZE];
        trust.ownerTrusted = (list != INVALID_HANDLE_VALUE && ownerOf(list, listOwner) && isSame(owner, listOwner)) ||
                             isSame(owner, runningUser()) || isSystemOrAdministrators(owner);
        trust.trusted = trust.ownerTrusted && nobodyElseMayWrite(dacl, owner);
    }
    LocalFree(descriptor);
    return trust;
}

Trust trustOfNamed(const wchar_t* path, HANDLE list) {
    // Read for its security alone, where its bytes may not be read.
    const HANDLE handle = CreateFileW(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Trust{false, false, 0};
    const Trust trust = trustOf(handle, list);
    CloseHandle(handle);
    return trust;
}

SECURITY_ATTRIBUTES* privateToThisUser() {
    PrivateSecurity& made = privateSecurity;
    const PSID user = runningUser();
    if (user == nullptr) return nullptr;
    auto* acl = reinterpret_cast<ACL*>(made.acl);
    const bool formed = InitializeAcl(acl, sizeof made.acl, ACL_REVISION) != 0 && addFullAccess(acl, user) &&
                        addWellKnown(acl, WinBuiltinAdministratorsSid) && addWellKnown(acl, WinLocalSystemSid) &&
                        InitializeSecurityDescriptor(&made.descriptor, SECURITY_DESCRIPTOR_REVISION) != 0 &&
                        SetSecurityDescriptorOwner(&made.descriptor, user, FALSE) != 0 &&
                        SetSecurityDescriptorDacl(&made.descriptor, TRUE, acl, FALSE) != 0 &&
                        SetSecurityDescriptorControl(&made.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != 0;
    if (!formed) return nullptr;
    made.attributes = {sizeof made.attributes, &made.descriptor, FALSE};
    return &made.attributes;
}

SECURITY_ATTRIBUTES* rightsLike(HANDLE file) {
    static PrivateSecurity like;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return nullptr;
    }
    bool formed = dacl != nullptr && dacl->AclSize <= sizeof like.acl;
    if (formed) {
        memcpy(like.acl, dacl, dacl->AclSize);
        formed = InitializeSecurityDescriptor(&like.descriptor, SECURITY_DESCRIPTOR_REVISION) != 0 &&
                 SetSecurityDescriptorDacl(&like.descriptor, TRUE, reinterpret_cast<ACL*>(like.acl), FALSE) != 0 &&
                 SetSecurityDescriptorControl(&like.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != 0;
    }
    LocalFree(descriptor);
    if (!formed) return nullptr;
    like.attributes = {sizeof like.attributes, &like.descriptor, FALSE};
    return &like.attributes;
}

}  // namespace os::windows
