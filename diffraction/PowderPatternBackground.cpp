/*
 * Computes the smooth background under a powder pattern by interpolating a few user-given points
 * onto the 2theta grid of the parent pattern. Points enter through SetInterpPoints, directly or
 * after ImportUserBackground has parsed a text file, and are stored in ascending 2theta with one
 * refinable parameter bound to each intensity. The calculations are lazy: the integrated pattern
 * first asks for the point-by-point one, and each compares its own clock with those of its inputs
 * before doing any work. A parent pattern has to be set before they produce anything.
 */
#include "diffraction/PowderPatternBackground.h"

#include <cmath>
#include <fstream>
#include <numeric>
#include <vector>

#include "diffraction/DiffractionParTypes.h"
#include "diffraction/PowderPattern.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

namespace {
const std::string& InterpolationOptionName() {
  static const std::string name("Interpolation Model");
  return name;
}
const std::string* InterpolationChoices() {
  static const std::string names[] = {"Linear", "Spline"};
  return names;
}
} // namespace

PowderPatternBackground::PowderPatternBackground() {
  // Makes a change of a point count as a change of the whole object, so results cached against the
  // master clock are seen as outdated.
  GetMasterClock().AddChild(mInterpolationPointsClock);
  InitOptions();
}

PowderPatternBackground::~PowderPatternBackground() = default;

const std::string& PowderPatternBackground::GetClassName() const {
  static const std::string name("PowderPatternBackground");
  return name;
}

void PowderPatternBackground::InitOptions() {
  // The order of the names has to match kLinear = 0 and kSpline = 1, because CalcPowderPattern
  // switches on the choice index. Both pointers refer to function-local statics, which outlive the
  // option.
  mInterpolationModel.Init(2, &InterpolationOptionName(), InterpolationChoices());
  AddOption(&mInterpolationModel);
  mInterpolationModel.SetChoice(kSpline);
}

void PowderPatternBackground::InitRefParList() {
  ClearParList();
  for (long i = 0; i < mPointCount; ++i) {
    // The parameter works directly on the element of mIntensity through this pointer, so the list
    // has to be rebuilt whenever that vector is replaced or resized.
    RefinablePar par("Background_Point_" + std::to_string(i), mIntensity.Data() + i, 0, 1000, gParTypeBackground,
                     1, false, true, true, false, 1, 1);
    par.SetDerivativeStep(0.001f);
    par.AttachClock(mInterpolationPointsClock);
    AddPar(par);
  }
}

namespace {
// The points in ascending 2theta; an empty text, or what makes them unusable.
std::string SortPoints(const ZynVector<float>& twoTheta, const ZynVector<float>& intensity, ZynVector<float>& position,
                       ZynVector<float>& value) {
  const long n = twoTheta.Size();
  std::vector<long> order(n);
  // Sorts indices instead of values, so each intensity follows its 2theta and an error can name
  // the point by its zero-based place in the input. For 2theta {0.3, 0.1, 0.2} the order becomes
  // {1, 2, 0}.
  std::iota(order.begin(), order.end(), 0L);
  std::stable_sort(order.begin(), order.end(), [&twoTheta](long a, long b) { return twoTheta(a) < twoTheta(b); });
  position.Resize(n);
  value.Resize(n);
  for (long i = 0; i < n; ++i) {
    position(i) = twoTheta(order[i]);
    value(i) = intensity(order[i]);
    if (!std::isfinite(position(i)) || !std::isfinite(value(i)))
      return "point " + std::to_string(order[i]) + " is not a finite number";
    // Equal positions are neighbours after the sort, so comparing with the previous point finds
    // them. They would give a segment of zero width, by which CalcLinear divides.
    if (i > 0 && position(i) == position(i - 1)) return "two points at the same 2theta";
  }
  return "";
}
} // namespace

void PowderPatternBackground::SetInterpPoints(ZynVector<float> tth, ZynVector<float> intensity) {
  if (tth.Size() != intensity.Size() || tth.Size() < 2) {
    throw MarvaneException(
        "PowderPatternBackground::SetInterpPoints() : number of points differ or less than 2 points !");
  }
  // The interpolation walks the points in ascending 2theta.
  ZynVector<float> position, value;
  // Sorting into local vectors lets the checks throw before a member has changed.
  const std::string problem = SortPoints(tth, intensity, position, value);
  if (!problem.empty()) throw MarvaneException("PowderPatternBackground::SetInterpPoints() : " + problem);
  mPosition = position;
  mIntensity = value;
  mPointCount = position.Size();
  // Has to follow the three assignments: it reads mPointCount and takes addresses inside the new
  // mIntensity.
  InitRefParList();
  mInterpolationPointsClock.Tick();
  UpdateDisplay();
}

