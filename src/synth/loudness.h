// Loudness as listeners (and streaming services) measure it: K-weighted, gated integrated
// loudness in LUFS (ITU-R BS.1770), over a whole render or a part of it, and the sample
// peak. The master bus uses it to bring the song to its target loudness; the renderer
// reports it per section.
#pragma once

#include <cstddef>
#include <vector>

namespace halvik::synth {

constexpr int kLoudnessStep = 4410;  // frames in 100 ms

class LoudnessProfile {
 public:
  // Measures a stereo signal.
  LoudnessProfile(const float* left, const float* right, size_t frames);
  // The mean-square energies of the 100 ms steps (see LoudnessMeter).
  explicit LoudnessProfile(std::vector<double> stepEnergies);
  // Gated integrated loudness in LUFS of the 100 ms steps [firstStep, endStep); -70 or
  // below means silence.
  double integrated(size_t firstStep = 0, size_t endStep = size_t(-1)) const;
  // The loudest short-term (3 s) loudness in LUFS within the steps.
  double maxShortTerm(size_t firstStep = 0, size_t endStep = size_t(-1)) const;
  size_t steps() const { return energy_.size(); }

 private:
  // The mean square of the K-weighted channels, summed, of each 100 ms step.
  std::vector<double> energy_;
};

// Measures a signal handed over in pieces of any length.
class LoudnessMeter {
 public:
  LoudnessMeter();
  void add(const float* left, const float* right, size_t frames);
  // The whole 100 ms steps so far.
  LoudnessProfile profile() const { return LoudnessProfile(energy_); }

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double process(double x) {
      const double y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
  };
  Biquad shelf_[2], pass_[2];
  double stepSum_ = 0.0;
  size_t stepFill_ = 0;
  std::vector<double> energy_;
};

// Loudness in LUFS of a mean-square energy sum.
double loudnessOfEnergy(double energy);

}  // namespace halvik::synth
