#include "make_demo/demo_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <string_view>
#include <system_error>

#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "wav_writer.h"

namespace vornak::demo {
namespace {

// One second: every component is a whole number of hertz, so each file holds a
// whole number of its cycles and loops without a click.
constexpr int kLength = kDemoRate;
// The player maps 5400 rpm to 22050 Hz, so the recordings are made at the pitch of
// an engine turning at 5400 rpm: a four-stroke's working cycle (two turns) then
// repeats 45 times a second, every 490 samples.
constexpr int kCycleHz = 45;
constexpr int kCycle = kDemoRate / kCycleHz;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Samples over which a combustion burst, an overrun pop or a tick swells to full level.
constexpr double kBurstAttack = 8;

// splitmix64: the same numbers on every platform and standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double Signed() { return 2.0 * Uniform() - 1.0; }

 private:
  uint64_t m_state;
};

uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// The character of one chassis's engine.
struct Voice {
  int cylinders = 4;
  int redline = 8000;
  double body_hz = 450;   // exhaust body resonance
  double rasp_hz = 2000;  // upper resonance that opens up with revs
  double lumpiness = 1;   // scales the cylinder-to-cylinder differences
  double tilt = 0;        // added to every tone's slope, dB per octave
  int whine_order = 40;   // the whine's order of the working cycle
  uint64_t seed = 0;
};

// Cylinder count from the words of a car label; unknown engines get a plausible one.
int CylindersOf(const std::string& label, Random& random) {
  static constexpr std::pair<const char*, int> kWords[] = {
      {"Flat-16", 16}, {"Flat-12", 12}, {"V12", 12},     {"Flat-8", 8}, {"V8", 8},     {"Straight-6", 6},
      {"V6", 6},       {"Six", 6},      {"Twin-Cam", 4}, {"Four", 4},   {"Rotary", 4}, {"Twin", 2}};
  for (const auto& [word, count] : kWords)
    if (label.find(word) != std::string::npos) return count;
  static constexpr int kGuess[] = {4, 6, 8};
  return kGuess[random.Next() % 3];
}

Voice MakeVoice(const std::string& key, const std::string& label) {
  Voice v;
  v.seed = Fnv1a(key);
  Random random(v.seed);
  v.cylinders = CylindersOf(label, random);
  const int base_redline = v.cylinders >= 12  ? 9000
                           : v.cylinders >= 8 ? 8200
                           : v.cylinders >= 6 ? 8600
                           : v.cylinders >= 4 ? 8400
                                              : 7600;
  v.redline = base_redline + 100 * static_cast<int>(random.Next() % 5) - 200;
  v.body_hz = random.Range(280, 650);
  v.rasp_hz = random.Range(1400, 2800);
  v.lumpiness = random.Range(0.7, 1.3);
  v.tilt = random.Range(-1.0, 1.0);
  v.whine_order = 36 + static_cast<int>(random.Next() % 24);
  return v;
}

// How one recording is voiced from the engine's harmonics.
struct Tone {
  double firing = 1;      // level of the firing orders
  double other = 0.15;    // level of the other orders of the working cycle
  double slope = -3;      // dB per octave above the firing frequency
  double body_scale = 1;  // resonances relative to the voice's
  double body_gain = 3;
  double rasp_gain = 1.5;
  double top_hz = 9000;  // highest harmonic
  double jitter = 0.1;   // firing-to-firing level variation
  double noise = 0.12;   // combustion noise relative to the harmonics
  double noise_lo = 300, noise_hi = 5000;
  double pops = 0;  // chance of an overrun pop per firing
};

// 0 to 1 along half a cosine over kBurstAttack samples: a sound that starts at full
// level is a corner in the waveform, a click wherever the sound around it is dull.
double Swell(double samples) {
  const double u = std::min(samples / kBurstAttack, 1.0);
  return (1 - std::cos(std::numbers::pi * u)) / 2;
}

double Gauss(double octaves, double width) { return std::exp(-octaves * octaves / (2 * width * width)); }

// Runs a one-pole filter twice round the buffer and keeps the second pass, so the
// state at the loop point is the state the first sample saw: the noise loops too.
void CircularLowPass(std::vector<double>& x, double hz) {
  const double a = std::exp(-kTwoPi * hz / kDemoRate);
  double y = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (double& s : x) {
      y = (1 - a) * s + a * y;
      if (pass == 1) s = y;
    }
}

void CircularHighPass(std::vector<double>& x, double hz) {
  std::vector<double> low = x;
  CircularLowPass(low, hz);
  for (size_t i = 0; i < x.size(); ++i) x[i] -= low[i];
}

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double s : x) sum += s * s;
  return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Smooth firing-to-firing level changes: one random gain per firing, eased from
