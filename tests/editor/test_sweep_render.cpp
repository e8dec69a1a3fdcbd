// Plans sweeps in the editor core, plays them through the real loopback mixer and listens
// to the file it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "backends/sweep_render.h"
#include "editor/mixer.h"
#include "editor/render.h"
#include "listen.h"
#include "loader/catalog.h"
#include "platform/file_system.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::kPi;

// A file that could not be opened leaves this as it starts: zeroed info and empty vectors. The
// channel, rate and size checks of the tests then fail.
struct RenderedFile {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved stereo, 1 = full scale
  // The 16-bit codes as read, for exact comparisons between files; samples holds the same values
  // divided by 32768.
  std::vector<short> pcm;
};

RenderedFile ReadRendered(const std::string& path) {
  RenderedFile r;
  // libsndfile wants the format field at zero when it opens a file for reading, which the braces
  // on info see to.
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &r.info);
  if (!file) return r;
  r.pcm.resize(static_cast<size_t>(r.info.frames) * r.info.channels);
  // Counts in frames, not samples: one second of stereo at 48000 Hz is 48000 frames but 96000
  // values, hence the multiplication by channels above.
  sf_readf_short(file, r.pcm.data(), r.info.frames);
  sf_close(file);
  // Dividing by 32768 puts the lowest code, -32768, at exactly -1, while the highest, 32767, stays
  // just under 1.
  for (short s : r.pcm) r.samples.push_back(s / 32768.0f);
  return r;
}

// Files in `folder` other than `except`: a render leaves no temporary behind.
std::vector<std::string> OtherFiles(const std::string& folder, const std::vector<std::string>& known) {
  // Bare names go in and come out, without the folder. Their order is that of the directory
  // iterator, which is unspecified, so callers compare with an empty list.
  std::vector<std::string> other;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) other.push_back(name);
  }
  return other;
}

CrossfadeGains Crossfade() { return BuiltInCrossfadeTable(); }

// Holds one request that a test adjusts, plans and renders. The members are public because the
// cases' lambdas reach them through a SweepRenderTest reference, which the class TEST_F derives
// could not do with protected ones.
class SweepRenderTest : public ::testing::Test {
 public:
  SweepRenderTest() { Fresh(); }
  // Seven silent slots (type 0) with one-second recordings; a case gives some a tone.
  void Fresh() {
    // Starting from a new request keeps one case's types, volumes, ENABLE boxes and threads out of
    // the next. The folders are not emptied, so files of earlier cases stay in them.
    request = RenderRequest{};
    request.gains = Crossfade();
    for (int slot = 0; slot < kSlotCount; ++slot) {
      // In the order type, lowest rpm, highest rpm, volume. The range reaches 12000 so that a slot
      // given a tone is still inside it at the 10800 rpm case.
      request.params[slot] = {0, 1000, 12000, 100};
      request.sound_paths[slot] =
          test::WriteSine(m_recordings, "silent" + std::to_string(slot) + ".wav", 22050, 100, 0.0);
    }
    request.out_path = m_out.Path() + "/sweep.wav";
    // The speeds are not set here: a test gives them through AtSpeed or by setting both ends
    // itself.
    request.seconds = 1.0;
  }
  // Makes a slot audible, leaving its range and volume as they are. The file name carries the slot
  // and the pitch but not the amplitude, so a second call that changes the amplitude alone writes
  // to the same name.
  void Tone(int slot, int16_t type, int hz, double amplitude = 0.5) {
    request.params[slot][kType] = type;
    request.sound_paths[slot] = test::WriteSine(
        m_recordings, "tone" + std::to_string(slot) + "_" + std::to_string(hz) + ".wav", 22050, hz, amplitude);
  }
  // With both ends equal each pass has the same speed, so a tone holds one pitch for the whole
  // file and can be measured as a single peak.
  void AtSpeed(float rpm) { request.from_rpm = request.to_rpm = rpm; }

