#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "loader/backup_store.h"
#include "platform/file_system.h"
#include "platform/sha256.h"
#include "temp_dir.h"
#include "test_system.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// The files an install replaces or deletes, relative to the simulator folder.
const std::vector<std::string> kInstallFiles = {"sound/snd0.wav",
                                                "sound/snd1.wav",
                                                "sound/snd2.wav",
                                                "sound/snd3.wav",
                                                "sound/snd4.wav",
                                                "sound/snd5.wav",
                                                "sound/snd6.wav",
                                                "sound/QELTA/Ostara67/Arlet/qelta.ini",
                                                "Mods/JEX+/Ostara67/options/Q3M Engine Sound v1.00.xml",
                                                "Mods/JEX+/Ostara67/ostara67.exe"};

const BackupMeta kArlet{3, 1, "Ostara 67", "Arlet", kVariantSaveSounds};
const BackupMeta kBrisk{3, 2, "Ostara 67", "Brisk", kVariantSaveSoundsDeleteExe};

// Relative path -> bytes of every file in the simulator folder outside the store.
using Tree = std::map<std::string, std::string>;

struct Sim {
  test::TempDir dir;
  BackupStore store{dir.Path()};

  std::string Path(const std::string& relative) const { return dir.Path() + "/" + relative; }
  std::string Store(const std::string& relative) const { return dir.Path() + "/vornak-backups/" + relative; }

  // Makes the folder hold exactly `tree` (outside the store).
  void Set(const Tree& tree) const {
    for (const auto& [relative, bytes] : Now())
      if (!tree.count(relative)) fs::remove(Path(relative));
    for (const auto& [relative, bytes] : tree) dir.Write(relative, bytes);
  }
  Tree Now() const {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      const std::string relative = fs::relative(entry.path(), dir.Path()).generic_string();
      if (entry.is_regular_file() && relative != "vornak-backups" && !relative.starts_with("vornak-backups/"))
        tree[relative] = test::ReadAll(entry.path().string());
    }
    return tree;
  }
  std::vector<std::string> Objects() const { return Names("objects"); }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Store(folder), ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> ListedIds() const {
    std::vector<std::string> ids;
    for (const auto& info : store.List()) ids.push_back(info.id);
    return ids;
  }
};

// Recording-sized bytes that differ per slot and per `round`, NULs and line ends included.
std::string Recording(int slot, int round, size_t size = 4096) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + slot * 17 + round * 7) % 256);
  return bytes;
}

// The installed state of a car: seven sounds, profile, options file, and the mod
// executable unless `without_exe`; `absent_slot` names a sound that does not exist.
Tree Installed(int round, int absent_slot = -1, bool without_exe = false) {
  Tree tree;
  for (int i = 0; i < 7; ++i)
    if (i != absent_slot) tree[kInstallFiles[i]] = Recording(i, round);
  tree[kInstallFiles[7]] = "[sound]\r\nround=" + std::to_string(round) + "\r\n";
  tree[kInstallFiles[8]] = "<options>\r\n  <data>" + std::to_string(round) + "</data>\r\n</options>\r\n";
  if (!without_exe) tree[kInstallFiles[9]] = "MZ executable";
  tree["sound/other.wav"] = "not part of any backup";
  return tree;
}

// "" when the trees hold the same files with the same bytes; else the paths that differ,
// which reads better than two trees of binary recordings.
std::string Differences(const Tree& got, const Tree& want) {
  std::string text;
  for (const auto& [relative, bytes] : got)
    if (!want.count(relative))
      text += relative + ": should not exist\n";
    else if (want.at(relative) != bytes)
      text += relative + ": other bytes\n";
  for (const auto& [relative, bytes] : want)
    if (!got.count(relative)) text += relative + ": missing\n";
  return text;
}

