#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "app/desktop_folder.h"
#include "same_path.h"
#include "awkward_folders.h"
#include "gui/sim_folder_dialog.h"
#include "loader/sim_folder.h"
#include "loader/sim_folder_store.h"
#include "dialog_answer.h"
#include "platform/failure.h"
#include "platform/printable.h"
#include "recording_host.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Watchers armed before Disarm() stop looking: a dialog that never opened must not be
// acted on by the next case's watcher.
int g_generation = 0;
void Disarm() { ++g_generation; }

// Watches `window` until it has closed; one still open at the deadline fails the test
// naming it and is closed, so the exec() that runs it returns.
void UntilClosed(QPointer<QWidget> window, const char* name, std::shared_ptr<QElapsedTimer> since) {
  QTimer::singleShot(5, [window, name, since] {
    if (!window || !window->isVisible()) return;
    if (since->elapsed() > test::kDialogDeadlineMs) {
      ADD_FAILURE() << "awaited " << name << ": still open after answering";
      test::ForceClose(window);
      return;
    }
    UntilClosed(window, name, since);
  });
}

// Runs `act` on the first visible top-level widget of type T named `name`, once it is
// open, then watches it until it closes (its keys are pressed once: pressing them again
// would be another answer).
template <typename T>
void WhenOpen(const char* name, std::function<void(T*)> act, int generation = g_generation) {
  QTimer::singleShot(0, [name, act, generation] {
    if (generation != g_generation) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<T*>(w);
      if (!window || !window->isVisible() || window->objectName() != name) continue;
      auto since = std::make_shared<QElapsedTimer>();
      since->start();
      QPointer<QWidget> watched = window;
      act(window);
      UntilClosed(watched, name, since);
      return;
    }
    WhenOpen<T>(name, act, generation);  // not shown yet: look again on the next turn
  });
}

// Acts on Qt's folder dialog as a user would: picks `folder` and presses Choose, or
// presses Cancel when `folder` is empty.
void WhenBrowserOpens(const std::string& folder) {
  WhenOpen<QFileDialog>("SimFolderBrowser", [folder](QFileDialog* dialog) {
    if (folder.empty()) {
      dialog->reject();
    } else {
      dialog->setDirectory(QString::fromStdString(folder));
      // The folder itself, as when the user opens it and presses Choose (written into the
      // name box: selectFile leaves a focused one as it is).
      test::AnswerWithPath(*dialog, QString::fromStdString(folder));
    }
  });
}

// What the chooser showed when it opened.
struct Shown {
  std::vector<std::string> rows;
  std::string note;
  std::string intro;
};

// Acts on the chooser once it is open, after noting what it shows.
void WhenChooserOpens(Shown* shown, std::function<void(QDialog*)> act) {
  WhenOpen<QDialog>("SimFolderDialog", [shown, act](QDialog* dialog) {
    if (shown) {
      shown->rows.clear();
      auto* list = dialog->findChild<QListWidget*>("SimFolderList");
      for (int i = 0; list->isVisible() && i < list->count(); ++i)
        shown->rows.push_back(list->item(i)->text().toStdString());
      auto* note = dialog->findChild<QLabel*>("SimFolderNote");
      shown->note = note ? note->text().toStdString() : "";
      shown->intro = dialog->findChild<QLabel*>("SimFolderIntro")->text().toStdString();
    }
    act(dialog);
  });
}

void Press(QDialog* dialog, const char* button) { dialog->findChild<QPushButton*>(button)->click(); }

// Keys as the user types them into the chooser's list.
void Type(QDialog* dialog, const std::vector<Qt::Key>& keys) {
  auto* list = dialog->findChild<QListWidget*>("SimFolderList");
  for (const Qt::Key key : keys) QTest::keyClick(list, key);
}

void MakeLayout(const std::string& folder) {
  fs::create_directories(folder + "/Sound/Qelta");
  fs::create_directories(folder + "/mods/jex+");
}

using test::ScopedEnv;

