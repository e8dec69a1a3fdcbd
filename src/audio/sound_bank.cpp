#include "audio/sound_bank.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace vornak {

namespace {
// `slots`: the bank's own count, the size of its slot array.
bool SlotInRange(int slot, size_t slots) { return slot >= 0 && static_cast<size_t>(slot) < slots; }

std::string SlotName(int slot) { return "Sound slot " + std::to_string(slot); }

constexpr int16_t kSlotCountOfBank = 7;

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
  for (auto& slot : m_other_slots) slot.reset();
  m_device.reset();
  m_host.EndProgram(kEndedByFailure);
}

std::array<std::unique_ptr<AudioBuffer>, 7>& SoundBank::Group(int group) {
  if (group == kShownGroup) return m_slots;
  if (group == kOtherGroup) return m_other_slots;
  throw Failure("Sound group " + std::to_string(group) + " does not exist.");
}

void SoundBank::LoadSlot(const std::string& file_name, int16_t slot, int group) {
  try {
    auto& slots = Group(group);
    if (!SlotInRange(slot, slots.size())) throw Failure(SlotName(slot) + " does not exist.");
    auto& held = slots[slot];
    if (held) held->Stop();
    held.reset();
    if (!m_device) throw Failure("The audio output is not open.");
    held = m_device->CreateBufferFromFile(file_name);
    // A buffer starts at full level: only a group that is not at it needs the call.
    if (m_fader[static_cast<size_t>(group)] != 0) held->SetFader(m_fader[static_cast<size_t>(group)]);
  } catch (const Failure&) {
    m_host.ShowMessage("Could not load sound.", Icon::Warning, kDefaultTitle);
  }
}

void SoundBank::PlayAll(bool looping, int group) {
  // The starts reach the mixer together, as a pass's values do.
  if (m_device) m_device->BeginPass();
  try {
    auto& slots = Group(group);
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
      if (!slots[i]) throw Failure(SlotName(i) + " is empty.");
      // The other setting plays in step with the shown one, also when it starts later,
      // so that a crossfade between two copies of a recording neither dips nor combs.
      if (group == kOtherGroup && m_slots[i])
        slots[i]->PlayAlong(*m_slots[i], looping);
      else
        slots[i]->Play(looping);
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

void SoundBank::FadeOutLoaded(bool first, bool second) {
  if (!m_device) return;
  std::vector<AudioBuffer*> loaded;
  for (auto* slots : {first ? &m_slots : nullptr, second ? &m_other_slots : nullptr})
    if (slots)
      for (auto& slot : *slots)
        if (slot) loaded.push_back(slot.get());
  m_device->FadeOut(loaded);
}

void SoundBank::StopAll() {
  if (!m_slots[0] && !m_other_slots[0]) return;
  // All together: one fade's time, not seven one after the other.
  FadeOutLoaded(m_slots[0] != nullptr, m_other_slots[0] != nullptr);
  for (auto* slots : {&m_slots, &m_other_slots}) {
    if (!(*slots)[0]) continue;
    for (int i = 0; i < static_cast<int>(slots->size()); ++i) {
      if ((*slots)[i]) InSlot(i, [&] { (*slots)[i]->Stop(); });
    }
  }
}

void SoundBank::ReleaseAll() {
  FadeOutLoaded(true, true);  // a released buffer falls silent at once
  if (m_slots[0]) InSlot(0, [&] { m_slots[0]->Stop(); });
  if (m_other_slots[0]) InSlot(0, [&] { m_other_slots[0]->Stop(); });
  for (auto& slot : m_slots) slot.reset();
  for (auto& slot : m_other_slots) slot.reset();
  // The next opening starts without a comparison: the first group heard.
  m_fader = {0, kSilentVolume};
}

void SoundBank::SetSlotVolume(int16_t slot, int32_t volume, int group) {
  auto& slots = Group(group);
  if (!SlotInRange(slot, slots.size())) throw Failure(SlotName(slot) + " does not exist.");
  if (auto& held = slots[slot]) InSlot(slot, [&] { held->SetVolume(volume); });
}

void SoundBank::SetSlotFrequency(int16_t slot, int32_t frequency, int group) {
  auto& slots = Group(group);
  if (!SlotInRange(slot, slots.size())) throw Failure(SlotName(slot) + " does not exist.");
  if (auto& held = slots[slot]) InSlot(slot, [&] { held->SetFrequency(frequency); });
}

bool SoundBank::SlotLoaded(int16_t slot, int group) const {
  const auto& slots = group == kOtherGroup ? m_other_slots : m_slots;
  return (group == kShownGroup || group == kOtherGroup) && SlotInRange(slot, slots.size()) && slots[slot] != nullptr;
}

bool SoundBank::GroupLoaded(int group) const {
  for (int16_t slot = 0; slot < kSlotCountOfBank; ++slot)
    if (SlotLoaded(slot, group)) return true;
  return false;
}

void SoundBank::CrossfadeGroups(int32_t first, int32_t second, double seconds) {
  for (int32_t level : {first, second})
    if (level < kSilentVolume || level > 0)
      throw Failure("Fader level " + std::to_string(level) + " is outside -10000..0 hundredths of a decibel.");
  std::vector<FaderTarget> targets;
  for (auto& slot : m_slots)
    if (slot) targets.push_back({slot.get(), first});
  for (auto& slot : m_other_slots)
    if (slot) targets.push_back({slot.get(), second});
  m_fader = {first, second};
  if (targets.empty()) return;
  if (seconds <= 0) {
    for (const FaderTarget& t : targets) t.buffer->SetFader(t.hundredths_db);
    return;
  }
  if (!m_device) throw Failure("The audio output is not open.");
  m_device->RampFaders(targets, seconds);
}

void SoundBank::SwapGroups() {
  std::swap(m_slots, m_other_slots);
  std::swap(m_fader[0], m_fader[1]);
}

}  // namespace vornak