  // Recordings and renders live in separate folders, so that listing m_out shows just what a
  // render left there.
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
  // 5400 rpm gives a PlaybackFrequency of 22050, the rate of the recordings. Half of it, 2700 rpm,
  // gives 11025 and turns 441 Hz into 220.5 Hz; 10800 rpm gives 44100 and 882 Hz.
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
         // The two ranges overlap from 4000 to 6000 rpm. At 5000 the position is (5000 - 4000) /
         // 2000 = 0.5, the middle one of the eleven gains, so both tones must be heard together at
         // that gain.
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
    // The cases share one output path, so a render that threw must end the test here: reading on
    // could pick up the file of the case before.
    ASSERT_NO_THROW(RenderSweep(PlanRender(t.request)));
    const RenderedFile file = ReadRendered(t.request.out_path);
    ASSERT_EQ(file.info.channels, 2);
    ASSERT_EQ(file.info.samplerate, kDefaultRenderRate);
    EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(file.info.frames, kDefaultRenderRate);

    // The expected values come straight from the mixer, without going through the plan, so a
    // mistake in planning or playing shows up as a difference.
    MixerInputs in;
    in.EngineRpm = static_cast<int16_t>(c.rpm);
    in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
    const MixSettings mix = Mix(t.request.params, t.request.gains, in);
    // Skip the first 50 ms: the sinc resampler's filter fills up.
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<float> all = test::Channel(file.samples, channel);
      // Without this check a short or missing file would put the start iterator below past the end
      // of the vector.
      ASSERT_GT(all.size(), static_cast<size_t>(kDefaultRenderRate / 20));
      const std::vector<float> x(all.begin() + kDefaultRenderRate / 20, all.end());
      for (const Heard& h : c.heard) {
        const SlotSetting& s = mix.by_slot[h.slot];
        // For a pitched slot at 2700 rpm: 441 x 11025 / 22050 = 220.5 Hz.
        const double hz = s.pitched ? h.hz * s.frequency / 22050.0 : h.hz;  // else its own rate
        // The volume counts hundredths of a decibel: 0 gives a gain of 1, and -602 gives about
        // 0.5.
        const double gain = std::pow(10.0, s.volume / 2000.0);
        const test::Peak peak = test::PeakNear(x, hz, 0.02);
        EXPECT_NEAR(peak.hz, hz, hz * 0.001) << "slot " << h.slot;
        // 0.5 is the default amplitude of Tone. The level may be 2 % off, the pitch 0.1 %.
        EXPECT_NEAR(peak.amplitude, 0.5 * gain, 0.5 * gain * 0.02) << "slot " << h.slot << " at " << s.volume;
      }
    }
  }
}

