/*
 * Decides whether a given user may read or write a file the way the kernel's permission check
 * would, without opening it. CheckFileAccess stats the path, reads the POSIX access list from its
 * extended attribute through ReadAccessList, and hands both to Granted, which tries owner, then
 * named user, then the group entries under the mask, then other. InvokingUser supplies the
 * credentials, taking the sudo caller's uid, gid and group list when the process runs as root with
 * SUDO_UID set. User and group names come from the password and group databases and are used only
 * for the description and InGroup.
 */
#include "ctl/doctor/file_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The access list as the kernel stores it in "system.posix_acl_access": a
// 32-bit version (2), then entries of a 16-bit tag, 16-bit permissions and a
// 32-bit id, little-endian. The owner entry (tag 1) repeats the mode's
// owner bits and is not needed.
constexpr uint16_t kAclUser = 0x02;
constexpr uint16_t kAclGroupObj = 0x04;
constexpr uint16_t kAclGroup = 0x08;
constexpr uint16_t kAclMask = 0x10;
constexpr uint16_t kAclOther = 0x20;
constexpr uint32_t kAclVersion = 2;

struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

// Reads `bytes` bytes as a little-endian number by folding from the last byte down, so {0x02, 0,
// 0, 0} gives 2.
uint32_t Le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The entries, or none when the file has no access list (or an unreadable one).
std::vector<AclEntry> ReadAccessList(const std::string& path) {
  // Room for the version word and up to 64 entries; a longer list makes getxattr fail, and an
  // empty list results.
  unsigned char buffer[4 + 8 * 64];
  const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
  std::vector<AclEntry> entries;
  // A size that is not the 4-byte header plus whole 8-byte entries, or a version other than 2, is
  // treated as no access list.
  if (size < 4 || (size - 4) % 8 != 0 || Le(buffer, 4) != kAclVersion) return entries;
  for (ssize_t at = 4; at < size; at += 8)
    entries.push_back({static_cast<uint16_t>(Le(buffer + at, 2)),
                       static_cast<uint16_t>(Le(buffer + at + 2, 2)), Le(buffer + at + 4, 4)});
  return entries;
}

// The primary gid counts as well as the supplementary list.
bool Member(const UserCredentials& user, gid_t gid) {
  return user.gid == gid ||
         std::find(user.groups.begin(), user.groups.end(), gid) != user.groups.end();
}

std::string UserName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* gr = ::getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

// The permission bits (4 read, 2 write) the user has, as the kernel's
// permission check finds them.
unsigned Granted(const struct stat& st, const std::vector<AclEntry>& acl,
                 const UserCredentials& user) {
  // Root gets every bit (7).
  if (user.uid == 0) return 7;
  // The owner is judged by the owner bits alone, even when the group or other bits would give
  // more.
  if (user.uid == st.st_uid) return (st.st_mode >> 6) & 7;
  if (acl.empty()) {
    // Without an access list this is the plain mode check: with mode 0640, a non-owner in the
    // file's group gets (0640 >> 3) & 7 = 4, read only.
    if (Member(user, st.st_gid)) return (st.st_mode >> 3) & 7;
    return st.st_mode & 7;
  }
  // With no mask entry the mask stays 7 and limits nothing; it never limits the other entry.
  unsigned mask = 7;
  for (const AclEntry& e : acl)
    if (e.tag == kAclMask) mask = e.perm & 7;
  for (const AclEntry& e : acl)
    if (e.tag == kAclUser && e.id == user.uid) return e.perm & mask & 7;
  // Every group entry that matches counts; any of them may grant.
  bool matched = false;
  unsigned groups = 0;
  for (const AclEntry& e : acl) {
    const bool match = (e.tag == kAclGroupObj && Member(user, st.st_gid)) ||
                       (e.tag == kAclGroup && Member(user, static_cast<gid_t>(e.id)));
    if (match) matched = true, groups |= e.perm & mask & 7;
  }
  // A matching group entry that grants nothing still ends the check here, so "other" is not
  // consulted.
  if (matched) return groups;
  for (const AclEntry& e : acl)
    if (e.tag == kAclOther) return e.perm & 7;
  return 0;
}

}  // namespace

UserCredentials InvokingUser() {
  UserCredentials user;
  user.uid = ::getuid();
  user.gid = ::getgid();
  const char* sudoUid = std::getenv("SUDO_UID");
  if (::geteuid() == 0 && sudoUid != nullptr && *sudoUid != '\0') {
    char* end = nullptr;
    const unsigned long uid = std::strtoul(sudoUid, &end, 10);
    const passwd* pw =
        end != nullptr && *end == '\0' ? ::getpwuid(static_cast<uid_t>(uid)) : nullptr;
    if (pw != nullptr) {
      user.uid = pw->pw_uid;
      user.gid = pw->pw_gid;
      int count = 64;
      std::vector<gid_t> groups(static_cast<size_t>(count));
      // On failure getgrouplist sets count to the size it needs, so one resize and a second call
      // fetch the full list.
      if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        ::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count);
      }
      // Negative counts shrink the list to empty rather than wrapping to a huge size.
      groups.resize(static_cast<size_t>(std::max(count, 0)));
      user.groups = groups;
      user.name = pw->pw_name;
      return user;
    }
  }
  // Without sudo, the groups are those of this process, not of the group database.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<size_t>(count));
    const int got = ::getgroups(count, user.groups.data());
    user.groups.resize(static_cast<size_t>(std::max(got, 0)));
  }
  user.name = UserName(user.uid);
  return user;
}

FileAccess CheckFileAccess(const std::string& path, const UserCredentials& user, int mask) {
  FileAccess access;
  struct stat st {};
  // A path that cannot be stat'ed leaves exists and allowed both false and the description empty.
  if (::stat(path.c_str(), &st) != 0) return access;
  access.exists = true;
  const std::vector<AclEntry> acl = ReadAccessList(path);
  unsigned wanted = 0;
  if ((mask & R_OK) != 0) wanted |= 4;
  if ((mask & W_OK) != 0) wanted |= 2;
  // Every wanted bit must be granted: asking R_OK | W_OK of a read-only file is refused.
  access.allowed = (Granted(st, acl, user) & wanted) == wanted;
  char mode[8];
  // Only the permission, setuid, setgid and sticky bits are printed, e.g. "0660".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  access.description = "owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) +
                       ", mode " + mode + (acl.empty() ? "" : ", access list");
  return access;
}

bool InGroup(const UserCredentials& user, const std::string& name) {
  // A group name the database does not know counts as not a member.
  const group* gr = ::getgrnam(name.c_str());
  return gr != nullptr && Member(user, gr->gr_gid);
}
