// Helpers shared by the molecule tests: a quiet cubic crystal with two
// atom types, and molecules owned by it.
#pragma once

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "xml/XMLReading.h"

namespace MoleculeTest {

inline void SilentMessage(const std::string&) {}

// Keeps standard output and the user messages out of the test log.
class Quiet {
public:
  Quiet() : mOldHook(Marvane::gUserMessageHook) { Marvane::gUserMessageHook = SilentMessage; }
  ~Quiet() { Marvane::gUserMessageHook = mOldHook; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  std::string Output() const { return mOut.str(); }
  void Clear() { mOut.clear(); }

private:
  MarvaneTest::CoutCapture mOut;
  Marvane::UserMessageHook mOldHook;
};

inline float Rad(double degrees) { return float(degrees * M_PI / 180); }
inline double Deg(double radians) { return radians * 180 / M_PI; }

// A P1 crystal, cubic with a = 10 Angstrom, with the powers "C" and "O".
struct CrystalWithPowers {
  CrystalWithPowers() {
    Quiet quiet;
    crystal = std::make_unique<Marvane::Crystal>(10.f, 10.f, 10.f, "P1");
    crystal->SetName("Cryst");
    carbon = new Marvane::ScatteringPowerAtom("C", "C", 1.0f);
    oxygen = new Marvane::ScatteringPowerAtom("O", "O", 1.5f);
    crystal->AddScatteringPower(carbon);
    crystal->AddScatteringPower(oxygen);
  }
  // A new molecule, owned by the crystal.
  Marvane::Molecule& NewMolecule(const std::string& name) {
    auto* molecule = new Marvane::Molecule(*crystal, name);
    crystal->AddScatterer(molecule);
    return *molecule;
  }
  std::unique_ptr<Marvane::Crystal> crystal;
  Marvane::ScatteringPowerAtom* carbon = nullptr;
  Marvane::ScatteringPowerAtom* oxygen = nullptr;
};

// Moves the orientation parameters to q.
inline void SetOrientation(Marvane::Molecule& m, const Marvane::Quaternion& q) {
  const Marvane::Quaternion& o = m.GetOrientation();
  const float* components[4] = {&o.Q0(), &o.Q1(), &o.Q2(), &o.Q3()};
  const float values[4] = {q.Q0(), q.Q1(), q.Q2(), q.Q3()};
  for (int i = 0; i < 4; ++i) m.GetPar(components[i])->MoveTo(values[i]);
}

inline std::string XMLText(const Marvane::Molecule& molecule, int indent = 0) {
  std::ostringstream os;
  molecule.XMLOutput(os, indent);
  return os.str();
}

// Reads text (a whole "Molecule" element) into molecule.
inline void ReadInto(Marvane::Molecule& molecule, const std::string& text) {
  std::istringstream is(text);
  const Marvane::XMLZynTag start = Marvane::XMLReadTag(is, "test");
  molecule.XMLInput(is, start);
}

// The message of the MarvaneException that f throws ("" when none).
template <class F>
std::string ThrownMessage(F&& f) {
  try {
    f();
  } catch (const Marvane::MarvaneException& e) {
    return e.Message();
  }
  return "";
}

} // namespace MoleculeTest
