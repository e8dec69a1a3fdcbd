#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "loader/backup_store.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/options_lines.h"
#include "loader/profile.h"
#include "make_demo/demo_folder.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak::demo {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every file under `root` by its relative path in lower case (the backups aside: their
// manifests carry times), failing when one folder holds two names that differ only in case.
std::map<std::string, std::string> FilesIgnoringCase(const std::string& root) {
  std::map<std::string, std::string> files;
  std::map<std::string, std::set<std::string>> names;  // folder -> lower-case names
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    const std::string folder = Lower(fs::relative(entry.path().parent_path(), root).generic_string());
    EXPECT_TRUE(names[folder].insert(Lower(entry.path().filename().string())).second)
        << "a second name in another case: " << relative;
    if (entry.is_regular_file() && !relative.starts_with(kBackupFolderName))
      files[Lower(relative)] = ReadFileBytes(entry.path().string());
  }
  return files;
}

// The Loader on a demo folder, installing chassis after chassis as a user would.
struct InstalledDemo {
  test::TempDir dir;
  test::RecordingHost host;
  std::string g = dir.Path();  // the simulator folder
  Loader loader{g, host};

  explicit InstalledDemo(bool mixed_case) {
    WriteDemoFolder(dir.Path(), mixed_case);
    loader.FormLoad();
  }
  void Install(int mod, int car) {
    loader.SelectModEntry(mod);
    loader.SelectCarButton(car);
    EXPECT_TRUE(loader.CommandsEnabled());
    InstallLock lock(g);
    RunInstallSteps(loader);
  }
};

TEST(MixedCaseInstall, WritesTheSameBytesUnderTheFoldersOwnNames) {
  InstalledDemo exact(false), mixed(true);
  // A chassis in other cases, a mod whose cars share the mod folder, the last mod, and
  // the mod kept in the catalog's spelling (whose options folder is exact too).
  const std::pair<int, int> chassis[] = {{1, 2}, {4, 0}, {7, 3}, {kExactCaseMod, 1}};
  for (const auto& [mod, car] : chassis) {
    SCOPED_TRACE("mod " + std::to_string(mod) + " car " + std::to_string(car));
    exact.Install(mod, car);
    mixed.Install(mod, car);
    // Read back as the Loader reads: the profile and options file are found again.
    mixed.loader.CarClick(car);
  }
  EXPECT_TRUE(exact.host.messages.empty());
  EXPECT_TRUE(mixed.host.messages.empty()) << mixed.host.messages.front().text;
  const auto want = FilesIgnoringCase(exact.dir.Path());
  const auto got = FilesIgnoringCase(mixed.dir.Path());
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [path, bytes] : want) {
    SCOPED_TRACE(path);
    ASSERT_EQ(got.count(path), 1u);
    EXPECT_TRUE(got.at(path) == bytes);
  }
  // The install did change the files it compares: the last chassis is the installed one.
  EXPECT_EQ(ReadFileBytes(mixed.dir.Path() + "/sound/snd0.wav"),
            ReadFileBytes(ChassisSoundDir(mixed.g, kExactCaseMod, 1) + mixed.loader.Chassis.SoundFileNames[0]));
}

TEST(MixedCaseInstall, TwoNamesInOtherCasesRefuseBeforeAnyChange) {
  InstalledDemo mixed(true);
  mixed.loader.SelectModEntry(1);
  const auto before = FilesIgnoringCase(mixed.dir.Path());
  // An installed recording the demo spells in another case than the catalog, and a
  // copy of it beside it in a third case: neither is the catalog's name.
  std::string target;
  for (int i = 0; i < kSlotCount && target.empty(); ++i) {
    const std::string asked = mixed.dir.Path() + "/sound/snd" + std::to_string(i) + ".wav";
    const std::string real = SpelledOnDisk(asked);
    if (fs::path(real).filename() != fs::path(asked).filename()) target = real;
  }
  ASSERT_FALSE(target.empty());
  const std::string twin =
      fs::path(target).parent_path().string() + "/sNd" + target.substr(target.size() - 5, 1) + ".WaV";
  fs::copy_file(target, twin);
  try {
    InstallLock lock(mixed.g);
    RunInstallSteps(mixed.loader);
    ADD_FAILURE() << "the install went ahead";
  } catch (const InstallRefused& refused) {
    const std::string text = refused.what();
    EXPECT_NE(text.find(fs::path(target).filename().string()), std::string::npos) << text;
    EXPECT_NE(text.find(fs::path(twin).filename().string()), std::string::npos) << text;
  }
  std::error_code ec;
  fs::remove(twin, ec);
  EXPECT_TRUE(FilesIgnoringCase(mixed.dir.Path()) == before) << "the refused install changed a file";
}

