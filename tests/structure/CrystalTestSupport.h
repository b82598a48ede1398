// Helpers shared by the scatterer, atom and crystal tests.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace CrystalTest {

using MarvaneTest::kRight;
using MarvaneTest::Quiet;
using MarvaneTest::Rad;


// Quiet stays alive until the return, so construction and renaming both run under it.
inline std::unique_ptr<Marvane::Crystal> MakeCrystal(float a, float b, float c, const std::string& symbol,
                                                     const std::string& name = "") {
  Quiet quiet;
  auto crystal = std::make_unique<Marvane::Crystal>(a, b, c, symbol);
  crystal->SetName(name);
  return crystal;
}

// The angles go to the constructor unchanged, so callers pass them through Rad first, for example
// Rad(80). No name is set here.
inline std::unique_ptr<Marvane::Crystal> MakeCrystal(float a, float b, float c, float alpha, float beta,
                                                     float gamma, const std::string& symbol) {
  Quiet quiet;
  return std::make_unique<Marvane::Crystal>(a, b, c, alpha, beta, gamma, symbol);
}

// A power of the crystal (owned by it).
inline Marvane::ScatteringPowerAtom* AddPower(Marvane::Crystal& crystal, const std::string& name,
                                              const std::string& symbol, float biso = 1.0f) {
  // Ownership moves to the crystal in the next step; the pointer returned is only borrowed, must
  // not be deleted and is good only while the crystal lives.
  auto* power = new Marvane::ScatteringPowerAtom(name, symbol, biso);
  crystal.AddScatteringPower(power);
  return power;
}

// An atom of the crystal (owned by it).
inline Marvane::Atom* AddAtom(Marvane::Crystal& crystal, const std::string& name,
                              const Marvane::ScatteringPower* power, float x, float y, float z,
                              float occupancy = 1.0f) {
  // The power has to come first, normally from AddPower on the same crystal. A null power is
  // accepted and gives a dummy atom, which the drawing tests use.
  auto* atom = new Marvane::Atom(x, y, z, name, power, occupancy);
  crystal.AddScatterer(atom);
  return atom;
}

} // namespace CrystalTest
