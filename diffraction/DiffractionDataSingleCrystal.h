// DiffractionDataSingleCrystal: a single-crystal data set. A list of
// reflections (h, k, l) with observed intensities, their sigmas and weights,
// computed against one crystal with a radiation of its own. The calculated
// intensities are Icalc = scale x |F|^2, the scale being fitted by least
// squares (never refined); the cost for the optimiser is chi^2 =
// sum w (Icalc - Iobs)^2. With the "Twinning correction" option the sums over
// groups of metrically equivalent reflections (same sin(theta)/lambda within
// 1e-4) are compared instead of single reflections.
//
// Source files: DiffractionDataSingleCrystal.cpp (model, cost, scale fits)
// and SingleCrystalFiles.cpp (reflection-file readers, reports).
//
// Every cache (Icalc, the groups, chi^2) has its own clock and is recomputed
// on demand only when an input changed. The observed data (Iobs, sigma,
// weight) carry a clock of their own too, so new weights make chi^2 recompute.
#pragma once

#include <ostream>
#include <string>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "refobj/ObjRegistry.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class DiffractionDataSingleCrystal : public ScatteringData {
public:
  // Empty data, scale 1, no observed data, X-rays of 1 Angstrom.
  DiffractionDataSingleCrystal();
  // The same, bound to crystal.
  explicit DiffractionDataSingleCrystal(Crystal& crystal);
  // Copies the reflection list, the observed data, Icalc, the scale, the
  // radiation and the option's choice.
  DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old);
  ~DiffractionDataSingleCrystal() override;

  ScatteringData* CreateCopy() const override;
  const std::string& GetClassName() const override;
  const Radiation& GetRadiation() const override { return mRadiation; }
  Radiation& GetRadiation() { return mRadiation; }

  // ------------------------------------------------------------------ data
  // Replaces the reflection list and the observed data (Iobs and sigma as
  // long as h); every weight becomes 0 (set them with SetWeight or
  // SetWeightToInvSigma2) and every multiplicity 1. Needs the crystal and
  // a wavelength; throws MarvaneException (changing nothing) without them or
  // when the lengths differ. Informs the user.
  void SetHklIobsSigma(const ZynVector<long>& h, const ZynVector<long>& k, const ZynVector<long>& l,
                       const ZynVector<float>& iobs, const ZynVector<float>& sigma);
  // A list without observed data (the observed vectors are cleared).
  void SetHKL(const ZynVector<float>& h, const ZynVector<float>& k, const ZynVector<float>& l) override;
  // Generated reflections carry no observed data.
  void GenHKLFullSpace(float maxTheta, bool useMultiplicity) override;
  // Sorts by sin(theta)/lambda (see ScatteringData); Iobs, sigma and weight
  // follow their reflections and are dropped with them.
  ZynVector<long> SortReflections(float maxTheta) override;

  bool HasObservedData() const { return mHasObservedData; }
  const ZynVector<float>& GetIobs() const { return mObservedIntensity; }
  const ZynVector<float>& GetSigma() const { return mSigma; }
  const ZynVector<float>& GetWeight() const { return mWeight; }
  // One weight per reflection, else MarvaneException.
  void SetWeight(const ZynVector<float>& weight);
  // sigma = sqrt(|Iobs|).
  virtual void SetSigmaToSqrtIobs();
  // weight = 1 / sigma^2 where sigma >= minRelativeSigma x the largest sigma
  // (and sigma > 0), else 0.
  virtual void SetWeightToInvSigma2(float minRelativeSigma);

  // Brought up to date first.
  const ZynVector<float>& GetIcalc() const;
  void CalcIcalc() const;
  float GetScaleFactor() const { return mScaleFactor; }

  virtual void SetRadiationType(long type);
  void SetWavelength(float lambda);
  void SetWavelength(const std::string& lineOrTube, float alpha2Alpha1Ratio = 0.5f);
  // Not available for single-crystal data: always throws MarvaneException.
  virtual void SetUseOnlyLowAngleData(bool useOnlyLowAngle, float angle = 0);

  // ----------------------------------------------- agreement and scale fits
  // 0 without observed data. R and Rw use the Icalc currently held (computed
  // first only when none is held for this list).
  virtual float GetR() const;
  virtual float GetRw() const;
  // Recomputed when Icalc, the observed data or the count below the limit changed.
  virtual float GetChi2() const;
  // scale *= sum w Ic Io / sum w Ic^2 (or the unweighted form for R). A fit
  // that cannot be made (no weight, no calculated intensity, a ratio that is
  // not positive and finite) keeps the scale factor.
  virtual void FitScaleFactorForRw();
  virtual void FitScaleFactorForR();
  virtual float GetRAfterScaleFit();

  // Twinning correction: 0 single reflections, 1 sums over groups of
  // metrically equivalent reflections.
  RefObjOpt& GetTwinningOption() { return mTwinningOption; }
  long GetTwinningCorrection() const { return mTwinningOption.GetChoice(); }
  // The groups (brought up to date first): one past the last reflection of
  // each group, the group sums of Iobs and the group weights 1 / sum sigma^2.
  const ZynVector<long>& GetGroupEnds() const;
  const ZynVector<float>& GetGroupIobs() const;
  const ZynVector<float>& GetGroupWeight() const;
  const ZynVector<float>& GetGroupIcalc() const;

  const RefinableObjClock& GetIcalcClock() const { return mCalculatedIntensityClock; }
  const RefinableObjClock& GetScaleClock() const { return mScaleFactorClock; }
  const RefinableObjClock& GetChi2Clock() const { return mChi2Clock; }
  const RefinableObjClock& GetObservedDataClock() const { return mObservedDataClock; }

  // ------------------------------------------------------------ optimiser
  // The base move, then a scale fit for Rw (on the Icalc of the
  // configuration before the move).
  void RandomMove(float amplitude, const RefParType* type = gParTypeRoot) override;
  float EvalLogLikelihood() const override;
  long GetLSQFunctionCount() const override;
  const ZynVector<float>& GetLSQCalc(long n) const override;
  const ZynVector<float>& GetLSQObs(long n) const override;
  const ZynVector<float>& GetLSQWeight(long n) const override;
  GuiTwin* WXCreate(wxWindow* parent) override;

  // ------------------------------------ files and reports (SingleCrystalFiles.cpp)
  // Read "h k l Iobs" (ImportHklIobs) or "h k l Iobs sigma" lines after
  // skipping linesToSkip lines; n reflections, anything after them ignored.
  // Blank lines and lines starting with '#' are passed over. Every number is
  // checked (indices must be integers, sigma not negative); a file that
  // cannot be opened, a damaged line or a file holding fewer than n
  // reflections throws MarvaneException naming the file (and the line) and
  // leaves the data set unchanged. The reflections are then sorted by
  // sin(theta)/lambda.
  void ImportHklIobs(const std::string& fileName, long n, int linesToSkip = 0);
  void ImportHklIobsSigma(const std::string& fileName, long n, int linesToSkip = 0);
  // The reflection table with the calculated intensities; throws
  // MarvaneException when the file cannot be created or written.
  void WriteHklIobsIcalcFile(const std::string& fileName) const;
  // Console reports (standard output).
  virtual void PrintObs() const;
  virtual void PrintObsCalc() const;

  // ------------------------ XML element (xml/DiffractionDataSingleCrystalXML.cpp)
  // The "DiffractionDataSingleCrystal" element with its reflection list. A
  // data set without a crystal cannot be saved (its element names the
  // crystal): throws MarvaneException naming the data set.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag; the
  // crystal is named by the start tag, and the radiation comes before the
  // list, which is then sorted, computed and scaled. An element that names
  // no crystal throws MarvaneException at its end tag; an empty list leaves
  // the data set without reflections.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

