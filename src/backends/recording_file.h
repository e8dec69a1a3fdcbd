#pragma once
#include <string>
#include <vector>

#include "audio/recording_check.h"

namespace vornak {

// Reads a recording as the sound bank would (libsndfile, mono or stereo) and checks it:
// its container and sample format, full scale at that format's own largest code, and its
// loudness. Throws Failure naming the file and the reason when it cannot be read.
RecordingCheck CheckRecordingFile(const std::string& path);

// The container, encoding and full scale of a libsndfile format (SF_FORMAT_*).
RecordingFormat RecordingFormatOf(int sndfile_format);

// EBU R128 integrated loudness in LUFS of `interleaved` (one or two channels) played as a
// loop, as the bank plays it: a mono recording on both outputs (dual mono), a loop
// shorter than the measure's blocks repeated until it fills them. -infinity for silence.
double LoopLoudness(const std::vector<float>& interleaved, int channels, int rate);

}  // namespace vornak
