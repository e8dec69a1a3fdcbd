// The sound set manifest reader on arbitrary bytes: it reads a manifest or refuses it
// with a Failure, and a manifest it reads comes back the same through the writer.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "loader/sound_set.h"
#include "platform/failure.h"

namespace {

bool Same(const vornak::SoundSetManifest& a, const vornak::SoundSetManifest& b) {
  if (a.format != b.format || a.tool != b.tool || a.mod_label != b.mod_label || a.car_label != b.car_label ||
      a.files.size() != b.files.size())
    return false;
  for (size_t i = 0; i < a.files.size(); ++i)
    if (a.files[i].name != b.files[i].name || a.files[i].size != b.files[i].size ||
        a.files[i].sha256 != b.files[i].sha256)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  SoundSetManifest manifest;
  try {
    manifest = ParseSoundSetManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Failure&) {
    return 0;
  }
  const std::string written = FormatSoundSetManifest(manifest);
  SoundSetManifest again;
  try {
    again = ParseSoundSetManifest(written);
  } catch (const Failure&) {
    VORNAK_FUZZ_CHECK(!"a manifest it wrote is refused");
  }
  VORNAK_FUZZ_CHECK(Same(again, manifest));
  VORNAK_FUZZ_CHECK(FormatSoundSetManifest(again) == written);
  return 0;
}
