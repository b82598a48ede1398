// Helpers shared by the molecule tests: a quiet cubic crystal with two
// atom types, and molecules owned by it.
#pragma once

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "structure/CrystalTestSupport.h"
#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "xml/XMLReading.h"

namespace MoleculeTest {

using MarvaneTest::Quiet;
using MarvaneTest::Rad;

inline double Deg(double radians) { return radians * 180 / M_PI; }

// A P1 crystal, cubic with a = 10 Angstrom, with the powers "C" and "O".
struct CrystalWithPowers {
  CrystalWithPowers()
      : crystal(CrystalTest::MakeCrystal(10.f, 10.f, 10.f, "P1", "Cryst")),
        carbon(CrystalTest::AddPower(*crystal, "C", "C", 1.0f)),
        oxygen(CrystalTest::AddPower(*crystal, "O", "O", 1.5f)) {}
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
