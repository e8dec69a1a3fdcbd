// vornak render and vornak check, run as the real program on a small simulator folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "loader/catalog.h"
#include "loader/profile.h"
#include "run_program.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

using CliRun = test::ProgramRun;

CliRun Vornak(const std::string& args) { return test::RunProgram(args); }

// Reading up to each separator drops an empty part at the very end, so "a\nb\n" gives two parts,
// not three. An empty part in the middle is kept. The line counts and the field counts below rely
// on both.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);) parts.push_back(part);
  return parts;
}

// Mod 0, car 0: a profile whose seven recordings are seamless one-second loops.
struct Chassis {
  // Must stay declared before paths, whose initializer reads it: members are initialized in the
  // order of their declaration.
  test::TempDir dir;
  std::string paths = dir.Path();  // the simulator folder
  // One row for each slot, in slot order. A test may overwrite a row, but the profile on disk
  // keeps the old values until WriteProfile runs again.
  SoundParamTable params = {{{2, 1000, 6000, 100},
                             {2, 4000, 8000, 100},
                             {1, 1000, 8000, 80},
                             {3, 1500, 8000, 70},
                             {4, 2000, 8000, 60},
                             {5, 2500, 8000, 50},
                             {0, 3000, 8000, 40}}};

  // Leaves a complete car on disk: seven tones from 100 to 220 Hz, 20 Hz apart, and the profile
  // that names them. A test then damages one part of it before it runs the program.
  Chassis() {
    fs::create_directories(paths + "/Mods/JEX+");  // the simulator's layout: sound/QELTA and Mods/JEX+
    for (int slot = 0; slot < kSlotCount; ++slot) Loop(slot, 100.0 + 20 * slot);
    WriteProfile();
  }
  // The file name is built in the same way as in WriteProfile. The two must agree, or the profile
  // would name recordings that Loop never wrote.
  std::string Recording(int slot) const { return ChassisSoundDir(paths, 0, 0) + "rec" + std::to_string(slot) + ".wav"; }
  // The recording lasts one second, so cycles is also its pitch in Hz. A whole number ends where
  // the sine began and loops without a jump; 130.25 ends a quarter period on, at the crest, and
  // jumps back to zero. The amplitude of 0.4 is 20 * log10(0.4) = -7.96 dB, the "-8.0" that the
  // check prints as the peak.
  void Loop(int slot, double cycles) const {
    dir.Write(Recording(slot), wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, cycles, 22050, 0.4)));
  }
  // Takes the current params, so it has to be called again after a test has changed them.
  void WriteProfile() const {
    std::array<std::string, kSlotCount> names;
    for (int slot = 0; slot < kSlotCount; ++slot) names[slot] = "rec" + std::to_string(slot) + ".wav";
    dir.Write(ProfilePath(paths, 0, 0), FormatProfile(params, names));
  }
  // Begins with a space so that it can follow other arguments directly, and quotes the path for
  // the shell.
  std::string Folder() const { return " --sim-folder '" + dir.Path() + "'"; }
};

// A mono 16-bit AIFF file: big-endian chunks, the rate as an 80-bit float.
std::string Aiff16(const std::vector<double>& samples, uint32_t rate) {
  // Appends the low bytes of value, highest first: put(comm, 18, 4) adds 00 00 00 12 in hex.
  const auto put = [](std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
  };
  std::string comm = "COMM";
  // The 18 bytes that follow are 2 for the channels, 4 for the frame count, 2 for the bits of a
  // sample and 10 for the rate.
  put(comm, 18, 4);
  put(comm, 1, 2);
  put(comm, samples.size(), 4);
  put(comm, 16, 2);
  // Finds the highest set bit of the rate, which must not be 0, or the search would run past bit
  // 0. For 22050 it stops at 14, since 16384 <= 22050 < 32768.
  int exponent = 31;
  while (!(rate & (1u << exponent))) --exponent;
  // The exponent of an 80-bit float is stored with 16383 added: 14 becomes 16397.
  put(comm, 16383 + exponent, 2);
  // This format stores the leading 1 of its mantissa explicitly, at bit 63. For 22050 the shift is
  // 63 - 14 = 49, which takes bit 14 there.
  put(comm, static_cast<uint64_t>(rate) << (63 - exponent), 8);
  std::string ssnd = "SSND";
  // The 8 bytes counted besides the samples are the offset and block size fields, both written as
  // 0 on the next line.
  put(ssnd, 8 + 2 * samples.size(), 4);
  put(ssnd, 0, 8);
  // The value goes through int16_t so that negative samples keep their two's complement bits: -0.5
  // rounds to -16384 and is written as C0 00.
  for (const double x : samples) put(ssnd, static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767))), 2);
  std::string form = "FORM";
  // The size leaves out the 8 bytes of "FORM" and of the size itself. For 22050 samples it is 4 +
  // 26 + 44116 = 44146, in a file of 44154 bytes.
  put(form, 4 + comm.size() + ssnd.size(), 4);
  return form + "AIFF" + comm + ssnd;
}

