// The structure-factor calculation: F against the committed cctbx references
// (exact and tabulated), the tabulated phases, centring and inversion, the
// per-power terms, positional errors, the global temperature factor and the
// clocks that decide what is recomputed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "ScatteringDataTestSupport.h"
#include "TestSupport.h"
#include "diffraction/ScatteringData.h"
#include "refobj/MarvaneException.h"

using namespace Marvane;
using namespace SfTest;
using MarvaneTest::SfReference;

namespace {

// Loads the reference tables on the first call and keeps them in a function-local static, so every
// later call returns the same vector. The reference stays valid until the program ends, which lets
// tests hold on to its elements.
const std::vector<SfReference>& References() {
  static const std::vector<SfReference> all = LoadReferences();
  return all;
}

// The crystal is declared first because members are destroyed in reverse order: the data object
// bound to it goes before the crystal does.
struct Computed {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<TestData> data;
};

// The data of a reference table, set up and computed (tabulated inside an
// optimisation that allows approximations).
Computed Compute(const SfReference& ref, bool tabulated) {
  Computed c;
  c.crystal = CrystalFromReference(ref);
  c.data = std::make_unique<TestData>();
  c.data->SetCrystal(*c.crystal);
  UseReferenceRadiation(*c.data, ref);
  // With true the list comes out twice as long as the reference table: entry i + n is the mate (-h
  // -k -l) of entry i. The loops below pair the two halves by i % n.
  UseReferenceReflections(*c.data, ref, true);
  Quiet quiet;
  // This has to come before the first calculation, which then already uses the tables. The object
  // is returned still inside the optimisation, so later calls on it are tabulated too.
  if (tabulated) c.data->EnterOptimization(true);
  c.data->GetFhklSquared();
  return c;
}

// Labels a failure with the structure and the indices for positions 0 to 2n - 1 of the doubled
// list. With n = 10, i = 13 gives table entry 3 with its three signs reversed. The table must not
// be empty, since i is taken modulo its size.
std::string Name(const SfReference& ref, long i) {
  const auto& r = ref.mReflections[size_t(i) % ref.mReflections.size()];
  const bool mate = size_t(i) >= ref.mReflections.size();
  return ref.mName + " (" + std::to_string(mate ? -r.mH : r.mH) + " " + std::to_string(mate ? -r.mK : r.mK) + " " +
         std::to_string(mate ? -r.mL : r.mL) + ")";
}

} // namespace

// Compares every reference structure with exact phases. Moduli are compared for both halves of the
// doubled list, the complex F for the first half, where the reference gives real and imaginary
// parts.
TEST(StructureFactor, EveryReferenceStructureMatchesExactly) {
  // Without this an empty reference set would run no loop at all and the test would pass.
  ASSERT_FALSE(References().empty());
  for (const SfReference& ref : References()) {
    SCOPED_TRACE(ref.mName);
    Computed c = Compute(ref, false);
    const TestData& data = *c.data;
    const long n = long(ref.mReflections.size());
    // Fatal rather than expected: with another length, i % n would pair our values with the wrong
    // reference entries.
    ASSERT_EQ(2 * n, data.GetReflectionCount());
    // The limit on sin(theta)/lambda must cut nothing off, as reflections above it are left at
    // zero.
    ASSERT_EQ(2 * n, data.CountReflectionsBelowMaxSinThetaOvLambda());
    if (!ref.mNeutron && !ref.mAnomalous) {
      for (const auto& entry : data.GetFPrimeTable()) ASSERT_EQ(0.f, entry.second);
    }
    // Scaled by the largest |F| of the structure, so weak and strong reflections share one
    // absolute allowance: a maximum of 200 allows 0.002.
    const double tolerance = 1e-5 * ref.MaxAbsF();
    double worst = 0;
    for (long i = 0; i < 2 * n; ++i) {
      const auto& r = ref.mReflections[size_t(i % n)];
      const bool mate = i >= n;
      // The mate has a reference value of its own because resonant scattering can make |F(h)| and
      // |F(-h)| differ.
      const double expectedSq = mate ? r.mF2Minus : r.mF2;
      const double ours = std::sqrt(double(data.GetFhklSquared()(i)));
      EXPECT_NEAR(std::sqrt(expectedSq), ours, tolerance) << Name(ref, i);
      worst = std::max(worst, std::fabs(std::sqrt(expectedSq) - ours));
      EXPECT_NEAR(r.mSinThetaOverLambda, data.GetSinThetaOverLambda()(i), 2e-6) << Name(ref, i);
      if (!mate) {
        // The same complex F, not only its modulus: same origin and sign of the phase.
        const std::complex<double> f(data.GetFhklReal()(i), data.GetFhklImag()(i));
        EXPECT_LE(std::abs(f - std::complex<double>(r.mReal, r.mImag)), tolerance) << Name(ref, i);
      }
    }
    // Stored in the test report also when all comparisons pass, so a slow loss of accuracy can be
    // noticed before it reaches the tolerance.
    RecordProperty(ref.mName + "_worst_relative", std::to_string(worst / ref.MaxAbsF()));
  }
}

