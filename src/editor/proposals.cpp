// Bands from the recordings' engine speeds, levels from their loudness.
#include "editor/proposals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "loader/catalog.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace vornak {
namespace {

// Rounds instead of truncating: 0.29 * 100 comes out just below 29 in a double, and a plain cast
// would print 28 %.
std::string Percent(double limit) { return std::to_string(std::lround(limit * 100)) + " %"; }

std::string Rpm(double rpm) { return std::to_string(std::lround(rpm)); }

// Appends with "; " unless the note already contains the text. The test is a substring search, so
// a text that is part of a longer reason counts as already said.
void AddNote(std::string& note, const std::string& text) {
  if (note.find(text) != std::string::npos) return;
  note = note.empty() ? text : note + "; " + text;
}

// Called only for types that neither throttle state bands, so 2, 4 and 6 never get here and the
// default is left with the numbers outside 0..6.
std::string NoBandText(int16_t type) {
  switch (type) {
    case 0:
      return "type 0 is never heard";
    case 1:
      return "type 1 is always heard at its recording's own rate: it has no band";
    case 3:
      return "type 3 is pitched at every speed on throttle: it has no band (type 4 has one)";
    case 5:
      return "type 5 plays at its recording's own rate: it is not pitched";
    default:
      return "type " + std::to_string(type) + " is left alone by the mixer";
  }
}

// Ambiguity is tested first, since it can be explained by listing the candidates. A candidate
// without an rpm is shown by its firing rate in Hz instead. After that, a known firing rate
// without an rpm means that only the cylinder count is lacking.
std::string UnknownSpeedText(const EngineSpeed& speed) {
  if (speed.ambiguous) {
    std::string text = "its engine speed is ambiguous";
    if (!speed.candidates.empty()) {
      text += " (";
      for (size_t i = 0; i < speed.candidates.size(); ++i) {
        const EngineSpeedCandidate& c = speed.candidates[i];
        if (i) text += " or ";
        text += c.rpm > 0 ? Rpm(c.rpm) + " rpm" : Rpm(c.firing_hz) + " Hz";
      }
      text += ")";
    }
    return text;
  }
  if (speed.firing_hz) return "its cylinder count is not known";
  return "no engine speed was found in its recording";
}

// A band as it is worked out, before it is rounded into the grid.
struct Span {
  double low = 0;
  double high = 0;
};

// One throttle state's chain of bands, lowest recording first.
void ChainBands(const std::vector<int>& members, const std::array<double, kSlotCount>& rpm, double limit,
                const char* state, std::array<std::optional<Span>, kSlotCount>& spans,
                std::array<std::string, kSlotCount>& notes) {
  // The members come in chain order, and only neighbours in that order are compared. Results go
  // into `spans`, which the caller keeps for both throttle states.
  if (members.empty()) return;
  std::array<Span, kSlotCount> chain{};
  // Every slot starts with its full reach, 2100..3900 for 3000 rpm at 0.30. The loop below only
  // moves ends that face a neighbour, so the outermost ends of the chain stay at the limit.
  for (int slot : members) chain[slot] = Span{rpm[slot] * (1 - limit), rpm[slot] * (1 + limit)};
  for (size_t k = 0; k + 1 < members.size(); ++k) {
    const int lower = members[k];
    const int upper = members[k + 1];
    const double reach_up = rpm[lower] * (1 + limit);
    const double reach_down = rpm[upper] * (1 - limit);
    // An overlap must be at least 1 rpm wide. At 0.30, recordings of 2000 and 4000 rpm reach up to
    // 2600 and down to 2800: a gap, and both keep their full reach.
    if (reach_up < reach_down + 1) {
      const std::string gap = "no recording covers " + Rpm(reach_up) + ".." + Rpm(reach_down) + " rpm " + state +
                              " within " + Percent(limit);
      AddNote(notes[lower], gap);
      AddNote(notes[upper], gap);
      continue;
    }
    // Crossfade between the two recordings' own speeds, as far as the limit allows; two
    // recordings of one speed overlap over all that both may reach.
    double low = std::max(reach_down, rpm[lower]);
    // At 0.30, 2000 and 3000 rpm crossfade over 2100..2600, where the limit decides both ends;
    // 2000 and 2200 crossfade over 2000..2200, where their own speeds do.
    double high = std::min(reach_up, rpm[upper]);
    // Also taken when slot 1, moved next to slot 0, stands before a slower recording: 3000
    // followed by 2500 gives low 3000 and high 2500, so the pair overlaps over 1750..3900 instead.
    if (high < low + 1) {
      low = reach_down;
      high = reach_up;
    }
    // Sets one end of each band. A slot in the middle of the chain gets its low end in one round
    // and its high end in the next.
    chain[lower].high = high;
    chain[upper].low = low;
  }
  for (int slot : members) {
    if (!spans[slot]) {
      spans[slot] = chain[slot];
    } else {
      // Heard in both throttle states: the band serves both.
      spans[slot]->low = std::min(spans[slot]->low, chain[slot].low);
      // The union can be wider than either state's crossfade asked for, but it stays within the
      // pitch limit because both parts do.
      spans[slot]->high = std::max(spans[slot]->high, chain[slot].high);
    }
  }
}

}  // namespace

