#include "backends/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "backends/openal_wav.h"
#include "platform/failure.h"

namespace vornak {

// A buffer started from silence: it is mixed once at gain 0 before its volume applies,
// since OpenAL Soft gives a voice's first mix its target gain at once (a jump from
// silence) and ramps only the changes that come after.
struct RisingBuffer {
  virtual ~RisingBuffer() = default;
  // The device has mixed it at gain 0: its volume may now ramp in. `any_volume`: also
  // the level a loaded buffer starts at when nothing has set its volume yet. Returns
  // true when it is still held at 0, waiting for its first volume.
  virtual bool Rise(bool any_volume) = 0;
  // Not mixed yet since it started.
  virtual bool Waiting() const = 0;
};

struct OpenAlContext {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  // Made current for the calling thread only (ALC_EXT_thread_local_context).
  PFNALCSETTHREADCONTEXTPROC set_thread_context = nullptr;
  PFNALCGETTHREADCONTEXTPROC get_thread_context = nullptr;
  ALint resampler = -1;  // -1: the library offers no choice
  bool spatialize_ext = false;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  // Loopback only: output a stop's fade has already mixed, handed out first by Render.
  std::vector<float> mixed_ahead;
  size_t mixed_ahead_at = 0;  // frames of it already handed out
  // Started since the device last mixed, held at gain 0 (RisingBuffer).
  std::vector<RisingBuffer*> rising;
  bool deferring = false;  // a pass's changes are held back until EndPass (AL_SOFT_deferred_updates)
  LPALDEFERUPDATESSOFT defer_updates = nullptr;  // null: the library cannot hold changes back
  LPALPROCESSUPDATESSOFT process_updates = nullptr;

  // Loopback: mixes one frame with the rising buffers at gain 0, then lets them ramp
  // in over the rest of the call. Returns the frames it mixed.
  int MixRisingStart(float* out, int frames) {
    if (rising.empty() || frames <= 0) return 0;
    render(device, out, 1);
    RiseAll(true);
    return 1;
  }
  void RiseAll(bool any_volume) {
    std::vector<RisingBuffer*> now;
    now.swap(rising);
    for (RisingBuffer* b : now)
      if (b->Rise(any_volume)) rising.push_back(b);
  }
  // A real device: returns once its mixer has run an update since the rising buffers
  // started (at most a few periods).
  void WaitForUpdate();
  void Forget(RisingBuffer* b) { rising.erase(std::remove(rising.begin(), rising.end(), b), rising.end()); }

  // Ramps the sources' gain to 0 and returns once the mixer has mixed the ramp; the
  // caller restores each gain after stopping the source. OpenAL Soft 1.19 ramps a gain
  // change across the mixing update that takes it up: a loopback device mixes one
  // update of kFadeSeconds here, ahead of the next Render; a real device ramps over its
  // own period, so the wait is until its clock has passed two updates (the one under
  // way may have started before the change).
  void FadeOut(const std::vector<ALuint>& sources);