// one to the next. A second holds a whole number of firings, so this loops.
std::vector<double> FiringGains(int firings, double depth, Random& random) {
  std::vector<double> per_firing(static_cast<size_t>(firings));
  for (double& g : per_firing) g = 1 + depth * random.Signed();
  std::vector<double> gains(kLength);
  for (int n = 0; n < kLength; ++n) {
    const double pos = static_cast<double>(n) * firings / kLength;
    const int j = static_cast<int>(pos);
    const double ease = (1 - std::cos(std::numbers::pi * (pos - j))) / 2;
    const double a = per_firing[static_cast<size_t>(j)];
    const double b = per_firing[static_cast<size_t>((j + 1) % firings)];
    gains[static_cast<size_t>(n)] = a + (b - a) * ease;
  }
  return gains;
}

// One working cycle of harmonics: the firing orders carry the note, the others
// the cylinders' differences; two resonances shape the spectrum.
std::vector<double> CycleWave(const Voice& v, const Tone& t, Random& random) {
  std::vector<double> sine(kCycle), cosine(kCycle), wave(kCycle, 0.0);
  for (int k = 0; k < kCycle; ++k) {
    sine[static_cast<size_t>(k)] = std::sin(kTwoPi * k / kCycle);
    cosine[static_cast<size_t>(k)] = std::cos(kTwoPi * k / kCycle);
  }
  const double firing_hz = static_cast<double>(kCycleHz) * v.cylinders;
  for (int m = 1; m * kCycleHz <= t.top_hz; ++m) {
    const double hz = static_cast<double>(m) * kCycleHz;
    const bool firing = m % v.cylinders == 0;
    double level = firing ? t.firing : t.other * v.lumpiness * random.Range(0.2, 1.0);
    if (hz > firing_hz) level *= std::pow(10.0, (t.slope + v.tilt) * std::log2(hz / firing_hz) / 20);
    level *= 1 + t.body_gain * Gauss(std::log2(hz / (v.body_hz * t.body_scale)), 0.45) +
             t.rasp_gain * Gauss(std::log2(hz / (v.rasp_hz * t.body_scale)), 0.35);
    const double phase = random.Range(0, kTwoPi);
    const double c = std::cos(phase), s = std::sin(phase);
    for (int n = 0; n < kCycle; ++n) {
      const size_t k = static_cast<size_t>((m * n) % kCycle);
      wave[static_cast<size_t>(n)] += level * (c * sine[k] + s * cosine[k]);
    }
  }
  return wave;
}

// Peak at about -3 dBFS, rounded to 16 bits.
std::vector<int16_t> Quantize(const std::vector<double>& x) {
  double peak = 0;
  for (double s : x) peak = std::max(peak, std::abs(s));
  const double scale = peak > 0 ? 0.7 * 32767 / peak : 0;
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lround(x[i] * scale), -32768l, 32767l));
  return out;
}

