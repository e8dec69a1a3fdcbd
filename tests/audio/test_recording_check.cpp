// The facts a recording check gives, on recordings made to show each one.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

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

// Samples that no integer format can hold (beyond full scale) or that are no level at
// all (NaN, infinities) are counted and flagged, each side and in either channel; the
// peak is the largest finite one as stored; everything measured of the sound as it
// plays (DC offset, seam) is what the same loop with its damaged samples at 0 gives.
TEST(RecordingCheck, CountsAndFlagsSamplesBeyondFullScaleAndNotFinite) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, float>> put;  // frame (of the left channel), value
    int64_t over_range, damaged_level, not_finite;
    double peak, played_peak;
    const char* flags;
  };
  const Case cases[] = {
      {"+100.0", {{5000, 100.0f}}, 1, 1, 0, 100, 0.5, "beyond full scale"},
      {"-100.0 and 1e30", {{5000, -100.0f}, {7000, 1e30f}}, 2, 2, 0, 1e30, 0.5, "beyond full scale"},
      {"+2.0 plays at its level", {{5000, 2.0f}}, 1, 0, 0, 2, 2, "beyond full scale"},
      {"-64.0 is the last level that plays", {{5000, -64.0f}}, 1, 0, 0, 64, 64, "beyond full scale"},
      {"exactly full scale is not beyond it", {{5000, 1.0f}, {6000, -1.0f}}, 0, 0, 0, 1, 1, ""},
      {"+infinity", {{5000, inf}}, 0, 0, 1, 0.5, 0.5, "not finite"},
      {"-infinity at the seam", {{0, -inf}}, 0, 0, 1, 0.5, 0.5, "not finite"},
      {"NaN, twice, and +3.0", {{5000, nan}, {5001, nan}, {9000, 3.0f}}, 1, 0, 2, 3, 3,
       "beyond full scale, not finite"},
  };
  const std::vector<float> loop = Loop(441, 0.5);
  for (const Case& c : cases) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (channels == 2 ? ", stereo" : ""));
      std::vector<float> stored, played;
      for (const float x : loop)
        for (int ch = 0; ch < channels; ++ch) stored.push_back(x);
      played = stored;
      for (const auto& [frame, value] : c.put) {
        stored[frame * channels] = value;
        played[frame * channels] = IsDamagedSample(value) ? 0.0f : value;
      }
      const RecordingFormat float32{"WAV", "float32", 1.0};
      const RecordingCheck check = CheckRecording(stored, channels, kRate, float32);
      const RecordingCheck as_played = CheckRecording(played, channels, kRate, float32);
      EXPECT_EQ(check.over_range_samples, c.over_range);
      EXPECT_EQ(check.damaged_level_samples, c.damaged_level);
      EXPECT_EQ(check.not_finite_samples, c.not_finite);
      EXPECT_NEAR(check.peak, c.peak, c.peak * 4e-3);  // the sine's largest sample is 0.499
      EXPECT_NEAR(check.played_peak, c.played_peak, c.played_peak * 4e-3);
      EXPECT_EQ(RecordingCheckFlags(check), c.flags);
      EXPECT_EQ(check.dc_offset, as_played.dc_offset);
      EXPECT_EQ(check.seam_ratio, as_played.seam_ratio);
      EXPECT_EQ(check.seam_clicks, as_played.seam_clicks);
      EXPECT_TRUE(std::isfinite(check.dc_offset) && std::isfinite(check.seam_ratio));
      // What plays is what the reader gives the bank.
      EXPECT_EQ(SilenceDamagedSamples(stored), c.damaged_level + c.not_finite);
      EXPECT_EQ(std::memcmp(stored.data(), played.data(), stored.size() * sizeof(float)), 0);
      // The summary and the notes say how many and how they play.
      const std::string line = RecordingCheckSummary(check);
      const std::vector<std::string> notes = RecordingCheckNotes(check);
      EXPECT_EQ(notes.size(), (c.over_range > c.damaged_level) + (c.damaged_level > 0) + (c.not_finite > 0));
      for (const std::string& note : notes) EXPECT_NE(line.find(note), std::string::npos) << note << " in: " << line;
      if (c.not_finite) {
        EXPECT_NE(line.find("not finite (NaN or infinity): damage, which the previews and the render play as silence."),
                  std::string::npos)
            << line;
      }
      if (c.damaged_level) {
        EXPECT_NE(line.find("beyond +36.1 dBFS"), std::string::npos) << line;
      }
      if (c.over_range > c.damaged_level) {
        EXPECT_NE(line.find("play them at that level"), std::string::npos) << line;
      }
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

