// One optimiser trial of a powder pattern: a component changes, then the cost
// is evaluated (scale fit included), in full-profile and integrated mode.
#include <benchmark/benchmark.h>

#include <cmath>

#include "diffraction/PowderPattern.h"
#include "refobj/MarvaneException.h"

namespace {
using namespace Marvane;

// A phase of evenly spaced Gaussian peaks whose height changes on request.
class PeakComponent : public PowderPatternComponent {
public:
  PeakComponent(long points, long peaks) : mPoints(points) {
    mIsScalable = true;
    // Lets a tick of mInputClock reach the master clock, which both calculation methods compare
    // with the clocks of their results.
    GetMasterClock().AddChild(mInputClock);
    mFirst.Resize(peaks);
    mLast.Resize(peaks);
    for (long k = 0; k < peaks; ++k) {
      // Multiplying before dividing keeps the integer centres evenly spread: 10000 points and 200
      // peaks give 49, 99, 149 and so on up to 9950. Windows reach 15 points either way, so the
      // first covers 34 to 64 and the last ends at 9965. Peaks packed much closer would push a
      // window outside the pattern.
      const long centre = (k + 1) * points / (peaks + 1);
      mFirst(k) = centre - 15;
      mLast(k) = centre + 15;
    }
  }
  void Change() {
    mHeight += 0.001f;
    // Without this tick CalcPowderPattern() would return early with the old heights, and the trial
    // would time little more than clock comparisons.
    mInputClock.Tick();
  }
  bool HasPowderPatternCalcVariance() const override { return false; }
  void CalcPowderPattern() const override {
    if (mCalculatedPatternClock > GetMasterClock()) return;
    mPowderPatternCalc.Resize(mPoints);
    mPowderPatternCalc = 0.f;
    for (long k = 0; k < mFirst.Size(); ++k)
      for (long i = mFirst(k); i <= mLast(k); ++i) {
        // mFirst(k) + 15 recovers the centre and x counts in units of 5 points, so a window stops
        // at x = -3 and x = 3, where exp(-9) leaves about 0.0001 of the height.
        const float x = float(i - (mFirst(k) + 15)) / 5;
        mPowderPatternCalc(i) += mHeight * std::exp(-x * x);
      }
    mCalculatedPatternClock.Tick();
  }
  void CalcPowderPatternIntegrated() const override {
    if (mIntegratedPatternClock > GetMasterClock()) return;
    // The sums below read mPowderPatternCalc, so the full profile must be current first.
    CalcPowderPattern();
    const ZynVector<long>& first = GetParentPowderPattern()->GetIntegrationIntervalFirst();
    const ZynVector<long>& last = GetParentPowderPattern()->GetIntegrationIntervalLast();
    mPowderPatternIntegratedCalc.Resize(first.Size());
    for (long l = 0; l < first.Size(); ++l) {
      float sum = 0;
      // The last point of an interval is included.
      for (long i = first(l); i <= last(l); ++i) sum += mPowderPatternCalc(i);
      mPowderPatternIntegratedCalc(l) = sum;
    }
    mIntegratedPatternClock.Tick();
  }
  void GetReflectionPointLimits(const ZynVector<long>*& first, const ZynVector<long>*& last) const override {
    first = &mFirst;
    last = &mLast;
  }
  void SetMaxSinThetaOvLambda(float) override {}
  void PrepareForOptimization() override {}

private:
  long mPoints;
  float mHeight = 1;
  ZynVector<long> mFirst;
  ZynVector<long> mLast;
  RefinableObjClock mInputClock;
};

void Quiet(const std::string&) {}
} // namespace

static void BM_PowderPatternTrial(benchmark::State& state) {
  const long points = 10000;
  gUserMessageHook = &Quiet;
  PowderPattern pattern;
  pattern.Set2ThetaRange(0.1f, 0.0002f, points);
  ZynVector<float> obs(points);
  for (long i = 0; i < points; ++i) obs(i) = 100 + 50 * std::sin(i * 0.01f) * std::sin(i * 0.01f);
  pattern.SetPowderPatternObs(obs);
  pattern.GetIntegratedProfilesOption().SetChoice(state.range(0));
  auto* phase = new PeakComponent(points, 200);
  pattern.AddPowderPatternComponent(*phase);
  for (auto _ : state) {
    // Needed in every pass: an unchanged phase would leave its cached pattern valid.
    phase->Change();
    benchmark::DoNotOptimize(pattern.EvalLogLikelihood());
  }
  state.SetLabel(state.range(0) == 0 ? "integrated" : "full profile");
}
BENCHMARK(BM_PowderPatternTrial)->Arg(0)->Arg(1);
