#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vornak {

// One playable recording of an audio device. Every call throws Failure (saying what was
// refused and why) when the device cannot do it; a call that returns has taken effect.
class AudioBuffer {
 public:
  virtual ~AudioBuffer() = default;
  // A stopped buffer starts from silence and ramps in to its volume over a few
  // milliseconds, so that the start does not click.
  virtual void Play(bool looping) = 0;
  // Starts as Play does, at the point `leader` (playing on the same device) has reached
  // in its own recording, so that two copies of one sound play in step; from the start
  // when it cannot tell.
  virtual void PlayAlong(const AudioBuffer& leader, bool looping) {
    (void)leader;
    Play(looping);
  }
  // Silences the buffer; a playing one is faded out over a few milliseconds first, so
  // that the stop does not click.
  virtual void Stop() = 0;
  // Playback rate in Hz (the recording's own rate plays at its recorded pitch).
  virtual void SetFrequency(int32_t hz) = 0;
  // Attenuation in hundredths of a decibel: 0 full level, -10000 silence.
  virtual void SetVolume(int32_t hundredths_db) = 0;
  // A second attenuation on top of the volume, in hundredths of a decibel (0 none, -10000
  // silence): the level of the buffer's group in an A/B comparison, so that the mixer's
  // volumes stay what the simulator plays. Set here it applies at once; see
  // AudioDevice::RampFaders. Throws Failure outside -10000..0.
  virtual void SetFader(int32_t hundredths_db) = 0;
};

struct FaderTarget {
  AudioBuffer* buffer = nullptr;
  int32_t hundredths_db = 0;
};

// An audio output that makes buffers from WAV files.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // A stopped buffer at the recording's own rate and full level, never null. Throws
  // Failure when the file cannot be read or made into a buffer.
  virtual std::unique_ptr<AudioBuffer> CreateBufferFromFile(const std::string& path) = 0;
  // Fades the playing ones among `buffers` out together and returns once they are
  // silent, so that stopping or releasing them next is at once and cannot click; each
  // keeps its volume setting for its next start. Stopping buffers one by one fades
  // them one after the other. Buffers this device did not make are left alone.
  virtual void FadeOut(const std::vector<AudioBuffer*>& buffers) { (void)buffers; }
  // Around one pass's settings: the device may hand them to its mixer together at
  // EndPass. A device that holds them back applies them by EndPass at the latest.
  virtual void BeginPass() {}
  virtual void EndPass() {}
  // Moves each target's fader to its level, all together, the gain ramping linearly
  // over `seconds` from the next frame the device mixes: a crossfade without a click or
  // a gap. It may return before the ramp is heard (the OpenAL device lays it out for its
  // mixer and returns at once). A device that cannot ramp sets them at once.
  virtual void RampFaders(const std::vector<FaderTarget>& targets, double seconds) {
    (void)seconds;
    for (const FaderTarget& t : targets) t.buffer->SetFader(t.hundredths_db);
  }
};

// Opens the program's output device, never null; throws Failure when no device can be
// opened.
using AudioDeviceFactory = std::function<std::unique_ptr<AudioDevice>()>;

}  // namespace vornak