// Three runs share one folder and the faults add up: first none, then a seam in slot 3, then also
// a recording gone from slot 5. The last run therefore has both a flag and an unreadable
// recording, which is what shows that status 3 wins over 1.
TEST(CliCheck, FlagsAClickingSeamAndPassesSeamlessLoops) {
  Chassis chassis;
  // An AIFF file named .wav: read, and named, as what it is.
  chassis.dir.Write(chassis.Recording(2), Aiff16(wav::Sine(22050, 140, 22050, 0.4), 22050));
  const CliRun seamless = Vornak("check --mod 0 --car 0" + chassis.Folder());
  EXPECT_EQ(seamless.status, 0) << seamless.err;
  std::vector<std::string> lines = Split(seamless.out, '\n');
  // The header and one line for each of the seven slots, so slot n is at lines[n + 1].
  ASSERT_EQ(lines.size(), 8u) << seamless.out;
  EXPECT_EQ(lines[0],
            "slot\tfile\tformat\trate\tchannels\tseconds\tpeak_dbfs\tloudness_lufs\tdc_offset_percent\tseam_ratio"
            "\tfull_scale_samples\tover_range_samples\tnot_finite_samples\tcylinders\tfiring_hz\tengine_rpm"
            "\tspeed_confidence\tengine_speed\tnotes\tflags");
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::vector<std::string> f = Split(lines[slot + 1], '\t');
    ASSERT_EQ(f.size(), 20u) << lines[slot + 1];
    EXPECT_EQ(f[0], std::to_string(slot));
    EXPECT_EQ(f[1], chassis.Recording(slot));
    EXPECT_EQ(f[2], slot == 2 ? "AIFF pcm16" : "WAV pcm16");
    EXPECT_EQ(f[3], "22050");
    EXPECT_EQ(f[4], "1");
    EXPECT_EQ(f[5], "1.000");
    EXPECT_EQ(f[6], "-8.0");
    // A sine's loudness sits near its mean square, 3 dB under its peak, and the K
    // weighting takes a little off these low tones.
    const double lufs = std::stod(f[7]);
    // Half of 0.4 squared is 0.08, about -11 dB, which lies within these two bounds.
    EXPECT_LT(lufs, -8.0) << f[7];
    EXPECT_GT(lufs, -13.0) << f[7];
    EXPECT_EQ(f[19], "-");
  }

  chassis.Loop(3, 130.25);  // a quarter period short: the seam jumps
  const CliRun flagged = Vornak("check --mod 0 --car 0" + chassis.Folder());
  EXPECT_EQ(flagged.status, 1);
  lines = Split(flagged.out, '\n');
  ASSERT_EQ(lines.size(), 8u) << flagged.out;
  // Slot 3 is at lines[4], after the header; slot 0, at lines[1], must stay without a flag.
  EXPECT_EQ(Split(lines[4], '\t').back(), "seam clicks") << lines[4];
  EXPECT_EQ(Split(lines[1], '\t').back(), "-");

  // One that cannot be read makes the check incomplete, which outranks a flag.
  fs::remove(chassis.Recording(5));
  const CliRun incomplete = Vornak("check --mod 0 --car 0" + chassis.Folder());
  EXPECT_EQ(incomplete.status, 3);
  lines = Split(incomplete.out, '\n');
  ASSERT_EQ(lines.size(), 8u) << incomplete.out;
  EXPECT_EQ(Split(lines[4], '\t').back(), "seam clicks") << lines[4];
  // An unreadable recording still gets a full line of 20 fields, with the reason in the last one,
  // so a script that splits on tabs needs no special case.
  EXPECT_EQ(Split(lines[6], '\t').size(), 20u) << lines[6];
  EXPECT_NE(Split(lines[6], '\t').back().find("unreadable: "), std::string::npos) << lines[6];
}

