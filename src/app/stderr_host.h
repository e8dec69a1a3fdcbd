#pragma once
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "app/cli.h"
#include "platform/host.h"

namespace vornak {

// The command line's host: message boxes become lines on stderr. The command line
// learns of a completed install from the install itself, so the only way here to
// the end of the program is a failure (a damaged profile): it ends with status 1 even
// when asked for another, once the subcommand has unwound, so what it holds (the
// simulator folder's lock) is let go first.
// A message is printed once however often it is shown: the start-up reads the same
// files several times, as the Loader window does, and a box shown three times is one
// fact on a terminal. Every byte that does not print is escaped.
// Each line is said in the subcommand's name (`voice`: "vornak install"), never with the
// window's title: the window's texts stay the window's.
class StderrHost : public Host {
 public:
  static constexpr int kEndStatus = 1;

  explicit StderrHost(std::string voice) : m_voice(std::move(voice)) {}

  void ShowMessage(const std::string& text, Icon icon, const std::string& title) override {
    if (!m_shown.emplace(text, icon, title).second) return;
    std::cerr << m_voice << ": " << Printable(text, true) << "\n";
  }
  // Thrown by EndProgram, and caught by the subcommand's dispatch alone: it is no
  // std::exception, so no handler of the core takes it for a failure to report.
  struct Ended {
    int status;
  };
  [[noreturn]] void EndProgram(int) override {
    std::cout.flush();
    std::cerr.flush();
    throw Ended{kEndStatus};
  }
  // No window events to serve; a wait sleeps instead of spinning on the counter.
  void PumpEvents() override {}
  void PumpEventsUntil(int32_t deadline) override {
    const int32_t left = deadline - TickCount();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
  }
  int32_t TickCount() override {
    using namespace std::chrono;
    return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - m_start).count());
  }

 private:
  std::string m_voice;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::set<std::tuple<std::string, Icon, std::string>> m_shown;
};

}  // namespace vornak
