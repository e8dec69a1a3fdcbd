#pragma once
// Pictures of what a preview pass draws over and over, each kept for a value (a speed,
// a volume, a reading): a pedal held between two speed steps alternates between two of
// each on every pass, and copying a picture is cheaper than drawing its glyphs and
// shapes again. A picture is made the second time its value comes, so a slider that
// never returns to a speed draws as it would without them.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vornak {

template <typename Key, typename Picture>
class KeptPictures {
 public:
  static constexpr std::size_t kKept = 4;  // a pedal between two steps needs two

  // The picture of `key`, made by `make` when the key came before; none when it is new.
  template <typename Make>
  const Picture* Find(const Key& key, Make make) {
    for (auto& [k, picture] : m_pictures)
      if (k == key) return &picture;
    const auto seen = std::find(m_seen.begin(), m_seen.end(), key);
    if (seen == m_seen.end()) {
      m_seen.push_back(key);
      if (m_seen.size() > kKept) m_seen.erase(m_seen.begin());
      return nullptr;
    }
    m_seen.erase(seen);
    m_pictures.emplace_back(key, make());
    if (m_pictures.size() > kKept) m_pictures.erase(m_pictures.begin());
    return &m_pictures.back().second;
  }

  // What they were drawn over or with changed.
  void Clear() {
    m_pictures.clear();
    m_seen.clear();
  }

 private:
  std::vector<std::pair<Key, Picture>> m_pictures;  // the newest last
  std::vector<Key> m_seen;                          // came once, no picture yet
};

}  // namespace vornak
