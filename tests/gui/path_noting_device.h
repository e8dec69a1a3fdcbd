#pragma once
// The loopback device, noting the path of every recording it is asked to load: what the
// picker tests check a choice by.
#include <memory>
#include <string>
#include <vector>

#include "backends/openal_device.h"

namespace vornak::test {

class PathNotingDevice : public AudioDevice {
 public:
  explicit PathNotingDevice(std::vector<std::string>& loaded) : m_loaded(loaded) {}
  std::unique_ptr<AudioBuffer> CreateBufferFromFile(const std::string& path) override {
    m_loaded.push_back(path);
    return m_device->CreateBufferFromFile(path);
  }
  void FadeOut(const std::vector<AudioBuffer*>& buffers) override { m_device->FadeOut(buffers); }
  void RampFaders(const std::vector<FaderTarget>& targets, double seconds) override {
    m_device->RampFaders(targets, seconds);
  }
  OpenAlLoopbackDevice* Loopback() { return m_device.get(); }

 private:
  std::vector<std::string>& m_loaded;
  std::unique_ptr<OpenAlLoopbackDevice> m_device = OpenAlLoopbackDevice::Open();
};

}  // namespace vornak::test