// A script tells "a recording is flagged" (1) from "the check could not be made" (3).
TEST(CliCheck, ExitStatusTellsAFlagFromACheckNotMade) {
  struct Case {
    // Runs on a fresh, clean Chassis just before the program does, and makes the one fault that
    // the case is about.
    const char* name;
    std::function<void(Chassis&)> arrange;
    int status;
    std::string err_part;
  };
  // Only the clicking seam gives 1. A recording that is gone or is no recording gives 3, and so
  // does a profile that is gone or damaged, as the check cannot be completed in those cases.
  const Case cases[] = {
      {"all clean", [](Chassis&) {}, 0, ""},
      {"a seam that clicks", [](Chassis& c) { c.Loop(2, 130.25); }, 1, ""},
      {"a recording missing", [](Chassis& c) { fs::remove(c.Recording(0)); }, 3, ""},
      {"a recording that is not a WAV file", [](Chassis& c) { c.dir.Write(c.Recording(6), "not a recording"); }, 3, ""},
      {"no profile", [](Chassis& c) { fs::remove(ProfilePath(c.paths, 0, 0)); }, 3, "does not exist"},
      {"a damaged profile", [](Chassis& c) { c.dir.Write(ProfilePath(c.paths, 0, 0), "1,2,99999,4,\"a.wav\"\r\n"); }, 3,
       "is corrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that the fault of one cannot decide the status of the next.
    Chassis chassis;
    c.arrange(chassis);
    const CliRun run = Vornak("check --mod 0 --car 0" + chassis.Folder());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
  }
}

// Recordings made with known faults in their samples or their layout, each in slot 3:
// what the check's line says of it (its peak, its counts, its notes, its flags) and the
// exit status. Damaged samples are counted and flagged, not hidden; a layout that common
// writers leave is read and noted; one that cannot be read says what is wrong with it.
TEST(CliCheck, SaysWhatIsWrongWithEachCraftedRecording) {
  // The pitch that slot 3 has anyway, 100 + 20 * 3 = 160 Hz, but at an amplitude of 0.5, hence the
  // "-6.0" peak in the cases below.
  const std::vector<double> tone = wav::Sine(22050, 160, 22050, 0.5);
  // Replaces the samples at the given indexes, which must be below 22050, and returns the bare
  // sample bytes without a header: 22050 * 4 = 88200 of them. Float samples can hold values beyond
  // full scale, infinity and NaN, which 16-bit samples cannot.
  const auto with = [&tone](std::vector<std::pair<int, double>> at) {
    std::vector<double> x = tone;
    for (const auto& [n, v] : at) x[n] = v;
    return wav::Encode(wav::Encoding::Float32, x);
  };
  const wav::Chunk fmt = wav::FmtChunk(wav::FormatOf(wav::Encoding::Float32, 1, 22050));
  const std::string pcm = with({});
  // Overwrites bytes 4 to 7, the size field after "RIFF", lowest byte first as RIFF has it. It
  // works on a copy, so the caller's bytes stay as they were.
  const auto riff_size = [](std::string bytes, uint32_t size) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(size >> (8 * i));
    return bytes;
  };
  // The sound itself starts at 38 + 16 = 54, after the id, the size and the two zero fields of
  // SSND. The cuts in the cases below count from these offsets, so a change to the layout of
  // Aiff16 would move them.
  const std::string aiff = Aiff16(wav::Sine(22050, 160, 22050, 0.5), 22050);  // COMM at 12, SSND at 38
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    // Compared as text with the columns peak_dbfs, over_range_samples and not_finite_samples.
    // Cases with status 3 leave the loop before these are read.
    std::string peak, over_range, not_finite;
    // With status 3 these parts are searched for in the flags column instead, where the reason for
    // an unreadable file stands.
    std::vector<std::string> notes;  // parts of the notes column; {} for "-"
    std::string flags;
  };
  // Peaks follow from the largest finite sample: 100.0 is +40 dB, and 3.0 is +9.5 dB whatever its
  // sign, while infinity leaves the tone's -6.0. The AIFF cut at 54 + 22050 bytes keeps half of
  // its 44100 bytes of sound. Cut at 30 it keeps 10 bytes of the COMM body, which starts at 20;
  // cut at 50 it ends within the SSND header, which runs from 38 to 54; cut at 40 it has two
  // letters of the SSND id.
  const Case cases[] = {
      {"clean float", wav::Riff({fmt, wav::DataChunk(pcm)}), 0, "-6.0", "0", "0", {}, "-"},
      {"+100.0 (+40 dBFS)", wav::Riff({fmt, wav::DataChunk(with({{5000, 100.0}}))}), 1, "40.0", "1", "0",
       {"1 sample lies beyond +36.1 dBFS, up to +40.0 dBFS: damage, which the previews and the render play as "
        "silence."},
       "beyond full scale"},
      {"+2.0 and -3.0", wav::Riff({fmt, wav::DataChunk(with({{5000, 2.0}, {9000, -3.0}}))}), 1, "9.5", "2", "0",
       {"2 samples lie beyond full scale, up to +9.5 dBFS: the previews and the render play them at that level"},
       "beyond full scale"},
      {"+infinity", wav::Riff({fmt, wav::DataChunk(with({{5000, inf}}))}), 1, "-6.0", "0", "1",
       {"1 sample is not finite (NaN or infinity): damage, which the previews and the render play as silence."},
       "not finite"},
      {"-infinity", wav::Riff({fmt, wav::DataChunk(with({{5000, -inf}}))}), 1, "-6.0", "0", "1",
       {"1 sample is not finite"},
       "not finite"},
      {"NaN and +100.0", wav::Riff({fmt, wav::DataChunk(with({{5000, NAN}, {6000, NAN}, {7000, 100.0}}))}), 1, "40.0",
       "1", "2", {"1 sample lies beyond +36.1 dBFS", "2 samples are not finite"}, "beyond full scale, not finite"},
      {"data size 0 with samples after it, RIFF size 0", riff_size(wav::Riff({fmt, wav::DataChunk(pcm, 0)}), 0), 0,
       "-6.0", "0", "0",
       {"Its data size is 0, as a writer leaves it that never came back to fill in its sizes (its RIFF size too): "
        "the 88200 bytes up to the end of the file are read as its sound."},
       "-"},
      {"data size 0 with samples after it, RIFF size set", wav::Riff({fmt, wav::DataChunk(pcm, 0)}), 0, "-6.0", "0",
       "0", {"Its data size is 0", "the 88200 bytes up to the end"}, "-"},
      {"data size 0xFFFFFFFF", wav::Riff({fmt, wav::DataChunk(pcm, 0xFFFFFFFFu)}), 0, "-6.0", "0", "0",
       {"Its data size is 0xFFFFFFFF, a stream's unknown size: the 88200 bytes"}, "-"},
      {"fmt after data", wav::Riff({wav::DataChunk(pcm), fmt}), 0, "-6.0", "0", "0",
       {"Its fmt chunk comes after its data chunk: it is read as though it came first."}, "-"},
      {"cut short", wav::Riff({fmt, wav::DataChunk(pcm, 4 * 44100)}), 0, "-6.0", "0", "0",
       {"It is cut short: its data chunk declares 176400 bytes of sound and the file ends after 88200; those are "
        "read."},
       "-"},
      {"AIFF cut short", aiff.substr(0, 54 + 2 * 11025), 0, "-6.0", "0", "0",
       {"It is cut short: its SSND chunk declares 44100 bytes of sound and the file ends after 22050"}, "-"},
      {"AIFF cut inside its COMM chunk", aiff.substr(0, 30), 3, "", "", "",
       {"the file ends inside its COMM chunk (the sample format), after 10 of its 18 bytes."}, ""},
      {"AIFF cut inside its SSND chunk's header", aiff.substr(0, 50), 3, "", "", "",
       {"no frames: the file ends inside its SSND chunk's header, before any sound."}, ""},
      {"AIFF cut before its SSND chunk", aiff.substr(0, 40), 3, "", "", "",
       {"the file ends inside a chunk's header, before its SSND chunk (the sound)."}, ""},
      {"AIFF without a COMM chunk", aiff.substr(0, 12) + "XOMM" + aiff.substr(16), 3, "", "", "",
       {"it has no COMM chunk (the sample format)."}, ""},
      {"AIFF whose COMM chunk says 10 bytes", aiff.substr(0, 16) + std::string("\0\0\0\x0a", 4) + aiff.substr(20),
       3, "", "", "", {"its COMM chunk (the sample format) is 10 bytes long, too short to hold one (18)."}, ""},
      {"AIFF whose SSND id is damaged", aiff.substr(0, 38) + std::string("\x01SND", 4) + aiff.substr(42), 3, "", "",
       "", {"its chunk list is damaged at byte 38, where no chunk starts, before its SSND chunk (the sound)."}, ""},
      {"WAV without a data chunk", wav::Riff({fmt, {"LIST", "INFO", {}}}), 3, "", "", "",
       {"it has no data chunk (the sound)."}, ""},
      {"WAV with an empty data chunk", wav::Riff({fmt, wav::DataChunk("", 0), {"LIST", "INFO", {}}}), 3, "", "", "",
       {"no frames: its data chunk is empty."}, ""},
      {"WAV cut inside its fmt chunk", wav::Riff({fmt}).substr(0, 30), 3, "", "", "",
       {"the file ends inside its fmt chunk (the sample format), which declares 18 bytes."}, ""},
  };
  // Every readable case is compared with this value, so the undamaged one has to stay at the head
  // of the list.
  std::string clean_lufs;  // the first case's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chassis chassis;
    chassis.dir.Write(chassis.Recording(3), c.bytes);
    const CliRun run = Vornak("check --mod 0 --car 0" + chassis.Folder());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const std::vector<std::string> lines = Split(run.out, '\n');
    ASSERT_EQ(lines.size(), 8u) << run.out;
    // A fault in slot 3 must not reach the lines of the other slots, whose loops are clean.
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (slot != 3) {
        EXPECT_EQ(Split(lines[slot + 1], '\t').back(), "-") << lines[slot + 1];
      }
    }
    const std::vector<std::string> f = Split(lines[4], '\t');
    ASSERT_EQ(f.size(), 20u) << lines[4];
    if (c.status == 3) {
      EXPECT_EQ(f[2], "-");
      // Searching backwards from position 0 can match only at the start, so this asks that the
      // field begins with the text, the path of the recording included.
      EXPECT_EQ(f[19].rfind("unreadable: Recording " + chassis.Recording(3) + ": ", 0), 0u) << f[19];
      for (const std::string& part : c.notes) EXPECT_NE(f[19].find(part), std::string::npos) << part << "\n" << f[19];
      // The reason has to be a concrete one, not a general phrase for an unknown error.
      EXPECT_EQ(f[19].find("Unspecified"), std::string::npos) << f[19];
      // A file that could not be read has no length, peak or loudness to compare.
      continue;
    }
    // The cut AIFF keeps 11025 of its 22050 frames; the WAV that is cut short declares twice the
    // sound it holds, and what it holds is still the whole second.
    EXPECT_EQ(f[5], std::string(c.name) == "AIFF cut short" ? "0.500" : "1.000");  // half its sound is there
    EXPECT_EQ(f[6], c.peak);
    EXPECT_EQ(f[11], c.over_range);
    EXPECT_EQ(f[12], c.not_finite);
    if (c.notes.empty()) {
      EXPECT_EQ(f[18], "-");
    }
    for (const std::string& part : c.notes) EXPECT_NE(f[18].find(part), std::string::npos) << part << "\n" << f[18];
    EXPECT_EQ(f[19], c.flags);
    // The loudness is that of the loop as it plays, a damaged sample as silence.
    if (clean_lufs.empty()) clean_lufs = f[7];
    // One sample played as silence hardly moves the loudness of a second of sound, and a steady
    // tone is as loud over half a second, so one tolerance serves all cases. A sample of 100.0
    // counted at its own level would go far beyond it.
    EXPECT_NEAR(std::stod(f[7]), std::stod(clean_lufs), 0.2) << lines[4];
  }
}