// A user's home of their own: settings, Wine prefixes and current folder, so nothing of
// the machine's user plays a part.
struct FakeHome {
  test::TempDir dir;
  ScopedEnv home{"HOME", dir.Path()}, config{"XDG_CONFIG_HOME", dir.Path() + "/.config"},
      data{"XDG_DATA_HOME", dir.Path() + "/.local/share"}, prefix{"WINEPREFIX", dir.Path() + "/no prefix"};
  fs::path before = fs::current_path();
  FakeHome() { fs::current_path(dir.Path()); }
  ~FakeHome() { fs::current_path(before); }
  std::string Path(const std::string& relative) const { return dir.Path() + "/" + relative; }
};

TEST(SimFolderDialog, BrowseRefusesAFolderWithoutTheLayoutThenTakesOneWithIt) {
  test::TempDir dir;
  const std::string sim = dir.Path() + "/Old Racer", other = dir.Path() + "/Documents";
  MakeLayout(sim);
  fs::create_directories(other);
  test::RecordingHost host;
  Shown shown;
  WhenChooserOpens(&shown, [&](QDialog* dialog) {
    WhenBrowserOpens(other);
    Press(dialog, "SimFolderBrowse");
  });
  host.on_message = [&](const test::Message&) { WhenBrowserOpens(sim); };  // the dialog comes back after the box
  const auto chosen = AskSimFolder(host, {});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, sim);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, kNotASimFolder);
  EXPECT_EQ(shown.intro, kNoInstallationFound);
  EXPECT_TRUE(shown.rows.empty());
}