protected:
  // Prints that the object has no parameters of its own.
  virtual void InitRefParList();
  void InitOptions();

private:
  void Construct();
  // Commits a complete new list with its observed data (no sort).
  void ReplaceObservedData(const ZynVector<float>& h, const ZynVector<float>& k, const ZynVector<float>& l,
                           const ZynVector<float>& iobs, const ZynVector<float>& sigma,
                           const ZynVector<float>& weight);
  // Throws (naming operation) unless a crystal and a wavelength are set.
  void CheckCanComputeAngles(const std::string& operation) const;
  // Observed vectors sized for the list when the data are not observed.
  void ClearObservedData();
  // Throws when observed vectors no longer match the list.
  void CheckObservedData(const std::string& operation) const;
  // The compared quantities: the first reflections below the limit (as last
  // counted), or with the twinning correction all groups.
  struct ComparedValues {
    const float* calc;
    const float* obs;
    const float* weight;
    long count;
  };
  ComparedValues GetComparedValues() const;
  // Computes Icalc when none is held for the current list or groups.
  void EnsureCalculatedIntensityHeld() const;
  void CalcEquivalentGroups() const;
  // Multiplies the scale by s when s is a usable ratio.
  void ApplyScaleFit(float numerator, float denominator);
  // Reads a reflection file: columns 4 or 5.
  void ImportReflections(const std::string& fileName, long n, int linesToSkip, bool withSigma,
                         const std::string& operation);

  bool mHasObservedData = false;
  ZynVector<float> mObservedIntensity;
  ZynVector<float> mSigma;
  ZynVector<float> mWeight;
  mutable ZynVector<float> mCalculatedIntensity;
  float mScaleFactor = 1;
  mutable float mChi2 = 0;
  mutable RefinableObjClock mCalculatedIntensityClock;
  RefinableObjClock mScaleFactorClock;
  mutable RefinableObjClock mChi2Clock;
  RefinableObjClock mObservedDataClock;
  RefObjOpt mTwinningOption;
  mutable ZynVector<float> mGroupObservedIntensity;
  mutable ZynVector<float> mGroupCalculatedIntensity;
  mutable ZynVector<float> mGroupWeight;
  mutable ZynVector<long> mGroupEnd;
  mutable RefinableObjClock mGroupsClock;
  Radiation mRadiation;
};

// Every single-crystal data set, in creation order.
extern ObjRegistry<DiffractionDataSingleCrystal> gGlobalDiffractionDataSingleCrystalRegistry;

} // namespace Marvane
