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
#include <functional>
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

// How long a stop's fade-out lasts, on every device. 10 ms keeps the largest step a
// full-scale waveform takes on its way down to 1/480 of full scale (-54 dB) at 48 kHz,
// far below a click, and a stop still sounds at once.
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
  // A pass's changes reach the mixer together at EndPass: a real output's mixer does
  // not mix between the two.
  void BeginPass() override;
  void EndPass() override;
  // Returns at once: the mixer draws each gain's line from the next frame it mixes,
  // sample by sample, whatever the size of the blocks it is asked for.
  void RampFaders(const std::vector<FaderTarget>& targets, double seconds) override;
  int SampleRate() const;
  // Mixing updates per second the real output runs at (0 for loopback).
  int RefreshRate() const;
  // A real output: `tap` is handed each block of the mix as it is queued for the
  // output, on the thread that feeds it (tests listen to what a real device plays).
  void SetOutputTap(std::function<void(const float*, int)> tap);

 protected:
  explicit OpenAlDevice(std::shared_ptr<OpenAlContext> context);
  std::shared_ptr<OpenAlContext> m_context;
};

// Opens the default output device; throws Failure when no output can be opened. The
// program's sources live on a loopback device at the output's rate, which a thread of
// the device mixes in 5 ms blocks and queues on one streaming source of the output, a
// period of the output and three blocks ahead. So a fade or a crossfade starts and ends
// on the frames asked for, not on the output's updates (OpenAL Soft 1.19 mixes a real
// device in its configured period, 1024 frames unless alsoft.conf says otherwise, and
// ramps a gain change over one period). RefreshRate() tells the output's period.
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
  // start and are heard 1 ms later (the output limiter's look-ahead); a volume change
  // ramps over the whole call (up to 1024 frames), so render in blocks of a mixing
  // period (5-20 ms) for click-free output, as a real device mixes; a fader's ramp
  // (RampFaders) and a stop's fade follow their own frames whatever the blocks. A stop's fade-out is mixed when the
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
