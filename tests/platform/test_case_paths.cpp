/*
 * Checks how a path spelled in one letter case is matched to the names really on disk, using a
 * temporary folder tree. One table drives the path cases: each row gives the spelling asked for
 * and the path, existence and ambiguity that ResolveCase must return. A second test covers the
 * name comparison alone and needs no files.
 */
#include "platform/case_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

TEST(ResolveCase, OneComponentAtATime) {
  test::TempDir dir;
  dir.Write("Sound/Qelta/OSTARA67/arlet/QELTA.INI", "profile");
  dir.Write("Sound/Qelta/OSTARA67/arlet/snd0.wav", "exact");
  // This name and the one above differ only in case, as do the two Twin names, so the file system
  // under the temporary folder must be case-sensitive; otherwise the second write would replace
  // the first and nothing would be ambiguous.
  dir.Write("Sound/Qelta/OSTARA67/arlet/SND0.WAV", "other case");
  dir.Write("Sound/Qelta/OSTARA67/arlet/Twin.wav", "a");
  dir.Write("Sound/Qelta/OSTARA67/arlet/TWIN.wav", "b");
  dir.Write("Sound/Qelta/OSTARA67/arlet/.hidden.wav", "h");
  fs::create_directories(dir.Path() + "/Sound/Qelta/OSTARA67/arlet/Folder.wav");
  const std::string real = dir.Path() + "/Sound/Qelta/OSTARA67/arlet/";
  const struct {
    const char* what;
    std::string asked;
    std::string path;
    // False for an ambiguous row too, even when a file with exactly the asked name is there.
    bool exists;
    bool ambiguous;
  } cases[] = {
      {"every component in another case", "sound/QELTA/Ostara67/Arlet/qelta.ini", real + "QELTA.INI", true, false},
      {"an exact name beside another case is still two names", "sound/QELTA/Ostara67/Arlet/snd0.wav", real + "snd0.wav",
       false, true},
      {"two candidates and no exact one", "sound/QELTA/Ostara67/Arlet/twin.wav", real + "twin.wav", false, true},
      {"one of the candidates spelled exactly", "sound/QELTA/Ostara67/Arlet/TWIN.wav", real + "TWIN.wav", false, true},
      {"a missing file keeps the catalog's spelling in the real folders", "sound/QELTA/Ostara67/Arlet/snd4.wav",
       real + "snd4.wav", false, false},
      {"a missing folder: the rest as given", "sound/QELTA/Kestrel/Cadet/qelta.ini",
       dir.Path() + "/Sound/Qelta/Kestrel/Cadet/qelta.ini", false, false},
      {"a folder where a file is expected is found (existence tests decide)", "sound/qelta/ostara67/arlet/folder.WAV",
       real + "Folder.wav", true, false},
      {"a hidden file is resolved too (existence tests decide)", "sound/qelta/ostara67/arlet/.HIDDEN.wav",
       real + ".hidden.wav", true, false},
      {"an empty component is dropped", "sound/QELTA//Ostara67/Arlet//qelta.ini",
       dir.Path() + "/Sound/Qelta/OSTARA67/arlet/QELTA.INI", true, false},
      {"a folder keeps its trailing separator", "sound//QELTA/", dir.Path() + "/Sound/Qelta/", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CasePath got = ResolveCase(dir.Path() + "/" + c.asked);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.exists, c.exists);
    EXPECT_EQ(!got.ambiguity.empty(), c.ambiguous) << got.ambiguity;
    if (c.ambiguous) {
      // The quotes are part of the text searched for, so a name that merely appears inside a path
      // does not count.
      const bool snd = c.asked.ends_with("snd0.wav");
      EXPECT_NE(got.ambiguity.find(snd ? "\"SND0.WAV\"" : "\"TWIN.wav\""), std::string::npos) << got.ambiguity;
      EXPECT_NE(got.ambiguity.find(snd ? "\"snd0.wav\"" : "\"Twin.wav\""), std::string::npos) << got.ambiguity;
    }
  }
}

TEST(ResolveCase, EqualIgnoringAsciiCaseOnlyFoldsAsciiLetters) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("Q3M Engine Sound v1.00.xml", "q3m engine sound V1.00.XML"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("JEX+", "JEX="));
  // 0xC9 and 0xE9 are 0x20 apart, just like 'A' and 'a', so folding that bit on every byte would
  // wrongly match them.
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xc9t\xe9", "\xe9t\xe9"));  // single-byte accents stay as they are
  EXPECT_FALSE(EqualIgnoringAsciiCase("abc", "abcd"));
}

}  // namespace
}  // namespace vornak
