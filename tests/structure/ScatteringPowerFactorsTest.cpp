// The factors that an element hands the structure-factor calculation for the
// reflections of one data set: X-ray form factor, neutron length, temperature
// factor and resonant terms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "diffraction/ScatteringDataTestSupport.h"
#include "structure/CrystalTestSupport.h"
#include "structure/ElementTables.h"

using namespace Marvane;
using namespace SfTest;

namespace {

// A 5 Angstrom cubic P 1 cell: (1 0 0) has sin(theta)/lambda 0.1.
struct Reflections {
  // Declared before data, so the crystal is destroyed after the list that was given it.
  std::unique_ptr<Crystal> crystal = CrystalTest::MakeCrystal(5, 5, 5, "P 1");
  TestData data;
  Reflections() {
    data.SetCrystal(*crystal);
    // For this cell s is sqrt(h*h + k*k + l*l) / 10, which gives 0, 0.1, 0.374 and 0.877. The
    // first entry is thus the forward direction and the last the largest angle; the tests rely on
    // both.
    SetList(data, {{0, 0, 0}, {1, 0, 0}, {2, 3, 1}, {4, -5, 6}});
  }
};

// The symbol serves as the name as well, and console output during the construction is silenced.
std::unique_ptr<ScatteringPowerAtom> Power(const std::string& symbol, float biso = 1.0f) {
  CrystalTest::Quiet quiet;
  return std::make_unique<ScatteringPowerAtom>(symbol, symbol, biso);
}

} // namespace

TEST(ScatteringPowerAtomFactors, XRayFormFactorIsTheFiveGaussianSum) {
  Reflections r;
  for (const char* symbol : {"O", "Fe", "H", "Cl1-"}) {
    SCOPED_TRACE(symbol);
    auto power = Power(symbol);
    const ZynVector<float> f = power->GetScatteringFactor(r.data);
    const ZynVector<float>& stol = r.data.GetSinThetaOverLambda();
    ASSERT_EQ(4, f.Size());
    for (long i = 0; i < 4; ++i) {
      // The sum starts from the constant term; five terms a * exp(-b * s * s) are added. It is
      // computed in double precision, so the remaining difference is the rounding of the float
      // result.
      double expected = power->GetGaussianC();
      for (int g = 0; g < 5; ++g)
        expected += power->GetGaussianA()(g) * std::exp(-power->GetGaussianB()(g) * stol(i) * stol(i));
      EXPECT_NEAR(expected, f(i), 2e-6 * std::fabs(expected)) << i;
    }
    // At s = 0 each exponential is 1, so the factor reduces to the constant plus the five a
    // values.
    EXPECT_FLOAT_EQ(power->GetForwardScatteringFactor(kRadiationXRay), f(0)) << "s = 0";
    EXPECT_LT(f(3), f(1));
  }
  // A neutral oxygen atom has 8 electrons, and the fitted sum at s = 0 comes close to that number.
  EXPECT_NEAR(7.9997f, Power("O")->GetScatteringFactor(r.data)(0), 2e-4f);
}

TEST(ScatteringPowerAtomFactors, NeutronFactorIsTheScatteringLengthForEveryReflection) {
  Reflections r;
  r.data.Rad().SetRadiationType(Radiation::kNeutron);
  auto hydrogen = Power("H");
  const ZynVector<float> f = hydrogen->GetScatteringFactor(r.data);
  ASSERT_EQ(4, f.Size());
  // The length of hydrogen is negative, so the sign has to survive; it is not a modulus.
  for (long i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(-3.739f, f(i));
  EXPECT_EQ(0.f, hydrogen->GetResonantReal(r.data)(0, 0));
  EXPECT_EQ(0.f, hydrogen->GetResonantImag(r.data)(0, 0));
  // Boron absorbs: its length has an imaginary part, which becomes f''.
  auto boron = Power("B");
  // Makes sure the next comparison is not merely zero against zero.
  ASSERT_NE(0.f, boron->GetNeutronLengthImag());
  EXPECT_EQ(boron->GetNeutronLengthImag(), boron->GetResonantImag(r.data)(0, 0));
  EXPECT_EQ(0.f, boron->GetResonantReal(r.data)(0, 0));
}

TEST(ScatteringPowerAtomFactors, TemperatureFactorIsExpOfMinusBisoSSquared) {
  Reflections r;
  auto power = Power("O", 2.5f);
  // The factor depends on Biso and s only, so both radiations must give the same values. At s =
  // 0.1 that is exp(-2.5 * 0.01), about 0.975.
  for (long type : {Radiation::kXRay, Radiation::kNeutron}) {
    r.data.Rad().SetRadiationType(type);
    const ZynVector<float> t = power->GetTemperatureFactor(r.data);
    const ZynVector<float>& s = r.data.GetSinThetaOverLambda();
    ASSERT_EQ(4, t.Size());
    EXPECT_EQ(1.f, t(0));
    for (long i = 0; i < 4; ++i) EXPECT_NEAR(std::exp(-2.5 * s(i) * s(i)), t(i), 1e-6) << i;
  }
}

TEST(ScatteringPowerAtomFactors, XRayResonantTermsComeFromTheAnomalousTable) {
  Reflections r;
  auto iron = Power("Fe");
  float fPrime = 0, fSecond = 0;
  // The table is looked up by energy in eV, and 12398.4 / wavelength in Angstrom converts: 1.5406
  // gives about 8048 eV. No wavelength is set in this test, so the comparison depends on the one
  // TestData starts with.
  GetAnomalousTerms("Fe", 12398.4f / 1.5406f, fPrime, fSecond);
  ASSERT_GT(fSecond, 1.f);
  const ZynMatrix<float> real = iron->GetResonantReal(r.data);
  const ZynMatrix<float> imag = iron->GetResonantImag(r.data);
  ASSERT_EQ(1, real.RowCount());
  ASSERT_EQ(1, real.ColCount());
  EXPECT_EQ(fPrime, real(0, 0));
  EXPECT_EQ(fSecond, imag(0, 0));
  // Above the last tabulated energy (30 keV) there is no value: both 0.
  r.data.Rad().SetWavelength(0.4f);
  // 12398.4 / 0.4 gives 30996 eV, just beyond the end of the table.
  EXPECT_EQ(0.f, iron->GetResonantReal(r.data)(0, 0));
  EXPECT_EQ(0.f, iron->GetResonantImag(r.data)(0, 0));
}
