// The backup an install makes first, against cp of the same files: seven 1 MB recordings,
// the chassis profile, the options file and the mod executable, saved into an empty store;
// a repeated save of the same, unchanged files; the restore of that backup; and a whole
// install (lock, plan, backup, copies, prune) as the store's history grows to 1,000 backups.
// Run: build/bench/bench_backup [FOLDER]   (FOLDER: where to work; default the temp folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "loader/backup_store.h"
#include "loader/catalog.h"
#include "loader/install.h"
#include "loader/options_lines.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/sha256.h"

using namespace vornak;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 9;
constexpr size_t kRecordingBytes = 1 << 20;

// The untimed step first, as the shared helper takes it last.
double MedianMs(const std::function<void()>& before, const std::function<void()>& run) {
  return bench::MedianMs(kRuns, run, before);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename Run>
void OrStop(const char* what, Run run) {
  try {
    run();
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s stopped: %s\n", what, failure.what());
    std::exit(1);
  }
}

// A backup's name at `second` seconds after the start of 2026: older than any made now.
std::string OldId(int second) {
  char id[32];
  std::snprintf(id, sizeof id, "20260101T%02d%02d%02d.000000Z", second / 3600, second / 60 % 60, second % 60);
  return id;
}

// Another car's backup as an install leaves it: nine stored files, three of them its own
// and six shared with the car's other backups.
void WriteOtherBackup(const fs::path& store, int index, int mod, int car) {
  BackupInfo info;
  info.id = OldId(index);
  info.time = "2026-01-01T00:00:00+00:00";
  info.mod = mod;
  info.car = car;
  info.mod_label = BuiltInCatalog().ModLabel[mod];
  info.car_label = BuiltInCatalog().CarLabel[mod][car];
  info.variant = kVariantSaveSounds;
  for (int slot = 0; slot < 9; ++slot) {
    const std::string bytes = slot < 3 ? "backup " + std::to_string(index) + " slot " + std::to_string(slot)
                                       : "car " + std::to_string(mod) + "." + std::to_string(car) + " slot " +
                                             std::to_string(slot);
    BackupEntry entry{"sound/snd" + std::to_string(slot) + ".wav", true, bytes.size(), Sha256Hex(bytes), 0644};
    const fs::path object = store / "objects" / entry.sha256;
    if (!fs::exists(object)) WriteBytes(object, bytes);
    info.files.push_back(entry);
  }
  WriteBytes(store / "manifests" / info.id, FormatManifest(info));
}

// Installs of mod 0, car 0 with its backup, as `vornak install` runs them, in one
// simulator folder; each alternates two takes of the seven 1 MB recordings, so each one
// changes them and keeps a backup.
class InstallRuns {
 public:
  // A store holding `others` backups of other cars; `empty_store`: removed before each run.
  InstallRuns(const fs::path& sim, const std::string& options, int others, bool empty_store)
      : m_sim(sim.string()), m_store(sim / kBackupFolderName), m_empty(empty_store) {
    std::mt19937 takes(11);
    for (const char* take : {"a", "b"})
      for (int i = 0; i < kSlotCount; ++i) {
        std::string bytes(kRecordingBytes, '\0');
        for (auto& b : bytes) b = static_cast<char>(takes());
        WriteBytes(ChassisSoundDir(m_sim, 0, 0) + take + std::to_string(i) + ".wav", bytes);
      }
    WriteBytes(ProfilePath(m_sim, 0, 0), "");
    WriteBytes(OptionsFilePath(m_sim, 0), options);
    int made = 0;
    for (int mod = 1; made < others; mod = mod % (kModCount - 1) + 1)
      for (int car = 0; car < CarCount(mod) && made < others; ++car) WriteOtherBackup(m_store, made++, mod, car);
    // The car's own backups up to the number kept, and one more.
    for (int i = 0; i < 21; ++i) Install();
  }
  // Wall-clock milliseconds; `cpu_ms`: the processor time the process took meanwhile,
  // which other programs on a busy machine change less.
  double TimedMs(double& cpu_ms) {
    if (m_empty) fs::remove_all(m_store);
    const std::clock_t cpu = std::clock();
    const double ms = bench::MedianMs(1, [this] { Install(); });
    cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    return ms;
  }

 private:
  void Install() {
    ChassisSetting profile;
    for (int i = 0; i < kSlotCount; ++i) {
      profile.SoundParams[i] = {static_cast<int16_t>(i), 1000, 9000, 80};
      profile.SoundFileNames[i] = std::string(m_take % 2 ? "b" : "a") + std::to_string(i) + ".wav";
    }
    ++m_take;
    const InstallLock lock(m_sim);
    InstallRequest request;
    request.sim_folder = m_sim;
    request.profile = profile;
    request.options = SplitOptionsFile(ReadFileBytes(OptionsFilePath(m_sim, 0)));
    OrStop("install", [&] { (void)RunInstallRequest(request); });
  }

  std::string m_sim;
  fs::path m_store;
  bool m_empty;
  int m_take = 0;
};

int CountIn(const fs::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path root = base / ("vornak-bench-backup-" + std::to_string(std::random_device{}()));
  const fs::path sim = root / "sim";
  const fs::path copies = root / "copies";

  std::vector<std::string> files;
  std::mt19937 rng(7);
  for (int i = 0; i < 7; ++i) {
    files.push_back("sound/snd" + std::to_string(i) + ".wav");
    std::string bytes(kRecordingBytes, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    WriteBytes(sim / files.back(), bytes);
  }
  files.push_back("sound/QELTA/Ostara67/Arlet/qelta.ini");
  WriteBytes(sim / files.back(), std::string(7 * 60, 'p'));
  files.push_back("Mods/JEX+/Ostara67/options/Q3M Engine Sound v1.00.xml");
  std::string options;
  for (int i = 0; i < 200; ++i)
    options += "    <filler line=\"" + std::to_string(i) + "\">some other option</filler>\r\n";
  WriteBytes(sim / files.back(), options);
  files.push_back("Mods/JEX+/Ostara67/ostara67.exe");
  WriteBytes(sim / files.back(), std::string(64 * 1024, 'x'));
  uint64_t total = 0;
  for (const auto& f : files) total += fs::file_size(sim / f);

  const BackupMeta meta{0, 0, "Ostara 67", "Arlet", kVariantSaveSounds};
  const auto empty_store = [&] { fs::remove_all(sim / kBackupFolderName); };

  BackupStore store(sim.string());
  const double first_ms = MedianMs(empty_store, [&] { OrStop("save", [&] { (void)store.Save(files, meta); }); });
  const double again_ms = MedianMs([] {}, [&] { OrStop("save", [&] { (void)store.Save(files, meta); }); });
  const BackupInfo backup = store.List().front();
  const double restore_ms = MedianMs([] {}, [&] { OrStop("restore", [&] { store.Restore(backup); }); });

  // One shell running cp per file into a fresh folder, as a user's script would.
  std::string cp_command = "mkdir -p";
  for (const auto& f : files) cp_command += " '" + (copies / f).parent_path().string() + "'";
  for (const auto& f : files) cp_command += " && cp '" + (sim / f).string() + "' '" + (copies / f).string() + "'";
  const double cp_ms = MedianMs([&] { fs::remove_all(copies); },
                                [&] {
                                  if (std::system(cp_command.c_str()) != 0) std::exit(1);
                                });
  // The hashing alone, to show what of a repeated save is the SHA-256.
  std::vector<std::string> contents;
  for (const auto& f : files) {
    std::ifstream in(sim / f, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const double hash_ms = MedianMs([] {},
                                  [&] {
                                    for (const auto& bytes : contents) (void)Sha256Hex(bytes);
                                  });

  const double n = static_cast<double>(files.size());
  std::printf("work folder: %s\n", root.string().c_str());
  std::printf("backup of seven 1 MB recordings + profile + options file + executable, %zu files, %.2f MB "
              "(median of %d):\n",
              files.size(), total / 1048576.0, kRuns);
  std::printf("  Save into an empty store (atomic, flushed)     %8.2f ms\n", first_ms);
  std::printf("  Save again, files unchanged                    %8.2f ms  (%.3f ms a file)\n", again_ms, again_ms / n);
  std::printf("  Restore of that backup (verified, atomic)      %8.2f ms\n", restore_ms);
  std::printf("  cp command per file into a new folder (ref.)   %8.2f ms  (%.3f ms a file)\n", cp_ms, cp_ms / n);
  std::printf("  SHA-256 of the same bytes in memory (ref.)     %8.2f ms  (%.0f MB/s)\n", hash_ms,
              total / 1048576.0 / (hash_ms / 1000.0));
  std::printf("  ratio of the first save to cp                  %8.2f x\n", first_ms / cp_ms);
  // One machine-readable line per figure for scripts/bench.sh: measure, value, unit, reference, its value, runs.
  std::printf(
      "BENCH\tbackup save into an empty store (7 x 1 MB + profile + options + exe)\t%.2f\tms\tcp per file\t%.2f\t%d\n",
      first_ms, cp_ms, kRuns);
  std::printf("BENCH\tbackup save of unchanged files, per file\t%.3f\tms\tcp per file, per file\t%.3f\t%d\n",
              again_ms / n, cp_ms / n, kRuns);
  std::printf("BENCH\tbackup restore (7 x 1 MB + profile + options + exe)\t%.2f\tms\tcp per file\t%.2f\t%d\n",
              restore_ms, cp_ms, kRuns);

  // The install as the store's history grows: every install of every car adds a backup.
  // The three folders take turns, so that a machine busy with other work slows each alike.
  InstallRuns empty(root / "empty", options, 0, true);
  InstallRuns own(root / "own", options, 0, false);
  InstallRuns history(root / "history", options, 1000 - CountIn(root / "own" / kBackupFolderName / "manifests"),
                      false);
  constexpr int kInstallRuns = 15;
  std::vector<double> empty_ms, own_ms, history_ms, ratios, empty_cpu, own_cpu, history_cpu;
  for (int i = 0; i < kInstallRuns; ++i) {
    double cpu = 0;
    empty_ms.push_back(empty.TimedMs(cpu));
    empty_cpu.push_back(cpu);
    own_ms.push_back(own.TimedMs(cpu));
    own_cpu.push_back(cpu);
    history_ms.push_back(history.TimedMs(cpu));
    history_cpu.push_back(cpu);
    ratios.push_back(history_ms.back() / empty_ms.back());
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const int own_count = CountIn(root / "own" / kBackupFolderName / "manifests");
  const int history_count = CountIn(root / "history" / kBackupFolderName / "manifests");
  std::printf("install with its backup (lock, plan, backup, copies, prune), two takes in turn (median of %d):\n",
              kInstallRuns);
  std::printf("  into an empty store                            %8.2f ms  (processor %.2f ms)\n", median(empty_ms),
              median(empty_cpu));
  std::printf("  store of the car's own %4d backups            %8.2f ms  (processor %.2f ms)\n", own_count,
              median(own_ms), median(own_cpu));
  std::printf("  store of %4d backups (other cars' too)        %8.2f ms  (processor %.2f ms)\n", history_count,
              median(history_ms), median(history_cpu));
  std::printf("  ratio to the empty store                       %8.2f x  (runs side by side: median %.2f x; "
              "processor %.2f x)\n",
              median(history_ms) / median(empty_ms), median(ratios), median(history_cpu) / median(empty_cpu));
  std::printf("BENCH\tinstall with backup, store of %d backups\t%.2f\tms\tinto an empty store\t%.2f\t%d\n",
              history_count, median(history_ms), median(empty_ms), kInstallRuns);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
