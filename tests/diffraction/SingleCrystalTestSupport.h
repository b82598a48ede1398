// Helpers of the single-crystal data tests: small crystals with known
// structure factors and data sets built on them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "structure/CrystalTestSupport.h"

namespace SingleTest {

using CrystalTest::Quiet;

inline ZynVector<long> Longs(const std::vector<long>& v) {
  ZynVector<long> out(long(v.size()));
  for (long i = 0; i < out.Size(); ++i) out(i) = v[i];
  return out;
}

inline ZynVector<float> Floats(const std::vector<float>& v) {
  ZynVector<float> out(long(v.size()));
  for (long i = 0; i < out.Size(); ++i) out(i) = v[i];
  return out;
}

// A cubic P1 cell of 5 Angstrom with two nickel atoms, at the origin
// (occupancy 1) and at (1/2, 0, 0) (occupancy x), without temperature
// factors. With neutrons F(h00) = b (1 + x (-1)^h) exactly.
inline std::unique_ptr<Marvane::Crystal> NickelPair(float x, Marvane::ScatteringPowerAtom** power = nullptr) {
  Quiet quiet;
  auto crystal = CrystalTest::MakeCrystal(5, 5, 5, "P1", "NiPair");
  crystal->SetUseDynamicalOccupancyCorrection(0);
  Marvane::ScatteringPowerAtom* ni = CrystalTest::AddPower(*crystal, "Ni", "Ni", 0.f);
  CrystalTest::AddAtom(*crystal, "Ni1", ni, 0, 0, 0, 1.f);
  CrystalTest::AddAtom(*crystal, "Ni2", ni, 0.5f, 0, 0, x);
  if (power != nullptr) *power = ni;
  return crystal;
}

// A triclinic structure of three atoms with X-ray form factors, so that
// every reflection has its own |F|^2.
inline std::unique_ptr<Marvane::Crystal> SmallStructure() {
  Quiet quiet;
  auto crystal = CrystalTest::MakeCrystal(6.1f, 7.3f, 8.2f, CrystalTest::Rad(95), CrystalTest::Rad(101),
                                          CrystalTest::Rad(88), "P1");
  crystal->SetName("Small");
  Marvane::ScatteringPowerAtom* fe = CrystalTest::AddPower(*crystal, "Fe", "Fe", 0.5f);
  Marvane::ScatteringPowerAtom* o = CrystalTest::AddPower(*crystal, "O", "O", 1.0f);
  CrystalTest::AddAtom(*crystal, "Fe1", fe, 0.11f, 0.23f, 0.31f);
  CrystalTest::AddAtom(*crystal, "O1", o, 0.42f, 0.13f, 0.77f);
  CrystalTest::AddAtom(*crystal, "O2", o, 0.83f, 0.61f, 0.05f);
  return crystal;
}

// A data set on crystal, quietly, with a monochromatic wavelength.
inline std::unique_ptr<Marvane::DiffractionDataSingleCrystal> DataOn(Marvane::Crystal& crystal, float wavelength,
                                                                     long radiationType = 1) {
  Quiet quiet;
  auto data = std::make_unique<Marvane::DiffractionDataSingleCrystal>(crystal);
  data->SetRadiationType(radiationType);
  data->SetWavelength(wavelength);
  return data;
}

} // namespace SingleTest