std::string MessageOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(BackupStore, SaveChangeSaveThenEachRestoreBringsBackItsStateByteForByte) {
  Sim sim;
  const Tree first = Installed(1, /*absent_slot=*/6);
  sim.Set(first);
  const BackupInfo b1 = sim.store.Save(kInstallFiles, kArlet);

  const Tree second = Installed(2, /*absent_slot=*/-1, /*without_exe=*/true);
  sim.Set(second);
  const BackupInfo b2 = sim.store.Save(kInstallFiles, kBrisk);
  EXPECT_LT(b1.id, b2.id);
  EXPECT_EQ(sim.ListedIds(), (std::vector<std::string>{b2.id, b1.id}));

  // What the manifest says, as read back.
  const BackupInfo read = sim.store.Find(b1.id);
  EXPECT_TRUE(std::regex_match(read.time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << read.time;
  EXPECT_EQ(read.time, b1.time);
  EXPECT_EQ(std::tie(read.mod, read.car, read.mod_label, read.car_label, read.variant),
            std::tie(kArlet.mod, kArlet.car, kArlet.mod_label, kArlet.car_label, kArlet.variant));
  ASSERT_EQ(read.files.size(), kInstallFiles.size());
  for (size_t i = 0; i < kInstallFiles.size(); ++i) {
    SCOPED_TRACE(kInstallFiles[i]);
    EXPECT_EQ(read.files[i].relative, kInstallFiles[i]);
    const bool present = first.count(kInstallFiles[i]) > 0;
    EXPECT_EQ(read.files[i].present, present);
    EXPECT_EQ(read.files[i].size, present ? first.at(kInstallFiles[i]).size() : 0u);
    EXPECT_EQ(read.files[i].sha256, present ? Sha256Hex(first.at(kInstallFiles[i])) : "");
  }

  sim.Set(Installed(3));
  sim.store.Restore(b1);
  EXPECT_EQ(Differences(sim.Now(), first), "");  // snd6.wav, absent then, is removed again
  sim.store.Restore(sim.store.Find(b2.id));
  EXPECT_EQ(Differences(sim.Now(), second), "");  // the executable, absent then, is removed
  sim.store.Restore(sim.store.Find(b1.id));
  EXPECT_EQ(Differences(sim.Now(), first), "");  // and the executable comes back
}

TEST(BackupStore, RestoreRecreatesFoldersThatWereRemoved) {
  Sim sim;
  sim.Set(Installed(1));
  const BackupInfo backup = sim.store.Save(kInstallFiles, kArlet);
  fs::remove_all(sim.Path("sound/QELTA"));
  fs::remove_all(sim.Path("Mods"));
  sim.store.Restore(backup);
  EXPECT_EQ(Differences(sim.Now(), Installed(1)), "");
}

TEST(BackupStore, UnchangedBytesAreStoredOnce) {
  Sim sim;
  Tree tree = Installed(1);
  tree["sound/snd5.wav"] = tree["sound/snd4.wav"];  // two files, one content
  sim.Set(tree);
  const BackupInfo b1 = sim.store.Save(kInstallFiles, kArlet);
  EXPECT_EQ(sim.Objects().size(), kInstallFiles.size() - 1);
  uint64_t distinct = 0;
  for (const auto& name : sim.Objects()) distinct += fs::file_size(sim.Store("objects/" + name));
  EXPECT_EQ(b1.bytes_stored, distinct);

  const std::vector<std::string> objects = sim.Objects();
  const BackupInfo b2 = sim.store.Save(kInstallFiles, kArlet);
  EXPECT_EQ(b2.bytes_stored, 0u);
  EXPECT_EQ(sim.store.Find(b2.id).bytes_stored, 0u);
  EXPECT_EQ(sim.Objects(), objects);
  EXPECT_EQ(sim.Names("manifests").size(), 2u);

  // One recording changed: one new object, the size of that recording.
  sim.dir.Write("sound/snd0.wav", Recording(0, 9, 1000));
  const BackupInfo b3 = sim.store.Save(kInstallFiles, kArlet);
  EXPECT_EQ(b3.bytes_stored, 1000u);
  EXPECT_EQ(sim.Objects().size(), objects.size() + 1);

  // Changed in place, same size: a file is taken for the latest backup's copy only when
  // its bytes are that copy's.
  std::string changed = test::ReadAll(sim.Path("sound/snd1.wav"));
  changed[changed.size() / 2] ^= 0x40;
  sim.dir.Write("sound/snd1.wav", changed);
  const BackupInfo b4 = sim.store.Save(kInstallFiles, kArlet);
  EXPECT_EQ(b4.files[1].sha256, Sha256Hex(changed));
  EXPECT_EQ(b4.bytes_stored, changed.size());
  EXPECT_EQ(b4.files[0].sha256, b3.files[0].sha256);
}

struct Damage {
  const char* name;
  void (*apply)(const std::string& object);
};

const Damage kDamages[] = {
    {"truncated", [](const std::string& o) { fs::resize_file(o, fs::file_size(o) / 2); }},
    {"same_size_other_bytes",
     [](const std::string& o) {
       std::string bytes = test::ReadAll(o);
       bytes[bytes.size() / 2] ^= 1;
       WriteFileAtomically(o, bytes);
     }},
    {"longer", [](const std::string& o) { WriteFileAtomically(o, test::ReadAll(o) + "x"); }},
    {"emptied", [](const std::string& o) { fs::resize_file(o, 0); }},
    {"missing", [](const std::string& o) { fs::remove(o); }},
};

TEST(BackupStore, DamagedObjectRefusesRestoreNamingTheFileAndChangesNothing) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    Sim sim;
    sim.Set(Installed(1));
    const BackupInfo backup = sim.store.Save(kInstallFiles, kArlet);
    damage.apply(sim.Store("objects/" + backup.files[3].sha256));
    const Tree today = Installed(2);
    sim.Set(today);

    try {
      sim.store.Restore(backup);
      ADD_FAILURE() << "restored from a damaged store";
    } catch (const BackupDamaged& failure) {
      EXPECT_EQ(failure.Files(), std::vector<std::string>{"sound/snd3.wav"});
      const std::string message = failure.what();
      EXPECT_NE(message.find("sound/snd3.wav"), std::string::npos) << message;
      EXPECT_NE(message.find("Nothing was restored"), std::string::npos) << message;
      EXPECT_EQ(message.find("sound/snd2.wav"), std::string::npos) << message;
    }
    EXPECT_EQ(Differences(sim.Now(), today), "");
    EXPECT_THROW(sim.store.Verify(backup), BackupDamaged);

    // The next save of those bytes puts the good copy back, and the old backup restores.
    sim.Set(Installed(1));
    (void)sim.store.Save(kInstallFiles, kArlet);
    sim.Set(today);
    EXPECT_NO_THROW(sim.store.Verify(backup));
    sim.store.Restore(backup);
    EXPECT_EQ(Differences(sim.Now(), Installed(1)), "");
  }
}

