// The options file split and patch on arbitrary bytes with arbitrary SoundParams (the
// first 56 bytes, two per value), in memory: the text goes through SplitOptionsFile,
// PatchOptionsLines and JoinOptionsLines as an install reads, patches and writes it,
// and the result must differ from the input only on the data lines of the entries
// that the patch reports, with the file's own line end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader/catalog.h"
#include "loader/options_file.h"
#include "loader/options_lines.h"
#include "platform/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vornak;
  SoundParamTable g{};
  fuzz::ByteTaker take(data, size);
  for (auto& slot : g)
    for (auto& value : slot) value = take.Int16();
  const std::string_view text = take.Rest();

  const OptionsFileContent file = SplitOptionsFile(text);
  const std::string_view end = LineEndText(file.line_end);
  for (const auto& line : file.lines) VORNAK_FUZZ_CHECK(line.find(end) == std::string::npos);
  // Every byte comes back where it was; at most a last line without a line end gets one.
  const std::string joined = JoinOptionsLines(file);
  VORNAK_FUZZ_CHECK(joined == text || (!text.ends_with(end) && joined == std::string(text) + std::string(end)));
  // Unchanged, it splits as it did; with a line end added it must still split the same.
  if (joined != text) VORNAK_FUZZ_CHECK(SplitOptionsFile(joined) == file);
  const std::vector<std::string>& lines = file.lines;

  // The patch reports which data lines it rewrote, and only those may change.
  std::vector<std::string> patched = lines;
  OptionsPatch report;
  try {
    report = PatchOptionsLines(g, patched);
  } catch (const Failure&) {
    // A refused entry (a key on one of the last two lines, a line end of another kind
    // before its value, a value that would overwrite another key): the lines stay as they were.
    VORNAK_FUZZ_CHECK(patched == lines);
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

  // The patched file, as it would be written, reads back as the same lines with the
  // same line end (untouched, it is `joined`, checked above).
  if (report.found.empty()) return 0;
  const OptionsFileContent written{patched, file.line_end};
  const std::string written_text = JoinOptionsLines(written);
  VORNAK_FUZZ_CHECK(SplitOptionsFile(written_text) == written);
  return 0;
}
