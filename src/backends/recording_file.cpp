#include "backends/recording_file.h"

#include <climits>

#include "backends/openal_wav.h"

namespace vornak {

RecordingCheck CheckRecordingFile(const std::string& path) {
  // The bank's own limit: a recording it would refuse as too long is refused here too.
  constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));
  const WavData wav = ReadWavFile(path, kMaxFrames);
  return CheckRecording(wav.samples, wav.channels, wav.sample_rate);
}

}  // namespace vornak
