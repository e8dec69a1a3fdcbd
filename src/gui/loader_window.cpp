#include "gui/loader_window.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "backends/sound_archive.h"
#include "gui/command_button.h"
#include "gui/import_dialog.h"
#include "gui/restore_dialog.h"
#include "loader/folder_change.h"
#include "loader/sound_set.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/output_file.h"

namespace vornak {
namespace {

// A small tachometer face: the window's icon, drawn so that no image file is needed.
QIcon TachIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(30, 30, 36));
  p.setPen(QPen(QColor(200, 200, 200), 3));
  p.drawEllipse(4, 4, 56, 56);
  p.setPen(QPen(QColor(220, 40, 30), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(32, 32, 50, 18);
  p.setPen(QPen(QColor(200, 200, 200), 2));
  for (int i = 0; i < 7; ++i) {
    const double a = (210.0 - i * 40.0) * 3.14159265 / 180.0;
    p.drawLine(QPointF(32 + 20 * std::cos(a), 32 - 20 * std::sin(a)),
               QPointF(32 + 25 * std::cos(a), 32 - 25 * std::sin(a)));
  }
  return QIcon(pixmap);
}

}  // namespace

LoaderWindow::LoaderWindow(Loader& loader, Host& host) : QWidget(nullptr), m_loader(loader), m_host(host) {
  setObjectName("Main");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(TachIcon());

  auto* top = new QHBoxLayout;
  m_mod_label = new QLabel("Mod");
  m_mod_label->setObjectName("Label1");
  m_mod_box = new QComboBox;
  m_mod_box->setObjectName("Combo1");
  m_mod_box->setEditable(false);
  m_mod_box->setMinimumWidth(180);
  top->addWidget(m_mod_label);
  top->addWidget(m_mod_box, 1);
  top->addStretch(1);

  m_cars_frame = new QGroupBox("Select Engine Sounds");
  m_cars_frame->setObjectName("Frame1");
  auto* grid = new QGridLayout(m_cars_frame);
  grid->setHorizontalSpacing(24);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int i = 0; i < kMaxCars; ++i) {
    auto* button = new QRadioButton(QString("Option1"));
    button->setObjectName(QString("Option1_%1").arg(i));
    group->addButton(button, i);
    grid->addWidget(button, i % 10, i / 10);
    m_car_buttons[i] = button;
    connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on) return;
      m_loader.SelectCarButton(i);
      Sync();
    });
  }
  // Keep the frame's height when cars are hidden, so the window never jumps.
  for (int r = 0; r < 10; ++r) grid->setRowMinimumHeight(r, m_car_buttons[0]->sizeHint().height());
  for (int c = 0; c < 2; ++c) grid->setColumnMinimumWidth(c, 230);

  auto* bottom = new QHBoxLayout;
  m_delete_save_button = new CommandButton("Save Sounds and Delete Mod Exe");
  m_delete_save_button->setObjectName("DeleteSave");
  m_save_button = new CommandButton("Save Sounds");
  m_save_button->setObjectName("Save");
  m_editor_button = new CommandButton("Editor");
  m_editor_button->setObjectName("Edit");
  bottom->addWidget(m_delete_save_button);
  bottom->addWidget(m_save_button);
  bottom->addWidget(m_editor_button);
  m_restore_button = new CommandButton("Restore…");
  m_restore_button->setObjectName("CmdRestore");
  m_restore_button->setToolTip("Bring back the files an earlier install or restore replaced");
  bottom->addWidget(m_restore_button);
  m_export_button = new CommandButton("Export…");
  m_export_button->setObjectName("CmdExport");
  m_export_button->setToolTip("Write this car's profile and recordings as one archive to pass on");
  top->addWidget(m_export_button);
  m_import_button = new CommandButton("Import…");
  m_import_button->setObjectName("CmdImport");
  m_import_button->setToolTip("Put a sound set from a zip or 7z archive into this car's folder");
  top->addWidget(m_import_button);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_cars_frame, 1);
  layout->addLayout(bottom);

  connect(m_mod_box, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_loader.SelectModEntry(index);
    Sync();
  });
  connect(m_save_button, &QPushButton::clicked, this, [this] {
    if (OnSave) OnSave();
  });
  connect(m_delete_save_button, &QPushButton::clicked, this, [this] {
    if (OnDeleteSave) OnDeleteSave();
  });
  connect(m_editor_button, &QPushButton::clicked, this, [this] {
    if (OnEdit) OnEdit();
  });
  connect(m_restore_button, &QPushButton::clicked, this, &LoaderWindow::OpenRestore);
  connect(m_export_button, &QPushButton::clicked, this, [this] {
    if (const QString path = ChooseArchive ? ChooseArchive(true) : QString(); !path.isEmpty()) ExportTo(path);
  });
  connect(m_import_button, &QPushButton::clicked, this, [this] {
    if (const QString path = ChooseArchive ? ChooseArchive(false) : QString(); !path.isEmpty() && OnImport)
      OnImport(path.toStdString());
  });
  ChooseArchive = [this](bool save) {
    if (save) {
      const int mod = m_loader.Sel.ModIndex, car = m_loader.Sel.CarIndex;
      QString name = QString::fromStdString(BuiltInCatalog().CarLabel.at(mod).at(car));
      name.replace(QRegularExpression("[^A-Za-z0-9.+-]+"), "-");
      return QFileDialog::getSaveFileName(this, "Export the Sound Set", name + ".zip", "Zip archives (*.zip)");
    }
    return QFileDialog::getOpenFileName(this, "Import a Sound Set", QString(),
                                        "Sound set archives (*.zip *.7z);;All files (*)");
  };
  ConfirmInstall = [this](const QString& text) {
    // Yes has the focus and Return presses it; Escape is No.
    QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::NoButton, this);
    box.setObjectName("ConfirmInstallBox");
    auto* yes = new CommandButton("&Yes");
    yes->setObjectName("InstallImported");
    auto* no = new CommandButton("&No");
    no->setObjectName("InstallLater");
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
  };

  // A plain widget has no default button of its own: Enter presses the command
  // button that has the focus, otherwise Save.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &LoaderWindow::PressEnter);
  }
  // Save is drawn as the default unless another command button has the focus, and
  // then that one is: the look tells which button Enter presses.
  DefaultFollowsFocus(this, m_save_button);
  for (QRadioButton* car : m_car_buttons) car->installEventFilter(this);
  // Export and Import sit beside the mod list but come after Restore in the Tab order, so
  // Tab from the mod list still goes to the cars.
  setTabOrder(m_restore_button, m_export_button);
  setTabOrder(m_export_button, m_import_button);
}

