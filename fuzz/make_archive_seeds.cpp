// Writes the archive fuzzer's seeds into fuzz/corpus/archive/ (run once; the files are
// kept): sound sets as the export writes them (stored zip with its manifest), plain zips
// and 7z archives as users pass them around, and crafted ones (links, devices, names
// that climb or differ only in case, a manifest that lies). Small recordings, so each
// seed fits the target's -max_len.
//   c++ -std=c++20 -Itests/support fuzz/make_archive_seeds.cpp tests/support/archive_maker.cpp \
//       tests/support/wav_writer.cpp -larchive -lcrypto -o /tmp/seeds && /tmp/seeds fuzz/corpus/archive
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "wav_writer.h"

using vornak::test::MadeEntry;
using vornak::test::MadeFormat;
using vornak::test::MadeKind;

namespace {

// SHA-256 of the bytes as 64 lowercase digits, high half of each byte first: 0xAF gives index 10,
// then 15, so "af".
std::string Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char c : digest) {
    static const char* const kHex = "0123456789abcdef";
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// Builds one set in a fixed order: the profile, seven recordings, then the manifest if asked for.
// `folder` is put straight in front of each name, so it must be empty or end in a slash.
std::vector<MadeEntry> Set(const std::string& folder, bool manifest) {
  const char* names[] = {"low_on.wav", "high_on.wav", "off_low.wav", "off_high.wav",
                         "idle.wav",   "whine.wav",   "mech.wav"};
  std::string profile;
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 7; ++i) {
    // The profile names its recordings without the folder, one line each in the order of `names`.
    profile += "2,800,4700,100,\"" + std::string(names[i]) + "\"\r\n";
    std::vector<int16_t> samples;
    // A sawtooth whose step grows with i, so the recordings differ. The remainder runs from 0 to
    // 39, which keeps samples within -14000 to 13300. For i = 0, n = 13 gives 39 and 13300; n = 14
    // gives 42 % 40 = 2 and -12600.
    for (int n = 0; n < 64; ++n) samples.push_back(static_cast<int16_t>((n * (i + 3) % 40) * 700 - 14000));
    entries.emplace_back(folder + names[i], vornak::wav::Pcm16Recording(samples, 22050));
  }
  // Goes in after the loop, since the profile text is complete only then, but in front of the
  // recordings.
  entries.insert(entries.begin(), MadeEntry(folder + "qelta.ini", profile));
  if (manifest) {
    std::string text = "vornak-sound-set 1\ntool vornak 1.0.0\nmod Ostara 1967\ncar Arlet A67 V12\n";
    // Runs before the manifest is appended, so the manifest does not list itself. Each line holds
    // size, hash and the name with the folder cut off.
    for (const auto& e : entries)
      text += "file " + std::to_string(e.bytes.size()) + " " + Hex(e.bytes) + " " + e.name.substr(folder.size()) + "\n";
    entries.emplace_back(folder + "vornak-sound-set.txt", text);
  }
  return entries;
}

std::vector<MadeEntry> With(std::vector<MadeEntry> entries, const std::vector<MadeEntry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  struct Seed {
    const char* name;
    std::vector<MadeEntry> entries;
    MadeFormat format;
  };
  std::vector<MadeEntry> lying = Set("", true);
  // Works because Set puts the manifest last and the profile first in it. The character after the
  // first "file " is the leading digit of the profile's size, so 202 becomes 902 while the hash
  // and the profile itself stay true.
  lying.back().bytes.replace(lying.back().bytes.find("file ") + 5, 1, "9");
  // The entries added to a set are what each seed is about: "twins" puts IDLE.WAV beside idle.wav,
  // "two-profiles" holds a qelta.ini in each of two folders, "climbs" goes up with both kinds of
  // slash.
  const std::vector<Seed> seeds = {
      {"export.zip", Set("", true), MadeFormat::Zip},
      {"plain.zip", With(Set("Kolvar V8/", false), {{"readme.txt", "enjoy"}}), MadeFormat::ZipDeflated},
      {"plain.7z", Set("Sounds/", false), MadeFormat::SevenZip},
      {"two-profiles.zip", With(Set("a/", false), Set("b/", false)), MadeFormat::Zip},
      {"climbs.zip", With(Set("", false), {{"../x.wav", "x"}, {"a\\..\\..\\y.wav", "y"}}), MadeFormat::Zip},
      {"absolute.zip", With(Set("", false), {{"/etc/x", "x"}, {"C:x.wav", "x"}}), MadeFormat::Zip},
      {"link.zip", With(Set("", false), {{"l.wav", "", MadeKind::Link, "/etc/passwd"}}), MadeFormat::Zip},
      {"device.7z", With(Set("", false), {{"d.wav", "", MadeKind::Device}}), MadeFormat::SevenZip},
      {"device.zip", With(Set("", false), {{"d.wav", "", MadeKind::Device}}), MadeFormat::Zip},
      {"twins.zip", With(Set("", false), {{"IDLE.WAV", "x"}}), MadeFormat::Zip},
      {"manifest-lies.zip", lying, MadeFormat::Zip},
      {"folders.zip", With(Set("s/", false), {{"s/", "", MadeKind::Folder}}), MadeFormat::ZipDeflated},
  };
  for (const Seed& seed : seeds) {
    const std::string bytes = vornak::test::MakeArchive(seed.entries, seed.format);
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may reach the disk only then. The first failure
    // ends the run and leaves the earlier seeds in place; the output folder must already exist, as
    // fopen creates none.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) return 1;
  }
  return 0;
}