// A profile or options file beside a twin in another case: the Loader reads neither,
// counts the file as missing and names both with the missing-file message.
TEST(MixedCaseInstall, TwinsOfTheProfileOrOptionsFileAreMissingAndNamed) {
  const struct {
    const char* what;
    std::string (*path)(const std::string&);
    const char* missing;
  } cases[] = {
      {"profile", [](const std::string& g) { return ProfilePath(g, 1, 2); }, kProfileMissingMessage},
      {"options file", [](const std::string& g) { return OptionsFilePath(g, 1); }, kOptionsMissingMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstalledDemo mixed(true);
    const std::string real = SpelledOnDisk(c.path(mixed.g));
    const fs::path folder = fs::path(real).parent_path();
    // Two spellings, neither the catalog's, so there is no exact name to take.
    const std::string catalog_name = fs::path(c.path(mixed.g)).filename().string();
    std::string one = catalog_name, two = Lower(catalog_name);
    for (char& ch : one) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (two == catalog_name) two[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(two[0])));
    ASSERT_TRUE(one != catalog_name && two != catalog_name && one != two);
    fs::rename(real, folder / one);
    fs::copy_file(folder / one, folder / two);
    mixed.host.messages.clear();
    mixed.loader.SelectModEntry(1);
    mixed.loader.SelectCarButton(2);
    mixed.loader.CarClick(2);
    ASSERT_FALSE(mixed.host.messages.empty());
    bool named = false;
    for (const auto& m : mixed.host.messages)
      named = named || (m.text.starts_with(c.missing) && m.text.find("\"" + one + "\"") != std::string::npos &&
                        m.text.find("\"" + two + "\"") != std::string::npos);
    EXPECT_TRUE(named) << mixed.host.messages.front().text;
    if (c.missing == kProfileMissingMessage) {
      EXPECT_FALSE(mixed.loader.CarButtons()[2].enabled);
    } else {
      EXPECT_FALSE(mixed.loader.CommandsEnabled());
      EXPECT_NE(mixed.loader.OptionsLinesMod, 1);
    }
  }
}

// What killed runs left in any folder the tool writes into, for whichever car and in
// whatever case the folder is spelt, is gone once the next install or restore holds the
// folder; nothing else is touched, and a dry run removes nothing.
TEST(MixedCaseInstall, TheLockRemovesEveryLeftoverTemporaryAndNothingElse) {
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed case" : "exact case");
    test::TempDir dir;
    WriteDemoFolder(dir.Path(), mixed_case);
    const std::string sim = dir.Path();
    const std::string folders[] = {sim,
                                   SpelledOnDisk(InstalledSoundDir(sim)),
                                   SpelledOnDisk(ChassisSoundDir(sim, 7, 3)),
                                   SpelledOnDisk(ChassisSoundDir(sim, 4, 6)),  // the mod's own folder
                                   SpelledOnDisk(ChassisSoundDir(sim, 3, 11)),
                                   fs::path(SpelledOnDisk(OptionsFilePath(sim, 5))).parent_path().string()};
    std::vector<std::string> leftovers, kept;
    for (const std::string& folder : folders) {
      const std::string base = folder + (folder.ends_with('/') ? "" : "/");
      leftovers.push_back(base + kTempPrefix + "a1b2-snd0.wav");
      std::ofstream(leftovers.back()) << "half a file";
      kept.push_back(base + "vornak-tmp-without-the-dot.wav");
      std::ofstream(kept.back()) << "a user's file";
      kept.push_back(base + kTempPrefix + "a-folder");
      fs::create_directory(kept.back());
    }
    { const InstallLock dry_run(sim, false); }
    for (const std::string& path : leftovers) EXPECT_TRUE(fs::exists(path)) << path;
    { const InstallLock install(sim); }
    for (const std::string& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  }
}

}  // namespace
}  // namespace vornak::demo
