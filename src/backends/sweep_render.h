#pragma once
// Plays a render's plan (audio/render_plan.h, worked out by editor/render.h) through the
// previews' sound bank on OpenAL Soft's loopback devices, as fast as the machine allows,
// into a 16-bit PCM stereo WAV file (RF64 where the plan says so).
#include <functional>

#include "audio/render_plan.h"

namespace vornak {

// Slots heard are shared out among up to `threads` loopback devices (one context each,
// mixed on its own thread) and their outputs summed: the mix is a sum, so the result is
// that of one device to within rounding. The file is written under a temporary name in
// its folder and renamed at the end, so a failure or a cancel leaves no file (and an
// older one at that path as it was).
//
// `progress` (may be empty) is called on the calling thread with the part done, 0..1;
// returning false cancels. With the plan's limiter on, one device mixes every slot.
// Returns what was written (nothing when cancelled). Throws RenderRefused for a value the
// bank refuses (as the slider preview would end), Failure for a plan without passes, a
// recording that cannot be loaded of a slot some pass plays, or a file that cannot be
// written. A recording that cannot be loaded of a slot no pass plays is left out, as the
// slider preview goes on without it, and the report names it.
RenderReport RenderSweep(const RenderPlan& plan, const std::function<bool(double fraction)>& progress = {});

// The loudness (RenderReport::loudness_lufs) the file of RenderSweep would have, rendered
// the same way but written nowhere (plan.out_path is not used).
double SweepLoudness(const RenderPlan& plan);

// libsndfile's format of a render's file: 16-bit PCM in WAV or RF64.
int RenderFileFormat(RenderContainer container);

// The mixing threads a render gets: the count it asks for, or with 0 one per slot heard
// up to the machine's cores; never more than the slots heard, at least 1.
int RenderThreads(int requested, int slots_heard);

}  // namespace vornak
