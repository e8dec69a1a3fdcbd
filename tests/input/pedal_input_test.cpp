/*
 * Checks pedal calibration, controller listing and pedal reads against scripted controllers
 * instead of hardware. A PedalWorld joins a recording host, a ScriptedSource and the PedalInput
 * under test, and the source hands out ScriptedDevices that work directly on the
 * ScriptedController entries it owns. A test can therefore set the readings beforehand or swap
 * them between steps, and look at the counters in the same entry afterwards. The order matters:
 * controllers are listed first, then calibrated, and ReadPedal is tested after a calibration
 * because that opens the devices. Results are judged by the calibration record, the pedal value
 * and the messages shown.
 */
#include "input/pedal_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "recording_host.h"

namespace vornak {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into the unnamed
// namespace below, so this overload stands in vornak itself.
void PrintTo(const PedalCalibrationRecord& r, std::ostream* os) {
  *os << "{device " << r.DeviceIndex << ", axis " << r.AxisNumber << ", released " << r.Released << ", full " << r.Full
      << "}";
}

namespace {

using Axes = std::array<int32_t, 8>;
using test::Message;
using test::RecordingHost;

// One poll and read of a scripted controller.
struct ScriptedRead {
  // Position i holds what the calibration record calls axis i + 1: a value at position 2 is
  // expected back as axis 3.
  Axes axes{};
  ReadStatus poll = ReadStatus::Ok;
  ReadStatus read = ReadStatus::Ok;
};

// Seven type names for eight values: the single slider entry stands for axes 7 and 8, as the two
// LoneSlider cases show.
const std::vector<std::string> kEveryAxis = {"GUID_XAxis",  "GUID_YAxis",  "GUID_ZAxis", "GUID_RxAxis",
                                             "GUID_RyAxis", "GUID_RzAxis", "GUID_Slider"};

// A controller at the edge of the system: its axes and the readings it will give,
// and what the calibration did to it.
struct ScriptedController {
  bool opens = true;
  bool refuses_setup = false;  // its range and acquiring fail (they are counted all the same)
  // Without a value, AxisTypes throws; an empty list is a different case, a controller that lists
  // no axes.
  std::optional<std::vector<std::string>> types = kEveryAxis;
  std::vector<ScriptedRead> reads;  // used in turn, over and over
  int polls = 0;
  int acquires = 0;
  std::vector<std::pair<int32_t, int32_t>> ranges;
};

// Pressed then released, on every pass.
ScriptedController Pedal(Axes full, Axes released, std::optional<std::vector<std::string>> types = kEveryAxis) {
  ScriptedController c;
  c.types = std::move(types);
  c.reads = {{full}, {released}};
  return c;
}

// Keeps no counters of its own: everything a test wants to inspect is written to the
// ScriptedController, which outlives the device.
class ScriptedDevice : public ControllerDevice {
 public:
  explicit ScriptedDevice(ScriptedController& c) : m_c(c) {}
  std::vector<std::string> AxisTypes() override {
    if (!m_c.types) throw Failure("axes cannot be listed");
    return *m_c.types;
  }
  void SetRange(int32_t minimum, int32_t maximum) override {
    m_c.ranges.emplace_back(minimum, maximum);
    if (m_c.refuses_setup) throw Failure("range refused");
  }
  void Acquire() override {
    ++m_c.acquires;
    if (m_c.refuses_setup) throw Failure("acquire refused");
  }
  ReadStatus Poll() override {
    // The poll picks the reading and ReadState only hands it over, so a read without a new poll
    // repeats the last one. With two readings, polls 0, 1, 2, 3 give entries 0, 1, 0, 1, which is
    // pressed then released on each pass. An empty script gives zeros and Ok, and the check also
    // avoids a modulo by zero.
    m_current = m_c.reads.empty() ? ScriptedRead{} : m_c.reads[m_c.polls % m_c.reads.size()];
    ++m_c.polls;
    return m_current.poll;
  }
  // Writes its values even when failing, as a careless back end might.
  ReadStatus ReadState(JoystickState& state) override {
    state.axes = m_current.axes;
    return m_current.read;
  }

