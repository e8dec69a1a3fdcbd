// The OpenAL Soft back end, heard through its loopback device.
#include "backends/openal_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>

#include "listen.h"
#include "platform/failure.h"
#include "temp_dir.h"
#include "test_system.h"

namespace vornak {
namespace {

using test::AmplitudeAt;
using test::Channel;
using test::kOutRate;
using test::PeakNear;
using test::WriteSine;
using test::WriteWav;
using wav::Encoding;

constexpr int kBlock = kOutRate / 100;  // one 10 ms mixing period

class OpenAlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = OpenAlLoopbackDevice::Open(kOutRate);
    ASSERT_NE(m_device, nullptr);
  }

  // Renders in mixing periods, as a real device does.
  std::vector<float> Render(int frames) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += kBlock) {
      const std::vector<float> block = m_device->Render(kBlock);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  // What comes out once a change has fully taken effect.
  std::vector<float> Listen(int frames = 16384) {
    Render(2 * kBlock);
    return Render(frames);
  }

  test::TempDir m_dir;
  std::unique_ptr<OpenAlLoopbackDevice> m_device;
};

// OpenAL Soft 1.19 steps through a recording in 1/4096 sample fractions (rounded), so
// a rate plays up to half such a fraction of the step off.
double PitchTolerance(double hz) { return 0.5 / (4096.0 * hz / kOutRate) + 2e-4; }

TEST_F(OpenAlDeviceTest, FrequencyPlaysTheToneScaledByTheRecordingsRate) {
  struct Case {
    int recording_rate, tone, hz;  // hz 0: never set
  };
  const Case cases[] = {
      {22050, 441, 0},      {48000, 1000, 0},      {22050, 441, 44100}, {11025, 500, 44100}, {44100, 1000, 2042},
      {22050, 1000, 81667}, {22050, 2000, 200000}, {2000, 100, 100000},  // a pitch of 50: what counts is the step
                                                                         // through the recording
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tone << " Hz recorded at " << c.recording_rate << ", played at " << c.hz);
    auto buffer = m_device->CreateBufferFromFile(WriteSine(m_dir, "tone.wav", c.recording_rate, c.tone, 0.5));
    ASSERT_NE(buffer, nullptr);
    if (c.hz) {
      ASSERT_NO_THROW(buffer->SetFrequency(c.hz));
    }
    ASSERT_NO_THROW(buffer->Play(true));
    const std::vector<float> out = Listen(kOutRate / 2);
    const int hz = c.hz ? c.hz : c.recording_rate;
    const double expected = double(c.tone) * hz / c.recording_rate;
    EXPECT_NEAR(test::ZeroCrossingHz(Channel(out, 0)), expected, expected * PitchTolerance(hz));
    EXPECT_EQ(Channel(out, 0), Channel(out, 1));
  }
}

// Pitched up fourfold, a recording's top octave lies above the output's Nyquist
// frequency; the band-limited resampler removes it where linear or cubic ones (or an
// alsoft.conf default) would fold it back as a loud alias.
TEST_F(OpenAlDeviceTest, PitchingUpLeavesNoAliases) {
  auto buffer = m_device->CreateBufferFromFile(WriteSine(m_dir, "high.wav", 22050, 9000, 0.5));
  ASSERT_NO_THROW(buffer->SetFrequency(88200));  // 36 kHz
  ASSERT_NO_THROW(buffer->Play(true));
  EXPECT_LT(test::Db(test::Rms(Channel(Listen(), 0)) / (0.5 / std::sqrt(2.0))), -60.0);
}

