#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
  // "" when there is no file or it remembers no folder. Throws Failure naming the file
  // (and the line) when it is there but cannot be read, so a folder it may hold is never
  // lost without a word.
  std::string Remembered() const;
  // Replaces the remembered folder and keeps every other line of the file. Throws
  // Failure, changing nothing, when the file cannot be read or written, or would not
  // read back with `folder`.
  void Remember(const std::string& folder);

 private:
  std::string m_file;
};

// A value of the settings file as Qt's store reads it: its text in UTF-16, or a list when
// it holds a comma outside quotes.
struct SettingsValue {
  bool list = false;
  std::vector<std::u16string> items;  // one unless a list
  bool operator==(const SettingsValue&) const = default;
};

// The settings file's text entry points, reading it as Qt's store does (escapes, quotes,
// continued lines, %-escaped keys, sections). Each throws Failure "line N …" for a text
// the store cannot have written and would read other than its writer meant: a quote never
// closed, a section header without ']' or naming groups within groups ("[a\b]"), a line
// that is no entry, a UTF-8 sequence that a quote or an escape cuts in two.
// Every entry: "section/key" (UTF-8) -> value.
std::map<std::string, SettingsValue> SettingsEntries(std::string_view conf);
// The remembered folder's bytes in `conf` ("" when it holds none), as the window program
// read it through the store.
std::string RememberedFolderIn(std::string_view conf);
// `conf` with `folder` remembered in place of what it held, every other entry as it was;
// throws Failure when the result would not read back with `folder`.
std::string WithRememberedFolder(std::string_view conf, const std::string& folder);

// `folder` as an absolute path from the current folder, "." components and doubled or
// trailing separators dropped ("demo-sim/." from /home/me is /home/me/demo-sim). ".." is
// kept: through a link it need not be the folder above.
std::string AbsoluteFolder(const std::string& folder);

}  // namespace vornak
