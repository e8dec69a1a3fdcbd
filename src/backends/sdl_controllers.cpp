// SDL2 back end of the controller source.
#include "backends/sdl_controllers.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace vornak {

namespace {

constexpr int kAxisCount = 8;
constexpr const char* kAxisTypeByIndex[kAxisCount] = {"GUID_XAxis",  "GUID_YAxis",  "GUID_ZAxis",  "GUID_RxAxis",
                                                      "GUID_RyAxis", "GUID_RzAxis", "GUID_Slider", "GUID_Slider"};

}  // namespace

// Keeps SDL's joystick subsystem up while the source or any device opened through it
// lives, so a device outliving the source never touches a shut-down SDL.
class SdlJoystickSubsystem {
 public:
  SdlJoystickSubsystem() {
    // SDL would otherwise take over Ctrl-C, and stop reading joysticks whenever none of
    // its own windows has the focus (it has none here).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    m_ok = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!m_ok) m_error = SDL_GetError();
    // Nothing drains SDL's event queue: reads are on demand, so keep it from filling.
    if (m_ok) SDL_JoystickEventState(SDL_IGNORE);
  }
  ~SdlJoystickSubsystem() {
    if (m_ok) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  SdlJoystickSubsystem(const SdlJoystickSubsystem&) = delete;
  SdlJoystickSubsystem& operator=(const SdlJoystickSubsystem&) = delete;

  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }

 private:
  bool m_ok = false;
  std::string m_error;  // why SDL did not start
};

namespace {

class SdlDevice : public ControllerDevice {
 public:
  SdlDevice(SDL_Joystick* joystick, std::shared_ptr<SdlJoystickSubsystem> subsystem)
      : m_joystick(joystick), m_subsystem(std::move(subsystem)) {}
  ~SdlDevice() override { SDL_JoystickClose(m_joystick); }

  std::vector<std::string> AxisTypes() override {
    const int count = SDL_JoystickNumAxes(m_joystick);
    if (count < 0) throw Failure(std::string("The controller's axes cannot be listed: ") + SDL_GetError());
    return std::vector<std::string>(kAxisTypeByIndex, kAxisTypeByIndex + std::min(count, kAxisCount));
  }

  void SetRange(int32_t minimum, int32_t maximum) override {
    if (minimum >= maximum)
      throw Failure("Axis range " + std::to_string(minimum) + ".." + std::to_string(maximum) + " is empty.");
    m_minimum = minimum;
    m_maximum = maximum;
  }

  // SDL has nothing to acquire; an unplugged controller cannot be.
  void Acquire() override {
    if (!SDL_JoystickGetAttached(m_joystick)) throw Failure("The controller is no longer attached.");
  }

  ReadStatus Poll() override {
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(m_joystick) ? ReadStatus::Ok : ReadStatus::Failed;
  }

  ReadStatus ReadState(JoystickState& state) override {
    if (!SDL_JoystickGetAttached(m_joystick)) return ReadStatus::Failed;
    const int count = std::clamp(SDL_JoystickNumAxes(m_joystick), 0, kAxisCount);
    state.axes.fill(0);
    for (int i = 0; i < count; ++i) state.axes[i] = Scale(SDL_JoystickGetAxis(m_joystick, i));
    return ReadStatus::Ok;
  }

 private:
  // −32768..32767 onto minimum..maximum, linearly, to the nearest count.
  int32_t Scale(Sint16 value) const {
    const int64_t offset = int64_t{value} + 32768;
    const int64_t span = int64_t{m_maximum} - m_minimum;
    return static_cast<int32_t>(m_minimum + (2 * offset * span + 65535) / (2 * 65535));
  }

  SDL_Joystick* m_joystick;
  std::shared_ptr<SdlJoystickSubsystem> m_subsystem;
  // The full 16-bit range until SetRange narrows it.
  int32_t m_minimum = 0;
  int32_t m_maximum = 65535;
};

// The instance id at the start of an identifier; nothing when the text is not one (a
// question the caller answers with its own Failure, not a failure here).
std::optional<SDL_JoystickID> ParseInstance(const std::string& text) {
  SDL_JoystickID id = -1;
  const char* end = text.data() + text.size();
  auto [next, error] = std::from_chars(text.data(), end, id);
  if (error != std::errc() || next == text.data() || (next != end && *next != '/') || id < 0) return std::nullopt;
  return id;
}

}  // namespace

SdlControllers::SdlControllers() = default;
SdlControllers::~SdlControllers() = default;

void SdlControllers::Create() {
  if (!m_subsystem || !m_subsystem->ok()) m_subsystem = std::make_shared<SdlJoystickSubsystem>();
  if (!m_subsystem->ok()) throw Failure("SDL's joystick subsystem could not start: " + m_subsystem->error());
}

void SdlControllers::RequireSubsystem() const {
  if (!m_subsystem || !m_subsystem->ok()) throw Failure("SDL's joystick subsystem is not running.");
}

std::vector<std::string> SdlControllers::ListAttached() {
  RequireSubsystem();
  // Hot-plugged controllers are noticed on an update.
  SDL_JoystickUpdate();
  const int count = SDL_NumJoysticks();
  if (count < 0) throw Failure(std::string("The attached controllers cannot be counted: ") + SDL_GetError());
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0) continue;
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    list.push_back(std::to_string(id) + "/" + guid);
  }
  return list;
}

std::unique_ptr<ControllerDevice> SdlControllers::CreateDevice(const std::string& instance) {
  RequireSubsystem();
  const std::optional<SDL_JoystickID> id = ParseInstance(instance);
  if (!id) throw Failure("\"" + instance + "\" is not a controller identifier.");
  // Device indices shift as controllers come and go; the instance id does not.
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) != *id) continue;
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (!joystick) throw Failure("Controller " + instance + " cannot be opened: " + SDL_GetError());
    return std::make_unique<SdlDevice>(joystick, m_subsystem);
  }
  throw Failure("Controller " + instance + " is no longer attached.");
}

}  // namespace vornak
