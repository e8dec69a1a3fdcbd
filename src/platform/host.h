#pragma once
#include <cstdint>
#include <string>

namespace vornak {

enum class Icon { Error, Warning, Information };

// Titles of the message boxes. The default title is the application's name.
inline constexpr const char* kDefaultTitle = "Vornak";
inline constexpr const char* kLoaderTitle = "Vornak Loader";
inline constexpr const char* kEditorTitle = "Vornak Editor";
inline constexpr const char* kInvalidEntryTitle = "Invalid Entry";
inline constexpr const char* kCalibrationTitle = "Calibration";

// The exit status EndProgram ends with: the work done or the windows closed by the user;
// or a failure that the program reported as it ended (no audio device, a damaged profile).
inline constexpr int kEndedNormally = 0;
inline constexpr int kEndedByFailure = 1;

// What the core needs from the desktop: the only way it shows anything or ends.
class Host {
 public:
  virtual ~Host() = default;
  // Modal box with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text, Icon icon, const std::string& title) = 0;
  // Closes every window and ends the process with `status` (kEndedNormally, or
  // kEndedByFailure after the message of a failure); no further code of the program runs.
  // A test host may unwind instead (by throwing a type that is not a std::exception),
  // so core code must never swallow unknown exceptions with catch (...).
  [[noreturn]] virtual void EndProgram(int status) = 0;
  // Runs the pending window events; when none are pending, waits for the next one.
  // Never spins. For a loop that has no wait of its own and nothing to do until the
  // user does something.
  virtual void PumpEvents() = 0;
  // Runs the pending window events and returns without waiting, for a loop that waits
  // elsewhere (PumpEventsUntil). A host whose PumpEvents never waits need not override.
  virtual void PumpPendingEvents() { PumpEvents(); }
  // Milliseconds since start-up, as a 32-bit signed counter.
  virtual int32_t TickCount() = 0;
  // Waits in the event loop until the tick count reaches `deadline`, serving events
  // meanwhile, without burning a core.
  virtual void PumpEventsUntil(int32_t deadline) {
    while (TickCount() < deadline) PumpEvents();
  }
};

}  // namespace vornak
