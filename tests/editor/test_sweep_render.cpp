// Plans sweeps in the editor core, plays them through the real loopback mixer and listens
// to the file it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backends/sweep_render.h"
#include "editor/mixer.h"
#include "editor/render.h"
#include "listen.h"
#include "loader/catalog.h"
#include "platform/file_system.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::kPi;

struct RenderedFile {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved stereo, 1 = full scale
  std::vector<short> pcm;
};

RenderedFile ReadRendered(const std::string& path) {
  RenderedFile r;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &r.info);
  if (!file) return r;
  r.pcm.resize(static_cast<size_t>(r.info.frames) * r.info.channels);
  sf_readf_short(file, r.pcm.data(), r.info.frames);
  sf_close(file);
  for (short s : r.pcm) r.samples.push_back(s / 32768.0f);
  return r;
}

// Files in `folder` other than `except`: a render leaves no temporary behind.
std::vector<std::string> OtherFiles(const std::string& folder, const std::vector<std::string>& known) {
  std::vector<std::string> other;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) other.push_back(name);
  }
  return other;
}

CrossfadeGains Crossfade() { return BuiltInCrossfadeTable(); }

class SweepRenderTest : public ::testing::Test {
 public:
  SweepRenderTest() { Fresh(); }
  // Seven silent slots (type 0) with one-second recordings; a case gives some a tone.
  void Fresh() {
    request = RenderRequest{};
    request.gains = Crossfade();
    for (int slot = 0; slot < kSlotCount; ++slot) {
      request.params[slot] = {0, 1000, 12000, 100};
      request.sound_paths[slot] =
          test::WriteSine(m_recordings, "silent" + std::to_string(slot) + ".wav", 22050, 100, 0.0);
    }
    request.out_path = m_out.Path() + "/sweep.wav";
    request.seconds = 1.0;
  }
  void Tone(int slot, int16_t type, int hz, double amplitude = 0.5) {
    request.params[slot][kType] = type;
    request.sound_paths[slot] = test::WriteSine(
        m_recordings, "tone" + std::to_string(slot) + "_" + std::to_string(hz) + ".wav", 22050, hz, amplitude);
  }
  void AtSpeed(float rpm) { request.from_rpm = request.to_rpm = rpm; }

  test::TempDir m_recordings, m_out;
  RenderRequest request;
};

