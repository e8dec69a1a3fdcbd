#pragma once
#include <chrono>
#include <functional>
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

// A host whose message boxes are recorded (and optionally answered by a script)
// instead of shown; the one fake the tests use, at the edge a test cannot click.
class RecordingHost : public Host {
 public:
  std::vector<Message> messages;
  // Runs while a "box" is open, as a user would act before pressing OK.
  std::function<void(const Message&)> on_message;
  // Runs on every pump of window events (a scripted user).
  std::function<void()> on_pump;
  int pumps = 0;
  bool ended = false;

  void ShowMessage(const std::string& text, Icon icon, const std::string& title) override {
    messages.push_back({text, icon, title});
    if (on_message) on_message(messages.back());
  }
  [[noreturn]] void EndProgram() override {
    ended = true;
    throw ProgramEnded{};
  }
  void PumpEvents() override {
    ++pumps;
    if (on_pump) on_pump();
  }
  int32_t TickCount() override {
    using namespace std::chrono;
    return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - m_start).count());
  }

 private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace vornak::test
