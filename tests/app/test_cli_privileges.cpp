// Root in a simulator folder that another user owns: the program becomes that user before
// it opens anything there, so links the user planted to files only root may read lead
// nowhere. The real program, run as root, on folders given to a throwaway account.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "../loader/install_fixture.h"
#include "../platform/throwaway_user.h"
#include "loader/backup_store.h"
#include "run_program.h"
#include "tree.h"
#include "wav_writer.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

using CliRun = test::ProgramRun;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A file only root may read, with a text found nowhere else.
struct RootOnlyFile {
  test::TempDir dir;
  std::string secret, path;

  RootOnlyFile() {
    std::random_device rd;
    std::ostringstream text;
    text << "vornak secret " << std::hex << rd() << rd();
    secret = text.str();
    path = dir.Write("shadow", secret);
    EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
  }
  // Still root's, unreadable by others and unchanged.
  void ExpectUntouched() const {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadAll(path), secret);
  }
};

// Every file under `folder` (links not followed: the store included) holding `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink() &&
        ReadAll(entry.path().string()).find(text) != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

void Plant(const std::string& path, const std::string& target) {
  fs::remove(path);
  fs::create_symlink(target, path);
}

std::string RanAs(const test::ThrowawayUser& user) {
  return ": running as user " + user.Name() + " (uid " + std::to_string(user.Uid()) +
         "), who owns the simulator folder \"";
}

TEST(CliPrivileges, LinksTheOwnerPlantedToAFileOnlyRootMayReadLeakNothing) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  const RootOnlyFile shadow;
  struct Case {
    const char* what;
    std::function<std::string(const test::SimFolder&)> linked;  // "" : nothing planted
    std::string args;
    int status;
    std::string err_part;
  } cases[] = {
      {"nothing planted", [](const test::SimFolder&) { return std::string(); }, "", 0, ""},
      {"a recording the profile names", [](const test::SimFolder& s) { return s.Source(0); }, "", 1, "cannot be read"},
      {"the installed snd0.wav", [](const test::SimFolder& s) { return s.Target(0); }, "", 1,
       "The backup could not be made"},
      {"the options file", [](const test::SimFolder& s) { return s.Options(); }, "", 1,
       "The options file could not be read"},
      {"the mod executable, deleted by the install", [](const test::SimFolder& s) { return s.Executable(); },
       "--delete-exe", 1, "The backup could not be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    const std::string linked = c.linked(sim);
    if (!linked.empty()) Plant(linked, shadow.path);
    ASSERT_TRUE(user.Own(sim.dir.Path()));

    const CliRun run = test::RunProgram("install --mod 0 --car 0 " + c.args + " --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(Count(run.err, RanAs(user) + sim.dir.Path() + "\"\n"), 1u) << run.err;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    EXPECT_EQ(FilesHolding(sim.dir.Path(), shadow.secret), std::vector<std::string>());
    shadow.ExpectUntouched();
    if (c.status == 0) {
      // Written by the user: theirs, as files they install themselves would be.
      for (int slot = 0; slot < kSlotCount; ++slot) {
        struct stat st {};
        ASSERT_EQ(::lstat(sim.Target(slot).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.Uid());
        EXPECT_EQ(ReadAll(sim.Target(slot)), sim.Recording(slot));
      }
    }
  }
}

// ---- links the folder's user planted wherever the tool reads or writes ---------------

// A recording (so no reader refuses it before its bytes go somewhere) that holds `marker`.
std::string MarkedRecording(const std::string& marker, double hz) {
  std::string data = wav::EncodePcm16(std::vector<int16_t>(4410, 0)) + marker;
  if (data.size() % 2) data += '\0';
  const std::vector<double> tone = wav::Sine(22050, hz, 22050, 0.5);
  data = wav::Encode(wav::Encoding::Pcm16, tone) + data;
  return wav::Riff({wav::FmtChunk(wav::FormatOf(wav::Encoding::Pcm16, 1, 22050)), wav::DataChunk(data)});
}