TEST_F(OpenAlDeviceTest, VolumeIsAnAttenuationInHundredthsOfADecibel) {
  struct Case {
    bool set;
    int32_t volume;
  };
  const Case cases[] = {{false, 0}, {true, 0}, {true, -600}, {true, -2000}, {true, -5000}, {true, -9000}};
  const std::string path = WriteSine(m_dir, "tone.wav", 22050, 1000, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.set ? "set to " : "never set, ") << c.volume);
    auto buffer = m_device->CreateBufferFromFile(path);
    if (c.set) {
      ASSERT_NO_THROW(buffer->SetVolume(c.volume));
    }
    ASSERT_NO_THROW(buffer->Play(true));
    const double amplitude = PeakNear(Channel(Listen(), 0), 1000).amplitude;
    EXPECT_NEAR(test::Db(amplitude / 0.5), c.volume / 100.0, 0.05);
  }
}

TEST_F(OpenAlDeviceTest, FullAttenuationIsExactSilence) {
  auto buffer = m_device->CreateBufferFromFile(WriteSine(m_dir, "tone.wav", 22050, 1000, 0.5));
  ASSERT_NO_THROW(buffer->Play(true));
  ASSERT_GT(test::MaxAbs(Listen(4800)), 0.4);
  ASSERT_NO_THROW(buffer->SetVolume(-10000));
  EXPECT_EQ(test::MaxAbs(Listen()), 0.0);
  // and it comes back from silence
  ASSERT_NO_THROW(buffer->SetVolume(0));
  EXPECT_NEAR(PeakNear(Channel(Listen(), 0), 1000).amplitude, 0.5, 0.003);
}

// A step in volume while a tone plays must be ramped, never a jump in the waveform.
TEST_F(OpenAlDeviceTest, VolumeStepsAreRampedWithoutAClick) {
  // A slow tone, so that its own steps are far smaller than an unramped one would be.
  const double amplitude = 0.5, tone = 10;
  auto buffer = m_device->CreateBufferFromFile(WriteSine(m_dir, "low.wav", kOutRate, int(tone), amplitude));
  ASSERT_NO_THROW(buffer->Play(true));
  // The sine's own steepest step, plus what spreading the whole change over one period gives.
  const double own = amplitude * 2 * test::kPi * tone / kOutRate;
  const double ramp_limit = own + amplitude / kBlock + 1e-4;
  const int32_t steps[] = {-10000, 0, -600, -3000, 0};
  Render(kOutRate / 40);  // the tone at a crest: where a jump would be largest
  for (int32_t volume : steps) {
    SCOPED_TRACE(testing::Message() << "step to " << volume);
    ASSERT_NO_THROW(buffer->SetVolume(volume));
    const std::vector<float> left = Channel(Render(4 * kBlock), 0);
    double jump = 0;
    for (size_t n = 1; n < left.size(); ++n) jump = std::max(jump, double(std::fabs(left[n] - left[n - 1])));
    EXPECT_LE(jump, ramp_limit);
  }
}

