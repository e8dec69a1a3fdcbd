/*
 * Picks one axis of one attached controller as the pedal and reads it. InitPedalInput lists the
 * identifiers, CalibratePedal opens a device for each and compares a pressed reading with a
 * released one, and ReadPedal polls the axis chosen that way. They build on each other in that
 * order through the identifier list, the opened devices and the calibration record. The list and
 * the devices share one index, and the record stores that index plus one.
 */
#include "input/pedal_input.h"

#include <cstdlib>

#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {

namespace {

// Has to match the length of JoystickState::axes, which the loops below index up to this count.
constexpr int kAxisCount = 8;
// More than this many counts of travel between the two readings picks an axis.
constexpr int64_t kMinTravel = 10;
constexpr int kPasses = 3;

constexpr const char* kFullPrompt = "Fully depress your throttle pedal or push your joystick full forward and hold";
constexpr const char* kReleasePrompt = "Release your throttle pedal or joystick";
constexpr const char* kFinalMessage = "Calibration failed, pedal play will not be available in this session.";

// Marks the axis numbers (1..8, as indices 0..7) that an axis object type text names.
void MarkPresent(const std::string& type, std::array<bool, kAxisCount>& present) {
  // The order is that of JoystickState::axes, so a position here is also an axis index:
  // "GUID_RxAxis" at 3 marks present[3], which is axis number 4.
  static constexpr const char* kSingleAxes[] = {"GUID_XAxis",  "GUID_YAxis",  "GUID_ZAxis",
                                                "GUID_RxAxis", "GUID_RyAxis", "GUID_RzAxis"};
  for (int k = 0; k < 6; ++k) {
    if (type == kSingleAxes[k]) {
      present[k] = true;
      return;
    }
  }
  // One slider object stands for both slider fields.
  if (type == "GUID_Slider") present[6] = present[7] = true;
}

// A calibration step the device refuses is passed over; the calibration goes on.
template <typename Step>
void Skipping(Step&& step) {
  try {
    step();
  } catch (const Failure&) {
  }
}

bool NeedsAcquiring(ReadStatus status) { return status == ReadStatus::NotAcquired || status == ReadStatus::InputLost; }

std::string AttemptMessage(int attempts) {
  return "Attempt" + NumberText(attempts) + " of 3 failed." + "\r\r" +
         "Your pedal/joystick was not calibrated correctly." + "\r\r" + "Try calibrating again" + "\r\r";
}

}  // namespace

PedalInput::PedalInput(Host& host, ControllerSource& source) : m_host(host), m_source(source) {}

void PedalInput::InitPedalInput() {
  // Emptied first, so a back end that fails leaves no identifiers from an earlier call.
  m_list.clear();
  try {
    m_source.Create();
    m_list = m_source.ListAttached();
  } catch (const Failure&) {
    m_host.ShowMessage("Error initializing DirectInput.", Icon::Warning, kDefaultTitle);
    throw;
  }
  if (m_list.empty()) m_host.ShowMessage("No pedals attached.", Icon::Information, kDefaultTitle);
}

// `readings` needs a row for each entry of m_controllers. Rows of empty entries are left
// untouched, and a false return may come after earlier rows were filled.
bool PedalInput::ReadAllControllers(AxisReadings& readings) {
  for (size_t i = 0; i < m_controllers.size(); ++i) {
    ControllerDevice* device = m_controllers[i].get();
    if (!device) continue;
    // A poll that returns Failed does not stop here: the state is still read.
    if (NeedsAcquiring(device->Poll())) {
      Skipping([&] { device->Acquire(); });
      return false;
    }
    JoystickState state;
    ReadStatus status = device->ReadState(state);
    if (NeedsAcquiring(status)) {
      Skipping([&] { device->Acquire(); });
      return false;
    }
    // Any other failure stores whatever the last successful read of any controller left.
    if (status == ReadStatus::Ok) JoystickStateRecord = state;
    readings[i] = JoystickStateRecord.axes;
  }
  return true;
}

