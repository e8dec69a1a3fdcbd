#pragma once
#include <stdexcept>
#include <string>

namespace vornak {

// The core's one way to report a failure: an operation that can fail throws Failure
// with a message that names what failed and why; a function that returns normally has
// succeeded. A value that is legitimately absent (no such file to delete, no options
// file to read) is not a failure and may come back as std::optional. The handlers at
// the boundary (the Loader's buttons, the previews, the command line) catch Failure
// and show or print their message; nothing in between catches it to turn it into a
// flag. Subclasses carry what a handler needs besides the text.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` ending as a sentence ends: its own full stop, question or exclamation mark (a
// closing quote or bracket after it allowed), else a full stop added; a text that ends
// with a list (its last line indented) is left as it is, since a stop would read as part
// of the last name. For composing messages, so that two sentences never run together
// and a stop is never doubled.
inline std::string Sentence(std::string text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return text;
  text.erase(end + 1);
  const size_t line = text.find_last_of('\n');
  if (line != std::string::npos && text.compare(line + 1, 2, "  ") == 0) return text;
  while (end > 0 && (text[end] == '"' || text[end] == ')')) --end;
  if (text[end] != '.' && text[end] != '!' && text[end] != '?') text += '.';
  return text;
}

// `first` followed by `rest`: when `rest` starts with a full stop and `first` already
// ends a sentence, that stop is not written twice.
inline std::string JoinText(const std::string& first, const std::string& rest) {
  if (!rest.empty() && rest.front() == '.' && !first.empty() && Sentence(first) == first)
    return first + rest.substr(1);
  return first + rest;
}

// Runs `step` and returns what it returns. A Failure it throws comes back as a `Wrapped`
// (a Failure by default) reading `before + what() + after`: the low-level reason gains the
// operation it stopped. The failure's own subclass is not kept.
template <class Wrapped = Failure, class Step>
decltype(auto) WithContext(const std::string& before, Step&& step, const std::string& after = {}) {
  try {
    return step();
  } catch (const Failure& failure) {
    throw Wrapped(JoinText(before + failure.what(), after));
  }
}

}  // namespace vornak
