#pragma once
#include <string>

#include "audio/recording_facts.h"

namespace vornak {

// Reads the recording at `path` once and measures it: its engine speed for an engine of
// `cylinders` (0: not known; the firing frequency alone) and its loudness as it loops,
// the recording check's own measure. Throws Failure naming the file when it cannot be read.
RecordingFacts AnalyseRecordingFile(const std::string& path, int cylinders);

}  // namespace vornak