// Slot 2 follows the engine speed, so its 441 Hz recording should glide from 220.5 Hz at 2700 rpm
// to 882 Hz at 10800.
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
    // The window is centred on the asked time. At 0.1 s it runs from 0.05 to 0.15 s, past the
    // start where the resampler fills up, and at 1.9 s it ends at 1.95 s, inside the two seconds.
    const auto start = static_cast<std::ptrdiff_t>((seconds - 0.05) * kDefaultRenderRate);
    return test::ZeroCrossingHz(
        std::vector<float>(left.begin() + start, left.begin() + start + kDefaultRenderRate / 10));
  };
  const auto expected_at = [&](double seconds) {
    // Half way, at 1.0 s, the speed is 2700 + 8100 x 0.5 = 6750 rpm and the pitch 441 x 6750 /
    // 5400 = 551.25 Hz. As the sweep is linear, the mean pitch of a centred window is that of its
    // middle.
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
    // Each slot gets its own pitch, type and volume, from 60 for slot 0 to 90 for slot 6, so a
    // slot dropped, doubled or given another's settings would change the sum.
    Tone(slot, static_cast<int16_t>(types[slot]), tones[slot], 0.3);
    request.params[slot][kVolume] = static_cast<int16_t>(60 + 5 * slot);
  }
  // Slots 0 and 1 cross over between 4000 and 6000 rpm, and slot 6 has a range that begins and
  // ends within the sweep, so settings change while the devices play side by side.
  request.params[0][kMaxRpm] = 6000;
  request.params[1][kMinRpm] = 4000;
  request.params[6][kMinRpm] = 3000;
  request.params[6][kMaxRpm] = 7000;
  request.from_rpm = 1000;
  request.to_rpm = 9000;
  request.seconds = 3.0;

  // One device mixing all seven slots is the reference for the runs below.
  request.threads = 1;
  request.out_path = m_out.Path() + "/single.wav";
  RenderSweep(PlanRender(request));
  const RenderedFile single = ReadRendered(request.out_path);
  for (int threads : {3, 7}) {
    SCOPED_TRACE(threads);
    request.threads = threads;
    request.out_path = m_out.Path() + "/parallel" + std::to_string(threads) + ".wav";
    // Makes sure that the asked number of threads is really used for seven slots; were it cut to
    // one, the comparison would be of two equal methods.
    EXPECT_EQ(RenderThreads(request.threads, kSlotCount), threads);
    RenderSweep(PlanRender(request));
    const RenderedFile parallel = ReadRendered(request.out_path);
    ASSERT_EQ(parallel.pcm.size(), single.pcm.size());
    int worst = 0;
    // The shorts are promoted to int before the subtraction, so even 32767 - (-32768) = 65535 does
    // not overflow.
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
         // The sweep falls from an accepted speed to a refused one, so its first passes are fine
         // and a late one is not. The refusal must still come without leaving a file.
         t.Tone(3, 3, 441);
         t.request.from_rpm = 2000;
         t.request.to_rpm = 20;
       }},
      {"the mixer's zero crossfade span",
       [](SweepRenderTest& t) {
         // Slot 0 ends at the very speed where slot 1 begins, which makes the overlap 4000 - 4000
         // = 0 rpm wide.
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
    // Runs after the speeds above are set, because two of the cases replace to_rpm.
    c.arrange(*this);
    EXPECT_THROW(RenderSweep(PlanRender(request)), RenderRefused);
    EXPECT_FALSE(fs::exists(request.out_path));

    // The same refused request now aims at a path that already holds something. Plain text stands
    // in for the older render, so any write to the file would show.
    m_out.Write("older.wav", "an older render");
    request.out_path = m_out.Path() + "/older.wav";
    EXPECT_THROW(RenderSweep(PlanRender(request)), RenderRefused);
    EXPECT_EQ(test::ReadAll(request.out_path), "an older render");
    // Covers the first attempt as well: neither refused.wav nor a temporary may be in the folder.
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
    // True asks the render to go on. The first report returns true and the second false, which
    // cancels it.
    return reported.size() < 2;
  });
  // Exactly two: the render is long enough to report twice, and it makes no further call once it
  // was told to stop.
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_FALSE(fs::exists(request.out_path));
  EXPECT_TRUE(OtherFiles(m_out.Path(), {}).empty());

  reported.clear();
  RenderSweep(PlanRender(request), [&](double fraction) {
    // The same request, not cancelled, must write the file, which shows that its absence above was
    // due to the cancel.
    reported.push_back(fraction);
    return true;
  });
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_DOUBLE_EQ(reported.back(), 1.0);
  EXPECT_TRUE(fs::exists(request.out_path));

  // A recording that cannot be read, of a slot a pass plays, is no refused value: it
  // says which and why.
  Tone(5, 2, 300);
  // Replaces the path that Tone has just set; the type Tone gave stays, so the slot is still one
  // that passes play.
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

