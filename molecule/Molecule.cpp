/*
 * Builds, copies and names a molecule, and derives from its atoms the fractional scattering
 * components and the bond graph. Both results are caches: a getter first compares clocks, rebuilds
 * only when a source clock is not older, and ticks the cache's clock last. Parameters are bound to
 * the addresses of the position, occupancy, orientation and atom coordinates, so they are looked
 * up by address and their names can be renewed at will. A copy goes through the XML text and is
 * then corrected by position in the lists, which relies on both molecules keeping their atoms and
 * restraints in the same order.
 */
#include "molecule/Molecule.h"

#include <iostream>
#include <sstream>

#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/ConsoleText.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
// One set of option names and choices for every molecule.
const std::string kFlexibilityName = "Flexibility Model";
// The number of choices is passed separately in InitOptions, so a change to this array must be
// matched there.
const std::string kFlexibilityChoices[3] = {"Automatic from  Bond and Angle Restraints (recommended)",
                                            "Rigid Body", "User-Chosen Free Torsions"};
const std::string kAutoOptimizeName = "Auto Optimize Starting Conformation";
const std::string kOrientationOptionName = "Optimize Orientation";
const std::string kYesNoChoices[2] = {"Yes", "No"};

// Significant digits of the text a copy goes through: enough for every
// float (and every angle converted to degrees and back) to come back exact.
constexpr int kCopyDigits = 9;
} // namespace

// The name must be set before Construct, which builds the parameter names from it.
Molecule::Molecule(Crystal& crystal, const std::string& name) : RefinableObj(), Scatterer() {
  SetName(name);
  Construct(crystal);
}

// The source's crystal is sought in the global list by address before anything else uses it. The
// list also supplies the non-const crystal that Construct needs, which the const source cannot
// give.
Molecule::Molecule(const Molecule& old) : RefinableObj(), Scatterer() {
  if (!old.HasCrystal() || gCrystalList.Find(&old.GetCrystal()) < 0)
    throw MarvaneException("Molecule::Molecule(const Molecule&): the crystal of molecule " + old.GetName() +
                           " no longer exists");
  Construct(gCrystalList.Get(gCrystalList.Find(&old.GetCrystal())));
  try {
    std::stringstream text;
    old.WriteElement(text, 0, kCopyDigits);
    // The start tag is taken off the stream here because XMLInput expects it already parsed and
    // reads on from the content.
    const XMLZynTag start = XMLReadTag(text, "Molecule");
    XMLInput(text, start);
    CopyExactStateFrom(old);
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the atoms and restraints read so
    // far would leak without this.
    DeleteAtomsAndRestraints();
    throw;
  }
}

// Work common to both constructors: it binds the molecule to its crystal and registers eight
// parameters of its own (three for position, one occupancy, four for orientation), the options and
// the clocks. It must run once per object, since each call would add the parameters again.
void Molecule::Construct(Crystal& crystal) {
  SetCrystal(&crystal);
  const std::string& name = GetName();
  const char* positionSuffixes[3] = {"_x", "_y", "_z"};
  const RefParType* positionTypes[3] = {gParTypeTranslationX, gParTypeTranslationY, gParTypeTranslationZ};
  for (int i = 0; i < 3; ++i) {
    RefinablePar par(name + positionSuffixes[i], &mXYZ(i), 0, 1, positionTypes[i], 0, false, false, true, true, 1,
                     1);
    // Attached before AddPar, as for the other parameters below, so that the parameter handed over
    // already has its clock.
    par.AttachClock(mConfigurationChangeClock);
    AddPar(par);
  }
  RefinablePar occupancy(name + "_Occ", &mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true, false, 1, 1);
  occupancy.AttachClock(mConfigurationChangeClock);
  AddPar(occupancy);
  float* components[4] = {&mOrientation.Q0(), &mOrientation.Q1(), &mOrientation.Q2(), &mOrientation.Q3()};
  for (int i = 0; i < 4; ++i) {
    RefinablePar par(name + "Q" + std::to_string(i), components[i], 0, 1, gParTypeOrientation, 0, false, false,
                     true, false, 1, 1);
    par.AttachClock(mConfigurationChangeClock);
    par.SetMoveStep(0.04f);
    AddPar(par);
  }
  mMinimizationSetId = NewParamSet("saved parameters for local minimization");
  InitOptions();
  RefinableObjClock* children[7] = {&mAtomListClock,  &mBondListClock,   &mBondAngleListClock, &mDihedralAngleListClock,
                                    &mAtomCoordClock, &mAtomAddedClock, &mOrientationClock};
  // The same clock is attached to the eight parameters above, so it stands for the configuration
  // as a whole.
  for (RefinableObjClock* clock : children) mConfigurationChangeClock.AddChild(*clock);
}