TEST(CliRender, WritesTheSweepAsSixteenBitStereo) {
  Chassis chassis;
  const std::string out = chassis.dir.Path() + "/renders/sweep.wav";
  // The output gets a folder of its own, so that the count at the end of the test sees only what
  // the render left there.
  fs::create_directories(fs::path(out).parent_path());
  const CliRun run = Vornak("render --mod 0 --car 0 --out '" + out + "' --seconds 0.5 --rate 22050" + chassis.Folder());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("from 1000 to 8000 rpm, on throttle, 22050 Hz"), std::string::npos) << run.out;
  const std::string bytes = test::ReadAll(out);
  // 44 bytes is the size of the plainest PCM WAV header: 12 for RIFF and WAVE, 24 for the fmt
  // chunk and 8 for the header of the data chunk.
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  // Looks for the chunk by its id instead of assuming that it comes first. The offsets below count
  // from the id, whose 4 bytes and the 4 of the size come before the format tag at 8.
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // Copied byte for byte into the integers, so the comparison holds on a little-endian machine,
  // the byte order of WAV.
  std::memcpy(&tag, bytes.data() + fmt + 8, 2);
  std::memcpy(&channels, bytes.data() + fmt + 10, 2);
  std::memcpy(&rate, bytes.data() + fmt + 12, 4);
  std::memcpy(&bits, bytes.data() + fmt + 22, 2);
  EXPECT_EQ(tag, 1);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(bits, 16);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + data + 4, 4);
  EXPECT_EQ(size, 11025u * 4);  // half a second of 2 x 16 bits
  // Exactly one entry, the render itself: a temporary file that was not renamed or removed would
  // make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(out).parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left beside it";
}

