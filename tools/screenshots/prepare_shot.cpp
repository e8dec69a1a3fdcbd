// Renders the Editor's preparation of recordings on the first car of a simulator folder,
// whose seven recordings it first replaces by engines of known speeds (2500 to 9000 rpm,
// four cylinders, 44.1 kHz, under a 25 dB noise floor) with today's bands guessed:
//   prepare_shot SIM_FOLDER MAP.png TUNED.png
// MAP.png is the window with the bands proposed from the recordings dashed on the RPM
// map over today's. TUNED.png is one recording before and after Tune and Loop: its end
// running on into its start as the bank loops it, the seam marked.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/wav_reader.h"
#include "backends/sdl_controllers.h"
#include "engine_synth.h"
#include "gui/qt_host.h"
#include "loader/car_engine.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "wav_writer.h"

namespace {

class ShotHost : public vornak::QtHost {
 public:
  void ShowMessage(const std::string& text, vornak::Icon, const std::string& title) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
};

constexpr double kRpm[vornak::kSlotCount] = {2500, 4500, 7000, 3000, 6500, 5000, 9000};

void WriteCar(const std::string& sim) {
  const std::string folder = vornak::ChassisSoundDir(sim, 0, 0);
  vornak::SoundParamTable p;
  p[0] = {4, 800, 4000, 80};
  p[1] = {4, 3500, 8000, 80};
  p[2] = {4, 7500, 9500, 70};
  p[3] = {6, 800, 5000, 60};
  p[4] = {6, 4500, 9500, 60};
  p[5] = {1, 0, 9500, 40};
  p[6] = {2, 8000, 12000, 50};
  std::array<std::string, vornak::kSlotCount> names;
  for (int slot = 0; slot < vornak::kSlotCount; ++slot) {
    vornak::test::EngineSynth synth;
    synth.rpm = kRpm[slot];
    synth.rate = 44100;
    synth.seconds = 4;
    synth.noise_db = 25;
    synth.level = 0.2 + 0.08 * slot;
    synth.seed = static_cast<uint32_t>(slot + 1);
    const std::vector<float> x = synth.Samples();
    names[slot] = "engine" + std::to_string(slot) + ".wav";
    vornak::WriteFileAtomically(folder + names[slot],
                                vornak::wav::Recording(vornak::wav::Encoding::Pcm16, 1, 44100,
                                                       std::vector<double>(x.begin(), x.end())));
  }
  vornak::WriteFileAtomically(vornak::ProfilePath(sim, 0, 0), vornak::FormatProfile(p, names));
  vornak::WriteCylinderCount(folder, 4);
}

// A recording's last and first `ms` milliseconds, as the bank plays them one after the
// other, drawn in `area` with the seam marked.
void DrawSeam(QPainter& p, const QRect& area, const std::string& path, const QString& title, double ms) {
  const vornak::WavData wav = vornak::ReadWavFile(path, INT_MAX / (2 * sizeof(float)));
  const size_t frames = wav.Frames();
  const size_t half = std::min(frames / 2, static_cast<size_t>(wav.sample_rate * ms / 1000));
  std::vector<float> x;
  for (size_t n = frames - half; n < frames; ++n) x.push_back(wav.samples[n * wav.channels]);
  for (size_t n = 0; n < half; ++n) x.push_back(wav.samples[n * wav.channels]);
  p.fillRect(area, QColor(0xFA, 0xFA, 0xF7));
  p.setPen(QColor(0xCC, 0xCC, 0xCC));
  p.drawRect(area.adjusted(0, 0, -1, -1));
  const QRect plot = area.adjusted(10, 28, -10, -10);
  p.setPen(QColor(0x33, 0x33, 0x33));
  p.drawText(area.adjusted(10, 6, -10, 0), Qt::AlignLeft | Qt::AlignTop, title);
  p.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 1, Qt::DashLine));
  const int seam_x = plot.left() + plot.width() / 2;
  p.drawLine(seam_x, plot.top(), seam_x, plot.bottom());
  p.drawText(QRect(seam_x + 4, plot.top(), 200, 16), Qt::AlignLeft, "loop seam: end \u2192 start");
  QPainterPath wave;
  const double mid = plot.center().y();
  const double scale = plot.height() / 2.0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double px = plot.left() + plot.width() * static_cast<double>(n) / static_cast<double>(x.size() - 1);
    const double py = mid - std::clamp(static_cast<double>(x[n]), -1.0, 1.0) * scale;
    if (n == 0)
      wave.moveTo(px, py);
    else
      wave.lineTo(px, py);
  }
  p.setPen(QPen(QColor(0x1F, 0x5F, 0x99), 1.2));
  p.drawPath(wave);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: prepare_shot SIM_FOLDER MAP.png TUNED.png\n");
    return 2;
  }
  const std::string sim = argv[1];
  const std::string map_out = argv[2];
  const std::string tuned_out = argv[3];
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vornak");
  WriteCar(sim);

  ShotHost host;
  vornak::SdlControllers controllers;
  vornak::Program program(
      host, [] { return std::unique_ptr<vornak::AudioDevice>(vornak::OpenAlLoopbackDevice::Open()); }, controllers,
      sim);
  program.Start();
  program.OpenEditor();
  vornak::EditorWindow& editor = program.editor;
  if (!editor.IsOpen()) return 1;

  QTimer::singleShot(50, &editor, [&] {
    editor.findChild<QPushButton*>("CmdProposeBands")->click();
    const bool saved = editor.grab().save(QString::fromStdString(map_out));
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", map_out.c_str(), editor.width(),
                editor.height());
    // Before and after: slot 2's recording, tuned and then looped on whole engine cycles.
    const std::string folder = vornak::ChassisSoundDir(sim, 0, 0);
    editor.findChild<QPushButton*>("CmdTune_2")->click();
    editor.findChild<QPushButton*>("CmdLoop_2")->click();
    const std::string after = editor.Core().Setting().SoundFileNames[2];
    QImage image(900, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSeam(p, QRect(10, 10, 880, 195), folder + "engine2.wav",
             "Before: engine2.wav, 7000 rpm recorded at 44100 Hz, 4.000 s cut anywhere: the loop jumps at its seam",
             12);
    DrawSeam(p, QRect(10, 215, 880, 195), folder + after,
             QString::fromStdString("After Tune and Loop: " + after +
                                    ", resampled to the simulator's rule, whole engine cycles, faded at the seam"),
             12);
    p.end();
    const bool tuned_saved = image.save(QString::fromStdString(tuned_out));
    std::printf("%s %s\n", tuned_saved ? "saved" : "could not save", tuned_out.c_str());
    std::fflush(nullptr);
    std::_Exit(saved && tuned_saved ? 0 : 1);
  });
  return QApplication::exec();
}
