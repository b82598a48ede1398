// Helpers of the reflection-list and structure-factor tests: a concrete
// ScatteringData with a radiation of its own, and crystals built from the
// reference tables of tests/data/sf.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "structure/CrystalTestSupport.h"
#include "structure/SfReferenceFixture.h"

namespace SfTest {

using CrystalTest::Quiet;

// The smallest complete data object: a reflection list with its own radiation
// (X-rays of 1.5406 Angstrom unless told otherwise).
class TestData : public Marvane::ScatteringData {
public:
  TestData() {
    mRadiation.SetWavelength(1.5406f);
    AddSubObject(mRadiation);
  }
  TestData(const TestData& old) : Marvane::RefinableObj(), Marvane::ScatteringData(old), mRadiation(old.mRadiation) {
    AddSubObject(mRadiation);
  }
  Marvane::ScatteringData* CreateCopy() const override { return new TestData(*this); }
  const Marvane::Radiation& GetRadiation() const override { return mRadiation; }
  Marvane::Radiation& Rad() { return mRadiation; }

  // Records the list length that every sort starts from.
  ZynVector<long> SortReflections(float maxTheta) override {
    mCountsBeforeSort.push_back(GetReflectionCount());
    return Marvane::ScatteringData::SortReflections(maxTheta);
  }
  std::vector<long> mCountsBeforeSort;

  // The stored vectors, read without bringing them up to date.
  const ZynVector<float>& StoredSinThetaLambda() const { return mSinThetaLambda; }
  const ZynVector<float>& StoredTheta() const { return mTheta; }
  const ZynVector<float>& StoredX() const { return mX; }

  // Per-reflection (h, k, l) of the current list.
  std::vector<std::array<int, 3>> Indices() const {
    std::vector<std::array<int, 3>> out;
    for (long i = 0; i < GetReflectionCount(); ++i)
      out.push_back({int(GetH()(i)), int(GetK()(i)), int(GetL()(i))});
    return out;
  }

private:
  Marvane::Radiation mRadiation;
};

inline ZynVector<float> Floats(const std::vector<float>& values) {
  ZynVector<float> v(long(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v(long(i)) = values[i];
  return v;
}

// Sets the list to the given (h, k, l) rows.
inline void SetList(TestData& data, const std::vector<std::array<int, 3>>& hkl) {
  ZynVector<float> h(long(hkl.size())), k(long(hkl.size())), l(long(hkl.size()));
  for (size_t i = 0; i < hkl.size(); ++i) {
    h(long(i)) = float(hkl[i][0]);
    k(long(i)) = float(hkl[i][1]);
    l(long(i)) = float(hkl[i][2]);
  }
  data.SetHKL(h, k, l);
}

// The crystal of a reference table: one scattering power per atom (named
// after the atom, with its element and Biso), atoms on their positions.
inline std::unique_ptr<Marvane::Crystal> CrystalFromReference(const MarvaneTest::SfReference& ref) {
  const double rad = M_PI / 180;
  auto crystal = CrystalTest::MakeCrystal(float(ref.mCell[0]), float(ref.mCell[1]), float(ref.mCell[2]),
                                          float(ref.mCell[3] * rad), float(ref.mCell[4] * rad),
                                          float(ref.mCell[5] * rad), ref.mSpaceGroup);
  Quiet quiet;
  for (const auto& atom : ref.mAtoms) {
    auto* power = CrystalTest::AddPower(*crystal, atom.mLabel, atom.mElement, float(atom.mBiso));
    CrystalTest::AddAtom(*crystal, atom.mLabel, power, float(atom.mX), float(atom.mY), float(atom.mZ),
                         float(atom.mOccupancy));
  }
  return crystal;
}

// A wavelength above 30 keV, where the anomalous tables have no value: f' = f'' = 0.
constexpr float kNoAnomalousWavelength = 0.2f;

// The radiation of a reference table. Tables without anomalous terms are
// computed at a wavelength where ours are 0 too (sin(theta)/lambda, and so
// F, does not depend on the wavelength).
inline void UseReferenceRadiation(TestData& data, const MarvaneTest::SfReference& ref) {
  if (ref.mNeutron) {
    data.Rad().SetRadiationType(Marvane::Radiation::kNeutron);
    data.Rad().SetWavelength(float(ref.mWavelength));
  } else {
    data.Rad().SetRadiationType(Marvane::Radiation::kXRay);
    data.Rad().SetWavelength(ref.mAnomalous ? float(ref.mWavelength) : kNoAnomalousWavelength);
  }
}

// The table's reflections followed, when withFriedelMates, by their negatives.
inline void UseReferenceReflections(TestData& data, const MarvaneTest::SfReference& ref, bool withFriedelMates) {
  std::vector<std::array<int, 3>> hkl;
  for (const auto& r : ref.mReflections) hkl.push_back({r.mH, r.mK, r.mL});
  if (withFriedelMates)
    for (const auto& r : ref.mReflections) hkl.push_back({-r.mH, -r.mK, -r.mL});
  SetList(data, hkl);
}

inline std::vector<MarvaneTest::SfReference> LoadReferences() {
  std::vector<MarvaneTest::SfReference> all;
  for (const auto& path : MarvaneTest::SfReferencePaths(MarvaneTest::DataPath("sf")))
    all.push_back(MarvaneTest::LoadSfReference(path));
  return all;
}

} // namespace SfTest