TEST(BackupStore, PruneKeepsTheNewestOfOneCarAndRemovesObjectsOnlyTheRemovedUsed) {
  Sim sim;
  // Each car's first backup, the state before anything changed, which no prune removes.
  sim.Set(Installed(9));
  const BackupInfo arlet_first = sim.store.Save(kInstallFiles, kArlet);
  const BackupInfo brisk_first = sim.store.Save(kInstallFiles, kBrisk);
  EXPECT_TRUE(arlet_first.first);
  EXPECT_TRUE(brisk_first.first);
  std::vector<BackupInfo> arlet, brisk;
  for (int round = 0; round < 5; ++round) {
    sim.Set(Installed(round));
    arlet.push_back(sim.store.Save(kInstallFiles, kArlet));
    if (round < 2) brisk.push_back(sim.store.Save(kInstallFiles, kBrisk));
  }
  // Brisk's two backups share their objects with Arlet's first two. And an object that a
  // save stopped by a kill left, which no manifest uses, with the save's mark: the next
  // clean-up (the lock's) removes it.
  sim.dir.Write("vornak-backups/objects/" + Sha256Hex("left by a killed save"), "left by a killed save");
  sim.dir.Write("vornak-backups/" + std::string(kTempPrefix) + "saving", "");
  EXPECT_EQ(sim.store.CleanUp(), 0);  // no temporary file but the mark
  EXPECT_FALSE(fs::exists(sim.Store("objects/" + Sha256Hex("left by a killed save"))));
  EXPECT_FALSE(fs::exists(sim.Store(std::string(kTempPrefix) + "saving")));

  const PruneResult pruned = sim.store.Prune(kArlet.mod, kArlet.car, 3);
  EXPECT_EQ(pruned.manifests, 2);
  // Rounds 0 and 1 are still used by Brisk's backups, which another car's prune leaves
  // alone.
  EXPECT_EQ(pruned.objects, 0);
  for (const auto& later : arlet) EXPECT_FALSE(later.first) << later.id;
  std::vector<std::string> expected = {arlet[4].id, arlet[3].id,    arlet[2].id,
                                       brisk[1].id, brisk[0].id,    arlet_first.id,
                                       brisk_first.id};
  std::sort(expected.rbegin(), expected.rend());
  EXPECT_EQ(sim.ListedIds(), expected);

  const uint64_t before = sim.Objects().size();
  const PruneResult brisk_pruned = sim.store.Prune(kBrisk.mod, kBrisk.car, 1);
  EXPECT_EQ(brisk_pruned.manifests, 1);
  // Round 0's seven recordings, profile and options file; the executable's bytes, the
  // same in every round, stay.
  EXPECT_EQ(brisk_pruned.objects, 9);
  EXPECT_EQ(sim.store.Prune(kArlet.mod, kArlet.car, 1).objects, 2 * 9);
  EXPECT_EQ(sim.Objects().size(), before - 27);
  EXPECT_EQ(sim.ListedIds(), (std::vector<std::string>{arlet[4].id, brisk[1].id, brisk_first.id, arlet_first.id}));
  for (const auto& kept : sim.store.List()) {
    EXPECT_NO_THROW(sim.store.Verify(kept)) << kept.id;
    sim.store.Restore(kept);
  }
  EXPECT_EQ(Differences(sim.Now(), Installed(9)), "");

  EXPECT_EQ(sim.store.Prune(kArlet.mod, kArlet.car, 1).manifests, 0);
  EXPECT_EQ(sim.store.Prune(kArlet.mod, kArlet.car, 0).manifests, 1);
  EXPECT_EQ(sim.store.Prune(kBrisk.mod, kBrisk.car, 0).manifests, 1);
  EXPECT_EQ(sim.ListedIds(), (std::vector<std::string>{brisk_first.id, arlet_first.id}));
  // Only by name.
  EXPECT_EQ(sim.store.Remove(arlet_first.id).manifests, 1);
  EXPECT_EQ(sim.store.Remove(brisk_first.id).objects, 10);
  EXPECT_TRUE(sim.Objects().empty());
  EXPECT_TRUE(sim.ListedIds().empty());
  EXPECT_THROW(sim.store.Remove(arlet_first.id), Failure);
}

