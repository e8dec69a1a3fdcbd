#pragma once
#include <QElapsedTimer>

#include "platform/host.h"

namespace vornak {

// The desktop host: real modal message boxes, real event pumping, real ending.
class QtHost : public Host {
 public:
  QtHost();
  void ShowMessage(const std::string& text, Icon icon, const std::string& title) override;
  [[noreturn]] void EndProgram(int status) override;
  void PumpEvents() override;
  void PumpPendingEvents() override;
  int32_t TickCount() override;
  void PumpEventsUntil(int32_t deadline) override;

 private:
  QElapsedTimer m_clock;
};

}  // namespace vornak
