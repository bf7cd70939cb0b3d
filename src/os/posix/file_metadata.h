// What a file carries besides its content, owner, group and permission bits:
// its access ACL, its extended attributes (user.*, security labels, any
// other namespace) and its inode flags (chattr's). A save that puts a new
// file in the old one's place gives the new file all of them first.
#pragma once

#include <sys/types.h>

namespace os {

// Gives the new, still empty file `to` what the file `from` carries, before
// the first byte is written to it: every extended attribute of `from` (the
// ACL among them) but the integrity ones (security.ima, security.evm, which
// the system keeps for each file's own content), and the inode flags that a
// user may change. Attributes that `to` got from its folder and `from` lacks
// (an ACL inherited from the folder's default ACL) are removed; security
// labels that the system gave `to` stay where `from` has none.
//
// `mode` holds the permission bits that `to` has been given (07777) and must
// still have at the end. True when `to` then carries all of it with no
// right wider than `from` gives; false when anything could not be given (a
// call refused, a file system that does not take it, a flag that did not
// stick), or when an ACL is involved and `to` already has a name, so that
// someone may have opened it while its group bits were not yet the ACL's
// mask. On false the caller drops `to`.
bool carryFileMetadata(int from, int to, mode_t mode);

}  // namespace os