// Stopping or releasing a playing buffer fades it out first: the waveform never jumps
// to silence, and silence follows once the fade is over.
TEST_F(OpenAlDeviceTest, StopAndReleaseFadeOutInsteadOfCuttingTheWaveform) {
  const double amplitude = 0.5, tone = 10;  // slow: its own steps are tiny beside a cut
  const std::string path = WriteSine(m_dir, "low.wav", kOutRate, int(tone), amplitude);
  const int fade = static_cast<int>(std::lround(kFadeSeconds * kOutRate));
  const int heard_at = kOutRate / 1000;  // the output limiter's look-ahead delays what is heard
  const double own = amplitude * 2 * test::kPi * tone / kOutRate;
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<AudioBuffer>&)> stop;
  };
  const Case cases[] = {
      {"Stop", [](std::unique_ptr<AudioBuffer>& b) { ASSERT_NO_THROW(b->Stop()); }},
      {"release", [](std::unique_ptr<AudioBuffer>& b) { b.reset(); }},
      {"the device's fade, then Stop",
       [this](std::unique_ptr<AudioBuffer>& b) {
         m_device->FadeOut({b.get()});
         ASSERT_NO_THROW(b->Stop());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto buffer = m_device->CreateBufferFromFile(path);
    ASSERT_NO_THROW(buffer->SetVolume(-200));
    ASSERT_NO_THROW(buffer->Play(true));
    Render(kOutRate / 40);  // at the tone's crest: where a cut would jump farthest
    c.stop(buffer);
    const std::vector<float> left = Channel(Render(4 * kBlock), 0);
    const double level = amplitude * std::pow(10.0, -200 / 2000.0);
    EXPECT_GT(left[heard_at], 0.9 * level);  // the fade starts from where the tone was
    double jump = 0;
    for (size_t n = 1; n < left.size(); ++n) jump = std::max(jump, double(std::fabs(left[n] - left[n - 1])));
    EXPECT_LE(jump, own + level / fade + 1e-4);
    const int end = heard_at + fade;
    EXPECT_LT(std::fabs(left[end - 1]), 2 * level / fade);  // nothing left to cut at its end
    EXPECT_EQ(test::MaxAbs(std::vector<float>(left.begin() + end, left.end())), 0.0);
  }
}

// Starting a buffer ramps it in from silence: the waveform never jumps from nothing to
// where the recording starts, and it reaches the volume set for it, whenever that was set.
TEST_F(OpenAlDeviceTest, PlayRampsInFromSilenceInsteadOfJumpingToTheFirstSample) {
  const double amplitude = 0.5, tone = 10;
  // A cosine starts at its crest: without a ramp the first frame would jump to it.
  const std::string path = WriteWav(m_dir, "crest.wav", kOutRate, 1, Encoding::Float32, kOutRate, [&](int n, int) {
    return amplitude * std::cos(2 * test::kPi * tone * n / kOutRate);
  });
  const int heard_at = kOutRate / 1000;  // the output limiter's look-ahead
  const double own = amplitude * 2 * test::kPi * tone / kOutRate;
  struct Case {
    const char* what;
    std::function<void(AudioBuffer&)> start;
  };
  const Case cases[] = {
      {"volume set before the start", [](AudioBuffer& b) {
         ASSERT_NO_THROW(b.SetVolume(-200));
         ASSERT_NO_THROW(b.Play(true));
       }},
      {"volume set after the start, before the first mix", [](AudioBuffer& b) {
         ASSERT_NO_THROW(b.Play(true));
         ASSERT_NO_THROW(b.SetVolume(-200));
       }},
      {"started again after a stop", [this](AudioBuffer& b) {
         ASSERT_NO_THROW(b.SetVolume(-200));
         ASSERT_NO_THROW(b.Play(true));
         Render(kBlock);
         ASSERT_NO_THROW(b.Stop());
         Render(4 * kBlock);
         ASSERT_NO_THROW(b.Play(true));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto buffer = m_device->CreateBufferFromFile(path);
    c.start(*buffer);
    const std::vector<float> left = Channel(Render(4 * kBlock), 0);
    const double level = amplitude * std::pow(10.0, -200 / 2000.0);
    EXPECT_EQ(left[heard_at], 0.0f);  // the first frame heard is silence
    double jump = 0;
    for (size_t n = 1; n < left.size(); ++n) jump = std::max(jump, double(std::fabs(left[n] - left[n - 1])));
    EXPECT_LE(jump, own + level / (kBlock / 2) + 1e-4);  // a ramp of at least half a period
    EXPECT_GT(jump, 0.0);
    // After the ramp, the recording from its start at the volume set.
    for (int n = heard_at + kBlock; n < static_cast<int>(left.size()); n += kBlock / 4)
      EXPECT_NEAR(left[n], level * std::cos(2 * test::kPi * tone * (n - heard_at) / kOutRate), 0.01 * level) << n;
    buffer.reset();
    Render(4 * kBlock);
  }
}

// A stopped buffer started again plays at the volume that was set, not at the fade's 0.
TEST_F(OpenAlDeviceTest, AfterAFadedStopTheNextStartHasItsVolume) {
  auto buffer = m_device->CreateBufferFromFile(WriteSine(m_dir, "tone.wav", 22050, 1000, 0.5));
  ASSERT_NO_THROW(buffer->SetVolume(-600));
  ASSERT_NO_THROW(buffer->Play(true));
  Render(kBlock);
  ASSERT_NO_THROW(buffer->Stop());
  Render(kBlock);
  ASSERT_NO_THROW(buffer->SetVolume(-600));  // unchanged: nothing to send
  ASSERT_NO_THROW(buffer->Play(true));
  EXPECT_NEAR(test::Db(PeakNear(Channel(Listen(), 0), 1000).amplitude / 0.5), -6.0, 0.05);
}

// Settings reach a playing buffer without restarting it or moving its play position:
// a twin device that gets the same values again every period renders the same samples.
TEST_F(OpenAlDeviceTest, SettingsNeverRestartThePlayingBuffer) {
  const std::string path = WriteWav(m_dir, "sweep.wav", 22050, 1, Encoding::Float32, 22050, [](int n, int) {
    const double t = n / 22050.0;
    return 0.5 * std::sin(2 * test::kPi * (200 * t + 400 * t * t));
  });
  auto twin = OpenAlLoopbackDevice::Open(kOutRate);
  auto plain = m_device->CreateBufferFromFile(path), touched = twin->CreateBufferFromFile(path);
  for (AudioBuffer* b : {plain.get(), touched.get()}) {
    ASSERT_NO_THROW(b->SetFrequency(30000));
    ASSERT_NO_THROW(b->SetVolume(-600));
    ASSERT_NO_THROW(b->Play(true));
  }
  for (int block = 0; block < 50; ++block) {
    ASSERT_NO_THROW(touched->SetFrequency(30000));
    ASSERT_NO_THROW(touched->SetVolume(-600));
    ASSERT_NO_THROW(touched->Play(true));
    ASSERT_EQ(m_device->Render(kBlock), twin->Render(kBlock)) << "block " << block;
  }
}

TEST_F(OpenAlDeviceTest, RefusedValuesChangeNothing) {
  struct Case {
    bool frequency;  // else volume
    int32_t value;
    bool accepted;
  };
  const Case cases[] = {
      {true, 99, false},         {true, 100, true},         {true, 200000, true},     {true, 200001, false},
      {true, 0, false},          {true, -22050, false},     {true, INT32_MIN, false}, {true, INT32_MAX, false},
      {false, 1, false},         {false, 0, true},          {false, -10000, true},    {false, -10001, false},
      {false, INT32_MIN, false}, {false, INT32_MAX, false},
  };
  const std::string path = WriteSine(m_dir, "tone.wav", 22050, 1000, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.frequency ? "frequency " : "volume ") << c.value);
    auto buffer = m_device->CreateBufferFromFile(path);
    ASSERT_NO_THROW(buffer->SetFrequency(44100));
    ASSERT_NO_THROW(buffer->SetVolume(-600));
    ASSERT_NO_THROW(buffer->Play(true));
    const auto set = [&] { c.frequency ? buffer->SetFrequency(c.value) : buffer->SetVolume(c.value); };
    if (c.accepted) {
      EXPECT_NO_THROW(set());
      continue;
    }
    try {
      set();
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      // The refusal names the value it refused.
      EXPECT_NE(std::string(failure.what()).find(std::to_string(c.value)), std::string::npos) << failure.what();
    }
    const test::Peak peak = PeakNear(Channel(Listen(), 0), 2000);
    EXPECT_NEAR(peak.hz, 2000, 2000 * PitchTolerance(44100) + 1);
    EXPECT_NEAR(test::Db(peak.amplitude / 0.5), -6.0, 0.05);
  }
}

TEST_F(OpenAlDeviceTest, ReadsEveryWavVariantAsFloat) {
  struct Case {
    Encoding encoding;
    const char* name;
    int channels;
    double tolerance;  // of the amplitude: an 8-bit file is coarse
  };
  const Case cases[] = {
      {Encoding::Pcm8, "8-bit", 1, 0.01},     {Encoding::Pcm16, "16-bit", 1, 0.002},
      {Encoding::Pcm24, "24-bit", 1, 0.002},  {Encoding::Pcm32, "32-bit", 1, 0.002},
      {Encoding::Float32, "float", 1, 0.002}, {Encoding::Float64, "double", 1, 0.002},
      {Encoding::Pcm16, "16-bit", 2, 0.002},  {Encoding::Float32, "float", 2, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.channels == 2 ? " stereo" : " mono"));
    // Left 1000 Hz at 0.5, right (stereo) 1500 Hz at 0.25.
    const std::string path = WriteWav(m_dir, "variant.wav", 22050, c.channels, c.encoding, 22050, [](int n, int ch) {
      return ch == 0 ? 0.5 * std::sin(2 * test::kPi * 1000 * n / 22050)
                     : 0.25 * std::sin(2 * test::kPi * 1500 * n / 22050);
    });
    auto buffer = m_device->CreateBufferFromFile(path);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NO_THROW(buffer->Play(true));
    const std::vector<float> out = Listen();
    const std::vector<float> left = Channel(out, 0), right = Channel(out, 1);
    EXPECT_NEAR(PeakNear(left, 1000).amplitude, 0.5, c.tolerance);
    EXPECT_LT(AmplitudeAt(left, 1500), 0.002);
    if (c.channels == 2) {
      EXPECT_NEAR(PeakNear(right, 1500).amplitude, 0.25, c.tolerance);
      EXPECT_LT(AmplitudeAt(right, 1000), 0.002);
    } else {
      EXPECT_EQ(left, right);
    }
  }
}

