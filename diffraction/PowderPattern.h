// PowderPattern: one observed powder diagram and its model.
//
// The observed intensities lie on an equally spaced 2theta grid, with sigmas
// and weights. The calculated pattern is the sum of the components: scalable
// ones (crystalline phases) times a fitted scale factor, the others (the
// background) unscaled. Three refinable 2theta corrections shift the
// reflections, excluded regions take points out of every statistic, and a
// sin(theta)/lambda limit cuts the grid. The cost is chi-squared, computed on
// every point or on sums over integration intervals around the reflections
// ("Use Integrated Profiles"), after a linear least-squares fit of the scale
// factors, plus the weight term 1/2 sum(-ln w).
//
// Results are cached behind clocks; the calculation operations are const and
// update the caches in place.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diffraction/PowderPatternComponent.h"
#include "diffraction/Radiation.h"
#include "refobj/ObjRegistry.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class PowderPattern : public RefinableObj {
public:
  // The scale-factor table has this many entries: a pattern holds at most 20 components.
  static constexpr long kMaxComponentCount = 20;

  PowderPattern();
  // Deletes the components.
  ~PowderPattern() override;
  const std::string& GetClassName() const override;

  // ---- optimiser interface
  // Prepares the components and fits the scale factors of the current mode.
  void EnterOptimization(bool allowApproximations = false, bool second = false) override;
  void RandomMove(float amplitude, const RefParType* type = gParTypeRoot) override;
  // GetChi2() + the weight term.
  float EvalLogLikelihood() const override;
  long GetLSQFunctionCount() const override;
  const ZynVector<float>& GetLSQCalc(long n) const override;
  const ZynVector<float>& GetLSQObs(long n) const override;
  const ZynVector<float>& GetLSQWeight(long n) const override;
  // One group for the scale factors, one for the 2theta corrections.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;
  // Hands the sin(theta)/lambda limit to every component and prepares it.
  void PrepareForOptimization() override;
  GuiTwin* WXCreate(wxWindow* parent) override;
  // Stores the limit; the points used follow at the next calculation.
  virtual void SetMaxSinThetaOvLambda(float max);
  float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }
  // Builds the options and the three 2theta-correction parameters (those that
  // do not exist yet).
  virtual void InitRefParList();
  virtual void InitOptions();

  // ---- components
  // Takes the component over (deleted with the pattern). Adding a component
  // already in the pattern does nothing; a 21st component is refused with
  // MarvaneException and stays the caller's.
  void AddPowderPatternComponent(PowderPatternComponent& component);
  long GetComponentCount() const { return mComponents.GetCount(); }
  PowderPatternComponent& GetComponent(long i) { return mComponents.Get(i); }
  const PowderPatternComponent& GetComponent(long i) const { return mComponents.Get(i); }
  const ObjRegistry<PowderPatternComponent>& GetComponentRegistry() const { return mComponents; }
  // Scale factor i belongs to component i.
  float GetScaleFactor(long i) const { return mScaleFactor(i); }
  // Sets scale factor i (no bounds beyond the table) and ticks the scale-factor clock.
  void SetScaleFactor(long i, float scale);
  const RefinableObjClock& GetClockScaleFactor() const { return mScaleFactorClock; }

  // ---- grid, 2theta corrections and radiation (angles in radians)
  // Stores the grid and ticks the grid clock; the observed data are not touched.
  void Set2ThetaRange(float twoThetaMin, float step, unsigned long pointCount);
  unsigned long GetPointCount() const { return mPointCount; }
  float Get2ThetaMin() const { return m2ThetaMin; }
  float Get2ThetaStep() const { return m2ThetaStep; }
  // One step beyond the last point.
  float Get2ThetaMax() const;
  RefinableObjClock& Get2ThetaRangeClock() { return mGridClock; }
  const RefinableObjClock& Get2ThetaRangeClock() const { return mGridClock; }
  RefinableObjClock& Get2ThetaCorrClock() { return m2ThetaCorrectionsClock; }
  const RefinableObjClock& Get2ThetaCorrClock() const { return m2ThetaCorrectionsClock; }
  // 2theta + zero shift + displacement/cos(2theta/2) + transparency*sin(2theta).
  float Get2ThetaCorr(float twoTheta) const;
  // Grid index of the corrected 2theta, truncated toward zero.
  long Get2ThetaCorrPointIndex(float twoTheta) const;
  Radiation& GetRadiation() { return mRadiation; }
  const Radiation& GetRadiation() const { return mRadiation; }
  void SetRadiationType(long type) { mRadiation.SetRadiationType(type); }
  void SetWavelength(float lambda) { mRadiation.SetWavelength(lambda); }
  void SetWavelength(const std::string& name, float alpha2Alpha1Ratio = 0.5f) {
    mRadiation.SetWavelength(name, alpha2Alpha1Ratio);
  }
  float GetWavelength() const { return mRadiation.GetWavelength()(0); }

  // ---- observed data
  const ZynVector<float>& GetPowderPatternObs() const { return mObservedIntensity; }
  const ZynVector<float>& GetPowderPatternSigma() const { return mSigma; }
  const ZynVector<float>& GetPowderPatternVariance() const { return mVariance; }
  const ZynVector<float>& GetPowderPatternWeight() const { return mWeight; }
  // Replaces the observed intensities on the current grid (sigma = sqrt|I|);
  // a vector of another length throws MarvaneException and changes nothing.
  void SetPowderPatternObs(const ZynVector<float>& obs);
  // Replaces grid and observed data in one step (the file readers' commit):
  // the three vectors must have one common length. Ticks the grid and
  // observed-data clocks and makes the integration intervals be rebuilt.
  void SetObservedData(float twoThetaMin, float step, const ZynVector<float>& obs, const ZynVector<float>& sigma,
                       const ZynVector<float>& weight);
  void SetSigmaToSqrtIobs();
  // weight = 1/sigma^2, sigma floored at minRelativeSigma times the largest |sigma|.
  void SetWeightToInvSigma2(float minRelativeSigma);
  // Ticked by every replacement of the observed data (a child of the master clock).
  const RefinableObjClock& GetObservedDataClock() const { return mObservedDataClock; }

  // ---- excluded regions (radians)
  // Adds a region (kept sorted by lower bound), ticks the excluded-region clock
  // and makes the integration intervals be rebuilt.
  void AddExcluded2ThetaRegion(float min, float max);
  // The same for many regions at once (one sort, not one per region), as a
  // file brings them: min[i] and max[i] bound region i.
  void AddExcluded2ThetaRegions(const std::vector<float>& min, const std::vector<float>& max);
  const ZynVector<float>& GetExcludedRegionMin() const { return mExcludedRegionMin; }
  const ZynVector<float>& GetExcludedRegionMax() const { return mExcludedRegionMax; }
  const RefinableObjClock& GetExcludedRegionClock() const { return mExcludedRegionsClock; }

  // ---- calculated pattern and statistics
  void CalcPowderPattern() const;
  const ZynVector<float>& GetPowderPatternCalc() const;
  // The sum of the non-scalable components (empty without one), as last computed.
  const ZynVector<float>& GetPowderPatternBackground() const { return mPowderPatternBackground; }
  const RefinableObjClock& GetClockPowderPatternCalc() const { return mCalculatedPatternClock; }
  // Full-profile agreement factors; 0 without observed intensity or components.
  float GetR() const;
  float GetRw() const;
  // Chi-squared of the current mode, after the scale fit.
  float GetChi2() const;
  // 1/2 sum(-ln w) of the last GetChi2(); recomputed only when the weights
  // or the points they are taken over changed.
  float GetChi2WeightTerm() const { return mChi2WeightTerm; }
  const RefinableObjClock& GetWeightTermClock() const { return mWeightTermClock; }
  void FitScaleFactorForR() const;
  void FitScaleFactorForRw() const;
  // The leading grid points below the sin(theta)/lambda limit (brought up to date).
  unsigned long GetNbPointUsed() const;
  const RefinableObjClock& GetClockNbPointUsed() const { return mUsedPointCountClock; }
  bool IsUsingIntegratedProfiles() const { return mOptionIntegratedProfiles.GetChoice() == 0; }
  RefObjOpt& GetIntegratedProfilesOption() { return mOptionIntegratedProfiles; }

  // ---- integrated profiles
  const ZynVector<long>& GetIntegrationIntervalFirst() const;
  const ZynVector<long>& GetIntegrationIntervalLast() const;
  RefinableObjClock& GetIntegrationIntervalClock() { return mIntegrationIntervalsClock; }
  const RefinableObjClock& GetIntegrationIntervalClock() const { return mIntegrationIntervalsClock; }
  unsigned long GetIntegrationIntervalCount() const;
  void PrepareIntegrationIntervals() const;
  void CalcPowderPatternIntegrated() const;
  void FitScaleFactorForIntegratedRw() const;
  // As last computed (no recomputation).
  const ZynVector<float>& GetPowderPatternIntegratedCalc() const { return mPowderPatternIntegratedCalc; }
  const ZynVector<float>& GetPowderPatternIntegratedObs() const { return mIntegratedObservedIntensity; }
  const ZynVector<float>& GetPowderPatternIntegratedWeight() const { return mIntegratedWeight; }
  const ZynVector<float>& GetPowderPatternIntegratedVariance() const { return mIntegratedVariance; }
  const RefinableObjClock& GetClockPowderPatternIntegratedCalc() const { return mIntegratedPatternClock; }

  // ---- data files (2theta in degrees). Every reader reads the whole file
  // first: a file that cannot be opened, or is damaged, short or empty, throws
  // MarvaneException naming the reader and the file and leaves the pattern as
  // it was.
  void ImportPowderPatternFullprof(const std::string& fileName);
  void ImportPowderPatternPSI_DMC(const std::string& fileName);
  void ImportPowderPatternILL_D1AD2B(const std::string& fileName);
  void ImportPowderPatternXdd(const std::string& fileName);
  void ImportPowderPatternSietronicsCPI(const std::string& fileName);
  void ImportPowderPattern2ThetaObsSigma(const std::string& fileName, int linesToSkip = 0);
  void ImportPowderPattern2ThetaObs(const std::string& fileName, int linesToSkip = 0);
  void ImportPowderPatternMultiDetectorLLBG42(const std::string& fileName);
  void ImportPowderPatternFullprof4(const std::string& fileName);
  // 2theta (degrees), observed, sigma, calculated (as held) and weight per point.
  void PrintObsCalc(std::ostream& os) const;

  // ---- XML element (xml/PowderPatternXML.cpp)
  // The "PowderPattern" element: corrections, options, radiation, limit,
  // every component's element followed by its reference, the observed points
  // and the excluded regions. A component that cannot be saved throws
  // MarvaneException naming it.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag, into
  // a pattern fresh from the default constructor. A component reference
  // attaches only a component read inside this element and not attached yet
  // (else MarvaneException naming it); components that no reference attaches
  // are deleted at the end of the element.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