// The slider preview goes on without a recording it cannot load; so does a render, where
// no pass plays that slot, and its report says so. One that a pass plays still stops it.
TEST_F(SweepRenderTest, ARecordingNoPassPlaysMayBeMissing) {
  struct Case {
    const char* name;
    std::function<void(SweepRenderTest&)> arrange;
    bool written;
    // Part of the message to look for: in the report's reason when the file is written, in the
    // exception when it is not.
    std::string says;
  };
  const Case cases[] = {
      {"missing, silenced at every speed",
       [](SweepRenderTest& t) { t.request.sound_paths[5] = t.m_recordings.Path() + "/gone.wav"; }, true, "gone.wav"},
      {"not a recording, its ENABLE box cleared",
       [](SweepRenderTest& t) {
         // The tone gives slot 4 a type that would be heard, so the cleared ENABLE box alone is
         // what silences it. The file exists but cannot be read as sound.
         t.Tone(4, 2, 300);
         t.request.enabled[4] = false;
         t.request.sound_paths[4] = t.m_recordings.Write("text.wav", "not a recording");
       },
       true, "text.wav"},
      {"missing, heard",
       [](SweepRenderTest& t) {
         t.Tone(5, 2, 300);
         t.request.sound_paths[5] = t.m_recordings.Path() + "/gone.wav";
       },
       false, "gone.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Gives each case a slot that can be heard and read, so a render that leaves another out still
    // has sound to check.
    Tone(2, 2, 441);
    request.from_rpm = 2000;
    request.to_rpm = 6000;
    c.arrange(*this);
    for (int threads : {1, 7}) {
      SCOPED_TRACE(threads);
      request.threads = threads;
      // Clears what an earlier round wrote, so that the file found or missed below is the work of
      // this one. Removing a file that is not there is no error.
      fs::remove(request.out_path);
      if (!c.written) {
        try {
          RenderSweep(PlanRender(request));
          ADD_FAILURE() << "rendered without a slot that is heard";
        } catch (const Failure& failure) {
          EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
        }
        EXPECT_FALSE(fs::exists(request.out_path));
        continue;
      }
      const RenderReport report = RenderSweep(PlanRender(request));
      EXPECT_TRUE(report.written);
      // The other silent slots have readable recordings, so they must not be listed: being unheard
      // is no reason for an entry, failing to load is.
      ASSERT_EQ(report.left_out.size(), 1u);
      EXPECT_NE(report.left_out[0].why.find(c.says), std::string::npos) << report.left_out[0].why;
      const std::vector<std::string> lines = RenderReportLines(report);
      ASSERT_EQ(lines.size(), 2u);
      // A result of 0 from rfind with position 0 means that the line starts with this text; the
      // reason may follow it.
      EXPECT_EQ(
          lines[1].rfind("sound slot " + std::to_string(report.left_out[0].slot) + " left out: no pass plays it", 0),
          0u)
          << lines[1];
      const RenderedFile file = ReadRendered(request.out_path);
      EXPECT_EQ(file.info.frames, kDefaultRenderRate);
      EXPECT_GT(test::MaxAbs(file.samples), 0.2) << "the slots heard are played";
    }
  }
}

// Seven loud slots sum past full scale. The report's peak is the file's, its clipped
// samples (counted over every chunk of the mix) are at full scale in the file; the
// limiter holds the peaks (OpenAL Soft's float limiter holds the mix at 1.0, which is
// one step above the largest 16-bit code), and a quiet mix clips nothing either way and
// passes the limiter unchanged.
TEST_F(SweepRenderTest, TheReportCountsWhatClipsAndTheLimiterHoldsIt) {
  struct Case {
    const char* name;
    double amplitude;
    bool limiter;
  };
  const Case cases[] = {
      {"loud, limiter off", 0.4, false},
      {"loud, limiter on", 0.4, true},
      {"quiet, limiter off", 0.05, false},
      {"quiet, limiter on", 0.05, true},
  };
  // Kept from the cases without the limiter for the ones with it, so each pair must stay in the
  // order off, on.
  int64_t at_full_scale_without_limiter = 0;
  std::vector<short> quiet_without_limiter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The pitches run from 200 to 422 Hz in steps of 37. Seven peaks of 0.4 could add up to 2.8,
    // far past full scale, and seven of 0.05 to no more than 0.35.
    for (int slot = 0; slot < kSlotCount; ++slot) Tone(slot, 2, 200 + 37 * slot, c.amplitude);
    request.from_rpm = 3000;
    request.to_rpm = 8000;
    request.seconds = 5.0;  // three chunks of the mix
    request.limiter = c.limiter;
    const RenderPlan plan = PlanRender(request);
    EXPECT_EQ(plan.threads, c.limiter ? 1 : 0) << "a limiter acts on the whole mix, on one device";
    const RenderReport report = RenderSweep(plan);
    ASSERT_TRUE(report.written);
    EXPECT_EQ(report.limiter, c.limiter);
    EXPECT_EQ(report.frames, 5 * kDefaultRenderRate);
    const RenderedFile file = ReadRendered(request.out_path);
    ASSERT_EQ(file.pcm.size(), static_cast<size_t>(2 * report.frames));
    int32_t peak = 0;
    int64_t at_full_scale = 0;
    for (const short s : file.pcm) {
      // Widened to 32 bits because the magnitude of -32768 does not fit in 16.
      peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
      at_full_scale += s == 32767 || s == -32768;
    }
    EXPECT_EQ(report.peak, peak);
    // The mix's peak is taken before the conversion to 16 bits, which rounds by at most half a
    // step: a mix peak of 0.25 is 8192 steps, so the file may show up to 8192.5. Clipping can only
    // make the file's peak smaller.
    EXPECT_GE(report.mix_peak * 32768, peak - 0.5);
    if (c.amplitude < 0.1) {
      EXPECT_EQ(report.clipped, 0);
      EXPECT_EQ(at_full_scale, 0);
      char db[32];
      // Rebuilds the report's figure from the file itself: a peak of 3277 is 20 x log10(3277 /
      // 32768) = -20.0 dBFS.
      std::snprintf(db, sizeof db, "%.1f", 20 * std::log10(peak / 32768.0));
      EXPECT_EQ(RenderReportLines(report),
                std::vector<std::string>{"peak " + std::string(db) + " dBFS, no sample clipped"});
      if (!c.limiter) {
        quiet_without_limiter = file.pcm;
      } else {
        // Under full scale the limiter changes nothing: the same mix, after its 1 ms look-ahead.
        const size_t late = 2 * kDefaultRenderRate / 1000;
        ASSERT_EQ(quiet_without_limiter.size(), file.pcm.size());
        // The file interleaves two channels, so 1 ms at 48000 Hz is 96 values. Comparing from
        // there against the start of the other render leaves its last millisecond unchecked, and
        // the equal sizes keep the shorter range inside both.
        EXPECT_TRUE(std::equal(file.pcm.begin() + late, file.pcm.end(), quiet_without_limiter.begin()));
      }
      continue;
    }
    // Clipped samples sit at full scale; a few more reach it by rounding alone.
    EXPECT_LE(report.clipped, at_full_scale);
    if (!c.limiter) {
      EXPECT_GT(report.clipped, 1000);
      EXPECT_LT(at_full_scale - report.clipped, report.clipped / 100);
      EXPECT_GT(report.mix_peak, 1.5f);
      // A mix peak of 1.5 passes full scale by 0.5 x 32768 = 16384 steps, so the report must say
      // at least 16383. The step taken off allows for rounding and for the positive and negative
      // limits differing by one.
      EXPECT_GE(report.clip_steps, std::lround((report.mix_peak - 1) * 32768) - 1);
      at_full_scale_without_limiter = at_full_scale;
    } else {
      EXPECT_LE(report.mix_peak, 1.0f + 1e-6f);
      // A mix held at 1.0 is 32768 steps, one above the top code 32767, so a single step may still
      // be cut.
      EXPECT_LE(report.clip_steps, 1);
      // Fewer than a twentieth of the samples that sat at full scale without the limiter may do so
      // with it.
      EXPECT_LT(at_full_scale * 20, at_full_scale_without_limiter);
    }
  }
}

