// SoundBank's slot rules, heard through the OpenAL Soft loopback mixer.
#include "audio/sound_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "backends/openal_device.h"
#include "listen.h"
#include "platform/failure.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak {
namespace {

using test::Channel;
using test::kOutRate;
using test::Message;
using test::PeakNear;

constexpr int kBlock = kOutRate / 100;
constexpr int kRecordingRate = 22050;
constexpr double kLevel = 0.1;  // each slot's amplitude: seven together stay below full scale
// Each slot's recording is a tone of its own, so the mix tells which slots sound.
constexpr std::array<int, 7> kTone = {300, 500, 700, 900, 1100, 1300, 1500};

const Message kPlayFailed{"Could not play sound.", Icon::Information, kDefaultTitle};
const Message kLoadFailed{"Could not load sound.", Icon::Warning, kDefaultTitle};

class SoundBankTest : public ::testing::Test {
 protected:
  SoundBankTest()
      : m_bank(m_host, [this]() -> std::unique_ptr<AudioDevice> {
          ++m_opened;
          if (!m_have_output) throw Failure("no output");
          auto device = OpenAlLoopbackDevice::Open(kOutRate);
          m_device = device.get();
          return device;
        }) {}

  void SetUp() override {
    for (int slot = 0; slot < 7; ++slot) {
      m_files[slot] =
          test::WriteSine(m_dir, "slot" + std::to_string(slot) + ".wav", kRecordingRate, kTone[slot], kLevel);
    }
    m_bank.InitSoundBank();
    ASSERT_NE(m_device, nullptr);
  }

  void LoadAll(int16_t except = -1) {
    for (int16_t slot = 0; slot < 7; ++slot) {
      if (slot != except) m_bank.LoadSlot(m_files[slot], slot);
    }
    ASSERT_TRUE(m_host.messages.empty());
  }

