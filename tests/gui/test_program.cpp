// The Loader's three buttons as Program wires them, pressed in the program's own
// objects: a swapped or missing handler installs the wrong way, or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "loader/catalog.h"
#include "test_editor_world.h"

namespace vornak {
namespace {

using test::EditorWorld;
using test::Params;

// Runs each of the Loader's three handlers in a fresh EditorWorld and judges it by what it leaves
// behind: the installed sounds, the mod's executable and the window on show. The two that install
// also end the program, which arrives here as a ProgramEnded exception out of the handler. Editor
// returns normally, installs nothing and leaves the editor open in place of the Loader window.
TEST(Program, TheLoadersButtonsInstallDeleteAndInstallOrOpenTheEditor) {
  const struct {
    const char* button;
    std::function<void(LoaderWindow&)> press;
    bool installs;
    bool deletes_the_executable;
  } cases[] = {
      {"Save Sounds", [](LoaderWindow& w) { w.OnSave(); }, true, false},
      {"Delete Save", [](LoaderWindow& w) { w.OnDeleteSave(); }, true, true},
      {"Editor", [](LoaderWindow& w) { w.OnEdit(); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    EditorWorld w(Params({2, 1000, 9000, 80}));
    const std::string exe = ModExecutablePath(w.loader.SimFolder(), w.loader.Sel.ModIndex);
    ASSERT_FALSE(exe.empty());
    // The executable has to exist beforehand: without it Delete Save would pass its check having
    // deleted nothing, and the other two would fail theirs. Write takes a path inside the folder,
    // hence the relative one.
    w.dir.Write(std::filesystem::relative(exe, w.dir.Path()).string(), "placeholder executable");
    bool ended = false;
    try {
      c.press(w.main_window);
    } catch (const test::ProgramEnded&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.installs);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const std::string installed = InstalledSoundDir(w.loader.SimFolder()) + "snd" + std::to_string(slot) + ".wav";
      EXPECT_EQ(std::filesystem::exists(installed), c.installs) << slot;
      if (c.installs) {
        EXPECT_EQ(test::ReadAll(installed), test::ReadAll(ChassisSoundDir(w.loader.SimFolder(), w.loader.Sel) +
                                                          w.loader.Chassis.SoundFileNames[slot]))
            << slot;
      }
    }
    EXPECT_EQ(std::filesystem::exists(exe), !c.deletes_the_executable);
    EXPECT_EQ(w.editor.IsOpen(), !c.installs);
    EXPECT_EQ(w.main_window.isVisible(), c.installs);
  }
}

}  // namespace
}  // namespace vornak
