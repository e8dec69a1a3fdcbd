#include "loader/options_lines.h"

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool ReadOptionsFile(const Globals& g, Host& host, std::vector<std::string>& lines) {
  const std::string path = OptionsFilePath(g);
  if (!FileExists(path)) {
    host.ShowMessage(kOptionsMissingMessage, Icon::Warning, kLoaderTitle);
    return false;
  }
  try {
    lines = SplitLines(ReadFileBytes(path));
  } catch (const Failure& failure) {
    // Locked or vanished after the existence test: keep the lines we had and say why.
    host.ShowMessage(std::string("The options file could not be read.\n\n") + failure.what(), Icon::Warning,
                     kLoaderTitle);
    return false;
  }
  return true;
}

}  // namespace vornak
