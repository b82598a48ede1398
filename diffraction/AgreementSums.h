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

// sum plus the sum over [first, end) of a[i] b[i], times weight[i] when
// weighted: one term of the normal equations of a least-squares scale fit.
template <bool kWeighted>
inline float AddProductTerms(const float* a, const float* b, const float* weight, long first, long end, float sum) {
  for (long i = first; i < end; ++i) {
    if constexpr (kWeighted) sum += weight[i] * a[i] * b[i];
    else sum += a[i] * b[i];
  }
  return sum;
}

// The same with the weighting chosen at run time.
inline float AddProductTerms(bool weighted, const float* a, const float* b, const float* weight, long first, long end,
                             float sum) {
  return weighted ? AddProductTerms<true>(a, b, weight, first, end, sum)
                  : AddProductTerms<false>(a, b, weight, first, end, sum);
}

} // namespace Marvane