// After every render, its peak and what it clipped; seven loud slots clip without the
// limiter and not with it; a recording that no pass plays may be missing. Said on
// standard output, or on stderr when the file goes to standard output.
TEST(CliRender, ReportsThePeakAndWhatItClipped) {
  struct Case {
    const char* name;
    std::function<void(Chassis&)> arrange;
    std::string args;
    // Each part must occur somewhere in the report. Those that hold a line break also fix how one
    // line ends and the next begins.
    std::vector<std::string> says;
  };
  // Gives all seven slots the same wide range and the same volume, with louder recordings. Seven
  // sines of 0.45 can add up to as much as 3.15, far beyond full scale. The recordings keep their
  // names, but the changed params need the profile written again.
  const auto loud = [](Chassis& c) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      c.params[slot] = {2, 1000, 8000, 100};
      c.dir.Write(c.Recording(slot),
                  wav::Recording(wav::Encoding::Pcm16, 1, 22050, wav::Sine(22050, 100.0 + 20 * slot, 22050, 0.45)));
    }
    c.WriteProfile();
  };
  // The "peak -" of the quiet case asks for a level below 0 dBFS, while the loud ones must reach
  // 0.0 exactly, with the limiter or without it.
  const Case cases[] = {
      {"quiet", [](Chassis&) {}, "", {"\n  peak -", " dBFS, no sample clipped\n"}},
      {"loud",
       loud,
       "",
       {"\n  peak 0.0 dBFS, ", " samples clipped, by up to ", "which Slider Play's output limiter holds\n"}},
      {"loud through the limiter",
       loud,
       " --limiter on --threads 1",
       {", 22050 Hz 16-bit stereo, through the limiter\n  peak 0.0 dBFS, "}},
      {"slot 6 (silenced at every speed) without its recording",
       [](Chassis& c) { fs::remove(c.Recording(6)); },
       "",
       {" dBFS, no sample clipped\n  sound slot 6 left out: no pass plays it, and its recording could not be loaded (",
        "rec6.wav"}},
  };
  for (const Case& c : cases) {
    // Each case runs a second time with "-" as its output, where the same report is expected on
    // the other stream.
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (piped ? ", to standard output" : ""));
      Chassis chassis;
      c.arrange(chassis);
      const std::string out = chassis.dir.Path() + "/out.wav";
      const CliRun run = Vornak("render --mod 0 --car 0 --seconds 3 --rate 22050 --out " +
                                (piped ? std::string("-") : "'" + out + "'") + c.args + chassis.Folder());
      ASSERT_EQ(run.status, 0) << run.err;
      // When the sound itself goes to standard output, a report there would end up inside the WAV
      // data.
      const std::string& report = piped ? run.err : run.out;
      for (const std::string& part : c.says) EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
      // A held peak sits right at full scale, where rounding to 16 bits may still go one step
      // over, so either wording is accepted.
      if (std::string(c.name) == "loud through the limiter") {
        EXPECT_TRUE(report.find("no sample clipped") != std::string::npos ||
                    report.find("by up to 1 step of 16 bits") != std::string::npos)
            << report;
      }
    }
  }
}

