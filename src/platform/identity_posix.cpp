#include "platform/identity.h"

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornak {

namespace {

[[noreturn]] void Refuse(const FolderOwner& owner, const std::string& folder, const std::string& step, int err) {
  const std::string uid = "uid " + std::to_string(owner.uid);
  throw IdentityRefused("could not become " + (owner.name.empty() ? uid : "user " + owner.name + " (" + uid + ")") +
                        ", who owns the simulator folder \"" + folder + "\": " + step +
                        " failed: " + std::strerror(err));
}

}  // namespace

std::optional<FolderOwner> TakeFolderOwnersIdentity(const std::string& folder) {
  if (::geteuid() != 0) return std::nullopt;
  struct stat st {};
  // The folder itself, through a link to it: what the run writes in is the folder it reaches.
  if (::stat(folder.c_str(), &st) != 0) {
    const int err = errno;
    throw IdentityRefused("could not look at the owner of the simulator folder \"" + folder +
                          "\": " + std::strerror(err));
  }
  if (st.st_uid == 0) return std::nullopt;

  FolderOwner owner;
  owner.uid = st.st_uid;
  owner.gid = st.st_gid;
  if (const passwd* account = ::getpwuid(st.st_uid)) {
    owner.name = account->pw_name;
    owner.gid = account->pw_gid;
    if (::initgroups(owner.name.c_str(), static_cast<gid_t>(owner.gid)) != 0)
      Refuse(owner, folder, "initgroups", errno);
  } else {
    const gid_t only = static_cast<gid_t>(owner.gid);
    if (::setgroups(1, &only) != 0) Refuse(owner, folder, "setgroups", errno);
  }
  // The group first: once the uid is the user's, the group can no longer be changed.
  if (::setgid(static_cast<gid_t>(owner.gid)) != 0) Refuse(owner, folder, "setgid", errno);
  if (::setuid(static_cast<uid_t>(owner.uid)) != 0) Refuse(owner, folder, "setuid", errno);

  if (::getuid() != owner.uid || ::geteuid() != owner.uid || ::getgid() != owner.gid || ::getegid() != owner.gid)
    Refuse(owner, folder, "checking the identity taken", EPERM);
  // A uid change that left a way back (a kept capability, a saved uid) is no change.
  if (::setuid(0) == 0 || ::seteuid(0) == 0) Refuse(owner, folder, "checking that root cannot be taken back", EPERM);
  return owner;
}

}  // namespace vornak
