// A tuned recording, rendered through the real loopback mixer at the engine speed it was
// tuned for, plays that speed's firing frequency; played unpitched (at the file's own
// rate), it keeps the recording's own pitch. The original is never changed.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/recording_prep.h"
#include "same_path.h"
#include "backends/recording_prep_file.h"
#include "backends/sweep_render.h"
#include "editor/render.h"
#include "engine_synth.h"
#include "listen.h"
#include "loader/catalog.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

// The render's rate: OpenAL Soft steps through a recording in 1/4096 of a sample, which
// moves a pitch by up to half a step; at a low output rate a step is many of those.
constexpr int kRenderRate = 8000;

std::vector<float> ReadLeft(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> stereo(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(file, stereo.data(), info.frames);
  sf_close(file);
  return test::Channel(stereo, 0);
}

// The frequency of the strongest component within 2 % of `hz`, to a small fraction of a cent.
double MeasuredHz(const std::vector<float>& x, double hz) {
  double lo = hz * 0.98, hi = hz * 1.02, best = hz, best_amplitude = -1;
  for (int pass = 0; pass < 7; ++pass) {
    const double step = (hi - lo) / 24;
    for (double f = lo; f <= hi + step / 2; f += step) {
      const double a = test::AmplitudeAt(x, f, kRenderRate);
      if (a > best_amplitude) best_amplitude = a, best = f;
    }
    lo = best - step, hi = best + step;
  }
  return best;
}

double Cents(double hz, double reference) { return 1200 * std::log2(hz / reference); }

TEST(TunedRenderTest, ATunedRecordingPlaysItsFiringAtTheSpeedsOwnFrequencyWithinACent) {
  const struct {
    const char* name;
    double rpm;
    int cylinders;
    int rate;
    wav::Encoding encoding;
  } cases[] = {
      {"twin_idle_48k_pcm16", 1200, 2, 48000, wav::Encoding::Pcm16},
      {"four_44k_float", 3000, 4, 44100, wav::Encoding::Float32},
      {"eight_96k_pcm24", 7200, 8, 96000, wav::Encoding::Pcm24},
      {"twelve_22k_pcm16", 13000, 12, 22050, wav::Encoding::Pcm16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::EngineSynth synth;
    synth.rpm = c.rpm;
    synth.cylinders = c.cylinders;
    synth.rate = c.rate;
    synth.noise_db = 30;
    const std::vector<float> samples = synth.Samples();
    const std::string original =
        dir.Write("engine.wav", wav::Recording(c.encoding, 1, c.rate, std::vector<double>(samples.begin(), samples.end())));
    const std::string before = dir.Read("engine.wav");

    const TunedRecording tuned = TuneRecordingFile(original, TunedFileName(original), c.cylinders);
    EXPECT_TRUE(test::SamePath(tuned.out_path, dir.Path() + "/engine-tuned.wav"));
    EXPECT_EQ(dir.Read("engine.wav"), before);
    ASSERT_TRUE(tuned.speed.rpm);
    EXPECT_NEAR(tuned.rpm, c.rpm, c.rpm * 0.001);
    EXPECT_EQ(tuned.to_rate, TunedRate(tuned.rpm));
    EXPECT_NEAR(static_cast<double>(tuned.frames), samples.size() * tuned.to_rate / double(c.rate), 1.0);
    SF_INFO info{};
    SNDFILE* file = sf_open(tuned.out_path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    sf_close(file);
    EXPECT_EQ(info.samplerate, tuned.to_rate);
    EXPECT_EQ(info.frames, tuned.frames);

    // Slot 2 pitched (type 2) at the speed it was tuned for, then unpitched (type 1).
    const int16_t rpm = static_cast<int16_t>(std::lround(tuned.rpm));
    for (const int16_t type : {2, 1}) {
      SCOPED_TRACE(type == 2 ? "pitched" : "at the file's own rate");
      RenderRequest request;
      request.gains = BuiltInCrossfadeTable();
      for (int slot = 0; slot < kSlotCount; ++slot) {
        request.params[slot] = {0, 500, 16000, 100};
        request.sound_paths[slot] = tuned.out_path;
      }
      request.params[2][kType] = type;
      request.from_rpm = request.to_rpm = rpm;
      request.seconds = 2.0;
      request.rate = kRenderRate;
      request.out_path = dir.Path() + "/render.wav";
      ASSERT_NO_THROW(RenderSweep(PlanRender(request)));
      const std::vector<float> all = ReadLeft(request.out_path);
      ASSERT_GT(all.size(), static_cast<size_t>(kRenderRate));
      const std::vector<float> heard(all.begin() + kRenderRate / 10, all.end());  // past the filter's start
      // Pitched: the firing of the speed the render plays; unpitched: the recording's own.
      const double expected = type == 2 ? FiringHzAtRpm(rpm, c.cylinders) : synth.FiringHz();
      const int harmonic = 3 * expected < kRenderRate * 0.4 ? 3 : 1;
      const double measured = MeasuredHz(heard, harmonic * expected) / harmonic;
      EXPECT_LT(std::fabs(Cents(measured, expected)), 1.0) << measured << " Hz for " << expected << " Hz";
    }
  }
}

}  // namespace
}  // namespace vornak
