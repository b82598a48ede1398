/*
 * Turns a Z-matrix, rows placed by a bond length, an angle and a dihedral angle relative to
 * earlier rows, into orthonormal coordinates and then into the scattering components of the
 * crystal. Edits tick mConfigurationChangeClock; UpdateCoordinates and UpdateComponentList compare
 * clocks and recompute only when a result is read and out of date. Rows without a scattering power
 * are dummies: they help to place others but yield no component, so mDummyCount, mComponentRows
 * and mComponentList must stay in step with the registry. The parameter list points into the rows,
 * and the cached minimiser mirrors that list, so it is dropped before the list changes.
 */
#include "refobj/Units.h"
#include "structure/ZScatterer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "structure/GlobalScatteringPower.h"
#include "structure/ScatteringPower.h"
#include "structure/ZMoveMinimizer.h"

namespace Marvane {

namespace {

const char* const kReferenceNames[3] = {"bond atom", "angle atom", "dihedral atom"};

// Parameter names carry the row and its references ("Length3-2", "Angle3-2-1", ...).
std::string LengthParName(int row, int bond) { return "Length" + std::to_string(row) + "-" + std::to_string(bond); }
std::string AngleParName(int row, int bond, int angle) {
  return "Angle" + std::to_string(row) + "-" + std::to_string(bond) + "-" + std::to_string(angle);
}
std::string DihedralParName(int row, int bond, int angle, int dihedral) {
  return "Dihed" + std::to_string(row) + "-" + std::to_string(bond) + "-" + std::to_string(angle) + "-" +
         std::to_string(dihedral);
}
std::string OccupancyParName(int row) { return "Occupancy" + std::to_string(row); }

// The clock is attached before the hand-over, so the parameter that enters the list already
// carries it.
void AddAttachedPar(RefinableObj& owner, RefinablePar par, RefinableObjClock& clock) {
  par.AttachClock(clock);
  owner.AddPar(par);
}

} // namespace

// -------------------------------------------------------------------- ZAtom

ZAtom::ZAtom(ZScatterer& owner, const ScatteringPower* power, int bondAtom, float bondLength, int angleAtom,
             float angle, int dihedralAtom, float dihedralAngle, float occupancy, const std::string& name)
    : mpScatteringPower(power),
      mBondAtom(bondAtom),
      mAngleAtom(angleAtom),
      mDihedralAtom(dihedralAtom),
      mBondLength(bondLength),
      mAngle(angle),
      mDihedralAngle(dihedralAngle),
      mOccupancy(occupancy),
      mName(name),
      mpOwner(&owner) {}

const std::string& ZAtom::GetClassName() const {
  static const std::string name("ZAtom");
  return name;
}

// The pointer is stored first because the owner recounts its components by reading it.
void ZAtom::SetScatteringPower(const ScatteringPower* power) {
  mpScatteringPower = power;
  mpOwner->OnRowPowerChanged(*this);
}

GuiTwin* ZAtom::WXCreate(wxWindow* parent) {
  mpGuiTwin = TwinFactory<ZAtom>::Create(parent, *this);
  return mpGuiTwin;
}

// --------------------------------------------------------------- ZScatterer

ZScatterer::ZScatterer(const std::string& name, Crystal* crystal, float x, float y, float z, float phi, float chi,
                       float psi)
    : mPhi(phi), mChi(chi), mPsi(psi), mZAtomRegistry("List of ZAtoms"), mOrientationMatrix(3, 3) {
  mOrientationMatrix = 1, 0, 0, 0, 1, 0, 0, 0, 1;
  SetName(name);
  SetCrystal(crystal);
  mXYZ(0) = x;
  mXYZ(1) = y;
  mXYZ(2) = z;
  // There are no rows yet, so this registers only the position, the occupancy and the three
  // orientation angles; AddAtom appends the parameters of each row.
  InitRefParList();
}

// Rows are rebuilt through AddAtom, so the copy owns its own ZAtom objects, while the scattering
// powers they point to are shared with the original.
ZScatterer::ZScatterer(const ZScatterer& old)
    : RefinableObj(),
      Scatterer(old),
      mPhi(old.mPhi),
      mChi(old.mChi),
      mPsi(old.mPsi),
      mZAtomRegistry(old.mZAtomRegistry.GetName()),
      mPivotAtom(old.mPivotAtom),
      mOrientationMatrix(old.mOrientationMatrix) {
  InitRefParList();
  for (const ZAtom* row : old.mZAtomRegistry)
    AddAtom(row->mName, row->mpScatteringPower, row->mBondAtom, row->mBondLength, row->mAngleAtom, row->mAngle,
            row->mDihedralAtom, row->mDihedralAngle, row->mOccupancy);
  // Comes after the rows because AddAtom refuses to work under the global approximation. It may
  // rebuild the parameter list, so the settings are copied only afterwards.
  UseGlobalScatteringPower(old.mUseGlobalScatteringPower);

  // Same limits, flags and steps as the original, for every value driven in both.
  std::vector<std::pair<const float*, const float*>> values = {
      {&mXYZ(0), old.mXYZ.Data()}, {&mXYZ(1), old.mXYZ.Data() + 1}, {&mXYZ(2), old.mXYZ.Data() + 2},
      {&mOccupancy, &old.mOccupancy}, {&mPhi, &old.mPhi}, {&mChi, &old.mChi}, {&mPsi, &old.mPsi}};
  for (int i = 0; i < mRowCount; ++i) {
    const ZAtom& mine = mZAtomRegistry.Get(i);
    const ZAtom& theirs = old.mZAtomRegistry.Get(i);
    values.push_back({&mine.mBondLength, &theirs.mBondLength});
    values.push_back({&mine.mAngle, &theirs.mAngle});
    values.push_back({&mine.mDihedralAngle, &theirs.mDihedralAngle});
    values.push_back({&mine.mOccupancy, &theirs.mOccupancy});
  }
  // Values are matched by address, not by name. One that has no parameter in either list is
  // skipped, such as the row values under the global approximation.
  for (const auto& [mine, theirs] : values) {
    const long i = FindPar(mine);
    const long j = old.FindPar(theirs);
    if (i >= 0 && j >= 0) GetPar(i).CopySettingsFrom(old.GetPar(j));
  }
}

// The minimiser goes first, since it refers to this scatterer and its parameters point at values
// held in the rows.
ZScatterer::~ZScatterer() {
  DropMinimizer();
  delete mpGlobalScatteringPower;
  mpGlobalScatteringPower = nullptr;
  mZAtomRegistry.DestroyAll();
}

ZScatterer* ZScatterer::Clone() const { return new ZScatterer(*this); }

// How many references a row really has: 0 for row 0, 1 for row 1, 2 for row 2 and 3 from row 3 on.
int ZScatterer::ReferenceCount(int row) { return std::min(std::max(row, 0), 3); }

const std::string& ZScatterer::GetClassName() const {
  static const std::string name("ZScatterer");
  return name;
}

void ZScatterer::Print() const {}

GuiTwin* ZScatterer::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<ZScatterer>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

// The next conformation move builds a new minimiser from the parameter list of that moment.
// Calling this with none present is harmless, as deleting null does nothing.
void ZScatterer::DropMinimizer() {
  delete mpZMoveMinimizer;
  mpZMoveMinimizer = nullptr;
}

// ---------------------------------------------------------------- rows

std::string ZScatterer::CheckRowReferences(int row, int bondAtom, int angleAtom, int dihedralAtom) const {
  const int references[3] = {bondAtom, angleAtom, dihedralAtom};
  // References the row does not have are not examined, so callers may pass anything for them. An
  // empty result means that the row is acceptable.
  const int count = ReferenceCount(row);
  for (int k = 0; k < count; ++k)
    if (references[k] < 0 || references[k] >= row)
      return std::string("its ") + kReferenceNames[k] + " " + std::to_string(references[k]) +
             " is not a row before it (0 to " + std::to_string(row - 1) + ")";
  // Two equal references would leave no axis or no plane to measure from. Row 3 with references 2,
  // 1, 1 is refused because its angle and dihedral atoms are both row 1.
  for (int k = 1; k < count; ++k)
    for (int l = 0; l < k; ++l)
      if (references[k] == references[l])
        return std::string("its ") + kReferenceNames[l] + " and its " + kReferenceNames[k] + " are the same row " +
               std::to_string(references[k]);
  return "";
}

// The common range check of the row accessors; operation only names the caller in the message.
const ZAtom& ZScatterer::Row(int i, const char* operation) const {
  if (i < 0 || i >= mRowCount)
    throw MarvaneException(std::string("ZScatterer::") + operation + "(" + std::to_string(i) + "): " + GetName() +
                           " has no such row (it has " + std::to_string(mRowCount) + ")");
  return mZAtomRegistry.Get(i);
}

void ZScatterer::AddRowParameters(ZAtom& row, int i, bool fromAddAtom) {
  // A bond of 0.95 gets the range 0.855 to 5 when added one by one, but 0.855 to 1.045 in a
  // rebuilt list.
  const float length = row.mBondLength;
  // Rows added one by one get a wide bond range, which still holds their
  // length (bonds to hydrogen are shorter than 1 A); a rebuilt list keeps
  // each bond within 10% of its current length.
  const float lengthMin = fromAddAtom ? std::min(1.0f, 0.9f * length) : 0.9f * length;
  const float lengthMax = fromAddAtom ? std::max(5.0f, 1.1f * length) : 1.1f * length;
  // The flags i >= 1, i >= 2 and i >= 3 in these three parameters match ReferenceCount: row 2 has
  // a meaningful length and angle but no dihedral. The parameters are created all the same, so
  // that each row's values can be found by address.
  AddAttachedPar(*this,
                 RefinablePar(LengthParName(i, row.mBondAtom), &row.mBondLength, lengthMin, lengthMax,
                              gParTypeBondLengths, 0, true, false, i >= 1, false, 1, 1),
                 mConfigurationChangeClock);
  AddAttachedPar(*this,
                 RefinablePar(AngleParName(i, row.mBondAtom, row.mAngleAtom), &row.mAngle, 0, kTwoPi,
                              gParTypeBondAngles, 0, false, false, i >= 2, true, kRadToDeg, kTwoPi),
                 mConfigurationChangeClock);
  AddAttachedPar(*this,
                 RefinablePar(DihedralParName(i, row.mBondAtom, row.mAngleAtom, row.mDihedralAtom), &row.mDihedralAngle,
                              0, kTwoPi, gParTypeDihedralAngles, 0, false, false, i >= 3, true, kRadToDeg, kTwoPi),
                 mConfigurationChangeClock);
  // In a rebuilt list a dummy gets no occupancy parameter; OnRowPowerChanged adds it if the dummy
  // later becomes an atom.
  if (fromAddAtom || row.mpScatteringPower != nullptr)
    AddAttachedPar(*this,
                   RefinablePar(OccupancyParName(i), &row.mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true,
                                false, 1, 1),
                   mConfigurationChangeClock);
}

void ZScatterer::AddAtom(const std::string& name, const ScatteringPower* power, int bondAtom, float bondLength,
                         int angleAtom, float angle, int dihedralAtom, float dihedral, float occupancy) {
  // Both checks come before anything is changed, so a refused row leaves the scatterer as it was.
  if (mUseGlobalScatteringPower)
    throw MarvaneException(
        "ZScatterer::AddAtom(() Cannot add an atom ! You are using the Global ScatteringPower approximation !!");
  const int newRow = mRowCount;
  const std::string problem = CheckRowReferences(newRow, bondAtom, angleAtom, dihedralAtom);
  if (!problem.empty())
    throw MarvaneException("ZScatterer::AddAtom(): cannot add row " + std::to_string(newRow) + " (" + name + ") to " +
                           GetName() + ": " + problem);
  // References the row does not have are stored as 0, so that every stored
  // index names an existing row.
  const int count = ReferenceCount(newRow);
  if (count < 1) bondAtom = 0;
  if (count < 2) angleAtom = 0;
  if (count < 3) dihedralAtom = 0;

  DropMinimizer();
  auto* row = new ZAtom(*this, power, bondAtom, bondLength, angleAtom, angle, dihedralAtom, dihedral, occupancy, name);
  // The parameters exist before the row joins the registry, whose panel
  // builds the row's editor from them.
  AddRowParameters(*row, newRow, true);
  mZAtomRegistry.Add(row);
  if (power != nullptr) {
    ++mComponentList;
    // The new component's index is the number of atoms among the earlier rows. For the rows atom,
    // dummy, atom the third has newRow 2 and one dummy before it, so k is 1 and mComponentRows
    // becomes 0, 2.
    const int k = newRow - mDummyCount;
    mComponentList(k).mpScatteringPower = power;
    mComponentRows.ResizeKeepValues(k + 1);
    mComponentRows(k) = newRow;
  } else {
    ++mDummyCount;
  }
  ConsoleText() << "Added atom:" << newRow << " : " << bondAtom << " : " << angleAtom << " : " << dihedralAtom
                << " : " << bondLength << " : " << angle << " : " << dihedral << '\n';
  ++mRowCount;
  mConfigurationChangeClock.Tick();
}

void ZScatterer::SetRowReferences(int i, int bondAtom, int angleAtom, int dihedralAtom) {
  // Row supplies the range check; the cast is needed because it returns a const row.
  ZAtom& row = const_cast<ZAtom&>(Row(i, "SetRowReferences"));
  const std::string problem = CheckRowReferences(i, bondAtom, angleAtom, dihedralAtom);
  if (!problem.empty())
    throw MarvaneException("ZScatterer::SetRowReferences(): row " + std::to_string(i) + " (" + row.mName + ") of " +
                           GetName() + ": " + problem);
  const int count = ReferenceCount(i);
  // Only the references change. The length and angles keep their values, now measured from other
  // rows, so the row generally moves, along with those built on it.
  row.mBondAtom = count >= 1 ? bondAtom : 0;
  row.mAngleAtom = count >= 2 ? angleAtom : 0;
  row.mDihedralAtom = count >= 3 ? dihedralAtom : 0;
  // The parameter names contain the references and have to follow them. Under the global
  // approximation these parameters do not exist and the lookups come back negative.
  const long length = FindPar(&row.mBondLength);
  const long angle = FindPar(&row.mAngle);
  const long dihedral = FindPar(&row.mDihedralAngle);
  if (length >= 0) GetPar(length).SetName(LengthParName(i, row.mBondAtom));
  if (angle >= 0) GetPar(angle).SetName(AngleParName(i, row.mBondAtom, row.mAngleAtom));
  if (dihedral >= 0) GetPar(dihedral).SetName(DihedralParName(i, row.mBondAtom, row.mAngleAtom, row.mDihedralAtom));
  mConfigurationChangeClock.Tick();
}

// Rebuilds the dummy count and the component-to-row map from the rows themselves, in row order, so
// it is right whichever row changed.
void ZScatterer::RecountComponents() {
  mDummyCount = 0;
  mComponentRows.Resize(mRowCount);
  int k = 0;
  for (int i = 0; i < mRowCount; ++i) {
    if (mZAtomRegistry.Get(i).mpScatteringPower == nullptr) ++mDummyCount;
    else mComponentRows(k++) = i;
  }
  mComponentRows.ResizeKeepValues(k);
  // The single component of the global approximation must stay. The map above is refreshed even
  // so, because it is needed again once the approximation is switched off.
  if (mUseGlobalScatteringPower) return;
  mComponentList.Reset();
  for (int c = 0; c < k; ++c) {
    ++mComponentList;
    mComponentList(c).mpScatteringPower = mZAtomRegistry.Get(mComponentRows(c)).mpScatteringPower;
  }
}

void ZScatterer::OnRowPowerChanged(ZAtom& row) {
  RecountComponents();
  // A dummy that became an atom needs the occupancy parameter a rebuilt list gives only to atoms.
  if (!mUseGlobalScatteringPower && row.mpScatteringPower != nullptr && FindPar(&row.mOccupancy) < 0) {
    const int i = static_cast<int>(mZAtomRegistry.Find(&row));
    // The parameter list is about to grow, and a minimiser built from the shorter list would lack
    // the new entry.
    DropMinimizer();
    AddAttachedPar(*this,
                   RefinablePar(OccupancyParName(i), &row.mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true,
                                false, 1, 1),
                   mConfigurationChangeClock);
  }
  mConfigurationChangeClock.Tick();
}

int ZScatterer::GetRowBondAtom(int i) const { return Row(i, "GetRowBondAtom").mBondAtom; }
int ZScatterer::GetRowAngleAtom(int i) const { return Row(i, "GetRowAngleAtom").mAngleAtom; }
int ZScatterer::GetRowDihedralAtom(int i) const { return Row(i, "GetRowDihedralAtom").mDihedralAtom; }
float ZScatterer::GetRowBondLength(int i) const { return Row(i, "GetRowBondLength").mBondLength; }
float ZScatterer::GetRowAngle(int i) const { return Row(i, "GetRowAngle").mAngle; }
float ZScatterer::GetRowDihedral(int i) const { return Row(i, "GetRowDihedral").mDihedralAngle; }

void ZScatterer::SetPivotAtom(int row) {
  // Called only for its range check, which throws before the pivot is changed.
  Row(row, "SetPivotAtom");
  // The stored position is not converted, so the whole scatterer shifts until the new pivot row
  // sits on it.
  mPivotAtom = row;
  mConfigurationChangeClock.Tick();
}

// Compares addresses, so an equal but distinct power does not count. user is written only when the
// result is true.
bool ZScatterer::UsesScatteringPower(const ScatteringPower& power, std::string& user) const {
  for (const ZAtom* row : mZAtomRegistry)
    if (row->mpScatteringPower == &power) {
      user = "ZScatterer " + GetName() + " (row " + row->mName + ")";
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- parameters

void ZScatterer::InitRefParList() {
  DropMinimizer();
  // Limits, steps and flags set on the old parameters are lost here; the copy constructor
  // therefore restores them after its last rebuild.
  ClearParList();
  const char* names[3] = {"x", "y", "z"};
  const RefParType* types[3] = {gParTypeTranslationX, gParTypeTranslationY, gParTypeTranslationZ};
  for (int i = 0; i < 3; ++i)
    AddAttachedPar(*this, RefinablePar(names[i], &mXYZ(i), 0, 1, types[i], 0, false, false, true, true, 1, 1),
                   mConfigurationChangeClock);
  AddAttachedPar(*this,
                 RefinablePar("Occupancy", &mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true, false, 1, 1),
                 mConfigurationChangeClock);
  // The approximation is a single component at the scatterer's position, so neither the
  // orientation nor the rows have anything to refine.
  if (mUseGlobalScatteringPower) return;
  float* angles[3] = {&mPhi, &mChi, &mPsi};
  const char* angleNames[3] = {"Phi", "Chi", "Psi"};
  for (int i = 0; i < 3; ++i)
    AddAttachedPar(*this,
                   RefinablePar(angleNames[i], angles[i], 0, kTwoPi, gParTypeOrientation, 0, false, false, true, true,
                                kRadToDeg, kTwoPi),
                   mConfigurationChangeClock);
  for (int i = 0; i < mRowCount; ++i) AddRowParameters(mZAtomRegistry.Get(i), i, false);
}

void ZScatterer::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                 unsigned int& nextGroup) const {
  // The three coordinates share one group and the orientation angles another, while every other
  // parameter gets its own. Group 0 means not yet assigned, so nextGroup must be at least 1 on
  // entry. Starting from 1, the list x, y, z, Occupancy, Phi, Chi, Psi gets 1, 1, 1, 2, 3, 3, 3
  // and leaves nextGroup at 4.
  unsigned int translationGroup = 0, orientationGroup = 0;
  for (long i = 0; i < list.GetParCount(); ++i) {
    const RefinablePar* par = &list.GetPar(i);
    // The list may hold parameters of other objects; their entries are left untouched.
    if (!OwnsPar(par)) continue;
    if (par->GetType()->IsInBranchOf(gParTypeTranslation)) {
      if (translationGroup == 0) translationGroup = nextGroup++;
      groupIndex(i) = translationGroup;
    } else if (par->GetType()->IsInBranchOf(gParTypeOrientation)) {
      if (orientationGroup == 0) orientationGroup = nextGroup++;
      groupIndex(i) = orientationGroup;
    } else {
      groupIndex(i) = nextGroup++;
    }
  }
}

void ZScatterer::LeaveOptimization() {
  DropMinimizer();
  RefinableObj::LeaveOptimization();
}

// Writes the value directly, without going through the parameter. The orientation matrix stays as
// it is until UpdateCoordinates sees the newer clock.
void ZScatterer::SetPhi(float phi) {
  mConfigurationChangeClock.Tick();
  mPhi = phi;
}

void ZScatterer::SetChi(float chi) {
  mConfigurationChangeClock.Tick();
  mChi = chi;
}

void ZScatterer::SetPsi(float psi) {
  mConfigurationChangeClock.Tick();
  mPsi = psi;
}

// ---------------------------------------------------------------- coordinates

void ZScatterer::PlaceSecondAndThirdRows() const {
  // Before rotation, row 0 is the origin, row 1 lies on the x axis and row 2 in the x-y plane.
  if (mRowCount >= 2) {
    mCartesianX(1) = mZAtomRegistry.Get(1).mBondLength;
    mCartesianY(1) = 0;
    mCartesianZ(1) = 0;
  }
  if (mRowCount >= 3) {
    const ZAtom& row = mZAtomRegistry.Get(2);
    const float length = row.mBondLength;
    // With row 1 at x = 1.5, a length of 1 and an angle of 120 degrees, row 2 lands at x = 2 when
    // bonded to row 1 and at x = -0.5 when bonded to row 0; y is 0.866 in both cases.
    const float cosine = std::cos(row.mAngle);
    // The angle lies at row 0 or at row 1, whichever row 2 is bonded to.
    mCartesianX(2) = row.mBondAtom == 0 ? length * cosine : mCartesianX(1) - length * cosine;
    mCartesianY(2) = length * std::sin(row.mAngle);
    mCartesianZ(2) = 0;
  }
  // Only rows 1 and 2 are turned. Row 0 is at the origin, and later rows are built from these
  // already turned positions, so they inherit the orientation.
  const ZynMatrix<float>& rotation = mOrientationMatrix;
  for (int i = 1; i < std::min(mRowCount, 3); ++i) {
    const float x = mCartesianX(i), y = mCartesianY(i), z = mCartesianZ(i);
    mCartesianX(i) = rotation(0, 0) * x + rotation(0, 1) * y + rotation(0, 2) * z;
    mCartesianY(i) = rotation(1, 0) * x + rotation(1, 1) * y + rotation(1, 2) * z;
    mCartesianZ(i) = rotation(2, 0) * x + rotation(2, 1) * y + rotation(2, 2) * z;
  }
}

// Places row j (from row 3 on) from its bond, angle and dihedral atoms: the
// frame where bond->angle is the x axis is found by two rotations (azimuth,
// then elevation) and a third about x (the twist) that brings the dihedral
// atom into the x-z half-plane, the atom is built there and turned back.
void ZScatterer::PlaceRow(int j) const {
  const ZAtom& row = mZAtomRegistry.Get(j);
  const int bond = row.mBondAtom, angle = row.mAngleAtom, dihedral = row.mDihedralAtom;
  const float length = row.mBondLength;
  float vx = mCartesianX(angle) - mCartesianX(bond), vy = mCartesianY(angle) - mCartesianY(bond),
        vz = mCartesianZ(angle) - mCartesianZ(bond);
  // This length is a divisor below, so coinciding bond and angle atoms cannot be allowed.
  const float axisLength = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (axisLength < 1e-5f)
    throw MarvaneException("ZScatterer::UpdateCoordinates(): two atoms (" + mZAtomRegistry.Get(bond).mName +
                           " and " + mZAtomRegistry.Get(angle).mName +
                           ") have the same coordinates (d<1e-5): aborting.");
  const float cosTheta = std::cos(row.mAngle);
  // Reached within about 0.08 degrees of 0 or 180. At 180 degrees along is negative, which puts
  // the row on the far side of the bond atom from the angle atom.
  if (std::fabs(cosTheta) >= 0.999999f) {
    // On the line through the bond and angle atoms; the dihedral has no meaning.
    const float along = cosTheta * length / axisLength;
    mCartesianX(j) = mCartesianX(bond) + along * vx;
    mCartesianY(j) = mCartesianY(bond) + along * vy;
    mCartesianZ(j) = mCartesianZ(bond) + along * vz;
    return;
  }
  float ux = mCartesianX(dihedral) - mCartesianX(bond), uy = mCartesianY(dihedral) - mCartesianY(bond),
        uz = mCartesianZ(dihedral) - mCartesianZ(bond);
  const float sinTheta = std::sin(row.mAngle);
  // Local coordinates relative to the bond atom, with x pointing towards the angle atom. A
  // dihedral of 0 ends up on the same side of the axis as the dihedral atom, and one of 180
  // degrees on the opposite side.
  const float xb = length * cosTheta;
  const float yb = length * sinTheta * std::cos(row.mDihedralAngle);
  const float zb = -length * sinTheta * std::sin(row.mDihedralAngle);

  float xyLength = std::sqrt(vx * vx + vy * vy);
  // Along z the azimuth is undefined: work in a frame turned by 90 degrees
  // about y. The threshold follows short vectors, so that the turned vector
  // is never itself along z.
  const bool flip = xyLength < 0.1f * std::min(axisLength, 1.0f);
  if (flip) {
    // The old x components are saved because z needs them after x has been overwritten. An axis of
    // (0, 0, 1.5) becomes (1.5, 0, 0), so the division by xyLength is well defined.
    const float oux = ux, ovx = vx;
    ux = uz;
    uz = -oux;
    vx = vz;
    vz = -ovx;
    xyLength = std::sqrt(vx * vx + vy * vy);
  }
  const float cosAzimuth = vx / xyLength, sinAzimuth = vy / xyLength;
  const float u1x = cosAzimuth * ux + sinAzimuth * uy;
  const float u1y = cosAzimuth * uy - sinAzimuth * ux;
  const float sinElevation = vz / axisLength;
  // Rounding can push the square of the sine slightly above 1; the clamp keeps the square root
  // from giving NaN.
  const float cosElevation = std::sqrt(std::max(0.0f, 1 - sinElevation * sinElevation));
  const float u2z = cosElevation * uz - sinElevation * u1x;
  const float twistLength = std::sqrt(u1y * u1y + u2z * u2z);
  float yb2 = yb, zb2 = zb;
  // If the dihedral atom lies on the axis, it gives no direction to measure from. The twist is
  // then left out, and the row still gets its length and angle.
  if (twistLength > 1e-5f) {
    const float sinTwist = u1y / twistLength, cosTwist = u2z / twistLength;
    yb2 = sinTwist * yb - cosTwist * zb;
    zb2 = sinTwist * zb + cosTwist * yb;
  }
  // The rotations are undone in reverse order: elevation first, then azimuth, and last the 90
  // degree turn if it was made.
  const float xa = cosElevation * xb - sinElevation * zb2;
  const float za = cosElevation * zb2 + sinElevation * xb;
  const float xc = cosAzimuth * xa - sinAzimuth * yb2;
  const float yc = cosAzimuth * yb2 + sinAzimuth * xa;
  if (flip) {
    mCartesianX(j) = mCartesianX(bond) - za;
    mCartesianY(j) = mCartesianY(bond) + yc;
    mCartesianZ(j) = mCartesianZ(bond) + xc;
  } else {
    mCartesianX(j) = mCartesianX(bond) + xc;
    mCartesianY(j) = mCartesianY(bond) + yc;
    mCartesianZ(j) = mCartesianZ(bond) + za;
  }
}

void ZScatterer::UpdateCoordinates() const {
  // Without rows no crystal is needed, so this comes before GetCrystal.
  if (mRowCount == 0) return;
  const Crystal& crystal = GetCrystal();
  // The placement depends on the lattice too: the pivot row must stay on
  // the fractional position when the cell changes.
  crystal.UpdateMatrices();
  // Both comparisons are needed: one catches edits to the scatterer, the other a rebuilt cell.
  if (mCoordinatesClock > mConfigurationChangeClock && mCoordinatesClock > crystal.GetMatrixClock()) return;

  const float cosPhi = std::cos(mPhi), sinPhi = std::sin(mPhi);
  const float cosChi = std::cos(mChi), sinChi = std::sin(mChi);
  const float cosPsi = std::cos(mPsi), sinPsi = std::sin(mPsi);
  const float rotationPhi[3][3] = {{cosPhi, -sinPhi, 0}, {sinPhi, cosPhi, 0}, {0, 0, 1}};
  const float rotationChi[3][3] = {{cosChi, 0, -sinChi}, {0, 1, 0}, {sinChi, 0, cosChi}};
  const float rotationPsi[3][3] = {{1, 0, 0}, {0, cosPsi, -sinPsi}, {0, sinPsi, cosPsi}};
  // The product is Chi times Phi times Psi, so Psi acts first, about x. Row 1 still lies on that
  // axis then, which is why changing Psi turns the molecule about the line through rows 0 and 1.
  float inner[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += rotationPhi[i][k] * rotationPsi[k][j];
      inner[i][j] = sum;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += rotationChi[i][k] * inner[k][j];
      mOrientationMatrix(i, j) = sum;
    }

  mCartesianX.Resize(mRowCount);
  mCartesianY.Resize(mRowCount);
  mCartesianZ.Resize(mRowCount);
  mCartesianX(0) = mCartesianY(0) = mCartesianZ(0) = 0;
  PlaceSecondAndThirdRows();
  // Ascending order is required, because each row is placed from rows with lower indices.
  for (int j = 3; j < mRowCount; ++j) PlaceRow(j);

  float x = mXYZ(0), y = mXYZ(1), z = mXYZ(2);
  crystal.FracToOrth(x, y, z);
  // One common shift brings the pivot row onto the stored position: a pivot built at (1.5, 0, 0)
  // with its target at (2, 3, 4) moves every row by (0.5, 3, 4).
  const float shiftX = x - mCartesianX(mPivotAtom), shiftY = y - mCartesianY(mPivotAtom),
              shiftZ = z - mCartesianZ(mPivotAtom);
  for (int i = 0; i < mRowCount; ++i) {
    mCartesianX(i) += shiftX;
    mCartesianY(i) += shiftY;
    mCartesianZ(i) += shiftZ;
  }
  // Ticked last, so if PlaceRow throws, the half-built coordinates still count as out of date and
  // the next call starts again.
  mCoordinatesClock.Tick();
}

float ZScatterer::GetAtomOrthX(int i) const {
  Row(i, "GetAtomOrthX");
  UpdateCoordinates();
  return mCartesianX(i);
}

float ZScatterer::GetAtomOrthY(int i) const {
  Row(i, "GetAtomOrthY");
  UpdateCoordinates();
  return mCartesianY(i);
}

float ZScatterer::GetAtomOrthZ(int i) const {
  Row(i, "GetAtomOrthZ");
  UpdateCoordinates();
  return mCartesianZ(i);
}

// Returns the live vector, which the next recomputation overwrites. Code that needs to keep the
// positions must copy them, as StoreReferencePositions does.
const ZynVector<float>& ZScatterer::GetOrthXCoords() const {
  UpdateCoordinates();
  return mCartesianX;
}

const ZynVector<float>& ZScatterer::GetOrthYCoords() const {
  UpdateCoordinates();
  return mCartesianY;
}

const ZynVector<float>& ZScatterer::GetOrthZCoords() const {
  UpdateCoordinates();
  return mCartesianZ;
}

// ---------------------------------------------------------------- components

void ZScatterer::UpdateComponentList() const {
  // Must come before the clock test, as it may tick mCoordinatesClock and so make the list out of
  // date.
  UpdateCoordinates();
  const RefinableObjClock& listClock = mComponentListClock;
  const bool latticeChanged = HasCrystal() && GetCrystal().GetLatticeParClock() > listClock;
  if (listClock > mCoordinatesClock && listClock > mConfigurationChangeClock && !latticeChanged) return;

  const long wanted = GetComponentCount();
  // Components are recreated only when their number changes; otherwise the existing ones are
  // overwritten in place.
  if (mComponentList.GetComponentCount() != wanted) {
    mComponentList.Reset();
    for (long k = 0; k < wanted; ++k) ++mComponentList;
  }
  if (mUseGlobalScatteringPower) {
    ScatteringComponent& component = mComponentList(0);
    // The stored position is already fractional, so nothing is converted here, unlike the row
    // coordinates below.
    component.mX = mXYZ(0);
    component.mY = mXYZ(1);
    component.mZ = mXYZ(2);
    component.mOccupancy = mOccupancy;
    component.mpScatteringPower = mpGlobalScatteringPower;
  } else if (wanted > 0) {
    const Crystal& crystal = GetCrystal();
    for (long k = 0; k < wanted; ++k) {
      const int i = mComponentRows(k);
      const ZAtom& row = mZAtomRegistry.Get(i);
      ScatteringComponent& component = mComponentList(k);
      float x = mCartesianX(i), y = mCartesianY(i), z = mCartesianZ(i);
      crystal.OrthToFrac(x, y, z);
      component.mX = x;
      component.mY = y;
      component.mZ = z;
      component.mpScatteringPower = row.mpScatteringPower;
      // Both occupancies count: a row at 0.5 in a scatterer at 0.8 contributes 0.4.
      component.mOccupancy = row.mOccupancy * mOccupancy;
    }
  }
  const_cast<RefinableObjClock&>(listClock).Tick();
}

const ScatteringComponentList& ZScatterer::GetScatteringComponentList() const {
  UpdateComponentList();
  return mComponentList;
}

long ZScatterer::GetComponentCount() const {
  if (mUseGlobalScatteringPower) return 1;
  return mRowCount - mDummyCount;
}

std::string ZScatterer::GetComponentName(long i) const {
  if (i < 0 || i >= GetComponentCount())
    throw MarvaneException("ZScatterer::GetComponentName(" + std::to_string(i) + "): " + GetName() + " has " +
                           std::to_string(GetComponentCount()) + " components");
  // The single component stands for all the rows, so it borrows the name of the first one that is
  // not a dummy.
  if (mUseGlobalScatteringPower) {
    for (const ZAtom* row : mZAtomRegistry)
      if (row->mpScatteringPower != nullptr) return row->mName;
    return "";
  }
  return mZAtomRegistry.Get(mComponentRows(i)).mName;
}

// ---------------------------------------------------------------- global approximation

void ZScatterer::UseGlobalScatteringPower(bool use) {
  // Returning early also spares the parameter list, whose settings a rebuild would discard.
  if (use == mUseGlobalScatteringPower) return;
  if (use) {
    // Built from this scatterer while the approximation is still off.
    mpGlobalScatteringPower = new GlobalScatteringPower(*this);
    mUseGlobalScatteringPower = true;
    mComponentList.Reset();
    ++mComponentList;
  } else {
    delete mpGlobalScatteringPower;
    mpGlobalScatteringPower = nullptr;
    mUseGlobalScatteringPower = false;
    mComponentList.Reset();
    // These components are only placeholders of the right number; the clock tick below makes the
    // next UpdateComponentList fill them.
    for (int k = 0; k < mRowCount - mDummyCount; ++k) ++mComponentList;
  }
  // Has to follow the change of the flag, which decides whether angles and rows get parameters. It
  // drops the minimiser as well.
  InitRefParList();
  mConfigurationChangeClock.Tick();
}

} // namespace Marvane