TEST(StructureFactor, EveryReferenceStructureMatchesWithTabulatedPhases) {
  for (const SfReference& ref : References()) {
    SCOPED_TRACE(ref.mName);
    Computed c = Compute(ref, true);
    // An exact calculation would also meet the wide tolerance below, so the tabulated path has to
    // be confirmed separately.
    ASSERT_TRUE(c.data->IsUsingApproximations());
    const long n = long(ref.mReflections.size());
    const double tolerance = 5e-3 * ref.MaxAbsF();
    double worst = 0;
    for (long i = 0; i < 2 * n; ++i) {
      const auto& r = ref.mReflections[size_t(i % n)];
      // The first n entries use the F squared of h, the rest that of -h, as in the exact test.
      const double expected = std::sqrt(i >= n ? r.mF2Minus : r.mF2);
      const double ours = std::sqrt(double(c.data->GetFhklSquared()(i)));
      EXPECT_NEAR(expected, ours, tolerance) << Name(ref, i);
      worst = std::max(worst, std::fabs(expected - ours) / ref.MaxAbsF());
    }
    std::cout << ref.mName << ": worst tabulated |F| error " << worst << " of max |F|" << std::endl;
  }
}

namespace {

// A crystal with one oxygen atom (or the atoms given) and a data object bound to it.
struct Small {
  // Declared before the data for the same reason as in Computed. Because it is held through a
  // pointer, moving a Small leaves the crystal, and so the two raw pointers below, where they are.
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<TestData> data;
  // Not owned here: both pointers refer to objects added to the crystal and are used by the tests
  // to change them in place.
  ScatteringPowerAtom* power = nullptr;
  Atom* atom = nullptr;
};

// The element string serves as the power's name and symbol and, with "1" added, as the atom's
// name: "Fe" gives atom "Fe1". The default coordinates are a general position, so no symmetry
// operation of the groups used here maps the atom onto itself.
Small MakeSmall(const std::string& symbol, const std::vector<std::array<int, 3>>& hkl, float x = 0.1234f,
                float y = 0.2345f, float z = 0.3456f, const std::string& element = "O", float a = 6.1f,
                float b = 7.3f, float c = 8.2f) {
  Small s;
  s.crystal = CrystalTest::MakeCrystal(a, b, c, symbol);
  Quiet quiet;
  s.power = CrystalTest::AddPower(*s.crystal, element, element, 1.2f);
  s.atom = CrystalTest::AddAtom(*s.crystal, element + "1", s.power, x, y, z);
  s.data = std::make_unique<TestData>();
  s.data->SetCrystal(*s.crystal);
  SetList(*s.data, hkl);
  return s;
}

// Reading the real and imaginary parts brings F up to date, so callers need no GetFhklSquared
// first. The values are copied, which lets a test keep the F from before a change and compare it
// with the recalculated one.
std::vector<std::complex<double>> ComplexF(const ScatteringData& data) {
  std::vector<std::complex<double>> f;
  const ZynVector<float>& re = data.GetFhklReal();
  const ZynVector<float>& im = data.GetFhklImag();
  for (long i = 0; i < data.GetReflectionCount(); ++i) f.emplace_back(re(i), im(i));
  return f;
}

// The search resumes one character after each hit, not after its end, so overlapping hits count
// too: "aa" is found twice in "aaa".
long Count(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// None of these is a systematic absence of P 21/c: (0 0 4) and (1 0 0) have even l, and there is
// no (0 k 0) with odd k. Signs are mixed, but no entry is the mate of another.
const std::vector<std::array<int, 3>> kSomeReflections = {{1, 0, 0}, {0, 1, 1}, {1, 1, 1}, {2, 1, 0}, {1, -2, 3},
                                                          {-3, 1, 2}, {2, 2, 2}, {0, 0, 4}, {3, -1, -2}, {4, 1, 3}};

} // namespace

// The tables are shared by the whole process, so building them, and printing the message, may
// happen once at most, however many data objects use them.
TEST(StructureFactor, TabulatedPhasesAreBuiltOnceWithTheirMessage) {
  const char* const kMessage = "Init tabulated sin and cosine functions.\n";
  Small s = MakeSmall("P 1", kSomeReflections);
  // Another test in the same run may have built the tables already. The expectations below depend
  // on this starting state, so the test passes alone and in any order.
  const bool existed = SinCosTablesExist();
  {
    // The braces end the capture after one calculation, so each count covers that step alone.
    MarvaneTest::CoutCapture out;
    s.data->GetFhklSquared();
    EXPECT_EQ(0, Count(out.str(), kMessage));
  }
  EXPECT_EQ(existed, SinCosTablesExist()) << "an exact calculation built the tables";
  {
    MarvaneTest::CoutCapture out;
    s.data->EnterOptimization(true);
    s.data->GetFhklSquared();
    // One message if this calculation is the first in the process to need the tables, none if they
    // were there before.
    EXPECT_EQ(existed ? 0 : 1, Count(out.str(), kMessage));
  }
  EXPECT_TRUE(SinCosTablesExist());
  Small other = MakeSmall("P 1 21/c 1", kSomeReflections);
  {
    MarvaneTest::CoutCapture out;
    other.data->EnterOptimization(true);
    other.data->GetFhklSquared();
    // The move forces the first object to form its phases anew, so this covers a recalculation as
    // well as a second object in another space group.
    s.atom->SetX(0.2f);
    s.data->GetFhklSquared();
    EXPECT_EQ(0, Count(out.str(), kMessage));
  }
  // Covers both ends of the table and the quarter turn: 2048 / 1303.7972 = 1.5708, which is pi /
  // 2.
  for (int i : {0, 1, 1011, 2048, 4095, 6000, 8191}) {
    // The angle is formed in float on purpose. Near a quarter turn the cosine is almost zero and
    // consists mostly of the rounding of the angle, so an angle in double would not agree to a few
    // units in the last place.
    const float angle = float(i) / 1303.7972f;
    EXPECT_FLOAT_EQ(std::cos(angle), GetTabulatedCos()[i]) << i;
    EXPECT_FLOAT_EQ(std::cos(angle), GetTabulatedCosSin()[i].mCos) << i;
    EXPECT_FLOAT_EQ(std::sin(angle), GetTabulatedCosSin()[i].mSin) << i;
  }
}

// A coordinate becomes a whole number of 1/8192 steps before the phase is
// formed; leaving the optimisation makes the next calculation exact again.
TEST(StructureFactor, TabulatedCoordinatesAreWholeStepsAndLeavingRestoresExactPhases) {
  // With y = z = 0, the first two reflections depend on x through h alone, and (0 2 1) has phase
  // zero whatever x is.
  Small s = MakeSmall("P 1", {{1, 0, 0}, {3, 0, 0}, {0, 2, 1}}, 0.12345f, 0.f, 0.f);
  const ScatteringPower* power = s.power;
  {
    Quiet quiet;
    s.data->EnterOptimization(true);
    s.data->GetFhklSquared();
  }
  // One fully occupied atom in P 1 makes the geometrical sums the bare cosine and sine of its
  // phase, so they can be compared with table entries by exact equality.
  const ZynVector<float>& re = *s.data->GetGeometricalRealTable().Find(power);
  const ZynVector<float>& im = *s.data->GetGeometricalImagTable().Find(power);
  // 0.12345 x 8192 = 1011.3: the phase of (1 0 0) is 1011/8192 turn, of (3 0 0) 3033/8192.
  EXPECT_EQ(GetTabulatedCosSin()[1011].mCos, re(0));
  EXPECT_EQ(GetTabulatedCosSin()[1011].mSin, im(0));
  // This entry shows that rounding comes before the multiplication by h: 3 x 1011 = 3033, whereas
  // rounding the product 3 x 1011.3 = 3033.9 would give 3034.
  EXPECT_EQ(GetTabulatedCosSin()[3033].mCos, re(1));
  EXPECT_EQ(GetTabulatedCosSin()[3033].mSin, im(1));
  EXPECT_EQ(1.f, re(2));
  EXPECT_EQ(0.f, im(2));

  // Nothing else changes between the two calculations, so leaving the optimisation must by itself
  // make the tabulated sums out of date.
  s.data->LeaveOptimization();
  EXPECT_FALSE(s.data->IsUsingApproximations());
  s.data->GetFhklSquared();
  // Looked up again after the recalculation instead of reusing the references taken from the
  // tabulated one.
  const ZynVector<float>& exactRe = *s.data->GetGeometricalRealTable().Find(power);
  const ZynVector<float>& exactIm = *s.data->GetGeometricalImagTable().Find(power);
  for (int i : {0, 1}) {
    // The product is formed in double, but starts from the float value the atom holds, so the
    // rounding of the coordinate is not counted as an error of the sums.
    const double phase = 2 * M_PI * double(0.12345f) * (i == 0 ? 1 : 3);
    EXPECT_NEAR(std::cos(phase), exactRe(i), 2e-7) << i;
    EXPECT_NEAR(std::sin(phase), exactIm(i), 2e-7) << i;
  }
  // Makes sure the exact path was really taken. The phase of (3 0 0) is 0.37035 turn against 3033
  // / 8192 = 0.37024, which changes the cosine by about 5e-4, well above the bound.
  EXPECT_GT(std::fabs(exactRe(1) - GetTabulatedCosSin()[3033].mCos), 1e-5);
}

// With the inversion centre at the origin the sine terms cancel in pairs and the geometrical sum A
// is real. F can then have an imaginary part only as A times f''. The test sees it appear, then
// removes f'' in two independent ways.
TEST(StructureFactor, CentrosymmetricAtTheOriginGivesRealFWithoutImaginaryTerms) {
  Small s = MakeSmall("P -1", kSomeReflections, 0.1234f, 0.2345f, 0.3456f, "Fe");
  s.data->Rad().SetWavelength(1.5406f);  // Fe has a large f'' with Cu K-alpha
  // This call also brings the resonant tables up to date before they are read below.
  ASSERT_GT(*s.data->GetFhklSquared().Data(), 0.f);
  ASSERT_NE(nullptr, s.data->GetFSecondTable().Find(s.power));
  ASSERT_GT(*s.data->GetFSecondTable().Find(s.power), 1.f);
  float largestImag = 0;
  for (long i = 0; i < s.data->GetReflectionCount(); ++i)
    largestImag = std::max(largestImag, std::fabs(s.data->GetFhklImag()(i)));
  EXPECT_GT(largestImag, 1.f) << "f'' should give F an imaginary part";

  s.data->SetIgnoreImagScattFact(true);
  // Exactly zero, not just small: for such a group no sine sum may be formed and left to cancel to
  // rounding.
  for (long i = 0; i < s.data->GetReflectionCount(); ++i) EXPECT_EQ(0.f, s.data->GetFhklImag()(i)) << i;

  // The flag is taken back first, so that the zeros below come from the wavelength and not from
  // the flag.
  s.data->SetIgnoreImagScattFact(false);
  s.data->Rad().SetWavelength(kNoAnomalousWavelength);
  for (long i = 0; i < s.data->GetReflectionCount(); ++i) EXPECT_EQ(0.f, s.data->GetFhklImag()(i)) << i;
  // Guards against passing with an F that is zero altogether.
  EXPECT_GT(s.data->GetFhklSquared()(0), 0.f);
}

// Entries 0 and 1, and 2 and 3, are mates. The group has no inversion, so f'' makes the first pair
// differ, and ignoring it must make both pairs equal again.
TEST(StructureFactor, IgnoringTheImaginaryPartRestoresFriedelsLaw) {
  // Two elements: with one alone |F(h)| = |F(-h)| whatever f''.
  Small s = MakeSmall("P 21 21 21", {{1, 2, 3}, {-1, -2, -3}, {2, 1, 4}, {-2, -1, -4}}, 0.1234f, 0.2345f, 0.3456f,
                      "Fe");
  {
    Quiet quiet;
    CrystalTest::AddAtom(*s.crystal, "O1", CrystalTest::AddPower(*s.crystal, "O", "O", 1.f), 0.4f, 0.1f, 0.2f);
  }
  // A copy, because the next calculation would replace the values behind a reference.
  const ZynVector<float> withFSecond = s.data->GetFhklSquared();
  // A difference of at least 0.1 % shows that f'' has an effect here; without it the equality
  // below would prove nothing.
  EXPECT_GT(std::fabs(withFSecond(0) - withFSecond(1)), 1e-3f * withFSecond(0));
  s.data->SetIgnoreImagScattFact(true);
  const ZynVector<float>& without = s.data->GetFhklSquared();
  EXPECT_FLOAT_EQ(without(0), without(1));
  EXPECT_FLOAT_EQ(without(2), without(3));
}

// The centring factor is the sum of the phases of the lattice translations:
// a centred group gives its primitive subgroup's F times 2, 4 or 3, or 0.
TEST(StructureFactor, LatticeCentringMultipliesThePrimitiveStructureFactor) {
  // The cell must suit the lattice: R 3 in hexagonal axes needs a = b and gamma = 120. Gamma is in
  // degrees and is converted when the crystal is made.
  struct Case {
    const char* centred;
    const char* primitive;
    float a, b, c, gamma;
  };
  const Case cases[] = {
      {"I 2 2 2", "P 2 2 2", 6.1f, 7.3f, 8.2f, 90.f},
      {"F 2 2 2", "P 2 2 2", 6.1f, 7.3f, 8.2f, 90.f},
      {"C 1 2 1", "P 1 2 1", 6.1f, 7.3f, 8.2f, 90.f},
      {"R 3 :H", "P 3", 6.1f, 6.1f, 8.2f, 120.f},
  };
  // All h and k from -2 to 2 and l from 0 to 3 except (0 0 0), which is 5 x 5 x 4 - 1 = 99
  // reflections, enough to give allowed and extinct ones for each lattice.
  std::vector<std::array<int, 3>> hkl;
  for (int h = -2; h <= 2; ++h)
    for (int k = -2; k <= 2; ++k)
      for (int l = 0; l <= 3; ++l)
        if (h != 0 || k != 0 || l != 0) hkl.push_back({h, k, l});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centred);
    // Both groups get the same cell, atom and list, so their F may differ by the centring alone.
    auto make = [&](const char* symbol) {
      Small s;
      s.crystal = CrystalTest::MakeCrystal(c.a, c.b, c.c, CrystalTest::kRight, CrystalTest::kRight,
                                           CrystalTest::Rad(c.gamma), symbol);
      Quiet quiet;
      s.power = CrystalTest::AddPower(*s.crystal, "O", "O", 1.2f);
      s.atom = CrystalTest::AddAtom(*s.crystal, "O1", s.power, 0.1234f, 0.2345f, 0.3456f);
      s.data = std::make_unique<TestData>();
      s.data->SetCrystal(*s.crystal);
      SetList(*s.data, hkl);
      return s;
    };
    Small centred = make(c.centred);
    Small primitive = make(c.primitive);
    // The rows include the zero translation, so their number is the full centring factor.
    const ZynMatrix<float> translations = centred.crystal->GetSpaceGroup().GetLatticeTranslations();
    ASSERT_GT(translations.RowCount(), 1);
    const auto fc = ComplexF(*centred.data);
    const auto fp = ComplexF(*primitive.data);
    double largest = 0;
    for (const auto& f : fp) largest = std::max(largest, std::abs(f));
    int zero = 0, full = 0;
    for (size_t i = 0; i < hkl.size(); ++i) {
      // The expected factor, counted directly.
      double factor = 0;
      // Cosines suffice because the set of translations contains the opposite of each one, up to
      // whole cells, and the sines cancel. For I, (1 0 0) gives 1 + cos(pi) = 0 and (1 1 0) gives
      // 1 + 1 = 2.
      for (long t = 0; t < translations.RowCount(); ++t)
        factor += std::cos(2 * M_PI *
                           (hkl[i][0] * translations(t, 0) + hkl[i][1] * translations(t, 1) +
                            hkl[i][2] * translations(t, 2)));
      // Translations such as 1/3 are not exact in float. Rounding restores the whole number, so
      // that the comparisons with zero are reliable.
      factor = std::round(factor);
      (factor == 0 ? zero : full)++;
      // Compares complex values, so a centring that changed the phase would fail too. The
      // allowance grows with the number of translations because F itself does.
      EXPECT_LE(std::abs(fc[i] - factor * fp[i]), 1e-5 * translations.RowCount() * largest)
          << hkl[i][0] << " " << hkl[i][1] << " " << hkl[i][2];
      // There is nothing in between: the phases of the translations are either all whole turns or
      // cancel completely.
      if (factor != 0) {
        EXPECT_EQ(double(translations.RowCount()), factor);
      }
    }
    // Both outcomes must have occurred, otherwise one half of the rule was not exercised.
    EXPECT_GT(zero, 0);
    EXPECT_GT(full, 0);
  }
}

