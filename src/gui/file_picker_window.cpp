#include "gui/file_picker_window.h"

#include "loader/profile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "backends/recording_file.h"
#include "editor/picker_paths.h"
#include "gui/command_button.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"

#include "platform/process.h"

namespace vornak {
namespace {

const QColor kBack(0xC0, 0xC0, 0xC0);
const QColor kFore(0x80, 0x00, 0x00);

// The file list: nothing is outlined until the user picks a file. (Qt's list makes
// its first row current when it takes the focus, and outlines it as if chosen.) The
// arrow keys then choose from the top, as in the desktop's file lists.
class FileList : public QListWidget {
 protected:
  void focusInEvent(QFocusEvent* event) override {
    const bool had_current = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    if (!had_current && selectedItems().isEmpty()) selectionModel()->clearCurrentIndex();
  }
};

// The system font of the old desktop where it is installed, else the nearest sans-serif.
QFont FormFont(double points, bool bold) {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QString Display(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

FilePickerWindow::FilePickerWindow(ChassisSetting& setting, SoundBank& bank, Host& host, std::string folder,
                                   int16_t slot, PickerHooks hooks)
    : QDialog(nullptr),
      m_setting(setting),
      m_bank(bank),
      m_host(host),
      m_hooks(std::move(hooks)),
      m_sound_path(std::move(folder)),
      m_slot(slot) {
  setObjectName("FrmFileManager");
  setWindowTitle("Sound File Manager");
  // A tool window stays out of the task bar; only the title, no buttons, no system menu.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_DeleteOnClose);
  // The editor and the Loader are hidden while the picker is open: closing the picker
  // must not count as closing the program's last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  setModal(false);
  setSizeGripEnabled(false);

  // Built top to bottom: the order the controls join the window is their Tab order.
  const QPalette form = ApplyFormLook();
  BuildListsPanel(form);
  BuildFileCheck();
  BuildTitle();
  QLayout* buttons = BuildButtonRow();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  layout->addWidget(m_lists_panel);
  layout->addWidget(m_file_check);
  layout->addWidget(m_title_label);
  layout->addLayout(buttons);

  ConnectControls();
}

QPalette FilePickerWindow::ApplyFormLook() {
  QPalette form = palette();
  form.setColor(QPalette::Window, kBack);
  form.setColor(QPalette::WindowText, kFore);
  form.setColor(QPalette::Button, kBack);
  form.setColor(QPalette::ButtonText, Qt::black);
  // A disabled button's caption is grey, so a Select that cannot be pressed looks so.
  form.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  setPalette(form);
  setAutoFillBackground(true);
  setFont(FormFont(8.25, true));
  return form;
}

void FilePickerWindow::BuildListsPanel(const QPalette& form) {
  // The sunken panel: the drive and the folder tree on the left, the WAV files on the right.
  m_lists_panel = new QFrame;
  m_lists_panel->setObjectName("Picture1");
  m_lists_panel->setFrameShape(QFrame::Panel);
  m_lists_panel->setFrameShadow(QFrame::Sunken);
  m_lists_panel->setLineWidth(2);
  m_lists_panel->setAutoFillBackground(true);

  // Black on white, also where the drive and folder lists are disabled.
  QPalette lists = form;
  lists.setColor(QPalette::Base, Qt::white);
  lists.setColor(QPalette::Text, Qt::black);
  lists.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
  lists.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::black);
  lists.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
  lists.setColor(QPalette::Disabled, QPalette::Base, Qt::white);

  m_drive_box = new QComboBox;
  m_drive_box->setObjectName("drvList");
  m_drive_box->setPalette(lists);
  m_drive_box->setEnabled(false);

  m_folder_list = new QListWidget;
  m_folder_list->setObjectName("dirList");
  m_folder_list->setPalette(lists);
  m_folder_list->setEnabled(false);

  m_file_list = new FileList;
  m_file_list->setObjectName("filList");
  m_file_list->setPalette(lists);
  m_file_list->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  left->addWidget(m_drive_box);
  left->addWidget(m_folder_list, 1);
  auto* panel = new QHBoxLayout(m_lists_panel);
  panel->setContentsMargins(8, 8, 8, 8);
  panel->setSpacing(8);
  panel->addLayout(left, 1);
  panel->addWidget(m_file_list, 1);
  m_lists_panel->setFixedSize(400, 200);
}

void FilePickerWindow::BuildFileCheck() {
  // What the highlighted recording is: its format and length, and a seam that clicks or
  // a waveform clipped at full scale, before it is chosen.
  m_file_check = new QLabel;
  m_file_check->setObjectName("FileCheck");
  m_file_check->setWordWrap(true);
  m_file_check->setFont(FormFont(8.25, false));
  m_file_check->setFixedWidth(400);
  m_file_check->setMinimumHeight(3 * QFontMetrics(m_file_check->font()).lineSpacing());
  m_file_check->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void FilePickerWindow::BuildTitle() {
  m_title_label = new QLabel("Select Sound File");
  m_title_label->setObjectName("Label1");
  m_title_label->setAlignment(Qt::AlignCenter);
  m_title_label->setFont(FormFont(12, true));
}

QLayout* FilePickerWindow::BuildButtonRow() {
  const QFont button_font = FormFont(8.25, false);
  m_select_button = new CommandButton("Select");
  m_select_button->setObjectName("cmdSelect");
  m_select_button->setFont(button_font);
  m_select_button->setFixedSize(90, 26);
  m_cancel_button = new CommandButton("Cancel");
  m_cancel_button->setObjectName("cmdCancel");
  m_cancel_button->setFont(button_font);
  m_cancel_button->setFixedSize(90, 26);
  m_cancel_button->setDefault(true);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(m_select_button);
  row->addSpacing(16);
  row->addWidget(m_cancel_button);
  row->addStretch(1);
  return row;
}

void FilePickerWindow::ConnectControls() {
  // A selection by mouse or by the arrow keys is the list's click.
  connect(m_file_list, &QListWidget::itemSelectionChanged, this, [this] {
    if (!m_file_list->selectedItems().isEmpty()) m_select_button->setEnabled(true);
    ShowFileCheck();
  });
  connect(m_file_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { SelectClick(); });
  connect(m_select_button, &QPushButton::clicked, this, &FilePickerWindow::SelectClick);
  connect(m_cancel_button, &QPushButton::clicked, this, &FilePickerWindow::CancelClick);
}

void FilePickerWindow::FormLoad() {
  ShowDrive(m_sound_path);
  ShowFolder(m_sound_path);
  m_select_button->setEnabled(false);
  setFixedSize(sizeHint());
  m_file_list->setFocus();
}

void FilePickerWindow::ShowDrive(const std::string& path) {
  m_drive_box->clear();
  m_drive_box->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), Display(DriveOf(path)));
}

void FilePickerWindow::ShowFolder(const std::string& path) {
  // The folder's real spelling, so the list and the choice name the files as they are.
  m_folder = FolderWithoutSeparator(SpelledOnDisk(path));
  m_folder_list->clear();
  // The tree shows where the folder really is, also when it was handed over relative.
  std::error_code ec;
  std::string shown = std::filesystem::absolute(m_folder, ec).lexically_normal().string();
  if (ec || m_folder.empty()) shown = m_folder;
  const auto chain = FolderChain(shown);
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  for (std::size_t level = 0; level < chain.size(); ++level) {
    auto* item = new QListWidgetItem(open, QString(static_cast<qsizetype>(level) * 2, ' ') + Display(chain[level]));
    m_folder_list->addItem(item);
    if (level + 1 == chain.size()) m_folder_list->setCurrentItem(item);
  }
  for (const auto& sub : SubFolders(m_folder))
    m_folder_list->addItem(
        new QListWidgetItem(closed, QString(static_cast<qsizetype>(chain.size()) * 2, ' ') + Display(sub)));
  if (QListWidgetItem* current = m_folder_list->currentItem()) m_folder_list->scrollToItem(current);

  m_file_list->clear();
  m_names = ListWavFiles(m_folder);
  for (const auto& name : m_names) m_file_list->addItem(Display(name));
  m_select_button->setEnabled(false);
  m_checked.clear();
  ShowFileCheck();
}

void FilePickerWindow::ShowFileCheck() {
  const int row = m_file_list->currentRow();
  if (row < 0 || row >= static_cast<int>(m_names.size()) || m_file_list->selectedItems().isEmpty()) {
    m_file_check->clear();
    return;
  }
  const std::string& name = m_names[static_cast<std::size_t>(row)];
  auto known = m_checked.find(name);
  if (known == m_checked.end()) {
    std::string text;
    try {
      text = RecordingCheckSummary(CheckRecordingFile(PathInFolder(m_folder, name)));
    } catch (const Failure& unreadable) {
      text = std::string("Cannot be played: ") + unreadable.what();
    }
    known = m_checked.emplace(name, text).first;
  }
  m_file_check->setText(Display(known->second));
}

void FilePickerWindow::SelectClick() {
  if (m_unloading) return;
  const int row = m_file_list->currentRow();
  if (row < 0 || row >= static_cast<int>(m_names.size()) || m_file_list->selectedItems().isEmpty()) return;
  const std::string name = m_names[static_cast<std::size_t>(row)];
  // The install writes the name into the profile, which would read back another one:
  // the file is refused here, with the slot and the picker as they were.
  if (const std::string refusal = UnstorableNameMessage(m_slot, name); !refusal.empty()) {
    m_host.ShowMessage(refusal, Icon::Warning, kEditorTitle);
    return;
  }
  const std::string path = PathInFolder(m_folder, name);
  // A slot outside 0..6 is the caller's error; the bank reports it when loading.
  const bool valid_slot = m_slot >= 0 && m_slot < kSlotCount;
  if (valid_slot) m_setting.SoundFileNames[static_cast<std::size_t>(m_slot)] = name;
  m_bank.LoadSlot(path, m_slot);
  if (m_hooks.SetHint) m_hooks.SetHint(m_slot, name);
  Unload();
}

void FilePickerWindow::CancelClick() {
  if (m_unloading) return;
  Unload();
}

void FilePickerWindow::Unload() {
  m_unloading = true;
  close();  // deletes the window once control is back in the event loop
  if (m_hooks.ShowEditor) m_hooks.ShowEditor();
}

void FilePickerWindow::reject() {
  // Escape: a dialog would just hide, leaving no window on the screen.
  CancelClick();
}

void FilePickerWindow::closeEvent(QCloseEvent* event) {
  // A close the window manager sends despite the missing close button is a Cancel,
  // so the hidden editor always comes back.
  // (QDialog's own handling would only hide the window.)
  event->accept();
  if (m_unloading) return;
  m_unloading = true;
  if (m_hooks.ShowEditor) m_hooks.ShowEditor();
}

bool FilePickerWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  // The window stays where it opened: its title bar does not drag it (where the system
  // tells the window so).
  if (IsTitleBarDragStart(type.constData(), message)) {
    *result = 0;
    return true;
  }
  return QDialog::nativeEvent(type, message, result);
}

void FilePickerWindow::ShowCentred() {
  // Shown first so that the frame's size is known when the window is centred.
  show();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void OpenFilePicker(ChassisSetting& setting, SoundBank& bank, Host& host, const std::string& folder, int16_t slot,
                    PickerHooks hooks) {
  auto* window = new FilePickerWindow(setting, bank, host, folder, slot, std::move(hooks));
  window->FormLoad();
  window->ShowCentred();
}

}  // namespace vornak
