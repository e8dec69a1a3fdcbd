#include "backends/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "backends/wav_reader.h"
#include "platform/failure.h"

namespace vornak {

// A buffer started from silence: it is mixed once at gain 0 before its volume applies,
// since OpenAL Soft gives a voice's first mix its target gain at once (a jump from
// silence) and ramps only the changes that come after.
struct RisingBuffer {
  virtual ~RisingBuffer() = default;
  // The mixer has mixed it at gain 0. `any_volume`: it may come in at the level a loaded
  // buffer starts at when nothing has set its volume yet; otherwise such a buffer waits
  // for its first volume or the end of a pass (PassEnded). Returns true while it is held.
  virtual bool Mixed(bool any_volume) = 0;
  // A pass has ended: a buffer mixed and held for its first volume comes in. Returns
  // true while it is still held (not mixed yet).
  virtual bool PassEnded() = 0;
  // Not mixed yet since it started.
  virtual bool Waiting() const = 0;
};

// A buffer whose level moves along a straight line between two frames of the mix (a
// fader's ramp or a stop's fade). The mixer sets its gain at each frame it mixes up to.
struct RampingBuffer {
  virtual ~RampingBuffer() = default;
  // The frame of the mix where the ramp ends.
  virtual int64_t RampEnd() const = 0;
  // Sets the gain the ramp has at `frame`; returns false once the ramp is over.
  virtual bool StepRamp(int64_t frame) = 0;
};

struct OutputStream;

struct OpenAlContext {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // Mixes only when asked (alcRenderSamplesSOFT): a test's or a render's loopback
  // device, or the mixer of a real output (stream).
  bool loopback = false;
  // Made current for the calling thread only (ALC_EXT_thread_local_context).
  PFNALCSETTHREADCONTEXTPROC set_thread_context = nullptr;
  PFNALCGETTHREADCONTEXTPROC get_thread_context = nullptr;
  ALint resampler = -1;  // -1: the library offers no choice
  bool spatialize_ext = false;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  LPALSOURCEDSOFT source_d = nullptr;  // null: no fractional offsets (AL_SOFT_source_latency)
  LPALGETSOURCEDSOFT get_source_d = nullptr;
  int rate = 0;
  // The real output this context's mix plays on, fed by a thread of its own; null for
  // a loopback device that its caller renders.
  std::unique_ptr<OutputStream> stream;
  // The thread that feeds a real output and the window thread's calls take turns.
  std::recursive_mutex mutex;
  // Frames mixed so far: the clock that ramps are laid out on.
  int64_t mixed_frames = 0;
  // Output a stop's fade has already mixed, handed out first.
  std::vector<float> mixed_ahead;
  size_t mixed_ahead_at = 0;  // frames of it already handed out
  // Started since the device last mixed, held at gain 0 (RisingBuffer).
  std::vector<RisingBuffer*> rising;
  std::vector<RampingBuffer*> ramping;
  bool deferring = false;  // a pass's changes are held back until EndPass (AL_SOFT_deferred_updates)
  LPALDEFERUPDATESSOFT defer_updates = nullptr;  // null: the library cannot hold changes back
  LPALPROCESSUPDATESSOFT process_updates = nullptr;

  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex); }

  // Mixes `frames` new frames into `out`: the rising buffers' first frame at gain 0,
  // and every ramp's gain set at each ramp's end and at most every kRampBlock frames,
  // so that OpenAL Soft, which ramps a gain change across the call that takes it up,
  // draws each ramp's line from its first frame to its last whatever size the caller
  // asks for.
  void MixFresh(float* out, int frames);
  // The frames a fade mixed ahead first, then fresh ones.
  void Mix(float* out, int frames);
  void Forget(RisingBuffer* b) { rising.erase(std::remove(rising.begin(), rising.end(), b), rising.end()); }
  void Forget(RampingBuffer* b) { ramping.erase(std::remove(ramping.begin(), ramping.end(), b), ramping.end()); }
  void StartRamp(RampingBuffer* b) {
    if (std::find(ramping.begin(), ramping.end(), b) == ramping.end()) ramping.push_back(b);
  }
  // Mixes `frames` ahead, handed out before anything mixed after (a stop's fade).
  void MixAhead(int frames) {
    const size_t at = mixed_ahead.size();
    mixed_ahead.resize(at + 2 * static_cast<size_t>(frames));
    MixFresh(mixed_ahead.data() + at, frames);
  }
  int FadeFrames() const { return std::max(1, static_cast<int>(std::lround(rate * kFadeSeconds))); }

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

  ~OpenAlContext();
};