// The extinction follows from the indices and the lattice translations: (1 0 1) gives -1 + 0 + 1 =
// 0 and stays, (1 0 0) gives -1 and goes.
TEST(StructureFactor, ARhombohedralLatticeInHexagonalAxesKeepsOneReflectionInThree) {
  Small s = MakeSmall("R 3 :H", {{1, 0, 1}, {1, 0, 0}, {0, 1, 2}, {1, 1, 0}, {2, 0, 2}, {0, 0, 3}, {0, 0, 1}}, 0.1234f,
                      0.2345f, 0.3456f, "O", 6.1f, 6.1f, 8.2f);
  // Obverse setting: -h + k + l divisible by 3 survives.
  const bool kept[] = {true, false, true, true, true, true, false};
  const ZynVector<float>& f2 = s.data->GetFhklSquared();
  for (int i = 0; i < 7; ++i) {
    // An extinct reflection may keep a rounding residue, hence a small bound instead of zero.
    if (kept[i]) EXPECT_GT(f2(i), 1e-3f) << i;
    else EXPECT_LT(f2(i), 1e-8f) << i;
  }
}

// A power has scattering factors as soon as it is in the crystal, but geometrical terms only while
// a component uses it. The test follows one power through unused, used and unused again.
TEST(StructureFactor, APowerThatNoComponentUsesContributesNothing) {
  Small s = MakeSmall("P 1 21/c 1", kSomeReflections);
  const ZynVector<float> before = s.data->GetFhklSquared();
  ScatteringPowerAtom* unused;
  {
    Quiet quiet;
    unused = CrystalTest::AddPower(*s.crystal, "N", "N", 0.5f);
  }
  const ZynVector<float>& after = s.data->GetFhklSquared();
  EXPECT_EQ(nullptr, s.data->GetGeometricalRealTable().Find(unused));
  EXPECT_EQ(nullptr, s.data->GetGeometricalImagTable().Find(unused));
  EXPECT_NE(nullptr, s.data->GetScatteringFactorTable().Find(unused));
  // Exact equality: an unused power is left out of the sum, and so may not even change the
  // rounding.
  for (long i = 0; i < after.Size(); ++i) EXPECT_EQ(before(i), after(i)) << i;
  // Once an atom uses it, it has geometrical terms; when the atom leaves, they go.
  Atom* atom;
  {
    Quiet quiet;
    atom = CrystalTest::AddAtom(*s.crystal, "N1", unused, 0.4f, 0.1f, 0.2f);
  }
  s.data->GetFhklSquared();
  EXPECT_NE(nullptr, s.data->GetGeometricalRealTable().Find(unused));
  // The pointer to the atom is not used after this line; the power itself stays in the crystal.
  s.crystal->RemoveScatterer(atom);
  const ZynVector<float>& again = s.data->GetFhklSquared();
  EXPECT_EQ(nullptr, s.data->GetGeometricalRealTable().Find(unused));
  for (long i = 0; i < again.Size(); ++i) EXPECT_FLOAT_EQ(before(i), again(i)) << i;
}

