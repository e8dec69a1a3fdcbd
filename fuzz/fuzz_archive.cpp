// An arbitrary file imported as a sound set archive, in memory: the archive reader must
// refuse it with a Failure or give at most the allowed entries, each within the limits;
// the import's plan for a car of a scratch simulator folder must then refuse it with a
// Failure or write only into that car's chassis folder, a profile the reader takes and
// the recordings it names, each of which the project's reader took.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/sound_archive.h"
#include "fuzz_support.h"
#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "loader/profile.h"
#include "loader/sound_set.h"
#include "platform/failure.h"

namespace {

// libarchive is not instrumented, so libFuzzer cannot steer through its parsing. An
// input whose first byte is below 0x10 is therefore a list of files (a name length, the
// name, a two-byte length, the bytes), written as a zip by the export's own writer: that
// reaches every name, profile and manifest the import's rules see. Any other input is the
// archive itself.
std::string ArchiveBytes(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] >= 0x10) return std::string(reinterpret_cast<const char*>(data), size);
  vornak::fuzz::ByteTaker take(data + 1, size - 1);
  std::vector<vornak::SoundSetFile> files;
  for (int i = 0; i < 16 && !take.Rest().empty(); ++i) {
    const size_t name_size = take.Byte() % 48 + 1;
    std::string name(take.Rest().substr(0, name_size));
    for (size_t n = 0; n < name.size(); ++n) take.Byte();
    const size_t bytes_size = static_cast<uint16_t>(take.Int16());
    std::string bytes(take.Rest().substr(0, bytes_size));
    for (size_t n = 0; n < bytes.size(); ++n) take.Byte();
    if (name.empty()) name = "x";
    files.push_back({name, bytes});
  }
  try {
    return vornak::WriteSoundArchive(files);
  } catch (const vornak::Failure&) {
    return {};
  }
}

struct World {
  std::string sim = vornak::fuzz::ScratchFolder() + "/sim";
  std::string chassis;
  World() {
    chassis = vornak::ChassisSoundDir(sim, 0, 0);
    std::filesystem::create_directories(chassis);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  static World* world = new World;
  const std::string bytes = ArchiveBytes(data, size);
  std::vector<SoundSetEntry> entries;
  try {
    entries = ReadSoundArchive(bytes, "fuzzed");
  } catch (const Failure&) {
    return 0;
  }
  VORNAK_FUZZ_CHECK(entries.size() <= kSoundSetMaxEntries);
  uint64_t total = 0;
  for (const auto& entry : entries) {
    const std::string read = entry.read();
    VORNAK_FUZZ_CHECK(read.size() == entry.size);
    VORNAK_FUZZ_CHECK(entry.size <= kSoundSetMaxEntryBytes);
    total += entry.size;
  }
  VORNAK_FUZZ_CHECK(total <= kSoundSetMaxTotalBytes);

  ImportRequest request;
  request.sim_folder = world->sim;
  request.entries = entries;
  request.archive_bytes = bytes.size();
  request.check = CheckRecording;
  // Of several profiles, the last: each is reachable.
  try {
    const auto profiles = SoundSetProfiles(entries);
    if (profiles.size() > 1) request.profile = profiles.back();
  } catch (const Failure&) {
  }
  ImportPlan plan;
  try {
    plan = PlanImport(request);
  } catch (const Failure&) {
    return 0;
  }
  VORNAK_FUZZ_CHECK(plan.files.size() >= 1 && plan.files.size() <= kSlotCount + 1);
  const std::string profile_path = ProfilePath(world->sim, 0, 0);
  VORNAK_FUZZ_CHECK(plan.files.back().path == profile_path);
  VORNAK_FUZZ_CHECK(ParseProfile(plan.files.back().bytes) == plan.setting);
  for (size_t i = 0; i + 1 < plan.files.size(); ++i) {
    const std::string& path = plan.files[i].path;
    VORNAK_FUZZ_CHECK(path.starts_with(world->chassis));
    VORNAK_FUZZ_CHECK(IsBareFileName(path.substr(world->chassis.size())));
  }
  for (const auto& name : plan.setting.SoundFileNames) VORNAK_FUZZ_CHECK(IsBareFileName(name));
  return 0;
}
