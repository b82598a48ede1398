// PowderPatternDiffraction: the contribution of one crystalline phase to a
// powder pattern.
//
// It is a ScatteringData (the reflections of its crystal with their structure
// factors) and a PowderPatternComponent of one PowderPattern. Per reflection
// it forms the intensity |F|^2 x multiplicity x the intensity corrections
// (Lorentz, polarisation for X-rays, slit aperture, March-Dollase texture
// when the texture has phases), spreads the intensities over the pattern's
// 2theta grid with tabulated reflection profiles (Gaussian, Lorentzian or
// pseudo-Voigt, one or two tube lines) and sums them over the pattern's
// integration intervals. The pattern multiplies it by a fitted scale factor.
//
// Source files: PowderPatternDiffraction.cpp (the component, corrections,
// intensities, calculated and integrated patterns) and ReflectionProfiles.cpp
// (the profile shapes, the profile table and the integrated profiles).
//
// Caching: every result carries a clock. The profile table depends only on
// the profile parameters and type, the Bragg angles (cell, wavelength,
// reflection list), the 2theta corrections and the pattern's grid, so a trial
// that moves only atoms recomputes the structure factors, the intensities and
// the sums over the table, never the table itself.
#pragma once

#include <string>
#include <vector>

#include "diffraction/PowderPatternComponent.h"
#include "diffraction/Radiation.h"
#include "diffraction/ScatteringCorr.h"
#include "diffraction/TextureMarchDollase.h"
#include "diffraction/ScatteringData.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

// Peak shapes of unit area and full width fwhm at half maximum, evaluated at
// the distances x (radians of 2theta) from the peak centre.
ZynVector<float> GaussianProfile(const ZynVector<float>& x, float fwhm);
ZynVector<float> LorentzianProfile(const ZynVector<float>& x, float fwhm);

class PowderPatternDiffraction : public ScatteringData, virtual public PowderPatternComponent {
public:
  // Choices of the "Profile Type" option.
  static constexpr long kGaussian = 0;
  static constexpr long kLorentzian = 1;
  static constexpr long kPseudoVoigt = 2;
  // Half-width of a tabulated profile, in FWHM (halved while an optimisation
  // allows approximations).
  static constexpr float kDefaultProfileExtent = 5.0f;

  // Pseudo-Voigt, U = V = 0, W = 3e-5 rad^2, Eta0 = 0.5, Eta1 = 0, all five
  // parameters fixed; no crystal, no reflections, imaginary scattering terms
  // ignored (Friedel mates merged), a texture without phases.
  PowderPatternDiffraction();
  // Takes the source's profile type and parameters, its crystal, reflection
  // list and texture phases; parameters, corrections, vectors and clocks of
  // its own; no pattern.
  PowderPatternDiffraction(const PowderPatternDiffraction& old);
  ~PowderPatternDiffraction() override;
  PowderPatternDiffraction* CreateCopy() const override;
  const std::string& GetClassName() const override;

  // ------------------------------------------------------ the pattern
  void SetPowderPattern(PowderPattern& pattern) override;
  // The parent pattern's radiation; throws MarvaneException before the phase
  // belongs to a pattern.
  const Radiation& GetRadiation() const override;
  // The full sphere up to the pattern's 2theta max, equivalent reflections
  // merged with their multiplicities.
  virtual void GenHKLFullSpace();
  using ScatteringData::GenHKLFullSpace;
  // Regenerates the reflections when the space group, the cell, the
  // wavelength or the grid changed since they were generated.
  void PrepareForOptimization() override;
  // Generates the reflection list when there is none yet (a phase just read
  // from a file), so the pattern can be calculated before any optimisation.
  // A list that came out empty is not generated again until the crystal,
  // its cell or space group, the wavelength or the grid changes.
  void GenerateReflectionsIfNone() const;
  // True when the last generation found no reflection in the pattern's range
  // and nothing it depends on changed since: the phase then adds zeros.
  bool HasCurrentEmptyList() const;
  void SetMaxSinThetaOvLambda(float max) override;
  using ScatteringData::GetMaxSinThetaOvLambda;
  // Another crystal is always generated for afresh, even when the list of
  // the one before came out empty.
  void SetCrystal(Crystal& crystal) override;

