#include "platform/identity.h"

namespace vornak {

// The identity drop does not apply on Windows: there is no root that works in other users'
// folders, and a folder's owner is not a user the program could become.
std::optional<FolderOwner> TakeFolderOwnersIdentity(const std::string&) { return std::nullopt; }

}  // namespace vornak
