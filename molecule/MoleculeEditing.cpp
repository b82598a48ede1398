// Adding, finding and removing a molecule's atoms and restraints, the
// automatic dihedral restraints and the restraint report.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"

namespace Marvane {

// ---------------------------------------------------------------------- atoms

std::string Molecule::UniqueAtomName(const std::string& name, const MolAtom* except) const {
  auto taken = [&](const std::string& candidate) {
    for (const MolAtom* atom : mAtomList)
      if (atom != except && atom->GetName() == candidate) return true;
    return false;
  };
  if (!taken(name)) return name;
  // Numbering starts at 2: if C1 is taken the result is C1_2, and if that is taken too, C1_3. The
  // list is finite, so a free name is always reached.
  for (unsigned long k = 2;; ++k) {
    const std::string candidate = name + "_" + std::to_string(k);
    if (!taken(candidate)) return candidate;
  }
}

// Does the work of adding without checking the name; AddAtom makes it unique first. The molecule
// owns the new atom until RemoveAtom deletes it.
MolAtom& Molecule::AppendAtom(float x, float y, float z, const ScatteringPower* pow, const std::string& name) {
  MolAtom* atom = new MolAtom(x, y, z, pow, name, *this);
  mAtomList.push_back(atom);
  mAtomCoordClock.Tick();
  mAtomAddedClock.Tick();
  // Keeps one scattering component for each atom, which ShownCopies relies on when it pairs the
  // two by index.
  ++mComponentList;
  // The parameters work directly on the atom's own coordinates. These addresses are also what
  // RemoveAtom uses to find them again, so the atom must outlive its parameters.
  float* coordinates[3] = {&atom->X(), &atom->Y(), &atom->Z()};
  const char* suffixes[3] = {"_x", "_y", "_z"};
  const RefParType* types[3] = {gParTypeOrthX, gParTypeOrthY, gParTypeOrthZ};
  for (int i = 0; i < 3; ++i) {
    RefinablePar par(name + suffixes[i], coordinates[i], 0, 1, types[i], 0, false, false, true, false, 1, 1);
    // Ties the parameter to the clock that stands for the coordinates of all atoms, the same one
    // RotateAtomSet ticks when it moves them.
    par.AttachClock(mAtomCoordClock);
    par.SetMoveStep(0.05f);
    AddPar(par);
  }
  mConfigurationChangeClock.Tick();
  return *atom;
}

// A name already in use is not an error: the atom is added under a changed name and the console
// says so. Callers that look it up later should take the name from the returned atom. Pass
// updateDisplay as false when adding many atoms, and refresh once at the end.
MolAtom& Molecule::AddAtom(float x, float y, float z, const ScatteringPower* pow, const std::string& name,
                           bool updateDisplay) {
  const std::string unique = UniqueAtomName(name, nullptr);
  if (unique != name)
    std::cout << "Molecule::AddAtom(): molecule " << GetName() << " already has an atom named " << name
              << ", the new atom is named " << unique << std::endl;
  MolAtom& atom = AppendAtom(x, y, z, pow, unique);
  if (updateDisplay) UpdateDisplay();
  return atom;
}

// Removes the atom with all that refers to it: its parameters, then its bonds, bond angles and
// dihedral angles, and last the atom itself. Returns the position of the atom that followed, so a
// caller can remove while looping. An atom of another molecule throws before anything is changed.
std::vector<MolAtom*>::const_iterator Molecule::RemoveAtom(MolAtom& atom) {
  const auto pos = std::find(mAtomList.begin(), mAtomList.end(), &atom);
  if (pos == mAtomList.end())
    throw MarvaneException("Molecule::RemoveAtom():" + atom.GetName() + " is not in this Molecule:" + GetName());
  // The atom's row shows its coordinate parameters: it goes before they do,
  // since the restraint removals below update the display.
  atom.WXDelete();
  const float* coordinates[3] = {&atom.X(), &atom.Y(), &atom.Z()};
  for (const float* p : coordinates) {
    // The parameter is found by the address of the coordinate, not by its name, so a renamed atom
    // is handled too. A coordinate without a parameter is skipped.
    const long i = FindPar(p);
    if (i < 0) continue;
    RefinablePar* par = &GetPar(i);
    RemovePar(par);
    delete par;  // the list owned it
  }
  // Removing erases from the vector being walked, so the loop continues from the returned position
  // and advances by itself only when nothing was removed. The two loops below work the same way.
  for (auto bond = mBondList.cbegin(); bond != mBondList.cend();) {
    if (&(*bond)->GetAtom1() == &atom || &(*bond)->GetAtom2() == &atom) bond = RemoveBond(**bond);
    else ++bond;
  }
  auto uses = [&](const std::vector<MolAtom*>& atoms) {
    return std::find(atoms.begin(), atoms.end(), &atom) != atoms.end();
  };
  for (auto angle = mBondAngleList.cbegin(); angle != mBondAngleList.cend();) {
    if (uses((*angle)->GetAtomList())) angle = RemoveBondAngle(**angle);
    else ++angle;
  }
  for (auto angle = mDihedralAngleList.cbegin(); angle != mDihedralAngleList.cend();) {
    if (uses((*angle)->GetAtomList())) angle = RemoveDihedralAngle(**angle);
    else ++angle;
  }
  // Rotor groups store atoms by index, and the indices after this atom drop by one. The tick makes
  // UpdateRotorGroups rebuild them at its next call.
  mAtomListClock.Tick();
  mConfigurationChangeClock.Tick();
  // Kept as a number because the erase invalidates pos, while the same index then names the
  // following atom, or the end if the last one was removed.
  const long index = pos - mAtomList.begin();
  // Only now is nothing left in the restraint lists that points to the atom; the removals above
  // still compared and named it.
  delete &atom;
  mAtomList.erase(mAtomList.begin() + index);
  // The component list offers no removal: rebuild it one component shorter;
  // the next refresh fills it.
  mComponentList.Reset();
  for (size_t i = 0; i < mAtomList.size(); ++i) ++mComponentList;
  UpdateDisplay();
  return mAtomList.cbegin() + index;
}

// Returns false and changes nothing if another atom has the name. Renaming an atom to its present
// name succeeds, since the atom itself is left out of the search. Unlike AddAtom, no substitute
// name is chosen.
bool Molecule::RenameAtom(MolAtom& atom, const std::string& name) {
  if (GetAtomIndex(atom) < 0)
    throw MarvaneException("Molecule::RenameAtom():" + atom.GetName() + " is not in this Molecule:" + GetName());
  if (UniqueAtomName(name, &atom) != name) return false;
  atom.GetName() = name;
  // Has to follow the assignment, because the parameter names are derived from the atom's name.
  NameAtomParametersAfterScheme(atom);
  return true;
}

// ----------------------------------------------------------------- restraints

MolBond& Molecule::AddBond(MolAtom& atom1, MolAtom& atom2, float length, float sigma, float delta,
                           float bondOrder, bool updateDisplay) {
  MolBond* bond = new MolBond(atom1, atom2, length, sigma, delta, *this, bondOrder);
  mBondList.push_back(bond);
  AddRestraint(bond);
  mBondListClock.Tick();
  if (updateDisplay) UpdateDisplay();
  return *bond;
}

// The vertex is the middle argument. Angles are in radians, as the conversion in the report shows.
MolBondAngle& Molecule::AddBondAngle(MolAtom& atom1, MolAtom& vertex, MolAtom& atom3, float angle, float sigma,
                                     float delta, bool updateDisplay) {
  MolBondAngle* restraint = new MolBondAngle(atom1, vertex, atom3, angle, sigma, delta, *this);
  mBondAngleList.push_back(restraint);
  AddRestraint(restraint);
  mBondAngleListClock.Tick();
  if (updateDisplay) UpdateDisplay();
  return *restraint;
}

// Atoms 2 and 3 are the ends of the central bond. An existing dihedral over the same atoms is not
// looked for here, which is why AddAllDihedralAngles searches first.
MolDihedralAngle& Molecule::AddDihedralAngle(MolAtom& atom1, MolAtom& atom2, MolAtom& atom3, MolAtom& atom4,
                                             float angle, float sigma, float delta, bool updateDisplay) {
  MolDihedralAngle* restraint = new MolDihedralAngle(atom1, atom2, atom3, atom4, angle, sigma, delta, *this);
  mDihedralAngleList.push_back(restraint);
  AddRestraint(restraint);
  mDihedralAngleListClock.Tick();
  if (updateDisplay) UpdateDisplay();
  return *restraint;
}

namespace {
// Takes restraint out of list and the restraint list, deletes it, and
// returns the position that followed; throws with message when absent.
template <class R>
typename std::vector<R*>::const_iterator RemoveRestraintFrom(std::vector<R*>& list, const R& restraint,
                                                             RefinableObj& owner, RefinableObjClock& clock,
                                                             const std::string& message) {
  const auto pos = std::find(list.begin(), list.end(), &restraint);
  if (pos == list.end()) throw MarvaneException(message);
  // The general list must drop its pointer while the object still exists; deleting first would
  // leave it dangling.
  owner.RemoveRestraint(*pos);
  clock.Tick();
  delete *pos;
  // Erasing uses only the position, so it may follow the delete. The display is updated after it,
  // when neither list holds the dead pointer.
  const auto next = list.erase(pos);
  owner.UpdateDisplay();
  return next;
}
} // namespace

// The message is built before the search, while the bond and its atoms certainly exist. The bond
// argument is dangling once this returns.
std::vector<MolBond*>::const_iterator Molecule::RemoveBond(const MolBond& bond) {
  return RemoveRestraintFrom(mBondList, bond, *this, mBondListClock,
                             "Molecule::RemoveBond():" + bond.GetAtom1().GetName() + "-" + bond.GetAtom2().GetName() +
                                 " is not in this Molecule:" + GetName());
}

std::vector<MolBondAngle*>::const_iterator Molecule::RemoveBondAngle(const MolBondAngle& angle) {
  return RemoveRestraintFrom(mBondAngleList, angle, *this, mBondAngleListClock,
                             "Molecule::RemoveBondAngle():" + angle.GetName() + " is not in this Molecule:" + GetName());
}

std::vector<MolDihedralAngle*>::const_iterator Molecule::RemoveDihedralAngle(const MolDihedralAngle& angle) {
  return RemoveRestraintFrom(mDihedralAngleList, angle, *this, mDihedralAngleListClock,
                             "Molecule::RemoveDihedralAngle():" + angle.GetName() +
                                 " is not in this Molecule:" + GetName());
}

// A bond has no direction, so both orders of the atoms match. The result is mBondList.end() if
// there is none.
std::vector<MolBond*>::const_iterator Molecule::FindBond(const MolAtom& a, const MolAtom& b) const {
  return std::find_if(mBondList.begin(), mBondList.end(), [&](const MolBond* bond) {
    return (&bond->GetAtom1() == &a && &bond->GetAtom2() == &b) ||
           (&bond->GetAtom1() == &b && &bond->GetAtom2() == &a);
  });
}

// The vertex must match as the vertex; only the two outer atoms may be swapped. A-B-C equals C-B-A
// but not B-A-C.
std::vector<MolBondAngle*>::const_iterator Molecule::FindBondAngle(const MolAtom& atom1, const MolAtom& vertex,
                                                                   const MolAtom& atom3) const {
  return std::find_if(mBondAngleList.begin(), mBondAngleList.end(), [&](const MolBondAngle* angle) {
    if (&angle->GetAtom2() != &vertex) return false;
    return (&angle->GetAtom1() == &atom1 && &angle->GetAtom3() == &atom3) ||
           (&angle->GetAtom1() == &atom3 && &angle->GetAtom3() == &atom1);
  });
}

// Reading the chain from its other end gives the same torsion, so A-B-C-D also finds D-C-B-A.
// Other orders of the four atoms are different torsions and do not match.
std::vector<MolDihedralAngle*>::const_iterator Molecule::FindDihedralAngle(const MolAtom& atom1,
                                                                           const MolAtom& atom2,
                                                                           const MolAtom& atom3,
                                                                           const MolAtom& atom4) const {
  return std::find_if(mDihedralAngleList.begin(), mDihedralAngleList.end(), [&](const MolDihedralAngle* angle) {
    const bool forwards = &angle->GetAtom1() == &atom1 && &angle->GetAtom2() == &atom2 &&
                          &angle->GetAtom3() == &atom3 && &angle->GetAtom4() == &atom4;
    const bool backwards = &angle->GetAtom1() == &atom4 && &angle->GetAtom2() == &atom3 &&
                           &angle->GetAtom3() == &atom2 && &angle->GetAtom4() == &atom1;
    return forwards || backwards;
  });
}

// ------------------------------------------------- automatic dihedral angles

void Molecule::AddAllDihedralAngles() {
  const ConnectivityTable& table = GetConnectivityTable();
  // Bond angles under 10 degrees or exactly straight define no torsion.
  constexpr double kMinAngle = 0.17453292519943295;
  constexpr double kMaxAngle = 3.141592653589793;
  auto definesTorsion = [&](double angle) { return !(angle < kMinAngle || angle > kMaxAngle); };
  const std::set<unsigned long> none;
  // An atom without an entry in the table yields the empty set, so its bonds simply contribute
  // nothing.
  auto neighbours = [&](unsigned long i) -> const std::set<unsigned long>& {
    const auto pos = table.find(i);
    return pos == table.end() ? none : pos->second;
  };
  // The bonds as they are now: adding restraints does not change them.
  const std::vector<MolBond*> bonds = mBondList;
  for (MolBond* bond : bonds) {
    MolAtom& a1 = bond->GetAtom1();
    MolAtom& a2 = bond->GetAtom2();
    const long i1 = GetAtomIndex(a1), i2 = GetAtomIndex(a2);
    if (i1 < 0 || i2 < 0) continue;
    for (unsigned long ix : neighbours(i1)) {
      MolAtom& x = *mAtomList[ix];
      if (&x == &a2 || !definesTorsion(ComputeAtomAngle(x, a1, a2))) continue;
      for (unsigned long iy : neighbours(i2)) {
        MolAtom& y = *mAtomList[iy];
        // In a three-membered ring the neighbour on both sides is the same atom, which cannot be
        // both ends of a torsion.
        if (&y == &a1 || &y == &x || !definesTorsion(ComputeAtomAngle(a1, a2, y))) continue;
        if (FindDihedralAngle(x, a1, a2, y) != mDihedralAngleList.end()) continue;
        // The present dihedral angle becomes the ideal value, so the new restraints hold the
        // current conformation instead of pulling towards a standard one. The display is left
        // alone here and updated once after the loops.
        AddDihedralAngle(x, a1, a2, y, ComputeAtomDihedralAngle(x, a1, a2, y), 0.01f, 0.05f, false);
      }
    }
  }
  UpdateDisplay();
}

// --------------------------------------------------------------------- report

void Molecule::PrintRestraintReport(std::ostream& os) const {
  const double toDegrees = 180 * (1 / M_PI);
  for (const MolBond* bond : mBondList)
    os << "Bond " << bond->GetName() << "IdealLength=" << bond->GetIdealLength() << ", Length=" << bond->GetLength()
       << ", log(likelihood)=" << bond->EvalLogLikelihood() << std::endl;
  for (const MolBondAngle* angle : mBondAngleList)
    os << "Bond Angle " << angle->GetName() << "IdealAngle=" << angle->IdealAngle() * toDegrees
       << ", Angle=" << angle->GetAngle() * toDegrees << ", log(likelihood)=" << angle->EvalLogLikelihood()
       << std::endl;
  for (const MolDihedralAngle* angle : mDihedralAngleList)
    os << "Dihedral Angle " << angle->GetName() << "IdealAngle=" << angle->IdealAngle() * toDegrees
       << ", Angle=" << angle->GetAngle() * toDegrees << ", log(likelihood)=" << angle->EvalLogLikelihood()
       << std::endl;
}

} // namespace Marvane
