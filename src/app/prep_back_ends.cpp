/*
 * Wraps the file-based recording functions as the callables of one PrepBackEnds value. Tune and
 * Loop each pass on an output name derived from the source path, then return the made file's bare
 * name with a sentence describing the result. The lambdas capture nothing, so the value can
 * outlive this call.
 */
#include "app/prep_back_ends.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "backends/recording_facts_file.h"
#include "backends/recording_prep_file.h"
#include "loader/car_engine.h"

namespace vornak {
namespace {

// Cuts after the last slash or backslash, so "a/b\c.wav" gives "c.wav"; a path ending in a
// separator gives an empty name.
std::string BareName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PrepBackEnds ProgramPrepBackEnds() {
  PrepBackEnds prep;
  prep.Analyse = [](const std::string& path, int cylinders) { return AnalyseRecordingFile(path, cylinders); };
  prep.ReadCylinders = [](const std::string& sound_dir) { return ReadCylinderCount(sound_dir); };
  prep.WriteCylinders = [](const std::string& sound_dir, int cylinders) { WriteCylinderCount(sound_dir, cylinders); };
  prep.Tune = [](const std::string& path, int cylinders) {
    const TunedRecording made = TuneRecordingFile(path, TunedFileName(path), cylinders);
    // Rounding is for the sentence only: 2999.6 reads as 3000 rpm.
    return PreparedRecording{BareName(made.out_path), "Tuned for " + std::to_string(std::lround(made.rpm)) +
                                                          " rpm: resampled from " + std::to_string(made.from_rate) +
                                                          " Hz to " + std::to_string(made.to_rate) + " Hz, written as " +
                                                          BareName(made.out_path) + "."};
  };
  prep.Loop = [](const std::string& path, int cylinders) {
    const LoopedRecording made = LoopRecordingFile(path, LoopFileName(path), cylinders);
    char seconds[32];
    // Three decimals keep short loops readable: 0.48 reads "0.480".
    std::snprintf(seconds, sizeof seconds, "%.3f", made.Seconds());
    return PreparedRecording{BareName(made.out_path), "A loop of " + std::to_string(made.cycles) +
                                                          " engine cycles (" + seconds + " s), written as " +
                                                          BareName(made.out_path) + "."};
  };
  return prep;
}

}  // namespace vornak