 private:
  // A reference, so readings replaced after the device was opened take effect at its next poll.
  // The source's controllers vector must not grow or be reassigned while a device is alive, or
  // this would dangle.
  ScriptedController& m_c;
  ScriptedRead m_current;
};

class ScriptedSource : public ControllerSource {
 public:
  bool create_ok = true;
  bool list_ok = true;
  std::vector<ScriptedController> controllers;

  void Create() override {
    if (!create_ok) throw Failure("no input back end");
  }
  std::vector<std::string> ListAttached() override {
    if (!list_ok) throw Failure("no list");
    std::vector<std::string> ids;
    for (size_t i = 0; i < controllers.size(); ++i) ids.push_back("pad" + std::to_string(i));
    return ids;
  }
  std::unique_ptr<ControllerDevice> CreateDevice(const std::string& instance) override {
    // The id is "pad" and the index, so "pad1" leads to controllers[1]; at() throws for an index
    // outside the list.
    ScriptedController& c = controllers.at(std::stoul(instance.substr(3)));
    if (!c.opens) throw Failure("cannot open " + instance);
    return std::make_unique<ScriptedDevice>(c);
  }
};

const Message kFullPrompt{"Fully depress your throttle pedal or push your joystick full forward and hold",
                          Icon::Information, "Calibration"};
const Message kReleasePrompt{"Release your throttle pedal or joystick", Icon::Information, "Calibration"};

// The editor's order: list the controllers when it opens, calibrate on Pedal Play.
struct PedalWorld {
  RecordingHost host;
  ScriptedSource source;
  // Must stay declared after host and source: members are built in this order and destroyed in
  // reverse, so both exist for as long as the pedal does.
  PedalInput pedal{host, source};

  explicit PedalWorld(std::vector<ScriptedController> controllers = {}) { source.controllers = std::move(controllers); }
  void Calibrate() {
    ASSERT_NO_THROW(pedal.InitPedalInput());
    // Drops what the listing reported, such as "No pedals attached." for an empty list, so that
    // message counts cover the calibration alone.
    host.messages.clear();
    pedal.CalibratePedal();
  }
};

TEST(CalibratePedal, WithoutControllersPromptsThreeTimesThenGivesUp) {
  PedalWorld world;
  world.Calibrate();

  auto attempt = [](const char* count) {
    return Message{std::string("Attempt ") + count +
                       " of 3 failed.\r\rYour pedal/joystick was not calibrated correctly.\r\r"
                       "Try calibrating again\r\r",
                   Icon::Warning, "Vornak Editor"};
  };
  // The third failure shows the closing error box in place of an "Attempt 3" warning, which makes
  // nine messages for three passes.
  const std::vector<Message> expected = {
      kFullPrompt,
      kReleasePrompt,
      attempt("1"),
      kFullPrompt,
      kReleasePrompt,
      attempt("2"),
      kFullPrompt,
      kReleasePrompt,
      {"Calibration failed, pedal play will not be available in this session.", Icon::Error, "Vornak Editor"}};
  EXPECT_EQ(world.host.messages, expected);
  EXPECT_EQ(world.pedal.PedalCalibration, PedalCalibrationRecord{});
  // Message 2 is the first attempt's warning; its line breaks are bare carriage returns.
  EXPECT_EQ(world.host.messages[2].text.find('\n'), std::string::npos);
}

struct ChoiceCase {
  const char* name;
  std::vector<ScriptedController> controllers;
  PedalCalibrationRecord expected;
  // Each pass shows two prompts and each failed pass adds one box: 2 for a success at once, 2 + 1
  // + 2 = 5 for a success on the second pass, 3 * 3 = 9 when all three fail.
  size_t messages;  // 2 for one pass, 5 for two, 9 for three failed passes
};

// What the test log shows for a case, instead of its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name << ": " << c.controllers.size() << " controllers, expects ";
  PrintTo(c.expected, os);
  *os << " after " << c.messages << " messages";
}

class AxisChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AxisChoice, PicksTheAxisThatMovedMoreThanTen) {
  const ChoiceCase& c = GetParam();
  PedalWorld world(c.controllers);
  world.Calibrate();
  EXPECT_EQ(world.pedal.PedalCalibration, c.expected);
  EXPECT_EQ(world.host.messages.size(), c.messages);
}