// A manifest that cannot be read may need any stored copy: the prune removes none, says
// why, and the car's latest backup is not silently taken to be an older one.
TEST(BackupStore, AnUnreadableManifestKeepsEveryCopyAndIsNamedAsTheLatest) {
  const struct {
    const char* what;
    std::function<void(Sim&, const BackupInfo&)> damage;
    bool names_car;  // the first lines still tell whose it is
  } cases[] = {
      {"cut short",
       [](Sim& sim, const BackupInfo& b) {
         const std::string path = sim.Store("manifests/" + b.id);
         fs::resize_file(path, fs::file_size(path) / 2);
       },
       true},
      {"a folder where the manifest was",
       [](Sim& sim, const BackupInfo& b) {
         fs::remove(sim.Store("manifests/" + b.id));
         fs::create_directories(sim.Store("manifests/" + b.id));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sim sim;
    sim.Set(Installed(0));
    const BackupInfo first = sim.store.Save(kInstallFiles, kArlet);
    sim.Set(Installed(3));
    (void)sim.store.Save(kInstallFiles, kArlet);  // not the car's first: one a prune may take
    sim.Set(Installed(1));
    const BackupInfo brisk = sim.store.Save(kInstallFiles, kBrisk);
    sim.Set(Installed(2));
    const BackupInfo newest = sim.store.Save(kInstallFiles, kArlet);
    c.damage(sim, newest);
    const auto objects = sim.Objects();

    const PruneResult pruned = sim.store.Prune(kArlet.mod, kArlet.car, 0);
    EXPECT_EQ(pruned.manifests, 1);  // the readable one of that car
    EXPECT_EQ(pruned.objects, 0);
    EXPECT_NE(pruned.held_back.find(newest.id), std::string::npos) << pruned.held_back;
    EXPECT_EQ(sim.Objects(), objects);

    const std::string latest = MessageOf([&] { sim.store.Latest(kArlet.mod, kArlet.car); });
    EXPECT_NE(latest.find(newest.id), std::string::npos) << latest;
    // Another car's latest is its own when the damaged one tells whose it is.
    if (c.names_car) {
      EXPECT_EQ(sim.store.Latest(kBrisk.mod, kBrisk.car).id, brisk.id);
    }
    (void)first;
  }
  // A manifests folder that is not a folder cannot be listed: the prune refuses outright.
  Sim sim;
  sim.Set(Installed(0));
  (void)sim.store.Save(kInstallFiles, kArlet);
  const auto objects = sim.Objects();
  fs::remove_all(sim.Store("manifests"));
  sim.dir.Write("vornak-backups/manifests", "not a folder");
  EXPECT_THROW(sim.store.Prune(kArlet.mod, kArlet.car, 0), Failure);
  EXPECT_EQ(sim.Objects(), objects);
}

TEST(BackupStore, StoreThatCannotBeWrittenRefusesClearlyAndListsNothing) {
  const char* const kBlocked[] = {"vornak-backups", "vornak-backups/objects", "vornak-backups/manifests"};
  for (const char* blocked : kBlocked) {
    SCOPED_TRACE(blocked);
    Sim sim;
    sim.Set(Installed(1));
    fs::create_directories(sim.Path("vornak-backups"));
    if (std::string(blocked) != "vornak-backups/objects") fs::create_directories(sim.Path("vornak-backups/objects"));
    fs::remove_all(sim.Path(blocked));
    sim.dir.Write(blocked, "a file where the store needs a folder");

    const std::string message = MessageOf([&] { sim.store.Save(kInstallFiles, kArlet); });
    // Named as the system writes it (with backslashes on Windows).
    const std::string named = fs::path(sim.Path(blocked)).make_preferred().string();
    EXPECT_EQ(message.rfind("The backup could not be made: ", 0), 0u) << message;
    EXPECT_NE(message.find(named), std::string::npos) << message;
    // Listing such a store says why, or finds nothing.
    try {
      EXPECT_TRUE(sim.store.List().empty());
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(named), std::string::npos) << failure.what();
    }
    EXPECT_EQ(Differences(sim.Now(), Installed(1)), "");
    // Objects written before the manifest failed are taken away again.
    if (fs::is_directory(sim.Store("objects"))) {
      EXPECT_TRUE(sim.Objects().empty());
    }
  }
}

TEST(BackupStore, IncompleteManifestIsNotListedAndCleanUpRemovesLeftovers) {
  Sim sim;
  sim.Set(Installed(1));
  const BackupInfo good = sim.store.Save(kInstallFiles, kArlet);
  const std::string text = test::ReadAll(sim.Store("manifests/" + good.id));

  // A write killed before its rename, with the mark its save leaves, and a manifest cut
  // short by hand.
  sim.dir.Write("vornak-backups/" + std::string(kTempPrefix) + "saving", "");
  sim.dir.Write("vornak-backups/manifests/" + std::string(kTempPrefix) + "1f2e-20990101T000000.000000Z",
                text.substr(0, text.size() / 2));
  sim.dir.Write("vornak-backups/objects/" + std::string(kTempPrefix) + "3c4d-" + Sha256Hex("x"), "x");
  const std::string cut_id = "20990101T000000.000000Z";
  sim.dir.Write("vornak-backups/manifests/" + cut_id, text.substr(0, text.rfind("complete")));

  EXPECT_EQ(sim.ListedIds(), std::vector<std::string>{good.id});
  const std::string message = MessageOf([&] { sim.store.Find(cut_id); });
  EXPECT_NE(message.find("incomplete or damaged"), std::string::npos) << message;

  EXPECT_EQ(sim.store.CleanUp(), 2);
  EXPECT_EQ(sim.Names("manifests"), (std::vector<std::string>{good.id, cut_id}));
  EXPECT_EQ(sim.Objects().size(), kInstallFiles.size());
  EXPECT_EQ(sim.store.CleanUp(), 0);
  sim.store.Restore(sim.store.Find(good.id));
}

TEST(BackupStore, ManifestCutShortOrChangedAnywhereIsNoBackup) {
  BackupInfo info{
      "20240501T120307.123456Z", "2024-05-01T14:03:07+02:00", 3, 1, "Ostara 67", "Arlet", kVariantSaveSounds, {}, 42};
  info.files = {{"sound/snd0.wav", true, 42, Sha256Hex("a")}, {"Mods/JEX+/Ostara67/ostara67.exe", false, 0, ""}};
  const std::string text = FormatManifest(info);
  const auto parsed = ParseManifest(text, info.id);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(FormatManifest(*parsed), text);
  for (size_t length = 0; length < text.size(); ++length)
    EXPECT_FALSE(ParseManifest(text.substr(0, length), info.id)) << length;
  for (size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] ^= 0x20;
    EXPECT_FALSE(ParseManifest(changed, info.id)) << at;
  }
}