// What a killed render or export left beside its output is removed by the next render
// into that folder, whichever file it was writing; one still writing (it holds a lock on
// its file) and every file that is not a dead output's stay.
TEST(CliRender, TheNextRenderRemovesWhatAKilledOneLeft) {
  Chassis chassis;
  const std::string folder = chassis.dir.Path() + "/renders/";
  fs::create_directories(folder);
  // The first two have the same output in their names and differ only in the number, so the name
  // cannot tell the dead one from the live one: the lock does. The third belongs to another output
  // and has to go as well.
  const std::string dead = chassis.dir.Write("renders/.vornak-tmp-render-sweep.wav-1234.wav", "RIFF half a render");
  const std::string alive = chassis.dir.Write("renders/.vornak-tmp-render-sweep.wav-5678.wav", "RIFF still rendering");
  const std::string other = chassis.dir.Write("renders/.vornak-tmp-render-other.wav-99.wav", "RIFF another file's");
  const std::string export_dead = chassis.dir.Write("renders/.vornak-tmp-out-3f2a-set.zip", "PK half an export");
  const std::string export_alive = chassis.dir.Write("renders/.vornak-tmp-out-77-set.zip", "PK still exporting");
  // Near misses: the first begins like a temporary file but goes on with neither "render-" nor
  // "out-", the second lacks the leading dot, and the third only shares its start with the output.
  const std::string kept[] = {
      chassis.dir.Write("renders/.vornak-tmp-1f2e-snd2.wav", "an install's, removed only under its lock"),
      chassis.dir.Write("renders/vornak-tmp-out-1-not-hidden.wav", "the user's"),
      chassis.dir.Write("renders/sweep.wav.bak", "the user's"),
  };
  // A folder and a link whose names do match the pattern of a dead export: the name alone is not
  // enough, as neither is a regular file.
  fs::create_directory(folder + ".vornak-tmp-out-9-a-folder");
  fs::create_symlink(dead, folder + ".vornak-tmp-out-8-a-link");
  // Runs with locks on the two files that stand for live writers; without them both would count as
  // dead.
  const CliRun run = test::RunProgram(
      "render --mod 0 --car 0 --out '" + folder + "sweep.wav' --seconds 0.2" + chassis.Folder(),
      test::HoldingLocks({alive, export_alive}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(export_dead));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(export_alive));
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_directory(folder + ".vornak-tmp-out-9-a-folder"));
  // The link points at the dead render, which is gone by now. fs::exists would follow it and say
  // false, so the link itself is asked about.
  EXPECT_TRUE(fs::is_symlink(folder + ".vornak-tmp-out-8-a-link"));
}

