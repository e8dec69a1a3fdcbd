#pragma once
#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "editor/picker_paths.h"
#include "gui/file_picker.h"

class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QListWidget;
class QPushButton;

namespace vornak {

// The sound file picker: lists the WAV files of a folder and puts the chosen one into
// one slot. Not modal; it deletes itself when it closes.
class FilePickerWindow : public QDialog {
  Q_OBJECT
 public:
  // `folder` ends with a separator; `slot` is the one whose sound button opened it.
  // `host` shows the refusal of a file whose name the profile cannot hold.
  FilePickerWindow(ChassisSetting& setting, SoundBank& bank, Host& host, std::string folder, int16_t slot,
                   PickerHooks hooks);

  // Shows the folder and its WAV files; Select starts disabled.
  void FormLoad();
  void ShowCentred();

  // The folder the file list shows, without a trailing separator.
  const std::string& ListFolder() const { return m_folder; }
  // The slot the chosen recording goes to.
  int16_t Slot() const { return m_slot; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  // The constructor's parts, top to bottom. The window's colours and font, returned for
  // the lists to start from.
  QPalette ApplyFormLook();
  void BuildListsPanel(const QPalette& form);
  void BuildFileCheck();
  void BuildTitle();
  QLayout* BuildButtonRow();
  void ConnectControls();
  void ShowDrive(const std::string& path);
  void ShowFolder(const std::string& path);
  // Describes the highlighted file under the list (the recording check's facts).
  void ShowFileCheck();
  void SelectClick();
  void CancelClick();
  void Unload();

  ChassisSetting& m_setting;
  SoundBank& m_bank;
  Host& m_host;
  PickerHooks m_hooks;
  std::string m_sound_path;  // the folder it was opened on
  int16_t m_slot;
  std::string m_folder;
  std::vector<std::string> m_names;  // the listed names as bytes, by row
  bool m_unloading = false;
  std::map<std::string, std::string> m_checked;  // file name -> what the check said

  // The controls; each keeps the original form's control name as its objectName
  // (Picture1, drvList, dirList, filList, FileCheck, Label1, cmdSelect, cmdCancel).
  QFrame* m_lists_panel;
  QComboBox* m_drive_box;
  QListWidget* m_folder_list;
  QListWidget* m_file_list;
  QLabel* m_file_check;
  QLabel* m_title_label;
  QPushButton* m_select_button;
  QPushButton* m_cancel_button;
};

}  // namespace vornak