TEST_F(OpenAlDeviceTest, FilesThatAreNoPlayableRecordingFailToLoad) {
  struct Case {
    const char* what;
    std::string path;
    const char* why;  // in the failure's message beside the path; "" where libsndfile words it
  };
  const Case cases[] = {
      {"missing", m_dir.Path() + "/missing.wav", ""},
      {"text named .wav", m_dir.Write("notes.wav", "RIFF? no, just some text\r\n"), ""},
      {"no frames", WriteWav(m_dir, "empty.wav", 22050, 1, Encoding::Pcm16, 0, [](int, int) { return 0.0; }),
       "no frames"},
      {"three channels", WriteWav(m_dir, "three.wav", 22050, 3, Encoding::Pcm16, 100, [](int, int) { return 0.1; }),
       "3 channels"},
      {"a folder", m_dir.Path(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      m_device->CreateBufferFromFile(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const Failure& failure) {
      const std::string message = failure.what();
      EXPECT_NE(message.find(c.path), std::string::npos) << message;
      EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
  }
}

// A damaged float file must not turn the whole mix into NaN.
TEST_F(OpenAlDeviceTest, NonFiniteSamplesPlayAsSilence) {
  const std::string path = WriteWav(m_dir, "damaged.wav", 22050, 1, Encoding::Float32, 22050, [](int n, int) {
    return n % 100 == 7 ? std::numeric_limits<double>::quiet_NaN() : n % 100 == 9 ? HUGE_VAL : 0.0;
  });
  auto damaged = m_device->CreateBufferFromFile(path);
  auto tone = m_device->CreateBufferFromFile(WriteSine(m_dir, "tone.wav", 22050, 1000, 0.5));
  ASSERT_NE(damaged, nullptr);
  ASSERT_NO_THROW(damaged->Play(true));
  ASSERT_NO_THROW(tone->Play(true));
  const std::vector<float> out = Listen();
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NEAR(PeakNear(Channel(out, 0), 1000).amplitude, 0.5, 0.003);
}

TEST_F(OpenAlDeviceTest, PlayOnceEndsAndStopSilences) {
  // 0.1 s of tone, played once: silent after it ends.
  auto once =
      m_device->CreateBufferFromFile(WriteWav(m_dir, "short.wav", 22050, 1, Encoding::Float32, 2205, [](int n, int) {
        return 0.5 * std::sin(2 * test::kPi * 1000 * n / 22050);
      }));
  ASSERT_NO_THROW(once->Play(false));
  EXPECT_GT(test::MaxAbs(Render(kBlock * 5)), 0.4);
  Render(kBlock * 6);
  EXPECT_EQ(test::MaxAbs(Render(kBlock * 10)), 0.0);

  auto looped = m_device->CreateBufferFromFile(WriteSine(m_dir, "tone.wav", 22050, 1000, 0.5));
  ASSERT_NO_THROW(looped->Play(true));
  EXPECT_GT(test::MaxAbs(Render(kOutRate * 2)), 0.4);  // past the end of the one-second recording
  ASSERT_NO_THROW(looped->Stop());
  Render(2 * kBlock);
  EXPECT_EQ(test::MaxAbs(Render(kBlock * 10)), 0.0);
}

// Where the output moves from one constant level to another: the first and last frames
// strictly between them, and how far its course strays from a straight line between
// those ends (as a share of the move).
struct Move {
  size_t start = 0;
  size_t frames = 0;
  double off_line = 0;
};
Move MoveOf(const std::vector<float>& left, double from, double to) {
  Move m;
  std::vector<double> share(left.size());
  for (size_t n = 0; n < left.size(); ++n) share[n] = (left[n] - from) / (to - from);
  size_t first = left.size(), last = 0;
  for (size_t n = 0; n < left.size(); ++n) {
    if (share[n] > 1e-3 && first == left.size()) first = n;
    if (share[n] < 1 - 1e-3) last = n;
  }
  if (first >= left.size() || last < first) return m;
  // The line from the frame before the first to the frame after the last.
  m.start = first;
  m.frames = last - first + 2;
  for (size_t n = first; n <= last; ++n)
    m.off_line = std::max(m.off_line, std::fabs(share[n] - double(n - first + 1) / double(m.frames)));
  return m;
}

// Two constant recordings, A at 0.5 and B at 0.25: the output's level says where the
// crossfade between them stands, frame by frame.
struct LevelPair {
  std::unique_ptr<AudioBuffer> a, b;
};
LevelPair PlayLevelPair(AudioDevice& device, const test::TempDir& dir, int rate) {
  LevelPair p;
  p.a = device.CreateBufferFromFile(WriteWav(dir, "a.wav", rate, 1, Encoding::Float32, rate, [](int, int) { return 0.5; }));
  p.b = device.CreateBufferFromFile(WriteWav(dir, "b.wav", rate, 1, Encoding::Float32, rate, [](int, int) { return 0.25; }));
  p.b->SetFader(-10000);
  for (AudioBuffer* x : {p.a.get(), p.b.get()}) {
    x->SetVolume(0);
    x->Play(true);
  }
  return p;
}

// A switch's crossfade lasts what it is asked for, 30 ms, and moves along one straight
// line, whatever blocks the device is mixed in (a real output's period): the mixer
// sets the gains at the crossfade's own frames.
TEST_F(OpenAlDeviceTest, AFaderRampIsOneLineOfItsOwnLengthWhateverTheMixingBlocks) {
  LevelPair pair = PlayLevelPair(*m_device, m_dir, kOutRate);
  Render(4 * kBlock);
  const size_t expected = static_cast<size_t>(std::lround(0.030 * kOutRate));
  bool b_heard = false;
  for (const int block : {128, 441, 1024, 2048, 4800}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block << " frames");
    const double from = b_heard ? 0.25 : 0.5, to = b_heard ? 0.5 : 0.25;
    m_device->RampFaders({{pair.a.get(), b_heard ? 0 : -10000}, {pair.b.get(), b_heard ? -10000 : 0}}, 0.030);
    b_heard = !b_heard;
    std::vector<float> left;
    while (left.size() < expected * 3) {
      const std::vector<float> more = Channel(m_device->Render(block), 0);
      left.insert(left.end(), more.begin(), more.end());
    }
    const Move move = MoveOf(left, from, to);
    EXPECT_NEAR(double(move.frames), double(expected), 2.0);
    EXPECT_LT(move.off_line, 0.002);
    // Heard from the first frame after the switch, 1 ms later (the limiter's look-ahead).
    EXPECT_NEAR(double(move.start), kOutRate / 1000.0, 2.0);
  }
  // A switch pressed again halfway turns back from where the crossfade stands: no jump,
  // and its own 30 ms from there.
  Render(4 * kBlock);
  const double from = b_heard ? 0.25 : 0.5;
  m_device->RampFaders({{pair.a.get(), b_heard ? 0 : -10000}, {pair.b.get(), b_heard ? -10000 : 0}}, 0.030);
  std::vector<float> left = Channel(m_device->Render(static_cast<int>(expected / 2)), 0);
  m_device->RampFaders({{pair.a.get(), b_heard ? -10000 : 0}, {pair.b.get(), b_heard ? 0 : -10000}}, 0.030);
  const std::vector<float> back = Channel(m_device->Render(static_cast<int>(expected * 2)), 0);
  left.insert(left.end(), back.begin(), back.end());
  double largest_step = 0;
  for (size_t n = 1; n < left.size(); ++n) largest_step = std::max(largest_step, double(std::fabs(left[n] - left[n - 1])));
  EXPECT_LT(largest_step, 0.25 / double(expected) * 1.1);  // never steeper than the crossfade's own line
  EXPECT_NEAR(left.back(), from, 1e-4);
  // Back at its level 1 ms (the look-ahead) plus 30 ms after the second press.
  size_t settled = left.size();
  while (settled > 0 && std::fabs(left[settled - 1] - from) < 1e-4) --settled;
  EXPECT_NEAR(double(settled), double(expected / 2 + kOutRate / 1000 + expected), 2.0);
}

// The real output device, in a fresh process so that OpenAL Soft reads the driver choice.
void ExpectDefaultDevice(const char* drivers, bool opens) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::SetEnv("ALSOFT_DRIVERS", drivers);
        test::TempDir dir;
        std::unique_ptr<AudioDevice> device;
        try {
          device = OpenAlDefaultDeviceFactory()();
        } catch (const Failure&) {
          std::exit(10);
        }
        try {
          auto buffer = device->CreateBufferFromFile(WriteSine(dir, "tone.wav", 22050, 1000, 0.5));
          buffer->SetFrequency(30000);
          buffer->SetVolume(-600);
          buffer->Play(true);
          buffer->Stop();
        } catch (const Failure&) {
          std::exit(11);
        }
        device.reset();  // its feeding thread ends before the process does
        std::exit(0);
      },
      testing::ExitedWithCode(opens ? 0 : 10), "");
}