TEST(SimFolderDialog, CancelGivesNothing) {
  const struct {
    const char* what;
    std::function<void(QDialog*)> act;
  } cases[] = {
      {"Cancel", [](QDialog* dialog) { Press(dialog, "SimFolderCancel"); }},
      {"Escape", [](QDialog* dialog) { Type(dialog, {Qt::Key_Escape}); }},
      {"back from the folder dialog, then Cancel",
       [](QDialog* dialog) {
         WhenBrowserOpens("");
         Press(dialog, "SimFolderBrowse");
         Press(dialog, "SimFolderCancel");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingHost host;
    WhenChooserOpens(nullptr, c.act);
    EXPECT_FALSE(AskSimFolder(host, {.found = {"/a/sim"}}).has_value());
    EXPECT_TRUE(host.messages.empty());
  }
}

// The installations found in a user's prefixes are listed by their whole paths, and the
// keyboard alone chooses one.
TEST(SimFolderDialog, ListsEachInstallationFoundByItsWholePathForTheKeyboard) {
  FakeHome home;
  const std::vector<std::string> installs = {
      home.Path(".wine/drive_c/users/me/Games/Pub/Sim"),
      home.Path(".local/share/Steam/steamapps/compatdata/2001/pfx/drive_c/Program Files/Sim"),
      home.Path("Games/old-racer/drive_c/Sim"),
      home.Path(".local/share/bottles/bottles/Racing/drive_c/Sim \xe9t\xe9"),  // not UTF-8
  };
  for (const auto& folder : installs) MakeLayout(folder);
  const SimFolderSearch search = FindSimulatorFolders(SimulatorSearchRoots(nullptr, home.dir.Path().c_str(), nullptr));
  const std::vector<std::string>& proposals = search.found;
  ASSERT_EQ(proposals.size(), installs.size());
  const int odd = static_cast<int>(std::find(proposals.begin(), proposals.end(), installs[3]) - proposals.begin());
  ASSERT_LT(odd, 4);
  std::vector<Qt::Key> to_odd(odd, Qt::Key_Down);
  to_odd.push_back(Qt::Key_Enter);
  const struct {
    const char* what;
    std::vector<Qt::Key> keys;
    std::string chosen;
  } cases[] = {
      {"Return takes the first", {Qt::Key_Return}, proposals[0]},
      {"Down, Down, Return takes the third", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, proposals[2]},
      {"Up from the first stays there", {Qt::Key_Up, Qt::Key_Return}, proposals[0]},
      {"End, Return takes the last", {Qt::Key_End, Qt::Key_Return}, proposals[3]},
      {"a name that is not UTF-8 is chosen as spelled on disk", to_odd, installs[3]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingHost host;
    Shown shown;
    WhenChooserOpens(&shown, [&](QDialog* dialog) { Type(dialog, c.keys); });
    EXPECT_EQ(AskSimFolder(host, search), std::optional<std::string>(c.chosen));
    ASSERT_EQ(shown.rows.size(), proposals.size());
    for (size_t i = 0; i < proposals.size(); ++i)
      EXPECT_EQ(shown.rows[i], QFile::decodeName(proposals[i].c_str()).toStdString());
    EXPECT_EQ(shown.intro, kFoundInstallations);
    EXPECT_TRUE(host.messages.empty());
  }
  // A proposal moved away after the search is refused, and the list stays for another.
  test::RecordingHost host;
  fs::remove_all(proposals[0]);
  WhenChooserOpens(nullptr, [](QDialog* dialog) { Type(dialog, {Qt::Key_Return}); });
  host.on_message = [](const test::Message&) {
    WhenChooserOpens(nullptr, [](QDialog* dialog) { Type(dialog, {Qt::Key_Down, Qt::Key_Return}); });
  };
  EXPECT_EQ(AskSimFolder(host, search), std::optional<std::string>(proposals[1]));
  EXPECT_EQ(host.messages.size(), 1u);
}

// A search that stopped at its limit says so and where, whether or not it found any; a
// long path is cut in the middle within the list's width, and whole in its tooltip.
TEST(SimFolderDialog, SaysWhereTheSearchStoppedAndCutsLongPathsInTheMiddle) {
  const std::string long_path = "/home/me/.local/share/Steam/steamapps/compatdata/2001/pfx/drive_c/users/steamuser/"
                                "Documents/A Very Long Publisher Name/Another Long Collection Folder/Old Racer Sim";
  const struct {
    const char* what;
    SimFolderSearch search;
    std::string intro;
  } cases[] = {
      {"stopped, nothing found", {{}, 500000, "/home/me/.wine/drive_c/users/me/AppData"},
       kNoInstallationFoundBeforeTheStop},
      {"stopped, one found", {{long_path}, 500000, "/home/me/.wine/drive_c/users/me/AppData"}, kFoundInstallations},
      {"looked everywhere", {{long_path}, 12, ""}, kFoundInstallations},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingHost host;
    Shown shown;
    std::string stop_text, tooltip;
    int row_width = 0, view_width = 0;
    bool list_inside = false;
    Qt::TextElideMode elide = Qt::ElideNone;
    WhenChooserOpens(&shown, [&](QDialog* dialog) {
      auto* stop = dialog->findChild<QLabel*>("SimFolderStopped");
      stop_text = stop && stop->isVisible() ? stop->text().toStdString() : "";
      auto* list = dialog->findChild<QListWidget*>("SimFolderList");
      if (list->count() > 0) {
        tooltip = list->item(0)->toolTip().toStdString();
        row_width = list->visualItemRect(list->item(0)).width();
        view_width = list->viewport()->width();
        elide = list->textElideMode();
        list_inside = list->geometry().right() < dialog->width();
      }
      Press(dialog, "SimFolderCancel");
    });
    EXPECT_FALSE(AskSimFolder(host, c.search).has_value());
    EXPECT_EQ(shown.intro, c.intro);
    EXPECT_EQ(stop_text, c.search.stopped_at.empty() ? "" : SearchStoppedText(c.search));
    if (!c.search.stopped_at.empty()) {
      EXPECT_EQ(stop_text, "The search stopped at its limit after looking in 500,000 folders, in "
                           "\"/home/me/.wine/drive_c/users/me/AppData\", before it had looked everywhere.");
    }
    if (c.search.found.empty()) continue;
    EXPECT_EQ(tooltip, long_path);
    EXPECT_EQ(shown.rows, std::vector<std::string>{long_path});  // the row holds the whole path; the view cuts it
    // Too long for the list: no sideways scrolling, the row is cut to the view's width, in the middle.
    EXPECT_LE(row_width, view_width);
    EXPECT_TRUE(list_inside) << "the list reaches past the dialog's edge";
    EXPECT_EQ(elide, Qt::ElideMiddle);
  }
}

// Qt's settings store and ours read what the other wrote, in the same file, so a folder
// remembered by an earlier version survives and an earlier version reads ours.
TEST(SimFolderStore, ReadsAndWritesTheFileAsQtsSettingsStoreDoes) {
  FakeHome home;
  const std::string file = SimFolderStore().File();
  EXPECT_EQ(
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/Vornak/Vornak.conf",
      file);
  const std::vector<std::string> folders = test::AwkwardFolderNames();
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder);
    fs::remove(file);
    {
      QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
      qt.setValue("simulator/folder", QByteArray::fromStdString(folder));
      qt.setValue("window/size", 3);
    }
    EXPECT_EQ(SimFolderStore().Remembered(), folder) << test::ReadAll(file);
    SimFolderStore().Remember("/first");
    SimFolderStore().Remember(folder);
    QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(qt.value("simulator/folder").toByteArray().toStdString(), folder) << test::ReadAll(file);
    EXPECT_EQ(qt.value("window/size").toInt(), 3);
  }
}

std::string ToUtf8ForTest(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Every entry Qt's store writes, whatever its key and value, leaves the folder and the
// other entries reading as the store reads them; a later remembering keeps them all.
TEST(SimFolderStore, ReadsEveryEntryQtsSettingsStoreWrites) {
  FakeHome home;
  const std::string file = SimFolderStore().File();
  const QStringList texts = {"plain",
                             "with \"quotes\" and \"one",
                             "semi;colon",
                             "a,b",
                             " spaces ",
                             "tab\tnl\ncr\r",
                             "back\\slash\\",
                             "@at",
                             "@ByteArray(x)",
                             QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"),
                             QString(QChar(0xD83D)) + QChar(0xDE00),
                             QString(QChar(0))};
  const QStringList keys = {"window/title",
                            "General key",
                            "window/odd key;=\"%",
                            QString::fromUtf8("w/\xc3\xa9"),
                            "deep/a/b/c",
                            "simulator/other",
                            "z"};
  for (const auto& folder : test::AwkwardFolderNames()) {
    SCOPED_TRACE(folder);
    fs::remove(file);
    {
      QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
      for (qsizetype k = 0; k < keys.size(); ++k) qt.setValue(keys[k], texts[(k + folder.size()) % texts.size()]);
      qt.setValue("lists/two", QStringList{"a\"", "b,c"});
      qt.setValue("lists/empty", QStringList{});
      qt.setValue("bytes", QByteArray::fromStdString(folder));
      qt.setValue("number", 42);
      qt.setValue("size", QSize(3, 4));
      qt.setValue("simulator/folder", QString::fromUtf8(folder.data(), folder.size()));
    }
    const std::string written = test::ReadAll(file);
    const QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(RememberedFolderIn(written), qt.value("simulator/folder").toByteArray().toStdString()) << written;
    const auto entries = SettingsEntries(written);
    EXPECT_EQ(entries.size(), static_cast<size_t>(qt.allKeys().size())) << written;
    for (const QString& key : qt.allKeys()) {
      const QVariant value = qt.value(key);
      const auto found = entries.find(key.toStdString());
      ASSERT_NE(found, entries.end()) << key.toStdString();
      if (value.typeId() == QMetaType::QString) {
        ASSERT_FALSE(found->second.list) << key.toStdString();
        const std::u16string text = found->second.items.at(0);
        const std::u16string expected(reinterpret_cast<const char16_t*>(value.toString().utf16()),
                                      value.toString().size());
        EXPECT_TRUE(text == expected || text == u"@" + expected || text == u"@String(" + expected + u")")
            << key.toStdString() << ": " << Printable(ToUtf8ForTest(text)) << " / "
            << Printable(value.toString().toStdString());
      }
    }
    const std::string again = WithRememberedFolder(written, "/next");
    EXPECT_EQ(RememberedFolderIn(again), "/next");
    auto others = entries, others_again = SettingsEntries(again);
    others.erase("simulator/folder");
    others_again.erase("simulator/folder");
    EXPECT_EQ(others, others_again) << again;
  }
}

// Hand-written files, built at random from the pieces the store's reader treats apart:
// the core reader finds the folder Qt's store finds in every file it reads, and a file it
// refuses is one the store reports as damaged, one with a quote never closed (which the
// store reads as swallowing every line after it), a UTF-8 sequence cut in two, or a
// section of nested groups (which hides the folder from the store's lookup).
TEST(SimFolderStore, ReadsHandWrittenFilesAsQtsSettingsStoreDoes) {
  FakeHome home;
  const std::vector<std::string> pieces = {"[simulator]",
                                           "[General]",
                                           "[window]",
                                           "[%General]",
                                           "[ simulator ]",
                                           "folder",
                                           "folder",
                                           "=",
                                           "=",
                                           "\"",
                                           "\\",
                                           "\\x41",
                                           "\\x",
                                           "\\101",
                                           "\\0",
                                           "\\t",
                                           "\\\n",
                                           ";",
                                           ",",
                                           " ",
                                           "\t",
                                           "\n",
                                           "\n",
                                           "\r\n",
                                           "\r",
                                           "@ByteArray(",
                                           ")",
                                           "@String(",
                                           "@Foo(",
                                           "@@",
                                           "%66",
                                           "%U0066",
                                           "%4",
                                           "\xc3",
                                           "\xa9",
                                           "\xff",
                                           "/g",
                                           "a b",
                                           "simulator\\folder",
                                           "\xef\xbb\xbf",
                                           "[",
                                           "]",
                                           "x=1\n",
                                           "[simulator]\nfolder="};
  std::mt19937 random(31);
  int read = 0, refused = 0;
  for (int run = 0; run < 12000; ++run) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    // A new name each time: the store keeps what it parsed of a file whose size and time
    // have not changed.
    const std::string file = home.Path("hand" + std::to_string(run) + ".conf");
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << text;
    }
    const QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
    const std::string expected = qt.value("simulator/folder").toByteArray().toStdString();
    qt.allKeys();  // the store parses the other sections, and finds their damage, only now
    try {
      const std::string ours = RememberedFolderIn(text);
      ++read;
      ASSERT_EQ(ours, expected) << Printable(text);
    } catch (const Failure& failure) {
      ++refused;
      // Qt's store reads a UTF-8 sequence that a quote or an escape cuts in two its own way.
      const std::string why = failure.what();
      const bool unforeseeable = why.find("never closed") != std::string::npos ||
                                 why.find("cut by") != std::string::npos ||
                                 why.find("within a group") != std::string::npos;
      ASSERT_TRUE(unforeseeable || qt.status() == QSettings::FormatError) << Printable(text) << "\n" << why;
    }
  }
  EXPECT_GT(read, 2000);  // both kinds came often enough to mean something
  EXPECT_GT(refused, 2000);
}

