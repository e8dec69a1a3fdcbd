#include "audio/sound_bank.h"

#include <string>
#include <vector>

#include "platform/failure.h"

namespace vornak {

namespace {
// `slots`: the bank's own count, the size of its slot array.
bool SlotInRange(int slot, size_t slots) { return slot >= 0 && static_cast<size_t>(slot) < slots; }

std::string SlotName(int slot) { return "Sound slot " + std::to_string(slot); }

// Runs a buffer call; a refusal names the slot it was for.
template <typename Call>
void InSlot(int slot, Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    throw Failure(SlotName(slot) + ": " + failure.what());
  }
}
}  // namespace

SoundBank::SoundBank(Host& host, AudioDeviceFactory factory) : m_host(host), m_factory(std::move(factory)) {}

SoundBank::~SoundBank() = default;

void SoundBank::InitSoundBank() {
  // Let go of the old device first: an output that allows one opening at a time would
  // refuse the new one otherwise. Buffers still loaded keep it alive until released.
  m_device.reset();
  try {
    if (!m_factory) throw Failure("No audio output is configured.");
    m_device = m_factory();
    return;
  } catch (const Failure&) {
    m_host.ShowMessage("Could not create DirectSound 8.", Icon::Error, kDefaultTitle);
  }
  try {
    if (m_slots[0]) m_slots[0]->Stop();
  } catch (const Failure&) {
    // The program ends either way.
  }
  for (auto& slot : m_slots) slot.reset();
  m_device.reset();
  m_host.EndProgram();
}

void SoundBank::LoadSlot(const std::string& file_name, int16_t slot) {
  try {
    if (!SlotInRange(slot, m_slots.size())) throw Failure(SlotName(slot) + " does not exist.");
    auto& held = m_slots[slot];
    if (held) held->Stop();
    held.reset();
    if (!m_device) throw Failure("The audio output is not open.");
    held = m_device->CreateBufferFromFile(file_name);
  } catch (const Failure&) {
    m_host.ShowMessage("Could not load sound.", Icon::Warning, kDefaultTitle);
  }
}

void SoundBank::PlayAll(bool looping) {
  try {
    for (int i = 0; i < static_cast<int>(m_slots.size()); ++i) {
      if (!m_slots[i]) throw Failure(SlotName(i) + " is empty.");
      m_slots[i]->Play(looping);
    }
  } catch (const Failure&) {
    if (m_device) m_device->EndPass();
    m_host.ShowMessage("Could not play sound.", Icon::Information, kDefaultTitle);
    return;
  }
  if (m_device) m_device->EndPass();  // what started ramps in to the volumes it has
}

void SoundBank::BeginPass() {
  if (m_device) m_device->BeginPass();
}

void SoundBank::EndPass() {
  if (m_device) m_device->EndPass();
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
  for (int i = 0; i < static_cast<int>(m_slots.size()); ++i) {
    if (m_slots[i]) InSlot(i, [&] { m_slots[i]->Stop(); });
  }
}

void SoundBank::ReleaseAll() {
  FadeOutLoaded();  // a released buffer falls silent at once
  if (m_slots[0]) InSlot(0, [&] { m_slots[0]->Stop(); });
  for (auto& slot : m_slots) slot.reset();
}

void SoundBank::SetSlotVolume(int16_t slot, int32_t volume) {
  if (!SlotInRange(slot, m_slots.size())) throw Failure(SlotName(slot) + " does not exist.");
  if (auto& held = m_slots[slot]) InSlot(slot, [&] { held->SetVolume(volume); });
}

void SoundBank::SetSlotFrequency(int16_t slot, int32_t frequency) {
  if (!SlotInRange(slot, m_slots.size())) throw Failure(SlotName(slot) + " does not exist.");
  if (auto& held = m_slots[slot]) InSlot(slot, [&] { held->SetFrequency(frequency); });
}

bool SoundBank::SlotLoaded(int16_t slot) const { return SlotInRange(slot, m_slots.size()) && m_slots[slot] != nullptr; }

}  // namespace vornak