// Larger steps than OpenAL Soft 1.19's own mixing block would end a gain's ramp early.
constexpr int kRampBlock = 1024;

void OpenAlContext::MixFresh(float* out, int frames) {
  if (frames <= 0) return;
  if (!rising.empty()) {
    render(device, out, 1);
    ++mixed_frames;
    out += 2;
    --frames;
    std::vector<RisingBuffer*> now;
    now.swap(rising);
    // A real output's buffers wait for the pass that gives them their volume.
    for (RisingBuffer* b : now)
      if (b->Mixed(stream == nullptr)) rising.push_back(b);
  }
  while (frames > 0) {
    int64_t end = mixed_frames + std::min(frames, kRampBlock);
    for (const RampingBuffer* r : ramping) {
      const int64_t e = r->RampEnd();
      if (e > mixed_frames && e < end) end = e;
    }
    if (!ramping.empty()) {
      std::vector<RampingBuffer*> now;
      now.swap(ramping);
      for (RampingBuffer* r : now)
        if (r->StepRamp(end)) ramping.push_back(r);
    }
    const int n = static_cast<int>(end - mixed_frames);
    render(device, out, n);
    mixed_frames = end;
    out += 2 * static_cast<size_t>(n);
    frames -= n;
  }
}

void OpenAlContext::Mix(float* out, int frames) {
  if (frames <= 0) return;
  const size_t handed = std::min(static_cast<size_t>(frames), mixed_ahead.size() / 2 - mixed_ahead_at);
  std::copy_n(mixed_ahead.begin() + 2 * static_cast<ptrdiff_t>(mixed_ahead_at), 2 * handed, out);
  mixed_ahead_at += handed;
  if (mixed_ahead_at * 2 == mixed_ahead.size()) {
    mixed_ahead.clear();
    mixed_ahead_at = 0;
  }
  const int rest = frames - static_cast<int>(handed);
  if (rest > 0) {
    MakeCurrent();
    MixFresh(out + 2 * handed, rest);
  }
}

// A real output: one streaming source on the output device, kept a device period and
// three blocks ahead by a thread that mixes the program's context (a loopback device)
// block by block. What the program's sources do is then laid out on frames of the mix,
// not on the output's updates: a ramp is as long as asked whatever the period.
struct OutputStream {
  std::shared_ptr<OpenAlContext> out;  // thread-bound: current on the feeding thread alone
  ALuint source = 0;
  std::vector<ALuint> buffers;
  int block_frames = 0;
  int ahead_frames = 0;  // what is kept queued beyond the frame the output plays
  int refresh = 0;
  std::function<void(const float*, int)> tap;  // under the mix's lock
  std::atomic<bool> stop{false};
  std::thread thread;

  void Run(OpenAlContext& mix);
  ~OutputStream() {
    stop = true;
    if (thread.joinable()) thread.join();
    out->MakeCurrent();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    alGetError();
  }
};