ScriptedController FailingRead(std::optional<std::vector<std::string>> types) {
  ScriptedController c;
  c.types = std::move(types);
  // The 77s are written to the state although the read reports failure, so a calibration that
  // trusted them would show 77 in its record.
  c.reads = {{{77, 77, 77, 77, 77, 77, 77, 77}, ReadStatus::Ok, ReadStatus::Failed}};
  return c;
}

ScriptedController SecondPassMoves() {
  ScriptedController c;
  // One entry per poll: the first pass sees 0 and 0 and fails, the second sees 100 and 0 and finds
  // axis 1.
  c.reads = {{{}}, {{}}, {{100}}, {{}}};
  return c;
}

ScriptedController RefusesSetup(Axes full, Axes released) {
  ScriptedController c = Pedal(full, released);
  c.refuses_setup = true;
  return c;
}

ScriptedController Unopenable() {
  // The script moves by 200 on purpose: if this controller were read after all, the movement would
  // show up in the record.
  ScriptedController c = Pedal({200}, {0});
  c.opens = false;
  return c;
}

// The movement must exceed ten in either direction: 10 against 0 fails, 111 against 100 passes by
// 11, and 0 pressed against 255 released counts too. Between controllers the last one that moved
// wins, not the one that moved most: 90 on the second beats 100 on the first. In
// FailedReadStoresTheLastState the first controller lists no axes and cannot be chosen, but its
// 100 and 0 carry over to the second, whose reads fail, giving device 2, axis 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisChoice,
    ::testing::Values(
        ChoiceCase{"XBy5ZBy200", {Pedal({5, 0, 200}, {0, 0, 0})}, {1, 3, 0, 200}, 2},
        ChoiceCase{
            "TenEverywhereFails", {Pedal({10, 10, 10, 10, 10, 10, 10, 10}, {0, 0, 0, 0, 0, 0, 0, 0})}, {0, 0, 0, 0}, 9},
        ChoiceCase{"ElevenOnOneAxis",
                   {Pedal({10, 10, 10, 10, 111, 10, 10, 10}, {0, 0, 0, 0, 100, 0, 0, 0})},
                   {1, 5, 100, 111},
                   2},
        ChoiceCase{"MovingAxisNotPresent",
                   {Pedal({0, 0, 0, 0, 0, 200}, {}, std::vector<std::string>{"GUID_XAxis", "GUID_YAxis"})},
                   {0, 0, 0, 0},
                   9},
        ChoiceCase{"UnknownTypeTextsMarkNothing",
                   {Pedal({200}, {}, std::vector<std::string>{"GUID_POV", "GUID_Button", "GUID_Unknown"})},
                   {0, 0, 0, 0},
                   9},
        ChoiceCase{"AxesThatCannotBeListed", {Pedal({200}, {}, std::nullopt)}, {0, 0, 0, 0}, 9},
        ChoiceCase{"LoneSliderIsAxis7",
                   {Pedal({0, 0, 0, 0, 0, 0, 180}, {}, std::vector<std::string>{"GUID_Slider"})},
                   {1, 7, 0, 180},
                   2},
        ChoiceCase{"LoneSliderMarksSlider1Too",
                   {Pedal({0, 0, 0, 0, 0, 0, 5, 180}, {}, std::vector<std::string>{"GUID_Slider"})},
                   {1, 8, 0, 180},
                   2},
        ChoiceCase{"LaterControllerWins", {Pedal({100}, {0}), Pedal({0, 90}, {0, 0})}, {2, 2, 0, 90}, 2},
        ChoiceCase{
            "LaterControllerWithoutMovementChangesNothing", {Pedal({100}, {0}), Pedal({}, {})}, {1, 1, 0, 100}, 2},
        ChoiceCase{"PedalReadingHighWhenReleased", {Pedal({0}, {255})}, {1, 1, 255, 0}, 2},
        // A refused range or acquiring is passed over: the controller is still read.
        ChoiceCase{"RefusedRangeAndAcquireAreSkipped", {RefusesSetup({0, 150}, {0, 20})}, {1, 2, 20, 150}, 2},
        ChoiceCase{"UnopenableControllerKeepsItsNumber", {Unopenable(), Pedal({0, 0, 60}, {})}, {2, 3, 0, 60}, 2},
        // A failed read stores what the previous controller's read left behind.
        ChoiceCase{"FailedReadStoresTheLastState",
                   {Pedal({100}, {0}, std::vector<std::string>{}), FailingRead(kEveryAxis)},
                   {2, 1, 0, 100},
                   2},
        ChoiceCase{"FailedReadAloneGivesZeros", {FailingRead(kEveryAxis)}, {0, 0, 0, 0}, 9},
        ChoiceCase{"SecondPassSucceeds", {SecondPassMoves()}, {1, 1, 0, 100}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibratePedal, OnePassWhenTheFirstSucceeds) {
  PedalWorld world({Pedal({0, 250}, {0, 3}), Pedal({}, {})});
  world.Calibrate();
  EXPECT_EQ(world.host.messages, (std::vector<Message>{kFullPrompt, kReleasePrompt}));
  for (const ScriptedController& c : world.source.controllers) {
    // One poll per prompt, so a successful first pass makes two, also for the controller that
    // never moves.
    EXPECT_EQ(c.polls, 2);
    EXPECT_EQ(c.acquires, 1);
    EXPECT_EQ(c.ranges, (std::vector<std::pair<int32_t, int32_t>>{{0, 255}}));
  }
}

// The readings are taken after each box closes: what the user does while it is open
// counts.
TEST(CalibratePedal, ReadsAfterEachPromptCloses) {
  PedalWorld world({Pedal({}, {})});
  ScriptedController& c = world.source.controllers[0];
  // The script is replaced by a single entry, which any poll count selects. Reading before the box
  // instead of after it would give 0 as full and 230 as released, not 230 and 20.
  world.host.on_message = [&](const Message& m) { c.reads = {{{0, 0, 0, m.text == kFullPrompt.text ? 230 : 20}}}; };
  world.Calibrate();
  EXPECT_EQ(world.pedal.PedalCalibration, (PedalCalibrationRecord{1, 4, 20, 230}));
}

struct LostCase {
  const char* name;
  std::vector<ScriptedRead> first_controller_reads;
  size_t messages;
  int second_controller_polls;
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name << ": " << c.first_controller_reads.size() << " scripted reads, " << c.messages
      << " messages, second controller polled " << c.second_controller_polls << " times";
}

class LostDevice : public ::testing::TestWithParam<LostCase> {};

// Losing the device ends the calibration without a warning or another attempt, and the earlier
// record stays as it was.
TEST_P(LostDevice, EndsAtOnceAndAcquiresAgain) {
  const LostCase& c = GetParam();
  ScriptedController first;
  first.reads = c.first_controller_reads;
  PedalWorld world({first, Pedal({100}, {0})});
  // Set before calibrating and unlike anything the scripts could produce, so an unchanged record
  // proves that nothing was stored.
  world.pedal.PedalCalibration = {2, 6, 40, 40};
  world.Calibrate();
  EXPECT_EQ(world.host.messages.size(), c.messages);
  // Once when the device is opened and once more after the loss.
  EXPECT_EQ(world.source.controllers[0].acquires, 2);
  EXPECT_EQ(world.source.controllers[1].polls, c.second_controller_polls);
  EXPECT_EQ(world.pedal.PedalCalibration, (PedalCalibrationRecord{2, 6, 40, 40}));
}

// The last case loses the first controller at its second poll: the second controller was polled
// once, after the full prompt, and is not reached after the release prompt. The middle case
// reports the loss from the poll alone, with a read that would succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostDevice,
    ::testing::Values(LostCase{"NotAcquiredOnFirstRead", {{{}, ReadStatus::Ok, ReadStatus::NotAcquired}}, 1, 0},
                      LostCase{"InputLostOnFirstPoll", {{{}, ReadStatus::InputLost, ReadStatus::Ok}}, 1, 0},
                      LostCase{"InputLostAfterRelease", {{{100}}, {{}, ReadStatus::Ok, ReadStatus::InputLost}}, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InitPedalInput, ListsControllersOrReportsTheFailure) {
  struct Case {
    const char* name;
    bool create_ok, list_ok;
    size_t controllers;
    bool succeeds;
    std::vector<Message> messages;
  };
  const Case cases[] = {
      {"two controllers", true, true, 2, true, {}},
      {"none", true, true, 0, true, {{"No pedals attached.", Icon::Information, kDefaultTitle}}},
      {"back end fails", false, true, 2, false, {{"Error initializing DirectInput.", Icon::Warning, kDefaultTitle}}},
      {"list fails", true, false, 2, false, {{"Error initializing DirectInput.", Icon::Warning, kDefaultTitle}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parentheses make this a count of default controllers; their readings do not matter, since
    // only the listing runs.
    PedalWorld world(std::vector<ScriptedController>(c.controllers));
    world.source.create_ok = c.create_ok;
    world.source.list_ok = c.list_ok;
    if (c.succeeds) {
      EXPECT_NO_THROW(world.pedal.InitPedalInput());
    } else {
      // After its message the failure goes on to the editor's opening.
      EXPECT_THROW(world.pedal.InitPedalInput(), Failure);
    }
    EXPECT_EQ(world.host.messages, c.messages);
    // After a failure the count is expected to be 0 even though the source holds two controllers.
    EXPECT_EQ(world.pedal.ControllerCount(), c.succeeds ? c.controllers : 0);
  }
}

// The devices opened by the calibration survive a later listing (the editor reopened).
TEST(ReadPedal, KeepsReadingAfterTheListIsRenewed) {
  PedalWorld world({Pedal({0, 0, 200}, {})});
  world.Calibrate();
  // Calibration chose device 1, axis 3; the new value sits at position 2, so 123 can only come
  // from a fresh read of that axis.
  world.source.controllers[0].reads = {{{0, 0, 123}}};
  ASSERT_NO_THROW(world.pedal.InitPedalInput());
  world.pedal.ReadPedal();
  EXPECT_EQ(world.pedal.PedalValue, 123);
}

TEST(ReadPedal, ReadsTheChosenFieldOrFails) {
  struct Case {
    const char* name;
    int16_t device, axis;
    ScriptedRead read;
    bool throws;
    int32_t value;  // PedalValue afterwards; it starts at -7
  };
  // All different, so reading a neighbouring field gives a wrong number instead of passing by
  // chance.
  const Axes values = {11, 22, 33, 44, 55, 66, 77, 88};
  const std::vector<Case> cases = {
      {"x", 2, 1, {values}, false, 11},
      {"rz", 2, 6, {values}, false, 66},
      {"slider 0", 2, 7, {values}, false, 77},
      {"slider 1", 2, 8, {values}, false, 88},
      {"axis 0 leaves the value", 2, 0, {values}, false, -7},
      {"axis 9 leaves the value", 2, 9, {values}, false, -7},
      {"device 0", 0, 1, {values}, true, -7},
      {"unopened device", 1, 1, {values}, true, -7},
      {"device beyond the list", 3, 1, {values}, true, -7},
      {"negative device", -1, 1, {values}, true, -7},
      {"read fails", 2, 1, {values, ReadStatus::Ok, ReadStatus::Failed}, true, -7},
      {"not acquired", 2, 1, {values, ReadStatus::Ok, ReadStatus::NotAcquired}, true, -7},
      {"poll fails", 2, 1, {values, ReadStatus::Failed, ReadStatus::Ok}, true, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first controller cannot be opened but keeps its number, which gives the cases an
    // unopened device 1 beside a working device 2.
    PedalWorld world({Unopenable(), Pedal({200}, {})});
    world.Calibrate();
    ScriptedController& pad = world.source.controllers[1];
    pad.reads = {c.read};
    // Taken after the calibration, whose own acquiring must not count against ReadPedal.
    const int acquires = pad.acquires;
    world.pedal.PedalCalibration.DeviceIndex = c.device;
    world.pedal.PedalCalibration.AxisNumber = c.axis;
    // A value no script contains, so the cases that fail or name no valid axis can show that it
    // was left alone.
    world.pedal.PedalValue = -7;
    if (c.throws) {
      EXPECT_THROW(world.pedal.ReadPedal(), Failure);
    } else {
      EXPECT_NO_THROW(world.pedal.ReadPedal());
    }
    EXPECT_EQ(world.pedal.PedalValue, c.value);
    EXPECT_EQ(pad.acquires, acquires);  // never re-acquires
  }
}

}  // namespace
}  // namespace vornak