  // Possibly several devices (a test's loopback beside the real one): every call first
  // makes its own context current. A thread-bound one binds to the calling thread; the
  // others are current process-wide (which also unbinds the thread's own context).
  void MakeCurrent() const {
    if (set_thread_context) {
      if (get_thread_context() != context) set_thread_context(context);
      return;
    }
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  ~OpenAlContext() {
    if (context) {
      if (set_thread_context && get_thread_context() == context) set_thread_context(nullptr);
      if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

void OpenAlContext::FadeOut(const std::vector<ALuint>& sources) {
  if (sources.empty()) return;
  MakeCurrent();
  for (ALuint source : sources) alSourcef(source, AL_GAIN, 0.0f);
  alGetError();
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  if (loopback) {
    // At most 2048 frames: 1.19 mixes in updates of up to that and ramps within one.
    const int frames = std::clamp(static_cast<int>(std::lround(rate * kFadeSeconds)), 1, 2048);
    const size_t at = mixed_ahead.size();
    mixed_ahead.resize(at + 2 * static_cast<size_t>(frames));
    render(device, mixed_ahead.data() + at, frames);
    return;
  }
  WaitForUpdate();
}

void OpenAlContext::WaitForUpdate() {
  ALCint refresh = 0;
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max(refresh, 1));
  auto clock_of = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcIsExtensionPresent(device, "ALC_SOFT_device_clock")
                                                               ? alcGetProcAddress(device, "alcGetInteger64vSOFT")
                                                               : nullptr);
  const auto read_clock = [&] {
    ALCint64SOFT ns = 0;
    if (clock_of) clock_of(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    return std::chrono::nanoseconds(ns);
  };
  // The clock moves once per update, at its end: the second move ends the one that
  // took up the change.
  auto last = read_clock();
  int updates = 0;
  // A device whose clock stands still (unplugged, or no clock) is waited for by the
  // wall clock, with room for a mixer thread that runs late on a busy machine.
  const auto give_up = std::chrono::steady_clock::now() + 3 * period + std::chrono::milliseconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!clock_of) continue;
    const auto now = read_clock();
    if (now != last && ++updates == 2) return;
    last = now;
  }
}

const char* ResamplerName(OpenAlResampler resampler) {
  switch (resampler) {
    case OpenAlResampler::Linear:
      return "Linear";
    case OpenAlResampler::Cubic:
      return "Cubic";
    case OpenAlResampler::Sinc12:
      return "11th order Sinc";
    case OpenAlResampler::Sinc24:
      return "23rd order Sinc";
  }
  return "";
}

namespace {

// Throws when `error` (of the current context) is one, naming `what`.
void ThrowOnAlError(const std::string& what, ALenum error = alGetError()) {
  if (error == AL_NO_ERROR) return;
  const ALchar* text = alGetString(error);
  throw Failure(what + " failed: " + (text ? text : "OpenAL error " + std::to_string(error)) + ".");
}

// Context settings that a user's configuration could otherwise choose.
void SetUpContext(OpenAlContext& c, OpenAlResampler resampler) {
  c.MakeCurrent();
  alDistanceModel(AL_NONE);
  alDopplerFactor(0.0f);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerf(AL_GAIN, 1.0f);
  c.spatialize_ext = alIsExtensionPresent("AL_SOFT_source_spatialize");
  if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
    c.defer_updates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
    c.process_updates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    if (!c.process_updates) c.defer_updates = nullptr;
  }

  if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
    auto get_string_i = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; get_string_i && i < count; ++i) {
      const ALchar* name = get_string_i(AL_RESAMPLER_NAME_SOFT, i);
      if (name && std::strcmp(name, ResamplerName(resampler)) == 0) c.resampler = i;
    }
  }
  alGetError();
}

class OpenAlBuffer : public AudioBuffer, public RisingBuffer {
 public:
  OpenAlBuffer(std::shared_ptr<OpenAlContext> context, ALuint buffer, ALuint source, int rate, int64_t frames)
      : m_context(std::move(context)), m_buffer(buffer), m_source(source), m_rate(rate), m_frames(frames) {}

  ~OpenAlBuffer() override {
    m_context->Forget(this);
    if (Audible()) m_context->FadeOut({m_source});  // a released buffer must not click either
    m_context->MakeCurrent();
    alSourceStop(m_source);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(1, &m_buffer);
    alGetError();
  }

  void Play(bool looping) override {
    Begin();
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (m_faded) RestoreGain();  // faded out but never stopped: it ramps back up
    alSourcei(m_source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    // Starting a playing buffer again only changes how it ends, as the previews expect.
    if (state != AL_PLAYING) {
      // From silence: the recording's first sample would be a step from nothing.
      alSourcef(m_source, AL_GAIN, 0.0f);
      alSourcePlay(m_source);
      if (m_rise == Rise::None) m_context->rising.push_back(this);
      m_rise = Rise::Waiting;
    }
    ThrowOnAlError("Starting the sound");
  }

  void PlayAlong(const AudioBuffer& leader, bool looping) override {
    const auto* lead = dynamic_cast<const OpenAlBuffer*>(&leader);
    if (lead && lead->Context() == m_context.get() && m_frames > 0) {
      m_context->MakeCurrent();
      ALint state = AL_INITIAL;
      alGetSourcei(m_source, AL_SOURCE_STATE, &state);
      ALint lead_state = AL_INITIAL;
      ALint offset = 0;
      alGetSourcei(lead->Source(), AL_SOURCE_STATE, &lead_state);
      alGetSourcei(lead->Source(), AL_SAMPLE_OFFSET, &offset);
      alGetError();
      if (state != AL_PLAYING && lead_state == AL_PLAYING) {
        // The same moment of a recording at another rate is the same time into it.
        const int64_t at = static_cast<int64_t>(offset) * m_rate / std::max(lead->m_rate, 1) % m_frames;
        alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(at));
        alGetError();
      }
    }
    Play(looping);
  }

