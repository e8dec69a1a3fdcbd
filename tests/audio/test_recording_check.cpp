// The facts a recording check gives, on recordings made to show each one.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/recording_check.h"
#include "backends/recording_file.h"
#include "listen.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace vornak {
namespace {

constexpr int kRate = 22050;

// `cycles` of a sine over one second of mono at `amplitude`, offset by `dc`, clipped to
// full scale, with a dull hiss when `hiss` is set (filtered twice round the loop so that
// it loops too).
std::vector<float> Loop(double cycles, double amplitude, double dc = 0, double hiss = 0) {
  std::vector<double> noise(kRate, 0.0);
  if (hiss > 0) {
    uint64_t state = 7;
    std::vector<double> white(kRate);
    for (double& w : white) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      w = static_cast<double>(state >> 11) * 0x1.0p-53 * 2 - 1;
    }
    const double a = std::exp(-2 * std::numbers::pi * 3000 / kRate);
    double y = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < kRate; ++i) noise[i] = y = (1 - a) * white[i] + a * y;
  }
  std::vector<float> x(kRate);
  for (int n = 0; n < kRate; ++n) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * cycles * n / kRate) + dc + hiss * noise[n];
    x[n] = static_cast<float>(std::clamp(v, -1.0, 1.0));
  }
  return x;
}

TEST(RecordingCheck, FlagsOnlyWhatWouldBeHeard) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    bool seam_clicks, clips;
    double peak_dbfs, dc;
  };
  std::vector<float> one_peak = Loop(100, 0.5);
  one_peak[5000] = 1.0f;  // normalised to one full-scale sample: not a clip
  const Case cases[] = {
      {"seamless sine", Loop(440, 0.5), false, false, -6.02, 0},
      {"seamless sine under hiss", Loop(220, 0.4, 0, 0.1), false, false, NAN, 0},
      {"a quarter period left over: the seam jumps", Loop(440.25, 0.5), true, false, -6.02, 0},
      {"a low tone's seam jumps by a tenth", Loop(55.05, 0.5), true, false, -6.02, 0},
      {"clipped at full scale", Loop(440, 1.5), false, true, 0.0, 0},
      {"a DC offset is a figure, not a flag", Loop(440, 0.5, 0.1), false, false, 20 * std::log10(0.6), 0.1},
      {"one sample at full scale", one_peak, false, false, 0.0, 0},
      {"silence", std::vector<float>(kRate, 0.0f), false, false, -INFINITY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingCheck check = CheckRecording(c.samples, 1, kRate);
    EXPECT_EQ(check.SeamClicks(), c.seam_clicks) << "seam ratio " << check.seam_ratio;
    EXPECT_EQ(check.Clips(), c.clips) << check.full_scale_samples << " at full scale";
    if (!std::isnan(c.peak_dbfs)) {
      if (std::isinf(c.peak_dbfs))
        EXPECT_TRUE(std::isinf(check.PeakDbfs()) && check.PeakDbfs() < 0);
      else
        EXPECT_NEAR(check.PeakDbfs(), c.peak_dbfs, 0.05);
    }
    EXPECT_NEAR(check.dc_offset, c.dc, 1e-3);
    EXPECT_EQ(check.frames, kRate);
    EXPECT_DOUBLE_EQ(check.Seconds(), 1.0);
    if (!c.seam_clicks) {
      EXPECT_LE(check.seam_ratio, 1.0);
    }
    if (c.clips) {
      EXPECT_GT(check.full_scale_samples, 1000);
    }
  }
}

TEST(RecordingCheck, StereoTakesTheWorseChannelAndTheSummarySaysSo) {
  const std::vector<float> left = Loop(440, 0.5), right = Loop(440.25, 0.25, -0.02);
  std::vector<float> stereo;
  for (int n = 0; n < kRate; ++n) {
    stereo.push_back(left[n]);
    stereo.push_back(right[n]);
  }
  const RecordingCheck check = CheckRecording(stereo, 2, kRate);
  EXPECT_TRUE(check.SeamClicks());
  EXPECT_NEAR(check.dc_offset, -0.02, 1e-3);
  EXPECT_EQ(check.frames, kRate);
  const std::string line = RecordingCheckSummary(check);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  for (const char* part : {"22050 Hz", "stereo", "1.000 s", "peak -6.0 dBFS", "DC offset -", "seam clicks"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
  EXPECT_EQ(line.find("clips"), std::string::npos) << line;
  EXPECT_EQ(RecordingCheckFlags(check), "seam clicks");
}

// From a file as the bank reads it: a 16-bit recording's flat top at 32767 is full scale.
TEST(RecordingCheckFile, ReadsTheRecordingAsTheBankDoes) {
  test::TempDir dir;
  const std::string clipped = test::WriteWav(dir, "clipped.wav", 44100, 2, wav::Encoding::Pcm16, 44100, [](int n, int) {
    return std::clamp(1.4 * std::sin(2 * std::numbers::pi * 441 * n / 44100), -1.0, 1.0);
  });
  const RecordingCheck check = CheckRecordingFile(clipped);
  EXPECT_EQ(check.rate, 44100);
  EXPECT_EQ(check.channels, 2);
  EXPECT_EQ(check.frames, 44100);
  EXPECT_TRUE(check.Clips());
  EXPECT_FALSE(check.SeamClicks());
  EXPECT_EQ(RecordingCheckFlags(check), "clips");

  try {
    CheckRecordingFile(dir.Path() + "/missing.wav");
    ADD_FAILURE() << "a missing file was checked";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("missing.wav"), std::string::npos);
  }
}

}  // namespace
}  // namespace vornak
