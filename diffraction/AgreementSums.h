// The sums behind the agreement factors and the scale fits of observed and
// calculated intensities, shared by the powder pattern and the single-crystal
// data. Each term is weighted (weight[i] times the term) or not; the sums run
// in index order, so a pattern summed range by range gets the same floats as
// one summed in one go.
#pragma once

#include <cmath>

namespace Marvane {

// The sums of (calc - obs)^2 and of obs^2.
struct AgreementSums {
  float difference = 0;
  float observed = 0;
  // R (or Rw) = sqrt(difference / observed); 0 when nothing was observed.
  float Factor() const { return observed > 0 ? std::sqrt(difference / observed) : 0.f; }
};

template <bool kWeighted>
inline void AddAgreementTerms(const float* calc, const float* obs, const float* weight, long first, long end,
                              AgreementSums& sums) {
  float difference = sums.difference, observed = sums.observed;
  for (long i = first; i < end; ++i) {
    const float d = calc[i] - obs[i];
    if constexpr (kWeighted) {
      difference += weight[i] * d * d;
      observed += weight[i] * obs[i] * obs[i];
    } else {
      difference += d * d;
      observed += obs[i] * obs[i];
    }
  }
  sums.difference = difference;
  sums.observed = observed;
}

} // namespace Marvane