TEST(BackupStore, IdsSortByTimeAndStayUniqueWithinASecond) {
  Sim sim;
  sim.Set(Installed(1));
  std::vector<std::string> ids;
  for (int i = 0; i < 30; ++i) ids.push_back(sim.store.Save({"sound/snd0.wav"}, kArlet).id);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // A backup made before the clock was set back still sorts before the next one.
  const std::string ahead = "20991231T235959.999999Z";
  fs::copy_file(sim.Store("manifests/" + ids.back()), sim.Store("manifests/" + ahead));
  const std::string next = sim.store.Save({"sound/snd0.wav"}, kArlet).id;
  EXPECT_EQ(next, "21000101T000000.000000Z");
  std::reverse(ids.begin(), ids.end());
  ids.insert(ids.begin(), {next, ahead});
  EXPECT_EQ(sim.ListedIds(), ids);
  EXPECT_EQ(sim.store.List(3, 1).size(), ids.size());
  EXPECT_TRUE(sim.store.List(3, 2).empty());
}

TEST(BackupStore, FilesDifferingFromTodayNamesChangedDeletedAndCreatedFiles) {
  Sim sim;
  sim.Set(Installed(1, /*absent_slot=*/6));
  const BackupInfo backup = sim.store.Save(kInstallFiles, kArlet);
  EXPECT_TRUE(sim.store.FilesDifferingFromToday(backup).empty());

  std::string same_size = Recording(0, 1);
  same_size[100] ^= 1;
  sim.dir.Write("sound/snd0.wav", same_size);
  sim.dir.Write("sound/snd1.wav", Recording(1, 1, 10));
  fs::remove(sim.Path("sound/snd2.wav"));
  // The same bytes, writable by no one (the one mode Windows has too): the restore changes
  // it back, so it differs.
  test::MakeReadOnly(sim.Path("sound/snd3.wav"));
  // The same bytes and mode through a link: the restore puts the file in its place.
  const std::string kept = sim.dir.Write("kept/snd4.wav", ReadFileBytes(sim.Path("sound/snd4.wav")));
  fs::remove(sim.Path("sound/snd4.wav"));
  test::MakeLink(kept, sim.Path("sound/snd4.wav"));
  sim.dir.Write("sound/snd6.wav", "new");
  sim.dir.Write("sound/other.wav", "not in the backup");
  EXPECT_EQ(sim.store.FilesDifferingFromToday(backup),
            (std::vector<std::string>{"sound/snd0.wav", "sound/snd1.wav", "sound/snd2.wav", "sound/snd3.wav",
                                      "sound/snd4.wav", "sound/snd6.wav"}));
}

