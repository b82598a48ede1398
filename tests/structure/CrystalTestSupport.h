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

inline void SilentMessage(const std::string&) {}

// Keeps the console and the user messages quiet while alive (the space
// group describes itself at every initialisation).
class Quiet {
public:
  Quiet() : mOldHook(Marvane::gUserMessageHook) { Marvane::gUserMessageHook = SilentMessage; }
  ~Quiet() { Marvane::gUserMessageHook = mOldHook; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  std::string Output() const { return mOut.str(); }

private:
  MarvaneTest::CoutCapture mOut;
  Marvane::UserMessageHook mOldHook;
};

constexpr float kRight = 1.5707964f;  // float nearest to pi/2

inline float Rad(double degrees) { return float(degrees * M_PI / 180); }

inline std::unique_ptr<Marvane::Crystal> MakeCrystal(float a, float b, float c, const std::string& symbol,
                                                     const std::string& name = "") {
  Quiet quiet;
  auto crystal = std::make_unique<Marvane::Crystal>(a, b, c, symbol);
  crystal->SetName(name);
  return crystal;
}

inline std::unique_ptr<Marvane::Crystal> MakeCrystal(float a, float b, float c, float alpha, float beta,
                                                     float gamma, const std::string& symbol) {
  Quiet quiet;
  return std::make_unique<Marvane::Crystal>(a, b, c, alpha, beta, gamma, symbol);
}

// A power of the crystal (owned by it).
inline Marvane::ScatteringPowerAtom* AddPower(Marvane::Crystal& crystal, const std::string& name,
                                              const std::string& symbol, float biso = 1.0f) {
  auto* power = new Marvane::ScatteringPowerAtom(name, symbol, biso);
  crystal.AddScatteringPower(power);
  return power;
}

// An atom of the crystal (owned by it).
inline Marvane::Atom* AddAtom(Marvane::Crystal& crystal, const std::string& name,
                              const Marvane::ScatteringPower* power, float x, float y, float z,
                              float occupancy = 1.0f) {
  auto* atom = new Marvane::Atom(x, y, z, name, power, occupancy);
  crystal.AddScatterer(atom);
  return atom;
}

} // namespace CrystalTest