std::vector<int16_t> EngineRecording(const Voice& v, const Tone& t, uint64_t seed) {
  Random random(seed);
  const std::vector<double> wave = CycleWave(v, t, random);
  const int firings = kCycleHz * v.cylinders;  // per second: cylinders / 2 per turn, 90 turns
  const std::vector<double> gains = FiringGains(firings, t.jitter, random);

  std::vector<double> noise(kLength);
  for (double& s : noise) s = random.Signed();
  CircularHighPass(noise, t.noise_lo);
  CircularLowPass(noise, t.noise_hi);
  const double noise_rms = Rms(noise);
  const double wave_rms = Rms(wave);

  std::vector<double> x(kLength);
  for (int n = 0; n < kLength; ++n) {
    const double since_firing = std::fmod(static_cast<double>(n) * firings / kLength, 1.0);
    const double burst = std::exp(-6 * since_firing) * Swell(since_firing * kLength / firings);
    const size_t i = static_cast<size_t>(n);
    x[i] = wave[static_cast<size_t>(n % kCycle)] * gains[i] +
           t.noise * wave_rms / noise_rms * 2.5 * burst * noise[i] * gains[i];
  }
  // Overrun pops: short bursts at a few firings, wrapped round the loop point. Each
  // swells in and dies away to nothing, and its noise is dulled twice (below about
  // 700 Hz), so a pop is a thud in the exhaust rather than a corner in the waveform.
  // The dulled noise has an RMS of about 0.14: a pop peaks near 1.2 times the
  // engine's RMS.
  for (int j = 0; j < firings; ++j) {
    if (random.Uniform() >= t.pops) continue;
    const int start = j * kLength / firings + static_cast<int>(random.Next() % 20);
    const double size = 8.4 * wave_rms * random.Range(0.5, 1.5);
    double smooth = 0, smoother = 0;
    for (int k = 0; k < 150; ++k) {
      smooth = 0.8 * smooth + 0.2 * random.Signed();
      smoother = 0.8 * smoother + 0.2 * smooth;
      x[static_cast<size_t>((start + k) % kLength)] += size * std::exp(-k / 18.0) * Swell(k) * smoother;
    }
  }
  return Quantize(x);
}

// Gear or supercharger whine: a nearly pure order that follows the revs.
std::vector<int16_t> WhineRecording(const Voice& v, uint64_t seed) {
  Random random(seed);
  const int hz = kCycleHz * v.whine_order;
  const int wobble_hz = 2 + static_cast<int>(random.Next() % 3);
  std::vector<double> noise(kLength);
  for (double& s : noise) s = random.Signed();
  CircularHighPass(noise, 3000);
  const double noise_rms = Rms(noise);
  std::vector<double> x(kLength);
  for (int n = 0; n < kLength; ++n) {
    const double t = static_cast<double>(n) / kDemoRate;
    const double wobble = 1 + 0.2 * std::sin(kTwoPi * wobble_hz * t);
    x[static_cast<size_t>(n)] = wobble * (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * 2 * hz * t + 1.0)) +
                                0.15 * std::sin(kTwoPi * kCycleHz * v.cylinders * t) +
                                0.05 * noise[static_cast<size_t>(n)] / noise_rms;
  }
  return Quantize(x);
}

// Valve gear and chain rattle: irregular ticks over a faint hum. Its channels play
// it at its own rate, so it needs no pitch.
std::vector<int16_t> MechRecording(const Voice& v, uint64_t seed) {
  Random random(seed);
  // The ticks ring out over a continuous whirr of gears and chain: ticks in silence
  // would each be a click against the silence around them.
  std::vector<double> x(kLength);
  for (double& s : x) s = random.Signed();
  CircularHighPass(x, 1500);
  CircularLowPass(x, 5000);
  const double bed = 0.1 / Rms(x);
  for (double& s : x) s *= bed;
  // Each tick is a short ring of a part struck, swelling in over a few samples.
  const int ticks = 260 + static_cast<int>(random.Next() % 120);
  for (int j = 0; j < ticks; ++j) {
    const int start = static_cast<int>(random.Next() % kLength);
    const double size = random.Range(0.3, 1.0);
    const double w = kTwoPi * random.Range(2500, 5000) / kDemoRate;
    const double phase = random.Range(0, kTwoPi);
    const double decay = random.Range(4, 10);
    for (int k = 0; k < 80; ++k)
      x[static_cast<size_t>((start + k) % kLength)] += size * Swell(k) * std::exp(-k / decay) * std::sin(w * k + phase);
  }
  CircularHighPass(x, 1500);
  // Soft-limit the rare pile-ups of ticks so the rattle is not a few spikes.
  const double drive = 2.5 / Rms(x) / 8;
  for (double& s : x) s = std::tanh(drive * s);
  const double hum_rms = 0.15 * Rms(x);
  for (int n = 0; n < kLength; ++n) {
    const double t = static_cast<double>(n) / kDemoRate;
    x[static_cast<size_t>(n)] += hum_rms * (std::sin(kTwoPi * 90 * t) + 0.5 * std::sin(kTwoPi * 45 * v.cylinders * t));
  }
  return Quantize(x);
}

