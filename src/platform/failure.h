#pragma once
#include <stdexcept>
#include <string>

namespace vornak {

// An error passed up to a caller that shows its own message (the previews, the
// install): a refused audio value, a failed pedal read, a 16-bit overflow, a file
// that could not be written.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vornak
