// The global scattering power of a Z-matrix scatterer: its orientation-
// averaged scattering factor against a direct summation over the atoms, its
// other factors, and the temporary crystal it calculates in.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "ZScattererTestSupport.h"
#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "structure/GlobalScatteringPower.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace ZMatrixTest;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;

namespace {

// A reflection list with a radiation of its own.
class Data : public ScatteringData {
public:
  // The radiation is a member of the list itself, so the sub-object registered here needs no owner
  // elsewhere.
  Data() { AddSubObject(mRadiation); }
  // The copy registers its own mRadiation and not the one of old, so each list refers to a
  // radiation it holds itself. RefinableObj is a virtual base, which the most derived class has to
  // construct; it is default-constructed here, so nothing of old reaches it through that
  // initialiser.
  Data(const Data& old) : RefinableObj(), ScatteringData(old), mRadiation(old.mRadiation) { AddSubObject(mRadiation); }
  ScatteringData* CreateCopy() const override { return new Data(*this); }
  const Radiation& GetRadiation() const override { return mRadiation; }
  Radiation& Rad() { return mRadiation; }

private:
  Radiation mRadiation;
};

// Both the reflection list and the direct sum read this table in the same order, so entry r of a
// calculated factor belongs to row r.
const int kReflections[][3] = {{1, 0, 0}, {0, 1, 1}, {1, -2, 1}, {2, 1, -3}, {0, 0, 4}, {3, 3, 1}, {-1, 4, 2}};

// Each test gets a fresh crystal, group and reflection list, so a test may move the group or
// change the radiation without affecting the next one.
class GlobalScatteringPowerTest : public testing::Test {
protected:
  void SetUp() override {
    crystal = MakeCrystal(8, 9, 10, Rad(85), Rad(97), Rad(104), "P 21/c");
    carbon = AddPower(*crystal, "C", "C", 1.2f);
    oxygen = AddPower(*crystal, "O", "O", 2.0f);
    Quiet quiet;
    s = AddZScatterer(*crystal, "Mol", 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
    s->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
    s->AddAtom("O1", oxygen, 0, 1.4f, 0, 0, 0, 0);
    // A row without a scattering power: C3 is bonded to it and O4 refers to it, so it shapes the
    // group. DirectAverage dereferences the power of each listed component and so relies on the
    // component list leaving this row out.
    s->AddAtom("X2", nullptr, 1, 1.0f, 0, Rad(100), 0, 0);
    // The occupancy of one half makes the mean depend on occupancies; with full atoms throughout,
    // a factor that ignored them would still agree.
    s->AddAtom("C3", carbon, 2, 1.5f, 1, Rad(110), 0, Rad(60), 0.5f);
    s->AddAtom("O4", oxygen, 3, 1.3f, 2, Rad(115), 1, Rad(-100));
    // For neutrons an atom's scattering length is the same at each reflection, so the direct sum
    // needs no form factor, only the length, the temperature factor and the phase.
    data.Rad().SetRadiationType(Radiation::kNeutron);
    data.Rad().SetWavelength(1.5f);
    const long n = long(std::size(kReflections));
    ZynVector<float> h(n), k(n), l(n);
    for (long i = 0; i < n; ++i) {
      h(i) = float(kReflections[i][0]);
      k(i) = float(kReflections[i][1]);
      l(i) = float(kReflections[i][2]);
    }
    data.SetHKL(h, k, l);
    data.SetCrystal(*crystal);
  }

  // The mean |F| over the orientation grid by direct summation over the
  // atoms of an independent group with the same rows, in double precision.
  std::vector<double> DirectAverage() {
    Quiet quiet;
    // The orientation is changed on a clone, so s keeps its own angles and the power under test is
    // not disturbed.
    std::unique_ptr<ZScatterer> probe(s->Clone());
    // The callers have switched s to its global power by now. The probe has to list its atoms one
    // by one, because the cast to ScatteringPowerAtom below gives null for any other kind of
    // power.
    probe->UseGlobalScatteringPower(false);
    const ZynVector<float>& stol = data.GetSinThetaOverLambda();
    std::vector<double> sum(std::size(kReflections), 0.0);
    double weights = 0;
    // One step is pi/8, so the indices -4 to 4 run from -pi/2 to pi/2: nine values per angle and
    // 729 orientations. The grid has to be the one the power uses, as the comparison is between
    // two sums and not with an exact integral.
    const float step = 3.1415927f / 8;
    for (int i = -4; i <= 4; ++i)
      for (int j = -4; j <= 4; ++j)
        for (int k = -4; k <= 4; ++k) {
          probe->SetChi(i * step);
          probe->SetPhi(j * step);
          probe->SetPsi(k * step);
          // The weight depends on phi alone. It is 1 at j = 0, about 0.707 at j = 2 and
          // practically 0 at j = 4, so the ends of the phi range add next to nothing.
          const double w = std::cos(j * step);
          // The list is fetched again after the three angles are set, since the atom coordinates
          // follow the orientation.
          const ScatteringComponentList& list = probe->GetScatteringComponentList();
          for (size_t r = 0; r < std::size(kReflections); ++r) {
            std::complex<double> f = 0;
            const double s2 = double(stol(long(r))) * stol(long(r));
            for (long c = 0; c < list.GetComponentCount(); ++c) {
              const auto* power = dynamic_cast<const ScatteringPowerAtom*>(list(c).mpScatteringPower);
              const double phase = 2 * M_PI *
                                   (kReflections[r][0] * list(c).mX + kReflections[r][1] * list(c).mY +
                                    kReflections[r][2] * list(c).mZ);
              const std::complex<double> b(power->GetNeutronLengthReal(), power->GetNeutronLengthImag());
              // The sum runs over the atoms of this one group and leaves out its symmetry
              // equivalents in the cell. The Biso of each atom enters here, inside the amplitude.
              f += double(list(c).mOccupancy) * b * std::exp(-power->GetBiso() * s2) * std::polar(1.0, phase);
            }
            // The modulus is taken for each orientation before averaging. Averaging the complex
            // amplitudes instead would let orientations cancel each other and would make the
            // result depend on the group's position.
            sum[r] += w * std::abs(f);
          }
          weights += w;
        }
    for (double& v : sum) v /= weights;
    return sum;
  }

  // Members are destroyed in reverse order, so data goes before the crystal it was given. The raw
  // pointers below are only for access; the fixture never deletes them.
  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
  ScatteringPowerAtom* oxygen = nullptr;
  ZScatterer* s = nullptr;
  Data data;
};

TEST_F(GlobalScatteringPowerTest, FactorIsTheWeightedMeanModulusOverTheOrientationGrid) {
  Quiet quiet;
  s->UseGlobalScatteringPower(true);
  const GlobalScatteringPower& power = *s->GetGlobalScatteringPower();
  const ZynVector<float> factor = power.GetScatteringFactor(data);
  const std::vector<double> expected = DirectAverage();
  ASSERT_EQ(factor.Size(), long(expected.size()));
  for (size_t r = 0; r < expected.size(); ++r) {
    // The tolerance is relative with a small absolute floor: an expected value of 5 allows a
    // difference of 0.0011.
    EXPECT_NEAR(factor(long(r)), expected[r], 2e-4 * std::fabs(expected[r]) + 1e-4) << "reflection " << r;
    // Guards the comparison itself: with an expected value near zero the absolute floor alone
    // could let a wrong factor pass.
    EXPECT_GT(expected[r], 0.1);
  }
  // The modulus averaged over orientations is below the forward value.
  for (size_t r = 0; r < expected.size(); ++r)
    EXPECT_LT(factor(long(r)), power.GetForwardScatteringFactor(kRadiationNeutron));
}

// A shift multiplies the term of each atom by the same phase factor of modulus 1, so the modulus
// of the sum must stay the same up to rounding.
TEST_F(GlobalScatteringPowerTest, FactorDoesNotDependOnThePosition) {
  Quiet quiet;
  s->UseGlobalScatteringPower(true);
  const ZynVector<float> here = s->GetGlobalScatteringPower()->GetScatteringFactor(data);
  // The group is moved while the global power is off, and the power is fetched again after
  // switching it back on instead of being kept across the switch.
  s->UseGlobalScatteringPower(false);
  s->GetPar("x")->SetValue(0.77f);
  s->GetPar("z")->SetValue(0.05f);
  s->UseGlobalScatteringPower(true);
  const ZynVector<float> there = s->GetGlobalScatteringPower()->GetScatteringFactor(data);
  for (long r = 0; r < here.Size(); ++r) EXPECT_NEAR(there(r), here(r), 1e-4f * here(r)) << r;
}

// The temperature factors of the atoms are already inside the averaged scattering factor, so a
// second one other than 1 would count them twice.
TEST_F(GlobalScatteringPowerTest, TemperatureAndResonantTermsAreNeutral) {
  Quiet quiet;
  s->UseGlobalScatteringPower(true);
  const GlobalScatteringPower& power = *s->GetGlobalScatteringPower();
  const ZynVector<float> t = power.GetTemperatureFactor(data);
  ASSERT_EQ(t.Size(), data.GetReflectionCount());
  // The smallest and the largest value both being 1 proves it for the whole vector.
  EXPECT_EQ(t.Min(), 1.0f);
  EXPECT_EQ(t.Max(), 1.0f);
  for (const ZynMatrix<float>& m : {power.GetResonantReal(data), power.GetResonantImag(data)}) {
    ASSERT_EQ(m.RowCount(), 1);
    ASSERT_EQ(m.ColCount(), 1);
    EXPECT_EQ(m(0, 0), 0.0f);
  }
  EXPECT_EQ(power.GetParCount(), 0);
}

// After a calculation the copy is the group it was, in its old crystal,
// turned to the last grid point; the temporary crystal is gone.
TEST_F(GlobalScatteringPowerTest, CalculationLeavesTheCopyAndTheCrystalsAsTheyWere) {
  Quiet quiet;
  s->UseGlobalScatteringPower(true);
  const GlobalScatteringPower& power = *s->GetGlobalScatteringPower();
  // The counts are taken after the global power is switched on, so whatever the switch registers
  // is included and only leftovers of the calculation can change them.
  const long crystals = gCrystalList.GetCount();
  const long scatterers = gGlobalScattererRegistry.GetCount();
  const long powers = crystal->GetScatteringPowerRegistry().GetCount();
  power.GetScatteringFactor(data);
  EXPECT_EQ(gCrystalList.GetCount(), crystals);
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers);
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), powers);
  const ZScatterer& copy = power.GetCopy();
  EXPECT_EQ(&copy.GetCrystal(), crystal.get());
  EXPECT_EQ(copy.GetAtomCount(), 5);
  // The last grid index is 4 for each angle, and 4 * pi/8 = 1.5707964.
  EXPECT_FLOAT_EQ(copy.GetChi(), 1.5707964f);
  EXPECT_FLOAT_EQ(copy.GetPhi(), 1.5707964f);
  EXPECT_FLOAT_EQ(copy.GetPsi(), 1.5707964f);
  // The copy refers to the crystal without being one of its scatterers; only s is counted.
  EXPECT_EQ(crystal->GetScattererCount(), 1);
  // The powers the copy's rows use are alive and the same.
  EXPECT_EQ(copy.GetZAtomRegistry().Get(1).GetScatteringPower(), oxygen);
  // Two carbons and two oxygens count in full: the occupancy of 0.5 on C3 does not enter the
  // forward value, and X2 adds nothing.
  EXPECT_FLOAT_EQ(power.GetForwardScatteringFactor(kRadiationNeutron),
                  2 * carbon->GetForwardScatteringFactor(kRadiationNeutron) +
                      2 * oxygen->GetForwardScatteringFactor(kRadiationNeutron));
}