// The error e of a position damps F by d = exp(-8 pi^2 e^2 s^2), with s = sin(theta)/lambda, and
// the lost part returns as a variance. For e = 0.1 and (0 2 0), s = 2 / (2 x 7.3) = 0.137, so d =
// 0.985 and 1 - d^2 = 0.029.
TEST(StructureFactor, PositionalErrorsDampFAndGiveItsVariance) {
  const std::vector<std::array<int, 3>> hkl = {{0, 2, 0}, {1, 1, 1}, {2, 0, 2}, {-1, 3, 2}, {0, 4, 0}};
  Small s = MakeSmall("P 1 21/c 1", hkl);
  const auto exactF = ComplexF(*s.data);
  // Without positional errors the variance is an empty array, not one of zeros, so its size must
  // be looked at before it is indexed.
  EXPECT_EQ(0, s.data->GetFhklCalcVariance().Size());
  EXPECT_TRUE(s.data->GetPositionalErrorTable().Empty());

  const float e = 0.1f;
  s.power->GetPar("ML Error")->SetValue(e);
  const auto dampedF = ComplexF(*s.data);
  const ZynVector<float>& variance = s.data->GetFhklCalcVariance();
  ASSERT_EQ(long(hkl.size()), variance.Size());
  const ZynVector<float>& stol = s.data->GetSinThetaOverLambda();
  const ZynVector<float>& f = *s.data->GetScatteringFactorTable().Find(s.power);
  const int epsilon[] = {2, 1, 1, 1, 2};  // the 2-fold axis along b leaves (0 k 0) unchanged
  for (size_t i = 0; i < hkl.size(); ++i) {
    const double d = std::exp(-8 * M_PI * M_PI * e * e * stol(long(i)) * stol(long(i)));
    EXPECT_NEAR(std::abs(exactF[i] * d), std::abs(dampedF[i]), 1e-5 * std::abs(exactF[i]) + 1e-6) << i;
    EXPECT_EQ(epsilon[i], s.data->GetExpectedIntensityFactor()(long(i))) << i;
    const double n = 4;  // one atom, four positions in the cell
    // The variances of the four independent positions add up, and epsilon doubles the value for (0
    // k 0), where symmetry makes pairs of positions scatter in phase.
    const double expected = epsilon[i] * n * f(long(i)) * f(long(i)) * (1 - d * d);
    EXPECT_NEAR(expected, variance(long(i)), 1e-5 * expected) << i;
  }

  // Back to no error: the table empties with a tick of its clock, F is undamped again.
  const RefinableObjClock before = s.data->GetPositionalErrorClock();
  s.power->GetPar("ML Error")->SetValue(0);
  const auto restoredF = ComplexF(*s.data);
  EXPECT_GT(s.data->GetPositionalErrorClock(), before);
  EXPECT_TRUE(s.data->GetPositionalErrorTable().Empty());
  EXPECT_EQ(0, s.data->GetFhklCalcVariance().Size());
  for (size_t i = 0; i < hkl.size(); ++i) EXPECT_NEAR(0, std::abs(restoredF[i] - exactF[i]), 1e-6) << i;
}

