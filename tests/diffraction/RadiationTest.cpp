/*
 * Checks the tree of parameter types and then the Radiation class: defaults, wavelength by number
 * or by tube name, printing, limits, copying and change clocks. The Radiation tests build fresh
 * objects, so they can run in any order. Many first set values that differ from the defaults, so
 * that an unwanted reset or a missing one shows. Clock checks save a tick, make one change and
 * compare: a newer clock means that dependent results must be recomputed, an equal tick that they
 * may be kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "diffraction/DiffractionParTypes.h"
#include "diffraction/Radiation.h"
#include "refobj/MarvaneException.h"

using namespace Marvane;

namespace {
// The two copper K-alpha lines in Angstrom, from which the expected tube mean and line separation
// are worked out.
const float kCuA1 = 1.54056f;
const float kCuA2 = 1.54439f;
} // namespace

TEST(DiffractionParTypes, TreeOfNamesAndParents) {
  struct Row {
    const RefParType* type;
    const char* name;
    const RefParType* parent;
  };
  const std::vector<Row> rows = {
      {gParTypeScatteringData, "Scattering Data", gParTypeRoot},
      {gParTypeScaleFactor, "Scale Factor", gParTypeRoot},
      {gParTypeProfile, "Profile", gParTypeScatteringData},
      {gParTypeProfileType, "Type", gParTypeProfile},
      {gParTypeProfileWidth, "Width", gParTypeProfile},
      {gParTypeProfileAsymmetry, "Asymmetry", gParTypeProfile},
      {gParTypeCorrection, "Correction", gParTypeScatteringData},
      {gParTypeIntensities, "Intensities", gParTypeCorrection},
      {gParTypeAbsorption, "Absorption", gParTypeIntensities},
      {gParTypePolarization, "Polarization", gParTypeIntensities},
      {gParTypeExtinction, "Extinction", gParTypeIntensities},
      {gParTypeReflectionsPositions, "Reflections Positions", gParTypeCorrection},
      {gParTypeBackground, "Background", gParTypeScatteringData},
      {gParTypeRadiation, "Radiation", gParTypeRoot},
      {gParTypeWavelength, "Wavelength", gParTypeRadiation},
  };
  for (const Row& row : rows) {
    // Fatal, because the checks below dereference the pointer.
    ASSERT_NE(nullptr, row.type) << row.name;
    EXPECT_EQ(row.name, row.type->GetName());
    // Compares addresses: the parent has to be the very same global object, not merely one of the
    // same name.
    EXPECT_EQ(row.parent, row.type->GetParent()) << row.name;
    EXPECT_TRUE(row.type->IsInBranchOf(gParTypeRoot));
  }
  // Reached in three steps, through Intensities and Correction, so the branch test must follow the
  // whole chain of parents.
  EXPECT_TRUE(gParTypeAbsorption->IsInBranchOf(gParTypeScatteringData));
  // Scale Factor hangs directly under the root and Wavelength under Radiation, so freeing or
  // fixing the Scattering Data branch does not touch them.
  EXPECT_FALSE(gParTypeScaleFactor->IsInBranchOf(gParTypeScatteringData));
  EXPECT_FALSE(gParTypeWavelength->IsInBranchOf(gParTypeScatteringData));
}

TEST(Radiation, NewRadiation) {
  Radiation r;
  EXPECT_EQ("Radiation", r.GetClassName());
  EXPECT_EQ(Radiation::kXRay, r.GetRadiationType());
  EXPECT_EQ(Radiation::kMonochromatic, r.GetSpectrumType());
  // Fatal, since element 0 is read next.
  ASSERT_EQ(1, r.GetWavelength().Size());
  EXPECT_FLOAT_EQ(1.0f, r.GetWavelength()(0));
  EXPECT_FLOAT_EQ(0.5f, r.GetTubeAlpha2Alpha1Ratio());
  EXPECT_FLOAT_EQ(0.f, r.GetTubeDeltaLambda());
  EXPECT_FLOAT_EQ(0.f, r.GetLinearPolarRate());
  EXPECT_EQ("", r.GetXRayTubeName());

  ASSERT_EQ(2, r.GetOptionCount());
  EXPECT_EQ("Radiation", r.GetOption(0).GetName());
  EXPECT_EQ("Neutron", r.GetOption(0).GetChoiceName(0));
  EXPECT_EQ("X-Ray", r.GetOption(0).GetChoiceName(1));
  EXPECT_EQ("Spectrum", r.GetOption(1).GetName());
  EXPECT_EQ("Monochromatic", r.GetOption(1).GetChoiceName(0));
  EXPECT_EQ("X-Ray Tube", r.GetOption(1).GetChoiceName(1));

  ASSERT_EQ(1, r.GetParCount());
  const RefinablePar& par = r.GetPar(0);
  EXPECT_EQ("Wavelength", par.GetName());
  // The parameter works directly on the stored wavelength. A change through either side is visible
  // through the other, with no copy to keep in step.
  EXPECT_EQ(r.GetWavelength().Data(), par.GetPointer());
  EXPECT_EQ(gParTypeWavelength, par.GetType());
  EXPECT_FLOAT_EQ(0.05f, par.GetMin());
  EXPECT_FLOAT_EQ(20.f, par.GetMax());
  // A new wavelength is fixed, so a refinement has to free it explicitly.
  EXPECT_TRUE(par.IsFixed());
  EXPECT_TRUE(par.IsLimited());
  EXPECT_TRUE(par.IsUsed());
  EXPECT_FALSE(par.IsPeriodic());
  EXPECT_EQ(0, par.GetDerivStepModel());
  EXPECT_FLOAT_EQ(1e-4f, par.GetDerivativeStep());
  EXPECT_FLOAT_EQ(1.f, par.GetDisplayScale());
}

TEST(Radiation, ClocksReachTheMasterClock) {
  Radiation r;
  RefinableObjClock before;
  before = r.GetMasterClock();
  r.SetWavelength(1.2f);
  EXPECT_TRUE(r.GetMasterClock() > before);
  EXPECT_TRUE(r.GetWavelengthClock() > before);

  // Saved again before each step, so that every change has to advance the clock by itself and
  // cannot pass on an earlier tick.
  before = r.GetMasterClock();
  r.SetRadiationType(Radiation::kNeutron);
  EXPECT_TRUE(r.GetMasterClock() > before);

  before = r.GetMasterClock();
  RefinableObjClock wavelengthBefore;
  wavelengthBefore = r.GetWavelengthClock();
  // Goes through the parameter rather than a Radiation setter; both clocks have to notice this
  // route too.
  r.GetPar("Wavelength")->SetValue(2.f);
  EXPECT_TRUE(r.GetWavelengthClock() > wavelengthBefore);
  EXPECT_TRUE(r.GetMasterClock() > before);
}

TEST(Radiation, MonochromaticWavelengthKeepsTypeSpectrumAndName) {
  Radiation r;
  // Selects a tube first, so that there is a spectrum and a name for the numeric call to preserve.
  r.SetWavelength("Cu");
  RefinableObjClock before;
  before = r.GetWavelengthClock();
  r.SetWavelength(0.7f);
  EXPECT_FLOAT_EQ(0.7f, r.GetWavelength()(0));
  EXPECT_EQ(Radiation::kXRayTube, r.GetSpectrumType());
  EXPECT_EQ("Cu", r.GetXRayTubeName());
  EXPECT_TRUE(r.GetWavelengthClock() > before);
}

TEST(Radiation, CopperTube) {
  Radiation r;
  r.SetRadiationType(Radiation::kNeutron);
  // Set after the switch to neutrons, which clears the rate itself. The zero expected at the end
  // must therefore come from the tube call.
  r.SetLinearPolarRate(0.3f);
  r.SetWavelength("Cu", 0.5f);
  EXPECT_EQ(Radiation::kXRay, r.GetRadiationType());
  EXPECT_EQ(Radiation::kXRayTube, r.GetSpectrumType());
  EXPECT_EQ("Cu", r.GetXRayTubeName());
  EXPECT_FLOAT_EQ(kCuA2 - kCuA1, r.GetTubeDeltaLambda());
  // The mean is weighted by intensity: alpha1 + delta * ratio / (1 + ratio). A ratio of 0.5 gives
  // a third of the separation, so 1.54056 + 0.00383 / 3 is about 1.54184.
  EXPECT_FLOAT_EQ(kCuA1 + (kCuA2 - kCuA1) / 3, r.GetWavelength()(0));
  EXPECT_FLOAT_EQ(0.5f, r.GetTubeAlpha2Alpha1Ratio());
  EXPECT_FLOAT_EQ(0.f, r.GetLinearPolarRate());
}

TEST(Radiation, TubeRatioWeightsTheMean) {
  Radiation r;
  r.SetWavelength("mo", 1.0f);  // the table look-up ignores case
  // With equal line intensities the weight is 1 / 2, so the mean lies midway, at about 0.71145.
  EXPECT_FLOAT_EQ(0.7093f + (0.71359f - 0.7093f) / 2, r.GetWavelength()(0));
  EXPECT_FLOAT_EQ(1.0f, r.GetTubeAlpha2Alpha1Ratio());
}

TEST(Radiation, CobaltWithoutTheTable) {
  Radiation tube;
  tube.SetWavelength("Co", 0.5f);
  EXPECT_EQ(Radiation::kXRayTube, tube.GetSpectrumType());
  EXPECT_FLOAT_EQ(1.79290f - 1.78901f, tube.GetTubeDeltaLambda());
  // The same weighting as for copper: 1.78901 + 0.00389 / 3 is about 1.79031.
  EXPECT_FLOAT_EQ(1.78901f + (1.79290f - 1.78901f) / 3, tube.GetWavelength()(0));

  Radiation line;
  line.SetWavelength("Cu");  // tube first: the line must switch the spectrum back
  line.SetWavelength("CoA1");
  EXPECT_EQ(Radiation::kMonochromatic, line.GetSpectrumType());
  EXPECT_FLOAT_EQ(1.78901f, line.GetWavelength()(0));
  // The name is kept for a single line as well, so a stored name alone does not mean a tube
  // spectrum.
  EXPECT_EQ("CoA1", line.GetXRayTubeName());
}

TEST(Radiation, SingleLine) {
  Radiation r;
  r.SetWavelength("CuA2");
  EXPECT_EQ(Radiation::kMonochromatic, r.GetSpectrumType());
  // A named line gives its exact wavelength: 1.54439 here, where plain "Cu" would give the
  // weighted mean of about 1.54184.
  EXPECT_FLOAT_EQ(kCuA2, r.GetWavelength()(0));
}

TEST(Radiation, UnknownNameChangesNothing) {
  // CoA2 is refused although Co and CoA1 are accepted, so a known element does not make every line
  // name valid.
  const std::vector<std::string> names = {"Xx", "CoA2", "Q", "CuB1"};
  for (const std::string& name : names) {
    Radiation r;
    r.SetRadiationType(Radiation::kNeutron);
    r.SetWavelength("Mo", 0.4f);   // tube spectrum, X-ray
    // Repeated because the tube call switched back to X-rays. The polarisation rate has to come
    // after it, as choosing neutrons clears that rate.
    r.SetRadiationType(Radiation::kNeutron);
    r.SetLinearPolarRate(0.25f);
    const float lambda = r.GetWavelength()(0);
    const float delta = r.GetTubeDeltaLambda();
    RefinableObjClock wavelengthBefore, masterBefore;
    wavelengthBefore = r.GetWavelengthClock();
    masterBefore = r.GetMasterClock();

    MarvaneTest::CoutCapture capture;
    // Passes a ratio other than the stored 0.4, so that a call which stored the ratio before
    // rejecting the name would be caught.
    r.SetWavelength(name, 0.9f);
    EXPECT_EQ("WARNING: could not interpret X-Ray tube name:" + name + "\n         not modifying wavelength !\n",
              capture.str());
    EXPECT_FLOAT_EQ(lambda, r.GetWavelength()(0)) << name;
    EXPECT_FLOAT_EQ(delta, r.GetTubeDeltaLambda()) << name;
    EXPECT_FLOAT_EQ(0.4f, r.GetTubeAlpha2Alpha1Ratio()) << name;
    EXPECT_EQ(Radiation::kXRayTube, r.GetSpectrumType()) << name;
    EXPECT_EQ(Radiation::kNeutron, r.GetRadiationType()) << name;
    EXPECT_FLOAT_EQ(0.25f, r.GetLinearPolarRate()) << name;
    EXPECT_EQ("Mo", r.GetXRayTubeName()) << name;
    // Equal ticks are stricter than equal values: a refused name must not cause any recalculation
    // either.
    EXPECT_EQ(wavelengthBefore.GetTick(), r.GetWavelengthClock().GetTick()) << name;
    EXPECT_EQ(masterBefore.GetTick(), r.GetMasterClock().GetTick()) << name;
  }
}

TEST(Radiation, NeutronsClearThePolarisationRate) {
  Radiation r;
  r.SetLinearPolarRate(0.8f);
  // Choosing X-rays keeps the rate; only the change to neutrons below resets it.
  r.SetRadiationType(Radiation::kXRay);
  EXPECT_FLOAT_EQ(0.8f, r.GetLinearPolarRate());
  r.SetRadiationType(Radiation::kNeutron);
  EXPECT_EQ(Radiation::kNeutron, r.GetRadiationType());
  EXPECT_FLOAT_EQ(0.f, r.GetLinearPolarRate());
}

TEST(Radiation, TypeOutsideTheChoicesIsRefused) {
  Radiation r;
  MarvaneTest::CoutCapture capture;
  // kElectron exists as a constant but is not among the two choices of the option. The exception
  // must come before the stored type changes.
  EXPECT_THROW(r.SetRadiationType(Radiation::kElectron), MarvaneException);
  EXPECT_EQ(Radiation::kXRay, r.GetRadiationType());
}

TEST(Radiation, Print) {
  struct Case {
    long type;
    std::string tube;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Radiation::kXRay, "", "Radiation: X-Ray,Wavelength= monochromatic: 1.5406\n"},
      {Radiation::kNeutron, "", "Radiation: Neutron,Wavelength= monochromatic: 1.5406\n"},
      {Radiation::kXRay, "Cu", "Radiation: X-Ray,Wavelength= tube: Cu, Alpha1/Alpha2= 0.5\n"},
  };
  for (const Case& c : cases) {
    Radiation r;
    r.SetWavelength(1.5406f);
    if (!c.tube.empty()) r.SetWavelength(c.tube, 0.5f);
    // Set last, because naming a tube forces the type to X-ray and would undo an earlier choice.
    r.SetRadiationType(c.type);
    // Starts after the setup, so the comparison sees only what Print writes.
    MarvaneTest::CoutCapture capture;
    r.Print();
    EXPECT_EQ(c.expected, capture.str());
  }
}

TEST(Radiation, WavelengthParameterStaysWithinItsLimits) {
  Radiation r;
  RefinablePar& par = *r.GetPar("Wavelength");
  // The parameter starts out fixed, so it is released before being moved.
  par.SetFixed(false);
  par.MoveTo(50.f);
  // Values beyond a limit are clamped, not rejected: 50 becomes 20, and the shift then aims at 20
  // - 100 = -80, which becomes 0.05.
  EXPECT_FLOAT_EQ(20.f, r.GetWavelength()(0));
  par.ShiftBy(-100.f);
  EXPECT_FLOAT_EQ(0.05f, r.GetWavelength()(0));
}

TEST(Radiation, CopyCarriesTheValuesWithItsOwnParameter) {
  Radiation source;
  source.SetWavelength("Cu", 0.45f);
  source.SetLinearPolarRate(0.1f);
  // Changed from its default before the copy is made, to show that the parameter's flags are
  // carried over as well as the values.
  source.GetPar("Wavelength")->SetFixed(false);
  Radiation copy(source);
  EXPECT_EQ(Radiation::kXRay, copy.GetRadiationType());
  EXPECT_EQ(Radiation::kXRayTube, copy.GetSpectrumType());
  EXPECT_EQ("Cu", copy.GetXRayTubeName());
  EXPECT_FLOAT_EQ(source.GetWavelength()(0), copy.GetWavelength()(0));
  EXPECT_FLOAT_EQ(source.GetTubeDeltaLambda(), copy.GetTubeDeltaLambda());
  EXPECT_FLOAT_EQ(0.45f, copy.GetTubeAlpha2Alpha1Ratio());
  EXPECT_FLOAT_EQ(0.1f, copy.GetLinearPolarRate());
  ASSERT_EQ(1, copy.GetParCount());
  // The copied parameter must point into the copy. If it still pointed to the source, refining one
  // object would change the other.
  EXPECT_EQ(copy.GetWavelength().Data(), copy.GetPar(0).GetPointer());
  EXPECT_FALSE(copy.GetPar(0).IsFixed());
  EXPECT_EQ(2, copy.GetOptionCount());

  // The copy's clocks are its own.
  RefinableObjClock before;
  before = source.GetMasterClock();
  // Changes only the copy; the source must keep both its tick and its wavelength.
  copy.SetWavelength(2.f);
  EXPECT_EQ(before.GetTick(), source.GetMasterClock().GetTick());
  EXPECT_FLOAT_EQ(source.GetWavelength()(0), source.GetPar(0).GetValue());
}

TEST(Radiation, NoGuiTwinWithoutAGui) {
  Radiation r;
  // No GUI object is created, and the getter must agree that there is none.
  EXPECT_EQ(nullptr, r.WXCreate(nullptr));
  EXPECT_EQ(nullptr, r.GetWXObj());
}

TEST(Radiation, TubeAndPolarisationSettersTickTheClockOnlyOnAChange) {
  // Pairs each setter with its getter through member pointers, so that one loop can put the three
  // properties through the same steps.
  struct Setter {
    const char* what;
    void (Radiation::*set)(float);
    float (Radiation::*get)() const;
    float newValue;
  };
  const Setter setters[] = {
      {"polarisation rate", &Radiation::SetLinearPolarRate, &Radiation::GetLinearPolarRate, 0.9f},
      {"alpha2/alpha1 ratio", &Radiation::SetTubeAlpha2Alpha1Ratio, &Radiation::GetTubeAlpha2Alpha1Ratio, 0.2f},
      {"line separation", &Radiation::SetTubeDeltaLambda, &Radiation::GetTubeDeltaLambda, 0.005f},
  };
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.what);
    Radiation r;
    // Gives known starting values: rate 0, ratio 0.5 and separation about 0.00383. Each newValue
    // in the table differs from its own, so the second call is a real change.
    r.SetWavelength("Cu", 0.5f);
    RefinableObjClock before;
    before = r.GetMasterClock();
    (r.*s.set)((r.*s.get)());  // the same value: nothing to recompute
    // Writing back the current value must leave the tick alone, or harmless calls would force a
    // recalculation.
    EXPECT_EQ(before.GetTick(), r.GetMasterClock().GetTick());
    (r.*s.set)(s.newValue);
    EXPECT_FLOAT_EQ(s.newValue, (r.*s.get)());
    EXPECT_TRUE(r.GetMasterClock() > before);
  }
}
