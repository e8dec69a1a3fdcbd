#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/catalog.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kOptionsMissingMessage =
    "The Q3 Engine Sound.xml file does not exist in the selected mod's JEX+ options directory";

enum class LineEnd { CrLf, Lf, Cr };

// "\r\n", "\n" or "\r".
std::string_view LineEndText(LineEnd end);

// The line end the text uses most: CR LF pairs, lone LFs and lone CRs are counted
// over the whole text. CR LF wins every tie it is part of (the simulator's tools write
// it, and a text with no line end at all gets it); LF wins a tie with CR alone.
LineEnd DominantLineEnd(std::string_view text);

// An options file as lines without their line ends, and the one line end that
// separated them. Any other CR or LF byte is part of its line and is written back.
struct OptionsFileContent {
  std::vector<std::string> lines;
  LineEnd line_end = LineEnd::CrLf;

  OptionsFileContent() = default;
  // Implicit, so plain lines stand for a file as the simulator's tools write it.
  OptionsFileContent(std::vector<std::string> lines_in, LineEnd end = LineEnd::CrLf)
      : lines(std::move(lines_in)), line_end(end) {}
  bool operator==(const OptionsFileContent&) const = default;
};

// Why `file` reads as UTF-16 text, as a phrase ("it starts with a UTF-16 byte order
// mark"), or "" for single-byte text. Without a byte order mark, UTF-16 is told by its
// first bytes: every other one 0 (the high bytes of Latin text) and the others not.
std::string Utf16Description(const OptionsFileContent& file);

// True when Utf16Description finds UTF-16 text, with or without a byte order mark.
bool StartsWithUtf16Mark(const OptionsFileContent& file);

// Splits at the text's dominant line end only. The last line needs none, and a line
// end at the very end adds no empty line.
OptionsFileContent SplitOptionsFile(std::string_view text);

// Every line followed by the line end, so an untouched file comes back byte for byte,
// and a last line that had none gets one, unless that would make the text read back
// with another line end (an LF after a final CR in an LF file that is nearly even).
std::string JoinOptionsLines(const OptionsFileContent& lines);

// The lines of SplitOptionsFile.
std::vector<std::string> SplitLines(std::string_view text);

// Reads `path` (OptionsFilePath of the current mod). A missing file is no failure: it shows the
// missing-file warning and gives nullopt, and the caller keeps the lines it had. A file
// that exists but cannot be read (locked, gone since the test) throws Failure naming it.
std::optional<OptionsFileContent> ReadOptionsFile(const std::string& path, Host& host);

}  // namespace vornak
