// The settings file reader (the window program's store, read as Qt's store reads it) on
// arbitrary bytes: it reads a text or says which line it cannot read; remembering a folder
// refuses a text it cannot read (but for the folder's own value, which it replaces), and
// otherwise gives a text that reads back with that folder and every other entry as it
// was, which remembering it again leaves as it is.
//
// Input: one byte, the folder's length (0..63); the folder's bytes; the settings text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "loader/sim_folder_store.h"
#include "platform/failure.h"

namespace {

std::map<std::string, vornak::SettingsValue> Others(std::map<std::string, vornak::SettingsValue> entries) {
  entries.erase("simulator/folder");
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  fuzz::ByteTaker take(data, size);
  const size_t folder_size = take.Byte() % 64;
  std::string folder(take.Rest().substr(0, folder_size));
  for (size_t i = 0; i < folder.size(); ++i) take.Byte();
  const std::string conf(take.Rest());

  // Any folder goes into an empty file and reads back.
  VORNAK_FUZZ_CHECK(RememberedFolderIn(WithRememberedFolder("", folder)) == folder);

  std::optional<std::string> reading;  // why the folder cannot be read, when it cannot
  try {
    (void)RememberedFolderIn(conf);
  } catch (const Failure& failure) {
    reading = failure.what();
    VORNAK_FUZZ_CHECK(reading->starts_with("line "));
  }
  std::optional<std::string> written;
  try {
    written = WithRememberedFolder(conf, folder);
  } catch (const Failure&) {
    // A text is written into only when it reads.
    VORNAK_FUZZ_CHECK(reading);
    return 0;
  }
  // Of what it cannot read, only the folder's own value is replaced.
  if (reading) VORNAK_FUZZ_CHECK(reading->find("cut by") != std::string::npos);
  VORNAK_FUZZ_CHECK(RememberedFolderIn(*written) == folder);
  VORNAK_FUZZ_CHECK(WithRememberedFolder(*written, folder) == *written);
  std::map<std::string, SettingsValue> entries;
  try {
    entries = SettingsEntries(conf);
  } catch (const Failure&) {
    return 0;  // another entry's value it cannot read: kept as its bytes were
  }
  VORNAK_FUZZ_CHECK(Others(SettingsEntries(*written)) == Others(entries));
  return 0;
}
