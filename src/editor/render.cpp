// The sweep of a render: which engine speed and which mixer settings each 10 ms pass has.
#include "editor/render.h"

#include <cmath>
#include <limits>

#include "editor/preview.h"
#include "platform/numbers.h"

namespace vornak {

RenderRequest SliderSweepRequest(const SoundParamTable& params, const std::array<std::string, kSlotCount>& sound_paths,
                                 const CrossfadeGains& gains, const std::string& out_path) {
  RenderRequest request;
  request.params = params;
  request.sound_paths = sound_paths;
  request.gains = gains;
  const RpmRange range = PreviewRange(params, kSliderFloor);
  request.from_rpm = range.low;
  request.to_rpm = range.high;
  request.out_path = out_path;
  return request;
}

void CheckRenderRequest(const RenderRequest& request) {
  if (!(request.seconds > 0) || request.seconds > 24 * 3600)
    throw Failure("A render lasts more than 0 and at most 86400 seconds.");
  if (request.rate < 8000 || request.rate > 192000) throw Failure("The sample rate must be 8000 to 192000 Hz.");
  if (!std::isfinite(request.from_rpm) || !std::isfinite(request.to_rpm))
    throw Failure("The engine speeds of a render must be numbers.");
  if (request.threads < 0) throw Failure("The number of mixing threads cannot be negative.");
  if (request.out_path.empty()) throw Failure("A render needs a file to write.");
}

int64_t RenderFrames(const RenderRequest& request) {
  return std::max<int64_t>(1, std::llround(request.seconds * request.rate));
}

int64_t PassStartFrame(const RenderRequest& request, int64_t pass) {
  // Integer arithmetic, so that 44100 Hz passes are 441 frames each and 22050 Hz ones
  // alternate 220 and 221 without drift.
  return pass * request.rate / 100;
}

int64_t RenderPassCount(const RenderRequest& request) {
  const int64_t frames = RenderFrames(request);
  // The passes whose start lies inside the render.
  return (frames * 100 + request.rate - 1) / request.rate;
}

int16_t PassRpm(const RenderRequest& request, int64_t pass) {
  const int64_t passes = RenderPassCount(request);
  const double fraction = passes > 1 ? static_cast<double>(pass) / static_cast<double>(passes - 1) : 0.0;
  const double rpm = RoundHalfEven(request.from_rpm + (static_cast<double>(request.to_rpm) - request.from_rpm) * fraction);
  if (!(rpm >= std::numeric_limits<int16_t>::min() && rpm <= std::numeric_limits<int16_t>::max()))
    throw RenderRefused("Engine speed " + std::to_string(static_cast<long long>(rpm)) + " does not fit 16 bits.");
  return static_cast<int16_t>(rpm);
}

MixerInputs PassInputs(const RenderRequest& request, int64_t pass) {
  MixerInputs in;
  in.EngineRpm = PassRpm(request, pass);
  in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
  in.OnThrottleSelected = request.on_throttle;
  in.OffThrottleSelected = !request.on_throttle;
  in.Enabled = request.enabled;
  return in;
}

MixSettings PassSettings(const RenderRequest& request, int64_t pass) {
  const MixerInputs in = PassInputs(request, pass);
  MixSettings mix = Mix(request.params, request.gains, in);
  if (mix.failed_slot < kSlotCount)
    throw RenderRefused("At " + std::to_string(in.EngineRpm) + " rpm, sound slot " + std::to_string(mix.failed_slot) +
                        ": " + mix.failure);
  return mix;
}

void ApplyMixSettings(SoundBank& bank, const MixSettings& mix) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SlotSetting& s = mix.by_slot[slot];
    if (s.kind == SlotSetting::Kind::LeaveAlone) continue;
    const auto bank_slot = static_cast<int16_t>(slot);
    if (s.pitched) bank.SetSlotFrequency(bank_slot, s.frequency);
    if (slot == mix.failed_slot) throw RenderRefused(mix.failure);
    bank.SetSlotVolume(bank_slot, s.volume);
  }
}

std::array<bool, kSlotCount> SlotsHeard(const RenderRequest& request) {
  std::array<bool, kSlotCount> heard{};
  const int64_t passes = RenderPassCount(request);
  for (int64_t pass = 0; pass < passes; ++pass) {
    const MixSettings mix = PassSettings(request, pass);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const SlotSetting& s = mix.by_slot[slot];
      if (s.kind == SlotSetting::Kind::LeaveAlone || s.volume > kSilentVolume) heard[slot] = true;
    }
  }
  return heard;
}

}  // namespace vornak
