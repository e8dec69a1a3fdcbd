// The options file read and patch on arbitrary bytes with arbitrary SoundParams (the
// first 56 bytes, two per value): the file goes through ReadOptionsFile and
// PatchOptionsFile as an install would, and the result must differ from the input only
// on the data lines of the entries that the patch reports, with the file's own line end.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader/globals.h"
#include "loader/options_file.h"
#include "loader/options_lines.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace {

vornak::Globals& World() {
  static vornak::Globals* g = [] {
    auto* world = new vornak::Globals;
    world->ProgramFolder = vornak::fuzz::ScratchFolder();
    vornak::FillCatalog(*world);
    vornak::FillCrossfadeTable(*world);
    vornak::BuildPatchAddressKeys(*world);
    std::filesystem::create_directories(std::filesystem::path(vornak::OptionsFilePath(*world)).parent_path());
    return world;
  }();
  return *g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  Globals& g = World();
  fuzz::ByteTaker take(data, size);
  for (auto& slot : g.SoundParams)
    for (auto& value : slot) value = take.Int16();
  const std::string_view text = take.Rest();

  const std::string path = OptionsFilePath(g);
  fuzz::WriteScratch(path, text);
  fuzz::CountingHost host;
  const std::optional<OptionsFileContent> read = ReadOptionsFile(g, host);
  VORNAK_FUZZ_CHECK(read.has_value());
  VORNAK_FUZZ_CHECK(host.messages == 0);
  const OptionsFileContent& file = *read;
  VORNAK_FUZZ_CHECK(file == SplitOptionsFile(text));
  VORNAK_FUZZ_CHECK(file.line_end == DominantLineEnd(text));
  const std::string_view end = LineEndText(file.line_end);
  for (const auto& line : file.lines) VORNAK_FUZZ_CHECK(line.find(end) == std::string::npos);
  // Every byte comes back where it was; at most a last line without a line end gets one.
  const std::string joined = JoinOptionsLines(file);
  VORNAK_FUZZ_CHECK(joined == text || (!text.ends_with(end) && joined == std::string(text) + std::string(end)));
  VORNAK_FUZZ_CHECK(SplitOptionsFile(joined) == file);
  const std::vector<std::string>& lines = file.lines;

  // The in-memory patch first: it reports what the file write must then hold.
  std::vector<std::string> patched = lines;
  OptionsPatch report;
  try {
    report = PatchOptionsLines(g, patched);
  } catch (const Failure&) {
    // A key on one of the last two lines: nothing may change, in memory or on disk.
    VORNAK_FUZZ_CHECK(patched == lines);
    OptionsFileContent kept = file;
    bool refused = false;
    try {
      PatchOptionsFile(g, kept);
    } catch (const Failure&) {
      refused = true;
    }
    VORNAK_FUZZ_CHECK(refused);
    VORNAK_FUZZ_CHECK(kept == file);
    VORNAK_FUZZ_CHECK(ReadFileBytes(path) == text);
    return 0;
  }
  VORNAK_FUZZ_CHECK(patched.size() == lines.size());
  VORNAK_FUZZ_CHECK(report.found.size() + report.absent_keys.size() == 39);
  std::vector<const OptionsEntryPatch*> last_writer(lines.size(), nullptr);
  for (const auto& entry : report.found) {
    VORNAK_FUZZ_CHECK(entry.key_line + 2 < lines.size());
    // Gains and speeds are four bytes; a type is "0", its 1..4 digits and "000000".
    VORNAK_FUZZ_CHECK(entry.label.ends_with("Type") ? entry.new_text.size() >= 8 && entry.new_text.size() <= 11
                                                  : entry.new_text.size() == 8);
    last_writer[entry.key_line + 2] = &entry;
  }
  for (size_t i = 0; i < lines.size(); ++i)
    VORNAK_FUZZ_CHECK(patched[i] == (last_writer[i] ? last_writer[i]->new_text : lines[i]));

  OptionsFileContent on_disk = file;
  PatchOptionsFile(g, on_disk);
  VORNAK_FUZZ_CHECK(on_disk.lines == patched);
  VORNAK_FUZZ_CHECK(on_disk.line_end == file.line_end);
  const std::string written = ReadFileBytes(path);
  VORNAK_FUZZ_CHECK(written == JoinOptionsLines(on_disk));
  // The patched file is read back as the same lines with the same line end.
  VORNAK_FUZZ_CHECK(SplitOptionsFile(written) == on_disk);
  return 0;
}
