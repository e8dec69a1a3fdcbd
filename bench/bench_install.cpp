// The install against a plain copy of the same files; the install with its backup
// against the same install without and against cp of the same files plus the backup's
// copies; a repeated install of unchanged recordings, with and without its backup; and
// the options file patch of the largest file the Loader takes (32767 lines).
// Run: build/bench/bench_install [FOLDER]   (FOLDER: where to work; default the temp folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/loader.h"
#include "loader/loader_install.h"
#include "loader/options_file.h"
#include "loader/options_lines.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/host.h"

using namespace vornak;
namespace fs = std::filesystem;

namespace {

using bench::QuietHost;

constexpr int kRuns = 9;
constexpr size_t kRecordingBytes = 1 << 20;

double MedianMs(const std::function<void()>& run, const std::function<void()>& before = {}) {
  return bench::MedianMs(kRuns, run, before);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An options file of `count` lines whose 39 entries sit at its end, so every search
// scans the whole file.
std::vector<std::string> OptionsLines(size_t count) {
  std::vector<std::string> keys;
  for (const auto& slot : BuiltInPatchAddressKeys()) keys.insert(keys.end(), slot.begin(), slot.end());
  for (const auto& key : CrossfadeKeys()) keys.push_back(key);
  std::vector<std::string> lines;
  while (lines.size() + keys.size() * 3 < count)
    lines.push_back("    <filler line=\"" + std::to_string(lines.size()) + "\">some other option</filler>");
  for (const auto& key : keys) {
    lines.push_back("  <patch address=\"" + key + "\">");
    lines.push_back("    <size>4</size>");
    lines.push_back("    <data>FFFFFFFF</data>");
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path root = base / ("vornak-bench-install-" + std::to_string(std::random_device{}()));
  fs::create_directories(root);

  QuietHost host;
  const std::string g = root.string();  // the simulator folder

  // Mod 0, car 0 with seven 1 MB recordings and an options file of the usual size.
  std::mt19937 rng(7);
  std::array<std::string, kSlotCount> names;
  SoundParamTable params{};
  for (int i = 0; i < kSlotCount; ++i) {
    names[i] = "rec" + std::to_string(i) + ".wav";
    params[i] = {static_cast<int16_t>(i), 1000, 9000, 80};
    std::string bytes(kRecordingBytes, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    WriteBytes(ChassisSoundDir(g, 0, 0) + names[i], bytes);
    WriteBytes(InstalledSoundDir(g) + "snd" + std::to_string(i) + ".wav", "old");
  }
  // What another car's install left: seven other 1 MB sounds, which a backup must copy.
  std::array<std::string, kSlotCount> other_sounds;
  for (auto& bytes : other_sounds) {
    bytes.assign(kRecordingBytes, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
  }
  WriteBytes(ProfilePath(g, 0, 0), FormatProfile(params, names));
  WriteBytes(OptionsFilePath(g, 0), JoinOptionsLines(OptionsLines(200)));

  Loader loader(g, host);
  loader.FormLoad();

  const double plan_ms = MedianMs([&] { (void)PlanInstall(loader); });
  const InstallBackup backup;
  const auto install = [&](const InstallBackup* with) {
    return [&loader, with] {
      try {
        RunInstallSteps(loader, false, with);
      } catch (const Failure& failure) {
        std::fprintf(stderr, "install stopped: %s\n", failure.what());
        std::exit(1);
      }
    };
  };
  const double install_ms = MedianMs(install(nullptr));
  const double plain_ms = MedianMs([&] {
    for (int i = 0; i < kSlotCount; ++i)
      fs::copy_file(ChassisSoundDir(g, 0, 0) + names[i], InstalledSoundDir(g) + "snd" + std::to_string(i) + ".wav",
                    fs::copy_options::overwrite_existing);
    WriteBytes(ProfilePath(g, 0, 0), FormatProfile(loader.Chassis));
    WriteBytes(OptionsFilePath(g, 0), JoinOptionsLines(loader.OptionsFileLines));
  });
  // One shell running cp per file, as a user's script would.
  std::string cp_command;
  for (int i = 0; i < kSlotCount; ++i)
    cp_command += std::string(i ? " && " : "") + "cp '" + ChassisSoundDir(g, 0, 0) + names[i] + "' '" +
                  InstalledSoundDir(g) + "snd" + std::to_string(i) + ".wav'";
  const double cp_ms = MedianMs([&] {
    if (std::system(cp_command.c_str()) != 0) std::exit(1);
    WriteBytes(ProfilePath(g, 0, 0), FormatProfile(loader.Chassis));
    WriteBytes(OptionsFilePath(g, 0), JoinOptionsLines(loader.OptionsFileLines));
  });

  // After another car's install: seven other sounds in place and an empty store, so the
  // backup copies every file the install replaces.
  const std::string store = root.string() + "/" + kBackupFolderName;
  const auto after_other_car = [&] {
    for (int i = 0; i < kSlotCount; ++i)
      WriteBytes(InstalledSoundDir(g) + "snd" + std::to_string(i) + ".wav", other_sounds[i]);
    fs::remove_all(store);
  };
  const double first_plain_ms = MedianMs(install(nullptr), after_other_car);
  const double first_backup_ms = MedianMs(install(&backup), after_other_car);
  // The reference: cp of the same files, and cp of each file the install replaces (the
  // seven sounds, the profile, the options file) into a fresh folder, as a backup script would.
  const fs::path copies = root / "copies";
  std::string backup_cp = "mkdir -p '" + copies.string() + "'";
  const std::string replaced[] = {ProfilePath(g, 0, 0), OptionsFilePath(g, 0)};
  for (int i = 0; i < kSlotCount; ++i)
    backup_cp += " && cp '" + InstalledSoundDir(g) + "snd" + std::to_string(i) + ".wav' '" + copies.string() + "/'";
  for (const auto& path : replaced) backup_cp += " && cp '" + path + "' '" + copies.string() + "/'";
  const double first_cp_ms = MedianMs(
      [&] {
        if (std::system(backup_cp.c_str()) != 0) std::exit(1);
        if (std::system(cp_command.c_str()) != 0) std::exit(1);
        WriteBytes(ProfilePath(g, 0, 0), FormatProfile(loader.Chassis));
        WriteBytes(OptionsFilePath(g, 0), JoinOptionsLines(loader.OptionsFileLines));
      },
      [&] {
        after_other_car();
        fs::remove_all(copies);
      });
  // The same recordings installed again: every file's bytes are in the store already.
  install (&backup)();
  const double again_plain_ms = MedianMs(install(nullptr));
  const double again_backup_ms = MedianMs(install(&backup));
  // The backup's own cost is a few milliseconds on top of twenty that vary by as much:
  // installs with and without it take turns, and the median of their differences is it.
  constexpr int kPairs = 41;
  std::vector<double> extra_ms;
  for (int i = 0; i < kPairs; ++i) {
    const double with_ms = bench::MedianMs(1, install(&backup));
    extra_ms.push_back(with_ms - bench::MedianMs(1, install(nullptr)));
  }
  std::sort(extra_ms.begin(), extra_ms.end());
  const double backed_up_files = kSlotCount + 2.0;
  const double per_file_ms = extra_ms[kPairs / 2] / backed_up_files;

  std::printf("work folder: %s\n", root.string().c_str());
  std::printf("install of seven 1 MB recordings + profile + options file (median of %d):\n", kRuns);
  std::printf("  InstallSounds steps (atomic, flushed to disk)  %8.2f ms\n", install_ms);
  std::printf("  of which the plan (texts, patch, pre-flight)   %8.2f ms\n", plan_ms);
  std::printf("  plain copy + plain writes (reference)          %8.2f ms\n", plain_ms);
  std::printf("  cp command per file + plain writes (reference) %8.2f ms\n", cp_ms);
  std::printf("  ratio to the plain copy                        %8.2f x\n", install_ms / plain_ms);
  std::printf("  ratio to cp                                    %8.2f x\n", install_ms / cp_ms);
  // One machine-readable line per figure for scripts/bench.sh: measure, value, unit, reference, its value, runs.
  std::printf("BENCH\tinstall steps in-process (7 x 1 MB + profile + options)\t%.2f\tms\tcp per file + plain "
              "writes\t%.2f\t%d\n",
              install_ms, cp_ms, kRuns);

  std::printf("install with its backup, over another car's seven 1 MB sounds, empty store (median of %d):\n", kRuns);
  std::printf("  install with backup                            %8.2f ms\n", first_backup_ms);
  std::printf("  the same install without backup                %8.2f ms\n", first_plain_ms);
  std::printf("  cp of the same files + cp of the 9 replaced    %8.2f ms  (reference)\n", first_cp_ms);
  std::printf("  ratio to that cp                               %8.2f x\n", first_backup_ms / first_cp_ms);
  std::printf("repeated install of unchanged recordings (median of %d):\n", kRuns);
  std::printf("  with backup                                    %8.2f ms\n", again_backup_ms);
  std::printf("  without backup                                 %8.2f ms\n", again_plain_ms);
  std::printf("  the backup's cost per file backed up (%.0f)      %8.3f ms  (median of %d paired runs)\n",
              backed_up_files, per_file_ms, kPairs);
  std::printf(
      "BENCH\tinstall with backup, over other sounds, empty store\t%.2f\tms\tcp of files + backup's copies\t%.2f\t%d\n",
      first_backup_ms, first_cp_ms, kRuns);
  std::printf("BENCH\tthe same install without backup\t%.2f\tms\tinstall with backup\t%.2f\t%d\n", first_plain_ms,
              first_backup_ms, kRuns);
  std::printf("BENCH\trepeated install, backup's cost per file (unchanged)\t%.3f\tms\tone millisecond\t1\t%d\n",
              per_file_ms, kPairs);

  std::vector<std::string> big = OptionsLines(32767);
  const double patch_ms = MedianMs([&] {
    std::vector<std::string> lines = big;
    PatchOptionsLines(loader.Chassis.SoundParams, lines);
  });
  const double copy_ms = MedianMs([&] { std::vector<std::string> lines = big; });
  loader.OptionsFileLines = big;
  const double file_ms =
      MedianMs([&] { PatchOptionsFile(OptionsFilePath(g, 0), loader.Chassis.SoundParams, loader.OptionsFileLines); });
  std::printf("options file of %zu lines, keys at its end (median of %d):\n", big.size(), kRuns);
  std::printf("  PatchOptionsLines (in memory)                  %8.2f ms\n", patch_ms);
  std::printf("  of which copying the lines (reference)         %8.2f ms\n", copy_ms);
  std::printf("  PatchOptionsFile (patch + atomic write)        %8.2f ms\n", file_ms);
  std::printf("BENCH\tpatch of a %zu-line options file in memory\t%.2f\tms\tcopying its lines\t%.2f\t%d\n", big.size(),
              patch_ms, copy_ms, kRuns);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