void PedalInput::CalibratePedal() {
  const size_t n = m_list.size();
  m_controllers.clear();
  // Creates n empty entries up front, so a controller that cannot be opened does not shift the
  // ones after it.
  m_controllers.resize(n);
  std::vector<std::array<bool, kAxisCount>> axis_present(n);
  AxisReadings full_reading(n);
  AxisReadings released_reading(n);

  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<ControllerDevice> device;
    try {
      device = m_source.CreateDevice(m_list[i]);
    } catch (const Failure&) {
      continue;  // the entry stays empty: never set up, never read
    }
    // Each step is skipped on its own, so one refusal does not prevent the next. Without its axis
    // types, a controller has no axis marked and cannot qualify.
    Skipping([&] {
      for (const std::string& type : device->AxisTypes()) MarkPresent(type, axis_present[i]);
    });
    Skipping([&] { device->SetRange(0, 255); });
    Skipping([&] { device->Acquire(); });
    m_controllers[i] = std::move(device);
  }

  for (int attempts = 0;; ++attempts) {
    m_host.ShowMessage(kFullPrompt, Icon::Information, kCalibrationTitle);
    if (!ReadAllControllers(full_reading)) return;
    m_host.ShowMessage(kReleasePrompt, Icon::Information, kCalibrationTitle);
    if (!ReadAllControllers(released_reading)) return;

    // Lowest qualifying axis within a controller; the last qualifying controller wins.
    for (size_t i = 0; i < n; ++i) {
      if (!m_controllers[i]) continue;
      for (int k = 0; k < kAxisCount; ++k) {
        // Widened to 64 bits so that the difference of two 32-bit readings cannot overflow. Either
        // direction counts: 0 released and 255 full is a travel of 255, while a travel of exactly
        // 10 does not qualify.
        const int64_t released = released_reading[i][k];
        const int64_t full = full_reading[i][k];
        if (axis_present[i][k] && std::llabs(released - full) > kMinTravel) {
          PedalCalibration.DeviceIndex = static_cast<int16_t>(i + 1);
          PedalCalibration.AxisNumber = static_cast<int16_t>(k + 1);
          PedalCalibration.Released = static_cast<int32_t>(released);
          PedalCalibration.Full = static_cast<int32_t>(full);
          // Leaves only the axis loop; later controllers are still examined and may overwrite the
          // record.
          break;
        }
      }
    }

    // A qualifying axis has readings more than 10 apart, whereas a record never filled holds 0 and
    // 0.
    if (PedalCalibration.Released != PedalCalibration.Full) return;
    // With three passes, attempts 0 and 1 show the retry message as 1 and 2; attempt 2 ends with
    // the final message.
    if (attempts + 1 < kPasses) {
      m_host.ShowMessage(AttemptMessage(attempts + 1), Icon::Warning, kEditorTitle);
    } else {
      m_host.ShowMessage(kFinalMessage, Icon::Error, kEditorTitle);
      return;
    }
  }
}

void PedalInput::ReadPedal() {
  const int index = PedalCalibration.DeviceIndex;
  // The range is checked before the entry is looked at, so index 0, meaning no axis qualified,
  // never reaches m_controllers[-1].
  if (index < 1 || static_cast<size_t>(index) > m_controllers.size() || !m_controllers[index - 1])
    throw Failure("No pedal controller has been calibrated.");
  ControllerDevice& device = *m_controllers[index - 1];
  if (device.Poll() != ReadStatus::Ok) throw Failure("The pedal controller could not be polled.");
  JoystickState state;
  if (device.ReadState(state) != ReadStatus::Ok) throw Failure("The pedal controller could not be read.");
  JoystickStateRecord = state;
  const int axis = PedalCalibration.AxisNumber;
  // Axis number 3 reads axes[2]; a number outside 1..8 leaves PedalValue unchanged.
  if (axis >= 1 && axis <= kAxisCount) PedalValue = state.axes[axis - 1];
}

}  // namespace vornak