  bool Rise(bool any_volume) override {
    if (m_rise == Rise::None) return false;
    // A loaded buffer that no one has given a volume waits for the pass that gives it
    // one, instead of playing at full level and its own rate meanwhile; a pass that
    // leaves it alone lets it in at the end.
    if (m_rise == Rise::Waiting && !any_volume && !m_volume_set) {
      m_rise = Rise::Mixed;
      return true;
    }
    m_rise = Rise::None;
    RestoreGain();
    return false;
  }
  bool Waiting() const override { return m_rise == Rise::Waiting; }

  void Stop() override {
    if (Audible()) {
      m_context->FadeOut({m_source});
      m_faded = true;
    }
    Begin();
    alSourceStop(m_source);
    const ALenum error = alGetError();
    if (m_rise != Rise::None) {
      m_context->Forget(this);
      m_rise = Rise::None;
      m_faded = true;  // its gain is 0: the next start sets it
    }
    // Stopped, the source is silent whatever its gain; the next start plays at the
    // volume last set.
    if (m_faded) RestoreGain();
    ThrowOnAlError("Stopping the sound", error);
  }

  // Playing and not silent: stopping it now would cut the waveform.
  bool Audible() const {
    if (m_faded || m_rise != Rise::None || m_volume == kMinVolume || m_fader == kMinVolume) return false;
    m_context->MakeCurrent();
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetError();
    return state == AL_PLAYING;
  }
  // Its gain is 0 after a fade that the device ran (OpenAlContext::FadeOut).
  void MarkFaded() { m_faded = true; }
  ALuint Source() const { return m_source; }
  const OpenAlContext* Context() const { return m_context.get(); }

  void SetFrequency(int32_t hz) override {
    if (hz < kMinFrequency || hz > kMaxFrequency) {
      throw Failure("Frequency " + std::to_string(hz) + " Hz is outside " + std::to_string(kMinFrequency) + ".." +
                    std::to_string(kMaxFrequency) + " Hz.");
    }
    // The previews set every slot on every pass; an unchanged value would only make the
    // mixer recompute the source.
    if (hz == m_frequency) return;
    Begin();
    alSourcef(m_source, AL_PITCH, static_cast<ALfloat>(static_cast<double>(hz) / m_rate));
    ThrowOnAlError("Setting the frequency to " + std::to_string(hz) + " Hz");
    m_frequency = hz;
  }

  void SetVolume(int32_t hundredths_db) override {
    if (hundredths_db < kMinVolume || hundredths_db > kMaxVolume) {
      throw Failure("Volume " + std::to_string(hundredths_db) + " is outside " + std::to_string(kMinVolume) + ".." +
                    std::to_string(kMaxVolume) + " hundredths of a decibel.");
    }
    m_volume_set = true;
    if (m_rise == Rise::Waiting) {
      m_volume = hundredths_db;  // heard once the device has mixed the start at gain 0
      return;
    }
    if (m_rise == Rise::Mixed) {
      m_faded = true;  // held at 0: the gain must be sent
      m_context->Forget(this);
    }
    m_rise = Rise::None;
    if (hundredths_db == m_volume && !m_faded) return;
    Begin();
    alSourcef(m_source, AL_GAIN, GainOf(hundredths_db) * GainOf(m_fader));
    ThrowOnAlError("Setting the volume to " + std::to_string(hundredths_db));
    m_volume = hundredths_db;
    m_faded = false;
  }

  void SetFader(int32_t hundredths_db) override {
    CheckFader(hundredths_db);
    if (hundredths_db == m_fader) return;
    m_fader = hundredths_db;
    // A buffer held silent by a stop's fade or its start takes the new level as it
    // comes back.
    if (!m_faded && m_rise == Rise::None) SetGain(GainOf(m_volume) * GainOf(m_fader));
  }

