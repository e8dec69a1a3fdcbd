#include "backends/sweep_render.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/sound_bank.h"
#include "backends/loudness_meter.h"
#include "backends/openal_device.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"

namespace vornak {
namespace {

// Passes mixed between two meetings of the threads (and progress reports): two seconds
// of audio, a few milliseconds of work, so that the meetings cost next to nothing.
constexpr int64_t kChunkPasses = 200;

// The bank's messages, kept for the failure that a render throws instead.
class QuietHost : public Host {
 public:
  void ShowMessage(const std::string& text, Icon, const std::string&) override { last = text; }
  [[noreturn]] void EndProgram(int) override { throw Failure(last); }
  void PumpEvents() override {}
  int32_t TickCount() override { return 0; }
  std::string last;
};

// The loopback device as the bank sees it, remembering the buffer it made last (so the
// render can start the slots it mixes and no others) and why a load failed.
class TrackingDevice : public AudioDevice {
 public:
  explicit TrackingDevice(OpenAlLoopbackDevice& device) : m_device(device) {}
  std::unique_ptr<AudioBuffer> CreateBufferFromFile(const std::string& path) override {
    last_made = nullptr;
    try {
      auto buffer = m_device.CreateBufferFromFile(path);
      last_made = buffer.get();
      return buffer;
    } catch (const Failure& failure) {
      last_failure = failure.what();
      throw;
    }
  }
  void FadeOut(const std::vector<AudioBuffer*>& buffers) override { m_device.FadeOut(buffers); }

  AudioBuffer* last_made = nullptr;
  std::string last_failure;

 private:
  OpenAlLoopbackDevice& m_device;
};

// Hands a pass's values to the bank as a mixing pass does: slots 0..6 in order, each
// rate before its volume; a slot the bank holds no buffer for is left alone by the bank.
// Throws Failure where the bank refuses a value.
void ApplyPass(SoundBank& bank, const PlannedPass& pass) {
  for (int slot = 0; slot < kPlanSlots; ++slot) {
    const PlannedSlot& s = pass[static_cast<size_t>(slot)];
    if (s.left_alone) continue;
    const auto bank_slot = static_cast<int16_t>(slot);
    if (s.pitched) bank.SetSlotFrequency(bank_slot, s.frequency);
    bank.SetSlotVolume(bank_slot, s.volume);
  }
}

// Throws Failure for a plan that describes no sweep a device can play.
void CheckPlan(const RenderPlan& plan, bool to_file) {
  if (plan.passes <= 0 || plan.frames <= 0 || plan.steps.empty() || plan.steps.front().first_pass != 0 ||
      plan.PassStart(plan.passes - 1) >= plan.frames || plan.PassStart(plan.passes) < plan.frames)
    throw Failure("A render plan needs passes covering its frames, the first from pass 0.");
  for (size_t i = 1; i < plan.steps.size(); ++i)
    if (plan.steps[i].first_pass <= plan.steps[i - 1].first_pass || plan.steps[i].first_pass >= plan.passes)
      throw Failure("The steps of a render plan must start at ascending passes inside it.");
  if (plan.rate <= 0) throw Failure("A render plan needs a sample rate.");
  if (to_file && plan.out_path.empty()) throw Failure("A render needs a file to write.");
}

// One loopback device with its bank: some of the slots, mixed on a thread of its own.
struct Part {
  std::unique_ptr<OpenAlLoopbackDevice> device;
  TrackingDevice* tracking = nullptr;
  QuietHost host;
  std::unique_ptr<SoundBank> bank;
  std::array<std::vector<float>, 2> out;  // two chunks, interleaved stereo: one mixed while the other is summed
  std::exception_ptr failure;
  std::vector<SlotLeftOut> left_out;

  // Opens the device and loads its slots; starts those in `playing`. A slot in `playing`
  // that it cannot load throws a Failure that says why; any other is left out, unloaded,
  // as the slider preview goes on without it.
  void SetUp(const RenderPlan& plan, const std::vector<int>& slots, const std::vector<int>& playing) {
    device = OpenAlLoopbackDevice::Open(plan.rate, kDefaultResampler, {.limiter = plan.limiter, .thread_bound = true});
    bank = std::make_unique<SoundBank>(host, [this]() -> std::unique_ptr<AudioDevice> {
      auto t = std::make_unique<TrackingDevice>(*device);
      tracking = t.get();
      return t;
    });
    bank->InitSoundBank();
    std::vector<AudioBuffer*> started;
    for (int slot : slots) {
      const std::string& path = plan.sound_paths[static_cast<size_t>(slot)];
      tracking->last_failure.clear();
      bank->LoadSlot(path, static_cast<int16_t>(slot));
      const bool plays = std::find(playing.begin(), playing.end(), slot) != playing.end();
      if (!bank->SlotLoaded(static_cast<int16_t>(slot))) {
        const std::string why = tracking->last_failure.empty() ? path : tracking->last_failure;
        if (plays) throw Failure(host.last + " " + why);
        left_out.push_back({slot, why});
        continue;
      }
      if (plays) started.push_back(tracking->last_made);
    }
    for (AudioBuffer* buffer : started) buffer->Play(true);
  }

