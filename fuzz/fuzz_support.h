#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace vornak::fuzz {

// A host for the fuzzers: messages are counted, and an end of the program (which no
// fuzzed path may reach) aborts so that libFuzzer reports it.
class CountingHost : public Host {
 public:
  int messages = 0;
  std::string last_message;
  void ShowMessage(const std::string& text, Icon, const std::string&) override {
    ++messages;
    last_message = text;
  }
  [[noreturn]] void EndProgram(int status) override;
  void PumpEvents() override {}
  int32_t TickCount() override { return 0; }
};

// A private folder for the process's scratch files, in memory (/dev/shm) where the
// system has it so that the per-input writes stay cheap; removed at exit.
const std::string& ScratchFolder();

// Writes `bytes` to `path` with plain stdio (no atomic rename: the scratch is ours).
void WriteScratch(const std::string& path, std::string_view bytes);

// Takes values off the front of the fuzzer's input; zero once the bytes run out.
class ByteTaker {
 public:
  ByteTaker(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int16_t Int16() {
    uint16_t value = 0;
    for (int i = 0; i < 2; ++i) value = static_cast<uint16_t>(value | (Byte() << (8 * i)));
    return static_cast<int16_t>(value);
  }
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(m_data) + m_pos, m_size - m_pos}; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// Stops the fuzzer with a message when a property of the code under test fails.
#define VORNAK_FUZZ_CHECK(cond)                                          \
  do {                                                                   \
    if (!(cond)) ::vornak::fuzz::CheckFailed(#cond, __FILE__, __LINE__); \
  } while (0)
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

}  // namespace vornak::fuzz
