#pragma once
#include <string>
#include <string_view>

namespace vornak {

// The simulator folder the user chose last time, in the user's configuration folder
// ($XDG_CONFIG_HOME/Vornak/Vornak.conf, else ~/.config/Vornak/Vornak.conf): the file and
// the form Qt's settings store gave it (`[simulator]`, `folder=@ByteArray(...)`), so a
// folder remembered by an earlier version is still found. No toolkit is loaded for it:
// the command line reads it too.
class SimFolderStore {
 public:
  SimFolderStore();  // the user's file
  explicit SimFolderStore(std::string file);

  const std::string& File() const { return m_file; }
  // "" when nothing is remembered or the file cannot be read.
  std::string Remembered() const;
  // Replaces the remembered folder and keeps every other line of the file. Throws
  // Failure when the file cannot be written.
  void Remember(const std::string& folder);

 private:
  std::string m_file;
};

// The settings file's text entry points: the remembered folder's bytes in `conf` ("" when
// it holds none), and `conf` with `folder` remembered in place of what it held.
std::string RememberedFolderIn(std::string_view conf);
std::string WithRememberedFolder(std::string_view conf, const std::string& folder);

// `folder` as an absolute path from the current folder, "." components and doubled or
// trailing separators dropped ("demo-sim/." from /home/me is /home/me/demo-sim). ".." is
// kept: through a link it need not be the folder above.
std::string AbsoluteFolder(const std::string& folder);

}  // namespace vornak
