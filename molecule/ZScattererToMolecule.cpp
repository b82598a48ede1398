#include "molecule/ZScattererToMolecule.h"

#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "molecule/MolAtom.h"
#include "molecule/Molecule.h"
#include "refobj/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Marvane {
namespace {

constexpr float kRestraintSigma = 0.01f;
constexpr float kRestraintDelta = 0.05f;
constexpr float kBondOrder = 0;
// Atoms closer than this times the sum of their radii touch.
constexpr float kTouchingFactor = 1.1f;

// The value a restraint should hold for a Z-matrix value: the value itself
// when it cannot move (fixed, or without a parameter), the middle of its
// range when it is limited, nothing when it is free.
std::optional<float> HeldValue(const ZScatterer& scatterer, const float& value) {
  const long index = scatterer.FindPar(&value);
  if (index < 0) return value;
  const RefinablePar& par = scatterer.GetPar(index);
  if (par.IsFixed()) return par.GetValue();
  if (par.IsLimited()) return (par.GetMin() + par.GetMax()) * 0.5f;
  return std::nullopt;
}

bool IsHydrogen(const ScatteringPower* power) {
  const auto* element = dynamic_cast<const ScatteringPowerAtom*>(power);
  return element != nullptr && element->GetAtomicNumber() == 1;
}

// Step 1: atoms and the restraints that the Z-matrix holds.
void AddRowsAndHeldRestraints(const ZScatterer& scatterer, const std::vector<std::array<float, 3>>& positions,
                              Molecule& molecule) {
  const ObjRegistry<ZAtom>& rows = scatterer.GetZAtomRegistry();
  for (int i = 0; i < static_cast<int>(positions.size()); ++i) {
    const ZAtom& row = rows.Get(i);
    MolAtom& atom = molecule.AddAtom(positions[i][0], positions[i][1], positions[i][2], row.GetScatteringPower(),
                                     row.GetName(), false);
    if (i >= 1) {
      if (const std::optional<float> length = HeldValue(scatterer, row.GetBondLength()))
        molecule.AddBond(atom, molecule.GetAtom(scatterer.GetRowBondAtom(i)), *length, kRestraintSigma,
                         kRestraintDelta, kBondOrder, false);
    }
    if (i >= 2) {
      if (const std::optional<float> angle = HeldValue(scatterer, row.GetAngle()))
        molecule.AddBondAngle(atom, molecule.GetAtom(scatterer.GetRowBondAtom(i)),
                              molecule.GetAtom(scatterer.GetRowAngleAtom(i)), *angle, kRestraintSigma,
                              kRestraintDelta, false);
    }
    atom.SetOccupancy(row.GetOccupancy());
  }
}

// Step 2: bonds between touching atoms that have none yet.
void BondTouchingAtoms(Molecule& molecule) {
  const std::vector<MolAtom*>& atoms = molecule.GetAtomList();
  for (size_t i = 0; i < atoms.size(); ++i) {
    for (size_t j = i + 1; j < atoms.size(); ++j) {
      MolAtom& a = *atoms[i];
      MolAtom& b = *atoms[j];
      if (a.IsDummy() || b.IsDummy()) continue;
      const float distance = ComputeAtomDistance(a, b);
      const float reach = (a.GetScatteringPower()->GetRadius() + b.GetScatteringPower()->GetRadius()) * kTouchingFactor;
      if (!(reach > distance)) continue;
      if (molecule.FindBond(a, b) != molecule.GetBondList().end()) continue;
      if (IsHydrogen(a.GetScatteringPower()) && IsHydrogen(b.GetScatteringPower())) continue;
      molecule.AddBond(a, b, distance, kRestraintSigma, kRestraintDelta, kBondOrder, false);
    }
  }
}

// Step 3: an angle restraint at its present value for every two bonds at
// one atom that have none.
void RestrainAnglesBetweenBonds(Molecule& molecule) {
  const Molecule::ConnectivityTable table = molecule.GetConnectivityTable();
  for (const auto& [centre, neighbours] : table) {
    for (auto a = neighbours.begin(); a != neighbours.end(); ++a) {
      for (auto c = std::next(a); c != neighbours.end(); ++c) {
        MolAtom& first = molecule.GetAtom(static_cast<long>(*a));
        MolAtom& vertex = molecule.GetAtom(static_cast<long>(centre));
        MolAtom& last = molecule.GetAtom(static_cast<long>(*c));
        if (molecule.FindBondAngle(first, vertex, last) != molecule.GetBondAngleList().end()) continue;
        molecule.AddBondAngle(first, vertex, last, ComputeAtomAngle(first, vertex, last), kRestraintSigma,
                              kRestraintDelta, false);
      }
    }
  }
}

} // namespace

Molecule* ConvertZScattererToMolecule(ZScatterer& scatterer) {
  const int rowCount = static_cast<int>(scatterer.GetZAtomRegistry().GetCount());
  if (rowCount == 0) return nullptr;
  Crystal& crystal = scatterer.GetCrystal();

  // Every row is placed before anything is created, so a Z-matrix that
  // cannot be placed leaves nothing behind.
  std::vector<std::array<float, 3>> positions(rowCount);
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < rowCount; ++i) {
    positions[i] = {scatterer.GetAtomOrthX(i), scatterer.GetAtomOrthY(i), scatterer.GetAtomOrthZ(i)};
    for (int k = 0; k < 3; ++k) sum[k] += positions[i][k];
  }

  auto molecule = std::make_unique<Molecule>(crystal, scatterer.GetName());
  AddRowsAndHeldRestraints(scatterer, positions, *molecule);
  BondTouchingAtoms(*molecule);
  RestrainAnglesBetweenBonds(*molecule);

  float x = static_cast<float>(sum[0] / rowCount);
  float y = static_cast<float>(sum[1] / rowCount);
  float z = static_cast<float>(sum[2] / rowCount);
  crystal.OrthToFrac(x, y, z);
  molecule->SetX(x);
  molecule->SetY(y);
  molecule->SetZ(z);
  molecule->UpdateDisplay();
  return molecule.release();
}

} // namespace Marvane