  // ------------------------------------------------------ results
  bool HasPowderPatternCalcVariance() const override { return true; }
  void CalcPowderPattern() const override;
  void CalcPowderPatternIntegrated() const override;
  // The grid points 2theta -/+ 2 FWHM of every reflection (corrected 2theta).
  void GetReflectionPointLimits(const ZynVector<long>*& first, const ZynVector<long>*& last) const override;
  // |F|^2 x multiplicity x combined correction, per reflection (0 beyond the
  // sin(theta)/lambda limit), and its variance (empty without positional errors).
  virtual void CalcIntensity() const;
  const ZynVector<float>& GetIntensity() const;
  const ZynVector<float>& GetIntensityVariance() const;
  const RefinableObjClock& GetIntensityClock() const { return mIntensityClock; }
  // The product of the corrections that apply, per reflection.
  const ZynVector<float>& GetCorrections() const;
  const RefinableObjClock& GetCorrectionsClock() const { return mCombinedCorrectionClock; }

  // ------------------------------------------------------ profile
  // Sets the type (through the option) and the five parameters (rad^2 for
  // the widths), ticking the profile-parameter clock.
  void SetProfileParameters(long type, float w, float u, float v, float eta0, float eta1);
  long GetProfileType() const { return mOptionProfileType.GetChoice(); }
  RefObjOpt& GetProfileTypeOption() { return mOptionProfileType; }
  const RefObjOpt& GetProfileTypeOption() const { return mOptionProfileType; }
  float GetU() const { return mCagliotiU; }
  float GetV() const { return mCagliotiV; }
  float GetW() const { return mCagliotiW; }
  float GetEta0() const { return mPseudoVoigtEta0; }
  float GetEta1() const { return mPseudoVoigtEta1; }
  float GetProfileExtent() const { return mProfileHalfWidthFactor; }
  // FWHM (radians of 2theta) of a reflection at Bragg angle theta (radians).
  float GetFWHM(float theta) const;
  const RefinableObjClock& GetProfileParClock() const { return mProfileParametersClock; }

  // The profile table: row i holds the profile of reflection i at the grid
  // points centre(i) - g ... centre(i) + g, g the half-width in points (wide
  // enough for every line's window of every reflection). A line's window is
  // the common half-width that the end of the grid sets (the profile extent
  // times the FWHM there, halved with approximations), or the line's own
  // extent where that is wider; each line is sampled over its window around
  // its own centre and brought to unit area on the grid, so a row sums to
  // 1/step: the reflection's intensity is drawn whole.
  void UpdateReflectionProfiles() const;
  const ZynMatrix<float>& GetReflectionProfiles() const { return mReflectionProfile; }
  long GetProfileHalfWidth() const { return mProfileHalfWidth; }
  // The grid index of every reflection's corrected 2theta.
  const ZynVector<long>& GetProfileCentres() const { return mProfileCentre; }
  const RefinableObjClock& GetProfileClock() const { return mProfileClock; }

  // The integrated profile of reflection i (below the sin(theta)/lambda
  // limit): its profile summed over the integration intervals it overlaps,
  // the first of them being firstInterval (the interval count when none).
  struct IntegratedProfile {
    long firstInterval;
    long count;
    const float* values;
  };
  void UpdateIntegratedProfiles() const;
  long GetIntegratedProfileCount() const { return static_cast<long>(mIntegratedProfileFirst.size()); }
  IntegratedProfile GetIntegratedProfile(long i) const;
  const RefinableObjClock& GetIntegratedProfileClock() const { return mIntegratedProfileClock; }

  // ------------------------------------------------------ corrections
  const LorentzCorr& GetLorentzCorr() const { return mLorentzCorrection; }
  const PolarizationCorr& GetPolarizationCorr() const { return mPolarizationCorrection; }
  const PowderSlitApertureCorr& GetSlitApertureCorr() const { return mSlitApertureCorrection; }
  TextureMarchDollase& GetTexture() { return mTexture; }
  const TextureMarchDollase& GetTexture() const { return mTexture; }

  // ------------------------------------------------------ optimisation, GUI
  // A change of the approximation flag makes the profile table be rebuilt
  // (its half-width depends on it).
  void EnterOptimization(bool allowApproximations = false, bool second = false) override;
  void LeaveOptimization() override;
  // All of this phase's own parameters form one group.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;
  GuiTwin* WXCreate(wxWindow* parent) override;