// The seven recordings, in the order of kRecordingNames.
std::array<std::vector<int16_t>, 7> Recordings(const Voice& v) {
  Tone idle{.firing = 1,
            .other = 0.45,
            .slope = -4,
            .body_scale = 0.8,
            .body_gain = 3,
            .rasp_gain = 0.6,
            .top_hz = 8000,
            .jitter = 0.25,
            .noise = 0.08,
            .noise_lo = 200,
            .noise_hi = 3000};
  Tone low_on{.firing = 1,
              .other = 0.15,
              .slope = -3,
              .body_scale = 1,
              .body_gain = 3,
              .rasp_gain = 1.5,
              .top_hz = 9000,
              .jitter = 0.08,
              .noise = 0.12,
              .noise_lo = 300,
              .noise_hi = 5000};
  Tone high_on{.firing = 1,
               .other = 0.1,
               .slope = -2,
               .body_scale = 1.3,
               .body_gain = 2,
               .rasp_gain = 2.5,
               .top_hz = 10500,
               .jitter = 0.06,
               .noise = 0.2,
               .noise_lo = 800,
               .noise_hi = 8000};
  Tone off_low{.firing = 0.35,
               .other = 0.5,
               .slope = -6,
               .body_scale = 0.9,
               .body_gain = 3,
               .rasp_gain = 0.5,
               .top_hz = 6000,
               .jitter = 0.35,
               .noise = 0.06,
               .noise_lo = 150,
               .noise_hi = 2000,
               .pops = 0.04};
  Tone off_high{.firing = 0.45,
                .other = 0.4,
                .slope = -5,
                .body_scale = 1.1,
                .body_gain = 3,
                .rasp_gain = 0.8,
                .top_hz = 8000,
                .jitter = 0.3,
                .noise = 0.08,
                .noise_lo = 200,
                .noise_hi = 3000,
                .pops = 0.06};
  return {EngineRecording(v, idle, v.seed + 1),
          EngineRecording(v, low_on, v.seed + 2),
          EngineRecording(v, high_on, v.seed + 3),
          EngineRecording(v, off_low, v.seed + 4),
          EngineRecording(v, off_high, v.seed + 5),
          WhineRecording(v, v.seed + 6),
          MechRecording(v, v.seed + 7)};
}

int Round100(double rpm) { return static_cast<int>(std::lround(rpm / 100)) * 100; }
int Round5(double volume) { return static_cast<int>(std::lround(volume / 5)) * 5; }

enum Recording { kIdle, kLowOn, kHighOn, kOffLow, kOffHigh, kWhine, kMech };

// Three channel layouts, taken in turn, so the demo uses every channel type: an
// on-throttle crossfade pair, a pair heard whatever the throttle, and an overrun pair.
ChassisSetting MakeProfile(const Voice& v, int layout) {
  Random random(v.seed ^ 0x5EEDull);
  const int r = v.redline;
  const int on_volume = Round5(random.Range(90, 100));
  const int off_volume = Round5(random.Range(70, 85));
  struct Row {
    int type;
    Recording rec;
    int min, max, volume;
  };
  const Row on_low{4, kLowOn, 800, Round100(0.62 * r), on_volume};
  const Row on_high{4, kHighOn, Round100(0.45 * r), r, on_volume};
  const Row off_low{6, kOffLow, 800, Round100(0.6 * r), off_volume};
  const Row off_high{6, kOffHigh, Round100(0.48 * r), r, off_volume};
  const Row idle{2, kIdle, 800, Round100(random.Range(1500, 1900)), Round5(random.Range(60, 75))};
  const Row whine{3, kWhine, 800, r, Round5(random.Range(25, 45))};
  const Row mech{1, kMech, Round100(0.3 * r), r, Round5(random.Range(30, 50))};

  std::array<Row, 7> rows;
  switch (layout % 3) {
    case 0:
      rows = {on_low, on_high, off_low, off_high, idle, whine, mech};
      break;
    case 1:
      rows = {on_low, on_high, off_low, off_high, idle, whine, mech};
      rows[0].type = rows[1].type = 2;
      rows[6].type = 5;
      break;
    default:
      rows = {off_low, off_high, on_low, on_high, idle, whine, mech};
      rows[6].type = 0;
      break;
  }
  ChassisSetting p;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Row& row = rows[static_cast<size_t>(slot)];
    p.SoundParams[slot] = {static_cast<int16_t>(row.type), static_cast<int16_t>(row.min), static_cast<int16_t>(row.max),
                           static_cast<int16_t>(row.volume)};
    p.SoundFileNames[slot] = kRecordingNames[static_cast<size_t>(row.rec)];
  }
  // Slot 1's volume is never heard (the pair takes slot 0's); keep it in step.
  p.SoundParams[1][kVolume] = p.SoundParams[0][kVolume];
  return p;
}