// A tone of f Hz recorded at 22050 Hz plays at f x PlaybackFrequency / 22050, at the
// gain 10^(attenuation / 2000) that the mixer's settings give.
TEST_F(SweepRenderTest, TonesPlayAtTheMixersRateAndAttenuation) {
  struct Heard {
    int slot;
    int hz;  // as recorded
  };
  struct Case {
    const char* name;
    std::function<void(SweepRenderTest&)> arrange;
    float rpm;
    std::vector<Heard> heard;
  };
  const Case cases[] = {
      {"slot 2 at 5400 rpm plays as recorded", [](SweepRenderTest& t) { t.Tone(2, 2, 441); }, 5400, {{2, 441}}},
      {"half the speed, an octave down", [](SweepRenderTest& t) { t.Tone(2, 2, 441); }, 2700, {{2, 441}}},
      {"twice the speed, quieter by its volume",
       [](SweepRenderTest& t) {
         t.Tone(3, 3, 441);
         t.request.params[3][kVolume] = 50;
       },
       10800,
       {{3, 441}}},
      {"crossfade pair half way, both at step 5",
       [](SweepRenderTest& t) {
         t.Tone(0, 2, 300);
         t.Tone(1, 2, 500);
         t.request.params[0][kMaxRpm] = 6000;
         t.request.params[1][kMinRpm] = 4000;
       },
       5000,
       {{0, 300}, {1, 500}}},
      {"type 1 keeps the recording's own rate", [](SweepRenderTest& t) { t.Tone(4, 1, 600); }, 8000, {{4, 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepRenderTest& t = *this;
    Fresh();
    c.arrange(t);
    t.AtSpeed(c.rpm);
    ASSERT_NO_THROW(RenderSweep(PlanRender(t.request)));
    const RenderedFile file = ReadRendered(t.request.out_path);
    ASSERT_EQ(file.info.channels, 2);
    ASSERT_EQ(file.info.samplerate, kDefaultRenderRate);
    EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(file.info.frames, kDefaultRenderRate);

    MixerInputs in;
    in.EngineRpm = static_cast<int16_t>(c.rpm);
    in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
    const MixSettings mix = Mix(t.request.params, t.request.gains, in);
    // Skip the first 50 ms: the sinc resampler's filter fills up.
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<float> all = test::Channel(file.samples, channel);
      ASSERT_GT(all.size(), static_cast<size_t>(kDefaultRenderRate / 20));
      const std::vector<float> x(all.begin() + kDefaultRenderRate / 20, all.end());
      for (const Heard& h : c.heard) {
        const SlotSetting& s = mix.by_slot[h.slot];
        const double hz = s.pitched ? h.hz * s.frequency / 22050.0 : h.hz;  // else its own rate
        const double gain = std::pow(10.0, s.volume / 2000.0);
        const test::Peak peak = test::PeakNear(x, hz, 0.02);
        EXPECT_NEAR(peak.hz, hz, hz * 0.001) << "slot " << h.slot;
        EXPECT_NEAR(peak.amplitude, 0.5 * gain, 0.5 * gain * 0.02) << "slot " << h.slot << " at " << s.volume;
      }
    }
  }
}

TEST_F(SweepRenderTest, ASweepRisesInPitchFromTheFirstSpeedToTheLast) {
  Tone(2, 2, 441);
  request.from_rpm = 2700;
  request.to_rpm = 10800;
  request.seconds = 2.0;
  RenderSweep(PlanRender(request));
  const RenderedFile file = ReadRendered(request.out_path);
  const std::vector<float> left = test::Channel(file.samples, 0);
  ASSERT_EQ(left.size(), 2u * kDefaultRenderRate);
  // 100 ms windows at the start, the middle and the end follow the engine speed.
  const auto hz_around = [&](double seconds) {
    const auto start = static_cast<std::ptrdiff_t>((seconds - 0.05) * kDefaultRenderRate);
    return test::ZeroCrossingHz(
        std::vector<float>(left.begin() + start, left.begin() + start + kDefaultRenderRate / 10));
  };
  const auto expected_at = [&](double seconds) {
    return 441 * (request.from_rpm + (request.to_rpm - request.from_rpm) * seconds / request.seconds) / 5400;
  };
  for (double at : {0.1, 1.0, 1.9}) {
    SCOPED_TRACE(at);
    EXPECT_NEAR(hz_around(at), expected_at(at), expected_at(at) * 0.01);
  }
}

// The mix is a sum: the slots mixed on several devices on several threads and added
// give what one device mixing all seven gives, to within one step of 16 bits.
TEST_F(SweepRenderTest, ParallelRenderMatchesOneDeviceToOneLsb) {
  const int types[kSlotCount] = {4, 4, 1, 2, 3, 4, 2};
  const int tones[kSlotCount] = {110, 170, 233, 310, 415, 523, 640};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Tone(slot, static_cast<int16_t>(types[slot]), tones[slot], 0.3);
    request.params[slot][kVolume] = static_cast<int16_t>(60 + 5 * slot);
  }
  request.params[0][kMaxRpm] = 6000;
  request.params[1][kMinRpm] = 4000;
  request.params[6][kMinRpm] = 3000;
  request.params[6][kMaxRpm] = 7000;
  request.from_rpm = 1000;
  request.to_rpm = 9000;
  request.seconds = 3.0;

  request.threads = 1;
  request.out_path = m_out.Path() + "/single.wav";
  RenderSweep(PlanRender(request));
  const RenderedFile single = ReadRendered(request.out_path);
  for (int threads : {3, 7}) {
    SCOPED_TRACE(threads);
    request.threads = threads;
    request.out_path = m_out.Path() + "/parallel" + std::to_string(threads) + ".wav";
    EXPECT_EQ(RenderThreads(request.threads, kSlotCount), threads);
    RenderSweep(PlanRender(request));
    const RenderedFile parallel = ReadRendered(request.out_path);
    ASSERT_EQ(parallel.pcm.size(), single.pcm.size());
    int worst = 0;
    for (size_t n = 0; n < single.pcm.size(); ++n) worst = std::max(worst, std::abs(parallel.pcm[n] - single.pcm[n]));
    EXPECT_LE(worst, 1);
  }
  EXPECT_GT(test::MaxAbs(single.samples), 0.2) << "the sweep must be heard for the comparison to mean anything";
}

TEST_F(SweepRenderTest, ARefusedValueLeavesNoFileAndAnOlderOneAsItWas) {
  struct Case {
    const char* name;
    std::function<void(SweepRenderTest&)> arrange;
  };
  const Case cases[] = {
      {"a volume the bank refuses (-50 gives -10047)",
       [](SweepRenderTest& t) {
         t.Tone(3, 2, 441);
         t.request.params[3][kVolume] = -50;
       }},
      {"a rate the bank refuses (20 rpm is 82 Hz)",
       [](SweepRenderTest& t) {
         t.Tone(3, 3, 441);
         t.request.from_rpm = 2000;
         t.request.to_rpm = 20;
       }},
      {"the mixer's zero crossfade span",
       [](SweepRenderTest& t) {
         t.Tone(0, 2, 441);
         t.request.params[0][kMaxRpm] = 4000;
         t.request.params[1][kMinRpm] = 4000;
       }},
      {"a speed beyond 16 bits", [](SweepRenderTest& t) { t.request.to_rpm = 40000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    request.out_path = m_out.Path() + "/refused.wav";
    request.from_rpm = 2000;
    request.to_rpm = 6000;
    c.arrange(*this);
    EXPECT_THROW(RenderSweep(PlanRender(request)), RenderRefused);
    EXPECT_FALSE(fs::exists(request.out_path));

    m_out.Write("older.wav", "an older render");
    request.out_path = m_out.Path() + "/older.wav";
    EXPECT_THROW(RenderSweep(PlanRender(request)), RenderRefused);
    EXPECT_EQ(test::ReadAll(request.out_path), "an older render");
    EXPECT_EQ(OtherFiles(m_out.Path(), {"older.wav"}), std::vector<std::string>{});
  }
}

TEST_F(SweepRenderTest, CancelOrAnUnreadableRecordingLeavesNoFile) {
  Tone(2, 2, 441);
  request.from_rpm = 1000;
  request.to_rpm = 8000;
  request.seconds = 3.0;
  std::vector<double> reported;
  RenderSweep(PlanRender(request), [&](double fraction) {
    reported.push_back(fraction);
    return reported.size() < 2;
  });
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_FALSE(fs::exists(request.out_path));
  EXPECT_TRUE(OtherFiles(m_out.Path(), {}).empty());

  reported.clear();
  RenderSweep(PlanRender(request), [&](double fraction) {
    reported.push_back(fraction);
    return true;
  });
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_DOUBLE_EQ(reported.back(), 1.0);
  EXPECT_TRUE(fs::exists(request.out_path));

  // A recording that cannot be read is no refused value: it says which and why.
  request.sound_paths[5] = m_recordings.Path() + "/missing.wav";
  request.out_path = m_out.Path() + "/unreadable.wav";
  try {
    RenderSweep(PlanRender(request));
    ADD_FAILURE() << "rendered without slot 5's recording";
  } catch (const RenderRefused& refused) {
    ADD_FAILURE() << refused.what();
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("missing.wav"), std::string::npos) << failure.what();
  }
  EXPECT_FALSE(fs::exists(request.out_path));
}

}  // namespace
}  // namespace vornak
