// The sweep of a render: which engine speed and which mixer settings each 10 ms pass has.
#include "editor/render.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "editor/preview.h"
#include "platform/numbers.h"

namespace vornak {

// Turns a render request into a plan whose engine speeds and slot values are all settled before
// playback. PlanRender checks the request, then takes each pass from its speed through the mixer's
// inputs and settings to planned values, merging runs of equal values into steps. The functions
// share no state and work everything out from the request, so the same request gives the same
// frame count, pass count and speeds wherever they are asked for. The check has to come first,
// because the pass count divides by the sample rate. Once a render is finished, its report is
// turned into text lines here too.
static_assert(kPlanSlots == kSlotCount, "a plan holds every slot of the chassis");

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
  // Written as a negated comparison so that NaN is refused too: NaN > 0 is false. Infinity fails
  // the upper limit.
  if (!(request.seconds > 0) || request.seconds > 24 * 3600)
    throw Failure("A render lasts more than 0 and at most 86400 seconds.");
  if (request.rate < 8000 || request.rate > 192000) throw Failure("The sample rate must be 8000 to 192000 Hz.");
  // Both ends feed the interpolation in PassRpm, where a single infinity or NaN would spread into
  // the speeds of the passes.
  if (!std::isfinite(request.from_rpm) || !std::isfinite(request.to_rpm))
    throw Failure("The engine speeds of a render must be numbers.");
  if (request.threads < 0) throw Failure("The number of mixing threads cannot be negative.");
  if (request.out_path.empty()) throw Failure("A render needs a file to write.");
}

int64_t RenderFrames(const RenderRequest& request) {
  // At least one frame, so there is also at least one pass: 0.00001 s at 48000 Hz is 0.48 frames,
  // which rounds to 0 and becomes 1.
  return std::max<int64_t>(1, std::llround(request.seconds * request.rate));
}

int64_t RenderDataBytes(const RenderRequest& request) { return RenderFrames(request) * kRenderFrameBytes; }

int64_t PassStartFrame(const RenderRequest& request, int64_t pass) {
  // The plan's own rule, so that what the core plans is what the back end plays.
  RenderPlan timing;
  timing.rate = request.rate;
  return timing.PassStart(pass);
}

// Rounds frames * 100 / rate up, in integers. At 44100 Hz a pass is 441 frames: 441 frames give 1
// pass, while 442 give 88299 / 44100 = 2, the second pass holding a single frame.
int64_t RenderPassCount(const RenderRequest& request) {
  const int64_t frames = RenderFrames(request);
  // The passes whose start lies inside the render.
  return (frames * 100 + request.rate - 1) / request.rate;
}

int16_t PassRpm(const RenderRequest& request, int64_t pass) {
  const int64_t passes = RenderPassCount(request);
  // Divides by passes - 1 so that the last pass lands exactly on to_rpm; a lone pass stays at
  // from_rpm instead of dividing by zero. From 1000 to 2000 rpm in 1 s there are 100 passes, and
  // pass 1 has 1000 + 1000 / 99 = 1010.1, rounded to 1010.
  const double fraction = passes > 1 ? static_cast<double>(pass) / static_cast<double>(passes - 1) : 0.0;
  const double rpm =
      RoundHalfEven(request.from_rpm + (static_cast<double>(request.to_rpm) - request.from_rpm) * fraction);
  // Tested after rounding and before the cast, so the narrowing below cannot change the value:
  // 32767 passes, 32768 is refused.
  if (!(rpm >= std::numeric_limits<int16_t>::min() && rpm <= std::numeric_limits<int16_t>::max()))
    throw RenderRefused("Engine speed " + std::to_string(static_cast<long long>(rpm)) + " does not fit 16 bits.");
  return static_cast<int16_t>(rpm);
}

MixerInputs PassInputs(const RenderRequest& request, int64_t pass) {
  MixerInputs in;
  in.EngineRpm = PassRpm(request, pass);
  // Taken from the rounded speed, not from the exact point on the sweep, so rate and speed agree
  // and passes of equal speed get equal inputs.
  in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
  in.OnThrottleSelected = request.on_throttle;
  in.OffThrottleSelected = !request.on_throttle;
  in.Enabled = request.enabled;
  return in;
}

MixSettings PassSettings(const RenderRequest& request, int64_t pass) {
  const MixerInputs in = PassInputs(request, pass);
  MixSettings mix = Mix(request.params, request.gains, in);
  // A failed_slot of kSlotCount or more means that no slot failed. One failing slot refuses the
  // whole pass, including the slots before it.
  if (mix.failed_slot < kSlotCount)
    throw RenderRefused("At " + std::to_string(in.EngineRpm) + " rpm, sound slot " + std::to_string(mix.failed_slot) +
                        ": " + mix.failure);
  return mix;
}

