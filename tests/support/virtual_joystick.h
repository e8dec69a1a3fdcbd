#pragma once
#include <SDL.h>

#include <cstdint>

namespace vornak::test {

// A virtual SDL joystick that a test plugs in, moves and unplugs; SDL's own device
// path reads it exactly as it reads a real controller.
class VirtualJoystick {
 public:
  // Plugs in a joystick with `axes` axes, all centred. Throws std::runtime_error when
  // SDL refuses.
  explicit VirtualJoystick(int axes);
  ~VirtualJoystick();
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  // Takes effect at the next SDL_JoystickUpdate, as a real device's movement would.
  void SetAxis(int index, int16_t value);
  void Unplug();

 private:
  bool m_sdl_started = false;
  SDL_Joystick* m_handle = nullptr;
  SDL_JoystickID m_instance = -1;
};

}  // namespace vornak::test
