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

// Runs `step` and returns what it returns. A Failure it throws comes back as a `Wrapped`
// (a Failure by default) reading `before + what() + after`: the low-level reason gains the
// operation it stopped. The failure's own subclass is not kept.
template <class Wrapped = Failure, class Step>
decltype(auto) WithContext(const std::string& before, Step&& step, const std::string& after = {}) {
  try {
    return step();
  } catch (const Failure& failure) {
    throw Wrapped(before + failure.what() + after);
  }
}

}  // namespace vornak