TEST(StructureFactor, GlobalTemperatureFactorMultipliesF) {
  Small s = MakeSmall("P 1 21/c 1", kSomeReflections);
  const auto f0 = ComplexF(*s.data);
  // A copy of the clock: its tick must be the same after the change, since a factor common to all
  // atoms leaves the geometrical sums alone.
  const RefinableObjClock geometry = s.data->GetGeometricalStructureFactorClock();
  s.data->GetPar("Global Biso")->SetValue(0.5f);
  EXPECT_EQ(0.5f, s.data->GetGlobalBiso());
  const auto f1 = ComplexF(*s.data);
  const ZynVector<float>& stol = s.data->GetSinThetaOverLambda();
  for (size_t i = 0; i < f0.size(); ++i) {
    // The factor applies to F, not to F squared, as exp(-B s^2). With B = 0.5 and s = 0.2 it is
    // exp(-0.02) = 0.980.
    const double t = std::exp(-0.5 * stol(long(i)) * stol(long(i)));
    EXPECT_NEAR(0, std::abs(f1[i] - f0[i] * t), 1e-6 * std::abs(f0[i]) + 1e-7) << i;
    EXPECT_FLOAT_EQ(float(t), s.data->GetGlobalTemperatureFactor()(long(i)));
  }
  EXPECT_EQ(geometry.GetTick(), s.data->GetGeometricalStructureFactorClock().GetTick());
  // The parameter: -1 to 1, fixed, type "Isotropic".
  const RefinablePar& par = *s.data->GetPar("Global Biso");
  EXPECT_EQ(-1.f, par.GetMin());
  EXPECT_EQ(1.f, par.GetMax());
  EXPECT_TRUE(par.IsFixed());
  EXPECT_EQ(gParTypeIsotropic, par.GetType());
}