TEST(CliRender, RefusalsAndUsage) {
  // Status 1 is a render that was refused for what the folder or the sound holds, and 2 is a
  // command line that is wrong in itself.
  struct Case {
    const char* name;
    std::string args;
    std::function<void(Chassis&)> arrange;
    int status;
    std::string err_part;
  };
  const auto none = [](Chassis&) {};
  const Case cases[] = {
      {"a volume the bank refuses", " --seconds 0.2",
       [](Chassis& c) {
         // Changes the params in memory first; the program sees the volume only once the profile
         // is written again.
         c.params[2][kVolume] = -50;
         c.WriteProfile();
       },
       1, "vornak render: The selected sound has a problem and can't be played."},
      {"a speed beyond 16 bits", " --seconds 0.2 --to 40000", none, 1,
       "The selected sound has a problem and can't be played."},
      {"a missing recording", " --seconds 0.2", [](Chassis& c) { fs::remove(c.Recording(4)); }, 1, "rec4.wav"},
      {"a car without a profile", " --seconds 0.2", [](Chassis& c) { fs::remove(ProfilePath(c.paths, 0, 0)); }, 1,
       "does not exist"},
      {"throttle neither on nor off", " --seconds 0.2 --throttle sideways", none, 2, "--throttle"},
      {"no time", " --seconds 0", none, 2, "--seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chassis chassis;
    c.arrange(chassis);
    const std::string folder = chassis.dir.Path() + "/renders";
    // Created empty before the run, so anything found in it afterwards was left by the refused
    // render.
    fs::create_directories(folder);
    const CliRun run = Vornak("render --mod 0 --car 0 --out '" + folder + "/out.wav'" + c.args + chassis.Folder());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder)) << "no file, not even a temporary one";
  }
  // No simulator folder is given here either: the absent output has to be reported as a usage
  // error that names the option.
  const CliRun no_out = Vornak("render --mod 0 --car 0");
  EXPECT_EQ(no_out.status, 2);
  EXPECT_NE(no_out.err.find("--out"), std::string::npos) << no_out.err;
}

}  // namespace
}  // namespace vornak
