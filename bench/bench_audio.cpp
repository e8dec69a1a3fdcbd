// Sound bank over OpenAL Soft: the resamplers compared (aliasing, distortion, CPU),
// the latency of a rate or volume change, and the render speed of seven looping slots.
// Run: build/bench/bench_audio   (ALSOFT_DRIVERS=null to also open the real device path)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "backends/openal_device.h"
#include "platform/failure.h"
#include "platform/host.h"
#include "wav_writer.h"

using namespace vornak;

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

class SilentHost : public Host {
 public:
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  [[noreturn]] void EndProgram(int) override { std::exit(1); }
  void PumpEvents() override {}
  int32_t TickCount() override { return 0; }
};

std::string g_dir;

// A one-second mono float recording of a sine (whole cycles, so it loops cleanly).
std::string WriteSine(const std::string& name, int rate, double hz, double amplitude = 0.5) {
  const std::string path = g_dir + "/" + name;
  wav::Save(path, wav::Recording(wav::Encoding::Float32, 1, rate, wav::Sine(rate, hz, rate, amplitude)));
  return path;
}

std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> left(stereo.size() / 2);
  for (size_t n = 0; n < left.size(); ++n) left[n] = stereo[2 * n];
  return left;
}

// Least-squares fit of a sine at `hz`; returns the RMS of what is left, sets the amplitude.
double FitResidual(const std::vector<float>& x, double hz, double* amplitude) {
  const double w = 2 * kPi * hz / kRate;
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double s = std::sin(w * n), c = std::cos(w * n);
    ss += s * s, cc += c * c, sc += s * c, xs += x[n] * s, xc += x[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  *amplitude = std::hypot(a, b);
  double r = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double e = x[n] - a * std::sin(w * n) - b * std::cos(w * n);
    r += e * e;
  }
  return std::sqrt(r / x.size());
}

// THD+N in dB of a tone near `hz` (OpenAL Soft's fixed-point step moves it slightly).
double ThdN(const std::vector<float>& x, double hz) {
  double best = 1e9, best_hz = hz, lo = hz * 0.99, hi = hz * 1.01, amplitude = 0;
  for (int pass = 0; pass < 4; ++pass) {
    const double step = (hi - lo) / 40;
    for (double f = lo; f <= hi; f += step) {
      const double r = FitResidual(x, f, &amplitude);
      if (r < best) best = r, best_hz = f;
    }
    lo = best_hz - step, hi = best_hz + step;
  }
  const double r = FitResidual(x, best_hz, &amplitude);
  return 20 * std::log10(r / (amplitude / std::sqrt(2.0)));
}

double RmsDb(const std::vector<float>& x, double reference_rms) {
  double r = 0;
  for (float v : x) r += double(v) * v;
  return 20 * std::log10(std::max(1e-12, std::sqrt(r / x.size())) / reference_rms);
}

// Renders one tone of a 22050 Hz recording played at `hz`; the left channel after a settle.
std::vector<float> RenderTone(OpenAlResampler resampler, double tone, int hz) {
  const std::string path = WriteSine("tone.wav", 22050, tone);
  auto device = OpenAlLoopbackDevice::Open(kRate, resampler);
  auto buffer = device->CreateBufferFromFile(path);
  buffer->SetFrequency(hz);
  buffer->Play(true);
  device->Render(4800);
  return Left(device->Render(16384));
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Bank {
  SilentHost host;
  OpenAlLoopbackDevice* device = nullptr;
  std::unique_ptr<SoundBank> bank;
};

// Seven looping slots: 22050 Hz recordings of different tones, as the previews load them.
std::unique_ptr<Bank> SevenSlots(OpenAlResampler resampler) {
  auto b = std::make_unique<Bank>();
  b->bank = std::make_unique<SoundBank>(b->host, [&b = *b, resampler]() -> std::unique_ptr<AudioDevice> {
    auto d = OpenAlLoopbackDevice::Open(kRate, resampler);
    b.device = d.get();
    return d;
  });
  b->bank->InitSoundBank();
  for (int16_t slot = 0; slot < 7; ++slot) {
    b->bank->LoadSlot(WriteSine("slot" + std::to_string(slot) + ".wav", 22050, 150.0 * (slot + 1), 0.1), slot);
  }
  b->bank->PlayAll(true);
  return b;
}

// Seconds of seven-slot audio mixed per CPU second, with a preview-like update of every
// slot's rate and volume before each 10 ms block.
double RenderSpeed(OpenAlResampler resampler) {
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    auto b = SevenSlots(resampler);
    constexpr int kBlock = kRate / 100, kBlocks = 1000;  // 10 s
    std::vector<float> out(2 * kBlock);
    const double start = CpuSeconds();
    for (int i = 0; i < kBlocks; ++i) {
      for (int16_t slot = 0; slot < 7; ++slot) {
        b->bank->SetSlotFrequency(slot, 20000 + (i * 61 + slot * 9000) % 60000);
        b->bank->SetSlotVolume(slot, -((i * 7 + slot * 300) % 3000));
      }
      b->device->Render(out.data(), kBlock);
    }
    runs.push_back(kBlocks * double(kBlock) / kRate / (CpuSeconds() - start));
  }
  return Median(runs);
}

struct Latency {
  int first_change;  // frames from the call to the first output sample that differs
};