// The window program started with no folder asks once, remembers the choice, and
// does not ask again; --choose-sim-folder asks again; --sim-folder replaces it.
TEST(DesktopSimFolder, AsksOnceThenRemembers) {
  FakeHome home;
  const std::string program = home.Path("bin"), first = home.Path("first"), second = home.Path("second");
  fs::create_directories(program);
  for (const auto& sim : {first, second}) MakeLayout(sim);
  test::RecordingHost host;
  const auto browse_to = [](const std::string& folder) {
    WhenChooserOpens(nullptr, [folder](QDialog* dialog) {
      WhenBrowserOpens(folder);
      Press(dialog, "SimFolderBrowse");
    });
  };
  browse_to(first);
  EXPECT_TRUE(test::SamePath(DesktopSimFolder("", false, program, host), first));
  EXPECT_TRUE(test::SamePath(SimFolderStore().Remembered(), first));
  // No dialog now: a dialog would wait forever for a user who is not there.
  EXPECT_TRUE(test::SamePath(DesktopSimFolder("", false, program, host), first));
  browse_to(second);
  EXPECT_TRUE(test::SamePath(DesktopSimFolder("", true, program, host), second));
  EXPECT_TRUE(test::SamePath(SimFolderStore().Remembered(), second));
  EXPECT_TRUE(test::SamePath(DesktopSimFolder(first, false, program, host), first));
  EXPECT_TRUE(test::SamePath(SimFolderStore().Remembered(), first));
  WhenChooserOpens(nullptr, [](QDialog* dialog) { Press(dialog, "SimFolderCancel"); });
  fs::remove_all(first);  // the remembered installation is gone: ask; Cancel gives nothing
  EXPECT_EQ(DesktopSimFolder("", false, program, host), "");
  EXPECT_TRUE(host.messages.empty());
}

