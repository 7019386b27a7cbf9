#pragma once
// Whether a user may open a file, decided as the kernel decides it from the
// file's owner, group, mode and POSIX access list, without opening it. So the
// answer is the user's also when the asking process is root (which opens
// anything).

#include <sys/types.h>

#include <string>
#include <vector>

struct UserCredentials {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
  std::string name;
};

// The user running this process; under sudo (root with SUDO_UID) the user
// who called sudo, whose access is the one in question.
UserCredentials InvokingUser();

// R_OK, W_OK or both.
struct FileAccess {
  bool exists = false;
  bool allowed = false;
  // "owner root, group input, mode 0660", and ", access list" when it has one.
  std::string description;
};
FileAccess CheckFileAccess(const std::string& path, const UserCredentials& user, int mask);

// Whether the user is a member of the group `name` (primary or supplementary).
bool InGroup(const UserCredentials& user, const std::string& name);
