// The chassis profile reader on arbitrary bytes: it must never crash, hang or read out
// of bounds, and a profile it accepts must come back the same through the writer.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "loader/profile.h"
#include "platform/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ChassisSetting parse;
  try {
    parse = ParseProfile(text);
  } catch (const ProfileDamaged& damage) {
    VORNAK_FUZZ_CHECK(damage.ItemsRead() >= 0 && damage.ItemsRead() < kProfileItems);
    return 0;
  }

  // The writer escapes nothing: a name with a quote or a line end is refused, never
  // written to read back as another.
  for (const auto& name : parse.SoundFileNames)
    if (name.find_first_of("\"\r\n") != std::string::npos) {
      bool refused = false;
      try {
        (void)FormatProfile(parse);
      } catch (const Failure&) {
        refused = true;
      }
      VORNAK_FUZZ_CHECK(refused);
      return 0;
    }
  const std::string written = FormatProfile(parse);
  const ChassisSetting again = ParseProfile(written);  // a damaged write escapes and aborts
  VORNAK_FUZZ_CHECK(again == parse);
  VORNAK_FUZZ_CHECK(FormatProfile(again) == written);
  return 0;
}
