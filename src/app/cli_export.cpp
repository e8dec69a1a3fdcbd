/*
 * Writes one car's sounds to a single archive file. The files are read and checked under the
 * install lock, packed in memory and then written in one atomic step. A Failure in any of these
 * returns 1, while bad arguments or an unusable folder are thrown to the caller beforehand.
 */
#include "app/cli_export.h"

#include <iostream>
#include <optional>

#include "app/cli.h"
#include "backends/sound_archive.h"
#include "loader/catalog.h"
#include "loader/install.h"
#include "loader/sound_set.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/sha256.h"

namespace vornak {

int RunExport(const ExportArgs& args) {
  const auto [mod, car] = ParseCar(args.mod, args.car);
  if (args.out.empty()) throw UsageFailure("--out names no file");
  const std::string sim = ResolveProgramFolder(args.sim_folder);
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  std::vector<SoundSetFile> files;
  std::string archive;
  try {
    {
      // Read under the lock, so no install is half-way through the files read; the export
      // writes nothing there, so it clears nothing either.
      const InstallLock lock(sim, false);
      files = PlanSoundSetExport(sim, mod, car, CheckRecordingBytes);
    }
    // The lock is released by now: packing needs only the bytes already in memory, so installs are
    // not held up.
    archive = WriteSoundArchive(files);
    WriteFileAtomically(args.out, archive);
  } catch (const Failure& failure) {
    std::cerr << "vornak export: " << Printable(failure.what(), true) << "\nNo archive was written.\n";
    return 1;
  }
  std::cout << "Exported the sounds of " << Printable(BuiltInCatalog().CarLabel[mod][car]) << " (" << where << ") to "
            << Printable(args.out) << "\n";
  for (const auto& file : files) std::cout << "  " << file.bytes.size() << "\t" << Printable(file.name) << "\n";
  // Size and hash are those of the archive in memory, not read back from the disk.
  std::cout << "  " << archive.size() << " bytes, SHA-256 " << Sha256Hex(archive) << "\n";
  return 0;
}

}  // namespace vornak