  static void CheckFader(int32_t hundredths_db) {
    if (hundredths_db < kMinVolume || hundredths_db > kMaxVolume)
      throw Failure("Fader level " + std::to_string(hundredths_db) + " is outside " + std::to_string(kMinVolume) +
                    ".." + std::to_string(kMaxVolume) + " hundredths of a decibel.");
  }
  // The gain it plays at now, and the one it would play at with `fader`.
  float Gain() const { return m_faded || m_rise != Rise::None ? 0.0f : GainOf(m_volume) * GainOf(m_fader); }
  float GainWithFader(int32_t fader) const { return m_faded ? 0.0f : GainOf(m_volume) * GainOf(fader); }
  // One step of a ramp: the source's gain alone, its settings untouched.
  void SetGain(float gain) {
    m_context->MakeCurrent();
    alSourcef(m_source, AL_GAIN, gain);
    alGetError();
  }
  // The end of a ramp: the fader is at `fader`, and the source plays at it.
  void EndRamp(int32_t fader) {
    m_fader = fader;
    if (!m_faded && m_rise == Rise::None) SetGain(Gain());
  }
  // Held at gain 0 since its start, not yet let in.
  bool Rising() const { return m_rise != Rise::None; }

 private:
  static ALfloat GainOf(int32_t hundredths_db) {
    return static_cast<ALfloat>(hundredths_db == kMinVolume ? 0.0 : std::pow(10.0, hundredths_db / 2000.0));
  }
  void RestoreGain() {
    m_context->MakeCurrent();
    alSourcef(m_source, AL_GAIN, GainOf(m_volume) * GainOf(m_fader));
    alGetError();
    m_faded = false;
  }

  void Begin() const {
    m_context->MakeCurrent();
    alGetError();
  }

  std::shared_ptr<OpenAlContext> m_context;
  ALuint m_buffer;
  ALuint m_source;
  int m_rate;
  int64_t m_frames;         // of the recording
  int32_t m_frequency = 0;  // the last rate set; 0: the recording's own, never set
  int32_t m_volume = 0;     // a loaded buffer plays at full level
  int32_t m_fader = 0;      // its group's level, on top of the volume
  bool m_faded = false;     // its gain is held at 0 by a fade, whatever m_volume says
  bool m_volume_set = false;  // a volume was set since it was loaded
  // Started from silence: Waiting until the device has mixed it at gain 0, then Mixed
  // while a loaded buffer waits for its first volume.
  enum class Rise : uint8_t { None, Waiting, Mixed } m_rise = Rise::None;
};

// Every source property that affects what is heard, set to the one value we want.
void SetUpSource(const OpenAlContext& c, ALuint source) {
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
  alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
  alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
  alSourcef(source, AL_AIR_ABSORPTION_FACTOR, 0.0f);
  alSourcef(source, AL_ROOM_ROLLOFF_FACTOR, 0.0f);
  alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
  alSourcef(source, AL_MIN_GAIN, 0.0f);
  alSourcef(source, AL_MAX_GAIN, 1.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  // Both channels go straight to front left and right: no panning law, no HRTF.
  alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  if (c.spatialize_ext) alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
  if (c.resampler >= 0) alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, c.resampler);
}

std::shared_ptr<OpenAlContext> MakeContext(ALCdevice* device, bool loopback, const ALCint* attributes,
                                           OpenAlResampler resampler, bool thread_bound = false) {
  auto c = std::make_shared<OpenAlContext>();
  c->device = device;
  c->loopback = loopback;
  if (thread_bound) {
    if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
      alcCloseDevice(device);
      c->device = nullptr;
      throw Failure("OpenAL cannot bind a mixing context to a thread.");
    }
    c->set_thread_context =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    c->get_thread_context =
        reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    if (!c->set_thread_context || !c->get_thread_context) {
      c->set_thread_context = nullptr;
      throw Failure("OpenAL's thread context functions are missing.");  // c closes the device
    }
  }
  c->context = alcCreateContext(device, attributes);
  if (!c->context) throw Failure("The audio output refused a mixing context.");  // c closes the device
  SetUpContext(*c, resampler);
  return c;
}

}  // namespace

OpenAlDevice::OpenAlDevice(std::shared_ptr<OpenAlContext> context) : m_context(std::move(context)) {}

OpenAlDevice::~OpenAlDevice() = default;

