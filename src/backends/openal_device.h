#pragma once
// OpenAL Soft back end of AudioDevice: the program's output device and a loopback
// device that mixes only when asked (tests, offline rendering).
//
// Every source is set up explicitly (listener-relative at the origin, no distance
// attenuation or Doppler, no effect sends, a fixed resampler, routed straight to the
// front left/right outputs without panning or HRTF) and every context asks for the
// output limiter, so that a user's OpenAL configuration cannot change how a recording
// is heard. (OpenAL Soft 1.19 still lets alsoft.conf choose the real device's rate,
// mixing period and limiter.)
//
// Frequency maps to pitch = hz / recording rate, refused outside
// kMinFrequency..kMaxFrequency. Volume maps to gain 10^(mB / 2000), -10000 exactly 0,
// refused outside -10000..0. A refusal throws Failure and changes nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace vornak {

inline constexpr int32_t kMinFrequency = 100;
inline constexpr int32_t kMaxFrequency = 200000;
inline constexpr int32_t kMinVolume = -10000;
inline constexpr int32_t kMaxVolume = 0;

// OpenAL Soft's resamplers that a source can be set to.
enum class OpenAlResampler { Linear, Cubic, Sinc12, Sinc24 };
// The one the program uses. Pitching a recording up by up to about 4x pushes its top
// octave past the output's Nyquist frequency: linear and cubic fold it back as loud
// aliases (about -3 dB), the band-limited sincs remove it (-54 dB for 12 points, -77 dB
// for 24), and the 24-point one also has the lowest distortion (-79 dB THD+N against
// -38 linear, -53 cubic and 12-point) while seven sources still mix at 70-90x real
// time on one core (bench_audio).
inline constexpr OpenAlResampler kDefaultResampler = OpenAlResampler::Sinc24;
const char* ResamplerName(OpenAlResampler resampler);

// How long a stop's fade-out lasts on a loopback device. A real device of OpenAL Soft
// 1.19 ramps a gain change over one of its mixing periods instead (1024 frames, about
// 21 ms at 48 kHz, unless alsoft.conf says otherwise), which is as short as it goes.
// 10 ms keeps the largest step a full-scale waveform takes on its way down to 1/480 of
// full scale (-54 dB) at 48 kHz, far below a click, and a stop still sounds at once.
inline constexpr double kFadeSeconds = 0.010;

// Shared by both devices: the device and context that their buffers keep alive.
struct OpenAlContext;

// An OpenAL Soft device with one context; buffers it makes stay valid after it is gone.
class OpenAlDevice : public AudioDevice {
 public:
  ~OpenAlDevice() override;
  // Reads a WAV file (mono or stereo; 8/16/24/32-bit PCM or float) with libsndfile;
  // throws Failure when it cannot be opened, holds no frames or cannot be made into a
  // buffer.
  std::unique_ptr<AudioBuffer> CreateBufferFromFile(const std::string& path) override;
  void FadeOut(const std::vector<AudioBuffer*>& buffers) override;
  // A pass's changes are held back (AL_SOFT_deferred_updates) and reach the mixer
  // together at EndPass. A real device's EndPass also waits, after a start, until its
  // mixer has run the started buffers once at gain 0 (at most a few periods), so that
  // their volumes ramp in.
  void BeginPass() override;
  void EndPass() override;
  // A loopback device mixes the ramp at once, ahead of the next Render (as a stop's
  // fade); a real one steps the gains every 5 ms while the ramp lasts.
  void RampFaders(const std::vector<FaderTarget>& targets, double seconds) override;
  int SampleRate() const;
  // Mixing updates per second the device runs at (real devices only; 0 for loopback).
  int RefreshRate() const;

 protected:
  explicit OpenAlDevice(std::shared_ptr<OpenAlContext> context);
  std::shared_ptr<OpenAlContext> m_context;
};

// Opens the default output device and asks for a ~10 ms mixing period (ALC_REFRESH
// 100); throws Failure when no output can be opened. OpenAL Soft 1.19 does not take that request
// and mixes in its configured period (1024 frames unless alsoft.conf says otherwise,
// about 23 ms): RefreshRate() tells what the device runs at.
std::unique_ptr<OpenAlDevice> OpenDefaultOpenAlDevice(OpenAlResampler resampler = kDefaultResampler);
// The program's factory for SoundBank: each call opens the default output anew.
AudioDeviceFactory OpenAlDefaultDeviceFactory();

// How a loopback device mixes.
struct LoopbackOptions {
  // The output limiter of the previews. A render leaves it off unless asked (a file is
  // not a sound card that a peak can hurt), and with it mixes on one device: limited
  // parts of a mix summed afterwards are not the mix limited.
  bool limiter = true;
  // Its context is made current for the calling thread only (ALC_EXT_thread_local_context),
  // so that several devices can mix on several threads at once. Each thread that used
  // one calls LeaveThread before it ends or hands the device on.
  bool thread_bound = false;
};

// A device that produces float stereo samples only when Render is called.
class OpenAlLoopbackDevice : public OpenAlDevice {
 public:
  // Throws Failure when the loopback extension or the format is not available (or,
  // thread-bound, when the library cannot bind a context to a thread).
  static std::unique_ptr<OpenAlLoopbackDevice> Open(int sample_rate = 48000,
                                                    OpenAlResampler resampler = kDefaultResampler,
                                                    LoopbackOptions options = {});
  // Unbinds the calling thread's thread-bound context, if any.
  static void LeaveThread();
  // Mixes the next `frames` frames of every playing buffer into `out`, interleaved
  // left/right (2 * frames floats). Changes made before the call take effect at its
  // start and are heard 1 ms later (the output limiter's look-ahead); a gain change
  // ramps over the whole call, so render in blocks of a mixing period (5-20 ms) for
  // click-free output, as a real device mixes. A stop's fade-out is mixed when the
  // stop is made; those frames come out first, and changes made after it are heard
  // after them, as the latency of a real device would have it. A buffer started since
  // the last call is mixed silent for one frame and ramps in to its volume over the
  // rest of the call (a start from silence never jumps).
  void Render(float* out, int frames);
  std::vector<float> Render(int frames);

 private:
  using OpenAlDevice::OpenAlDevice;
};

}  // namespace vornak
