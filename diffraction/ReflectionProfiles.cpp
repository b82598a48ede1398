// Reflection profiles of PowderPatternDiffraction: the Gaussian and
// Lorentzian shapes, the profile table (one row per reflection, the profile
// at the grid points around the reflection, one or two tube lines) and the
// profiles summed over the pattern's integration intervals.
//
// The table is rebuilt only when the widths, the shape, the Bragg angles, the
// 2theta corrections, the radiation or the grid change; every change of the
// intensities (what an optimisation trial usually moves) reuses it.
#include <algorithm>
#include <cmath>
#include <string>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/MarvaneException.h"

namespace Marvane {

namespace {
constexpr float kTwoOverPi = 0.6366197723675814f;
constexpr float kLn2 = 0.6931471805599453f;
constexpr float kSqrtLn2OverPi = 0.4697186393498257f;  // sqrt(ln 2 / pi)

// Unit-area shapes of full width h at half maximum.
inline float Gaussian(float x, float h) {
  const float a = 2 * kSqrtLn2OverPi / h;
  return a * std::exp(-4 * kLn2 * x * x / (h * h));
}
inline float Lorentzian(float x, float h) { return kTwoOverPi / h / (1 + 4 * x * x / (h * h)); }

// The number of grid points that a double count stands for, kept in [lo, hi].
long ClampPoints(double count, long lo, long hi) {
  if (!(count >= lo)) return lo;  // also NaN
  if (count >= hi) return hi;
  return static_cast<long>(count);
}
} // namespace

ZynVector<float> GaussianProfile(const ZynVector<float>& x, float fwhm) {
  ZynVector<float> y(x.Size());
  for (long i = 0; i < x.Size(); ++i) y(i) = Gaussian(x(i), fwhm);
  return y;
}

ZynVector<float> LorentzianProfile(const ZynVector<float>& x, float fwhm) {
  ZynVector<float> y(x.Size());
  for (long i = 0; i < x.Size(); ++i) y(i) = Lorentzian(x(i), fwhm);
  return y;
}

namespace {
// Samples a unit-area shape at the distances x of the columns first ... last
// and scales the samples so that their sum times the step is 1: the line then
// carries exactly its share of the intensity whatever the sampling and the
// truncation. A line too narrow for any sample to register puts its whole
// area on the nearest point.
template <class Shape>
void SampleUnitArea(Shape shape, const float* x, long first, long last, float fwhm, float step, float* out) {
  double sum = 0;
  for (long k = first; k <= last; ++k) {
    out[k] = shape(x[k], fwhm);
    sum += out[k];
  }
  if (sum > 0 && std::isfinite(sum)) {
    const float scale = static_cast<float>(1 / (sum * step));
    for (long k = first; k <= last; ++k) out[k] *= scale;
    return;
  }
  long nearest = first;
  for (long k = first + 1; k <= last; ++k)
    if (std::fabs(x[k]) < std::fabs(x[nearest])) nearest = k;
  std::fill(out + first, out + last + 1, 0.f);
  out[nearest] = 1 / step;
}
} // namespace

void PowderPatternDiffraction::TabulateLine(long reflection, float fwhm, long firstColumn, long lastColumn,
                                            float distanceOffset, float weight) const {
  const long columns = 2 * mProfileHalfWidth + 1;
  const float step = mpParentPowderPattern->Get2ThetaStep();
  float* row = mReflectionProfile.Data() + reflection * columns;
  float* x = mProfileWork.data();
  float* gaussian = x + columns;
  float* lorentzian = gaussian + columns;
  const long first = std::max(0L, firstColumn), last = std::min(columns - 1, lastColumn);
  if (first > last) return;
  for (long k = first; k <= last; ++k) x[k] = float(k - mProfileHalfWidth) * step + distanceOffset;
  const long type = mOptionProfileType.GetChoice();
  float eta = 0;  // the Lorentzian share
  switch (type) {
    case kGaussian: break;
    case kLorentzian: eta = 1; break;
    case kPseudoVoigt:
      // eta follows the uncorrected 2theta and is not clamped to [0, 1].
      eta = mPseudoVoigtEta0 + mPseudoVoigtEta1 * 2 * mTheta(reflection);
      break;
    case 3: throw MarvaneException("PROFILE_PSEUDO_VOIGT_FINGER_COX_JEPHCOAT Not implemented");
    case 4: throw MarvaneException("PEARSON_VII Not implemented yet");
    default:
      throw MarvaneException("PowderPatternDiffraction::UpdateReflectionProfiles(): unknown profile type " +
                             std::to_string(type));
  }
  // Each shape is brought to unit area on its own, so the pseudo-Voigt stays
  // the eta-weighted mean of the two.
  if (type != kLorentzian) SampleUnitArea(Gaussian, x, first, last, fwhm, step, gaussian);
  if (type != kGaussian) SampleUnitArea(Lorentzian, x, first, last, fwhm, step, lorentzian);
  if (type == kGaussian)
    for (long k = first; k <= last; ++k) row[k] += weight * gaussian[k];
  else if (type == kLorentzian)
    for (long k = first; k <= last; ++k) row[k] += weight * lorentzian[k];
  else
    for (long k = first; k <= last; ++k) row[k] += weight * ((1 - eta) * gaussian[k] + eta * lorentzian[k]);
}

void PowderPatternDiffraction::UpdateReflectionProfiles() const {
  if (mpParentPowderPattern == nullptr)
    throw MarvaneException("PowderPatternDiffraction::UpdateReflectionProfiles(): the crystalline phase " +
                           GetName() + " does not belong to a powder pattern yet");
  CalcSinThetaLambda();
  const PowderPattern& pattern = *mpParentPowderPattern;
  const Radiation& radiation = pattern.GetRadiation();
  const long spectrum = radiation.GetSpectrumType();
  const float deltaLambda = radiation.GetTubeDeltaLambda();
  const float ratio = radiation.GetTubeAlpha2Alpha1Ratio();
  const long points = static_cast<long>(pattern.GetPointCount());
  const bool approximated = IsUsingApproximations();
  if (mProfileClock > mProfileParametersClock && mProfileClock > mOptionProfileType.GetClock() &&
      mProfileClock > mBraggAngleClock && mProfileClock > radiation.GetWavelengthClock() &&
      mProfileClock > radiation.GetMasterClock() && mProfileClock > pattern.Get2ThetaCorrClock() &&
      mProfileClock > pattern.Get2ThetaRangeClock() && mProfileClock > mHKLClock && spectrum == mProfileSpectrum &&
      points == mProfilePointCount && approximated == mProfileApproximated &&
      (spectrum != Radiation::kXRayTube ||
       (deltaLambda == mProfileDeltaLambda && ratio == mProfileAlpha2Alpha1Ratio)) &&
      mReflectionProfile.RowCount() == mReflectionCount)
    return;

  // What cannot be tabulated is refused before anything changes.
  if (spectrum != Radiation::kMonochromatic && spectrum != Radiation::kXRayTube)
    throw MarvaneException(
        "PowderPatternDiffraction::PrepareIntegratedProfile():Radiation must be either monochromatic or from an "
        "X-Ray Tube !!");
  const bool tube = spectrum == Radiation::kXRayTube;
  if (tube && !(ratio >= 0 && std::isfinite(ratio) && std::isfinite(deltaLambda)))
    throw MarvaneException("PowderPatternDiffraction::UpdateReflectionProfiles(): the X-ray tube of " + GetName() +
                           " has an alpha2/alpha1 ratio or line separation that is not usable");
  const float twoThetaMin = pattern.Get2ThetaMin();
  const float step = pattern.Get2ThetaStep();
  const float lambda = radiation.GetWavelength()(0);
  const bool hasGrid = points > 0 && step > 0 && std::isfinite(step);

  // The lines: their wavelength relative to the tabulated (mean) one, and
  // their share of the intensity (the mean is the weighted mean of the two).
  const int lines = tube ? 2 : 1;
  double relativeWavelength[2] = {1, 1};
  float weight[2] = {1, 0};
  if (tube) {
    relativeWavelength[0] = 1 - double(deltaLambda) * ratio / ((ratio + 1.0) * lambda);
    weight[0] = 1 / (ratio + 1);
    relativeWavelength[1] = 1 + double(deltaLambda) / ((ratio + 1.0) * lambda);
    weight[1] = ratio / (ratio + 1);
  }

  // The window of a line: the columns within a half-width of the grid point
  // at or below its centre, as the common row of a monochromatic line. The
  // half-width (points) is the common one that the end of the grid sets (the
  // profile extent times the FWHM there, halved with approximations), or the
  // line's own where it is wider (V < 0 makes the low angles wider): narrow
  // lines keep their tails over the whole common half-width. A line whose
  // half-width rounds to no point is sampled at the two points around it.
  const double extent = approximated ? 0.5 * mProfileHalfWidthFactor : mProfileHalfWidthFactor;
  const long commonWindow =
      hasGrid ? ClampPoints(extent * GetFWHM((float(points) * step + twoThetaMin) / 2) / step, 0, points) : 0;

  // Every reflection's grid point and window, every line's corrected centre
  // from Bragg's law at its own wavelength (NaN for a line whose wavelength
  // no longer diffracts: sin(theta) > 1) and its grid point, and the
  // half-width of the rows: enough for the window of every line.
  mLineCentre.resize(static_cast<size_t>(lines * mReflectionCount));
  mLineGridOffset.resize(static_cast<size_t>(lines * mReflectionCount));
  mProfileRowShapes.resize(static_cast<size_t>(mReflectionCount));
  mProfileCentre.Resize(mReflectionCount);
  long halfWidthPoints = 1;
  if (hasGrid) {
    long widest = 0;
    for (long i = 0; i < mReflectionCount; ++i) {
      const float theta = mTheta(i);
      const float fwhm = GetFWHM(theta);
      const float centre = pattern.Get2ThetaCorr(2 * theta);
      const long k = pattern.Get2ThetaCorrPointIndex(2 * theta);
      mProfileCentre(i) = k;
      const long window = std::max(commonWindow, ClampPoints(extent * fwhm / step, 0, points));
      mProfileRowShapes[static_cast<size_t>(i)] = {fwhm, centre, window};
      for (int line = 0; line < lines; ++line) {
        const double sine = relativeWavelength[line] * std::sin(double(theta));
        const float lineCentre = lines == 1 ? centre
                                 : sine <= 1 ? pattern.Get2ThetaCorr(static_cast<float>(2 * std::asin(sine)))
                                             : std::nanf("");
        const size_t at = static_cast<size_t>(line * mReflectionCount + i);
        mLineCentre[at] = lineCentre;
        if (std::isnan(lineCentre)) continue;
        // The line's grid point, found as the reflection's (truncated toward
        // zero), in points from the reflection's; the same with one line.
        const long offset =
            lines == 1 ? 0
                       : ClampPoints(std::trunc(double((lineCentre - twoThetaMin) / step)) - double(k), -points, points);
        mLineGridOffset[at] = offset;
        widest = std::max({widest, std::abs(offset) + window, std::abs(offset + 1)});
      }
    }
    halfWidthPoints = std::max(1L, std::min(widest, points));
  }
  mProfileHalfWidth = halfWidthPoints;
  const long columns = 2 * halfWidthPoints + 1;
  mReflectionProfile.Resize(mReflectionCount, columns);
  mReflectionProfile = 0.f;
  mProfileWork.resize(static_cast<size_t>(3 * columns));
  mProfileSpectrum = spectrum;
  mProfileDeltaLambda = deltaLambda;
  mProfileAlpha2Alpha1Ratio = ratio;
  mProfilePointCount = points;
  mProfileApproximated = approximated;
  if (!hasGrid) {
    // No grid yet: nothing can be drawn, every row stays empty.
    mReflectionLabels.clear();
    mProfileCentre = 0L;
    mProfileClock.Tick();
    return;
  }

  UpdateReflectionLabels();
  for (long i = 0; i < mReflectionCount; ++i) {
    const ProfileRowShape& shape = mProfileRowShapes[static_cast<size_t>(i)];
    const float fwhm = shape.fwhm;
    const long k = mProfileCentre(i);
    const long window = shape.window;
    const float gridPoint = float(k) * step + twoThetaMin;
    for (int line = 0; line < lines; ++line) {
      const size_t at = static_cast<size_t>(line * mReflectionCount + i);
      const float lineCentre = mLineCentre[at];
      if (std::isnan(lineCentre)) continue;
      const long column = halfWidthPoints + mLineGridOffset[at];
      TabulateLine(i, fwhm, column - window, column + std::max(window, 1L), gridPoint - lineCentre, weight[line]);
    }
  }
  mProfileClock.Tick();
}

void PowderPatternDiffraction::UpdateReflectionLabels() const {
  const size_t count = static_cast<size_t>(mReflectionCount);
  if (!(mReflectionLabelTextClock > mHKLClock) || mReflectionLabels.size() != count) {
    mReflectionLabels.clear();
    mReflectionLabels.reserve(count);
    for (long i = 0; i < mReflectionCount; ++i)
      mReflectionLabels.emplace_back(0.f, std::to_string(mIntH(i)) + " " + std::to_string(mIntK(i)) + " " +
                                              std::to_string(mIntL(i)));
    mReflectionLabelTextClock.Tick();
  }
  for (size_t i = 0; i < count; ++i) mReflectionLabels[i].first = mProfileRowShapes[i].centre;
}

void PowderPatternDiffraction::UpdateIntegratedProfiles() const {
  UpdateReflectionProfiles();
  const PowderPattern& pattern = *mpParentPowderPattern;
  const ZynVector<long>& first = pattern.GetIntegrationIntervalFirst();
  const ZynVector<long>& last = pattern.GetIntegrationIntervalLast();
  const long n = std::min(CountReflectionsBelowMaxSinThetaOvLambda(), mReflectionCount);
  if (mIntegratedProfileClock > mProfileClock && mIntegratedProfileClock > pattern.GetIntegrationIntervalClock() &&
      mIntegratedProfileClock > mReflectionCountBelowLimitClock && GetIntegratedProfileCount() == n)
    return;
  const long intervals = std::min(first.Size(), last.Size());
  const long halfWidth = mProfileHalfWidth;
  const long columns = 2 * halfWidth + 1;
  mIntegratedProfileFirst.assign(static_cast<size_t>(n), intervals);
  mIntegratedProfileOffset.assign(static_cast<size_t>(n), 0);
  mIntegratedProfileCount.assign(static_cast<size_t>(n), 0);
  mIntegratedProfileValues.clear();
  const long* lastPoint = last.Data();
  for (long i = 0; i < n; ++i) {
    const long rowFirst = mProfileCentre(i) - halfWidth;
    const long rowLast = mProfileCentre(i) + halfWidth;
    const float* row = mReflectionProfile.Data() + i * columns;
    mIntegratedProfileOffset[i] = static_cast<long>(mIntegratedProfileValues.size());
    // The intervals are sorted and disjoint: start at the first that ends at or after rowFirst.
    long j = static_cast<long>(std::lower_bound(lastPoint, lastPoint + intervals, rowFirst) - lastPoint);
    for (; j < intervals && first(j) <= rowLast; ++j) {
      const long lo = std::max(first(j), rowFirst);
      const long hi = std::min(rowLast, last(j));
      if (hi < lo) continue;
      float sum = 0;
      for (long p = lo; p <= hi; ++p) sum += row[p - rowFirst];
      if (mIntegratedProfileCount[i] == 0) mIntegratedProfileFirst[i] = j;
      mIntegratedProfileValues.push_back(sum);
      ++mIntegratedProfileCount[i];
    }
  }
  mIntegratedProfileClock.Tick();
}

PowderPatternDiffraction::IntegratedProfile PowderPatternDiffraction::GetIntegratedProfile(long i) const {
  return IntegratedProfile{mIntegratedProfileFirst[i], mIntegratedProfileCount[i],
                           mIntegratedProfileValues.data() + mIntegratedProfileOffset[i]};
}

} // namespace Marvane