// The data texts the simulator keeps for a profile, as an install writes them.
std::string HexByteImage(float value) {
  unsigned char bytes[4];
  std::memcpy(bytes, &value, 4);  // the simulator is little-endian, as is every build target
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

std::string TypeText(int16_t type) {
  char text[16];
  std::snprintf(text, sizeof text, "0%X000000", static_cast<unsigned>(static_cast<uint16_t>(type)));
  return text;
}

float VolumeGain(int16_t volume) {
  const double e = volume / 100.0 * 0.937285 * 10;
  return static_cast<float>(std::pow(2.71828, e) * 0.00029196);
}

float CrossfadeGain(int16_t slot0_volume, float table_value) {
  const float u = static_cast<float>(slot0_volume);
  const float x = static_cast<float>(static_cast<double>(u) * table_value / 100 * 10);
  const double e = static_cast<double>(x) * 0.937285;
  return static_cast<float>(std::pow(2.71828, e) * 0.00029196);
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Our own options file layout: each <patch> has its address on one line, a
// description on the next and the bare data text on the line after that, so a
// patched data line (replaced whole) leaves the file well-formed.
std::string OptionsFileText(int mod, const ChassisSetting& first_car) {
  const ModCatalog& catalog = BuiltInCatalog();
  std::vector<std::string> lines = {
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
      "<jexoptions version=\"1.00\">",
      "  <option>",
      "    <name>Q3M Engine Sound v1.00</name>",
      "    <mod>" + XmlEscaped(catalog.ModFolder[mod]) + "</mod>",
      "    <title>" + XmlEscaped(catalog.ModLabel[mod]) + " engine sounds</title>",
      "    <enabled>1</enabled>",
  };
  auto patch = [&](const std::string& address, const std::string& description, const std::string& data) {
    lines.push_back("    <patch>");
    lines.push_back("      <address>" + address + "</address>");
    lines.push_back("      <description>" + description + "</description>");
    lines.push_back(data);
    lines.push_back("    </patch>");
  };
  patch("0046B3C4", "Use the engine sound table", "01000000");
  patch("0046B3D0", "Number of engine sound channels", "07000000");
  static constexpr const char* kFieldNames[4] = {"type", "lowest rpm", "highest rpm", "gain"};
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int field = 0; field < 4; ++field) {
      const int16_t value = first_car.SoundParams[slot][field];
      const std::string data = field == kType     ? TypeText(value)
                               : field == kVolume ? HexByteImage(VolumeGain(value))
                                                  : HexByteImage(static_cast<float>(value));
      patch(BuiltInPatchAddressKeys()[slot][field], "Sound " + std::to_string(slot) + " " + kFieldNames[field], data);
    }
  const uint32_t crossfade_base = 0x00A0D1D0;
  for (int i = 0; i < 11; ++i) {
    char address[16];
    std::snprintf(address, sizeof address, "00%X", crossfade_base + 4u * static_cast<uint32_t>(i));
    patch(address, "Crossfade point " + std::to_string(i) + " gain",
          HexByteImage(
              CrossfadeGain(first_car.SoundParams[0][kVolume], BuiltInCrossfadeTable()[static_cast<size_t>(i)])));
  }
  patch("0046B3E8", "Engine sound master gain", HexByteImage(1.0f));
  lines.push_back("  </option>");
  lines.push_back("</jexoptions>");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// FNV-1a over the lower-case name: the same name gets the same variant everywhere.
uint32_t NameHash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    h *= 16777619u;
  }
  return h;
}

std::string CaseVariant(const std::string& name) {
  std::string out = name;
  switch (NameHash(name) % 3) {
    case 0:
      for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    case 1:
      for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    default:
      for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  }
  return out;
}

void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec || !DirectoryExists(path))
    throw Failure("Could not create the folder \"" + path +
                  "\": " + (ec ? ec.message() : std::string("a file of that name is in the way")));
}