TEST(BackupStore, PathsOutsideTheSimulatorFolderAreRefusedBeforeAnyChange) {
  const char* const kBad[] = {"",
                              "/etc/passwd",
                              "../outside.wav",
                              "sound/../../outside.wav",
                              "C:/x.wav",
                              "sound/./snd0.wav",
                              "vornak-backups/objects/x",
                              "Vornak-Backups/manifests/x",
                              "sound/snd\t0.wav",
                              "sound/snd0.wav\n",
                              "//"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    Sim sim;
    sim.Set(Installed(1));
    EXPECT_NE(MessageOf([&] {
                sim.store.Save({"sound/snd0.wav", bad}, kArlet);
              }).find("Cannot back up"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(sim.Path("vornak-backups")));
  }
  EXPECT_EQ(BackupRelativePath("sound\\QELTA\\qelta.ini"), "sound/QELTA/qelta.ini");
  // An empty component is no component: a car whose chassis folder is empty.
  EXPECT_EQ(BackupRelativePath("sound/QELTA/KestrelCadet//qelta.ini"), "sound/QELTA/KestrelCadet/qelta.ini");
  EXPECT_EQ(BackupRelativePath("sound//snd0.wav/"), "sound/snd0.wav");

  // A manifest edited to point outside is refused by the restore, which changes nothing.
  Sim sim;
  sim.Set(Installed(1));
  BackupInfo backup = sim.store.Save(kInstallFiles, kArlet);
  sim.Set(Installed(2));
  backup.files.push_back({"../outside.wav", false, 0, ""});
  EXPECT_THROW(sim.store.Restore(backup), Failure);
  EXPECT_EQ(Differences(sim.Now(), Installed(2)), "");
}

TEST(BackupStore, RestoreStoppedPartWayNamesWhatWasAndWasNotRestored) {
  Sim sim;
  sim.Set(Installed(1));
  const BackupInfo backup = sim.store.Save(kInstallFiles, kArlet);
  sim.Set(Installed(2));
  // A folder with something in it where snd3.wav was: the rename over it fails.
  fs::remove(sim.Path("sound/snd3.wav"));
  sim.dir.Write("sound/snd3.wav/inside", "x");
  const std::string message = MessageOf([&] { sim.store.Restore(backup); });
  EXPECT_EQ(message.rfind("Could not restore sound/snd3.wav: ", 0), 0u) << message;
  EXPECT_NE(message.find("Restored: sound/snd0.wav, sound/snd1.wav, sound/snd2.wav\n"), std::string::npos) << message;
  EXPECT_NE(message.find("Not restored: sound/snd3.wav, sound/snd4.wav"), std::string::npos) << message;
  EXPECT_TRUE(sim.dir.Read("sound/snd2.wav") == Installed(1).at("sound/snd2.wav")) << "snd2.wav is not restored";
  EXPECT_TRUE(sim.dir.Read("sound/snd4.wav") == Installed(2).at("sound/snd4.wav")) << "snd4.wav is not today's";
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

// A stored copy is never more readable than the file it copies: a private options file
// stays private in the store, also when its bytes were stored before from a public file.
TEST(BackupStore, StoredCopiesKeepTheModeOfWhatTheyCopy) {
  Sim sim;
  sim.Set(Installed(1));
  const std::string options = sim.Path(kInstallFiles[8]);
  fs::permissions(options, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  const BackupInfo backup = sim.store.Save(kInstallFiles, kArlet);
  const auto mode_of = [&](const BackupEntry& file) {
    return fs::status(sim.Store("objects/" + file.sha256)).permissions() & fs::perms::all;
  };
  EXPECT_EQ(mode_of(backup.files[8]), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(backup.files[0]) & fs::perms::others_read, fs::perms::others_read);

  // The same bytes as a public recording, saved from a private file later: narrowed.
  sim.dir.Write("sound/snd1.wav", test::ReadAll(sim.Path("sound/snd0.wav")));
  fs::permissions(sim.Path("sound/snd1.wav"), fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  const BackupInfo again = sim.store.Save(kInstallFiles, kArlet);
  EXPECT_EQ(again.files[1].sha256, again.files[0].sha256);
  EXPECT_EQ(mode_of(again.files[0]), fs::perms::owner_read | fs::perms::owner_write);
  sim.store.Restore(backup);
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

// A backup is a car's first when it holds the bytes of a file that none of the car's
// backups held: the first of all, and a later one that saves a file seen for the first
// time (an executable that appeared). A prune keeps every first; removal by name takes it.
TEST(BackupStore, ABackupHoldingAFileNoneOfTheCarsHeldIsItsFirstAndOutlivesEveryPrune) {
  Sim sim;
  sim.Set(Installed(0, -1, true));
  const BackupInfo first = sim.store.Save(kInstallFiles, kArlet);
  sim.Set(Installed(1, -1, true));
  const BackupInfo second = sim.store.Save(kInstallFiles, kArlet);
  sim.Set(Installed(2));
  const BackupInfo with_exe = sim.store.Save(kInstallFiles, kArlet);
  const BackupInfo restore = sim.store.Save(kInstallFiles, {3, 1, "Ostara 67", "Arlet", kVariantRestore});
  const BackupInfo brisk = sim.store.Save(kInstallFiles, kBrisk);
  EXPECT_TRUE(first.first);
  EXPECT_FALSE(second.first);
  EXPECT_TRUE(with_exe.first);  // the executable's bytes, held by no backup before
  EXPECT_FALSE(restore.first);
  EXPECT_TRUE(brisk.first);  // each car has its own
  EXPECT_TRUE(sim.store.Find(first.id).first);
  EXPECT_FALSE(sim.store.Find(second.id).first);

  EXPECT_EQ(sim.store.Prune(kArlet.mod, kArlet.car, 0).manifests, 2);
  EXPECT_EQ(sim.ListedIds(), (std::vector<std::string>{brisk.id, with_exe.id, first.id}));
  sim.store.Restore(sim.store.Find(first.id));
  EXPECT_EQ(Differences(sim.Now(), Installed(0, -1, true)), "");

  // Named, it goes: what it alone held with it.
  const PruneResult removed = sim.store.Remove(first.id);
  EXPECT_EQ(removed.manifests, 1);
  EXPECT_EQ(removed.objects, 9);
  EXPECT_EQ(sim.ListedIds(), (std::vector<std::string>{brisk.id, with_exe.id}));
  // So does a manifest that cannot be read, which otherwise holds back every copy.
  sim.dir.Write("vornak-backups/manifests/" + with_exe.id, "damaged");
  EXPECT_FALSE(sim.store.Prune(kBrisk.mod, kBrisk.car, 1).held_back.empty());
  EXPECT_EQ(sim.store.Remove(with_exe.id).manifests, 1);
  EXPECT_EQ(sim.ListedIds(), (std::vector<std::string>{brisk.id}));
  EXPECT_THROW(sim.store.Remove("20240501T120307.123456Z"), Failure);
  EXPECT_THROW(sim.store.Remove("../objects"), Failure);
}

// What a prune removes is decided from an index of the manifests, which is never believed
// over them: whatever happened to a manifest or to the index since it was written, the
// prune keeps every copy a listed backup needs and removes the pruned backup's others, or,
// when a manifest cannot be read, removes none.
TEST(BackupStore, APruneAgreesWithTheManifestsWhateverHappenedSinceTheIndexWasWritten) {
  const auto rewrite = [](Sim& sim, const std::string& id, const std::string& bytes) {
    BackupInfo info = sim.store.Find(id);
    info.files.at(0).sha256 = Sha256Hex(bytes);
    info.files.at(0).size = bytes.size();
    sim.dir.Write("vornak-backups/objects/" + Sha256Hex(bytes), bytes);
    sim.dir.Write("vornak-backups/manifests/" + id, FormatManifest(info));
  };
  const struct {
    const char* what;
    std::function<void(Sim&, const std::vector<BackupInfo>&)> change;
  } cases[] = {
      {"nothing", [](Sim&, const std::vector<BackupInfo>&) {}},
      {"another car's manifest rewritten in place, the same size, naming other bytes",
       [&](Sim& sim, const std::vector<BackupInfo>& b) { rewrite(sim, b[1].id, std::string(4096, 'n')); }},
      {"a manifest cut short",
       [](Sim& sim, const std::vector<BackupInfo>& b) {
         const std::string path = sim.Store("manifests/" + b[1].id);
         fs::resize_file(path, fs::file_size(path) - 10);
       }},
      {"one byte of a manifest changed in place",
       [](Sim& sim, const std::vector<BackupInfo>& b) {
         std::string text = test::ReadAll(sim.Store("manifests/" + b[1].id));
         text[text.find("\tsound/") + 1] = 'S';
         sim.dir.Write("vornak-backups/manifests/" + b[1].id, text);
       }},
      {"a manifest removed by hand",
       [](Sim& sim, const std::vector<BackupInfo>& b) { fs::remove(sim.Store("manifests/" + b[1].id)); }},
      {"a manifest added by hand",
       [&](Sim& sim, const std::vector<BackupInfo>& b) {
         BackupInfo added = sim.store.Find(b[1].id);
         added.id = "20240101T000000.000000Z";
         sim.dir.Write("vornak-backups/manifests/" + added.id, FormatManifest(added));
         rewrite(sim, added.id, "bytes only the added manifest names");
       }},
      {"the index damaged",
       [](Sim& sim, const std::vector<BackupInfo>&) {
         std::string text = test::ReadAll(sim.Store("index"));
         text[text.size() / 2] ^= 1;
         sim.dir.Write("vornak-backups/index", text);
       }},
      {"the index a folder", [](Sim& sim, const std::vector<BackupInfo>&) {
         fs::remove(sim.Store("index"));
         fs::create_directories(sim.Store("index/inside"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sim sim;
    std::vector<BackupInfo> made;  // Arlet's, then Brisk's, by turns
    for (int round = 0; round < 3; ++round) {
      sim.Set(Installed(round));
      made.push_back(sim.store.Save(kInstallFiles, kArlet));
      sim.Set(Installed(round + 10));
      made.push_back(sim.store.Save(kInstallFiles, kBrisk));
    }
    (void)sim.store.Prune(kArlet.mod, kArlet.car, 3);  // writes the index
    ASSERT_TRUE(fs::is_regular_file(sim.Store("index")));
    c.change(sim, made);
    const auto objects_before = sim.Objects();

    // As another run of the program would: the index read from its file, not from memory.
    BackupStore another_run(sim.dir.Path() + "/.");
    const PruneResult pruned = another_run.Prune(kArlet.mod, kArlet.car, 1);
    EXPECT_EQ(pruned.manifests, 1);  // round 1's: round 0's is the car's first
    const StoreListing listing = sim.store.Scan();
    if (!listing.unreadable.empty()) {
      EXPECT_FALSE(pruned.held_back.empty());
      EXPECT_EQ(sim.Objects(), objects_before);
    } else {
      // Every copy a listed backup uses stays; of the removed backup's, those none uses go.
      std::set<std::string> used;
      for (const auto& info : listing.backups)
        for (const auto& file : info.files)
          if (file.present) used.insert(file.sha256);
      const auto objects = sim.Objects();
      const std::set<std::string> there(objects.begin(), objects.end());
      for (const auto& sha : used) EXPECT_EQ(there.count(sha), 1u) << sha;
      for (const auto& file : made[2].files) {
        if (!used.count(file.sha256)) {
          EXPECT_EQ(there.count(file.sha256), 0u) << file.relative;
        }
      }
    }
    for (const auto& info : listing.backups) EXPECT_NO_THROW(sim.store.Verify(info)) << info.id;
  }
}

}  // namespace
}  // namespace vornak