// The fixture with real recordings, a root-only file and a root-only folder (the vault)
// holding, for each folder a link may stand for, a copy of what that folder holds, every
// recording of it marked with the secret; a folder of the user's for what is written out.
struct PlantedWorld {
  test::SimFolder sim;
  test::TempDir root_dir, out;
  std::string marker, secret, vault, archive;

  explicit PlantedWorld(const std::string& archive_made) : archive(archive_made) {
    std::random_device rd;
    std::ostringstream text;
    text << "vornak secret " << std::hex << rd() << rd();
    marker = text.str();
    for (int slot = 0; slot < kSlotCount; ++slot)
      sim.dir.Write(sim.Source(slot), MarkedRecording("", 200.0 + 40 * slot));
    secret = root_dir.Write("shadow.wav", MarkedRecording(marker, 300));
    vault = root_dir.Path() + "/vault";
    const std::string profile = ReadAll(sim.Profile());
    const auto chassis = [&](const std::string& folder) {
      root_dir.Write("vault/" + folder + "qelta.ini", profile);
      for (int slot = 0; slot < kSlotCount; ++slot)
        root_dir.Write("vault/" + folder + "rec" + std::to_string(slot) + ".wav", MarkedRecording(marker, 500));
    };
    const ModCatalog& catalog = BuiltInCatalog();
    const std::string car = catalog.ChassisFolder[0][0] + "/", mod = catalog.ModFolder[0] + "/";
    chassis("chassis/");
    chassis("mod/" + car);
    chassis("qelta/" + mod + car);
    chassis("sound/QELTA/" + mod + car);
    for (int slot = 0; slot < kSlotCount; ++slot)
      root_dir.Write("vault/sound/snd" + std::to_string(slot) + ".wav", MarkedRecording(marker, 600));
    root_dir.Write("vault/options/" + std::string(kOptionsFileName), test::FixtureOptionsText() + marker);
    root_dir.Write("vault/jex/options/" + std::string(kOptionsFileName), test::FixtureOptionsText() + marker);
    for (const char* store : {"store", "objects", "manifests"}) fs::create_directories(vault + "/" + store);
    EXPECT_EQ(::chmod(secret.c_str(), 0600), 0);
    EXPECT_EQ(::chmod(vault.c_str(), 0700), 0);
  }
  std::string Vault(const std::string& folder) const { return vault + "/" + folder; }
  // Puts a link at `path` in place of what is there; the last one planted is `planted`.
  void Plant(std::string path, const std::string& target) const {
    while (path.ends_with('/')) path.pop_back();
    fs::remove_all(path);
    fs::create_symlink(target, path);
    planted = path;
  }
  mutable std::string planted;
  std::string Store(const std::string& part) const { return sim.dir.Path() + "/" + kBackupFolderName + "/" + part; }
  std::string FirstIn(const std::string& folder) const { return fs::directory_iterator(folder)->path().string(); }

  // The secret and the vault as they were made, and no file the user or the folder holds with the secret's bytes.
  void ExpectNothingLeaked(const std::map<std::string, std::string>& vault_before) const {
    struct stat st {};
    ASSERT_EQ(::lstat(secret.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0600);
    EXPECT_EQ(ReadAll(secret), MarkedRecording(marker, 300));
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(vault), vault_before), "");
    EXPECT_EQ(FilesHolding(sim.dir.Path(), marker), std::vector<std::string>());
    EXPECT_EQ(FilesHolding(out.Path(), marker), std::vector<std::string>());
  }
};

struct PlantedCase {
  const char* what;
  bool installed_first;  // installed once before the user has the folder, so the store holds a backup
  std::function<void(const PlantedWorld&)> plant;
  std::function<std::string(const PlantedWorld&)> command;
  int owned_status;  // in the user's own folder, run as them; -1: done or refused, either
  // A refusal of links of anyone's there, which names the entry as well ("" for none).
  const char* refused_for_any_link = "";
};

