#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "platform/host.h"

namespace vornak {

inline constexpr int32_t kSilentVolume = -10000;

// The seven looping buffers of the editor's previews, named by slot number.
class SoundBank {
 public:
  SoundBank(Host& host, AudioDeviceFactory factory);
  ~SoundBank();

  // Opens a new device, replacing the old one; when none opens shows its message and
  // ends the program.
  void InitSoundBank();
  // Stops and empties the slot, then loads the file into it (not started). A failure
  // shows "Could not load sound." and leaves the slot empty; nothing reaches the caller.
  void LoadSlot(const std::string& file_name, int16_t slot);
  // Starts slots 0..6 in order; at the first empty slot or refused start shows
  // "Could not play sound." and returns; nothing reaches the caller. The buffers start
  // silent and ramp in to their volumes; one never given a volume since it was loaded
  // stays silent until the first pass's volume, or that pass's end (EndPass).
  void PlayAll(bool looping);
  // Around the settings of one mixing pass: the device may apply them together.
  void BeginPass();
  void EndPass();
  // Stops every loaded slot unless slot 0 is empty, after fading the playing ones out
  // together. Throws Failure on a refused stop.
  void StopAll();
  // Empties all seven slots, the playing ones faded out first. Throws Failure on a
  // refused call.
  void ReleaseAll();
  // Throw Failure for a slot outside 0..6 or a refused value; an empty slot is left alone.
  void SetSlotVolume(int16_t slot, int32_t volume);
  void SetSlotFrequency(int16_t slot, int32_t frequency);

  bool SlotLoaded(int16_t slot) const;
  AudioDevice* Device() { return m_device.get(); }

 private:
  void FadeOutLoaded();

  Host& m_host;
  AudioDeviceFactory m_factory;
  std::unique_ptr<AudioDevice> m_device;
  std::array<std::unique_ptr<AudioBuffer>, 7> m_slots;
};

}  // namespace vornak