std::unique_ptr<AudioBuffer> OpenAlDevice::CreateBufferFromFile(const std::string& path) {
  // Stereo float frames, and the byte count must fit OpenAL's ALsizei.
  constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));
  const WavData wav = ReadWavFile(path, kMaxFrames);

  // Mono recordings become two equal channels so that every buffer takes the same
  // direct path to the outputs.
  std::vector<float> stereo;
  const std::vector<float>* data = &wav.samples;
  if (wav.channels == 1) {
    stereo.resize(wav.samples.size() * 2);
    for (size_t i = 0; i < wav.samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = wav.samples[i];
    data = &stereo;
  }

  m_context->MakeCurrent();
  alGetError();
  if (!alIsExtensionPresent("AL_EXT_FLOAT32")) throw Failure("The audio output cannot play float samples.");
  const std::string what = "Loading " + path;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  ThrowOnAlError(what);
  ALuint source = 0;
  try {
    alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, data->data(), static_cast<ALsizei>(data->size() * sizeof(float)),
                 wav.sample_rate);
    ThrowOnAlError(what);
    alGenSources(1, &source);
    ThrowOnAlError(what);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    SetUpSource(*m_context, source);
    ThrowOnAlError(what);
  } catch (const Failure&) {
    if (source) alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alGetError();
    throw;
  }
  return std::make_unique<OpenAlBuffer>(m_context, buffer, source, wav.sample_rate,
                                        static_cast<int64_t>(data->size() / 2));
}

void OpenAlDevice::FadeOut(const std::vector<AudioBuffer*>& buffers) {
  std::vector<OpenAlBuffer*> fading;
  std::vector<ALuint> sources;
  for (AudioBuffer* b : buffers) {
    auto* buffer = dynamic_cast<OpenAlBuffer*>(b);
    if (!buffer || buffer->Context() != m_context.get() || !buffer->Audible()) continue;
    fading.push_back(buffer);
    sources.push_back(buffer->Source());
  }
  m_context->FadeOut(sources);
  for (OpenAlBuffer* buffer : fading) buffer->MarkFaded();
}

void OpenAlDevice::BeginPass() {
  OpenAlContext& c = *m_context;
  if (!c.defer_updates || c.deferring) return;
  c.MakeCurrent();
  c.defer_updates();
  c.deferring = true;
}

void OpenAlDevice::EndPass() {
  OpenAlContext& c = *m_context;
  c.MakeCurrent();
  if (c.deferring) {
    c.process_updates();
    c.deferring = false;
  }
  // A loopback device lets its rising buffers in as it mixes (Render).
  if (c.loopback || c.rising.empty()) return;
  if (std::any_of(c.rising.begin(), c.rising.end(), [](const RisingBuffer* b) { return b->Waiting(); }))
    c.WaitForUpdate();
  c.RiseAll(false);
}

void OpenAlDevice::RampFaders(const std::vector<FaderTarget>& targets, double seconds) {
  struct Ramp {
    OpenAlBuffer* buffer;
    int32_t fader;
    float from;
    float to;
  };
  OpenAlContext& c = *m_context;
  // Buffers just started are let in first, as the next mix would: the ramp starts from
  // the level they then have.
  EndPass();
  if (c.loopback && !c.rising.empty()) {
    const size_t at = c.mixed_ahead.size();
    c.mixed_ahead.resize(at + 2);
    c.MixRisingStart(c.mixed_ahead.data() + at, 1);
  }
  std::vector<Ramp> ramps;
  for (const FaderTarget& t : targets) {
    auto* buffer = dynamic_cast<OpenAlBuffer*>(t.buffer);
    if (!buffer) continue;
    OpenAlBuffer::CheckFader(t.hundredths_db);
    // One still held at 0 for its first volume takes the level with it.
    if (buffer->Context() != m_context.get() || buffer->Rising()) {
      t.buffer->SetFader(t.hundredths_db);
      continue;
    }
    ramps.push_back({buffer, t.hundredths_db, buffer->Gain(), buffer->GainWithFader(t.hundredths_db)});
  }
  if (ramps.empty()) return;
  // All sources of one step change in the same mixing update.
  const auto step_to = [&](double fraction) {
    if (c.defer_updates) c.defer_updates();
    for (const Ramp& r : ramps)
      r.buffer->SetGain(static_cast<float>(r.from + (static_cast<double>(r.to) - r.from) * fraction));
    if (c.defer_updates) c.process_updates();
  };
  c.MakeCurrent();
  ALCint rate = 0;
  alcGetIntegerv(c.device, ALC_FREQUENCY, 1, &rate);
  if (c.loopback) {
    // OpenAL Soft ramps a gain change across the update that takes it up: steps of at
    // most 1024 frames, each one update, make a straight line of the whole ramp.
    const int frames = std::max(1, static_cast<int>(std::lround(rate * seconds)));
    const int steps = (frames + 1023) / 1024;
    for (int k = 1; k <= steps; ++k) {
      step_to(static_cast<double>(k) / steps);
      const int from = (frames * (k - 1)) / steps;
      const int to = (frames * k) / steps;
      const size_t at = c.mixed_ahead.size();
      c.mixed_ahead.resize(at + 2 * static_cast<size_t>(to - from));
      c.render(c.device, c.mixed_ahead.data() + at, to - from);
    }
  } else {
    // A real output mixes on its own clock and ramps from the gain it last took to the
    // one it finds: a step every 5 ms draws the line whatever its period.
    const int steps = std::max(1, static_cast<int>(std::lround(seconds / 0.005)));
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= steps; ++k) {
      step_to(static_cast<double>(k) / steps);
      if (k < steps) std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds * k / steps));
    }
  }
  for (const Ramp& r : ramps) r.buffer->EndRamp(r.fader);
}

