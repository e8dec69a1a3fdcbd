#include "app/cli_render.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "app/cli.h"
#include "app/stderr_host.h"
#include "backends/sweep_render.h"
#include "editor/preview.h"
#include "editor/render.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/output_file.h"

namespace vornak {
namespace {

// A WAV file names its sizes in its header, which a pipe cannot go back to: a render to
// standard output is made in a private temporary folder first, then copied out.
class RenderToStandardOutput {
 public:
  RenderToStandardOutput() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    RemoveKilledOnes(ec ? std::filesystem::path("/tmp") : base);
    const std::string in = PathText(ec ? std::filesystem::path("/tmp") : base);
    try {
      m_folder = MakePrivateFolder(in, "vornak-render-");
    } catch (const Failure& failure) {
      throw Failure("Cannot make a temporary folder for the render in " + Printable(in) + ": " +
                    std::string(failure.what()).substr(std::string(failure.what()).rfind(": ") + 2));
    }
  }
  ~RenderToStandardOutput() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  RenderToStandardOutput(const RenderToStandardOutput&) = delete;
  RenderToStandardOutput& operator=(const RenderToStandardOutput&) = delete;

  std::string File() const { return m_folder + kSep + "render.wav"; }

  // Copies the rendered file to standard output; a write that fails is reported when
  // standard output is closed (cli_output.h), so this only stops at the first one.
  void CopyOut() {
    std::FILE* in = std::fopen(File().c_str(), "rb");
    if (!in) throw Failure("Cannot read the render back: " + std::string(std::strerror(errno)));
    // Gone from the folder before the first write: a reader that stops early ends the
    // process on SIGPIPE, and no destructor would remove it then.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    std::vector<char> chunk(1 << 16);
    while (const size_t n = std::fread(chunk.data(), 1, chunk.size(), in)) {
      if (!std::cout.write(chunk.data(), static_cast<std::streamsize>(n))) break;
    }
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (read_failed) throw Failure("Cannot read the render back.");
  }

 private:
  // The folders of renders to standard output that were killed while they rendered: this
  // user's, holding nothing but the render's temporary file, whose writer is gone. One
  // that holds anything else, or nothing yet, may belong to a render that is starting
  // or copying out, and stays.
  static void RemoveKilledOnes(const std::filesystem::path& base) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("vornak-render-", 0) != 0 || !IsOwnFolder(it->path().string())) continue;
      std::vector<std::filesystem::path> inside;
      std::error_code list_ec;
      for (std::filesystem::directory_iterator file(it->path(), list_ec), done; !list_ec && file != done && inside.size() < 2;
           file.increment(list_ec))
        inside.push_back(file->path());
      if (list_ec || inside.size() != 1 || !IsDeadOutputTemporary(inside[0].string())) continue;
      std::error_code ignored;
      if (std::filesystem::remove(inside[0], ignored)) std::filesystem::remove(it->path(), ignored);
    }
  }

  std::string m_folder;
};

}  // namespace

int RunRender(const RenderArgs& args) {
  constexpr const char* kCommand = "vornak render";
  const CarChoice choice = ParseCar(args.mod, args.car);
  const bool to_stdout = args.out == "-";
  CheckOutOption(args.out);
  // Binary to a terminal would be read by it as control sequences.
  if (to_stdout && StandardOutputIsTerminal())
    throw UsageFailure("--out: - writes the WAV file to standard output, which is a terminal; redirect it to a "
                       "file or a pipe, or name a file");
  // One limiter acts on one mix: several threads would each limit a part of it.
  if (args.limiter == "on" && args.threads > 1)
    throw UsageFailure("--threads: with --limiter on, every slot is mixed on one thread: it takes 0 or 1");
  const std::optional<ChassisOnDisk> chassis = ReadChassisOnDisk(kCommand, args.sim_folder, choice);
  if (!chassis) return 1;
  std::optional<RenderToStandardOutput> piped;
  try {
    if (to_stdout) piped.emplace();
  } catch (const Failure& failure) {
    std::cerr << kCommand << ": " << failure.what() << "\n";
    return 1;
  }
  RenderRequest request = SliderSweepRequest(chassis->profile.SoundParams, chassis->sound_paths,
                                             BuiltInCrossfadeTable(), to_stdout ? piped->File() : args.out);
  if (args.from_rpm) request.from_rpm = static_cast<float>(*args.from_rpm);
  if (args.to_rpm) request.to_rpm = static_cast<float>(*args.to_rpm);
  request.seconds = args.seconds;
  request.on_throttle = args.throttle != "off";
  request.rate = args.rate;
  request.threads = args.threads;
  request.limiter = args.limiter == "on";
  WithContext<UsageFailure>("", [&] { CheckRenderRequest(request); });

  StderrHost host(kCommand);
  RenderReport rendered;
  try {
    rendered = RenderSweep(PlanRender(request));
  } catch (const RenderRefused& refused) {
    host.ShowMessage(kPreviewProblem, Icon::Warning, kDefaultTitle);
    std::cerr << "  " << refused.what() << "\n";
    return 1;
  } catch (const Failure& failure) {
    std::cerr << kCommand << ": " << failure.what() << "\n";
    return 1;
  }
  try {
    if (piped) piped->CopyOut();
  } catch (const Failure& failure) {
    std::cerr << kCommand << ": " << failure.what() << "\n";
    return 1;
  }
  const int mod = chassis->car.mod, car = chassis->car.car;
  // With the file on standard output, what was rendered is said on stderr.
  std::ostream& report = to_stdout ? std::cerr : std::cout;
  report << "Rendered " << Printable(BuiltInCatalog().CarLabel[mod][car]) << " (mod " << mod << ", car " << car
         << ") to " << (to_stdout ? "standard output" : Printable(args.out)) << "\n"
         << "  " << FixedText(request.seconds, 3) << " s from " << FixedText(request.from_rpm, 0) << " to "
         << FixedText(request.to_rpm, 0) << " rpm, " << (request.on_throttle ? "on" : "off") << " throttle, "
         << request.rate << " Hz 16-bit stereo"
         << (rendered.container == RenderContainer::Rf64 ? " RF64 (more than a WAV file's 4 GiB)" : "")
         << (request.limiter ? ", through the limiter" : "") << "\n";
  for (const std::string& line : RenderReportLines(rendered)) report << "  " << Printable(line) << "\n";
  return 0;
}

namespace {

const MediaCommandRun kRun("render", RunRender);

}  // namespace

}  // namespace vornak
