#pragma once
// What a recording says about the engine it holds: the firing frequency found in its
// periodicity and, given the engine's cylinder count, its speed. A value only: the
// estimate itself is made by `EstimateEngineSpeed`, and the Editor, the proposals and
// the command line all read this one shape.
#include <optional>
#include <vector>

namespace vornak {

// A four-stroke engine fires every cylinder once in two turns.
inline double FiringHzAtRpm(double rpm, int cylinders) { return rpm / 60.0 * cylinders / 2.0; }
inline double RpmAtFiringHz(double firing_hz, int cylinders) {
  return cylinders > 0 ? firing_hz * 120.0 / cylinders : 0.0;
}

struct EngineSpeedCandidate {
  double firing_hz = 0;
  double rpm = 0;         // 0 when the cylinder count is not known
  double strength = 0;    // 0..1, how much of the periodicity it explains
};

struct EngineSpeed {
  // Set only when one firing frequency stands out with confidence; unset for noise,
  // a sweep, silence, or when the candidates are too close to call.
  std::optional<double> firing_hz;
  std::optional<double> rpm;  // firing_hz at the cylinder count, when it is known
  double confidence = 0;      // 0..1
  // Two or more periodicities explain the recording about equally (half or double the
  // firing order, a one-cylinder thump under a faster buzz): `candidates` names them,
  // strongest first, and `firing_hz` stays unset.
  bool ambiguous = false;
  std::vector<EngineSpeedCandidate> candidates;
  // The engine cycle (two turns) in seconds, from firing_hz and the cylinder count.
  std::optional<double> CycleSeconds(int cylinders) const {
    if (!firing_hz || cylinders <= 0) return std::nullopt;
    return cylinders / *firing_hz;
  }
};

}  // namespace vornak