// The real output (the null driver) at two mixing periods set in alsoft.conf: what it
// is handed to play holds each crossfade at 30 ms on one line, also when the period is
// 2048 frames, and a switch returns at once. In a fresh process per period, since OpenAL
// Soft reads its configuration once.
[[noreturn]] void RealOutputCrossfade(int period) {
        test::TempDir dir;
        const std::string conf = dir.Write("alsoft.conf", "[general]\nperiod_size = " + std::to_string(period) +
                                                              "\nperiods = 3\nfrequency = 48000\n");
        test::SetEnv("ALSOFT_DRIVERS", "null");
        test::SetEnv("ALSOFT_CONF", conf);
        std::unique_ptr<OpenAlDevice> device = OpenDefaultOpenAlDevice();
        const int rate = device->SampleRate();
        std::mutex heard_lock;
        std::vector<float> left;
        device->SetOutputTap([&](const float* frames, int count) {
          std::lock_guard<std::mutex> hold(heard_lock);
          for (int n = 0; n < count; ++n) left.push_back(frames[2 * n]);
        });
        LevelPair pair = PlayLevelPair(*device, dir, rate);
        const auto heard = [&] {
          std::lock_guard<std::mutex> hold(heard_lock);
          return left.size();
        };
        const auto wait_for = [&](size_t frames) {
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (heard() < frames)
            if (std::chrono::steady_clock::now() > give_up) {
              std::fprintf(stderr, "the output took no more than %zu frames in 10 s\n", heard());
              std::exit(12);
            }
        };
        wait_for(size_t(rate / 5));
        // Counted before the switch: the feeding thread may mix a block with the ramp in it
        // before the switch returns, and the move is found from its first frame anyway.
        const size_t switched = heard();
        const auto start = std::chrono::steady_clock::now();
        device->RampFaders({{pair.a.get(), -10000}, {pair.b.get(), 0}}, 0.030);
        const double switch_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        wait_for(switched + size_t(rate / 5));
        std::vector<float> after;
        {
          std::lock_guard<std::mutex> hold(heard_lock);
          after.assign(left.begin() + static_cast<ptrdiff_t>(switched), left.end());
        }
        const Move move = MoveOf(after, 0.5, 0.25);
        // A copy of B started now, muted, and crossfaded to at once, as a switch that
        // makes the comparison during a preview does: it comes in along the line, so
        // the level, B's, never moves.
        auto copy = device->CreateBufferFromFile(
            WriteWav(dir, "c.wav", rate, 1, Encoding::Float32, rate, [](int, int) { return 0.25; }));
        copy->SetFader(-10000);
        copy->PlayAlong(*pair.b, true);
        copy->SetVolume(0);
        const size_t copied = heard();
        device->RampFaders({{pair.b.get(), -10000}, {copy.get(), 0}}, 0.030);
        wait_for(copied + size_t(rate / 5));
        double largest_move = 0;
        {
          std::lock_guard<std::mutex> hold(heard_lock);
          for (size_t n = copied; n < left.size(); ++n) largest_move = std::max(largest_move, std::fabs(left[n] - 0.25));
        }
        std::fprintf(stderr, "a copy started and crossfaded to at once moves the level by %.4f\n", largest_move);
        copy.reset();
        std::fprintf(stderr, "refresh %d Hz, crossfade %.1f ms, off its line %.4f, switch %.2f ms\n",
                     device->RefreshRate(), 1000.0 * double(move.frames) / rate, move.off_line, switch_ms);
        const bool period_taken = std::abs(device->RefreshRate() - rate / period) <= 1;
        const bool ok = period_taken && std::abs(double(move.frames) - 0.030 * rate) <= 2 && move.off_line < 0.002 &&
                        largest_move < 0.002;
        pair = LevelPair{};
        device.reset();  // the feeding thread ends before the process does
        std::exit(ok ? 0 : 13);
}
void ExpectRealOutputCrossfade(int period) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RealOutputCrossfade(period), testing::ExitedWithCode(0), "crossfade 30.0 ms");
}

TEST(OpenAlDefaultDevice, ACrossfadeOnTheRealOutputIs30MsAtAShortPeriod) { ExpectRealOutputCrossfade(512); }

TEST(OpenAlDefaultDevice, ACrossfadeOnTheRealOutputIs30MsAtALongPeriod) { ExpectRealOutputCrossfade(2048); }

TEST(OpenAlDefaultDevice, OpensWithTheNullDriver) { ExpectDefaultDevice("null", true); }

TEST(OpenAlDefaultDevice, FailsWithoutAnyUsableOutput) { ExpectDefaultDevice("no-such-driver", false); }

}  // namespace
}  // namespace vornak