bool LoaderWindow::eventFilter(QObject* watched, QEvent* event) {
  // The arrow keys move the choice among the shown, enabled cars in the order of their
  // numbers, wrapping at the ends, as the desktop's option buttons do (Qt would move by
  // position and stop at the foot of a column).
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1
                     : key == Qt::Key_Up || key == Qt::Key_Left  ? -1
                                                                 : 0;
    const auto it = std::find(m_car_buttons.begin(), m_car_buttons.end(), watched);
    if (step != 0 && it != m_car_buttons.end()) {
      const int from = static_cast<int>(it - m_car_buttons.begin());
      for (int n = 1; n < kMaxCars; ++n) {
        QRadioButton* next = m_car_buttons[(from + step * n + kMaxCars) % kMaxCars];
        if (next->isVisible() && next->isEnabled()) {
          next->setFocus(Qt::TabFocusReason);
          if (!next->isChecked()) next->click();
          break;
        }
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LoaderWindow::PressEnter() {
  QWidget* focus = focusWidget();
  for (QPushButton* button :
       {m_delete_save_button, m_save_button, m_editor_button, m_restore_button, m_export_button, m_import_button})
    if (focus == button) {
      if (button->isEnabled()) button->click();
      return;
    }
  if (m_save_button->isEnabled()) m_save_button->click();
}

void LoaderWindow::FormLoad() {
  // The combo box would select its first entry by itself while entries are added and
  // so run the mod handling once too often: it is filled only from the model, below.
  m_loader.FormLoad();
  Sync();
  setFixedSize(sizeHint());
}

void LoaderWindow::Sync() {
  setWindowTitle(QString::fromStdString(m_loader.Caption()));
  {
    const QSignalBlocker block(m_mod_box);
    if (m_mod_box->count() != static_cast<int>(m_loader.ModList().size())) {
      m_mod_box->clear();
      for (const auto& label : m_loader.ModList()) m_mod_box->addItem(QString::fromStdString(label));
    }
    m_mod_box->setCurrentIndex(m_loader.ModListIndex());
  }
  const auto& cars = m_loader.CarButtons();
  for (int i = 0; i < kMaxCars; ++i) {
    const QSignalBlocker block(m_car_buttons[i]);
    m_car_buttons[i]->setText(QString::fromStdString(cars[i].caption));
    m_car_buttons[i]->setEnabled(cars[i].enabled);
    m_car_buttons[i]->setVisible(cars[i].visible);
  }
  if (m_loader.SelectedCar() >= 0) {
    const QSignalBlocker block(m_car_buttons[m_loader.SelectedCar()]);
    m_car_buttons[m_loader.SelectedCar()]->setChecked(true);
  }
  const bool on = m_loader.CommandsEnabled();
  m_delete_save_button->setEnabled(on);
  m_save_button->setEnabled(on);
  m_editor_button->setEnabled(on);
  m_restore_button->setEnabled(on);
  m_export_button->setEnabled(on);
  m_import_button->setEnabled(on);
}

void LoaderWindow::ExportTo(const QString& path) {
  const int mod = m_loader.Sel.ModIndex, car = m_loader.Sel.CarIndex;
  const std::string out = path.toStdString();
  try {
    // Under the lock until the last byte: the recordings are read again as the zip is made.
    const InstallLock lock(m_loader.SimFolder(), false);
    const std::vector<SoundSetFile> files = PlanSoundSetExport(m_loader.SimFolder(), mod, car, CheckRecording);
    OutputFile file(out);
    WriteSoundArchive(files, [&](std::string_view bytes) { file.Write(bytes); });
    lock.ConfirmUndisturbed();
    file.Commit();
  } catch (const Failure& failure) {
    m_host.ShowMessage(Sentence(failure.what()) + "\n\nNo archive was written.", Icon::Error, kLoaderTitle);
    return;
  }
  m_host.ShowMessage("The sounds of " + BuiltInCatalog().CarLabel.at(mod).at(car) + " were exported to " + out + ".",
                     Icon::Information, kLoaderTitle);
}

bool LoaderWindow::RunImportDialog(std::vector<SoundSetEntry> entries, uint64_t archive_bytes,
                                   const std::string& archive) {
  ImportDialog dialog(m_loader, std::move(entries), archive_bytes, archive, this);
  if (OnImportDialog) OnImportDialog(dialog);
  const bool imported = dialog.exec() == QDialog::Accepted;
  dialog.setParent(nullptr);  // out of this window's buttons' focus chain before it goes
  return imported;
}

void LoaderWindow::OpenRestore() {
  RestoreDialog dialog(m_loader, this);
  dialog.OnRestored = [this] {
    // As clicking the car: its profile and the mod's options file are read again.
    if (m_loader.SelectedCar() >= 0) m_loader.CarClick(m_loader.SelectedCar());
    Sync();
  };
  if (OnRestoreDialog) OnRestoreDialog(dialog);
  dialog.exec();
  // Its widgets hand back the focus as they are destroyed, and the default-button
  // tracking then looks through this window's buttons: they must be out of it by then.
  dialog.setParent(nullptr);
}

void LoaderWindow::ShowCentred() {
  if (!m_centred) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    m_centred = true;
  }
  show();
}

void LoaderWindow::closeEvent(QCloseEvent* event) {
  // Closing the Loader ends the program without saving anything.
  event->accept();
  m_host.EndProgram(kEndedNormally);
}

}  // namespace vornak
