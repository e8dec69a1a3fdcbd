// The sound file picker's path logic on real folders, without its window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/picker_paths.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A chassis folder as users leave it: recordings in every case, two names that differ
// only in case, notes, hidden copies, folders, one of them named like a recording.
class PickerFolder : public ::testing::Test {
 public:
  PickerFolder() {
    for (const char* name : {"idle.wav", "B_high.WAV", "a_low.Wav", "Rev.wav", "rev.WAV", "notes.txt", "idle.wav.bak",
                             ".wav", ".hidden.wav", "wav"})
      m_dir.Write(name, "RIFF");
    for (const char* folder : {"Takes.wav", "old", "Backup", ".cache"})
      fs::create_directory(m_dir.Path() + "/" + folder);
  }
  test::TempDir m_dir;
};

// Sorted without regard to case; a pair that differs only in case is no file to choose.
TEST_F(PickerFolder, ListsThePlainVisibleWavFilesInAUsersOrder) {
  const Names expected = {"a_low.Wav", "B_high.WAV", "idle.wav"};
  for (const std::string& spelled : {m_dir.Path(), m_dir.Path() + "/", m_dir.Path() + "///"}) {
    SCOPED_TRACE(spelled);
    EXPECT_EQ(ListWavFiles(spelled), expected);
  }
  EXPECT_EQ(ListWavFiles(m_dir.Path() + "/missing"), Names{});
  EXPECT_EQ(ListWavFiles(""), Names{});
}

TEST_F(PickerFolder, ListsTheVisibleSubFoldersCaseInsensitively) {
  EXPECT_EQ(SubFolders(m_dir.Path()), (Names{"Backup", "old", "Takes.wav"}));
  EXPECT_EQ(SubFolders(m_dir.Path() + "/missing"), Names{});
}

#ifndef _WIN32
// What the folder tree and the file paths make of a folder however it is spelled.
TEST(PickerPaths, FolderSpellings) {
  struct Case {
    std::string folder, without_separator;
    Names chain;
    std::string with_file;  // PathInFolder(folder, "x.wav")
  };
  const Case cases[] = {
      {"/sim/sound/", "/sim/sound", {"/", "sim", "sound"}, "/sim/sound/x.wav"},
      {"/sim/sound", "/sim/sound", {"/", "sim", "sound"}, "/sim/sound/x.wav"},
      {"/sim//sound///", "/sim//sound", {"/", "sim", "sound"}, "/sim//sound///x.wav"},
      {"/", "/", {"/"}, "/x.wav"},
      {"///", "/", {"/"}, "///x.wav"},
      {"", "", {}, "x.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.folder + "\"");
    EXPECT_EQ(FolderWithoutSeparator(c.folder), c.without_separator);
    EXPECT_EQ(FolderChain(FolderWithoutSeparator(c.folder)), c.chain);
    EXPECT_EQ(PathInFolder(c.folder, "x.wav"), c.with_file);
    EXPECT_EQ(DriveOf(c.folder), "/");
  }
}
#endif

}  // namespace
}  // namespace vornak