Molecule::~Molecule() { DeleteAtomsAndRestraints(); }

// Restraints point at atoms that the first loop has already deleted, so nothing may name or
// evaluate a restraint until the lists are cleared. No clock is ticked here.
void Molecule::DeleteAtomsAndRestraints() {
  for (MolAtom* atom : mAtomList) delete atom;
  for (MolBond* bond : mBondList) delete bond;
  for (MolBondAngle* angle : mBondAngleList) delete angle;
  for (MolDihedralAngle* angle : mDihedralAngleList) delete angle;
  mAtomList.clear();
  mBondList.clear();
  mBondAngleList.clear();
  mDihedralAngleList.clear();
}

// Expects this molecule to hold the same atoms and restraints as the source, in the same order.
// Each atom used by a source restraint must be in the source's atom list, because the -1 that
// GetAtomIndex returns otherwise is used as an index unchecked.
void Molecule::CopyExactStateFrom(const Molecule& old) {
  // The text carries the names of the atoms a restraint uses; a source whose
  // names were edited into duplicates must still give the same restraints,
  // so they are linked by position as well.
  for (size_t i = 0; i < mBondList.size(); ++i) {
    // If atoms 0 and 3 are both named C1, a bond to atom 3 is linked to atom 3 here, whatever the
    // look-up by name chose.
    mBondList[i]->SetAtom1(*mAtomList[old.GetAtomIndex(old.mBondList[i]->GetAtom1())]);
    mBondList[i]->SetAtom2(*mAtomList[old.GetAtomIndex(old.mBondList[i]->GetAtom2())]);
  }
  for (size_t i = 0; i < mBondAngleList.size(); ++i) {
    const std::vector<MolAtom*>& atoms = old.mBondAngleList[i]->GetAtomList();
    mBondAngleList[i]->SetAtom1(*mAtomList[old.GetAtomIndex(*atoms[0])]);
    mBondAngleList[i]->SetAtom2(*mAtomList[old.GetAtomIndex(*atoms[1])]);
    mBondAngleList[i]->SetAtom3(*mAtomList[old.GetAtomIndex(*atoms[2])]);
  }
  for (size_t i = 0; i < mDihedralAngleList.size(); ++i) {
    const std::vector<MolAtom*>& atoms = old.mDihedralAngleList[i]->GetAtomList();
    mDihedralAngleList[i]->SetAtom1(*mAtomList[old.GetAtomIndex(*atoms[0])]);
    mDihedralAngleList[i]->SetAtom2(*mAtomList[old.GetAtomIndex(*atoms[1])]);
    mDihedralAngleList[i]->SetAtom3(*mAtomList[old.GetAtomIndex(*atoms[2])]);
    mDihedralAngleList[i]->SetAtom4(*mAtomList[old.GetAtomIndex(*atoms[3])]);
  }
  // The orientation as it is, bit for bit, whatever the reader's normalisation.
  mOrientation = old.mOrientation;
  // The assignment bypasses the parameters and their clock, so the tick is what tells
  // UpdateComponentList that the orientation changed.
  mOrientationClock.Tick();
  // Every parameter setting, also those the element does not carry (move
  // steps, the orientation's and the atoms' flags).
  std::vector<std::pair<const float*, const float*>> pairs;
  // Pairs the address of each value here with that of its counterpart in the source. Names would
  // not do as keys, since atoms with duplicate names have parameters with duplicate names.
  for (int i = 0; i < 3; ++i) pairs.emplace_back(&mXYZ(i), old.mXYZ.Data() + i);
  pairs.emplace_back(&mOccupancy, &old.mOccupancy);
  pairs.emplace_back(&mOrientation.Q0(), &old.mOrientation.Q0());
  pairs.emplace_back(&mOrientation.Q1(), &old.mOrientation.Q1());
  pairs.emplace_back(&mOrientation.Q2(), &old.mOrientation.Q2());
  pairs.emplace_back(&mOrientation.Q3(), &old.mOrientation.Q3());
  for (size_t i = 0; i < mAtomList.size(); ++i) {
    pairs.emplace_back(&mAtomList[i]->X(), &old.mAtomList[i]->X());
    pairs.emplace_back(&mAtomList[i]->Y(), &old.mAtomList[i]->Y());
    pairs.emplace_back(&mAtomList[i]->Z(), &old.mAtomList[i]->Z());
  }
  for (const auto& pair : pairs) {
    const long mine = FindPar(pair.first);
    const long theirs = old.FindPar(pair.second);
    // A value without a parameter on either side is passed over.
    if (mine >= 0 && theirs >= 0) GetPar(mine).CopySettingsFrom(old.GetPar(theirs));
  }
  // Comes after the settings, so the names follow this molecule and its atoms whatever was copied.
  NameParametersAfterScheme();
}