TEST_F(GlobalScatteringPowerTest, ACalculationThatThrowsStillReleasesTheTemporaryCrystal) {
  Quiet quiet;
  s->UseGlobalScatteringPower(true);
  const GlobalScatteringPower& power = *s->GetGlobalScatteringPower();
  const long crystals = gCrystalList.GetCount();
  const long scatterers = gGlobalScattererRegistry.GetCount();
  // Without a wavelength the structure factors cannot be computed.
  data.Rad().SetWavelength(0.0f);
  // The exception comes out of the middle of the calculation, so the checks below show that the
  // cleanup also runs on that path.
  EXPECT_THROW(power.GetScatteringFactor(data), MarvaneException);
  EXPECT_EQ(gCrystalList.GetCount(), crystals);
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers);
  // The copy must be back in its own crystal; otherwise it would refer to a temporary one that no
  // longer exists.
  EXPECT_EQ(&power.GetCopy().GetCrystal(), crystal.get());
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 2);
  // And the power works again once the data can be computed.
  data.Rad().SetWavelength(1.5f);
  // The same power object is used again, so state left over from the failed run would show up as a
  // wrong factor.
  const ZynVector<float> factor = power.GetScatteringFactor(data);
  const std::vector<double> expected = DirectAverage();
  for (size_t r = 0; r < expected.size(); ++r)
    EXPECT_NEAR(factor(long(r)), expected[r], 2e-4 * std::fabs(expected[r]) + 1e-4) << r;
}

} // namespace
