#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "platform/host.h"

namespace vornak {

inline constexpr int32_t kSilentVolume = -10000;
// How long an A/B switch crossfades the two groups: long enough that neither group's
// waveform steps (at 48 kHz a full-scale tone moves by 1/1440 of its level per frame),
// short enough to hear as at once and to keep the two settings' sounds close in time.
inline constexpr double kSwitchSeconds = 0.030;
// The bank's two groups of seven: the setting the grid shows and the other of an A/B pair.
inline constexpr int kShownGroup = 0;
inline constexpr int kOtherGroup = 1;

// The seven looping buffers of the editor's previews, named by slot number, and a
// second group of seven for the other setting of an A/B comparison, which stays empty
// until one is made. Every call without a group is the first group's.
class SoundBank {
 public:
  SoundBank(Host& host, AudioDeviceFactory factory);
  ~SoundBank();

  // Opens a new device, replacing the old one; when none opens shows its message and
  // ends the program.
  void InitSoundBank();
  // Stops and empties the slot, then loads the file into it (not started). A failure
  // shows "Could not load sound." and leaves the slot empty; nothing reaches the caller.
  // A buffer loaded into a group plays at that group's fader level.
  void LoadSlot(const std::string& file_name, int16_t slot, int group = kShownGroup);
  // Starts slots 0..6 in order; at the first empty slot or refused start shows
  // "Could not play sound." and returns; nothing reaches the caller. The buffers start
  // silent and ramp in to their volumes; one never given a volume since it was loaded
  // stays silent until the first pass's volume, or that pass's end (EndPass). The second
  // group's slots start in step with the first group's (AudioBuffer::PlayAlong).
  void PlayAll(bool looping, int group = kShownGroup);
  // Around the settings of one mixing pass: the device may apply them together.
  void BeginPass();
  void EndPass();
  // Stops every loaded slot of a group unless its slot 0 is empty, after fading the
  // playing ones of both groups out together. Throws Failure on a refused stop.
  void StopAll();
  // Empties all slots of both groups, the playing ones faded out first, and sets the
  // faders back to the first group alone. Throws Failure on a refused call.
  void ReleaseAll();
  // Throw Failure for a slot outside 0..6 or a refused value; an empty slot is left alone.
  void SetSlotVolume(int16_t slot, int32_t volume, int group = kShownGroup);
  void SetSlotFrequency(int16_t slot, int32_t frequency, int group = kShownGroup);

  bool SlotLoaded(int16_t slot, int group = kShownGroup) const;
  bool GroupLoaded(int group) const;
  AudioDevice* Device() { return m_device.get(); }

  // The level of each group on top of the mixer's volumes, in hundredths of a decibel
  // (kSilentVolume: muted). The first group starts at 0, the second muted.
  int32_t Fader(int group) const { return m_fader[static_cast<size_t>(group)]; }
  // Moves both groups' faders to these levels, the loaded buffers crossfading over
  // `seconds` (kSwitchSeconds for a switch): what is heard changes without a click or
  // a gap. Throws Failure for a level outside -10000..0 or a refused call.
  void CrossfadeGroups(int32_t first, int32_t second, double seconds = kSwitchSeconds);
  // The two groups change places, faders and all: nothing heard changes.
  void SwapGroups();

 private:
  void FadeOutLoaded(bool first, bool second);
  std::array<std::unique_ptr<AudioBuffer>, 7>& Group(int group);

  Host& m_host;
  AudioDeviceFactory m_factory;
  std::unique_ptr<AudioDevice> m_device;
  std::array<std::unique_ptr<AudioBuffer>, 7> m_slots;
  std::array<std::unique_ptr<AudioBuffer>, 7> m_other_slots;
  std::array<int32_t, 2> m_fader{0, kSilentVolume};
};

}  // namespace vornak