// Must use the same suffixes as Construct. A molecule named "mol" gets mol_x, mol_Occ and molQ0,
// and its atom C1 gets C1_x.
void Molecule::NameParametersAfterScheme() {
  const std::string& name = GetName();
  const float* own[8] = {&mXYZ(0), &mXYZ(1), &mXYZ(2), &mOccupancy,
                         &mOrientation.Q0(), &mOrientation.Q1(), &mOrientation.Q2(), &mOrientation.Q3()};
  const char* ownSuffixes[8] = {"_x", "_y", "_z", "_Occ", "Q0", "Q1", "Q2", "Q3"};
  for (int i = 0; i < 8; ++i) {
    // Found by address, so this works even when the parameter still carries a name from before a
    // renaming.
    const long k = FindPar(own[i]);
    if (k >= 0) GetPar(k).SetName(name + ownSuffixes[i]);
  }
  for (const MolAtom* atom : mAtomList) NameAtomParametersAfterScheme(*atom);
}

void Molecule::NameAtomParametersAfterScheme(const MolAtom& atom) {
  const float* coordinates[3] = {&atom.X(), &atom.Y(), &atom.Z()};
  const char* suffixes[3] = {"_x", "_y", "_z"};
  for (int i = 0; i < 3; ++i) {
    const long k = FindPar(coordinates[i]);
    if (k >= 0) GetPar(k).SetName(atom.GetName() + suffixes[i]);
  }
}

// The caller owns the result. Throws, as the copy constructor does, when the crystal is no longer
// in the list.
Molecule* Molecule::Clone() const { return new Molecule(*this); }

const std::string& Molecule::GetClassName() const {
  static const std::string name("Molecule");
  return name;
}

void Molecule::Print() const {
  ConsoleText out;
  XMLOutput(out, 0);
}

void Molecule::InitOptions() {
  mFlexibilityOption.Init(3, &kFlexibilityName, kFlexibilityChoices);
  AddOption(&mFlexibilityOption);
  mAutoOptimizeOption.Init(2, &kAutoOptimizeName, kYesNoChoices);
  AddOption(&mAutoOptimizeOption);
  mOrientationOption.Init(2, &kOrientationOptionName, kYesNoChoices);
  AddOption(&mOrientationOption);
}

// Empty because Construct has already registered the molecule's own parameters.
void Molecule::InitRefParList() {}

GuiTwin* Molecule::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<Molecule>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

void Molecule::OnNewBestConfig() {}