// A pulse train: `period` frames, rising and falling within `edge` frames between -0.5
// and 0.5, started `start` frames into its rise. Its steep edges are far under 1 % of
// its steps.
std::vector<float> Pulses(int period, int edge, int periods, int start) {
  std::vector<float> x;
  for (int n = start; n < start + period * periods; ++n) {
    const int p = n % period;
    const double level = p < edge                ? -0.5 + static_cast<double>(p) / edge
                         : p < period / 2        ? 0.5
                         : p < period / 2 + edge ? 0.5 - static_cast<double>(p - period / 2) / edge
                                                 : -0.5;
    x.push_back(static_cast<float>(level));
  }
  return x;
}

std::vector<float> Noise(uint32_t seed, int frames, double amplitude) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  std::vector<float> x(static_cast<size_t>(frames));
  for (float& v : x) v = static_cast<float>(uniform(random));
  return x;
}

double LargestStep(const std::vector<float>& x) {
  double largest = 0;
  for (size_t n = 1; n < x.size(); ++n) largest = std::max(largest, std::fabs(static_cast<double>(x[n]) - x[n - 1]));
  return largest;
}

TEST(RecordingCheck, ASeamIsJudgedAgainstTheLoopsOwnSteps) {
  // Cut from the top of a pulse to its low side: the seam jumps a whole edge at once,
  // twice the edge's own steps.
  std::vector<float> clicked_pulses = Pulses(441, 2, 20, 2);
  clicked_pulses.resize(clicked_pulses.size() - 100);
  std::vector<float> noise_click = Noise(11, kRate, 0.3);
  noise_click.back() =
      noise_click.front() - static_cast<float>(2.05 * LargestStep(noise_click) * (noise_click.front() > 0 ? 1 : -1));
  // One click inside the loop, and a seam that jumps as far: nothing the loop does not
  // already do.
  std::vector<float> click_inside = Loop(440, 0.3);
  click_inside[9000] = 0.9f;
  click_inside.back() = click_inside.front() - (0.9f - click_inside[8999]);
  const struct {
    const char* name;
    std::vector<float> samples;
    bool clicks;
  } cases[] = {
      {"a loop with a click inside and a seam no larger", click_inside, false},
      {"a pulse train looped at whole periods, started mid-rise", Pulses(441, 2, 20, 1), false},
      {"a pulse train with slow edges, started mid-fall", Pulses(300, 6, 10, 153), false},
      {"a pulse train cut where it jumps a whole edge at once", clicked_pulses, true},
      {"white noise", Noise(1, kRate, 0.5), false},
      {"white noise, another draw", Noise(2, kRate, 0.5), false},
      {"white noise whose seam jumps 2.05 times its largest step", noise_click, true},
      {"a sine cut a quarter period short", Loop(440.25, 0.5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingCheck check = CheckRecording(c.samples, 1, kRate);
    EXPECT_EQ(check.SeamClicks(), c.clicks)
        << "seam " << check.seam_step << ", largest step " << check.largest_step << ", ratio " << check.seam_ratio;
    EXPECT_FLOAT_EQ(static_cast<float>(check.largest_step), static_cast<float>(LargestStep(c.samples)));
  }
}

// Random cuts of several recordings, as a user trims a loop: a seam no larger than the
// largest step the loop makes elsewhere is never flagged, a seam at least twice it
// always is.
TEST(RecordingCheck, NoSeamWithinTheLoopsLargestStepIsFlaggedAndNoneTwiceItIsMissed) {
  std::vector<float> harmonics(kRate * 2);
  for (size_t n = 0; n < harmonics.size(); ++n)
    harmonics[n] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 97 * n / kRate) +
                                      0.2 * std::sin(2 * std::numbers::pi * 1013 * n / kRate + 1) +
                                      0.05 * std::sin(2 * std::numbers::pi * 4999 * n / kRate));
  const struct {
    const char* name;
    std::vector<float> samples;
  } sources[] = {{"harmonics", harmonics},
                 {"sine under hiss", Loop(220, 0.4, 0, 0.1)},
                 {"pulse train", Pulses(441, 2, 50, 0)},
                 {"noise", Noise(5, kRate * 2, 0.4)}};
  std::mt19937 random(42);
  int within = 0, twice = 0;
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const int size = static_cast<int>(source.samples.size());
    for (int cut = 0; cut < 150; ++cut) {
      const int begin = std::uniform_int_distribution<int>(0, size / 2)(random);
      const int length = std::uniform_int_distribution<int>(2000, size - begin)(random);
      const std::vector<float> loop(source.samples.begin() + begin, source.samples.begin() + begin + length);
      const double seam = std::fabs(static_cast<double>(loop.front()) - loop.back());
      const double largest = LargestStep(loop);
      const RecordingCheck check = CheckRecording(loop, 1, kRate);
      if (seam <= largest) {
        ++within;
        EXPECT_FALSE(check.SeamClicks()) << "cut " << begin << "+" << length << ": seam " << seam << ", largest "
                                         << largest;
      } else if (seam >= 2 * largest) {
        ++twice;
        EXPECT_TRUE(check.SeamClicks()) << "cut " << begin << "+" << length << ": seam " << seam << ", largest "
                                        << largest;
      }
    }
  }
  // Both kinds were tried, many times.
  EXPECT_GT(within, 100);
  EXPECT_GT(twice, 50);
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