void OutputStream::Run(OpenAlContext& mix) {
  std::vector<ALuint> free_buffers = buffers;
  std::deque<ALuint> queued;
  std::vector<float> block(2 * static_cast<size_t>(block_frames));
  const auto bytes = static_cast<ALsizei>(block.size() * sizeof(float));
  while (!stop) {
    out->MakeCurrent();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !queued.empty(); --processed) {
      ALuint b = 0;
      alSourceUnqueueBuffers(source, 1, &b);
      if (alGetError() != AL_NO_ERROR) break;
      queued.pop_front();
      free_buffers.push_back(b);
    }
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    int64_t unplayed = static_cast<int64_t>(queued.size()) * block_frames - offset;
    while (unplayed < ahead_frames && !free_buffers.empty()) {
      {
        auto lock = mix.Lock();
        // The mix's own sources are set from this thread too (a ramp's steps).
        out->set_thread_context(mix.context);
        mix.Mix(block.data(), block_frames);
        if (tap) tap(block.data(), block_frames);
      }
      out->MakeCurrent();
      const ALuint b = free_buffers.back();
      free_buffers.pop_back();
      alBufferData(b, AL_FORMAT_STEREO_FLOAT32, block.data(), bytes, mix.rate);
      alSourceQueueBuffers(source, 1, &b);
      alGetError();
      queued.push_back(b);
      unplayed += block_frames;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // The first start, or again after the thread was late and the output ran dry.
    if (state != AL_PLAYING && unplayed >= ahead_frames) alSourcePlay(source);
    alGetError();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  out->set_thread_context(nullptr);
}

OpenAlContext::~OpenAlContext() {
  stream.reset();  // its thread mixes this context
  if (context) {
    if (set_thread_context && get_thread_context() == context) set_thread_context(nullptr);
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (device) alcCloseDevice(device);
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

  if (alIsExtensionPresent("AL_SOFT_source_latency")) {
    c.source_d = reinterpret_cast<LPALSOURCEDSOFT>(alGetProcAddress("alSourcedSOFT"));
    c.get_source_d = reinterpret_cast<LPALGETSOURCEDSOFT>(alGetProcAddress("alGetSourcedSOFT"));
    if (!c.source_d || !c.get_source_d) {
      c.source_d = nullptr;
      c.get_source_d = nullptr;
    }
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

class OpenAlBuffer : public AudioBuffer, public RisingBuffer, public RampingBuffer {
 public:
  OpenAlBuffer(std::shared_ptr<OpenAlContext> context, ALuint buffer, ALuint source, int rate, int64_t frames)
      : m_context(std::move(context)), m_buffer(buffer), m_source(source), m_rate(rate), m_frames(frames) {}

  ~OpenAlBuffer() override {
    auto lock = m_context->Lock();
    m_context->Forget(static_cast<RisingBuffer*>(this));
    if (Audible()) FadeOutTogether({this});  // a released buffer must not click either
    m_context->Forget(static_cast<RampingBuffer*>(this));
    m_context->MakeCurrent();
    alSourceStop(m_source);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(1, &m_buffer);
    alGetError();
  }

  // Ramps each one's gain to 0 over kFadeSeconds and mixes the fade ahead; each is
  // then silent, its volume and fader kept for its next start.
  static void FadeOutTogether(const std::vector<OpenAlBuffer*>& buffers) {
    if (buffers.empty()) return;
    OpenAlContext& c = *buffers.front()->m_context;
    const int frames = c.FadeFrames();
    for (OpenAlBuffer* b : buffers) {
      b->m_ramp_from = b->FactorAt(c.mixed_frames);
      b->m_ramp_to = 0.0f;
      b->m_ramp_start = c.mixed_frames;
      b->m_ramp_frames = frames;
      b->m_ramping = true;
      c.StartRamp(b);
    }
    c.MakeCurrent();
    c.MixAhead(frames);
    for (OpenAlBuffer* b : buffers) {
      c.Forget(static_cast<RampingBuffer*>(b));
      b->m_ramping = false;
      b->m_faded = true;
    }
  }

  void Play(bool looping) override {
    auto lock = m_context->Lock();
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
    auto lock = m_context->Lock();
    const auto* lead = dynamic_cast<const OpenAlBuffer*>(&leader);
    if (lead && lead->Context() == m_context.get() && m_frames > 0) {
      m_context->MakeCurrent();
      ALint state = AL_INITIAL;
      alGetSourcei(m_source, AL_SOURCE_STATE, &state);
      ALint lead_state = AL_INITIAL;
      alGetSourcei(lead->Source(), AL_SOURCE_STATE, &lead_state);
      alGetError();
      if (state != AL_PLAYING && lead_state == AL_PLAYING) {
        // The same moment of a recording at another rate is the same time into it, to
        // the fraction of a sample: a copy half a sample behind would comb the treble
        // away while both are heard.
        double offset = 0;
        if (m_context->get_source_d) {
          m_context->get_source_d(lead->Source(), AL_SAMPLE_OFFSET, &offset);
        } else {
          ALint whole = 0;
          alGetSourcei(lead->Source(), AL_SAMPLE_OFFSET, &whole);
          offset = whole;
        }
        const double at = std::fmod(offset * m_rate / std::max(lead->m_rate, 1), static_cast<double>(m_frames));
        if (m_context->source_d)
          m_context->source_d(m_source, AL_SAMPLE_OFFSET, at);
        else
          alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(at));
        // And it moves on at the leader's speed until a pass gives it its own: a mixer
        // that runs before that pass would otherwise move it at its recorded rate.
        if (lead->m_frequency > 0 && lead->m_frequency != m_frequency) {
          alSourcef(m_source, AL_PITCH, static_cast<ALfloat>(static_cast<double>(lead->m_frequency) / m_rate));
          m_frequency = lead->m_frequency;
        }
        alGetError();
      }
    }
    Play(looping);
  }

  bool Mixed(bool any_volume) override {
    if (m_rise == Rise::None) return false;
    if (m_rise == Rise::Mixed) return true;
    // A loaded buffer that no one has given a volume waits for the pass that gives it
    // one, instead of playing at full level and its own rate meanwhile.
    if (!any_volume && !m_volume_set) {
      m_rise = Rise::Mixed;
      return true;
    }
    m_rise = Rise::None;
    RestoreGain();
    return false;
  }
  bool PassEnded() override {
    if (m_rise == Rise::None) return false;
    if (m_rise == Rise::Waiting) return true;
    m_rise = Rise::None;  // a pass that left it alone lets it in at its end
    RestoreGain();
    return false;
  }
  bool Waiting() const override { return m_rise == Rise::Waiting; }

  int64_t RampEnd() const override { return m_ramp_start + m_ramp_frames; }
  bool StepRamp(int64_t frame) override {
    if (!m_ramping) return false;
    // Held silent (a start not let in yet): its gain is set from the line as it comes in.
    if (!m_faded && m_rise == Rise::None) SetGain(GainOf(m_volume) * FactorAt(frame));
    if (frame >= RampEnd()) m_ramping = false;
    return m_ramping;
  }

  void Stop() override {
    auto lock = m_context->Lock();
    if (Audible()) FadeOutTogether({this});
    m_context->Forget(static_cast<RampingBuffer*>(this));
    m_ramping = false;
    Begin();
    alSourceStop(m_source);
    const ALenum error = alGetError();
    if (m_rise != Rise::None) {
      m_context->Forget(static_cast<RisingBuffer*>(this));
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
    if (m_faded || m_rise != Rise::None || m_volume == kMinVolume) return false;
    if (m_fader == kMinVolume && !m_ramping) return false;
    m_context->MakeCurrent();
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetError();
    return state == AL_PLAYING;
  }
  ALuint Source() const { return m_source; }
  const OpenAlContext* Context() const { return m_context.get(); }

  void SetFrequency(int32_t hz) override {
    if (hz < kMinFrequency || hz > kMaxFrequency) {
      throw Failure("Frequency " + std::to_string(hz) + " Hz is outside " + std::to_string(kMinFrequency) + ".." +
                    std::to_string(kMaxFrequency) + " Hz.");
    }
    auto lock = m_context->Lock();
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
    auto lock = m_context->Lock();
    m_volume_set = true;
    if (m_rise == Rise::Waiting) {
      m_volume = hundredths_db;  // heard once the device has mixed the start at gain 0
      return;
    }
    if (m_rise == Rise::Mixed) {
      m_faded = true;  // held at 0: the gain must be sent
      m_context->Forget(static_cast<RisingBuffer*>(this));
    }
    m_rise = Rise::None;
    if (hundredths_db == m_volume && !m_faded) return;
    Begin();
    // During a ramp the fader's level where the mix stands; the ramp's next step goes on from there.
    alSourcef(m_source, AL_GAIN, GainOf(hundredths_db) * FactorAt(m_context->mixed_frames));
    ThrowOnAlError("Setting the volume to " + std::to_string(hundredths_db));
    m_volume = hundredths_db;
    m_faded = false;
  }

  void SetFader(int32_t hundredths_db) override {
    CheckFader(hundredths_db);
    auto lock = m_context->Lock();
    if (hundredths_db == m_fader && !m_ramping) return;
    m_fader = hundredths_db;
    m_ramping = false;
    m_context->Forget(static_cast<RampingBuffer*>(this));
    // A buffer held silent by a stop's fade or its start takes the new level as it
    // comes back.
    if (!m_faded && m_rise == Rise::None) SetGain(GainOf(m_volume) * GainOf(m_fader));
  }

  // Moves the fader to `hundredths_db` along a straight line of the gain over `frames`
  // frames of the mix from the next one mixed; the mixer draws it (RampingBuffer).
  void RampFader(int32_t hundredths_db, int frames) {
    if (m_faded) {
      SetFader(hundredths_db);
      return;
    }
    // One started and not yet let in follows the line from where it is let in, so that
    // a group started with the switch comes in along the crossfade, not at once.
    m_ramp_from = FactorAt(m_context->mixed_frames);
    m_ramp_to = GainOf(hundredths_db);
    m_ramp_start = m_context->mixed_frames;
    m_ramp_frames = std::max(frames, 1);
    m_ramping = true;
    m_fader = hundredths_db;
    m_context->StartRamp(this);
  }

  static void CheckFader(int32_t hundredths_db) {
    if (hundredths_db < kMinVolume || hundredths_db > kMaxVolume)
      throw Failure("Fader level " + std::to_string(hundredths_db) + " is outside " + std::to_string(kMinVolume) +
                    ".." + std::to_string(kMaxVolume) + " hundredths of a decibel.");
  }
  // One step of a ramp: the source's gain alone, its settings untouched.
  void SetGain(float gain) {
    m_context->MakeCurrent();
    alSourcef(m_source, AL_GAIN, gain);
    alGetError();
  }

 private:
  static ALfloat GainOf(int32_t hundredths_db) {
    return static_cast<ALfloat>(hundredths_db == kMinVolume ? 0.0 : std::pow(10.0, hundredths_db / 2000.0));
  }
  // The fader's gain at a frame of the mix: on its ramp's line while it lasts.
  float FactorAt(int64_t frame) const {
    if (!m_ramping) return GainOf(m_fader);
    const double f = std::clamp(static_cast<double>(frame - m_ramp_start) / m_ramp_frames, 0.0, 1.0);
    return static_cast<float>(m_ramp_from + (static_cast<double>(m_ramp_to) - m_ramp_from) * f);
  }
  void RestoreGain() {
    m_context->MakeCurrent();
    alSourcef(m_source, AL_GAIN, GainOf(m_volume) * FactorAt(m_context->mixed_frames));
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
  int32_t m_fader = 0;      // its group's level, on top of the volume (a ramp's target while it lasts)
  bool m_faded = false;     // its gain is held at 0 by a fade, whatever m_volume says
  bool m_volume_set = false;  // a volume was set since it was loaded
  // Started from silence: Waiting until the device has mixed it at gain 0, then Mixed
  // while a loaded buffer waits for its first volume.
  enum class Rise : uint8_t { None, Waiting, Mixed } m_rise = Rise::None;
  // A fader's ramp or a stop's fade under way: the fader's gain goes from m_ramp_from
  // to m_ramp_to over frames m_ramp_start .. m_ramp_start + m_ramp_frames of the mix.
  bool m_ramping = false;
  float m_ramp_from = 0;
  float m_ramp_to = 0;
  int64_t m_ramp_start = 0;
  int m_ramp_frames = 1;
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
  auto lock = m_context->Lock();
  std::vector<OpenAlBuffer*> fading;
  for (AudioBuffer* b : buffers) {
    auto* buffer = dynamic_cast<OpenAlBuffer*>(b);
    if (!buffer || buffer->Context() != m_context.get() || !buffer->Audible()) continue;
    fading.push_back(buffer);
  }
  OpenAlBuffer::FadeOutTogether(fading);
}

void OpenAlDevice::BeginPass() {
  OpenAlContext& c = *m_context;
  if (c.deferring) return;
  // The whole pass between two blocks of a real output's mix: its values are heard
  // together, and a ramp's steps are never held back with them.
  c.mutex.lock();
  c.deferring = true;
  if (!c.defer_updates) return;
  c.MakeCurrent();
  c.defer_updates();
}

void OpenAlDevice::EndPass() {
  OpenAlContext& c = *m_context;
  auto lock = c.Lock();
  c.MakeCurrent();
  if (c.deferring) {
    if (c.defer_updates) c.process_updates();
    c.deferring = false;
    c.mutex.unlock();  // BeginPass's; `lock` still holds it
  }
  // A real output's buffers that its mixer has started and held for a volume come in
  // at the end of the pass that gave them none.
  if (!c.stream || c.rising.empty()) return;
  std::vector<RisingBuffer*> now;
  now.swap(c.rising);
  for (RisingBuffer* b : now)
    if (b->PassEnded()) c.rising.push_back(b);
}

void OpenAlDevice::RampFaders(const std::vector<FaderTarget>& targets, double seconds) {
  OpenAlContext& c = *m_context;
  auto lock = c.Lock();
  EndPass();
  for (const FaderTarget& t : targets) OpenAlBuffer::CheckFader(t.hundredths_db);
  // All of them from the same frame of the mix: the mixer draws the lines as it goes,
  // so the window thread only lays them out.
  const int frames = std::max(1, static_cast<int>(std::lround(c.rate * seconds)));
  for (const FaderTarget& t : targets) {
    auto* buffer = dynamic_cast<OpenAlBuffer*>(t.buffer);
    if (buffer && buffer->Context() == m_context.get())
      buffer->RampFader(t.hundredths_db, frames);
    else if (t.buffer)
      t.buffer->SetFader(t.hundredths_db);
  }
}

int OpenAlDevice::SampleRate() const { return m_context->rate; }

int OpenAlDevice::RefreshRate() const { return m_context->stream ? m_context->stream->refresh : 0; }

void OpenAlDevice::SetOutputTap(std::function<void(const float*, int)> tap) {
  auto lock = m_context->Lock();
  if (m_context->stream) m_context->stream->tap = std::move(tap);
}

namespace {

// A loopback device's context at `sample_rate`, mixing only when asked.
std::shared_ptr<OpenAlContext> OpenLoopbackContext(int sample_rate, OpenAlResampler resampler,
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
  context->rate = sample_rate;
  return context;
}

class OpenAlOutputDevice : public OpenAlDevice {
 public:
  explicit OpenAlOutputDevice(std::shared_ptr<OpenAlContext> context) : OpenAlDevice(std::move(context)) {}
};

}  // namespace

std::unique_ptr<OpenAlDevice> OpenDefaultOpenAlDevice(OpenAlResampler resampler) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) throw Failure("No audio output device could be opened.");
  if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
    alcCloseDevice(device);
    throw Failure("OpenAL cannot bind a mixing context to a thread.");
  }
  // The output plays one stream that is already mixed and limited.
  const ALCint attributes[] = {
      ALC_REFRESH, 100, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, 0};
  std::shared_ptr<OpenAlContext> out = MakeContext(device, false, attributes, resampler, true);
  ALCint rate = 0;
  ALCint refresh = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  if (rate <= 0) rate = 48000;
  refresh = std::max(refresh, 1);
  std::shared_ptr<OpenAlContext> mix = OpenLoopbackContext(rate, resampler, LoopbackOptions{});

  auto stream = std::make_unique<OutputStream>();
  stream->out = out;
  stream->refresh = refresh;
  // 5 ms blocks; a period of the output and three blocks queued: the output takes a
  // period at a time, the thread wakes every 3 ms to top it up, and a thread held up
  // for 15 ms by a busy machine is not heard.
  stream->block_frames = std::max(1, rate / 200);
  stream->ahead_frames = rate / refresh + 3 * stream->block_frames;
  out->MakeCurrent();
  alGetError();
  alGenSources(1, &stream->source);
  stream->buffers.resize(static_cast<size_t>(stream->ahead_frames / stream->block_frames + 4));
  alGenBuffers(static_cast<ALsizei>(stream->buffers.size()), stream->buffers.data());
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) SetUpSource(*out, stream->source);
  alGetError();
  out->set_thread_context(nullptr);
  if (error != AL_NO_ERROR) {
    stream->buffers.clear();
    throw Failure("The audio output refused a stream.");
  }
  OutputStream* feeding = stream.get();
  OpenAlContext* mixing = mix.get();
  mix->stream = std::move(stream);
  feeding->thread = std::thread([feeding, mixing] { feeding->Run(*mixing); });
  return std::make_unique<OpenAlOutputDevice>(std::move(mix));
}

AudioDeviceFactory OpenAlDefaultDeviceFactory() {
  return []() -> std::unique_ptr<AudioDevice> { return OpenDefaultOpenAlDevice(); };
}

std::unique_ptr<OpenAlLoopbackDevice> OpenAlLoopbackDevice::Open(int sample_rate, OpenAlResampler resampler,
                                                                 LoopbackOptions options) {
  return std::unique_ptr<OpenAlLoopbackDevice>(
      new OpenAlLoopbackDevice(OpenLoopbackContext(sample_rate, resampler, options)));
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
  auto lock = m_context->Lock();
  m_context->Mix(out, frames);
}

std::vector<float> OpenAlLoopbackDevice::Render(int frames) {
  std::vector<float> out(frames > 0 ? static_cast<size_t>(frames) * 2 : 0);
  Render(out.data(), frames);
  return out;
}

}  // namespace vornak
