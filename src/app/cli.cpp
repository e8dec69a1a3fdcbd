#include "app/cli.h"

#include <cstdint>
#include <iostream>
#include <optional>

#include "loader/catalog.h"
#include "loader/profile.h"
#include "loader/sim_folder.h"
#include "loader/sim_folder_store.h"
#include "platform/file_system.h"
#include "platform/identity.h"

namespace vornak {

namespace {

// The length of the valid UTF-8 sequence of a printable character at text[at], or 0.
size_t PrintableSequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls: some terminals act on them as on ESC
  return length;
}

// Printable's form; with `double_backslash` a backslash becomes \\, so that every
// escape in the result stands for exactly one byte of `text`.
std::string Escaped(std::string_view text, bool keep_line_breaks, bool double_backslash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && double_backslash) {
      out += "\\\\";
      ++i;
    } else if ((c >= 0x20 && c < 0x7F) || (c == '\n' && keep_line_breaks)) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = c >= 0x80 ? PrintableSequence(text, i) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string Printable(std::string_view text, bool keep_line_breaks) { return Escaped(text, keep_line_breaks, false); }

std::string TsvField(std::string_view text) { return Escaped(text, false, true); }

NoSimFolder::NoSimFolder(const std::string& remembered_gone)
    : Failure(
          (remembered_gone.empty() ? std::string("no simulator folder") : RememberedFolderGoneText(remembered_gone)) +
          ": run vornak inside the simulator's folder, give it with --sim-folder DIR, or choose it once in the "
          "window program (vornak, or vornak --choose-sim-folder), which remembers it") {}

namespace {

// The folder ChooseSimFolder picks, without the separators it may end with.
std::string ChosenSimFolder(const std::string& sim_folder) {
  // The settings file is read only when it is needed: a run that has taken on the folder
  // owner's identity may not be able to read the invoking user's.
  const SimFolderChoice choice = ChooseSimFolder(sim_folder, ExecutableFolder(), CurrentFolder(),
                                                 sim_folder.empty() ? SimFolderStore().Remembered() : "");
  if (choice.folder.empty()) throw NoSimFolder(choice.remembered_gone);
  std::string folder = choice.folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

std::string ResolveProgramFolder(const std::string& sim_folder) {
  const std::string folder = ChosenSimFolder(sim_folder);
  // The other sources were chosen for holding the layout; a named folder may not.
  if (!sim_folder.empty() && !HoldsSimulatorLayout(folder))
    throw NoSimFolder(NotASimFolderText(folder) + "; give the simulator's folder with --sim-folder DIR", 1);
  return folder;
}

std::string EnterSimFolder(const std::string& sim_folder) {
  const std::string chosen = ChosenSimFolder(sim_folder);
  if (const std::optional<FolderOwner> owner = TakeFolderOwnersIdentity(chosen)) {
    const std::string uid = "uid " + std::to_string(owner->uid);
    std::cerr << "vornak: running as "
              << (owner->name.empty() ? uid + " (no account of that number)"
                                      : "user " + Printable(owner->name) + " (" + uid + ")")
              << ", who owns the simulator folder \"" << Printable(chosen) << "\"\n";
  }
  return ResolveProgramFolder(chosen);
}

std::optional<ChassisOnDisk> ReadChassisOnDisk(const std::string& command, const std::string& sim_folder,
                                               CarChoice choice) {
  ChassisOnDisk chassis;
  chassis.sim_folder = ResolveProgramFolder(sim_folder);
  chassis.car = choice;
  const std::string path = ProfilePath(chassis.sim_folder, choice.mod, choice.car);
  const std::string where = "mod " + std::to_string(choice.mod) + ", car " + std::to_string(choice.car);
  const std::string profile = SpelledOnDisk(path);
  if (!FileExists(profile)) {
    std::cerr << command << ": the profile \"" << path << "\" of " << where << " does not exist.\n";
    return std::nullopt;
  }
  try {
    chassis.profile = ParseProfile(ReadFileBytes(profile));
  } catch (const ProfileDamaged& damage) {
    std::cerr << command << ": " << kProfileDamagedMessage << "\n  " << profile << ": " << damage.what() << "\n";
    return std::nullopt;
  } catch (const Failure& failure) {
    std::cerr << command << ": " << failure.what() << "\n";
    return std::nullopt;
  }
  const std::string folder = ChassisSoundDir(chassis.sim_folder, choice.mod, choice.car);
  for (int slot = 0; slot < kSlotCount; ++slot)
    chassis.sound_paths[slot] = SpelledOnDisk(folder + chassis.profile.SoundFileNames[slot]);
  return chassis;
}

}  // namespace vornak
