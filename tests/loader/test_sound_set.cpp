/*
 * Checks the rules an archive's entries must meet before they count as a sound set, and the
 * manifest that describes an unpacked one. SoundSetEntryPath turns one name into a relative path
 * or refuses it, CheckSoundSetEntries judges the whole list by kind, name and declared size, and
 * SoundSetProfiles picks out the profiles. The entries are built in memory by File, so no archive
 * is needed.
 */
#include "loader/sound_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornak {
namespace {

SoundSetEntry File(const std::string& name, uint64_t size = 10, EntryKind kind = EntryKind::File) {
  SoundSetEntry entry;
  entry.name = name;
  entry.kind = kind;
  entry.size = size;
  // The bytes are made when read is called, so an entry that declares 60 MB costs nothing until
  // then. size is captured by value because the entry outlives this call.
  entry.read = [size] { return std::string(size, 'x'); };
  return entry;
}

// Where an entry's name would put it, and which names leave the folder they are
// unpacked into, as Windows and Linux read them.
TEST(SoundSetEntryPath, KeepsNamesInsideAndRefusesEveryWayOut) {
  struct Case {
    std::string name, path;  // path "" for a refusal
  };
  // Both slashes separate components, so the name a\..\..\x.wav climbs. A ".." component is
  // refused even where the result would stay inside, as in a/../x.wav, while dots within a name,
  // as in a..b, are fine. The name with a zero byte is given its length, 6, because a plain C
  // string would end at that byte.
  const std::vector<Case> cases = {
      {"qelta.ini", "qelta.ini"},
      {"Sounds\\Kolvar\\QELTA.INI", "Sounds/Kolvar/QELTA.INI"},
      {"./a//b/./c.wav", "a/b/c.wav"},
      {"a..b/c..wav", "a..b/c..wav"},
      {"../x.wav", ""},
      {"a/../x.wav", ""},
      {"a\\..\\..\\x.wav", ""},
      {"a/..", ""},
      {"/etc/passwd", ""},
      {"\\\\server\\share\\x.wav", ""},
      {"C:x.wav", ""},
      {"c:\\x.wav", ""},
      {"x\n.wav", ""},
      {std::string("x\0.wav", 6), ""},
      {"", ""},
      {"./", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    if (c.path.empty()) {
      EXPECT_THROW(SoundSetEntryPath(c.name), SoundSetRefused);
    } else {
      EXPECT_EQ(SoundSetEntryPath(c.name), c.path);
    }
  }
}

// Each rule on the whole list, with the entry it names; sizes as the reader declares
// them, so the limits are tested without the bytes.
TEST(CheckSoundSetEntries, RefusesWhatNoSoundSetHoldsNamingTheEntry) {
  const std::vector<SoundSetEntry> base = {File("set/qelta.ini"), File("set/a.wav", 40000),
                                           File("set/", 0, EntryKind::Folder)};
  EXPECT_NO_THROW(CheckSoundSetEntries(base, 1000));
  struct Case {
    const char* what;
    std::vector<SoundSetEntry> extra;
    uint64_t archive_bytes;
    const char* named;
  };
  std::vector<SoundSetEntry> crowd;
  // These alone fill the limit, and the three entries of base take the list over it.
  for (size_t i = 0; i < kSoundSetMaxEntries; ++i) crowd.push_back(File("f" + std::to_string(i)));
  SoundSetEntry secret = File("set/b.wav");
  secret.encrypted = true;
  std::vector<SoundSetEntry> heavy;
  // At 60 MB each file passes the limit of 64 MB for one entry. Eight make 480 MB, so h8.wav, the
  // ninth, is the one that crosses 512 MB.
  for (int i = 0; i < 9; ++i) heavy.push_back(File("h" + std::to_string(i) + ".wav", 60ull << 20));
  // Each row is added to base, which passes by itself, so the refusal comes from the extra
  // entries. base unpacks to about 40 times its 1000 archive bytes; bomb.wav is about 105 times
  // its 50000. The size rows declare a 1 GB archive to keep the ratio rule out of play.
  const std::vector<Case> cases = {
      {"a link", {File("set/b.wav", 0, EntryKind::Link)}, 1000, "set/b.wav"},
      {"a device", {File("set/tty", 0, EntryKind::Device)}, 1000, "set/tty"},
      {"a pipe", {File("set/fifo", 0, EntryKind::Other)}, 1000, "set/fifo"},
      {"an encrypted entry", {secret}, 1000, "set/b.wav"},
      {"names that differ only in case", {File("SET/A.WAV")}, 1000, "SET/A.WAV"},
      {"the same name twice", {File("set\\a.wav")}, 1000, "set\\a.wav"},
      {"a climbing name", {File("set/../../x")}, 1000, "set/../../x"},
      {"too many entries", crowd, 1u << 30, "entries"},
      {"one entry over 64 MB", {File("big.wav", (64ull << 20) + 1)}, 1u << 30, "big.wav"},
      {"over 512 MB in all", heavy, 1u << 30, "h8.wav"},
      {"a ratio no sound set has", {File("bomb.wav", 5ull << 20)}, 50000, "bomb.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SoundSetEntry> entries = base;
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    try {
      CheckSoundSetEntries(entries, c.archive_bytes);
      ADD_FAILURE() << "not refused";
    } catch (const SoundSetRefused& refused) {
      EXPECT_NE(std::string(refused.what()).find(c.named), std::string::npos) << refused.what();
      EXPECT_NE(std::string(refused.what()).find(kNothingChanged), std::string::npos);
    }
  }
}

TEST(SoundSetProfiles, FindsEveryProfileAtAnyDepthInAnyCase) {
  // The folder and the .bak file must be left out, and the backslash in a\b's kind of name comes
  // back as a slash.
  const std::vector<SoundSetEntry> entries = {File("readme.txt"), File("a/QELTA.INI"), File("a/b\\Qelta.Ini"),
                                              File("qelta.ini/", 0, EntryKind::Folder), File("qelta.ini.bak")};
  EXPECT_EQ(SoundSetProfiles(entries), (std::vector<std::string>{"a/QELTA.INI", "a/b/Qelta.Ini"}));
}

TEST(SoundSetManifest, ReadsWhatItWritesAndRefusesWhatItCannotVouchFor) {
  SoundSetManifest manifest;
  manifest.tool = "vornak 1.2.3";
  manifest.mod_label = "Ostara 1967";
  manifest.car_label = "Arlet A67 V12";
  // The second name holds a blank, which must survive: the name stands last on its line, after the
  // size and the digest.
  manifest.files = {{"qelta.ini", 198, std::string(64, 'a')}, {"low on.wav", 44144, std::string(64, 'b')}};
  const std::string text = FormatSoundSetManifest(manifest);
  EXPECT_TRUE(text.starts_with("vornak-sound-set 1\n")) << text;
  const SoundSetManifest back = ParseSoundSetManifest(text);
  EXPECT_EQ(back.tool, "vornak 1.2.3");
  EXPECT_EQ(back.car_label, manifest.car_label);
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[1].name, "low on.wav");
  EXPECT_EQ(back.files[1].size, 44144u);
  EXPECT_EQ(back.files[1].sha256, std::string(64, 'b'));

  const std::string sha(64, 'c');
  // sha has the right form, so the rows that use it fail for another reason: no name, a negative
  // size, or two names that differ only in case.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "not a Vornak"},
      {"PK\x03\x04", "not a Vornak"},
      {"vornak-sound-set 2\n", "format is 2"},
      {"vornak-sound-set one\n", "not a number"},
      {"vornak-sound-set 1\nfile 12 " + sha + "\n", "line 2"},
      {"vornak-sound-set 1\nfile -1 " + sha + " a.wav\n", "line 2"},
      {"vornak-sound-set 1\nfile 12 XYZ a.wav\n", "line 2"},
      {"vornak-sound-set 1\nfile 1 " + sha + " a.wav\nfile 1 " + sha + " A.WAV\n", "twice"},
  };
  for (const auto& [bad, why] : refused) {
    SCOPED_TRACE(bad);
    try {
      ParseSoundSetManifest(bad);
      ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(why), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
}  // namespace vornak
