#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace vornak {

// The user a run as root took on: the owner of the simulator folder.
struct FolderOwner {
  uint32_t uid = 0;
  uint32_t gid = 0;  // the primary group taken on
  std::string name;  // "" when the uid has no account entry
};

// The identity could not be taken whole; the run must stop before it opens anything.
class IdentityRefused : public Failure {
 public:
  using Failure::Failure;
};

// Run as root (effective uid 0) on a folder that another user owns, the process becomes
// that user for good: their supplementary groups, their primary group (the folder's group
// when the uid has no account entry), their uid; then it checks that root cannot be taken
// back. Otherwise (not root, root's own folder, Windows) nothing changes and it returns
// nullopt. Whoever owns the folder can plant links in it; as that user, a link to a file
// only root may read stays unreadable instead of being copied where they can read it.
// Throws IdentityRefused when a step fails.
std::optional<FolderOwner> TakeFolderOwnersIdentity(const std::string& folder);

}  // namespace vornak