// Renders `chunk`-frame blocks from the same start twice, once with the call made after
// `lead` frames; the two are bit-identical up to where the call is heard.
template <typename Call>
Latency MeasureLatency(int chunk, Call call) {
  const int lead = (4800 + chunk - 1) / chunk * chunk, after = 4800;
  std::vector<float> plain, changed;
  for (int pass = 0; pass < 2; ++pass) {
    auto b = SevenSlots(kDefaultResampler);
    std::vector<float>& out = pass ? changed : plain;
    for (int done = 0; done < lead + after; done += chunk) {
      if (pass == 1 && done == lead) call(*b->bank);
      const std::vector<float> block = b->device->Render(chunk);
      out.insert(out.end(), block.begin(), block.end());
    }
  }
  Latency l{-1};
  for (size_t n = lead; n < plain.size() / 2; ++n) {
    if (plain[2 * n] != changed[2 * n]) {
      l.first_change = static_cast<int>(n) - lead;
      break;
    }
  }
  return l;
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornak-bench-audio";
  std::filesystem::create_directories(dir);
  g_dir = dir.string();

  std::printf("== Resamplers (recording 22050 Hz, output %d Hz, amplitude 0.5)\n", kRate);
  std::printf("%-16s %12s %12s %12s %14s %12s\n", "resampler", "2k x1 THD+N", "2k x4 THD+N", "5k x1 THD+N",
              "9k x4 alias", "7 slots CPU");
  for (OpenAlResampler r :
       {OpenAlResampler::Linear, OpenAlResampler::Cubic, OpenAlResampler::Sinc12, OpenAlResampler::Sinc24}) {
    const double thd_2k = ThdN(RenderTone(r, 2000, 22050), 2000);
    const double thd_2k_x4 = ThdN(RenderTone(r, 2000, 88200), 8000);
    const double thd_5k = ThdN(RenderTone(r, 5000, 22050), 5000);
    // 9 kHz pitched x4 is 36 kHz, above the output's Nyquist: ideally nothing comes out.
    const double alias = RmsDb(RenderTone(r, 9000, 88200), 0.5 / std::sqrt(2.0));
    std::printf("%-16s %9.1f dB %9.1f dB %9.1f dB %11.1f dB %9.0fx RT%s\n", ResamplerName(r), thd_2k, thd_2k_x4, thd_5k,
                alias, RenderSpeed(r), r == kDefaultResampler ? "  (chosen)" : "");
  }

  std::printf("\n== Render speed (seven looping slots, rates and volumes set every 10 ms)\n");
  const double speed = RenderSpeed(kDefaultResampler);
  std::printf("%s: %.0f s of audio per CPU second (median of 5; real time is 1)\n", ResamplerName(kDefaultResampler),
              speed);
  // Machine-readable lines for scripts/bench.sh: measure, value, unit, reference, its value, runs.
  std::printf("BENCH\trender speed, seven slots (%s)\t%.1f\tx real time\treal time\t1\t5\n",
              ResamplerName(kDefaultResampler), speed);

  std::printf("\n== Control latency on the loopback device (%d Hz), frames from the call\n", kRate);
  std::printf("%-10s %22s %22s\n", "block", "SetSlotFrequency", "SetSlotVolume -600");
  for (int chunk : {64, 480, 1024}) {
    const Latency f = MeasureLatency(chunk, [](SoundBank& bank) { bank.SetSlotFrequency(3, 30000); });
    const Latency v = MeasureLatency(chunk, [](SoundBank& bank) { bank.SetSlotVolume(3, -600); });
    std::printf("%-10d %22d %22d\n", chunk, f.first_change, v.first_change);
    if (chunk == 480) {
      // Against the output limiter's 1 ms look-ahead, the least any change can take.
      std::printf(
          "BENCH\tcontrol latency, SetSlotFrequency (480-frame blocks)\t%d\tframes\tlimiter look-ahead\t%d\t1\n",
          f.first_change, kRate / 1000);
      std::printf("BENCH\tcontrol latency, SetSlotVolume (480-frame blocks)\t%d\tframes\tlimiter look-ahead\t%d\t1\n",
                  v.first_change, kRate / 1000);
    }
  }
  std::printf("(a change made between two render calls is heard at the start of the next one, delayed by\n"
              " the output limiter's look-ahead; a gain change ramps over that whole render call)\n");

  std::unique_ptr<OpenAlDevice> real;
  std::string why_none;
  try {
    real = OpenDefaultOpenAlDevice();
  } catch (const Failure& failure) {
    why_none = failure.what();
  }
  if (real) {
    const int rate = real->SampleRate(), refresh = real->RefreshRate();
    std::printf("\n== Default output device: %d Hz, %d mixing updates per second (asked for 100)\n", rate, refresh);
    if (refresh > 0) {
      // The feeding thread mixes 5 ms blocks and keeps a period and three blocks queued.
      const int queued = rate / refresh + 4 * (rate / 200);
      std::printf("a call is mixed into the next 5 ms block, queued behind a period and three blocks:\n"
                  "heard within %d + up to %d frames (%.1f ms at worst), plus what the sound server has queued\n",
                  rate / 1000, queued, 1000.0 * (rate / 1000 + queued) / rate);
    }
  } else {
    std::printf("\n== Default output device: none could be opened: %s (try ALSOFT_DRIVERS=null)\n", why_none.c_str());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
