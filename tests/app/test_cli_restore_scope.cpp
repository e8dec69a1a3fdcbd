/*
 * Checks that a restore touches only the files that an operation on its car may change, and that a
 * refusal leaves the disk as it was. The first test makes a real backup by an install, alters its
 * manifest, its stored copy or the folder around it, and then runs the program's restore, dry and
 * for real. The second builds backups in memory and calls the planner and the restore directly for
 * every car of the demo catalog. Both take a snapshot of the file tree after the setup and compare
 * it with the tree after the restores, so the snapshot must come after the last crafted change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "../loader/install_fixture.h"
#include "demo_folders.h"
#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/restore.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// The simulator folder and a folder beside it that a crafted manifest aims at.
struct World {
  test::SimFolder sim;
  test::TempDir outside;
  // Needs the folder declared above it, as its initializer writes into that folder.
  std::string victim = outside.Write("victim", "a file outside the simulator folder");

  // Puts both folders into one map. The prefixes keep equal relative paths apart: a "victim" in
  // each would otherwise share one key and hide a change.
  std::map<std::string, std::string> Trees() const {
    std::map<std::string, std::string> both;
    for (const auto& [path, what] : test::WholeTree(sim.dir.Path())) both["sim/" + path] = what;
    for (const auto& [path, what] : test::WholeTree(outside.Path())) both["outside/" + path] = what;
    return both;
  }
  // at(0) throws when the store has no backup of mod 0, car 0, so an install must have run before
  // this.
  BackupInfo Latest() const { return BackupStore(sim.dir.Path()).List(0, 0).at(0); }
  std::string Manifest(const BackupInfo& info) const { return sim.dir.Path() + "/vornak-backups/manifests/" + info.id; }
  // Writes `info` over its own manifest, sealed as the store seals one.
  void Craft(const BackupInfo& info) const {
    // The id is kept, so this replaces the existing manifest. As its seal fits the new content, a
    // refusal has to come from what the entries say and not from a damaged file.
    sim.dir.Write("vornak-backups/manifests/" + info.id, FormatManifest(info));
  }
  // Stored copies are named by the hash of their bytes, so an entry leads to its copy without its
  // own path.
  std::string Object(const BackupEntry& entry) const {
    return sim.dir.Path() + "/vornak-backups/objects/" + entry.sha256;
  }
};

// An entry for a file that did not exist at the time of the backup, so it has no size or hash.
// Restoring it means deleting whatever is at that path now.
BackupEntry Absent(const std::string& relative) { return {relative, false, 0, {}}; }

// The entry that holds `bytes_of`'s stored copy under another path: a restore would
// write those bytes there.
BackupEntry PresentAs(const std::string& relative, const BackupEntry& bytes_of) {
  // The size and the hash stay those of the real entry, so the stored copy is found and matches;
  // only the target is false.
  BackupEntry entry = bytes_of;
  entry.relative = relative;
  return entry;
}

// A crafted manifest makes a restore touch nothing but what an operation on its car
// writes: each is refused by the dry run and the restore alike, before the first change,
// with the simulator folder, its store and the folder outside exactly as they were.
TEST(RestoreScope, CraftedManifestsAreRefusedBeforeTheFirstChange) {
  const struct {
    const char* what;
    std::function<void(World&)> craft;
    std::string reason;
    // When set, the restore names its backup explicitly, with the id that the craft step left in
    // the outside folder.
    std::string args = "";
  } cases[] = {
      {"an entry behind a folder link, which would delete a file outside",
       [](World& w) {
         // Followed through the link, sound/lnk/victim is the file in the outside folder, although
         // the path looks like one below the simulator folder.
         fs::create_directory_symlink(w.outside.Path(), w.sim.dir.Path() + "/sound/lnk");
         BackupInfo info = w.Latest();
         info.files.push_back(Absent("sound/lnk/victim"));
         w.Craft(info);
       },
       "lies behind the link"},
      {"an entry behind a folder link, which would overwrite a file outside",
       [](World& w) {
         fs::create_directory_symlink(w.outside.Path(), w.sim.dir.Path() + "/sound/lnk");
         BackupInfo info = w.Latest();
         info.files.push_back(PresentAs("sound/lnk/victim", info.files.at(0)));
         w.Craft(info);
       },
       "lies behind the link"},
      {"an entry behind a link to a folder of the simulator folder",
       [](World& w) {
         // The link leads to the simulator's own sound folder, so the real target would be an
         // allowed file. It is refused all the same: the rule is about the link, not about where
         // it leads.
         fs::create_directory_symlink(w.sim.dir.Path() + "/sound", w.sim.dir.Path() + "/sounds");
         BackupInfo info = w.Latest();
         info.files.at(3).relative = "sounds/snd3.wav";
         w.Craft(info);
       },
       "lies behind the link"},
      {"another mod's executable",
       [](World& w) {
         // The file is really put there, so a restore that deleted it would show up in the
         // comparison of the trees.
         w.sim.dir.Write(BuiltInCatalog().ModExecutable[1], "MZ another mod's executable");
         BackupInfo info = w.Latest();
         info.files.push_back(Absent(BuiltInCatalog().ModExecutable[1]));
         w.Craft(info);
       },
       "which no \"Save Sounds and Delete Mod Exe\" of mod 0, car 0 changes"},
      {"another mod's options file",
       [](World& w) {
         const std::string other = OptionsFilePath(w.sim.dir.Path(), 1);
         // Cuts off the simulator folder and the slash after it, as entries hold relative paths:
         // with the folder /a/b, /a/b/sound/c becomes sound/c.
         w.sim.dir.Write(other.substr(w.sim.dir.Path().size() + 1), "<options/>");
         BackupInfo info = w.Latest();
         info.files.push_back(Absent(other.substr(w.sim.dir.Path().size() + 1)));
         w.Craft(info);
       },
       "which no"},
      {"another car's profile",
       [](World& w) {
         const std::string other = ProfilePath(w.sim.dir.Path(), 0, 1).substr(w.sim.dir.Path().size() + 1);
         w.sim.dir.Write(other, "another car's profile");
         BackupInfo info = w.Latest();
         info.files.push_back(PresentAs(other, info.files.at(0)));
         w.Craft(info);
       },
       "which no"},
      {"a file of the simulator folder that no operation writes",
       [](World& w) {
         w.sim.dir.Write("sound/other.wav", "the simulator's own");
         BackupInfo info = w.Latest();
         info.files.push_back(Absent("sound/other.wav"));
         w.Craft(info);
       },
       "which no"},
      {"the mod's executable in the backup of an install that did not delete it",
       [](World& w) {
         // The entries stay as the install with --delete-exe recorded them. Only the variant
         // changes, to one that does not delete the executable, so that entry no longer belongs.
         BackupInfo info = w.Latest();
         info.variant = kVariantSaveSounds;
         w.Craft(info);
       },
       "which no \"Save Sounds\" of mod 0, car 0 changes"},
      {"a file in a folder below the chassis folder, in an import's backup",
       [](World& w) {
         // An import may write recordings into the chassis folder itself, but not into a folder
         // below it. This one path replaces the whole list, so nothing else can be the reason for
         // the refusal.
         const std::string below =
             ChassisSoundDir(w.sim.dir.Path(), 0, 0).substr(w.sim.dir.Path().size() + 1) + "old/rec0.wav";
         w.sim.dir.Write(below, "kept by the user");
         BackupInfo info = w.Latest();
         info.variant = kVariantImport;
         info.files = {Absent(below)};
         w.Craft(info);
       },
       "which no \"Import\" of mod 0, car 0 changes"},
      {"one file named twice, in two spellings",
       [](World& w) {
         // The two paths differ only in case, which counts as the same file even where the disk
         // would keep them apart.
         BackupInfo info = w.Latest();
         info.files.push_back(PresentAs("sound/SND0.WAV", info.files.at(1)));
         w.Craft(info);
       },
       "names one file twice, as \"sound/snd0.wav\" and as \"sound/SND0.WAV\""},
      {"one file named twice, once with an empty component",
       [](World& w) {
         // The doubled slash names the same file as a single one. The odd spelling goes in front
         // here, so the duplicate is found in either order.
         BackupInfo info = w.Latest();
         info.files.insert(info.files.begin(), PresentAs("sound//snd6.wav", info.files.at(2)));
         w.Craft(info);
       },
       "names one file twice"},
      {"a stored copy that is a link to a file with its bytes",
       [](World& w) {
         // The copy has the right bytes, so a check of its hash would pass; only the link itself
         // gives a reason to refuse.
         const BackupEntry entry = w.Latest().files.at(0);
         const std::string copy = w.outside.Write("copy", test::ReadAll(w.Object(entry)));
         fs::remove(w.Object(entry));
         fs::create_symlink(copy, w.Object(entry));
       },
       "its stored copy is a link, which a restore does not follow"},
      {"the latest manifest is a link",
       [](World& w) {
         // The content behind the link is the genuine manifest, so nothing but the link can cause
         // the refusal.
         const BackupInfo info = w.Latest();
         const std::string elsewhere = w.outside.Write("manifest", FormatManifest(info));
         fs::remove(w.Manifest(info));
         fs::create_symlink(elsewhere, w.Manifest(info));
       },
       "its manifest is a link, which Vornak does not follow"},
      {"the manifest named by --backup is a link",
       [](World& w) {
         const BackupInfo info = w.Latest();
         const std::string elsewhere = w.outside.Write("manifest", FormatManifest(info));
         fs::remove(w.Manifest(info));
         fs::create_symlink(elsewhere, w.Manifest(info));
         // Kept for the loop below, which reads it back to pass it with --backup.
         w.outside.Write("id", info.id);
       },
       "its manifest is a link, which Vornak does not follow", "--backup"},
  };
  for (const auto& c : cases) {
    // Both modes start from a new World, so the dry run cannot prepare or spoil anything for the
    // real one.
    for (const char* mode : {" --dry-run", ""}) {
      SCOPED_TRACE(std::string(c.what) + mode);
      World w;
      ASSERT_EQ(test::RunProgram("install --mod 0 --car 0 --delete-exe --sim-folder '" + w.sim.dir.Path() + "'").status,
                0);
      c.craft(w);
      const std::string backup = c.args.empty() ? "" : " --backup " + w.outside.Read("id");
      // Taken after the craft step, so the links and files it made count as the starting state.
      const auto before = w.Trees();
      const test::ProgramRun run =
          test::RunProgram("restore --mod 0 --car 0" + backup + mode + " --sim-folder '" + w.sim.dir.Path() + "'");
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      // *mode is the first character of the mode and is zero only for the real restore. The dry
      // run may use either wording; the real one has to say that nothing was changed.
      EXPECT_TRUE(run.err.find("Nothing was changed.") != std::string::npos ||
                  (*mode && run.err.find("The restore would change nothing.") != std::string::npos))
          << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(test::TreeDifferences(w.Trees(), before), "");
    }
  }
}

// The widest backup a car can have (its seven installed sounds, its profile, its mod's
// options file and executable, a recording of its chassis folder) plans on every car of
// the demo catalog, chassis folders named by no one and the mixed-case folder included;
// each file beyond it is refused with nothing changed.
TEST(RestoreScope, EveryCarRestoresItsOwnFilesAndNoOneElses) {
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed-case demo folder" : "demo folder");
    test::TempDir dir;
    const std::string sim = test::MakeDemo(dir.Path() + "/sim", mixed_case);
    test::TempDir outside;
    outside.Write("victim", "outside");
    // The sound folder may have another spelling in the mixed-case demo, so its name on disk is
    // looked up before the link is put in it.
    fs::create_directory_symlink(outside.Path(), SpelledOnDisk(sim + "/sound") + "/lnk");
    // Looks up the spelling on disk first and then cuts off the folder, so entries carry the names
    // that the files really have.
    const auto relative = [&](const std::string& path) { return SpelledOnDisk(path).substr(sim.size() + 1); };
    // One snapshot for all cars: none of the plans or refused restores may change anything, so the
    // tree is compared once at the end.
    const auto before = test::WholeTree(dir.Path());
    const ModCatalog& catalog = BuiltInCatalog();
    int planned = 0;
    for (int mod = 0; mod < kModCount; ++mod) {
      // Wraps around, so the last mod is paired with mod 0.
      const int other_mod = (mod + 1) % kModCount;
      for (int car = 0; car < CarCount(mod); ++car) {
        SCOPED_TRACE("mod " + std::to_string(mod) + ", car " + std::to_string(car));
        BackupInfo own;
        own.id = "20240501T120307.123456Z";
        own.mod = mod;
        own.car = car;
        own.variant = kVariantRestore;
        // With the four entries after this loop the backup holds 7 + 4 = 11 files. All are marked
        // absent, so no stored copies are needed.
        for (int slot = 0; slot < kSlotCount; ++slot)
          own.files.push_back(Absent(relative(InstalledSoundDir(sim) + "snd" + std::to_string(slot) + ".wav")));
        own.files.push_back(Absent(relative(ProfilePath(sim, mod, car))));
        own.files.push_back(Absent(relative(OptionsFilePath(sim, mod))));
        own.files.push_back(Absent(relative(ModExecutablePath(sim, mod))));
        own.files.push_back(Absent(relative(ChassisSoundDir(sim, mod, car) + "imported.wav")));
        // Only plans, so the demo folder stays as it is for the next car.
        EXPECT_NO_THROW(PlanRestore(sim, own));
        ++planned;

        std::vector<std::string> foreign = {
            "sound/lnk/victim",
            relative(ModExecutablePath(sim, other_mod)),
            relative(OptionsFilePath(sim, other_mod)),
            relative(ProfilePath(sim, other_mod, 0)),
            relative(ChassisSoundDir(sim, mod, car) + "below/imported.wav"),
            relative(ChassisSoundDir(sim, mod, car) + ".hidden"),
            relative(InstalledSoundDir(sim) + "snd7.wav"),
        };
        // Another car of the mod whose chassis folder is not this one's.
        for (int next = 0; next < CarCount(mod); ++next)
          if (catalog.ChassisFolder[mod][next] != catalog.ChassisFolder[mod][car]) {
            // One such car is enough. A mod whose cars all share one chassis folder adds none.
            foreign.push_back(relative(ProfilePath(sim, mod, next)));
            break;
          }
        for (const auto& path : foreign) {
          SCOPED_TRACE(path);
          // A fresh copy of the accepted backup with a single path added, so that path alone must
          // cause the refusal.
          BackupInfo crafted = own;
          crafted.files.push_back(Absent(path));
          try {
            // The real restore, not the plan: it has to throw before its first deletion, or the
            // comparison at the end would show the loss.
            RestoreBackup(sim, crafted);
            ADD_FAILURE() << "restored";
          } catch (const Failure& refused) {
            const std::string why = refused.what();
            EXPECT_TRUE(why.find("which no \"restore\" of") != std::string::npos ||
                        why.find("lies behind the link") != std::string::npos)
                << why;
            EXPECT_NE(why.find("Nothing was changed."), std::string::npos) << why;
          }
        }
      }
    }
    // Guards against loops that silently cover fewer cars, in which case the checks above would
    // pass without having run.
    EXPECT_EQ(planned, 81);
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(dir.Path()), before), "");
  }
}

}  // namespace
}  // namespace vornak
