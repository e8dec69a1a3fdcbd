#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace vornak::test {

// Thrown by RecordingHost::EndProgram so a test sees the end of the program and the
// state it left. Deliberately not a std::exception: core code never catches it.
struct ProgramEnded {};

struct Message {
  std::string text;
  Icon icon;
  std::string title;
  bool operator==(const Message&) const = default;
};
// A failed comparison shows the box's text, icon and title rather than raw bytes.
inline void PrintTo(const Message& m, std::ostream* os) {
  *os << "{\"" << m.text << "\", icon " << static_cast<int>(m.icon) << ", \"" << m.title << "\"}";
}

// A host whose message boxes are recorded (and optionally answered by a script)
// instead of shown; the one fake the tests use, at the edge a test cannot click.
class RecordingHost : public Host {
 public:
  std::vector<Message> messages;
  // Runs while a "box" is open, as a user would act before pressing OK.
  std::function<void(const Message&)> on_message;
  // Runs on every pump of window events, waiting or not (a scripted user).
  std::function<void()> on_pump;
  int pumps = 0;
  bool ended = false;
  int end_status = -1;  // what EndProgram was asked to end with
  // When set, each pump is noted here by kind ("pump", "pump pending", "wait until
  // <tick>"), in order with whatever else the test writes to the same list.
  std::vector<std::string>* pump_log = nullptr;
  // When set, the tick counter stands still at this value except that a wait until a
  // deadline moves it there, as the time a real wait takes: the order of the steps of
  // a timed loop can then be tested without depending on how fast the machine runs.
  std::optional<int32_t> clock;

  void ShowMessage(const std::string& text, Icon icon, const std::string& title) override {
    messages.push_back({text, icon, title});
    if (on_message) on_message(messages.back());
  }
  [[noreturn]] void EndProgram(int status) override {
    ended = true;
    end_status = status;
    throw ProgramEnded{};
  }
  void PumpEvents() override { Pump("pump"); }
  void PumpPendingEvents() override { Pump("pump pending"); }
  int32_t TickCount() override {
    using namespace std::chrono;
    if (clock) return *clock;
    return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - m_start).count());
  }
  void PumpEventsUntil(int32_t deadline) override {
    if (!clock) return Host::PumpEventsUntil(deadline);
    if (*clock >= deadline) return;
    if (pump_log) pump_log->push_back("wait until " + std::to_string(deadline));
    ++pumps;
    if (on_pump) on_pump();
    clock = std::max(*clock, deadline);
  }

 private:
  void Pump(const char* kind) {
    if (pump_log) pump_log->push_back(kind);
    ++pumps;
    if (on_pump) on_pump();
  }
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace vornak::test
