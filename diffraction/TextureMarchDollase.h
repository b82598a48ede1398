// Preferred orientation of the crystallites of a powder sample, modelled with
// the March-Dollase function. The sample is a mixture of an untextured part
// and texture phases, each with a preferred direction (H, K, L) in reciprocal
// space, a March coefficient r and a fraction. The correction of a reflection
// is the untextured part plus, for each phase and each symmetry-equivalent
// direction, fraction / m x (r^2 cos^2 a + sin^2 a / r)^(-3/2), a being the
// angle between the reflection and the direction.
//
// TextureMarchDollase is both an intensity correction and a refinable object:
// the optimiser moves its phase parameters with a random move of its own,
// which draws new values from a Lorentzian centred on the best values found
// so far, cut to a window around the current ones.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "diffraction/ScatteringCorr.h"
#include "refobj/ObjRegistry.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"

namespace Marvane {

class TextureMarchDollase;
class XMLZynTag;

// One texture phase. Its five values are driven by parameters of the owning
// texture ("Fraction_n", "MarchCoeff_n", "H_n", "K_n", "L_n").
class TexturePhaseMarchDollase {
public:
  TexturePhaseMarchDollase(float fraction, float marchCoeff, float h, float k, float l, TextureMarchDollase& owner);
  TexturePhaseMarchDollase(const TexturePhaseMarchDollase&) = delete;
  TexturePhaseMarchDollase& operator=(const TexturePhaseMarchDollase&) = delete;
  // Deletes the editor row if one still exists.
  ~TexturePhaseMarchDollase();

  // What the phase registry and its panel need of an entry.
  const std::string& GetName() const;
  const std::string& GetClassName() const;
  GuiTwin* WXCreate(wxWindow* parent);
  GuiTwin* GetWXObj() const { return mpGuiTwin; }
  // Forgets the editor row without deleting it (the row calls it when destroyed).
  void WXDetach() { mpGuiTwin = nullptr; }

  float GetFraction() const { return mFraction; }
  float GetMarchCoefficient() const { return mMarchCoefficient; }
  float GetH() const { return mH; }
  float GetK() const { return mK; }
  float GetL() const { return mL; }
  // Length of the direction's reciprocal-space vector, set when an
  // optimisation starts (1/Angstrom).
  float GetDirectionNorm() const { return mDirectionNorm; }
  TextureMarchDollase& GetOwner() const { return *mpOwner; }

  // The "TexturePhaseMarchDollase" element, at level indent.
  void XMLOutput(std::ostream& os, int indent) const;
  // Reads the element whose start tag was just read, up to its end tag.
  void XMLInput(std::istream& is, const XMLZynTag& tag);

private:
  friend class TextureMarchDollase;

  float mFraction;
  float mMarchCoefficient;
  float mH, mK, mL;
  float mDirectionNorm = 0;
  TextureMarchDollase* mpOwner;
  // The values at the last best configuration, centre of the random moves.
  float mBestFraction, mBestMarchCoefficient, mBestH, mBestK, mBestL;
  GuiTwin* mpGuiTwin = nullptr;
};

class TextureMarchDollase : public ScatteringCorr, public RefinableObj {
public:
  // No phases. data must outlive the texture.
  explicit TextureMarchDollase(const ScatteringData& data);
  // Deletes the phases.
  ~TextureMarchDollase() override;

  // Both "TextureMarchDollase", also as the object name.
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;

  // Adds a phase with its five parameters (fixed, type "Intensities"). The
  // values must be finite, the fraction not negative, the March coefficient
  // positive and (h, k, l) not (0, 0, 0); otherwise MarvaneException and
  // nothing is added. Prints the parameter list before and after.
  void AddPhase(float fraction, float marchCoeff, float h, float k, float l);
  long GetPhaseCount() const { return mPhaseRegistry.GetCount(); }
  const TexturePhaseMarchDollase& GetPhase(long i) const { return mPhaseRegistry.Get(i); }
  float GetFraction(long i) const { return GetPhase(i).GetFraction(); }
  float GetMarchCoefficient(long i) const { return GetPhase(i).GetMarchCoefficient(); }
  float GetPhaseH(long i) const { return GetPhase(i).GetH(); }
  float GetPhaseK(long i) const { return GetPhase(i).GetK(); }
  float GetPhaseL(long i) const { return GetPhase(i).GetL(); }
  ObjRegistry<TexturePhaseMarchDollase>& GetPhaseRegistry() { return mPhaseRegistry; }
  // Ticked by every phase parameter and by every new phase.
  const RefinableObjClock& GetTextureClock() const { return mTextureClock; }

  // Frees H, K and L of a phase together when any of them is free, and sets
  // each phase's direction norm. A phase without direction throws MarvaneException.
  void EnterOptimization(bool allowApproximations = false, bool second = false) override;
  // The current values become the centres of the next random moves.
  void OnNewBestConfig() override;
  void RandomMove(float amplitude, const RefParType* type = gParTypeRoot) override;

  // "TextureMarchDollase" with one child element per phase.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Appends the phases of the element (its start tag just read). A damaged
  // element or a phase without direction throws MarvaneException and leaves
  // the texture with the phases it had before.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;
  // The twin that the powder component's editor attached, if any; creates none.
  GuiTwin* WXCreate(wxWindow* parent) override;

protected:
  // Recomputes when the phases, the reflection list, the Bragg angles (cell,
  // wavelength, space group) or the count below the sin(theta)/lambda limit changed.
  void ComputeCorrection() const override;

private:
  friend class TexturePhaseMarchDollase;

  // Removes the last phase and its parameters (undoing a failed read).
  void RemoveLastPhase();
  // Throws MarvaneException when the phase cannot be used.
  void CheckPhase(const TexturePhaseMarchDollase& phase, const std::string& where) const;
  // Length of the orthonormal reciprocal vector of (h, k, l).
  float DirectionNorm(float h, float k, float l) const;
  RefinablePar& ParOf(const float* value);

  ObjRegistry<TexturePhaseMarchDollase> mPhaseRegistry;
  RefinableObjClock mTextureClock;
  // Working storage of the correction: 1 / |(x, y, z)| of each reflection.
  mutable ZynVector<float> mInverseReciprocalLength;
};

} // namespace Marvane
