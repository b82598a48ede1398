// Helpers of the correction and texture tests: a concrete reflection list
// with a radiation of its own, over a crystal made by the test.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "refobj/Units.h"
#include "structure/CrystalTestSupport.h"

namespace CorrTest {

using CrystalTest::Quiet;

class ListData : public Marvane::ScatteringData {
public:
  ListData(Marvane::Crystal& crystal, float wavelength) {
    mRadiation.SetWavelength(wavelength);
    AddSubObject(mRadiation);
    SetCrystal(crystal);
  }
  ListData(const ListData& old)
      : Marvane::RefinableObj(), Marvane::ScatteringData(old), mRadiation(old.mRadiation) {
    AddSubObject(mRadiation);
  }
  ~ListData() override { RemoveSubObject(mRadiation); }
  Marvane::ScatteringData* CreateCopy() const override { return new ListData(*this); }
  const Marvane::Radiation& GetRadiation() const override { return mRadiation; }
  Marvane::Radiation& Rad() { return mRadiation; }

  void SetList(const std::vector<std::array<float, 3>>& hkl) {
    ZynVector<float> h(long(hkl.size())), k(long(hkl.size())), l(long(hkl.size()));
    for (long i = 0; i < h.Size(); ++i) {
      h(i) = hkl[i][0];
      k(i) = hkl[i][1];
      l(i) = hkl[i][2];
    }
    SetHKL(h, k, l);
  }

private:
  Marvane::Radiation mRadiation;
};

// A crystal with right angles, built quietly.
inline std::unique_ptr<Marvane::Crystal> Cell(float a, float b, float c, const std::string& symbol) {
  return CrystalTest::MakeCrystal(a, b, c, symbol);
}

} // namespace CorrTest