PlannedPass PlannedPassOf(const MixSettings& mix) {
  // Starts from zeroed slots, so one that is left alone carries no stray values into the
  // comparison of passes in PlanSteps.
  PlannedPass pass{};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SlotSetting& s = mix.by_slot[slot];
    PlannedSlot& p = pass[static_cast<size_t>(slot)];
    p.left_alone = s.kind == SlotSetting::Kind::LeaveAlone;
    if (p.left_alone) continue;
    p.pitched = s.pitched;
    // An unpitched slot's rate is set to 0, since a rate nobody uses would otherwise make equal
    // passes differ and split a step.
    p.frequency = s.pitched ? s.frequency : 0;
    p.volume = s.volume;
  }
  return pass;
}

namespace {

// The passes with equal values merged into steps. The settings depend on the pass's
// speed alone, so the mixer runs once per speed, not once per pass.
std::vector<RenderStep> PlanSteps(const RenderRequest& request) {
  std::vector<RenderStep> steps;
  const int64_t passes = RenderPassCount(request);
  int16_t last_rpm = 0;
  for (int64_t pass = 0; pass < passes; ++pass) {
    const int16_t rpm = PassRpm(request, pass);
    // The test for pass 0 is needed because last_rpm starts at 0, which may be the sweep's real
    // first speed. From 1000 to 1005 rpm in 10 s, the 1000 passes run the mixer 6 times.
    if (pass > 0 && rpm == last_rpm) continue;
    last_rpm = rpm;
    const PlannedPass values = PlannedPassOf(PassSettings(request, pass));
    // A step holds from its pass until the next step begins. Different speeds can still give equal
    // values, and these add no step.
    if (steps.empty() || steps.back().values != values) steps.push_back({pass, values});
  }
  return steps;
}

std::array<bool, kSlotCount> HeardIn(const std::vector<RenderStep>& steps) {
  std::array<bool, kSlotCount> heard{};
  for (const RenderStep& step : steps)
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const PlannedSlot& s = step.values[static_cast<size_t>(slot)];
      if (s.left_alone || s.volume > kSilentVolume) heard[slot] = true;
    }
  return heard;
}

}  // namespace

// Expects a request that CheckRenderRequest accepts: unlike PlanRender, it does not check, and it
// runs the mixer over the whole sweep.
std::array<bool, kSlotCount> SlotsHeard(const RenderRequest& request) { return HeardIn(PlanSteps(request)); }

RenderPlan PlanRender(const RenderRequest& request) {
  CheckRenderRequest(request);
  RenderPlan plan;
  plan.sound_paths = request.sound_paths;
  plan.rate = request.rate;
  // The limiter overrides the requested thread count, 0 included.
  plan.threads = request.limiter ? 1 : request.threads;
  plan.limiter = request.limiter;
  plan.out_path = request.out_path;
  plan.frames = RenderFrames(request);
  plan.passes = RenderPassCount(request);
  plan.container = ContainerForFrames(plan.frames);
  plan.steps = PlanSteps(request);
  // Read from the steps just planned; SlotsHeard would work out the sweep a second time.
  plan.heard = HeardIn(plan.steps);
  return plan;
}

namespace {

// `ratio` to full scale in dB, one decimal; `sign` puts + before what lies above it.
std::string Decibels(double ratio, bool sign) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.1f" : "%.1f", 20 * std::log10(ratio));
  // A peak a hair under full scale rounds to -0.0, which reads as less than 0.
  const std::string s = text;
  // 32767 / 32768 is about -0.0003 dB and prints as -0.0, so it is replaced by a plain zero, or
  // +0.0 where a sign is wanted.
  return s == "-0.0" ? (sign ? "+0.0" : "0.0") : s;
}

}  // namespace

std::vector<std::string> RenderReportLines(const RenderReport& report) {
  std::vector<std::string> lines;
  // A peak of 0 has no finite level in dB, so it is worded instead. A peak of 16384 is half of
  // full scale and reads -6.0 dBFS.
  const std::string peak = report.peak == 0 ? "silent" : "peak " + Decibels(report.peak / 32768.0, false) + " dBFS";
  if (report.clipped == 0) {
    lines.push_back(peak + ", no sample clipped");
  } else {
    const auto count = [](int64_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
    std::string line = peak + ", " + count(report.clipped, "sample") + " clipped, by up to " +
                       count(report.clip_steps, "step") + " of 16 bits (the mix reached " +
                       Decibels(report.mix_peak, true) + " dBFS)";
    if (!report.limiter)
      line += ": the slots sum past full scale, which Slider Play's output limiter holds";
    else if (report.clip_steps <= 1)
      line += ": the limiter holds the mix at full scale, a step above the largest 16-bit code";
    else
      line += ", even through the limiter";
    lines.push_back(line);
  }
  for (const SlotLeftOut& slot : report.left_out)
    lines.push_back("sound slot " + std::to_string(slot.slot) + " left out: no pass plays it, and its recording " +
                    "could not be loaded (" + slot.why + ")");
  return lines;
}

}  // namespace vornak
