/*
 * Plugs a virtual joystick into SDL, moves its axes and detaches it. The constructor keeps the
 * instance ID, which stays the same while device indexes shift, so that Unplug can find the device
 * again.
 */
#include "virtual_joystick.h"

#include <stdexcept>
#include <string>

namespace vornak::test {

VirtualJoystick::VirtualJoystick(int axes) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
    throw std::runtime_error(std::string("SDL joystick start: ") + SDL_GetError());
  m_sdl_started = true;
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_THROTTLE, axes, 0, 0);
  m_handle = index < 0 ? nullptr : SDL_JoystickOpen(index);
  if (!m_handle) {
    // Copied first, because the cleanup calls may replace SDL's error text. The cleanup is done
    // here since a constructor that throws gets no destructor call.
    const std::string error = SDL_GetError();
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    throw std::runtime_error("virtual joystick: " + error);
  }
  m_instance = SDL_JoystickInstanceID(m_handle);
}

VirtualJoystick::~VirtualJoystick() {
  // After an earlier Unplug this finds no matching instance and does nothing; the handle still has
  // to be closed.
  Unplug();
  SDL_JoystickClose(m_handle);
  if (m_sdl_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void VirtualJoystick::SetAxis(int index, int16_t value) {
  if (SDL_JoystickSetVirtualAxis(m_handle, index, value) != 0)
    throw std::runtime_error(std::string("virtual axis: ") + SDL_GetError());
}

void VirtualJoystick::Unplug() {
  // Detaching goes by device index, which shifts as joysticks come and go.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickIsVirtual(i) && SDL_JoystickGetDeviceInstanceID(i) == m_instance) {
      SDL_JoystickDetachVirtual(i);
      return;
    }
  }
}

}  // namespace vornak::test
