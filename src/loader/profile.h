#pragma once
#include <string>
#include <string_view>

#include "loader/catalog.h"
#include "loader/chassis_setting.h"
#include "platform/failure.h"
#include "platform/host.h"

namespace vornak {

inline constexpr const char* kProfileMissingMessage =
    "The qelta.ini file does not exist in the selected mod and chassis' QELTA sound directory.";
inline constexpr const char* kProfileDamagedMessage =
    "The qelta.ini file in the selected mod and chassis' QELTA sound directory is corrupted.  "
    "Use a template .ini file and restart.";

// A profile that is there but cannot be read (no permission, a disk error): the reason
// follows on a line of its own.
inline constexpr const char* kProfileUnreadableMessage =
    "The qelta.ini file in the selected mod and chassis' QELTA sound directory cannot be read.";

inline constexpr int kProfileItems = 5 * kSlotCount;

// A profile text that does not hold 35 readable items. Items before the failing one are
// in `partial` (the reader has always put each item into the shared tables as it read
// it); `items_read` counts them.
class ProfileDamaged : public Failure {
 public:
  ProfileDamaged(const std::string& why, ChassisSetting partial, int items_read)
      : Failure(why), m_partial(std::move(partial)), m_items_read(items_read) {}
  const ChassisSetting& Partial() const { return m_partial; }
  int ItemsRead() const { return m_items_read; }

 private:
  ChassisSetting m_partial;
  int m_items_read;
};

// Reads item by item: commas and line ends (CR LF, LF or CR) separate items; spaces
// before an item are skipped; quoted names keep their commas; an empty item is 0 or
// ""; a number is its leading number rounded to the nearest integer (ties to even)
// and must fit 16 bits; anything after the 35th item is ignored. Throws ProfileDamaged
// when the text ends early or a number does not fit.
ChassisSetting ParseProfile(std::string_view text);

// Why the profile cannot hold `name` as a slot's recording, or "" when it can. The
// writer puts a name between double quotes and escapes nothing (the simulator reads the
// file too), so a double quote or a line break would end the name early and the profile
// would read back naming another recording.
std::string ProfileNameProblem(const std::string& name);

// The refusal of such a name for `slot`: "Sound 3 names the recording "my"snd.wav",
// which the profile cannot hold: ...". "" when the profile can hold it.
std::string UnstorableNameMessage(int slot, const std::string& name);

// The seven CR LF lines that WriteChassisProfile writes. Throws Failure
// (UnstorableNameMessage) for a name they cannot hold, so what is written reads back.
std::string FormatProfile(const SoundParamTable& params, const std::array<std::string, kSlotCount>& names);
inline std::string FormatProfile(const ChassisSetting& setting) {
  return FormatProfile(setting.SoundParams, setting.SoundFileNames);
}

// Reads the profile at `path` (ProfilePath of the current selection) into `setting`.
// A missing file is no failure: it warns and returns with `setting` as it was. A
// damaged one warns and ends the program, and so does one that cannot be read, whose
// warning says so and why, so nothing reaches a caller.
void ReadChassisProfile(const std::string& path, ChassisSetting& setting, Host& host);

// Writes `setting` to `path` (ProfilePath of the current selection). Throws Failure
// naming the file and the reason when it cannot be written.
void WriteChassisProfile(const std::string& path, const ChassisSetting& setting);

}  // namespace vornak