// A recording's damaged samples (not finite, or beyond 64 times full scale) render as
// silence, with the limiter and without: the render is sample for sample that of the
// same recording with those samples at 0, never a run of non-finite output. A sample
// beyond full scale that is no damage plays at its level, and the report counts what it
// clips.
TEST_F(SweepRenderTest, DamagedSamplesRenderAsSilenceAndLoudOnesAtTheirLevel) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> tone = wav::Sine(22050, 441, 22050, 0.3);
  // Copies the tone and overwrites single samples. The file is 32-bit float because integer
  // samples can hold neither NaN nor infinity nor anything beyond full scale, while 1e30 still
  // fits in a float.
  const auto recording = [&](const std::string& name, std::vector<std::pair<int, double>> put) {
    std::vector<double> x = tone;
    for (const auto& [n, v] : put) x[n] = v;
    return m_recordings.Write(name, wav::Recording(wav::Encoding::Float32, 1, 22050, x));
  };
  // Covers both sorts of damage: not finite, and finite but beyond 64, from 100 up to two
  // neighbours of opposite sign at 1e30.
  const std::vector<std::pair<int, double>> damage = {{1000, NAN}, {3000, inf}, {5000, -inf}, {7000, 100.0},
                                                      {9000, 1e30}, {9001, -1e30}};
  std::vector<std::pair<int, double>> zeros;
  for (const auto& [n, v] : damage) zeros.emplace_back(n, 0.0);
  // Renders one second with slot 2 alone audible, at 5400 rpm, where the recording plays at its
  // own rate. It uses EXPECT because gtest's ASSERT macros cannot be used where a value is
  // returned.
  const auto render = [&](const std::string& path, bool limiter) {
    Fresh();
    request.params[2][kType] = 2;
    request.sound_paths[2] = path;
    request.limiter = limiter;
    AtSpeed(5400);
    const RenderReport report = RenderSweep(PlanRender(request));
    EXPECT_TRUE(report.written);
    return std::make_pair(report, ReadRendered(request.out_path).pcm);
  };
  const std::string damaged = recording("damaged.wav", damage), silenced = recording("silenced.wav", zeros);
  // 3.0 is beyond full scale but well below 64, so it counts as loud, not damaged.
  const std::string loud = recording("loud.wav", {{4000, 3.0}});
  for (const bool limiter : {false, true}) {
    SCOPED_TRACE(limiter ? "limiter on" : "limiter off");
    const auto [damaged_report, damaged_pcm] = render(damaged, limiter);
    const auto [silenced_report, silenced_pcm] = render(silenced, limiter);
    // Without the size check two unreadable files would compare as equal.
    ASSERT_EQ(damaged_pcm.size(), static_cast<size_t>(2 * kDefaultRenderRate));
    EXPECT_EQ(damaged_pcm, silenced_pcm);
    EXPECT_EQ(damaged_report.clipped, 0);
    // The tone peaks at 0.3, so a higher mix would mean that damage got through.
    EXPECT_LT(damaged_report.mix_peak, 0.5f);
    const auto [loud_report, loud_pcm] = render(loud, limiter);
    if (limiter) {
      EXPECT_LE(loud_report.mix_peak, 1.0f + 1e-6f);
    } else {
      EXPECT_GT(loud_report.mix_peak, 2.0f);
      EXPECT_GT(loud_report.clipped, 0);
    }
  }
}