class Writer {
 public:
  Writer(std::string sim_folder, bool mixed_case) : m_sim_folder(std::move(sim_folder)), m_mixed_case(mixed_case) {}
  void Write(const std::string& path, std::string_view bytes) {
    WriteFileAtomically(Spell(path), bytes);
    ++files;
  }
  void Folder(const std::string& path) { MakeFolder(Spell(path)); }
  int files = 0;

 private:
  std::string Spell(const std::string& path) const { return m_mixed_case ? MixedCasePath(m_sim_folder, path) : path; }
  std::string m_sim_folder;
  bool m_mixed_case;
};

}  // namespace

std::string MixedCasePath(const std::string& sim_folder, const std::string& path) {
  const std::string root = sim_folder + kSep;
  if (path.compare(0, root.size(), root) != 0) return path;
  std::vector<std::string> parts;
  for (size_t start = root.size();;) {
    const size_t cut = path.find(kSep, start);
    parts.push_back(path.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  // sound/QELTA/<mod>/... and Mods/JEX+/<mod>/...: the kept mod's own part stays exact.
  size_t exact_from = parts.size();
  if (parts.size() > 2 && parts[2] == BuiltInCatalog().ModFolder[kExactCaseMod] &&
      ((parts[0] == "sound" && parts[1] == "QELTA") || (parts[0] == "Mods" && parts[1] == "JEX+")))
    exact_from = 2;
  std::string out = sim_folder;
  for (size_t i = 0; i < parts.size(); ++i) out += kSep + (i < exact_from ? CaseVariant(parts[i]) : parts[i]);
  return out;
}

DemoSummary WriteDemoFolder(const std::string& folder, bool mixed_case) {
  std::string sim = folder;
  while (sim.size() > 1 && (sim.back() == '/' || sim.back() == '\\')) sim.pop_back();
  const ModCatalog& catalog = BuiltInCatalog();
  MakeFolder(sim);

  Writer writer(sim, mixed_case);
  DemoSummary summary;
  // Cars that share a folder (an empty chassis name means the mod's own folder)
  // share its profile and recordings; the first car to name it sets its voice.
  std::map<std::string, ChassisSetting> written;
  std::array<std::vector<int16_t>, 7> installed;
  for (int mod = 0; mod < kModCount; ++mod) {
    for (int car = 0; car < CarCount(mod); ++car) {
      const std::string dir = ChassisSoundDir(sim, mod, car);
      const std::string normal = std::filesystem::path(dir).lexically_normal().string();
      if (written.count(normal)) continue;
      const std::string& chassis = catalog.ChassisFolder[mod][car];
      const Voice voice = MakeVoice(catalog.ModFolder[mod] + "/" + chassis, catalog.CarLabel[mod][car]);
      const ChassisSetting profile = MakeProfile(voice, summary.chassis_folders);
      writer.Folder(dir);
      const auto recordings = Recordings(voice);
      for (size_t i = 0; i < recordings.size(); ++i)
        writer.Write(dir + kRecordingNames[i], wav::Pcm16Recording(recordings[i], kDemoRate));
      writer.Write(ProfilePath(sim, mod, car), FormatProfile(profile));
      if (summary.chassis_folders == 0)
        for (int slot = 0; slot < kSlotCount; ++slot)
          for (size_t i = 0; i < recordings.size(); ++i)
            if (profile.SoundFileNames[slot] == kRecordingNames[i])
              installed[static_cast<size_t>(slot)] = recordings[i];
      written.emplace(normal, profile);
      ++summary.chassis_folders;
    }
  }

  // The simulator's own sound folder, as if mod 0's first chassis had been installed.
  const std::string sound_dir = InstalledSoundDir(sim);
  for (int slot = 0; slot < kSlotCount; ++slot)
    writer.Write(sound_dir + "snd" + std::to_string(slot) + ".wav",
                 wav::Pcm16Recording(installed[static_cast<size_t>(slot)], kDemoRate));

  for (int mod = 0; mod < kModCount; ++mod) {
    const std::string path = OptionsFilePath(sim, mod);
    writer.Folder(path.substr(0, path.find_last_of("/\\")));
    const std::string first = std::filesystem::path(ChassisSoundDir(sim, mod, 0)).lexically_normal().string();
    writer.Write(path, OptionsFileText(mod, written.at(first)));
    writer.Write(sim + kSep + catalog.ModExecutable[mod], kPlaceholderText);
  }
  summary.files = writer.files;
  return summary;
}

}  // namespace vornak::demo
