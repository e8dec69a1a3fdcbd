// The Loader window on the demo folders, its Save buttons pressed as a user presses
// them: every mod, its first car and its last, on the exact and on the mixed-case
// folder, including the mods whose chassis folders are empty.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <string>

#include "../app/demo_folders.h"
#include "app/program.h"
#include "backends/openal_device.h"
#include "backends/sdl_controllers.h"
#include "gui/loader_window.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace vornak {
namespace {

TEST(LoaderOnTheDemoFolders, SaveAndDeleteSaveInstallEveryModsFirstAndLastCar) {
  for (const bool mixed_case : {false, true}) {
    for (const char* button : {"Save", "DeleteSave"}) {
      test::TempDir dir;
      const std::string sim = test::MakeDemo(dir.Path() + "/sim", mixed_case);
      for (int mod = 0; mod < kModCount; ++mod) {
        for (const int car : {0, CarCount(mod) - 1}) {
          SCOPED_TRACE(std::string(mixed_case ? "mixed case, " : "exact, ") + button + ", mod " + std::to_string(mod) +
                       " car " + std::to_string(car));
          test::RecordingHost host;
          SdlControllers controllers;
          Program program(
              host, [] { return std::unique_ptr<AudioDevice>(OpenAlLoopbackDevice::Open(48000)); }, controllers, sim);
          program.Start();
          auto* mods = program.main_window.findChild<QComboBox*>("Combo1");
          ASSERT_NE(mods, nullptr);
          mods->setCurrentIndex(mod);
          auto* choice = program.main_window.findChild<QRadioButton*>(QString("Option1_%1").arg(car));
          ASSERT_NE(choice, nullptr);
          choice->click();
          auto* press = program.main_window.findChild<QPushButton*>(button);
          ASSERT_NE(press, nullptr);
          ASSERT_TRUE(press->isEnabled());
          bool ended = false;
          try {
            // What the button's click runs; the end of the program is an exception here,
            // which must not pass through Qt's signal code.
            if (std::string(button) == "Save")
              program.main_window.OnSave();
            else
              program.main_window.OnDeleteSave();
          } catch (const test::ProgramEnded&) {
            ended = true;
          }
          EXPECT_TRUE(ended) << (host.messages.empty() ? std::string("no message") : host.messages.back().text);
          const ChassisSetting profile = ParseProfile(ReadFileBytes(ProfilePath(sim, mod, car)));
          for (int slot = 0; slot < kSlotCount; ++slot)
            EXPECT_EQ(ReadFileBytes(InstalledSoundDir(sim) + "snd" + std::to_string(slot) + ".wav"),
                      ReadFileBytes(ChassisSoundDir(sim, mod, car) + profile.SoundFileNames[slot]))
                << slot;
          EXPECT_EQ(FileExists(ModExecutablePath(sim, mod)), std::string(button) == "Save");
        }
      }
    }
  }
}

}  // namespace
}  // namespace vornak
