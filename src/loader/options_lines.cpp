#include "loader/options_lines.h"

#include <algorithm>

#include "platform/file_system.h"

namespace vornak {

std::string_view LineEndText(LineEnd end) {
  switch (end) {
    case LineEnd::Lf:
      return "\n";
    case LineEnd::Cr:
      return "\r";
    case LineEnd::CrLf:
      break;
  }
  return "\r\n";
}

LineEnd DominantLineEnd(std::string_view text) {
  size_t crlf = 0, lf = 0, cr = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++crlf;
        ++i;
      } else {
        ++cr;
      }
    } else if (text[i] == '\n') {
      ++lf;
    }
  }
  if (crlf >= lf && crlf >= cr) return LineEnd::CrLf;
  return lf >= cr ? LineEnd::Lf : LineEnd::Cr;
}

OptionsFileContent SplitOptionsFile(std::string_view text) {
  OptionsFileContent result;
  result.line_end = DominantLineEnd(text);
  const std::string_view end = LineEndText(result.line_end);
  size_t start = 0;
  while (start < text.size()) {
    const size_t at = text.find(end, start);
    if (at == std::string_view::npos) {
      result.lines.emplace_back(text.substr(start));
      break;
    }
    result.lines.emplace_back(text.substr(start, at - start));
    start = at + end.size();
  }
  return result;
}

std::string JoinOptionsLines(const OptionsFileContent& lines) {
  const std::string_view end = LineEndText(lines.line_end);
  size_t size = 0;
  for (const auto& line : lines.lines) size += line.size() + end.size();
  std::string text;
  text.reserve(size);
  for (const auto& line : lines.lines) {
    text += line;
    text += end;
  }
  // An LF after a last line ending in CR makes a CR LF, which can tip a nearly even
  // file over to CR LF, so that the next read would split it elsewhere. Such a last
  // line keeps its missing line end and the file reads back as it was.
  if (lines.line_end == LineEnd::Lf && text.ends_with("\r\n") && DominantLineEnd(text) != LineEnd::Lf) text.pop_back();
  return text;
}

std::string Utf16Description(const OptionsFileContent& file) {
  if (file.lines.empty()) return "";
  const std::string& first = file.lines.front();
  if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF")) return "it starts with a UTF-16 byte order mark";
  // The file's first bytes, line ends included: UTF-16's CR 0 LF 0 splits as two lines
  // at the LF, and the first line may be short.
  constexpr size_t kLook = 64;
  const std::string_view end = LineEndText(file.line_end);
  std::string start;
  for (size_t i = 0; i < file.lines.size() && start.size() < kLook; ++i) {
    if (i > 0) start += end;
    start.append(file.lines[i], 0, kLook);
  }
  start.resize(std::min(start.size(), kLook) / 2 * 2);
  // Two characters at least, so that a one-letter file followed by a 0 is not taken.
  if (start.size() < 4) return "";
  bool zero[2] = {true, true};
  for (size_t i = 0; i < start.size(); ++i)
    if (start[i] != '\0') zero[i % 2] = false;
  if (zero[0] == zero[1]) return "";
  return "every other byte of its start is 0, as in UTF-16 text without a byte order mark";
}

bool StartsWithUtf16Mark(const OptionsFileContent& file) { return !Utf16Description(file).empty(); }

std::vector<std::string> SplitLines(std::string_view text) { return SplitOptionsFile(text).lines; }

std::optional<OptionsFileContent> ReadOptionsFile(const std::string& path, Host& host) {
  if (!FileExists(path)) {
    // Names that differ only in case are not guessed between: the user is told which.
    const std::string ambiguity = CaseAmbiguity(path);
    host.ShowMessage(ambiguity.empty() ? std::string(kOptionsMissingMessage)
                                       : std::string(kOptionsMissingMessage) + "\n\n" + ambiguity,
                     Icon::Warning, kLoaderTitle);
    return std::nullopt;
  }
  return SplitOptionsFile(ReadFileBytes(path));
}

}  // namespace vornak
