#pragma once
// A minimal simulator folder for install tests: mod 0, car 0 with its profile and
// seven recordings, the installed sound folder with older sounds, mod 0's options
// file holding the 39 entries and mod 0's executable. Car 1 of mod 0 has no profile
// and mod 1 has no options file.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "loader/loader.h"
#include "loader/options_file.h"
#include "loader/options_lines.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak::test {

inline const SoundParamTable kFixtureParams = {{{2, 5000, 20000, 100},
                                                {1, 1000, 6000, 50},
                                                {3, 1500, 9000, 80},
                                                {4, 2000, 10000, 70},
                                                {5, 2500, 11000, 60},
                                                {6, 3000, 12000, 40},
                                                {0, 3500, 13000, 0}}};

// An options file whose entries each hold their key on one line and their data two
// lines below, wrapped in markup that the patch must leave alone.
inline std::string FixtureOptionsText() {
  std::vector<std::string> keys;
  for (const auto& slot : BuiltInPatchAddressKeys()) keys.insert(keys.end(), slot.begin(), slot.end());
  for (const auto& key : CrossfadeKeys()) keys.push_back(key);
  std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<options name=\"Engine Sound\">\r\n";
  for (const auto& key : keys)
    text += "  <patch address=\"" + key + "\">\r\n    <size>4</size>\r\n    <data>FFFFFFFF</data>\r\n  </patch>\r\n";
  text += "</options>\r\n";
  return text;
}

struct SimFolder {
  TempDir dir;
  std::string paths = dir.Path();  // the simulator folder, for building paths

  SimFolder() {
    std::array<std::string, kSlotCount> names;
    for (int i = 0; i < kSlotCount; ++i) {
      names[i] = "rec" + std::to_string(i) + ".wav";
      dir.Write(Source(i), Recording(i));
      dir.Write(Target(i), OldSound(i));
    }
    dir.Write(ProfilePath(paths, 0, 0), FormatProfile(kFixtureParams, names));
    dir.Write(OptionsFilePath(paths, 0), FixtureOptionsText());
    dir.Write(Executable(), "MZ old executable");
    std::filesystem::create_directories(ChassisSoundDir(paths, 0, 1));
  }

  std::string Source(int slot) const { return ChassisSoundDir(paths, 0, 0) + "rec" + std::to_string(slot) + ".wav"; }
  std::string Target(int slot) const { return InstalledSoundDir(paths) + "snd" + std::to_string(slot) + ".wav"; }
  std::string Profile() const { return ProfilePath(paths, 0, 0); }
  std::string Options() const { return OptionsFilePath(paths, 0); }
  std::string Executable() const { return paths + kSep + BuiltInCatalog().ModExecutable[0]; }
  static std::string Recording(int slot) { return "RIFF recording " + std::to_string(slot); }
  static std::string OldSound(int slot) { return "RIFF old installed sound " + std::to_string(slot); }

  // Every file an install may touch, with its bytes, for before/after comparisons.
  std::vector<std::pair<std::string, std::string>> Snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    // The simulator's own files: the backup store beside them is tested on its own.
    const std::string store = dir.Path() + "/vornak-backups/";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
      if (entry.is_regular_file() && entry.path().string().rfind(store, 0) != 0)
        files.emplace_back(entry.path().string(), ReadAll(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
  }
};

// The Loader's model started on a fresh fixture folder, as the program starts it, with a
// recording host: the world of the install and restore tests.
struct LoaderModelWorld {
  SimFolder sim;
  RecordingHost host;
  Loader loader{sim.dir.Path(), host};

  LoaderModelWorld() {
    loader.FormLoad();
    EXPECT_TRUE(host.messages.empty());
  }
  // A test that edits the lines the Loader holds stands for a file that holds them: the
  // install reads the file again under its lock and refuses lines that are not the file's.
  void SyncOptionsFile() {
    const std::string path = OptionsFilePath(loader.SimFolder(), loader.Sel.ModIndex);
    if (!FileExists(path) || SplitOptionsFile(ReadFileBytes(path)) == loader.OptionsFileLines) return;
    WriteFileAtomically(path, JoinOptionsLines(loader.OptionsFileLines));
  }
  // Runs a button's handler; true when it ended the program.
  bool Press(void (*click)(Loader&)) {
    try {
      click(loader);
    } catch (const ProgramEnded&) {
      return true;
    }
    return false;
  }
};

}  // namespace vornak::test