private:
  // Half-open ranges [first, end) of grid points.
  using PointRange = std::pair<long, long>;

  bool HasObservedData() const;
  void UpdateNbPointUsed() const;
  // The excluded points below limit, as merged ascending ranges.
  const std::vector<PointRange>& ExcludedPointRanges(long limit) const;
  // The points below limit that take part in the full-profile sums.
  const std::vector<PointRange>& IncludedPointRanges(long limit) const;
  // R, or Rw when weighted, over the included points.
  float AgreementFactor(bool weighted) const;
  // Variance = sigma^2 on every grid point.
  void ResetVarianceFromSigma() const;
  // The calculated and background patterns of the points used, summed from
  // the components' patterns and the current scale factors.
  void SumComponentPatterns() const;
  // Variance = sigma^2 + the scaled component variances; weight = 1/variance.
  void SumVariancesAndWeights() const;
  // True when every component's variance is zero on the points used (or on
  // the integration intervals), under a finite scale factor: the variance is
  // then sigma^2 alone.
  bool ComponentsAddNoVariance(bool integrated) const;
  // Whether a scalable component adds a variance (not all zeros): only then
  // do the weights change with the scale factors.
  mutable bool mWeightsFollowScaleFactors = false;
  // The same sums over the integration intervals.
  void SumIntegratedPatterns() const;
  void SumIntegratedVariancesAndWeights() const;
  mutable bool mIntegratedWeightsFollowScaleFactors = false;
  // The scalable components, in registration order, into mScalableIndex.
  long ListScalableComponents() const;
  // Takes the components that are zero on every point of the fit (a phase
  // without reflections in range) out of the normal equations and of
  // mScalableIndex: their scale factors are kept. Returns how many remain.
  long LeaveOutEmptyComponents(long n) const;
  // After a fit the summed pattern is corrected in place (one multiply-add
  // per point) while every fitted scale stays within a factor two of its
  // value before the fit: the result then keeps float precision. Beyond
  // that (the first fit after a large change) the old values would cancel
  // and leave their rounding, so the patterns are summed afresh.
  bool FittedScalesMovedLittle(long fitted) const;
  // Solves the normal equations into mFitSolution; false (after one message)
  // when they have no usable solution.
  bool SolveScaleFactors(const char* fitName) const;  // a literal: no string built per trial
  void FitScaleFactorFullProfile(bool weighted, const char* fitName) const;
  // The weight term of the current mode, when its weights or points changed.
  void UpdateWeightTerm(bool integrated) const;
  // Commits a file that was read completely.
  void CommitImport(float tthMinDeg, float stepDeg, const ZynVector<float>& obs, const ZynVector<float>* sigma);

  mutable ZynVector<float> mPowderPatternCalc;
  mutable ZynVector<float> mPowderPatternIntegratedCalc;
  mutable ZynVector<float> mPowderPatternBackground;
  mutable ZynVector<float> mPowderPatternIntegratedBackground;
  ZynVector<float> mObservedIntensity;
  ZynVector<float> mSigma;
  mutable ZynVector<float> mWeight;
  mutable ZynVector<float> mVariance;
  mutable ZynVector<float> mIntegratedVariance;
  float m2ThetaMin = 0;
  float m2ThetaStep = 0;
  unsigned long mPointCount = 0;
  Radiation mRadiation;
  RefinableObjClock mGridClock;
  mutable RefinableObjClock mCalculatedPatternClock;
  mutable RefinableObjClock mIntegratedPatternClock;
  RefinableObjClock m2ThetaCorrectionsClock;
  mutable RefinableObjClock mScaleFactorClock;
  RefinableObjClock mObservedDataClock;
  RefinableObjClock mExcludedRegionsClock;
  ZynVector<float> mExcludedRegionMin;
  ZynVector<float> mExcludedRegionMax;
  float m2ThetaZero = 0;
  float m2ThetaDisplacement = 0;
  float m2ThetaTransparency = 0;
  ObjRegistry<PowderPatternComponent> mComponents;
  mutable ZynVector<float> mScaleFactor;
  mutable ZynVector<int> mScalableIndex;
  mutable ZynMatrix<float> mFitMatrix;
  mutable ZynMatrix<float> mFitRightHandSide;
  mutable ZynMatrix<float> mFitSolution;
  RefObjOpt mOptionIntegratedProfiles;
  mutable ZynVector<long> mIntervalFirst;
  mutable ZynVector<long> mIntervalLast;
  mutable ZynVector<float> mIntegratedObservedIntensity;
  mutable ZynVector<float> mIntegratedWeight;
  mutable ZynVector<float> mIntegratedObservedVariance;
  mutable RefinableObjClock mIntegrationIntervalsClock;
  mutable float mChi2 = 0;
  mutable float mChi2WeightTerm = 0;
  // Ticked when a weight changes value (point weights, interval weights), and
  // the clock and mode of the weight term.
  mutable RefinableObjClock mWeightClock;
  // Ticked whenever sigma is replaced; the last variance sums, and whether
  // they were sigma^2 alone.
  RefinableObjClock mSigmaClock;
  mutable RefinableObjClock mVarianceSumsClock;
  mutable bool mVarianceIsObservedOnly = false;
  mutable RefinableObjClock mIntegratedWeightClock;
  mutable RefinableObjClock mIntegratedVarianceSumsClock;
  mutable bool mIntegratedVarianceIsObservedOnly = false;
  mutable RefinableObjClock mWeightTermClock;
  mutable bool mWeightTermIsIntegrated = false;
  mutable RefinableObjClock mChi2Clock;
  float mMaxSinThetaOvLambda = 10;
  mutable unsigned long mUsedPointCount = 0;
  mutable unsigned long mIntervalCount = 0;
  mutable RefinableObjClock mUsedPointCountClock;
  // Work lists, reused from call to call.
  mutable std::vector<PointRange> mExcludedRanges;
  mutable std::vector<PointRange> mIncludedRanges;
  mutable std::vector<ClockedVector> mComponentIntegrated;
  mutable std::vector<const float*> mFitColumns;
};

} // namespace Marvane
