// The chassis profile reader on arbitrary bytes: it must never crash, hang or read out
// of bounds, and a profile it accepts must come back the same through the writer.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "loader/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProfileParse parse = ParseProfile(text);
  VORNAK_FUZZ_CHECK(parse.items_read >= 0 && parse.items_read <= 35);
  VORNAK_FUZZ_CHECK(parse.ok == (parse.items_read == 35));
  if (!parse.ok) return 0;

  // The writer escapes nothing, so only names without quotes or line ends survive it.
  for (const auto& name : parse.profile.names)
    if (name.find_first_of("\"\r\n") != std::string::npos) return 0;
  const std::string written = FormatProfile(parse.profile.params, parse.profile.names);
  const ProfileParse again = ParseProfile(written);
  VORNAK_FUZZ_CHECK(again.ok);
  VORNAK_FUZZ_CHECK(again.profile.params == parse.profile.params);
  VORNAK_FUZZ_CHECK(again.profile.names == parse.profile.names);
  VORNAK_FUZZ_CHECK(FormatProfile(again.profile.params, again.profile.names) == written);
  return 0;
}
