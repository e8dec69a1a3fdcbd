#pragma once
#include <string>

#include "audio/recording_check.h"

namespace vornak {

// Reads a recording as the sound bank would (libsndfile, mono or stereo) and checks it.
// Throws Failure naming the file and the reason when it cannot be read.
RecordingCheck CheckRecordingFile(const std::string& path);

}  // namespace vornak