// Writes `frames` through libsndfile in `format`, as integers (each format keeps the top
// bits: 0x7FFFFFFF is every format's largest code, INT32_MIN its smallest) or, for the
// float formats, as the values themselves.
std::string WriteThroughLibsndfile(const test::TempDir& dir, const std::string& name, int format, int channels,
                                   const std::vector<int32_t>& ints, const std::vector<double>& floats = {}) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = format;
  const std::string path = dir.Path() + "/" + name;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return path;
  if (floats.empty())
    sf_writef_int(file, ints.data(), static_cast<sf_count_t>(ints.size() / channels));
  else
    sf_writef_double(file, floats.data(), static_cast<sf_count_t>(floats.size() / channels));
  sf_close(file);
  return path;
}

// Each sample format's full scale is its own largest code, on both sides: a run of ten
// samples there is ten samples at full scale and a clip; the same run one code inside
// is neither.
TEST(RecordingCheckFile, FullScaleIsEachFormatsOwnLargestCodeOnBothSides) {
  const struct {
    const char* name;
    int format;
    int32_t just_inside;  // the largest code below full scale, as written
    double float_inside;  // the same for a float format (0 for the others)
  } formats[] = {
      {"u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0x7E000000, 0},
      {"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0x7FFE0000, 0},
      {"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0x7FFFFE00, 0},
      // 32-bit codes this near the top read as float 1 exactly; 2^-23 below it does not.
      {"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0x7FFFFF00, 0},
      {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 0x7A000000, 0},
      {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 0x7A000000, 0},
      {"AIFF s8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 0x7E000000, 0},
      {"float32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0.9999},
      {"float64", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0, 1 - 1e-6},
  };
  test::TempDir dir;
  for (const auto& f : formats) {
    const bool is_float = f.float_inside != 0;
    const struct {
      const char* where;
      int32_t code;
      double value;
      int64_t at_full_scale;
    } runs[] = {{"top", INT32_MAX, 1.0, 10},
                {"bottom", INT32_MIN, -1.0, 10},
                {"just inside", f.just_inside, f.float_inside, 0},
                {"just inside, below", -f.just_inside, -f.float_inside, 0}};
    for (const auto& run : runs) {
      SCOPED_TRACE(std::string(f.name) + ", a run at the " + run.where);
      std::vector<int32_t> ints;
      std::vector<double> floats;
      for (int n = 0; n < 2000; ++n) {
        const bool in_run = n >= 1000 && n < 1010;
        const double quiet = 0.25 * std::sin(2 * std::numbers::pi * 50 * n / 2000);
        ints.push_back(in_run ? run.code : static_cast<int32_t>(quiet * 2147483647.0));
        floats.push_back(in_run ? run.value : quiet);
      }
      const RecordingCheck check = CheckRecordingFile(
          WriteThroughLibsndfile(dir, "run.wav", f.format, 1, ints, is_float ? floats : std::vector<double>{}));
      EXPECT_EQ(check.full_scale_samples, run.at_full_scale) << "peak " << check.peak;
      EXPECT_EQ(check.Clips(), run.at_full_scale > 0);
    }
  }
}

// The cases heard as clipping that 16-bit full scale missed: a mu-law sine driven 12 dB
// over full scale, and a u8 file pinned at code 255.
TEST(RecordingCheckFile, ClippedMuLawAndEightBitRecordingsClip) {
  test::TempDir dir;
  std::vector<int32_t> driven, pinned;
  int64_t over = 0, at_255 = 0;
  for (int n = 0; n < kRate; ++n) {
    const double x = 4 * std::sin(2 * std::numbers::pi * 441 * n / kRate);
    if (std::fabs(x) >= 1) ++over;
    driven.push_back(static_cast<int32_t>(std::clamp(x, -1.0, 1.0) * 2147483647.0));
    pinned.push_back(n % 200 < 100 ? INT32_MAX : 0);
    at_255 += n % 200 < 100;
  }
  const RecordingCheck mu =
      CheckRecordingFile(WriteThroughLibsndfile(dir, "mu.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, driven));
  EXPECT_TRUE(mu.Clips());
  EXPECT_GE(mu.full_scale_samples, over);
  const RecordingCheck u8 =
      CheckRecordingFile(WriteThroughLibsndfile(dir, "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, pinned));
  EXPECT_TRUE(u8.Clips());
  EXPECT_EQ(u8.full_scale_samples, at_255);
}

// What the check read, named as the container and the sample format it found: an AIFF
// file named .wav is AIFF.
TEST(RecordingCheckFile, NamesTheContainerAndSampleFormatItRead) {
  const struct {
    int format;
    const char* name;
  } cases[] = {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV pcm16"},
               {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF pcm16"},
               {SF_FORMAT_WAV | SF_ENDIAN_BIG | SF_FORMAT_PCM_24, "RIFX pcm24"},
               {SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "RF64 float32"},
               {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "WAVEX pcm24"},
               {SF_FORMAT_WAV | SF_FORMAT_ULAW, "WAV mu-law"},
               {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "WAV IMA ADPCM"},
               {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC pcm16"}};
  test::TempDir dir;
  std::vector<double> tone;
  for (int n = 0; n < kRate; ++n) tone.push_back(0.5 * std::sin(2 * std::numbers::pi * 441 * n / kRate));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingCheck check = CheckRecordingFile(WriteThroughLibsndfile(dir, "named.wav", c.format, 1, {}, tone));
    EXPECT_EQ(check.format.Name(), c.name);
    const std::string summary = RecordingCheckSummary(check);
    EXPECT_EQ(summary.rfind("22050 Hz, mono, ", 0), 0u) << summary;
    EXPECT_NE(summary.find(" frames), " + std::string(c.name) + ", peak "), std::string::npos) << summary;
  }
}

// Loudness against the EBU R128 model: a 1 kHz sine's K-weighted power is its mean
// square (the weighting's +0.69 dB at 1 kHz cancels the formula's -0.691), so a stereo
// sine at -23 dBFS on both channels reads -23.0 LUFS (EBU Tech 3341, case 1), -33 dBFS
// -33.0 (case 2), and one silent channel takes 3 dB off. A mono recording plays on both
// outputs, so it reads as its stereo copy. Silence has no loudness.
TEST(LoopLoudness, MatchesTheEbuModelForKnownSignals) {
  const auto sine = [](int rate, double dbfs, double seconds, int channels, bool right_silent) {
    const double amplitude = std::pow(10.0, dbfs / 20);
    std::vector<float> x;
    for (int n = 0; n < static_cast<int>(seconds * rate); ++n) {
      const auto v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 1000 * n / rate));
      x.push_back(v);
      if (channels == 2) x.push_back(right_silent ? 0.0f : v);
    }
    return x;
  };
  const struct {
    const char* name;
    int rate;
    double dbfs, seconds;
    int channels;
    bool right_silent;
    double lufs;
  } cases[] = {
      {"stereo -23 dBFS", 48000, -23, 20, 2, false, -23.0},
      {"stereo -33 dBFS", 48000, -33, 20, 2, false, -33.0},
      {"stereo -20 dBFS at 44.1 kHz", 44100, -20, 5, 2, false, -20.0},
      {"mono -20 dBFS", 48000, -20, 5, 1, false, -20.0},
      {"mono -20 dBFS at 22.05 kHz", 22050, -20, 5, 1, false, -20.0},
      {"stereo -20 dBFS, right silent", 48000, -20, 5, 2, true, -23.0},
      {"a loop of 0.1 s, shorter than a block, plays on", 48000, -20, 0.1, 1, false, -20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(LoopLoudness(sine(c.rate, c.dbfs, c.seconds, c.channels, c.right_silent), c.channels, c.rate), c.lufs,
                0.1);
  }
  const double silence = LoopLoudness(std::vector<float>(48000, 0.0f), 1, 48000);
  EXPECT_TRUE(std::isinf(silence) && silence < 0) << silence;

  // From a file, beside the peak.
  test::TempDir dir;
  const RecordingCheck check =
      CheckRecordingFile(test::WriteWav(dir, "tone.wav", 48000, 2, wav::Encoding::Pcm24, 48000 * 3, [](int n, int) {
        return std::pow(10.0, -20.0 / 20) * std::sin(2 * std::numbers::pi * 1000 * n / 48000);
      }));
  ASSERT_TRUE(check.loudness_lufs.has_value());
  EXPECT_NEAR(*check.loudness_lufs, -20.0, 0.1);
  EXPECT_NE(RecordingCheckSummary(check).find("peak -20.0 dBFS, loudness -20.0 LUFS"), std::string::npos)
      << RecordingCheckSummary(check);
}

}  // namespace
}  // namespace vornak
