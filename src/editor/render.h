#pragma once
// A render to a file of what the slider preview plays: the engine speed sweeps linearly
// from one speed to another, one mixing pass every 10 ms of audio, each pass as the
// slider would give it (an integer speed, its playback rate, then the mixer's settings).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/render_plan.h"
#include "editor/mixer.h"
#include "loader/catalog.h"
#include "platform/failure.h"

namespace vornak {

// Audio between two mixing passes, as the slider preview's tick.
inline constexpr double kRenderPassSeconds = 0.010;
inline constexpr double kDefaultRenderSeconds = 10.0;
inline constexpr int kDefaultRenderRate = 48000;

struct RenderRequest {
  SoundParamTable params{};
  std::array<std::string, kSlotCount> sound_paths;  // full path of each slot's recording
  CrossfadeGains gains{};
  std::array<bool, kSlotCount> enabled{true, true, true, true, true, true, true};  // the ENABLE boxes
  float from_rpm = 0;
  float to_rpm = 0;
  double seconds = kDefaultRenderSeconds;
  bool on_throttle = true;  // false: off throttle
  int rate = kDefaultRenderRate;
  int threads = 0;  // mixing threads; 0 chooses by the machine and the slots heard
  // OpenAL Soft's output limiter, as Slider Play's device has it. Off, the file is the
  // mix's exact sum and the report counts what clipped; on, one device mixes every slot,
  // since a limiter acts on the whole mix, not on parts of it summed afterwards.
  bool limiter = false;
  std::string out_path;
};

// A request with the slider preview's speed range (low to high) and the defaults above.
RenderRequest SliderSweepRequest(const SoundParamTable& params, const std::array<std::string, kSlotCount>& sound_paths,
                                 const CrossfadeGains& gains, const std::string& out_path);

// Throws Failure for a request that cannot describe a sweep (no time, a rate outside
// 8000..192000 Hz, a speed that is not a number, no output path).
void CheckRenderRequest(const RenderRequest& request);

// Frames of the whole render and the first frame of each pass (pass i starts at
// floor(i * rate / 100)); the last pass ends at the last frame.
int64_t RenderFrames(const RenderRequest& request);
// Bytes of sample data the file holds; beyond kWavMaxDataBytes it is written as RF64.
int64_t RenderDataBytes(const RenderRequest& request);
int64_t RenderPassCount(const RenderRequest& request);
int64_t PassStartFrame(const RenderRequest& request, int64_t pass);

// The engine speed of a pass: from_rpm at the first pass, to_rpm at the last, linear
// in between, rounded to the nearest integer (ties to even) as the scroll bar holds
// it. Throws RenderRefused beyond 16 bits.
int16_t PassRpm(const RenderRequest& request, int64_t pass);
MixerInputs PassInputs(const RenderRequest& request, int64_t pass);
// The mixer's settings of a pass. Throws RenderRefused where the mixer fails.
MixSettings PassSettings(const RenderRequest& request, int64_t pass);

// The values a pass hands to the bank, from the mixer's settings of a pass that did not fail.
PlannedPass PlannedPassOf(const MixSettings& mix);

// Slots that the sweep can hear: any pass leaves it alone or sets a volume above
// silence. A slot silenced at every pass adds nothing to the output.
std::array<bool, kSlotCount> SlotsHeard(const RenderRequest& request);

// Every pass of the sweep worked out, for a back end to play (backends/sweep_render.h).
// Throws Failure for a request CheckRenderRequest refuses, RenderRefused where a pass
// is refused: all before a sound is made or a file is touched. Its size grows with the
// whole rpm the sweep crosses, not with its length.
RenderPlan PlanRender(const RenderRequest& request);

// What a finished render says besides the file's name: its peak, the samples at full
// scale and why they are there, and the slots left out. One line each.
std::vector<std::string> RenderReportLines(const RenderReport& report);

}  // namespace vornak