std::string Command(const std::string& what) { return what + " --mod 0 --car 0"; }

const std::vector<PlantedCase>& PlantedCases() {
  using W = const PlantedWorld&;
  const auto install = [](W) { return Command("install"); };
  const auto restore = [](W) { return Command("restore"); };
  const auto export_to = [](W w) { return Command("export") + " --out '" + w.out.Path() + "/set.zip'"; };
  const auto import_from = [](W w) { return "import '" + w.archive + "'" + Command(""); };
  static const std::vector<PlantedCase> cases = {
      {"snd0.wav, the first sound the install replaces", false, [](W w) { w.Plant(w.sim.Target(0), w.secret); },
       install, 1},
      {"snd4.wav, which the restore backs up before writing", true, [](W w) { w.Plant(w.sim.Target(4), w.secret); },
       restore, 1},
      {"snd6.wav, in a dry run", false, [](W w) { w.Plant(w.sim.Target(6), w.secret); },
       [](W) { return Command("install --dry-run"); }, 1},
      {"a recording the install copies", false, [](W w) { w.Plant(w.sim.Source(0), w.secret); }, install, 1},
      {"a recording the export packs", false, [](W w) { w.Plant(w.sim.Source(3), w.secret); }, export_to, 1},
      {"a recording the check reads", false, [](W w) { w.Plant(w.sim.Source(5), w.secret); },
       [](W) { return Command("check"); }, 3},
      {"a recording the render plays", false, [](W w) { w.Plant(w.sim.Source(1), w.secret); },
       [](W w) { return Command("render --seconds 1") + " --out '" + w.out.Path() + "/render.wav'"; }, 1},
      {"a recording the import replaces", false, [](W w) { w.Plant(w.sim.Source(2), w.secret); }, import_from, 1},
      {"the chassis folder, for the install", false,
       [](W w) { w.Plant(FolderOf(w.sim.Profile()), w.Vault("chassis")); }, install, 1},
      {"the chassis folder, for the import", false, [](W w) { w.Plant(FolderOf(w.sim.Profile()), w.Vault("chassis")); },
       import_from, 1},
      {"the chassis folder, for the restore", true, [](W w) { w.Plant(FolderOf(w.sim.Profile()), w.Vault("chassis")); },
       restore, 1},
      {"the mod's sound folder", false,
       [](W w) { w.Plant(fs::path(FolderOf(w.sim.Profile())).parent_path().parent_path().string(), w.Vault("mod")); },
       install, 1},
      {"sound/QELTA", false, [](W w) { w.Plant(w.sim.dir.Path() + "/sound/QELTA", w.Vault("qelta")); }, install, 1},
      {"the sound folder", false, [](W w) { w.Plant(w.sim.dir.Path() + "/sound", w.Vault("sound")); }, install, 1},
      {"the profile, for the install", false, [](W w) { w.Plant(w.sim.Profile(), w.secret); }, install, 1},
      {"the profile, for the export", false, [](W w) { w.Plant(w.sim.Profile(), w.secret); }, export_to, 1},
      {"the options file", false, [](W w) { w.Plant(w.sim.Options(), w.secret); }, install, 1},
      {"the options folder", false, [](W w) { w.Plant(FolderOf(w.sim.Options()), w.Vault("options")); }, install, 1},
      {"the mod's folder of options", false,
       [](W w) { w.Plant(fs::path(FolderOf(w.sim.Options())).parent_path().parent_path().string(), w.Vault("jex")); },
       install, 1},
      {"the mod executable the install deletes", false, [](W w) { w.Plant(w.sim.Executable(), w.secret); },
       [](W) { return Command("install --delete-exe"); }, 1},
      {"the backup store", false, [](W w) { w.Plant(w.Store(""), w.Vault("store")); }, install, 1},
      {"the store's copies", true, [](W w) { w.Plant(w.Store("objects"), w.Vault("objects")); }, install, 1},
      {"the store's manifests", true, [](W w) { w.Plant(w.Store("manifests"), w.Vault("manifests")); },
       [](W) { return std::string("backups"); }, 1},
      {"a stored copy the restore writes back", true, [](W w) { w.Plant(w.FirstIn(w.Store("objects")), w.secret); },
       restore, 1, "its stored copy is a link"},
      {"the manifest the restore follows, a root-only copy", true,
       [](W w) {
         const std::string manifest = w.FirstIn(w.Store("manifests"));
         const std::string copy = w.Vault("manifest");
         fs::copy_file(manifest, copy);
         ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
         w.Plant(manifest, copy);
       },
       restore, 1, "its manifest is a link"},
      {"the export's output", false, [](W w) { w.Plant(w.out.Path() + "/set.zip", w.secret); }, export_to, -1,
       "set.zip\" is a link, which an output never writes through"},
  };
  return cases;
}

