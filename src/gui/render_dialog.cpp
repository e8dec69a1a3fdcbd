/*
 * Asks for a WAV file name, renders one or more sweeps into it behind a progress dialog, and
 * reports the result. Both RunRenderDialog overloads go through ChooseFile and then RenderOne,
 * which shows its own error messages. They therefore stay silent when RenderOne returns nothing,
 * and speak only of files whose report says they were written.
 */
#include "gui/render_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "backends/sweep_render.h"
#include "editor/preview.h"

namespace vornak {
namespace {

// Goes through the host when there is one, otherwise through a Qt message box. Without a host,
// every icon but Information is shown as a warning.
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
    // Turns a report line into a sentence: "no peaks held" would become "No peaks held." The cast
    // to unsigned char is needed because toupper is undefined for negative char values.
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    text += "\n" + sentence + ".";
  }
  return text;
}

// Asks for the file, with the box that chooses the limiter; empty when cancelled.
QString ChooseFile(QWidget* parent, bool& limiter_on) {
  QFileDialog ask(parent, QObject::tr("Render to WAV"), QString(), QObject::tr("WAV files (*.wav)"));
  ask.setAcceptMode(QFileDialog::AcceptSave);
  ask.setOption(QFileDialog::DontUseNativeDialog);  // a native dialog takes no box of ours
  auto* limiter = new QCheckBox(QObject::tr("Hold peaks with Slider Play's output limiter"), &ask);
  limiter->setObjectName("RenderLimiter");
  limiter->setToolTip(QObject::tr("Off: the file is the exact sum of the slots, and the report counts what clips. "
                                  "On: the file is what Slider Play plays."));
  // The check box goes in a new row below the dialog's own, across all columns. It is a child of
  // the dialog either way, so it is deleted with it.
  if (auto* grid = qobject_cast<QGridLayout*>(ask.layout())) grid->addWidget(limiter, grid->rowCount(), 0, 1, -1);
  // Every early return leaves limiter_on untouched, so it only means something when a name comes
  // back.
  if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return QString();
  QString chosen = ask.selectedFiles().front();
  if (chosen.isEmpty()) return QString();
  // "sweep" becomes "sweep.wav"; a name that already has a suffix is kept as typed.
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".wav";
  limiter_on = limiter->isChecked();
  return chosen;
}

// Renders into `path` with the progress dialog. What was written, or none when the
// render failed (its message shown).
std::optional<RenderReport> RenderOne(QWidget* parent, const RenderRequest& request, const QString& path, bool limiter,
                                      Host* host) {
  // Works on a copy, so the caller's request keeps its own path and limiter setting.
  RenderRequest render = request;
  render.out_path = QFile::encodeName(path).toStdString();
  render.limiter = limiter;

  constexpr int kSteps = 1000;
  QProgressDialog progress(QObject::tr("Rendering %1…").arg(QFileInfo(path).fileName()), QObject::tr("Cancel"), 0,
                           kSteps, parent);
  progress.setObjectName("RenderProgress");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);  // a short render finishes before any dialog shows
  progress.setAutoClose(true);
  progress.setValue(0);
  std::optional<RenderReport> report;
  try {
    // Progress arrives as a fraction: 0.25 sets step 250 of 1000. As the dialog is modal, setValue
    // also processes events, which lets a click on Cancel be noticed; the callback then returns
    // false to stop the render.
    report = RenderSweep(PlanRender(render), [&](double fraction) {
      progress.setValue(static_cast<int>(std::lround(fraction * kSteps)));
      return !progress.wasCanceled();
    });
  } catch (const RenderRefused&) {
    // Takes the progress dialog away before the message box opens. The report stays empty, which
    // tells the caller that the user has already been informed.
    progress.cancel();
    Show(parent, host, kPreviewProblem, Icon::Warning);
  } catch (const Failure& failure) {
    progress.cancel();
    Show(parent, host, failure.what(), Icon::Warning);
  }
  // Reaching the maximum makes the dialog close itself, even if the last progress call fell short
  // of it.
  progress.setValue(kSteps);
  return report;
}

// A loudness that is not finite, such as minus infinity, has no useful number and reads "silent";
// -16.27 reads "-16.3 LUFS".
std::string LufsText(double lufs) {
  if (!std::isfinite(lufs)) return "silent";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f LUFS", lufs);
  return text;
}

}  // namespace

// Puts the setting's name before the last suffix, in the same folder: "run.v2.wav" with "Idle"
// gives "run.v2 Idle.wav".
QString SettingFileName(const QString& chosen, const QString& setting) {
  const QFileInfo info(chosen);
  const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  return info.dir().filePath(info.completeBaseName() + " " + setting + suffix);
}

void RunRenderDialog(QWidget* parent, const RenderRequest& request, Host* host) {
  bool limiter = false;
  const QString chosen = ChooseFile(parent, limiter);
  if (chosen.isEmpty()) return;
  const std::optional<RenderReport> report = RenderOne(parent, request, chosen, limiter, host);
  if (report && report->written) Show(parent, host, WrittenText(chosen, *report), Icon::Information);
}

void RunRenderDialog(QWidget* parent, const std::vector<NamedRender>& renders, Host* host) {
  if (renders.empty()) return;
  // Points into the caller's vector, which must stay unchanged until the renders are done.
  std::vector<const NamedRender*> chosen_renders;
  if (renders.size() == 1) {
    chosen_renders.push_back(&renders.front());
  } else {
    QStringList items;
    for (const NamedRender& r : renders) items << QString::fromStdString(r.name);
    const QStringList names = items;
    // Adds one entry for all settings after the single ones. With "A" and "B" the items are "A",
    // "B" and "A and B", so index 2, equal to renders.size(), means every render. The names must
    // differ, as indexOf below returns the first match.
    items << names.join(" and ");
    QInputDialog which(parent);
    which.setObjectName("RenderWhich");
    which.setWindowTitle(QObject::tr("Render"));
    which.setLabelText(QObject::tr("Render which setting? Both come from the same sweep."));
    which.setComboBoxItems(items);
    which.setTextValue(items.back());
    which.setOption(QInputDialog::UseListViewForComboBoxItems);
    if (which.exec() != QDialog::Accepted) return;
    const int index = static_cast<int>(items.indexOf(which.textValue()));
    if (index < 0) return;
    if (index < static_cast<int>(renders.size()))
      chosen_renders.push_back(&renders[static_cast<size_t>(index)]);
    else
      for (const NamedRender& r : renders) chosen_renders.push_back(&r);
  }
  bool limiter = false;
  // Asked once: the same name and limiter choice serve every render that follows.
  const QString chosen = ChooseFile(parent, limiter);
  if (chosen.isEmpty()) return;
  std::string summary = "Rendered";
  for (const NamedRender* r : chosen_renders) {
    // A single render keeps the chosen name; several each get their setting's name added, so one
    // does not overwrite another.
    const QString path = chosen_renders.size() == 1 ? chosen : SettingFileName(chosen, QString::fromStdString(r->name));
    const std::optional<RenderReport> report = RenderOne(parent, r->request, path, limiter, host);
    if (!report || !report->written) return;  // refused or cancelled: no summary of a part
    summary +=
        "\n" + r->name + ": " + QFileInfo(path).fileName().toStdString() + ", " + LufsText(report->loudness_lufs);
    for (const std::string& line : RenderReportLines(*report)) summary += "\n  " + line;
  }
  Show(parent, host, summary, Icon::Information);
}

}  // namespace vornak