int OpenAlDevice::SampleRate() const {
  ALCint rate = 0;
  alcGetIntegerv(m_context->device, ALC_FREQUENCY, 1, &rate);
  return rate;
}

int OpenAlDevice::RefreshRate() const {
  if (m_context->loopback) return 0;
  ALCint refresh = 0;
  alcGetIntegerv(m_context->device, ALC_REFRESH, 1, &refresh);
  return refresh;
}

namespace {
class OpenAlOutputDevice : public OpenAlDevice {
 public:
  explicit OpenAlOutputDevice(std::shared_ptr<OpenAlContext> context) : OpenAlDevice(std::move(context)) {}
};
}  // namespace

std::unique_ptr<OpenAlDevice> OpenDefaultOpenAlDevice(OpenAlResampler resampler) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) throw Failure("No audio output device could be opened.");
  const ALCint attributes[] = {
      ALC_REFRESH, 100, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, ALC_MAX_AUXILIARY_SENDS, 0, 0};
  std::shared_ptr<OpenAlContext> context = MakeContext(device, false, attributes, resampler);
  return std::make_unique<OpenAlOutputDevice>(std::move(context));
}

AudioDeviceFactory OpenAlDefaultDeviceFactory() {
  return []() -> std::unique_ptr<AudioDevice> { return OpenDefaultOpenAlDevice(); };
}

std::unique_ptr<OpenAlLoopbackDevice> OpenAlLoopbackDevice::Open(int sample_rate, OpenAlResampler resampler,
                                                                 LoopbackOptions options) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) throw Failure("OpenAL offers no loopback device.");
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported =
      reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !supported || !render) throw Failure("OpenAL's loopback functions are missing.");
  ALCdevice* device = open(nullptr);
  if (!device) throw Failure("The loopback device could not be opened.");
  if (!supported(device, sample_rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    throw Failure("The loopback device cannot render float stereo at " + std::to_string(sample_rate) + " Hz.");
  }
  const ALCint attributes[] = {ALC_FREQUENCY,
                               sample_rate,
                               ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               options.limiter ? ALC_TRUE : ALC_FALSE,
                               ALC_MAX_AUXILIARY_SENDS,
                               0,
                               0};
  std::shared_ptr<OpenAlContext> context = MakeContext(device, true, attributes, resampler, options.thread_bound);
  context->render = render;
  return std::unique_ptr<OpenAlLoopbackDevice>(new OpenAlLoopbackDevice(std::move(context)));
}

void OpenAlLoopbackDevice::LeaveThread() {
  if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) return;
  static const auto set_thread_context =
      reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  static const auto get_thread_context =
      reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  if (set_thread_context && get_thread_context && get_thread_context()) set_thread_context(nullptr);
}

void OpenAlLoopbackDevice::Render(float* out, int frames) {
  if (frames <= 0) return;
  auto& ahead = m_context->mixed_ahead;
  auto& at = m_context->mixed_ahead_at;
  const size_t handed = std::min(static_cast<size_t>(frames), ahead.size() / 2 - at);
  std::copy_n(ahead.begin() + 2 * at, 2 * handed, out);
  at += handed;
  if (at * 2 == ahead.size()) {
    ahead.clear();
    at = 0;
  }
  int rest = frames - static_cast<int>(handed);
  if (rest > 0) {
    m_context->MakeCurrent();
    const int first = m_context->MixRisingStart(out + 2 * handed, rest);
    rest -= first;
    m_context->render(m_context->device, out + 2 * (handed + first), rest);
  }
}

std::vector<float> OpenAlLoopbackDevice::Render(int frames) {
  std::vector<float> out(frames > 0 ? static_cast<size_t>(frames) * 2 : 0);
  Render(out.data(), frames);
  return out;
}

}  // namespace vornak