bool BandedOnThrottle(int16_t type) { return type == 2 || type == 4; }
bool BandedOffThrottle(int16_t type) { return type == 2 || type == 6; }

// Works in doubles until the end: picks the usable slots, chains them once per throttle state,
// then rounds the merged spans into the table. Since `values` starts as today's table, a slot that
// drops out at any step keeps its band without further work.
BandProposal ProposeBands(const SoundParamTable& today, const std::array<EngineSpeed, kSlotCount>& speeds,
                          double limit) {
  BandProposal out;
  out.limit = limit;
  out.values = today;
  std::array<double, kSlotCount> rpm{};
  std::array<bool, kSlotCount> usable{};
  std::array<std::string, kSlotCount> notes;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    BandProposal::Slot& s = out.by_slot[slot];
    s.min_rpm = today[slot][kMinRpm];
    s.max_rpm = today[slot][kMaxRpm];
    const int16_t type = today[slot][kType];
    // Stays set even if the pair is turned down below, so a slot can report its engine speed
    // without having a proposal.
    if (speeds[slot].rpm && *speeds[slot].rpm > 0) s.own_rpm = *speeds[slot].rpm;
    if (!BandedOnThrottle(type) && !BandedOffThrottle(type)) {
      notes[slot] = NoBandText(type);
    } else if (!s.own_rpm) {
      notes[slot] = UnknownSpeedText(speeds[slot]);
    } else {
      rpm[slot] = *s.own_rpm;
      usable[slot] = true;
    }
  }
  // The mixer fades slot 0 out and slot 1 in as the speed rises: the pair is proposed
  // together, slot 0's recording the slower one, or not at all.
  const bool pair_banded = BandedOnThrottle(today[0][kType]) || BandedOffThrottle(today[0][kType]);
  // Only the slot that was usable gets a note here; the other already has its own reason.
  if (pair_banded && usable[0] != usable[1]) {
    for (int slot : {0, 1}) {
      if (usable[slot]) AddNote(notes[slot], "slot " + std::to_string(1 - slot) + " has no engine speed, and the crossfade pair is proposed together");
      usable[slot] = false;
    }
  } else if (pair_banded && usable[0] && usable[1] && rpm[0] > rpm[1]) {
    for (int slot : {0, 1}) {
      AddNote(notes[slot], "slot 0 holds a faster engine than slot 1, but the crossfade fades from slot 0 up into slot 1");
      usable[slot] = false;
    }
  }
  std::array<std::optional<Span>, kSlotCount> spans{};
  // A type 2 slot is a member in both rounds and has its two bands merged in `spans`. The order of
  // the rounds doesn't change the bands.
  for (const bool on : {true, false}) {
    std::vector<int> members;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const int16_t type = today[slot][kType];
      if (usable[slot] && (on ? BandedOnThrottle(type) : BandedOffThrottle(type))) members.push_back(slot);
    }
    // Stable, so recordings of one speed stay in slot order and the proposal is the same on every
    // run.
    std::stable_sort(members.begin(), members.end(), [&](int a, int b) { return rpm[a] < rpm[b]; });
    // Slot 1 follows slot 0 directly: the crossfade is between those two.
    const auto one = std::find(members.begin(), members.end(), 1);
    if (one != members.end()) {
      members.erase(one);
      members.insert(std::find(members.begin(), members.end(), 0) + 1, 1);
    }
    ChainBands(members, rpm, limit, on ? "on throttle" : "off throttle", spans, notes);
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    BandProposal::Slot& s = out.by_slot[slot];
    s.note = notes[slot];
    if (!spans[slot]) continue;
    // Rounded inwards, so the whole band keeps within the limit.
    const double low = std::max(0.0, std::ceil(spans[slot]->low - 1e-9));
    const double high = std::min(double{kHighestGridRpm}, std::floor(spans[slot]->high + 1e-9));
    // A recording of 30000 rpm at 0.30 starts at 21000 while its top is clamped to 20000, so
    // nothing is left. Past this test both ends lie in 0..20000 and fit 16 bits.
    if (!(high > low)) {
      AddNote(s.note, "its band lies beyond the grid's 0..20000 rpm");
      continue;
    }
    s.proposed = true;
    s.min_rpm = static_cast<int16_t>(low);
    s.max_rpm = static_cast<int16_t>(high);
    out.values[slot][kMinRpm] = s.min_rpm;
    out.values[slot][kMaxRpm] = s.max_rpm;
  }
  // A pair whose recordings are too far apart to meet would not pass the grid's
  // crossfade rule: it keeps today's bands.
  if (out.by_slot[0].proposed && out.by_slot[1].proposed && !(out.by_slot[1].min_rpm < out.by_slot[0].max_rpm)) {
    for (int slot : {0, 1}) {
      BandProposal::Slot& s = out.by_slot[slot];
      // The slot and the table are put back together, so Any() and `values` keep telling the same
      // story. Bands of 1400..2600 and 2800..5200 end up here.
      s.proposed = false;
      s.min_rpm = out.values[slot][kMinRpm] = today[slot][kMinRpm];
      s.max_rpm = out.values[slot][kMaxRpm] = today[slot][kMaxRpm];
      AddNote(s.note, "by_slot 0 and 1 cannot crossfade within " + Percent(limit));
    }
  }
  return out;
}