// A trial recomputes only the terms whose inputs changed.
TEST(StructureFactor, OnlyTheTermsWhoseInputsChangedAreRecomputed) {
  // Iron is used because its resonant terms change clearly with the wavelength.
  Small s = MakeSmall("P 1 21/c 1", kSomeReflections, 0.1234f, 0.2345f, 0.3456f, "Fe");
  s.data->GetFhklSquared();
  // Plain numbers, so a snapshot stays as it was while the clocks advance.
  struct Ticks {
    uint64_t theta, geometry, scattering, resonant, temperature, f, f2;
  };
  // Taken after GetFhklSquared each time, so that every term needed for F has already been brought
  // up to date.
  auto ticks = [&] {
    return Ticks{s.data->GetBraggAngleClock().GetTick(),        s.data->GetGeometricalStructureFactorClock().GetTick(),
                 s.data->GetScatteringFactorClock().GetTick(),  s.data->GetResonantTermClock().GetTick(),
                 s.data->GetTemperatureFactorClock().GetTick(), s.data->GetStructureFactorClock().GetTick(),
                 s.data->GetFhklSquaredClock().GetTick()};
  };
  Ticks t0 = ticks();
  // Nothing changed since the first call, so this one may not advance the clocks compared below.
  s.data->GetFhklSquared();
  Ticks t1 = ticks();
  EXPECT_EQ(t0.f, t1.f);
  EXPECT_EQ(t0.f2, t1.f2);
  EXPECT_EQ(t0.geometry, t1.geometry);

  // An atom moves: the geometrical terms and F only.
  s.atom->SetX(0.3f);
  const ZynVector<float> moved = s.data->GetFhklSquared();
  Ticks t2 = ticks();
  EXPECT_GT(t2.geometry, t1.geometry);
  EXPECT_GT(t2.f, t1.f);
  EXPECT_GT(t2.f2, t1.f2);
  EXPECT_EQ(t1.theta, t2.theta);
  EXPECT_EQ(t1.scattering, t2.scattering);
  EXPECT_EQ(t1.resonant, t2.resonant);
  EXPECT_EQ(t1.temperature, t2.temperature);

  // The power's Biso: temperature (and scattering) factors, not the geometry.
  s.power->GetPar("Biso")->SetValue(2.0f);
  s.data->GetFhklSquared();
  Ticks t3 = ticks();
  EXPECT_GT(t3.temperature, t2.temperature);
  EXPECT_GT(t3.f, t2.f);
  EXPECT_EQ(t2.geometry, t3.geometry);
  EXPECT_EQ(t2.theta, t3.theta);

  // The wavelength: theta, the resonant terms and F; not the geometry.
  const float fSecondCu = *s.data->GetFSecondTable().Find(s.power);
  s.data->Rad().SetWavelength(0.7107f);
  s.data->GetFhklSquared();
  Ticks t4 = ticks();
  EXPECT_GT(t4.theta, t3.theta);
  EXPECT_GT(t4.resonant, t3.resonant);
  EXPECT_GT(t4.f, t3.f);
  EXPECT_EQ(t3.geometry, t4.geometry);
  EXPECT_NE(fSecondCu, *s.data->GetFSecondTable().Find(s.power));

  // X-rays to neutrons: the scattering factors become the scattering length.
  s.data->Rad().SetRadiationType(Radiation::kNeutron);
  const ZynVector<float>& neutron = s.data->GetFhklSquared();
  const ZynVector<float>& f = *s.data->GetScatteringFactorTable().Find(s.power);
  // The scattering length does not depend on the angle, so all reflections share one value.
  for (long i = 0; i < f.Size(); ++i) EXPECT_FLOAT_EQ(s.power->GetNeutronLengthReal(), f(i));
  const ZynVector<float>& re = *s.data->GetGeometricalRealTable().Find(s.power);
  const ZynVector<float>& im = *s.data->GetGeometricalImagTable().Find(s.power);
  const ZynVector<float>& t = *s.data->GetTemperatureFactorTable().Find(s.power);
  const float b = s.power->GetNeutronLengthReal();
  for (long i = 0; i < neutron.Size(); ++i) {
    // Rebuilds F squared from the separate tables as (A^2 + B^2) b^2 t^2. This works because the
    // crystal has a single power; with several, the complex terms would have to be added before
    // squaring.
    const double expected = (re(i) * re(i) + im(i) * im(i)) * b * b * t(i) * t(i);
    EXPECT_NEAR(expected, neutron(i), 1e-5 * expected + 1e-6) << i;
  }
}