// Reports the first user in list order and leaves the text untouched when there is none. A dummy
// atom's null pointer can never match.
bool Molecule::UsesScatteringPower(const ScatteringPower& power, std::string& user) const {
  for (const MolAtom* atom : mAtomList)
    if (atom->GetScatteringPower() == &power) {
      user = "Molecule " + GetName() + " (atom " + atom->GetName() + ")";
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- components

long Molecule::GetComponentCount() const { return static_cast<long>(mAtomList.size()); }

// The index is not checked: it must lie between 0 and GetComponentCount() - 1.
std::string Molecule::GetComponentName(long i) const { return mAtomList[i]->GetName(); }

// Returns a reference to the cache, so a later call after a change overwrites what an earlier
// caller still holds.
const ScatteringComponentList& Molecule::GetScatteringComponentList() const {
  UpdateComponentList();
  return mComponentList;
}

// Fills entries 0 to n - 1 without resizing the list, so its length must already match the number
// of atoms.
void Molecule::UpdateComponentList() const {
  const Crystal& crystal = GetCrystal();
  // The fractional components also depend on the cell.
  crystal.UpdateMatrices();
  const RefinableObjClock& listClock = mComponentListClock;
  // The comparison is strict: a source clock equal to the list's clock counts as changed and leads
  // to a rebuild.
  if (mAtomCoordClock < listClock && mOrientationClock < listClock && mAtomAddedClock < listClock &&
      mConfigurationChangeClock < listClock && crystal.GetMatrixClock() < listClock)
    return;
  const long n = GetComponentCount();
  // The centre is the plain mean over the atoms, dummies included, with no weight for occupancy or
  // element. It takes a pass of its own because each offset needs the finished mean.
  float cx = 0, cy = 0, cz = 0;
  for (long i = 0; i < n; ++i) {
    const MolAtom& atom = *mAtomList[i];
    ScatteringComponent& c = mComponentList(i);
    c.mpScatteringPower = atom.IsDummy() ? nullptr : atom.GetScatteringPower();
    c.mX = atom.GetX();
    c.mY = atom.GetY();
    c.mZ = atom.GetZ();
    c.mOccupancy = atom.GetOccupancy() * mOccupancy;
    cx += c.mX;
    cy += c.mY;
    cz += c.mZ;
  }
  // Keeps a molecule without atoms from dividing by zero.
  if (n > 0) {
    cx /= n;
    cy /= n;
    cz /= n;
  }
  // The order matters: the rotation acts on offsets in Angstrom, and the translation is
  // fractional, so it is added after the conversion. Atoms at x = 0 and 3 have their centre at
  // 1.5; unrotated in a cubic cell of 10 with mXYZ(0) = 0.5 they end at 0.35 and 0.65.
  for (long i = 0; i < n; ++i) {
    ScatteringComponent& c = mComponentList(i);
    c.mX -= cx;
    c.mY -= cy;
    c.mZ -= cz;
    mOrientation.RotateVector(c.mX, c.mY, c.mZ);
    crystal.OrthToFrac(c.mX, c.mY, c.mZ);
    c.mX += mXYZ(0);
    c.mY += mXYZ(1);
    c.mZ += mXYZ(2);
  }
  // The list is a cache of a logically const molecule.
  const_cast<RefinableObjClock&>(mComponentListClock).Tick();
}

// ----------------------------------------------------------- atom look-ups

long Molecule::FindLastAtomNamed(const std::string& name) const {
  // Searches from the end, so among duplicate names the atom latest in the list wins.
  for (long i = GetComponentCount() - 1; i >= 0; --i)
    if (mAtomList[i]->GetName() == name) return i;
  return -1;
}

MolAtom& Molecule::GetAtom(const std::string& name) {
  const long i = FindLastAtomNamed(name);
  if (i < 0) throw MarvaneException("Molecule::GetAtom(): molecule " + GetName() + " has no atom named " + name);
  return *mAtomList[i];
}

const MolAtom& Molecule::GetAtom(const std::string& name) const { return const_cast<Molecule*>(this)->GetAtom(name); }

// While an element is being read, the names as they stand in the file take precedence over those
// the atoms carry in the molecule. Unlike GetAtom, an unknown name gives null, which leaves the
// error message to the caller.
MolAtom* Molecule::FindAtomForRestraint(const std::string& name) {
  if (mIsReadingElement) {
    const auto pos = mAtomNamesInFile.find(name);
    if (pos != mAtomNamesInFile.end()) return pos->second;
  }
  const long i = FindLastAtomNamed(name);
  return i < 0 ? nullptr : mAtomList[i];
}

// Compares addresses, not names, and gives -1 for an atom of another molecule.
long Molecule::GetAtomIndex(const MolAtom& atom) const {
  for (size_t i = 0; i < mAtomList.size(); ++i)
    if (mAtomList[i] == &atom) return static_cast<long>(i);
  return -1;
}

// ------------------------------------------------------------- connectivity

const Molecule::ConnectivityTable& Molecule::GetConnectivityTable() {
  UpdateConnectivityTable();
  return mBondGraph;
}

void Molecule::UpdateConnectivityTable() {
  if (mBondGraphClock > mBondListClock && mBondGraphClock > mAtomListClock) return;
  // Maps each atom to its position once, which spares a search of the whole list for both ends of
  // each bond.
  std::map<const MolAtom*, unsigned long> index;
  for (size_t i = 0; i < mAtomList.size(); ++i) index[mAtomList[i]] = i;
  mBondGraph.clear();
  for (const MolBond* bond : mBondList) {
    // Operator[] would give index 0 for an atom it does not know, so both ends of a bond must be
    // in mAtomList.
    const unsigned long i1 = index[&bond->GetAtom1()];
    const unsigned long i2 = index[&bond->GetAtom2()];
    // Entered in both directions: bonds C1-C2 and C2-C3 over atoms 0, 1, 2 give 0:{1}, 1:{0,2},
    // 2:{1}. An atom without bonds gets no entry, so a reader must allow for a missing key.
    mBondGraph[i1].insert(i2);
    mBondGraph[i2].insert(i1);
  }
  for (const auto& entry : mBondGraph) {
    ConsoleText out;
    out << "Atom " << mAtomList[entry.first]->GetName() << " is connected to atoms: ";
    for (unsigned long j : entry.second) out << mAtomList[j]->GetName() << "  ";
    out << '\n';
  }
  // Without this tick each call would rebuild the table and print it again.
  mBondGraphClock.Tick();
}

} // namespace Marvane
