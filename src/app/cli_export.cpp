#include "app/cli_export.h"

#include <iostream>
#include <optional>

#include "app/cli.h"
#include "backends/sound_archive.h"
#include "loader/catalog.h"
#include "loader/folder_change.h"
#include "loader/sound_set.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/sha256.h"

namespace vornak {

int RunExport(const ExportArgs& args) {
  const auto [mod, car] = ParseCar(args.mod, args.car);
  if (args.out.empty()) throw UsageFailure("--out names no file");
  const bool to_stdout = args.out == "-";
  // Binary to a terminal would be read by it as control sequences.
  if (to_stdout && StandardOutputIsTerminal())
    throw UsageFailure("--out: - writes the zip to standard output, which is a terminal; redirect it to a file or a "
                       "pipe, or name a file");
  CheckOutOption(args.out);
  const std::string sim = ResolveProgramFolder(args.sim_folder);
  const std::string where = "mod " + std::to_string(mod) + ", car " + std::to_string(car);
  std::vector<SoundSetFile> files;
  ArchiveWritten written;
  try {
    // Read under the shared lock, so no install is half-way through the files read, until
    // the last byte is written: the recordings are read again as the zip is made. The
    // export writes nothing there, so it needs no write access and clears nothing.
    const InstallLock lock(sim, false);
    files = PlanSoundSetExport(sim, mod, car, CheckRecording);
    if (to_stdout) {
      // Whether standard output took all of it is checked as it is closed (cli_output.h).
      written = WriteSoundArchive(
          files, [](std::string_view bytes) { std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
    } else {
      OutputFile out(args.out);
      written = WriteSoundArchive(files, [&](std::string_view bytes) { out.Write(bytes); });
      lock.ConfirmUndisturbed();
      out.Commit();
    }
  } catch (const Failure& failure) {
    std::cerr << "vornak export: " << Printable(failure.what(), true) << "\nNo archive was written.\n";
    return 1;
  }
  // With the zip on standard output, what was exported is said on stderr.
  std::ostream& report = to_stdout ? std::cerr : std::cout;
  report << "Exported the sounds of " << Printable(BuiltInCatalog().CarLabel[mod][car]) << " (" << where << ") to "
         << (to_stdout ? "standard output" : Printable(args.out)) << "\n";
  for (const auto& file : files) report << "  " << file.Size() << "\t" << Printable(file.name) << "\n";
  report << "  " << written.bytes << " bytes, SHA-256 " << written.sha256 << "\n";
  return 0;
}

namespace {

const MediaCommandRun kRun("export", RunExport);

}  // namespace

}  // namespace vornak
