#include "audio/sound_bank.h"

#include <string>
#include <vector>

#include "platform/failure.h"

namespace vornak {

namespace {
constexpr int kSlotCount = 7;

bool SlotInRange(int16_t slot) { return slot >= 0 && slot < kSlotCount; }
}  // namespace

SoundBank::SoundBank(Host& host, AudioDeviceFactory factory) : m_host(host), m_factory(std::move(factory)) {}

SoundBank::~SoundBank() = default;

void SoundBank::InitSoundBank() {
  // Let go of the old device first: an output that allows one opening at a time would
  // refuse the new one otherwise. Buffers still loaded keep it alive until released.
  m_device.reset();
  m_device = m_factory ? m_factory() : nullptr;
  if (m_device) return;
  m_host.ShowMessage("Could not create DirectSound 8.", Icon::Error, kDefaultTitle);
  if (m_slots[0]) m_slots[0]->Stop();  // the program ends either way
  for (auto& slot : m_slots) slot.reset();
  m_device.reset();
  m_host.EndProgram();
}

void SoundBank::LoadSlot(const std::string& file_name, int16_t slot) {
  const auto fail = [&] { m_host.ShowMessage("Could not load sound.", Icon::Warning, kDefaultTitle); };
  if (!SlotInRange(slot)) return fail();
  auto& held = m_slots[slot];
  if (held && !held->Stop()) return fail();
  held.reset();
  if (!m_device) return fail();
  held = m_device->CreateBufferFromFile(file_name);
  if (!held) return fail();
}

void SoundBank::PlayAll(bool looping) {
  for (auto& slot : m_slots) {
    if (!slot || !slot->Play(looping)) {
      m_host.ShowMessage("Could not play sound.", Icon::Information, kDefaultTitle);
      return;
    }
  }
}

void SoundBank::FadeOutLoaded() {
  if (!m_device) return;
  std::vector<AudioBuffer*> loaded;
  for (auto& slot : m_slots)
    if (slot) loaded.push_back(slot.get());
  m_device->FadeOut(loaded);
}

void SoundBank::StopAll() {
  if (!m_slots[0]) return;
  // All together: one fade's time, not seven one after the other.
  FadeOutLoaded();
  for (int i = 0; i < kSlotCount; ++i) {
    if (m_slots[i] && !m_slots[i]->Stop()) throw Failure("Could not stop sound " + std::to_string(i) + ".");
  }
}

void SoundBank::ReleaseAll() {
  FadeOutLoaded();  // a released buffer falls silent at once
  if (m_slots[0] && !m_slots[0]->Stop()) throw Failure("Could not stop sound 0.");
  for (auto& slot : m_slots) slot.reset();
}

void SoundBank::SetSlotVolume(int16_t slot, int32_t volume) {
  if (!SlotInRange(slot)) throw Failure("Sound slot " + std::to_string(slot) + " does not exist.");
  auto& held = m_slots[slot];
  if (held && !held->SetVolume(volume)) {
    throw Failure("Volume " + std::to_string(volume) + " refused for sound " + std::to_string(slot) + ".");
  }
}

void SoundBank::SetSlotFrequency(int16_t slot, int32_t frequency) {
  if (!SlotInRange(slot)) throw Failure("Sound slot " + std::to_string(slot) + " does not exist.");
  auto& held = m_slots[slot];
  if (held && !held->SetFrequency(frequency)) {
    throw Failure("Frequency " + std::to_string(frequency) + " refused for sound " + std::to_string(slot) + ".");
  }
}

bool SoundBank::SlotLoaded(int16_t slot) const { return SlotInRange(slot) && m_slots[slot] != nullptr; }

}  // namespace vornak