  // ------------------------- XML element (xml/PowderPatternDiffractionXML.cpp)
  // The "PowderPatternCrystal" element: crystal, profile, global temperature
  // factor and the texture when it has phases. A phase without a crystal
  // cannot be saved: throws MarvaneException naming it.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag. An
  // element that leaves the phase without a crystal throws MarvaneException
  // at its end tag.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

protected:
  // The "Profile Type" option and the five profile parameters.
  virtual void InitOptions();
  // The combined correction, recomputed when a correction or theta changed.
  void UpdateCorrections() const;

private:
  // Adds one line of a reflection to its row of the table: the shape
  // sampled at the columns of the line's window, brought to unit area on the
  // grid, times the line's weight.
  void TabulateLine(long reflection, float fwhm, long firstColumn, long lastColumn, float distanceOffset,
                    float weight) const;
  // The "h k l" label of every reflection at its corrected 2theta; the texts
  // are made again only when the HKL list changed.
  void UpdateReflectionLabels() const;
  // The space group, cell, wavelength or grid changed since the list was made.
  bool ReflectionInputsChanged() const;
  // The reflection groups of the first count reflections: the reflections
  // within 1e-5 rad of theta of the group's first one; the index past each
  // group, kept until theta or count change.
  const std::vector<long>& AngleGroupEnds(long count) const;
  // The rows of the profile table that the calculated pattern adds are
  // stored padded with zeros to a whole number of 16 floats, so that its loop
  // runs whole vectors; the padded table is kept with its own clock.
  static long PaddedRowLength(long length) { return (length + 15) / 16 * 16; }
  const std::vector<float>& GetPaddedProfileRows() const;

  RefinableObjClock mProfileParametersClock;
  mutable RefinableObjClock mCombinedCorrectionClock;
  mutable RefinableObjClock mProfileClock;
  mutable RefinableObjClock mIntensityClock;
  RefObjOpt mOptionProfileType;
  // The profile extent: half-width of a line's window, in FWHM (halved with
  // approximations), at the end of the grid and for lines wider than there.
  float mProfileHalfWidthFactor = kDefaultProfileExtent;
  float mCagliotiU = 0;
  float mCagliotiV = 0;
  float mCagliotiW = 3e-5f;
  float mPseudoVoigtEta0 = 0.5f;
  float mPseudoVoigtEta1 = 0;
  mutable ZynVector<float> mCorrections;
  LorentzCorr mLorentzCorrection;
  PolarizationCorr mPolarizationCorrection;
  PowderSlitApertureCorr mSlitApertureCorrection;
  TextureMarchDollase mTexture;
  mutable ZynVector<float> mIntensity;
  mutable ZynVector<float> mIntensityVariance;
  mutable ZynMatrix<float> mReflectionProfile;
  mutable long mProfileHalfWidth = 0;
  mutable ZynVector<long> mProfileCentre;
  mutable ZynVector<long> mReflectionFirstPoint;
  mutable ZynVector<long> mReflectionLastPoint;
  mutable std::vector<float> mPaddedProfileRows;
  mutable RefinableObjClock mPaddedProfileRowsClock;
  // Integrated profiles, flat: reflection i owns mIntegratedProfileCount[i]
  // values from mIntegratedProfileOffset[i] on.
  mutable std::vector<long> mIntegratedProfileFirst;
  mutable std::vector<long> mIntegratedProfileOffset;
  mutable std::vector<long> mIntegratedProfileCount;
  mutable std::vector<float> mIntegratedProfileValues;
  mutable RefinableObjClock mIntegratedProfileClock;
  mutable std::vector<long> mAngleGroupEnds;
  mutable long mAngleGroupReflections = -1;
  mutable RefinableObjClock mAngleGroupsClock;
  // Which corrections the combined correction was made of (the radiation
  // type and the texture's phases decide): a change of either recombines.
  mutable unsigned mCorrectionsTaken = 0;
  // The last generation, for the crystal held now, gave an empty list.
  bool mEmptyListIsCurrent = false;
  // What the profile table was built from beyond its clocks: the radiation's
  // spectrum and tube figures (the XML reader sets those in place), the grid's
  // point count and the approximation flag.
  mutable long mProfileSpectrum = -1;
  mutable float mProfileDeltaLambda = 0;
  mutable float mProfileAlpha2Alpha1Ratio = 0;
  mutable long mProfilePointCount = -1;
  mutable bool mProfileApproximated = false;
  // Work vectors of the profile table: the distances from a line centre and
  // the two shapes, every line's corrected centre and grid point (in points
  // from the reflection's; both line-major), and what the first pass over
  // the reflections finds for the second: each one's FWHM, corrected 2theta
  // and the half-width of its line windows in points.
  struct ProfileRowShape {
    float fwhm;
    float centre;
    long window;
  };
  mutable std::vector<float> mProfileWork;
  mutable std::vector<float> mLineCentre;
  mutable std::vector<long> mLineGridOffset;
  mutable std::vector<ProfileRowShape> mProfileRowShapes;
  mutable RefinableObjClock mReflectionLabelTextClock;
};

} // namespace Marvane
