#pragma once
#include <string>

namespace vornak {

// The simulator folder the user chose last time, kept with Qt's settings store in the
// user's configuration folder (~/.config/Vornak/Vornak.conf on Linux).
class SimFolderStore {
 public:
  std::string Remembered() const;
  void Remember(const std::string& folder);
};

}  // namespace vornak