TEST(StructureFactor, AWavelengthOfZeroLeavesTheResonantTermsEmpty) {
  Small s = MakeSmall("P 1", kSomeReflections, 0.1f, 0.2f, 0.3f, "Fe");
  // Calculated directly, without F. The table is first seen filled, so that its being empty later
  // is the effect of the zero wavelength.
  s.data->CalcResonantScattFactor();
  EXPECT_FALSE(s.data->GetFPrimeTable().Empty());
  s.data->Rad().SetWavelength(0.f);
  s.data->CalcResonantScattFactor();
  EXPECT_TRUE(s.data->GetFPrimeTable().Empty());
  EXPECT_TRUE(s.data->GetFSecondTable().Empty());
}

TEST(StructureFactor, ReflectionsAboveTheLimitAreNotComputed) {
  Small s = MakeSmall("P 1", kSomeReflections);
  {
    Quiet quiet;
    // Puts the list in increasing sin(theta)/lambda, so that a limit cuts it at one index and the
    // entries kept are the first ones.
    s.data->SortReflections(-1);
  }
  const ZynVector<float> all = s.data->GetFhklSquared();
  const ZynVector<float>& stol = s.data->GetSinThetaOverLambda();
  // Halfway between the fifth and the sixth reflection, so rounding cannot move either across the
  // limit and exactly five remain.
  const float limit = 0.5f * (stol(4) + stol(5));
  s.data->SetMaxSinThetaOvLambda(limit);
  const ZynVector<float>& cut = s.data->GetFhklSquared();
  EXPECT_EQ(5, s.data->CountReflectionsBelowMaxSinThetaOvLambda());
  // The arrays keep their full length; entries past the limit are set to zero, not left with the
  // values of the previous calculation.
  for (long i = 0; i < cut.Size(); ++i) {
    if (i < 5) EXPECT_FLOAT_EQ(all(i), cut(i)) << i;
    else EXPECT_EQ(0.f, cut(i)) << i;
    if (i >= 5) {
      EXPECT_EQ(0.f, s.data->GetFhklReal()(i)) << i;
    }
  }
}

// The atom can be added without complaint; the refusal comes when F is calculated and the power is
// not found among those of the crystal.
TEST(StructureFactor, AComponentWithAPowerOfAnotherCrystalIsRefused) {
  Small s = MakeSmall("P 1", kSomeReflections);
  auto other = CrystalTest::MakeCrystal(5, 5, 5, "P 1");
  ScatteringPowerAtom* foreign;
  {
    Quiet quiet;
    foreign = CrystalTest::AddPower(*other, "Cl", "Cl", 1.f);
    CrystalTest::AddAtom(*s.crystal, "Cl1", foreign, 0.5f, 0.5f, 0.5f);
  }
  Quiet quiet;
  // A try block instead of EXPECT_THROW, because the message is examined too: it must name the
  // power concerned.
  try {
    s.data->GetFhklSquared();
    ADD_FAILURE() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("\"Cl\""));
    EXPECT_NE(std::string::npos, e.Message().find("not a scattering power of the crystal"));
  }
}
