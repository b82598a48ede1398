// Helpers shared by the molecule tests: a quiet cubic crystal with two
// atom types, and molecules owned by it.
#pragma once

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// A branched molecule of nine carbons with torsions, single chains and flip
// groups: A0-A1, A1-A2, A1-A3, A1-A4, A2-A5, A5-A6, A0-A7, A0-A8, every bond
// angle restrained at its value.
inline Marvane::Molecule& BranchedChain(CrystalWithPowers& world, const std::string& name) {
  Marvane::Molecule& m = world.NewMolecule(name);
  std::vector<Marvane::MolAtom*> atoms;
  const float xyz[9][3] = {{0, 0, 0},       {1.5f, 0, 0},    {2.0f, 1.4f, 0}, {2.0f, -0.7f, 1.2f}, {2.0f, -0.7f, -1.2f},
                           {3.5f, 1.6f, 0}, {4.2f, 2.9f, 0}, {-0.5f, 1.4f, 0}, {-0.5f, -0.7f, 1.2f}};
  for (int i = 0; i < 9; ++i)
    atoms.push_back(&m.AddAtom(xyz[i][0], xyz[i][1], xyz[i][2], world.carbon, "A" + std::to_string(i), false));
  const int bonds[8][2] = {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {5, 6}, {0, 7}, {0, 8}};
  for (const auto& b : bonds) {
    Marvane::MolAtom &a1 = *atoms[b[0]], &a2 = *atoms[b[1]];
    m.AddBond(a1, a2, Marvane::ComputeAtomDistance(a1, a2), 0.01f, 0.05f, 1, false);
  }
  const int angles[11][3] = {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {2, 1, 3}, {2, 1, 4}, {3, 1, 4},
                             {1, 2, 5}, {2, 5, 6}, {1, 0, 7}, {1, 0, 8}, {7, 0, 8}};
  for (const auto& a : angles) {
    Marvane::MolAtom &a1 = *atoms[a[0]], &v = *atoms[a[1]], &a3 = *atoms[a[2]];
    m.AddBondAngle(a1, v, a3, Marvane::ComputeAtomAngle(a1, v, a3), 0.02f, 0.05f, false);
  }
  return m;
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
