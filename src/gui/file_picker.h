#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "audio/sound_bank.h"
#include "loader/chassis_setting.h"
#include "platform/host.h"

namespace vornak {

struct PickerHooks {
  std::function<void(int16_t slot, const std::string& hint)> SetHint;  // the editor's CmdSound(slot) tooltip
  std::function<void()> ShowEditor;                                    // brings the hidden editor back
};

// Opens FilePickerWindow on `folder` (ending with a separator) to choose the recording
// of `slot`, whose name it writes into `setting`; not modal: returns at once.
void OpenFilePicker(ChassisSetting& setting, SoundBank& bank, Host& host, const std::string& folder, int16_t slot,
                    PickerHooks hooks);

}  // namespace vornak
