/*
 * Loads a recording into memory once and hands the same samples to the speed estimate and to the
 * loudness measure, so both results describe identical audio.
 */
#include "backends/recording_facts_file.h"

#include <climits>

#include "backends/wav_reader.h"
#include "backends/recording_file.h"
#include "backends/recording_prep_file.h"

namespace vornak {

RecordingFacts AnalyseRecordingFile(const std::string& path, int cylinders) {
  // As many frames as the sound bank loads.
  constexpr size_t kMaxFrames = INT_MAX / (2 * sizeof(float));
  const WavData wav = ReadWavFile(path, kMaxFrames);
  RecordingFacts facts;
  facts.speed = EstimateEngineSpeed(wav.samples, wav.channels, wav.sample_rate, cylinders);
  // Both measures take the unchanged samples, so their order is free.
  facts.lufs = LoopLoudness(wav.samples, wav.channels, wav.sample_rate);
  return facts;
}

}  // namespace vornak