// A WAV file's sizes count 32 bits: a render holds as much as its header can say, and is
// written as RF64 beyond, without 4 GiB on disk: libsndfile writes the render's format
// to a file that counts the bytes it is given and keeps only its header.
TEST(RenderFile, AWavFileHoldsUpToItsLastWholeFrameAndRf64Beyond) {
  // Stands in for a file on disk: where the next write goes, how long the file has grown, and its
  // first 128 bytes, which cover the header fields read below.
  struct Counted {
    sf_count_t position = 0, length = 0;
    std::string head = std::string(128, '\0');
  };
  // libsndfile takes plain function pointers, so these lambdas capture nothing and find their
  // Counted through the user pointer given to sf_open_virtual.
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* c) { return static_cast<Counted*>(c)->length; };
  io.seek = [](sf_count_t offset, int whence, void* c) {
    auto* f = static_cast<Counted*>(c);
    f->position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->position + offset : f->length + offset;
    return f->position;
  };
  io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
  io.write = [](const void* bytes, sf_count_t count, void* c) {
    auto* f = static_cast<Counted*>(c);
    // Stops at the end of head, so the audio data is counted but not copied. When libsndfile seeks
    // back to update the header, the kept bytes are overwritten in place.
    for (sf_count_t i = 0; i < count && f->position + i < static_cast<sf_count_t>(f->head.size()); ++i)
      f->head[static_cast<size_t>(f->position + i)] = static_cast<const char*>(bytes)[i];
    f->position += count;
    // The larger of the two, because rewriting the header moves the position back to the front and
    // must not shorten the file.
    f->length = std::max(f->length, f->position);
    // Reports all bytes as written; a smaller number would tell libsndfile that the write failed.
    return count;
  };
  io.tell = [](void* c) { return static_cast<Counted*>(c)->position; };
  // Copies the bytes instead of casting the pointer, as a field may lie at an unaligned offset.
  // Widening to 64 bits keeps sizes above 2 GiB positive.
  const auto u32 = [](const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return static_cast<int64_t>(v);
  };
  const auto u64 = [](const std::string& s, size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, s.data() + at, 8);
    return static_cast<int64_t>(v);
  };
  // The RIFF size is the data plus 36 bytes of header. For 1,073,741,814 frames that is
  // 4,294,967,256 + 36 = 4,294,967,292, which fits in 32 bits; one frame more gives 4,294,967,296,
  // which does not.
  const int64_t last_wav_frame = kWavMaxDataBytes / kRenderFrameBytes;
  const struct {
    int64_t frames;
    RenderContainer container;
  } cases[] = {{last_wav_frame - 1, RenderContainer::Wav},
               {last_wav_frame, RenderContainer::Wav},
               {last_wav_frame + 1, RenderContainer::Rf64},
               {3 * last_wav_frame, RenderContainer::Rf64}};
  const std::vector<short> silence(2 << 20, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    ASSERT_EQ(ContainerForFrames(c.frames), c.container);
    Counted file;
    SF_INFO info{};
    info.samplerate = kDefaultRenderRate;
    info.channels = 2;
    info.format = RenderFileFormat(c.container);
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    ASSERT_TRUE(sf) << sf_strerror(nullptr);
    // Writes blocks of 1,048,576 frames, as silence holds two values per frame. The last WAV frame
    // count takes 1023 full blocks and one of 1,048,566 frames.
    for (int64_t left = c.frames; left > 0;) {
      const sf_count_t n = std::min<int64_t>(left, static_cast<int64_t>(silence.size() / 2));
      ASSERT_EQ(sf_writef_short(sf, silence.data(), n), n);
      left -= n;
    }
    // Must come before the header is read: closing is what brings its sizes up to their final
    // values.
    ASSERT_EQ(sf_close(sf), 0);
    const int64_t data = c.frames * kRenderFrameBytes;
    if (c.container == RenderContainer::Wav) {
      EXPECT_EQ(file.head.substr(0, 4), "RIFF");
      // A RIFF size leaves out the first 8 bytes, the tag and the size field itself.
      EXPECT_EQ(u32(file.head, 4), file.length - 8);
      EXPECT_EQ(file.head.substr(36, 4), "data");
      EXPECT_EQ(u32(file.head, 40), data);
    } else {
      EXPECT_EQ(file.head.substr(0, 4), "RF64");
      EXPECT_EQ(file.head.substr(12, 4), "ds64");
      // RF64 moves the real sizes into the ds64 chunk as 64-bit fields: the RIFF size at 20, the
      // data size at 28 and the frame count at 36.
      EXPECT_EQ(u64(file.head, 20), file.length - 8);
      EXPECT_EQ(u64(file.head, 28), data);
      EXPECT_EQ(u64(file.head, 36), c.frames);
    }
  }
}

