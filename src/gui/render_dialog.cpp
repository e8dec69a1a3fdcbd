#include "gui/render_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <cctype>
#include <cmath>

#include "backends/sweep_render.h"
#include "editor/preview.h"

namespace vornak {
namespace {

void Show(QWidget* parent, Host* host, const std::string& text, Icon icon) {
  if (host) {
    host->ShowMessage(text, icon, kDefaultTitle);
    return;
  }
  if (icon == Icon::Information)
    QMessageBox::information(parent, QString::fromUtf8(kDefaultTitle), QString::fromStdString(text));
  else
    QMessageBox::warning(parent, QString::fromUtf8(kDefaultTitle), QString::fromStdString(text));
}

// What the render wrote: a short sweep ends before its progress dialog would show, so
// this is the only sign that the file is there.
std::string WrittenText(const QString& file, const RenderReport& report) {
  std::string text = "Rendered " + QFileInfo(file).fileName().toStdString() + ".";
  if (report.container == RenderContainer::Rf64) text += " Written as RF64: it holds more than a WAV file's 4 GiB.";
  for (const std::string& line : RenderReportLines(report)) {
    std::string sentence = line;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    text += "\n" + sentence + ".";
  }
  return text;
}

}  // namespace

void RunRenderDialog(QWidget* parent, const RenderRequest& request, Host* host) {
  QFileDialog ask(parent, QObject::tr("Render to WAV"), QString(), QObject::tr("WAV files (*.wav)"));
  ask.setAcceptMode(QFileDialog::AcceptSave);
  ask.setOption(QFileDialog::DontUseNativeDialog);  // a native dialog takes no box of ours
  auto* limiter = new QCheckBox(QObject::tr("Hold peaks with Slider Play's output limiter"), &ask);
  limiter->setObjectName("RenderLimiter");
  limiter->setToolTip(QObject::tr("Off: the file is the exact sum of the slots, and the report counts what clips. "
                                  "On: the file is what Slider Play plays."));
  if (auto* grid = qobject_cast<QGridLayout*>(ask.layout())) grid->addWidget(limiter, grid->rowCount(), 0, 1, -1);
  if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
  QString chosen = ask.selectedFiles().front();
  if (chosen.isEmpty()) return;
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".wav";

  RenderRequest render = request;
  render.out_path = QFile::encodeName(chosen).toStdString();
  render.limiter = limiter->isChecked();

  constexpr int kSteps = 1000;
  QProgressDialog progress(QObject::tr("Rendering %1…").arg(QFileInfo(chosen).fileName()), QObject::tr("Cancel"), 0,
                           kSteps, parent);
  progress.setObjectName("RenderProgress");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);  // a short render finishes before any dialog shows
  progress.setAutoClose(true);
  progress.setValue(0);
  try {
    const RenderReport report = RenderSweep(PlanRender(render), [&](double fraction) {
      progress.setValue(static_cast<int>(std::lround(fraction * kSteps)));
      return !progress.wasCanceled();
    });
    progress.setValue(kSteps);
    if (report.written) Show(parent, host, WrittenText(chosen, report), Icon::Information);
  } catch (const RenderRefused&) {
    progress.cancel();
    Show(parent, host, kPreviewProblem, Icon::Warning);
  } catch (const Failure& failure) {
    progress.cancel();
    Show(parent, host, failure.what(), Icon::Warning);
  }
  progress.setValue(kSteps);
}

}  // namespace vornak