// Where the window program's folder comes from, and what the dialog says when it must ask.
TEST(DesktopSimFolder, TakesTheFoldersInOrderAndSaysWhyItAsks) {
  FakeHome home;
  const std::string program = home.Path("bin"), remembered = home.Path("remembered"), here = home.Path("here"),
                    plain = home.Path("plain");
  MakeLayout(program + "/sim");
  MakeLayout(remembered);
  MakeLayout(here);
  fs::create_directories(plain);
  const std::string top = home.dir.Path();
  const struct {
    const char* what;
    std::string given, program, current, remembered;  // `given` as typed in `current`
    std::string expected;                             // "": the dialog opens and is cancelled
    std::string note;                                 // what the dialog says above its list
    std::string stored;                               // the remembered folder afterwards
  } cases[] = {
      {"a relative --sim-folder is remembered whole", "here/.", plain, top, remembered, here, "", here},
      {"--sim-folder . is the current folder", ".", plain, here, remembered, here, "", here},
      {"the program's own folder", "", program + "/sim", here, remembered, program + "/sim", "", remembered},
      {"the current folder", "", plain, here, remembered, here, "", remembered},
      {"the remembered folder", "", plain, plain, remembered, remembered, "", remembered},
      {"--sim-folder without the layout is named", "plain", program + "/sim", top, remembered, "",
       "\"plain\" does not hold the simulator's layout (a \"sound/QELTA\" folder and a \"Mods/JEX+\" folder).",
       remembered},
      {"a remembered folder that is gone is named", "", plain, plain, home.Path("gone"), "",
       "The simulator folder remembered from last time, \"" + home.Path("gone") + "\", is gone.", home.Path("gone")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimFolderStore().Remember(c.remembered);
    fs::current_path(c.current);
    test::RecordingHost host;
    Shown shown;
    bool asked = false;
    WhenChooserOpens(&shown, [&](QDialog* dialog) {
      asked = true;
      Press(dialog, "SimFolderCancel");
    });
    EXPECT_TRUE(test::SamePath(DesktopSimFolder(c.given, false, c.program, host), c.expected));
    Disarm();
    EXPECT_EQ(asked, c.expected.empty());
    EXPECT_EQ(shown.note, c.note);
    EXPECT_TRUE(test::SamePath(SimFolderStore().Remembered(), c.stored));
    EXPECT_TRUE(host.messages.empty());
  }
}

// A settings file that cannot be read is named where the folder is asked for, and when a
// folder cannot be remembered in it; it is left as it was.
TEST(DesktopSimFolder, ASettingsFileItCannotReadIsNamedAndLeftAsItWas) {
  FakeHome home;
  const std::string plain = home.Path("plain"), remembered = home.Path("remembered");
  fs::create_directories(plain);
  MakeLayout(remembered);
  const std::string file = SimFolderStore().File();
  fs::create_directories(fs::path(file).parent_path());
  const std::string conf = "[window]\ntitle=\"Old Racer\n[simulator]\nfolder=" + remembered + "\n";
  std::ofstream(file, std::ios::binary) << conf;
  const std::string why = "he settings file \"" + file + "\" cannot be read: line 2: ";

  fs::current_path(plain);
  test::RecordingHost host;
  Shown shown;
  WhenChooserOpens(&shown, [&](QDialog* dialog) { Press(dialog, "SimFolderCancel"); });
  EXPECT_EQ(DesktopSimFolder("", false, plain, host), "");
  Disarm();
  EXPECT_EQ(shown.note.substr(0, why.size() + 1), "T" + why);
  EXPECT_TRUE(shown.note.ends_with("never closed, so the folder remembered from last time is unknown.")) << shown.note;
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(test::ReadAll(file), conf);

  EXPECT_TRUE(test::SamePath(DesktopSimFolder(remembered, false, plain, host), remembered));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text.substr(0, 68 + why.size()),
            "The simulator's folder could not be remembered for the next start: t" + why);
  EXPECT_EQ(host.messages[0].icon, Icon::Warning);
  EXPECT_EQ(test::ReadAll(file), conf);
}

}  // namespace
}  // namespace vornak
