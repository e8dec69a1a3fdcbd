#pragma once
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "loader/catalog.h"
#include "loader/chassis_setting.h"
#include "loader/options_lines.h"
#include "platform/host.h"

namespace vornak {

struct CarButton {
  std::string caption = "Option1";
  bool visible = true;
  bool enabled = true;
};

// The Loader window's state and handlers, without any toolkit: the Qt window shows
// this model and forwards its user's choices here. Selecting an entry from code runs
// its handler at once, as a user's choice would.
class Loader {
 public:
  Loader(std::string sim_folder, Host& host) : m_sim_folder(std::move(sim_folder)), m_host(host) {}

  // The start-up sequence (Form_Load).
  void FormLoad();
  // The mod list's selected entry becomes `index`; runs the mod handling when it changed.
  void SelectModEntry(int index);
  // Car button `index` becomes the selected one; runs the car handling when it was not.
  void SelectCarButton(int index);

  void FillModList();
  void RefreshCarButtons();
  void ModClick();
  void CarClick(int index);
  void ReadOptions();

  const std::string& Caption() const { return m_caption; }
  const std::vector<std::string>& ModList() const { return m_mod_list; }
  int ModListIndex() const { return m_mod_list_index; }
  const std::array<CarButton, kMaxCars>& CarButtons() const { return m_cars; }
  int SelectedCar() const { return m_selected_car; }
  bool CommandsEnabled() const { return m_commands_enabled; }
  int16_t CurrentCarCount() const { return m_car_count; }

  // The current mod's options file as lines with its line end, and the mod whose file
  // they hold (-1 before a successful read), so an install never writes one mod's
  // lines into another mod's file.
  OptionsFileContent OptionsFileLines;
  int OptionsLinesMod = -1;

  // Optional record of every profile and options file read and every refresh, in
  // order ("profile <path>", "options <path>", "refresh"), for tests and diagnostics.
  std::vector<std::string>* Trace = nullptr;

  // The simulator folder, without a trailing separator: every path starts here.
  const std::string& SimFolder() const { return m_sim_folder; }
  Host& HostRef() { return m_host; }

  // The car the mod list and the car buttons chose.
  Selection Sel;
  // That car's setting: its profile as read, or what the Editor's Done handed back
  // since. What Save and Save and Delete install.
  ChassisSetting Chassis;

 private:
  void ReadProfile();
  void Note(std::string what) {
    if (Trace) Trace->push_back(std::move(what));
  }

  std::string m_sim_folder;
  Host& m_host;
  std::string m_caption;
  std::vector<std::string> m_mod_list;
  int m_mod_list_index = -1;
  std::array<CarButton, kMaxCars> m_cars{};
  int m_selected_car = -1;
  bool m_commands_enabled = true;
  int16_t m_car_count = 0;
};

}  // namespace vornak