// Half an rpm is dropped: 2100 and 2601 give 2350.
int16_t BandMiddle(const SoundParamTable& params, int slot) {
  return static_cast<int16_t>((int32_t{params[slot][kMinRpm]} + params[slot][kMaxRpm]) / 2);
}

// Types 5 and 6 are judged off throttle, the others on throttle, which includes type 2 although it
// is heard in both. A Failure from the mixer passes through to the caller.
int32_t HeardAttenuation(const SoundParamTable& params, int slot) {
  MixerInputs in;
  in.EngineRpm = BandMiddle(params, slot);
  in.PlaybackFrequency = PlaybackFrequencyOf(in.EngineRpm);
  const int16_t type = params[slot][kType];
  in.OnThrottleSelected = type != 5 && type != 6;
  in.OffThrottleSelected = !in.OnThrottleSelected;
  return ChannelVolume(params, BuiltInCrossfadeTable(), in, slot);
}

// First sorts out which slots can be judged, then finds the target at full volume, then searches
// each owner's VOLUME for the closest match. Slots left out get a note.
LevelProposal ProposeLevels(const SoundParamTable& today, const std::array<std::optional<double>, kSlotCount>& lufs) {
  LevelProposal out;
  out.values = today;
  // Whose VOLUME sets each slot's level: slot 1 is heard at slot 0's.
  auto owner_of = [](int slot) { return slot == 1 ? 0 : slot; };
  // Indexed by owner, so slot 1 is listed under 0 and members[1] stays empty.
  std::array<std::vector<int>, kSlotCount> members;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    LevelProposal::Slot& s = out.by_slot[slot];
    s.volume = today[slot][kVolume];
    const int16_t type = today[slot][kType];
    if (type == 0) {
      s.note = "type 0 is never heard";
    } else if (type < 0 || type > 6) {
      s.note = "type " + std::to_string(type) + " is left alone by the mixer";
    } else if (!lufs[slot]) {
      s.note = "its recording's loudness is not known";
    } else if (!std::isfinite(*lufs[slot])) {
      // Silence has no finite loudness, and letting it in would ruin the mean and the target.
      s.note = "its recording is silent";
    } else {
      try {
        (void)HeardAttenuation(today, slot);
        // Reached only if the trial call above didn't throw, so a slot the mixer fails on never
        // joins the passes below, which don't catch.
        members[owner_of(slot)].push_back(slot);
      } catch (const Failure& failure) {
        s.note = std::string("the mixer gives it no level: ") + failure.what();
        if (!s.note.empty() && s.note.back() == '.') s.note.pop_back();
      }
    }
  }
  // Tries a volume on a copy of the table. A recording of -18 LUFS with an attenuation of -600 is
  // heard at -24. It reads the slot's loudness unchecked, so it may be called for members only.
  auto heard_at = [&](int owner, int volume, int slot) {
    SoundParamTable p = today;
    p[owner][kVolume] = static_cast<int16_t>(volume);
    if (owner == 0) p[1][kVolume] = static_cast<int16_t>(volume);
    return *lufs[slot] + HeardAttenuation(p, slot) / 100.0;
  };
  // The quietest at full volume sets the loudness all are brought to.
  std::optional<double> target;
  for (int owner = 0; owner < kSlotCount; ++owner) {
    if (members[owner].empty()) continue;
    double sum = 0;
    for (int slot : members[owner]) sum += heard_at(owner, 100, slot);
    // The pair counts as one entry with its average, so one of its two slots may be quieter than
    // the target.
    const double mean = sum / static_cast<double>(members[owner].size());
    if (!target || mean < *target) target = mean;
  }
  out.target_lufs = target;
  // With nothing to level, `values` is still today's table.
  if (!target) return out;
  for (int owner = 0; owner < kSlotCount; ++owner) {
    if (members[owner].empty()) continue;
    int best = 100;
    double best_error = std::numeric_limits<double>::infinity();
    // Tries all 101 volumes, so the mixer's curve never has to be inverted. Going down with a
    // strict comparison keeps the higher volume on a tie.
    for (int volume = 100; volume >= 0; --volume) {
      double error = 0;
      for (int slot : members[owner]) {
        const double d = heard_at(owner, volume, slot) - *target;
        // For the pair one volume must suit both slots: misses of +1 and -3 dB count as 10, misses
        // of -1 and -1 as 2, so the second wins.
        error += d * d;
      }
      if (error < best_error) {
        best_error = error;
        best = volume;
      }
    }
    out.values[owner][kVolume] = static_cast<int16_t>(best);
    if (owner == 0) out.values[1][kVolume] = static_cast<int16_t>(best);
    for (int slot : members[owner]) {
      LevelProposal::Slot& s = out.by_slot[slot];
      s.proposed = true;
      s.volume = static_cast<int16_t>(best);
      s.heard_lufs = heard_at(owner, best, slot);
      // The recording's loudness cancels out, leaving the change in attenuation: from -600 to -250
      // is +3.5 dB.
      s.step_db = *s.heard_lufs - (*lufs[slot] + HeardAttenuation(today, slot) / 100.0);
    }
    // The pair's other box follows, heard or not.
    if (owner == 0) out.by_slot[0].volume = out.by_slot[1].volume = static_cast<int16_t>(best);
  }
  return out;
}

// Small steps are caught first because the format would print -0.04 as "-0.0 dB".
std::string DecibelStepText(double db) {
  if (std::fabs(db) < 0.05) return "0.0 dB";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f dB", db);
  return text;
}

}  // namespace vornak