  // The output once every change made so far is fully heard, rendered period by period.
  std::vector<float> Listen(int frames = 8192) {
    std::vector<float> out;
    for (int done = 0; done < frames + 2 * kBlock; done += kBlock) {
      const std::vector<float> block = m_device->Render(kBlock);
      if (done >= 2 * kBlock) out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }

  // Each slot's amplitude at its tone played at `hz` (its own recording rate by default).
  std::array<double, 7> Levels(const std::vector<float>& out, const std::array<int, 7>& hz) {
    const std::vector<float> left = Channel(out, 0);
    std::array<double, 7> levels{};
    for (int slot = 0; slot < 7; ++slot) {
      levels[slot] = PeakNear(left, double(kTone[slot]) * hz[slot] / kRecordingRate).amplitude;
    }
    return levels;
  }
  std::array<double, 7> Levels() {
    std::array<int, 7> own;
    own.fill(kRecordingRate);
    return Levels(Listen(), own);
  }
  // Which slots are heard.
  std::array<bool, 7> Sounding() {
    std::array<bool, 7> sounding{};
    const std::array<double, 7> levels = Levels();
    for (int slot = 0; slot < 7; ++slot) {
      // A slot is either at its full level or wholly silent, nothing between.
      if (levels[slot] > kLevel / 2) {
        EXPECT_NEAR(levels[slot], kLevel, kLevel * 0.01) << "slot " << slot;
      } else {
        EXPECT_LT(levels[slot], 1e-4) << "slot " << slot;
      }
      sounding[slot] = levels[slot] > kLevel / 2;
    }
    return sounding;
  }
  static std::array<bool, 7> Slots(std::initializer_list<int> on) {
    std::array<bool, 7> slots{};
    for (int slot : on) slots[slot] = true;
    return slots;
  }

  test::TempDir m_dir;
  test::RecordingHost m_host;
  bool m_have_output = true;
  int m_opened = 0;
  OpenAlLoopbackDevice* m_device = nullptr;  // owned by the bank
  SoundBank m_bank;
  std::array<std::string, 7> m_files;
};

TEST_F(SoundBankTest, PlayAllStartsTheSlotsInOrderUpToTheFirstEmptyOne) {
  struct Case {
    int16_t empty;  // -1: none
    std::array<bool, 7> sounding;
  };
  const Case cases[] = {
      {-1, Slots({0, 1, 2, 3, 4, 5, 6})},
      {3, Slots({0, 1, 2})},
      {0, Slots({})},
      {6, Slots({0, 1, 2, 3, 4, 5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.empty << " empty");
    m_bank.ReleaseAll();
    m_host.messages.clear();
    LoadAll(c.empty);
    m_bank.PlayAll(true);
    if (c.empty < 0) {
      EXPECT_TRUE(m_host.messages.empty());
    } else {
      EXPECT_EQ(m_host.messages, std::vector<Message>{kPlayFailed});
    }
    EXPECT_EQ(Sounding(), c.sounding);
  }
}

TEST_F(SoundBankTest, StopAllStopsNothingWhenSlotZeroIsEmpty) {
  struct Case {
    int16_t emptied;
    std::array<bool, 7> sounding_after;
  };
  const Case cases[] = {
      {0, Slots({1, 2, 3, 4, 5, 6})},
      {4, Slots({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.emptied << " emptied while playing");
    m_bank.ReleaseAll();
    LoadAll();
    m_bank.PlayAll(true);
    m_bank.LoadSlot(m_dir.Path() + "/missing.wav", c.emptied);
    m_host.messages.clear();
    m_bank.StopAll();
    EXPECT_EQ(Sounding(), c.sounding_after);
    EXPECT_TRUE(m_host.messages.empty());
  }
}

// Stop Play and Done's release fade all seven playing slots out together, over one
// fade's time: no step in the output beyond what the fade allows, then silence.
TEST_F(SoundBankTest, StopAllAndReleaseAllFadeEverySlotOutTogether) {
  constexpr double kSlow = 0.1;  // each slot's amplitude; slow tones, so that a cut stands out
  const int fade = static_cast<int>(std::lround(kFadeSeconds * kOutRate));
  double own = 0;  // the mix's own steepest step
  std::array<std::string, 7> slow;
  for (int slot = 0; slot < 7; ++slot) {
    const int hz = 8 + slot;
    slow[slot] = test::WriteSine(m_dir, "slow" + std::to_string(slot) + ".wav", kOutRate, hz, kSlow);
    own += kSlow * 2 * test::kPi * hz / kOutRate;
  }
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "ReleaseAll" : "StopAll");
    for (int16_t slot = 0; slot < 7; ++slot) m_bank.LoadSlot(slow[slot], slot);
    m_bank.PlayAll(true);
    m_device->Render(kOutRate / 32);  // the seven tones near their crests together
    if (release)
      m_bank.ReleaseAll();
    else
      m_bank.StopAll();
    const std::vector<float> left = Channel(m_device->Render(4 * kBlock), 0);
    const int heard_at = kOutRate / 1000;  // the output limiter's look-ahead
    EXPECT_GT(left[heard_at], 5 * kSlow);  // the fade starts from the mix as it was
    double jump = 0;
    for (size_t n = 1; n < left.size(); ++n) jump = std::max(jump, double(std::fabs(left[n] - left[n - 1])));
    EXPECT_LE(jump, own + 7 * kSlow / fade + 1e-4);
    // One fade's time for all seven, not seven fades one after the other.
    EXPECT_EQ(test::MaxAbs(std::vector<float>(left.begin() + heard_at + fade, left.end())), 0.0);
    EXPECT_TRUE(m_host.messages.empty());
  }
}

TEST_F(SoundBankTest, AFailedLoadLeavesTheSlotEmptyEvenIfItHeldABuffer) {
  struct Case {
    const char* what;
    std::string file;
    int16_t slot;
    std::array<bool, 7> sounding_after;
  };
  const Case cases[] = {
      {"missing file", m_dir.Path() + "/missing.wav", 2, Slots({0, 1, 3, 4, 5, 6})},
      {"text file", m_dir.Write("readme.wav", "not a recording\r\n"), 5, Slots({0, 1, 2, 3, 4, 6})},
      {"slot 7", m_files[0], 7, Slots({0, 1, 2, 3, 4, 5, 6})},
      {"slot -1", m_files[0], -1, Slots({0, 1, 2, 3, 4, 5, 6})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_bank.ReleaseAll();
    LoadAll();
    m_bank.PlayAll(true);
    m_bank.LoadSlot(c.file, c.slot);
    EXPECT_EQ(m_host.messages, std::vector<Message>{kLoadFailed});
    m_host.messages.clear();
    for (int16_t slot = 0; slot < 7; ++slot) EXPECT_EQ(m_bank.SlotLoaded(slot), c.sounding_after[slot]);
    EXPECT_EQ(Sounding(), c.sounding_after);
  }
}

TEST_F(SoundBankTest, LoadingAPlayingSlotTwiceKeepsTheSecondFileStopped) {
  const std::string first = test::WriteSine(m_dir, "first.wav", kRecordingRate, 1700, kLevel);
  const std::string second = test::WriteSine(m_dir, "second.wav", kRecordingRate, 1900, kLevel);
  LoadAll();
  m_bank.PlayAll(true);
  m_bank.LoadSlot(first, 2);
  m_bank.LoadSlot(second, 2);
  EXPECT_TRUE(m_host.messages.empty());
  EXPECT_EQ(Sounding(), Slots({0, 1, 3, 4, 5, 6}));

  m_bank.PlayAll(true);
  const std::vector<float> left = Channel(Listen(), 0);
  EXPECT_NEAR(PeakNear(left, 1900).amplitude, kLevel, kLevel * 0.01);
  EXPECT_LT(test::AmplitudeAt(left, 1700), 1e-4);
  EXPECT_LT(test::AmplitudeAt(left, kTone[2]), 1e-4);
}

TEST_F(SoundBankTest, AfterReleaseAllSettingsDoNothing) {
  LoadAll();
  m_bank.PlayAll(true);
  m_bank.ReleaseAll();
  EXPECT_EQ(test::MaxAbs(Listen()), 0.0);
  for (int16_t slot = 0; slot < 7; ++slot) {
    EXPECT_FALSE(m_bank.SlotLoaded(slot));
    // An empty slot ignores even values a buffer would refuse.
    EXPECT_NO_THROW(m_bank.SetSlotVolume(slot, 5));
    EXPECT_NO_THROW(m_bank.SetSlotFrequency(slot, 1));
    EXPECT_NO_THROW(m_bank.SetSlotVolume(slot, -600));
    EXPECT_NO_THROW(m_bank.SetSlotFrequency(slot, 30000));
  }
  EXPECT_TRUE(m_host.messages.empty());
  EXPECT_EQ(test::MaxAbs(Listen()), 0.0);
  m_bank.StopAll();  // nothing to stop
  EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(SoundBankTest, SettingsFailForSlotsOutsideTheBankAndForRefusedValues) {
  LoadAll();
  m_bank.PlayAll(true);
  m_bank.SetSlotFrequency(1, 44100);
  m_bank.SetSlotVolume(1, -600);
  for (int16_t slot : {int16_t(-1), int16_t(7), int16_t(SHRT_MIN), int16_t(SHRT_MAX)}) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    EXPECT_THROW(m_bank.SetSlotVolume(slot, 0), Failure);
    EXPECT_THROW(m_bank.SetSlotFrequency(slot, 22050), Failure);
  }
  EXPECT_THROW(m_bank.SetSlotVolume(1, -10047), Failure);  // a Volume of -50 through the mixer's curve
  EXPECT_THROW(m_bank.SetSlotVolume(1, 1), Failure);
  EXPECT_THROW(m_bank.SetSlotFrequency(1, 200001), Failure);
  EXPECT_THROW(m_bank.SetSlotFrequency(1, 99), Failure);
  // The running preview shows its own message; the failure says which slot refused what.
  try {
    m_bank.SetSlotVolume(1, -10047);
  } catch (const Failure& failure) {
    const std::string why = failure.what();
    EXPECT_NE(why.find("Sound slot 1"), std::string::npos) << why;
    EXPECT_NE(why.find("-10047"), std::string::npos) << why;
  }
  EXPECT_TRUE(m_host.messages.empty());
  // Slot 1 plays on as it was set before the refused calls.
  std::array<int, 7> hz;
  hz.fill(kRecordingRate);
  hz[1] = 44100;
  const std::array<double, 7> levels = Levels(Listen(), hz);
  EXPECT_NEAR(test::Db(levels[1] / kLevel), -6.0, 0.05);
  EXPECT_NEAR(levels[0], kLevel, kLevel * 0.01);
}

TEST_F(SoundBankTest, NoOutputDeviceShowsItsMessageAndEndsTheProgram) {
  LoadAll();
  m_bank.PlayAll(true);
  m_have_output = false;
  EXPECT_THROW(m_bank.InitSoundBank(), test::ProgramEnded);
  EXPECT_TRUE(m_host.ended);
  EXPECT_EQ(m_host.end_status, kEndedByFailure);  // a failure, not a run that went well
  const Message failed{"Could not create DirectSound 8.", Icon::Error, kDefaultTitle};
  EXPECT_EQ(m_host.messages, std::vector<Message>{failed});
  for (int16_t slot = 0; slot < 7; ++slot) EXPECT_FALSE(m_bank.SlotLoaded(slot));
  EXPECT_EQ(m_bank.Device(), nullptr);
}

TEST_F(SoundBankTest, EachInitOpensANewDevice) {
  m_bank.InitSoundBank();
  EXPECT_EQ(m_opened, 2);
  EXPECT_EQ(m_bank.Device(), m_device);
  LoadAll();
  m_bank.PlayAll(true);
  EXPECT_EQ(Sounding(), Slots({0, 1, 2, 3, 4, 5, 6}));
}

// An output that allows one opening at a time: the bank must let go of the old device
// before it opens the new one, or the editor's second opening would end the program.
TEST(SoundBankReopen, ClosesTheOldDeviceBeforeOpeningTheNext) {
  test::RecordingHost host;
  std::weak_ptr<int> open_device;
  class Exclusive : public AudioDevice {
   public:
    explicit Exclusive(std::shared_ptr<int> token) : m_token(std::move(token)) {}
    std::unique_ptr<AudioBuffer> CreateBufferFromFile(const std::string&) override { throw Failure("no files"); }

   private:
    std::shared_ptr<int> m_token;
  };
  SoundBank bank(host, [&]() -> std::unique_ptr<AudioDevice> {
    if (!open_device.expired()) throw Failure("busy");  // still held: this output refuses
    auto token = std::make_shared<int>(0);
    open_device = token;
    return std::make_unique<Exclusive>(token);
  });
  bank.InitSoundBank();
  EXPECT_NO_THROW(bank.InitSoundBank());
  EXPECT_TRUE(host.messages.empty());
}

// Seven looping recordings through the real mixer, driven as the engine sound mixer
// drives them: one playback rate for the pitched slots, its own volume for each, some
// silenced, some never touched. Every step must be heard as set.
TEST_F(SoundBankTest, SevenLoopingSlotsFollowTheRatesAndVolumesSetWhilePlaying) {
  LoadAll();
  m_bank.PlayAll(true);
  constexpr int kKeep = 0;  // not set this step: the slot keeps what it had
  struct Step {
    int32_t hz;  // for the slots marked pitched
    std::array<bool, 7> pitched;
    std::array<int32_t, 7> volume;  // kKeep: untouched
  };
  const Step steps[] = {
      {22050, Slots({0, 1, 2, 3, 4, 5}), {0, -600, -1200, -300, -10000, -2000, kKeep}},
      {8167, Slots({0, 1, 2, 3, 4, 5}), {-200, -10000, -900, -300, -600, -1500, kKeep}},
      {44100, Slots({0, 2, 3, 4}), {-10000, -400, -100, -10000, -50, kKeep, -800}},
      {81667, Slots({0, 1, 2, 3, 4, 5}), {-700, -700, -3000, -250, -10000, -10, kKeep}},
      {30000, Slots({1, 2, 5, 6}), {-3500, -10000, -600, kKeep, -1000, -600, -10000}},
  };
  std::array<int, 7> rate;
  rate.fill(kRecordingRate);
  std::array<int32_t, 7> volume{};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << " at " << step.hz << " Hz");
    std::array<int, 7> before = rate;
    for (int16_t slot = 0; slot < 7; ++slot) {
      if (step.pitched[slot]) {
        m_bank.SetSlotFrequency(slot, step.hz);
        rate[slot] = step.hz;
      }
      if (step.volume[slot] != kKeep) {
        m_bank.SetSlotVolume(slot, step.volume[slot]);
        volume[slot] = step.volume[slot];
      }
    }
    const std::vector<float> out = Listen(16384);
    const std::array<double, 7> levels = Levels(out, rate);
    const std::vector<float> left = Channel(out, 0);
    for (int slot = 0; slot < 7; ++slot) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " at " << rate[slot] << " Hz, volume " << volume[slot]);
      if (volume[slot] == -10000) {
        EXPECT_LT(levels[slot], 1e-4);
      } else {
        EXPECT_NEAR(test::Db(levels[slot] / kLevel), volume[slot] / 100.0, 0.1);
      }
      // Nothing is left at the rate the slot had before.
      const double old_hz = double(kTone[slot]) * before[slot] / kRecordingRate;
      if (before[slot] != rate[slot] && std::abs(old_hz - double(kTone[slot]) * rate[slot] / kRecordingRate) > 50) {
        bool other_tone_there = false;
        for (int other = 0; other < 7; ++other) {
          other_tone_there |= std::abs(double(kTone[other]) * rate[other] / kRecordingRate - old_hz) < 50;
        }
        if (!other_tone_there) {
          EXPECT_LT(test::AmplitudeAt(left, old_hz), 1e-3);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vornak