void PowderPatternBackground::ImportUserBackground(const std::string& fileName) {
  const std::string reader = "PowderPatternBackground::ImportUserBackground() : ";
  std::ifstream in(fileName.c_str());
  if (!in) throw MarvaneException(reader + "Error opening file for input:" + fileName);
  std::vector<float> tth, intensity;
  for (;;) {
    in >> std::ws;
    // Skipping white space first makes a trailing newline end the loop normally instead of looking
    // like a failed read.
    if (in.eof()) break;
    float t = 0;
    float y = 0;
    if (!(in >> t) || !(in >> y)) {
      // A failed read at the end of the file means the pair is incomplete, as in "10 5 20";
      // elsewhere the token itself could not be read.
      const std::string what = in.eof() ? "a 2theta without intensity" : "a value that is not a number";
      throw MarvaneException(reader + what + " after " + std::to_string(tth.size()) + " points, in file:" +
                             fileName);
    }
    // Degrees to radians: 90 in the file is stored as about 1.5708.
    tth.push_back(static_cast<float>(t * 0.017453292519943295));
    intensity.push_back(y);
  }
  if (tth.size() < 2)
    throw MarvaneException(reader + "fewer than 2 points (" + std::to_string(tth.size()) + "), in file:" + fileName);
  ZynVector<float> positions(static_cast<long>(tth.size())), values(static_cast<long>(tth.size()));
  for (long i = 0; i < positions.Size(); ++i) {
    positions(i) = tth[i];
    values(i) = intensity[i];
  }
  ZynVector<float> sortedPositions, sortedValues;
  // SetInterpPoints repeats this check, but its message could not name the file.
  const std::string problem = SortPoints(positions, values, sortedPositions, sortedValues);
  if (!problem.empty()) throw MarvaneException(reader + problem + ", in file:" + fileName);
  SetInterpPoints(sortedPositions, sortedValues);
  InformUser("Imported " + std::to_string(mPointCount) + " background points");
}

void PowderPatternBackground::CalcLinear() const {
  const PowderPattern& pattern = *mpParentPowderPattern;
  const long count = static_cast<long>(pattern.GetPointCount());
  const float step = pattern.Get2ThetaStep();
  mPowderPatternCalc.Resize(count);
  float* calc = mPowderPatternCalc.Data();
  if (mPointCount == 0) {
    for (long i = 0; i < count; ++i) calc[i] = 0;
    return;
  }
  if (mPointCount == 1) {
    for (long i = 0; i < count; ++i) calc[i] = mIntensity(0);
    return;
  }
  float x1 = mPosition(0), y1 = mIntensity(0);
  float x2 = mPosition(1), y2 = mIntensity(1);
  long k = 1;
  float t = pattern.Get2ThetaMin();
  for (long i = 0; i < count; ++i) {
    // Points closer than the grid step: move on as many segments as needed.
    while (t >= x2 && k < mPointCount - 1) {
      x1 = x2;
      y1 = y2;
      ++k;
      x2 = mPosition(k);
      y2 = mIntensity(k);
    }
    // Weights each end by the distance to the other. Between (0.2, 20) and (0.3, 40), t = 0.25
    // gives (0.05 * 20 + 0.05 * 40) / 0.1 = 30.
    calc[i] = ((x2 - t) * y1 + (t - x1) * y2) / (x2 - x1);
    t += step;
  }
}

void PowderPatternBackground::CalcSpline() const {
  const PowderPattern& pattern = *mpParentPowderPattern;
  const long count = static_cast<long>(pattern.GetPointCount());
  const float first = pattern.Get2ThetaMin();
  const float step = pattern.Get2ThetaStep();
  mPowderPatternCalc.Resize(count);
  const CubicSpline spline(mPosition, mIntensity);
  for (long i = 0; i < count; ++i) mPowderPatternCalc(i) = spline.ValueAt(static_cast<float>(i) * step + first);
}

void PowderPatternBackground::CalcPowderPattern() const {
  if (mCalculatedPatternClock > GetMasterClock()) return;
  if (mpParentPowderPattern == nullptr) return;
  // The master clock also ticks for changes that do not affect these values, such as a new
  // sin(theta)/lambda limit. Leaving the clock alone then keeps the integrated pattern valid too.
  if (mCalculatedPatternClock > mInterpolationPointsClock &&
      mCalculatedPatternClock > mpParentPowderPattern->Get2ThetaRangeClock() &&
      mCalculatedPatternClock > mInterpolationModel.GetClock())
    return;
  switch (mInterpolationModel.GetChoice()) {
    case kLinear: CalcLinear(); break;
    case kSpline: CalcSpline(); break;
    default: break;
  }
  mCalculatedPatternClock.Tick();
}

void PowderPatternBackground::CalcPowderPatternIntegrated() const {
  if (mIntegratedPatternClock > GetMasterClock()) return;
  if (mpParentPowderPattern == nullptr) return;
  // Brings mCalculatedPatternClock up to date before it is compared below.
  CalcPowderPattern();
  const PowderPattern& pattern = *mpParentPowderPattern;
  if (mIntegratedPatternClock > mCalculatedPatternClock &&
      mIntegratedPatternClock > pattern.GetIntegrationIntervalClock())
    return;
  const ZynVector<long>& first = pattern.GetIntegrationIntervalFirst();
  const ZynVector<long>& last = pattern.GetIntegrationIntervalLast();
  const long m = first.Size();
  mPowderPatternIntegratedCalc.Resize(m);
  const long count = mPowderPatternCalc.Size();
  const float* calc = mPowderPatternCalc.Data();
  for (long l = 0; l < m; ++l) {
    float sum = 0;
    // Both ends of an interval are included, and the part beyond the grid is dropped: with first
    // 3, last 5 and 5 grid points, points 3 and 4 are summed.
    for (long i = first(l); i <= last(l) && i < count; ++i) sum += calc[i];
    mPowderPatternIntegratedCalc(l) = sum;
  }
  mIntegratedPatternClock.Tick();
}

void PowderPatternBackground::GetReflectionPointLimits(const ZynVector<long>*& first,
                                                       const ZynVector<long>*& last) const {
  first = nullptr;
  last = nullptr;
}

void PowderPatternBackground::SetMaxSinThetaOvLambda(float max) {
  mMaxSinThetaOvLambda = max;
  GetMasterClock().Tick();
}

void PowderPatternBackground::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                              unsigned int& nextGroup) const {
  AssignOwnParsToOneGroup(list, groupIndex, nextGroup);
}

GuiTwin* PowderPatternBackground::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<PowderPatternBackground>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