  // Mixes the passes [first, last) into out[which], which starts at the first one's frame.
  void Mix(const RenderPlan& plan, int64_t first, int64_t last, int which) {
    const int64_t chunk_start = plan.PassStart(first);
    std::vector<float>& buffer = out[which];
    buffer.assign(static_cast<size_t>(2 * (plan.PassEnd(last - 1) - chunk_start)), 0.0f);
    // The step that holds `first`: the last one starting at or before it.
    auto step = std::upper_bound(plan.steps.begin(), plan.steps.end(), first,
                                 [](int64_t pass, const RenderStep& s) { return pass < s.first_pass; });
    --step;
    for (int64_t pass = first; pass < last; ++pass) {
      if (std::next(step) != plan.steps.end() && std::next(step)->first_pass <= pass) ++step;
      // Every pass hands the bank its values again, as the slider preview's passes do.
      ApplyPass(*bank, step->values);
      const int64_t from = plan.PassStart(pass);
      device->Render(buffer.data() + 2 * (from - chunk_start), static_cast<int>(plan.PassEnd(pass) - from));
    }
  }

  ~Part() {
    bank.reset();  // the buffers go before the device they were made on
  }
};

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// The WAV file under a hidden temporary name beside the target (OutputFile); removed
// unless kept.
class TemporaryWav {
 public:
  TemporaryWav(const std::string& target, int rate, RenderContainer container) : m_target(target), m_out(target) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = RenderFileFormat(container);
    // The descriptor stays the OutputFile's, and with it the lock (on Windows the handle that
    // shares no deletion) that marks the render alive.
    m_file.reset(sf_open_fd(m_out.Descriptor(), SFM_WRITE, &info, SF_FALSE));
    if (!m_file) throw Failure("Cannot write " + target + ": " + sf_strerror(nullptr));
  }

  void Write(const std::vector<int16_t>& frames) {
    const auto count = static_cast<sf_count_t>(frames.size() / 2);
    if (sf_writef_short(m_file.get(), frames.data(), count) != count)
      throw Failure("Cannot write " + m_target + ": " + sf_strerror(m_file.get()));
  }

  // Completes the file and renames it over the target.
  void Keep() {
    if (sf_close(m_file.release()) != 0) throw Failure("Cannot write " + m_target + ".");
    m_out.Commit();
  }

 private:
  std::string m_target;
  OutputFile m_out;  // before the file written through it, which goes first
  std::unique_ptr<SNDFILE, SndFileCloser> m_file;
};

// Makes the summed mix 16-bit and notes its peaks and the samples it clips: those whose
// nearest 16-bit code lies beyond the largest one, either side.
void ToPcm16(const std::vector<float>& mix, std::vector<int16_t>& pcm, RenderReport& report) {
  pcm.resize(mix.size());
  float mix_peak = report.mix_peak, clip_steps = 0;
  int32_t peak = report.peak;
  int64_t clipped = 0;
  for (size_t n = 0; n < mix.size(); ++n) {
    const float code = std::nearbyint(mix[n] * 32768.0f);
    const float held = std::clamp(code, -32768.0f, 32767.0f);
    const auto s = static_cast<int16_t>(held);
    pcm[n] = s;
    mix_peak = std::max(mix_peak, std::abs(mix[n]));
    peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    clipped += held != code;
    clip_steps = std::max(clip_steps, std::abs(code - held));
  }
  report.mix_peak = mix_peak;
  report.peak = peak;
  report.clipped += clipped;
  report.clip_steps = std::max(report.clip_steps, static_cast<int64_t>(clip_steps));
}

}  // namespace

