#include "gui/render_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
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
  QMessageBox::warning(parent, QString::fromUtf8(kDefaultTitle), QString::fromStdString(text));
}

}  // namespace

void RunRenderDialog(QWidget* parent, const RenderRequest& request, Host* host) {
  QString chosen =
      QFileDialog::getSaveFileName(parent, QObject::tr("Render to WAV"), QString(), QObject::tr("WAV files (*.wav)"));
  if (chosen.isEmpty()) return;
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".wav";

  RenderRequest render = request;
  render.out_path = QFile::encodeName(chosen).toStdString();

  constexpr int kSteps = 1000;
  QProgressDialog progress(QObject::tr("Rendering %1…").arg(QFileInfo(chosen).fileName()), QObject::tr("Cancel"), 0,
                           kSteps, parent);
  progress.setObjectName("RenderProgress");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);  // a short render finishes before any dialog shows
  progress.setAutoClose(true);
  progress.setValue(0);
  try {
    RenderSweep(PlanRender(render), [&](double fraction) {
      progress.setValue(static_cast<int>(std::lround(fraction * kSteps)));
      return !progress.wasCanceled();
    });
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