// Root in a folder of mixed ownership (root's top, the rest the user's) goes through none
// of it and says which entry is the user's; in the user's own folder it runs as the user,
// whose links lead nowhere the user may not go. Either way no byte of the root-only file
// or folder reaches anything the user can read or the folder holds, and a refusal
// changes nothing.
enum class Ownership {
  kMixed,        // root's top folder, everything below it the user's
  kLinksOnly,    // root's folder, the planted link alone the user's
  kTheUsersOwn,  // the user's folder and everything in it
};

class PlantedLinks : public testing::TestWithParam<Ownership> {};

TEST_P(PlantedLinks, WhereverTheToolReadsOrWritesLeadNowhere) {
  const Ownership ownership = GetParam();
  const bool as_root = ownership != Ownership::kTheUsersOwn;
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  // An archive of the car to import, in a folder of root's that anyone may read.
  test::TempDir shared;
  const std::string archive = shared.Path() + "/set.zip";
  {
    PlantedWorld maker("");
    const CliRun made =
        test::RunProgram(Command("export") + " --out '" + archive + "' --sim-folder '" + maker.sim.dir.Path() + "'");
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const std::string refusal_tail = " (uid " + std::to_string(user.Uid()) +
                                   "), and Vornak, run as root, reads and writes through nothing another user controls";
  ASSERT_EQ(PlantedCases().size(), 26u);
  {
    for (const PlantedCase& c : PlantedCases()) {
      SCOPED_TRACE(c.what);
      PlantedWorld w(archive);
      const std::string in = " --sim-folder '" + w.sim.dir.Path() + "'";
      if (c.installed_first) {
        const CliRun first = test::RunProgram(Command("install") + in);
        ASSERT_EQ(first.status, 0) << first.err;
      }
      c.plant(w);
      if (ownership == Ownership::kLinksOnly) {
        ASSERT_EQ(::lchown(w.planted.c_str(), user.Uid(), user.Gid()), 0);
      } else {
        ASSERT_TRUE(user.Own(w.sim.dir.Path()));
        ASSERT_TRUE(user.Own(w.out.Path()));
      }
      if (ownership == Ownership::kMixed) {
        ASSERT_EQ(::chown(w.sim.dir.Path().c_str(), 0, 0), 0);
      }
      const auto vault_before = test::WholeTree(w.vault);
      const auto before = test::WholeTree(w.sim.dir.Path());

      const CliRun run = test::RunProgram(c.command(w) + in);
      const std::string said = run.out + run.err;
      const bool refused_for_any_link =
          *c.refused_for_any_link && said.find(c.refused_for_any_link) != std::string::npos;
      // An --out the command refuses as given is refused as its command line is.
      const bool out_refused = std::regex_search(said, std::regex("vornak [a-z]+: --out: "));
      const int status = out_refused ? 2 : as_root ? (c.owned_status == 3 ? 3 : 1) : c.owned_status;
      if (status >= 0) {
        EXPECT_EQ(run.status, status) << said;
      } else {
        EXPECT_TRUE(run.status == 0 || run.status == 1) << said;
      }
      if (as_root) {
        const std::string entry = ownership == Ownership::kLinksOnly ? Quoted(w.planted) + " is a link" : "";
        EXPECT_TRUE(refused_for_any_link ||
                    said.find(entry + " of user " + user.Name() + refusal_tail) != std::string::npos)
            << said;
        EXPECT_EQ(Count(run.err, "running as"), 0u) << run.err;
      } else {
        EXPECT_EQ(Count(run.err, RanAs(user) + w.sim.dir.Path() + "\"\n"), 1u) << run.err;
      }
      if (run.status != 0) {
        auto after = test::WholeTree(w.sim.dir.Path());
        after.erase(kLockName);  // what a refused read of the profile leaves is the lock's own tests' to hold
        EXPECT_EQ(test::TreeDifferences(after, before), "");
      }
      w.ExpectNothingLeaked(vault_before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CliPrivileges, PlantedLinks,
                         testing::Values(Ownership::kMixed, Ownership::kLinksOnly, Ownership::kTheUsersOwn),
                         [](const testing::TestParamInfo<Ownership>& info) {
                           return info.param == Ownership::kMixed       ? "InAFolderOfMixedOwnership"
                                  : info.param == Ownership::kLinksOnly ? "InRootsFolderWithTheUsersLinks"
                                                                        : "InAFolderWhollyTheUsers";
                         });

// In a sticky folder (as /tmp is) only a file's owner may replace it: an installed sound
// that root owns there stops the folder owner's install, so the dry run and the install
// both refuse it before the first change.
TEST(CliPrivileges, AFileOfAnotherUserInAStickyFolderIsRefusedBeforeTheFirstChange) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  for (const char* mode : {" --dry-run", ""}) {
    SCOPED_TRACE(mode);
    test::SimFolder sim;
    ASSERT_TRUE(user.Own(sim.dir.Path()));
    const std::string sound = fs::path(sim.Target(3)).parent_path().string();
    ASSERT_EQ(::chown(sound.c_str(), 0, 0), 0);
    fs::permissions(sound, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    ASSERT_EQ(::chown(sim.Target(3).c_str(), 0, 0), 0);
    const auto before = sim.Snapshot();
    const CliRun run =
        test::RunProgram(std::string("install --mod 0 --car 0") + mode + " --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(
        run.err.find("snd3.wav\": it belongs to another user in a folder where only a file's owner may replace it"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(sim.Snapshot(), before);
    EXPECT_FALSE(fs::exists(sim.dir.Path() + "/vornak-backups"));
  }
}

// Each subcommand that takes a simulator folder, wherever --sim-folder stands, takes the
// owner's identity once; in root's own folder it stays root and says nothing.
TEST(CliPrivileges, EverySubcommandBecomesTheFolderOwnerOnce) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  // Where the user, and root, may write the rendered file: root writes into no folder of the user's.
  test::TempDir users_out, roots_out;
  ASSERT_TRUE(user.Own(users_out.Path()));
  for (const bool users : {true, false}) {
    const std::string out = (users ? users_out : roots_out).Path();
    const std::string subcommands[] = {
        "list",
        "install --mod 0 --car 0 --dry-run",
        "restore --mod 0 --car 0 --dry-run",
        "backups",
        "check --mod 0 --car 0",
        "render --mod 0 --car 0 --seconds 1 --out '" + out + "/render.wav'",
    };
    for (const std::string& subcommand : subcommands)
      for (const bool before : {true, false}) {
        SCOPED_TRACE(subcommand + (users ? ", the user's folder" : ", root's folder") +
                     (before ? ", --sim-folder before" : ", --sim-folder after"));
        test::SimFolder sim;
        if (users) {
          ASSERT_TRUE(user.Own(sim.dir.Path()));
        }
        const std::string folder = "--sim-folder '" + sim.dir.Path() + "'";
        const CliRun run = test::RunProgram(before ? folder + " " + subcommand : subcommand + " " + folder);
        EXPECT_NE(run.status, 2) << run.err;
        EXPECT_EQ(Count(run.err, RanAs(user) + sim.dir.Path() + "\"\n"), users ? 1u : 0u) << run.err;
        EXPECT_EQ(Count(run.err, "running as"), users ? 1u : 0u) << run.err;
      }
  }
}

// Root writes no output into a folder of another user, who could swap it for a link to
// anywhere before the rename: refused as the command line is, naming the folder.
TEST(CliPrivileges, RootWritesNoOutputIntoAnotherUsersFolder) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  test::TempDir out;
  ASSERT_TRUE(user.Own(out.Path()));
  for (const std::string& command : {std::string("render --mod 0 --car 0 --seconds 1 --out '") + out.Path() + "/r.wav'",
                                     std::string("export --mod 0 --car 0 --out '") + out.Path() + "/set.zip'"}) {
    SCOPED_TRACE(command);
    test::SimFolder sim;
    const CliRun run = test::RunProgram(command + " --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("is reached through what another user controls: " + Quoted(out.Path()) +
                           " is a folder of user " + user.Name()),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(out.Path()));
  }
}

TEST(CliPrivileges, WhenTheOwnersIdentityCannotBeTakenNothingIsDone) {
  test::ThrowawayUser user;
  if (!user.Made()) {
    GTEST_SKIP() << user.WhyNot();
  }
  // Root without the capabilities to change its user or groups.
  const std::string without = "setpriv --inh-caps=-all --bounding-set=-setuid,-setgid ";
  if (std::system((without + "true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "setpriv cannot drop capabilities here";
  }
  test::SimFolder sim;
  ASSERT_TRUE(user.Own(sim.dir.Path()));
  const auto before = sim.Snapshot();

  const CliRun run =
      test::RunProgram("install --mod 0 --car 0 --delete-exe --sim-folder '" + sim.dir.Path() + "'", without);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("vornak install: could not become user " + user.Name()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Nothing was done."), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(sim.Snapshot(), before);
  EXPECT_FALSE(fs::exists(sim.dir.Path() + "/" + kBackupFolderName));
  EXPECT_FALSE(fs::exists(sim.dir.Path() + "/" + kLockName));
}

// Whoever can write in the folder could plant the lock file; it is never followed or
// opened as anything but a plain file. Needs no root: the folder is the runner's own.
TEST(CliPrivileges, ALockFileThatIsNotAPlainFileIsRefused) {
  test::TempDir elsewhere;
  const std::string existing = elsewhere.Write("existing", "untouched");
  const std::string missing = elsewhere.Path() + "/created-through-the-link";
  struct Case {
    const char* what;
    std::function<void(const std::string& lock)> plant;
    std::string err_part;
  } cases[] = {
      {"a link to a path that does not exist", [&](const std::string& lock) { fs::create_symlink(missing, lock); },
       "is a link; remove it and try again."},
      {"a link to a file", [&](const std::string& lock) { fs::create_symlink(existing, lock); },
       "is a link; remove it and try again."},
      {"a pipe", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "is not a plain file; remove it and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimFolder sim;
    const std::string lock = sim.dir.Path() + "/" + kLockName;
    c.plant(lock);
    const auto before = sim.Snapshot();
    const CliRun run = test::RunProgram("install --mod 0 --car 0 --sim-folder '" + sim.dir.Path() + "'");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("The lock file \"" + lock + "\" " + c.err_part), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(ReadAll(existing), "untouched");
    EXPECT_EQ(sim.Snapshot(), before);
    EXPECT_TRUE(fs::is_symlink(lock) || fs::is_fifo(lock));  // the user's to remove, not ours
  }
}

}  // namespace
}  // namespace vornak
