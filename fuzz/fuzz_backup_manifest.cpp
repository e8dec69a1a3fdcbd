// The backup manifest reader on arbitrary lines, sealed as the store seals a manifest (its
// closing line carries the SHA-256 of the lines before it, so the fuzzer reaches the
// lines themselves): a manifest it reads comes back the same through the writer.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "loader/backup_store.h"
#include "platform/sha256.h"

namespace {

bool Same(const vornak::BackupInfo& a, const vornak::BackupInfo& b) {
  if (a.id != b.id || a.time != b.time || a.mod != b.mod || a.car != b.car || a.mod_label != b.mod_label ||
      a.car_label != b.car_label || a.variant != b.variant || a.bytes_stored != b.bytes_stored ||
      a.files.size() != b.files.size())
    return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const auto &x = a.files[i], &y = b.files[i];
    if (x.relative != y.relative || x.present != y.present || x.size != y.size || x.sha256 != y.sha256 ||
        x.mode != y.mode)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  std::string body(reinterpret_cast<const char*>(data), size);
  if (body.empty() || body.back() != '\n') body += '\n';
  const std::string text = body + "complete\t" + Sha256Hex(body) + "\n";
  const std::optional<BackupInfo> info = ParseManifest(text, "20240501T140307.000000Z");
  if (!info) return 0;
  const std::string written = FormatManifest(*info);
  const std::optional<BackupInfo> again = ParseManifest(written, info->id);
  VORNAK_FUZZ_CHECK(again);
  VORNAK_FUZZ_CHECK(Same(*again, *info));
  VORNAK_FUZZ_CHECK(FormatManifest(*again) == written);
  // A manifest changed after its seal is no manifest.
  std::string changed = written;
  changed[changed.size() / 2] ^= 1;
  VORNAK_FUZZ_CHECK(!ParseManifest(changed, info->id));
  return 0;
}
