/*
 * Checks the Lorentz, polarisation and slit-aperture corrections on reflections whose Bragg angles
 * can be worked out by hand. A cubic crystal carries a data object, and each correction is built
 * on that data object and returns one factor per reflection from GetCorr. The tests change the
 * wavelength, the cell, the list or the polarisation rate and expect the next GetCorr to follow.
 * Where reuse matters they compare the tick of the correction's clock, which must stand still when
 * nothing was recomputed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CorrectionTestSupport.h"
#include "diffraction/ScatteringCorr.h"
#include "refobj/Units.h"

using namespace Marvane;
using CorrTest::ListData;
using CorrTest::Quiet;

namespace {

// A cubic cell of 5 Angstrom seen with a wavelength of 5 Angstrom:
// (100) at theta = 30 degrees, (110) at 45, (111) at 60.
struct KnownAngles : ::testing::Test {
  KnownAngles() {
    Quiet quiet;
    // For a cubic cell sin(theta) = lambda * sqrt(h^2 + k^2 + l^2) / (2a), so lambda = a = 5 gives
    // 0.5, 0.7071 and 0.8660.
    crystal = CorrTest::Cell(5, 5, 5, "P1");
    data = std::make_unique<ListData>(*crystal, 5.f);
    data->SetList({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}});
  }
  // Declared before data because members are destroyed in reverse order: the data built on this
  // crystal goes first.
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<ListData> data;
};

} // namespace

TEST_F(KnownAngles, TheListHasTheAnglesTheFactorsAreCheckedAt) {
  const ZynVector<float>& theta = data->GetBraggAngles();
  ASSERT_EQ(3, theta.Size());
  EXPECT_NEAR(30.0, theta(0) / kDegToRadDouble, 1e-4);
  EXPECT_NEAR(45.0, theta(1) / kDegToRadDouble, 1e-4);
  EXPECT_NEAR(60.0, theta(2) / kDegToRadDouble, 1e-4);
}

TEST_F(KnownAngles, LorentzAndSlitApertureFactors) {
  LorentzCorr lorentz(*data);
  PowderSlitApertureCorr slit(*data);
  const ZynVector<float>& l = lorentz.GetCorr();
  const ZynVector<float>& s = slit.GetCorr();
  ASSERT_EQ(3, l.Size());
  ASSERT_EQ(3, s.Size());
  // Lorentz is 1 / sin(2 theta), so 30 and 60 degrees share the value 1.1547; the slit factor is 1
  // / sin(theta) and falls steadily with the angle.
  const double expectedLorentz[] = {1 / std::sin(60 * kDegToRadDouble), 1.0, 1 / std::sin(120 * kDegToRadDouble)};
  const double expectedSlit[] = {2.0, std::sqrt(2.0), 1 / std::sin(60 * kDegToRadDouble)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(expectedLorentz[i], l(i), 1e-5) << i;
    EXPECT_NEAR(expectedSlit[i], s(i), 1e-5) << i;
  }
  EXPECT_NEAR(1.1547, l(0), 1e-4);
  EXPECT_NEAR(2.0, s(0), 1e-5);
}

TEST_F(KnownAngles, PolarizationIsTheThomsonFactorInTwoTheta) {
  PolarizationCorr polar(*data);
  // Unpolarised beam: (1 + cos^2 2theta) / 2.
  const ZynVector<float>& p = polar.GetCorr();
  ASSERT_EQ(3, p.Size());
  EXPECT_NEAR(0.625, p(0), 1e-6);  // 2theta = 60
  EXPECT_NEAR(0.5, p(1), 1e-6);    // 2theta = 90: no scattering in the plane
  EXPECT_NEAR(0.625, p(2), 1e-6);  // 2theta = 120
  // The factor is f = (1 - rate) / (1 + rate): 1 for an unpolarised beam, 0 at rate 1. The
  // correction is (1 + f cos^2 2theta) / (1 + f).
  EXPECT_FLOAT_EQ(1.f, polar.GetPolarizationFactor());

  // Fully polarised perpendicular to the plane: no angular dependence.
  data->Rad().SetLinearPolarRate(1);
  const ZynVector<float>& q = polar.GetCorr();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(1.0, q(i), 1e-6) << i;
  EXPECT_FLOAT_EQ(0.f, polar.GetPolarizationFactor());
}

TEST(PolarizationCorr, BackScatteringGivesOne) {
  Quiet quiet;
  auto crystal = CorrTest::Cell(5, 5, 5, "P1");
  // theta = 90 degrees: lambda = 2d exactly reachable with (100) and lambda slightly below 10.
  ListData data(*crystal, 9.99999f);
  data.SetList({{1, 0, 0}});
  PolarizationCorr polar(data);
  // sin(theta) is 0.999999 here, so cos^2 2theta is about 0.999992 and the factor misses 1 by only
  // some 4e-6.
  EXPECT_NEAR(1.0, polar.GetCorr()(0), 1e-4);
}

TEST_F(KnownAngles, PolarizationFollowsTheRateWithATolerance) {
  PolarizationCorr polar(*data);
  polar.GetCorr();
  const uint64_t first = polar.GetCorrClock().GetTick();

  // f moves by about 2e-6 relative: below the tolerance, nothing is recomputed.
  data->Rad().SetLinearPolarRate(1e-6f);
  polar.GetCorr();
  EXPECT_EQ(first, polar.GetCorrClock().GetTick());

  data->Rad().SetLinearPolarRate(0.95f);
  const ZynVector<float>& p = polar.GetCorr();
  // This change is far above the tolerance, so the clock has to move on.
  EXPECT_GT(polar.GetCorrClock().GetTick(), first);
  const float f = 0.05f / 1.95f;
  EXPECT_NEAR(0.0256, polar.GetPolarizationFactor(), 1e-4);
  // At 2theta = 90 the cosine term vanishes, leaving 1 / (1 + f), about 0.975; at 60 degrees cos^2
  // is 0.25.
  EXPECT_NEAR(1 / (1 + f), p(1), 1e-6);
  EXPECT_NEAR((1 + f * 0.25) / (1 + f), p(0), 1e-6);
}

TEST_F(KnownAngles, SecondCallComputesNothing) {
  LorentzCorr lorentz(*data);
  PolarizationCorr polar(*data);
  PowderSlitApertureCorr slit(*data);
  ScatteringCorr* corrections[] = {&lorentz, &polar, &slit};
  for (ScatteringCorr* c : corrections) {
    c->GetCorr();
    const uint64_t tick = c->GetCorrClock().GetTick();
    EXPECT_GT(tick, 0u) << c->GetName();
    c->GetCorr();
    EXPECT_EQ(tick, c->GetCorrClock().GetTick()) << c->GetName();
  }
}

TEST_F(KnownAngles, NewAnglesRecomputeTheFactors) {
  LorentzCorr lorentz(*data);
  PowderSlitApertureCorr slit(*data);
  // Evaluating once before the change gives the slit correction a stored result that the new
  // wavelength must invalidate.
  EXPECT_NEAR(2.0, slit.GetCorr()(0), 1e-5);

  // A new wavelength: (100) at asin(0.4).
  data->Rad().SetWavelength(4.f);
  EXPECT_NEAR(1 / 0.4, slit.GetCorr()(0), 1e-4);
  // The Lorentz correction is evaluated for the first time here, about 1.364.
  EXPECT_NEAR(1 / std::sin(2 * std::asin(0.4)), lorentz.GetCorr()(0), 1e-4);

  // A new cell: (100) at asin(4 / 8).
  {
    Quiet quiet;
    // The wavelength is still 4, so all three edges at 4 bring sin(theta) of (100) back to 0.5.
    crystal->GetPar("a")->SetValue(4.f);
    crystal->GetPar("b")->SetValue(4.f);
    crystal->GetPar("c")->SetValue(4.f);
  }
  EXPECT_NEAR(2.0, slit.GetCorr()(0), 1e-4);

  // A longer list resizes the vector.
  data->SetList({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}});
  EXPECT_EQ(4, slit.GetCorr().Size());
  EXPECT_EQ(4, lorentz.GetCorr().Size());
}

TEST(ScatteringCorr, NamesAreFixed) {
  Quiet quiet;
  auto crystal = CorrTest::Cell(5, 5, 5, "P1");
  ListData data(*crystal, 1.f);
  LorentzCorr lorentz(data);
  PolarizationCorr polar(data);
  PowderSlitApertureCorr slit(data);
  EXPECT_EQ("LorentzCorr", lorentz.GetName());
  EXPECT_EQ("LorentzCorr", lorentz.GetClassName());
  EXPECT_EQ("PolarizationCorr", polar.GetName());
  EXPECT_EQ("PolarizationCorr", polar.GetClassName());
  EXPECT_EQ("PowderSlitApertureCorr", slit.GetName());
  EXPECT_EQ("PowderSlitApertureCorr", slit.GetClassName());
  EXPECT_EQ(&data, &lorentz.GetData());
}

TEST(ScatteringCorr, AnEmptyListGivesAnEmptyCorrection) {
  Quiet quiet;
  auto crystal = CorrTest::Cell(5, 5, 5, "P1");
  ListData data(*crystal, 1.f);
  LorentzCorr lorentz(data);
  PolarizationCorr polar(data);
  // SetList was never called, so there are no reflections; GetCorr must still return, with a
  // vector of size 0.
  EXPECT_EQ(0, lorentz.GetCorr().Size());
  EXPECT_EQ(0, polar.GetCorr().Size());
}
