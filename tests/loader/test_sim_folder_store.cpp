/*
 * Checks the reading and rewriting of one value, the simulator's folder, in a settings file of the
 * INI form Qt writes. RememberedFolderIn and WithRememberedFolder work on the file's text alone,
 * while SimFolderStore does the same for a file on disk, either named by the caller or placed by
 * the environment. The tests hold the two directions to each other: what is written must read back
 * byte for byte, with the other entries kept. Text that cannot be read raises Failure naming the
 * line, and the store puts the file's name in front of that message.
 */
#include "loader/sim_folder_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "awkward_folders.h"
#include "platform/failure.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test::ScopedEnv;

// Files as Qt's settings store wrote them, and by hand: the folder each remembers.
TEST(SimFolderStore, ReadsTheFolderFromEachFormOfTheFile) {
  const struct {
    const char* what;
    std::string conf, folder;
  } cases[] = {
      {"a byte array, as the window program wrote it", "[simulator]\nfolder=@ByteArray(/games/Old Racer)\n",
       "/games/Old Racer"},
      {"a plain text, as written by hand", "[simulator]\nfolder=/games/Old Racer\n", "/games/Old Racer"},
      {"escapes and quotes", "[simulator]\nfolder=\"@ByteArray(/g\\\\a\\\"b;c,d=e\\xe9\\x31\\t)\"\n",
       "/g\\a\"b;c,d=e\xe9"
       "1\t"},
      {"spaces around the value and the key", "[simulator]\n  folder  =   /games/sim   \n", "/games/sim"},
      {"quoted spaces are the folder's own", "[simulator]\nfolder=\" /games/sim \"\n", " /games/sim "},
      {"CR LF lines, comments and other sections",
       "; mine\r\n[General]\r\nfolder=/not/this\r\n[window]\r\nfolder=/nor/this\r\n[simulator]\r\nfolder=/games/"
       "sim\r\nother=1\r\n",
       "/games/sim"},
      // The store looks the key up in the simulator's section only.
      {"the key under the general section", "[General]\nsimulator\\folder=/games/sim\n", ""},
      {"the last entry wins", "[simulator]\nfolder=/first\n[simulator]\nfolder=/second\n", "/second"},
      {"a list holds no folder", "[simulator]\nfolder=/a, /b\n", ""},
      {"another type holds none", "[simulator]\nfolder=@Variant(\\0\\0\\0\\x7f)\n", ""},
      {"another section's key", "[simulators]\nfolder=/games/sim\n", ""},
      {"no file content", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RememberedFolderIn(c.conf), c.folder);
  }
}

TEST(SimFolderStore, WritesAnyFolderBackAsItWasAndKeepsTheRestOfTheFile) {
  std::vector<std::string> folders = test::AwkwardFolderNames();
  // These two look like the @ByteArray(...) wrapper that the store puts around a value, or like
  // its end, and must still come back whole.
  folders.insert(folders.end(), {"/g/@ByteArray(x)", "/g/ends with )"});
  const std::string conf = "; kept\n[General]\nsize=3\n\n[simulator]\nfolder=@ByteArray(/old)\nother=kept\n";
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string written = WithRememberedFolder(conf, folder);
    EXPECT_EQ(RememberedFolderIn(written), folder) << written;
    // Only the value changes; a second choice replaces the first.
    EXPECT_EQ(written.substr(0, written.find("folder=")), conf.substr(0, conf.find("folder=")));
    EXPECT_NE(written.find("\nother=kept\n"), std::string::npos) << written;
    EXPECT_EQ(RememberedFolderIn(WithRememberedFolder(written, "/next")), "/next");
    // Three files without a folder entry: an empty one, one without the section, and one with the
    // section but not the key. The second has no line end after x=1, so the writer has to supply
    // one before it appends, or the new section would run into that entry.
    for (const std::string& start : {std::string(), std::string("[window]\nx=1"), std::string("[simulator]\nx=1\n")}) {
      const std::string fresh = WithRememberedFolder(start, folder);
      EXPECT_EQ(RememberedFolderIn(fresh), folder) << fresh;
      if (!start.empty()) {
        EXPECT_NE(fresh.find("\nx=1\n"), std::string::npos) << fresh;
      }
    }
  }
}

