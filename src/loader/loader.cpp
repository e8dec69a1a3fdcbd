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
  BuildPatchAddressKeys(m_g);
  FillCatalog(m_g);
  FillModList();
  ReadProfile();
  ReadOptions();
  FillCrossfadeTable(m_g);
  RefreshCarButtons();
}

void Loader::FillModList() {
  for (int m = 0; m < kModCount; ++m) m_mod_list.push_back(m_g.Catalog.ModLabel[m]);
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
  m_g.Sel.ModIndex = static_cast<int16_t>(m_mod_list_index);
  const int16_t count = CarCount(m_g.Sel.ModIndex);
  if (count >= 0) m_car_count = count;
  ReadProfile();
  ReadOptions();
  RefreshCarButtons();
}

void Loader::CarClick(int index) {
  m_g.Sel.CarIndex = static_cast<int16_t>(index);
  ReadProfile();
  ReadOptions();
}

void Loader::RefreshCarButtons() {
  Note("refresh");
  for (auto& car : m_cars) car.visible = false;
  for (int i = 0; i < m_car_count; ++i) {
    m_cars[i].caption = m_g.Catalog.CarLabel[m_g.Sel.ModIndex][i];
    m_cars[i].enabled = false;
    m_cars[i].visible = true;
  }
  for (int i = 0; i < m_car_count; ++i) m_cars[i].enabled = FileExists(ProfilePath(m_g, m_g.Sel.ModIndex, i));
  SelectCarButton(0);
  const bool ok = FileExists(OptionsFilePath(m_g, m_g.Sel.ModIndex)) && m_cars[m_g.Sel.CarIndex].enabled;
  m_commands_enabled = ok;
}

void Loader::ReadProfile() {
  if (m_g.Sel.ModIndex >= 0 && m_g.Sel.ModIndex < kModCount && m_g.Sel.CarIndex >= 0 && m_g.Sel.CarIndex < kMaxCars)
    Note("profile " + ProfilePath(m_g));
  ReadChassisProfile(m_g, m_host);
}

void Loader::ReadOptions() {
  Note("options " + OptionsFilePath(m_g));
  try {
    if (auto read = ReadOptionsFile(m_g, m_host)) {
      OptionsFileLines = std::move(*read);
      OptionsLinesMod = m_g.Sel.ModIndex;
    }
  } catch (const Failure& failure) {
    // Locked or vanished after the existence test: keep the lines we had and say why.
    m_host.ShowMessage(std::string("The options file could not be read.\n\n") + failure.what(), Icon::Warning,
                       kLoaderTitle);
    // A file that is there but could not be read: what we hold is no longer its image.
    if (FileExists(OptionsFilePath(m_g))) OptionsLinesMod = -1;
  }
}

}  // namespace vornak
