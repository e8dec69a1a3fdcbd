#include "loader/loader.h"

#include "loader/options_lines.h"
#include "loader/profile.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "version.h"

namespace vornak {

void Loader::FormLoad() {
  m_caption = "Vornak Loader Tool v" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
              std::to_string(kVersionRevision);
  // The catalog, the address keys and the crossfade table are built-in constants: the
  // start-up has nothing to fill.
  FillModList();
  ReadProfile();
  ReadOptions();
  RefreshCarButtons();
}

void Loader::FillModList() {
  for (int m = 0; m < kModCount; ++m) m_mod_list.push_back(BuiltInCatalog().ModLabel[m]);
  SelectModEntry(0);
}

void Loader::SelectModEntry(int index) {
  if (index == m_mod_list_index) return;
  m_mod_list_index = index;
  ModClick();
}

void Loader::SelectCarButton(int index) {
  if (index == m_selected_car) return;
  m_selected_car = index;
  CarClick(index);
}

void Loader::ModClick() {
  Sel.ModIndex = static_cast<int16_t>(m_mod_list_index);
  const int16_t count = CarCount(Sel.ModIndex);
  if (count >= 0) m_car_count = count;
  ReadProfile();
  ReadOptions();
  RefreshCarButtons();
}

void Loader::CarClick(int index) {
  Sel.CarIndex = static_cast<int16_t>(index);
  ReadProfile();
  ReadOptions();
}

void Loader::RefreshCarButtons() {
  Note("refresh");
  for (auto& car : m_cars) car.visible = false;
  for (int i = 0; i < m_car_count; ++i) {
    m_cars[i].caption = BuiltInCatalog().CarLabel[Sel.ModIndex][i];
    m_cars[i].enabled = false;
    m_cars[i].visible = true;
  }
  for (int i = 0; i < m_car_count; ++i) m_cars[i].enabled = FileExists(ProfilePath(m_sim_folder, Sel.ModIndex, i));
  SelectCarButton(0);
  const bool ok = FileExists(OptionsFilePath(m_sim_folder, Sel.ModIndex)) && m_cars[Sel.CarIndex].enabled;
  m_commands_enabled = ok;
}

void Loader::ReadProfile() {
  if (Sel.ModIndex < 0 || Sel.ModIndex >= kModCount || Sel.CarIndex < 0 || Sel.CarIndex >= kMaxCars) {
    // No car of the catalog has no profile to read: as damaged as one that cannot be.
    m_host.ShowMessage(kProfileDamagedMessage, Icon::Warning, kLoaderTitle);
    m_host.EndProgram(kEndedByFailure);
  }
  const std::string path = ProfilePath(m_sim_folder, Sel);
  Note("profile " + path);
  ReadChassisProfile(path, Chassis, m_host);
}

void Loader::ReadOptions() {
  const std::string path = OptionsFilePath(m_sim_folder, Sel.ModIndex);
  Note("options " + path);
  try {
    if (auto read = ReadOptionsFile(path, m_host)) {
      OptionsFileLines = std::move(*read);
      OptionsLinesMod = Sel.ModIndex;
    }
  } catch (const Failure& failure) {
    // Locked or vanished after the existence test: keep the lines we had and say why.
    m_host.ShowMessage(std::string("The options file could not be read.\n\n") + failure.what(), Icon::Warning,
                       kLoaderTitle);
    // A file that is there but could not be read: what we hold is no longer its image.
    if (FileExists(path)) OptionsLinesMod = -1;
  }
}

}  // namespace vornak