namespace {

// Starts `body` on a thread of `workers`; false when the system refuses one.
template <class Body>
bool TryToStart(std::vector<std::thread>& workers, Body&& body) {
  try {
    workers.emplace_back(std::forward<Body>(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

int RenderFileFormat(RenderContainer container) {
  return (container == RenderContainer::Rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

int RenderThreads(int requested, int slots_heard) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int wanted = requested > 0 ? requested : cores;
  return std::max(1, std::min(wanted, slots_heard));
}

namespace {

// Renders the plan; `write` takes each chunk's 16-bit frames in order and `keep` runs
// once the last is written, unless cancelled.
RenderReport RenderChunks(const RenderPlan& plan, const std::function<bool(double)>& progress,
                          const std::function<void(const std::vector<int16_t>&)>& write,
                          const std::function<void()>& keep) {
  const std::array<bool, kPlanSlots>& heard = plan.heard;
  std::vector<int> heard_slots;
  for (int slot = 0; slot < kPlanSlots; ++slot)
    if (heard[slot]) heard_slots.push_back(slot);
  // The limiter acts on the whole mix, so one device mixes it all.
  const int threads = plan.limiter ? 1 : RenderThreads(plan.threads, static_cast<int>(heard_slots.size()));
  // Heard slots shared out in turn; the silent ones sit stopped in the first bank, so
  // that the bank still refuses what it would refuse for them.
  std::vector<std::vector<int>> slots_of(threads), playing_of(threads);
  for (int slot = 0, next = 0; slot < kPlanSlots; ++slot) {
    const int part = heard[slot] ? next++ % threads : 0;
    slots_of[part].push_back(slot);
    if (heard[slot]) playing_of[part].push_back(slot);
  }

  LoudnessMeter meter(2, plan.rate);
  RenderReport report;
  report.container = plan.container;
  report.limiter = plan.limiter;
  report.frames = plan.frames;
  const int64_t frames = plan.frames;
  const int64_t passes = plan.passes;
  const int64_t chunks = (passes + kChunkPasses - 1) / kChunkPasses;

  // Each part runs on its own thread from opening its device to closing it (opening
  // one costs milliseconds of fresh memory, which threads fault in side by side). All
  // meet at the barrier after the set-up and after each chunk; this thread sums the
  // chunk just mixed while the parts mix the next one.
  std::vector<Part> parts(static_cast<size_t>(threads));
  std::atomic<bool> stop{false};
  std::barrier meet(threads + 1);
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads));
  const auto finish = [&] {
    if (stop) meet.arrive_and_drop();
    for (auto& worker : workers) worker.join();
    for (auto& part : parts)
      if (part.failure) std::rethrow_exception(part.failure);
  };
  for (int i = 0; i < threads; ++i) {
    if (!TryToStart(workers, [&, i] {
      Part& part = parts[static_cast<size_t>(i)];
      try {
        part.SetUp(plan, slots_of[i], playing_of[i]);
      } catch (const std::exception&) {
        part.failure = std::current_exception();
        stop = true;
      }
      meet.arrive_and_wait();
      for (int64_t chunk = 0; chunk < chunks && !stop; ++chunk) {
        try {
          part.Mix(plan, chunk * kChunkPasses, std::min(passes, (chunk + 1) * kChunkPasses),
                   static_cast<int>(chunk % 2));
        } catch (const Failure& refused) {
          // The bank refused a value, as it would end the slider preview.
          part.failure = std::make_exception_ptr(RenderRefused(refused.what()));
          stop = true;
        } catch (const std::exception&) {
          part.failure = std::current_exception();
          stop = true;
        }
        meet.arrive_and_wait();
      }
      if (stop) meet.arrive_and_drop();
      part.bank.reset();  // closed on this thread too: the buffers, then the device
      part.device.reset();
      OpenAlLoopbackDevice::LeaveThread();
    })) {
      // The system gave no more threads (a limit on a user's processes): those started
      // meet without the rest, see the stop and end; the render ends with the reason.
      stop = true;
      for (int missing = i; missing < threads; ++missing) meet.arrive_and_drop();
      finish();
      throw Failure("The render could not start its " + std::to_string(threads) +
                    " mixing threads (the system refused thread " + std::to_string(i + 1) +
                    "). Fewer threads may do: --threads 1 mixes every slot on one.");
    }
  }

  meet.arrive_and_wait();
  std::vector<float> sum;
  std::vector<int16_t> pcm;
  std::vector<float> written;
  for (int64_t chunk = 0; chunk < chunks && !stop; ++chunk) {
    meet.arrive_and_wait();
    if (stop) break;
    const int which = static_cast<int>(chunk % 2);
    sum = parts[0].out[which];
    for (size_t i = 1; i < parts.size(); ++i) {
      const std::vector<float>& more = parts[i].out[which];
      for (size_t n = 0; n < sum.size(); ++n) sum[n] += more[n];
    }
    ToPcm16(sum, pcm, report);
    // What the file holds, clipping included, is what is measured.
    written.resize(pcm.size());
    for (size_t n = 0; n < pcm.size(); ++n) written[n] = static_cast<float>(pcm[n]) / 32768.0f;
    try {
      meter.Add(written.data(), written.size() / 2);
      write(pcm);
    } catch (const Failure&) {
      stop = true;
      finish();
      throw;
    }
    const int64_t done = std::min(plan.PassStart((chunk + 1) * kChunkPasses), frames);
    if (progress && !progress(static_cast<double>(done) / static_cast<double>(frames))) stop = true;
  }
  const bool cancelled = stop;
  finish();
  if (cancelled) return report;
  keep();
  report.written = true;
  report.loudness_lufs = meter.Lufs();
  for (const Part& part : parts)
    report.left_out.insert(report.left_out.end(), part.left_out.begin(), part.left_out.end());
  std::sort(report.left_out.begin(), report.left_out.end(),
            [](const SlotLeftOut& a, const SlotLeftOut& b) { return a.slot < b.slot; });
  return report;
}

}  // namespace

RenderReport RenderSweep(const RenderPlan& plan, const std::function<bool(double)>& progress) {
  CheckPlan(plan, true);
  TemporaryWav file(plan.out_path, plan.rate, plan.container);
  return RenderChunks(
      plan, progress, [&](const std::vector<int16_t>& pcm) { file.Write(pcm); }, [&] { file.Keep(); });
}

double SweepLoudness(const RenderPlan& plan) {
  CheckPlan(plan, false);
  return RenderChunks(
             plan, {}, [](const std::vector<int16_t>&) {}, [] {})
      .loudness_lufs;
}

}  // namespace vornak