// A file the store cannot have written is named with the line that breaks it, by the
// reader, by the store's Remembered and by Remember, which then leaves it as it was,
// instead of losing the folder it holds without a word.
TEST(SimFolderStore, SaysWhichLineOfAFileItCannotReadAndChangesNothing) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/Vornak.conf";
  const std::string folder_entry = "[simulator]\nfolder=@ByteArray(/games/sim)\n";
  const struct {
    const char* what;
    std::string conf;
    std::string why;             // as the message says it
    bool in_the_folder = false;  // only the folder's own value: remembering replaces it
  } cases[] = {
      {"a quote never closed in another entry", "[window]\ntitle=\"Old Racer\n" + folder_entry,
       "line 2: \"title=\"Old Racer [simulator] folder=@Byt…\" opens a double quote that is never closed"},
      {"a quote never closed after the folder", folder_entry + "[window]\r\nx=1\r\ntitle=a\"b\r\n",
       "line 5: \"title=a\"b \" opens a double quote that is never closed"},
      {"a quote in a section header", "[win\"dow]\nx=1\n" + folder_entry, "line 1: "},
      {"a section header without ']'", "[window\nx=1\n" + folder_entry,
       "line 1: \"[window\" starts a section without closing its ']'"},
      {"a line that is no entry", folder_entry + "; fine\n\nstray words\n",
       "line 5: \"stray words\" is neither a [section] nor a key=value entry"},
      {"a continued line counts from where it starts", "a=1\\\n2\nb\n", "line 3: \"b\""},
      {"a UTF-8 sequence cut by an escape", "[simulator]\nfolder=/g/\xc3\\x41\n",
       "line 2: a UTF-8 sequence is cut by an escape", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    try {
      RememberedFolderIn(c.conf);
    } catch (const Failure& failure) {
      why = failure.what();
    }
    // If nothing was thrown, why is still empty and the comparison fails, as no row expects an
    // empty message.
    EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    dir.Write("Vornak.conf", c.conf);
    const std::string named = "the settings file \"" + file + "\" cannot be read: " + c.why;
    try {
      SimFolderStore(file).Remembered();
      ADD_FAILURE() << "read";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()).substr(0, named.size()), named);
    }
    // Here the damage lies in the very value that Remember replaces, so the write succeeds and
    // mends the file. The checks after this block expect a refusal and are skipped.
    if (c.in_the_folder) {
      SimFolderStore(file).Remember("/games/other");
      EXPECT_EQ(SimFolderStore(file).Remembered(), "/games/other");
      continue;
    }
    EXPECT_THROW(SimFolderStore(file).Remember("/games/other"), Failure);
    EXPECT_EQ(test::ReadAll(file), c.conf);
  }
  // Quotes that close, however far away, are the store's own reading.
  EXPECT_EQ(RememberedFolderIn("[window]\ntitle=\"two\nlines\"\n" + folder_entry), "/games/sim");
}

// The file is where Qt's store kept it, so a folder remembered before is found.
TEST(SimFolderStore, LivesInTheUsersConfigurationFolder) {
  test::TempDir dir;
  const struct {
    const char* what;
    std::optional<std::string> xdg_config_home;
    std::string file;
  } cases[] = {
      {"XDG_CONFIG_HOME", dir.Path() + "/config/", dir.Path() + "/config/Vornak/Vornak.conf"},
      {"else ~/.config", std::nullopt, dir.Path() + "/home/.config/Vornak/Vornak.conf"},
      {"an empty XDG_CONFIG_HOME is no setting", std::string(), dir.Path() + "/home/.config/Vornak/Vornak.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedEnv home("HOME", dir.Path() + "/home"), xdg("XDG_CONFIG_HOME", c.xdg_config_home);
    SimFolderStore store;
    EXPECT_EQ(store.File(), c.file);
    // The file does not exist yet, nor does its folder: reading gives no folder instead of a
    // failure, and Remember has to create both.
    EXPECT_EQ(store.Remembered(), "");
    store.Remember("/games/sim");
    EXPECT_EQ(SimFolderStore().Remembered(), "/games/sim");
    EXPECT_TRUE(fs::is_regular_file(c.file));
    // The last two rows use the same file, so without this the third would find the folder
    // remembered by the second.
    fs::remove_all(fs::path(c.file).parent_path());
  }
}

TEST(SimFolderStore, AFolderIsRememberedAsAWholePath) {
  test::TempDir dir;
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back at the end. The checks in
  // between do not leave the test when they fail, which lets it reach that line.
  fs::current_path(dir.Path());
  // Single dots, doubled slashes and a trailing slash go, but ".." stays: where a folder is a
  // link, its parent on disk is not the one its spelling suggests.
  const struct {
    std::string typed, absolute;
  } cases[] = {
      {"demo-sim", dir.Path() + "/demo-sim"},
      {".", dir.Path()},
      {"./demo-sim/", dir.Path() + "/demo-sim"},
      {"a//b/./c", dir.Path() + "/a/b/c"},
      {"../x", dir.Path() + "/../x"},
      {"/games/sim/", "/games/sim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(AbsoluteFolder(c.typed), c.absolute);
  }
  fs::current_path(before);
}

}  // namespace
}  // namespace vornak