// A render written as RF64 holds the very samples of the WAV one.
TEST_F(SweepRenderTest, AnRf64RenderHoldsTheSamplesOfTheWavOne) {
  Tone(2, 2, 441);
  request.from_rpm = 2000;
  request.to_rpm = 8000;
  RenderPlan plan = PlanRender(request);
  ASSERT_EQ(plan.container, RenderContainer::Wav);
  EXPECT_EQ(RenderSweep(plan).container, RenderContainer::Wav);
  const RenderedFile wav = ReadRendered(request.out_path);
  // One second is far too short to be planned as RF64, so the container is changed in the finished
  // plan. Everything else that shapes the sound stays the same.
  plan.container = RenderContainer::Rf64;
  // A path of its own keeps the two renders apart on disk.
  plan.out_path = m_out.Path() + "/sweep.rf64.wav";
  EXPECT_EQ(RenderSweep(plan).container, RenderContainer::Rf64);
  const RenderedFile rf64 = ReadRendered(plan.out_path);
  EXPECT_EQ(rf64.info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_EQ(test::ReadAll(plan.out_path).substr(0, 4), "RF64");
  ASSERT_EQ(rf64.info.frames, wav.info.frames);
  EXPECT_TRUE(rf64.pcm == wav.pcm);
  // Two silent files would be equal too, so the tone must be there.
  EXPECT_GT(test::MaxAbs(wav.samples), 0.2);
}

}  // namespace
}  // namespace vornak
