#include "refobj/Units.h"
#include "structure/ZScatterer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "structure/GlobalScatteringPower.h"
#include "structure/ScatteringPower.h"
#include "structure/ZMoveMinimizer.h"

namespace Marvane {

namespace {

const char* const kReferenceNames[3] = {"bond atom", "angle atom", "dihedral atom"};

// Parameter names carry the row and its references ("Length3-2", "Angle3-2-1", ...).
std::string LengthParName(int i, int b) { return "Length" + std::to_string(i) + "-" + std::to_string(b); }
std::string AngleParName(int i, int b, int a) { return "Angle" + std::to_string(i) + "-" + std::to_string(b) + "-" + std::to_string(a); }
std::string DihedParName(int i, int b, int a, int d) {
  return "Dihed" + std::to_string(i) + "-" + std::to_string(b) + "-" + std::to_string(a) + "-" + std::to_string(d);
}
std::string OccupancyParName(int i) { return "Occupancy" + std::to_string(i); }

void AddAttachedPar(RefinableObj& obj, RefinablePar par, RefinableObjClock& clock) {
  par.AttachClock(clock);
  obj.AddPar(par);
}

} // namespace

// -------------------------------------------------------------------- ZAtom

ZAtom::ZAtom(ZScatterer& owner, const ScatteringPower* power, int bondAtom, float bondLength, int angleAtom,
             float angle, int dihedralAtom, float dihedralAngle, float occupancy, const std::string& name)
    : mpScattPow(power),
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

void ZAtom::SetScatteringPower(const ScatteringPower* power) {
  mpScattPow = power;
  mpOwner->OnRowPowerChanged(*this);
}

GuiTwin* ZAtom::WXCreate(wxWindow* parent) {
  mpWXObj = TwinFactory<ZAtom>::Create(parent, *this);
  return mpWXObj;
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
  InitRefParList();
}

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
    AddAtom(row->mName, row->mpScattPow, row->mBondAtom, row->mBondLength, row->mAngleAtom, row->mAngle,
            row->mDihedralAtom, row->mDihedralAngle, row->mOccupancy);
  UseGlobalScatteringPower(old.mUseGlobalScattPow);

  // Same limits, flags and steps as the original, for every value driven in both.
  std::vector<std::pair<const float*, const float*>> values = {
      {&mXYZ(0), old.mXYZ.Data()}, {&mXYZ(1), old.mXYZ.Data() + 1}, {&mXYZ(2), old.mXYZ.Data() + 2},
      {&mOccupancy, &old.mOccupancy}, {&mPhi, &old.mPhi}, {&mChi, &old.mChi}, {&mPsi, &old.mPsi}};
  for (int i = 0; i < mNbAtom; ++i) {
    const ZAtom& mine = mZAtomRegistry.Get(i);
    const ZAtom& theirs = old.mZAtomRegistry.Get(i);
    values.push_back({&mine.mBondLength, &theirs.mBondLength});
    values.push_back({&mine.mAngle, &theirs.mAngle});
    values.push_back({&mine.mDihedralAngle, &theirs.mDihedralAngle});
    values.push_back({&mine.mOccupancy, &theirs.mOccupancy});
  }
  for (const auto& [mine, theirs] : values) {
    const long i = FindPar(mine);
    const long j = old.FindPar(theirs);
    if (i >= 0 && j >= 0) GetPar(i).CopySettingsFrom(old.GetPar(j));
  }
}

ZScatterer::~ZScatterer() {
  DropMinimizer();
  delete mpGlobalScattPow;
  mpGlobalScattPow = nullptr;
  mZAtomRegistry.DestroyAll();
}

ZScatterer* ZScatterer::Clone() const { return new ZScatterer(*this); }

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

void ZScatterer::DropMinimizer() {
  delete mpZMoveMinimizer;
  mpZMoveMinimizer = nullptr;
}

// ---------------------------------------------------------------- rows

std::string ZScatterer::CheckRowReferences(int row, int bondAtom, int angleAtom, int dihedralAtom) const {
  const int refs[3] = {bondAtom, angleAtom, dihedralAtom};
  const int count = ReferenceCount(row);
  for (int k = 0; k < count; ++k)
    if (refs[k] < 0 || refs[k] >= row)
      return std::string("its ") + kReferenceNames[k] + " " + std::to_string(refs[k]) +
             " is not a row before it (0 to " + std::to_string(row - 1) + ")";
  for (int k = 1; k < count; ++k)
    for (int l = 0; l < k; ++l)
      if (refs[k] == refs[l])
        return std::string("its ") + kReferenceNames[l] + " and its " + kReferenceNames[k] + " are the same row " +
               std::to_string(refs[k]);
  return "";
}

const ZAtom& ZScatterer::Row(int i, const char* operation) const {
  if (i < 0 || i >= mNbAtom)
    throw MarvaneException(std::string("ZScatterer::") + operation + "(" + std::to_string(i) + "): " + GetName() +
                           " has no such row (it has " + std::to_string(mNbAtom) + ")");
  return mZAtomRegistry.Get(i);
}

void ZScatterer::AddRowParameters(ZAtom& row, int i, bool fromAddAtom) {
  const float length = row.mBondLength;
  // Rows added one by one get a wide bond range, which still holds their
  // length (bonds to hydrogen are shorter than 1 A); a rebuilt list keeps
  // each bond within 10% of its current length.
  const float lengthMin = fromAddAtom ? std::min(1.0f, 0.9f * length) : 0.9f * length;
  const float lengthMax = fromAddAtom ? std::max(5.0f, 1.1f * length) : 1.1f * length;
  AddAttachedPar(*this,
                 RefinablePar(LengthParName(i, row.mBondAtom), &row.mBondLength, lengthMin, lengthMax,
                              gParTypeBondLengths, 0, true, false, i >= 1, false, 1, 1),
                 mClockScatterer);
  AddAttachedPar(*this,
                 RefinablePar(AngleParName(i, row.mBondAtom, row.mAngleAtom), &row.mAngle, 0, kTwoPi,
                              gParTypeBondAngles, 0, false, false, i >= 2, true, kRadToDeg, kTwoPi),
                 mClockScatterer);
  AddAttachedPar(*this,
                 RefinablePar(DihedParName(i, row.mBondAtom, row.mAngleAtom, row.mDihedralAtom), &row.mDihedralAngle,
                              0, kTwoPi, gParTypeDihedralAngles, 0, false, false, i >= 3, true, kRadToDeg, kTwoPi),
                 mClockScatterer);
  if (fromAddAtom || row.mpScattPow != nullptr)
    AddAttachedPar(*this,
                   RefinablePar(OccupancyParName(i), &row.mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true,
                                false, 1, 1),
                   mClockScatterer);
}

void ZScatterer::AddAtom(const std::string& name, const ScatteringPower* power, int bondAtom, float bondLength,
                         int angleAtom, float angle, int dihedralAtom, float dihedral, float occupancy) {
  if (mUseGlobalScattPow)
    throw MarvaneException(
        "ZScatterer::AddAtom(() Cannot add an atom ! You are using the Global ScatteringPower approximation !!");
  const int n = mNbAtom;
  const std::string problem = CheckRowReferences(n, bondAtom, angleAtom, dihedralAtom);
  if (!problem.empty())
    throw MarvaneException("ZScatterer::AddAtom(): cannot add row " + std::to_string(n) + " (" + name + ") to " +
                           GetName() + ": " + problem);
  // References the row does not have are stored as 0, so that every stored
  // index names an existing row.
  const int count = ReferenceCount(n);
  if (count < 1) bondAtom = 0;
  if (count < 2) angleAtom = 0;
  if (count < 3) dihedralAtom = 0;

  DropMinimizer();
  auto* row = new ZAtom(*this, power, bondAtom, bondLength, angleAtom, angle, dihedralAtom, dihedral, occupancy, name);
  // The parameters exist before the row joins the registry, whose panel
  // builds the row's editor from them.
  AddRowParameters(*row, n, true);
  mZAtomRegistry.Add(row);
  if (power != nullptr) {
    ++mScattCompList;
    const int k = n - mNbDummyAtom;
    mScattCompList(k).mpScattPow = power;
    mComponentIndex.ResizeKeepValues(k + 1);
    mComponentIndex(k) = n;
  } else {
    ++mNbDummyAtom;
  }
  {
    StreamFormatGuard guard(std::cout);
    std::cout << "Added atom:" << n << " : " << bondAtom << " : " << angleAtom << " : " << dihedralAtom << " : "
              << bondLength << " : " << angle << " : " << dihedral << std::endl;
  }
  ++mNbAtom;
  mClockScatterer.Tick();
}

void ZScatterer::SetRowReferences(int i, int bondAtom, int angleAtom, int dihedralAtom) {
  ZAtom& row = const_cast<ZAtom&>(Row(i, "SetRowReferences"));
  const std::string problem = CheckRowReferences(i, bondAtom, angleAtom, dihedralAtom);
  if (!problem.empty())
    throw MarvaneException("ZScatterer::SetRowReferences(): row " + std::to_string(i) + " (" + row.mName + ") of " +
                           GetName() + ": " + problem);
  const int count = ReferenceCount(i);
  row.mBondAtom = count >= 1 ? bondAtom : 0;
  row.mAngleAtom = count >= 2 ? angleAtom : 0;
  row.mDihedralAtom = count >= 3 ? dihedralAtom : 0;
  const long length = FindPar(&row.mBondLength);
  const long angle = FindPar(&row.mAngle);
  const long dihed = FindPar(&row.mDihedralAngle);
  if (length >= 0) GetPar(length).SetName(LengthParName(i, row.mBondAtom));
  if (angle >= 0) GetPar(angle).SetName(AngleParName(i, row.mBondAtom, row.mAngleAtom));
  if (dihed >= 0) GetPar(dihed).SetName(DihedParName(i, row.mBondAtom, row.mAngleAtom, row.mDihedralAtom));
  mClockScatterer.Tick();
}

void ZScatterer::RecountComponents() {
  mNbDummyAtom = 0;
  mComponentIndex.Resize(mNbAtom);
  int k = 0;
  for (int i = 0; i < mNbAtom; ++i) {
    if (mZAtomRegistry.Get(i).mpScattPow == nullptr) ++mNbDummyAtom;
    else mComponentIndex(k++) = i;
  }
  mComponentIndex.ResizeKeepValues(k);
  if (mUseGlobalScattPow) return;
  mScattCompList.Reset();
  for (int c = 0; c < k; ++c) {
    ++mScattCompList;
    mScattCompList(c).mpScattPow = mZAtomRegistry.Get(mComponentIndex(c)).mpScattPow;
  }
}

void ZScatterer::OnRowPowerChanged(ZAtom& row) {
  RecountComponents();
  // A dummy that became an atom needs the occupancy parameter a rebuilt list gives only to atoms.
  if (!mUseGlobalScattPow && row.mpScattPow != nullptr && FindPar(&row.mOccupancy) < 0) {
    const int i = static_cast<int>(mZAtomRegistry.Find(&row));
    DropMinimizer();
    AddAttachedPar(*this,
                   RefinablePar(OccupancyParName(i), &row.mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true,
                                false, 1, 1),
                   mClockScatterer);
  }
  mClockScatterer.Tick();
}

int ZScatterer::GetRowBondAtom(int i) const { return Row(i, "GetRowBondAtom").mBondAtom; }
int ZScatterer::GetRowAngleAtom(int i) const { return Row(i, "GetRowAngleAtom").mAngleAtom; }
int ZScatterer::GetRowDihedralAtom(int i) const { return Row(i, "GetRowDihedralAtom").mDihedralAtom; }
float ZScatterer::GetRowBondLength(int i) const { return Row(i, "GetRowBondLength").mBondLength; }
float ZScatterer::GetRowAngle(int i) const { return Row(i, "GetRowAngle").mAngle; }
float ZScatterer::GetRowDihedral(int i) const { return Row(i, "GetRowDihedral").mDihedralAngle; }

void ZScatterer::SetPivotAtom(int row) {
  Row(row, "SetPivotAtom");
  mPivotAtom = row;
  mClockScatterer.Tick();
}

bool ZScatterer::UsesScatteringPower(const ScatteringPower& power, std::string& user) const {
  for (const ZAtom* row : mZAtomRegistry)
    if (row->mpScattPow == &power) {
      user = "ZScatterer " + GetName() + " (row " + row->mName + ")";
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- parameters

void ZScatterer::InitRefParList() {
  DropMinimizer();
  ClearParList();
  const char* names[3] = {"x", "y", "z"};
  const RefParType* types[3] = {gParTypeTranslationX, gParTypeTranslationY, gParTypeTranslationZ};
  for (int i = 0; i < 3; ++i)
    AddAttachedPar(*this, RefinablePar(names[i], &mXYZ(i), 0, 1, types[i], 0, false, false, true, true, 1, 1),
                   mClockScatterer);
  AddAttachedPar(*this,
                 RefinablePar("Occupancy", &mOccupancy, 0, 1, gParTypeOccupancy, 0, true, true, true, false, 1, 1),
                 mClockScatterer);
  if (mUseGlobalScattPow) return;
  float* angles[3] = {&mPhi, &mChi, &mPsi};
  const char* angleNames[3] = {"Phi", "Chi", "Psi"};
  for (int i = 0; i < 3; ++i)
    AddAttachedPar(*this,
                   RefinablePar(angleNames[i], angles[i], 0, kTwoPi, gParTypeOrientation, 0, false, false, true, true,
                                kRadToDeg, kTwoPi),
                   mClockScatterer);
  for (int i = 0; i < mNbAtom; ++i) AddRowParameters(mZAtomRegistry.Get(i), i, false);
}

void ZScatterer::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                 unsigned int& nextGroup) const {
  unsigned int translationGroup = 0, orientationGroup = 0;
  for (long i = 0; i < list.GetParCount(); ++i) {
    const RefinablePar* par = &list.GetPar(i);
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

void ZScatterer::SetPhi(float phi) {
  mClockScatterer.Tick();
  mPhi = phi;
}

void ZScatterer::SetChi(float chi) {
  mClockScatterer.Tick();
  mChi = chi;
}

void ZScatterer::SetPsi(float psi) {
  mClockScatterer.Tick();
  mPsi = psi;
}

// ---------------------------------------------------------------- coordinates

void ZScatterer::PlaceSecondAndThirdRows() const {
  if (mNbAtom >= 2) {
    mXCoord(1) = mZAtomRegistry.Get(1).mBondLength;
    mYCoord(1) = 0;
    mZCoord(1) = 0;
  }
  if (mNbAtom >= 3) {
    const ZAtom& row = mZAtomRegistry.Get(2);
    const float length = row.mBondLength;
    const float cosine = std::cos(row.mAngle);
    // The angle lies at row 0 or at row 1, whichever row 2 is bonded to.
    mXCoord(2) = row.mBondAtom == 0 ? length * cosine : mXCoord(1) - length * cosine;
    mYCoord(2) = length * std::sin(row.mAngle);
    mZCoord(2) = 0;
  }
  const ZynMatrix<float>& m = mOrientationMatrix;
  for (int i = 1; i < std::min(mNbAtom, 3); ++i) {
    const float x = mXCoord(i), y = mYCoord(i), z = mZCoord(i);
    mXCoord(i) = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z;
    mYCoord(i) = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z;
    mZCoord(i) = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z;
  }
}

// Places row j (from row 3 on) from its bond atom b, angle atom a and
// dihedral atom d: the frame where b->a is the x axis is found by two
// rotations (azimuth, then elevation) and a third about x that brings d into
// the x-z half-plane, the atom is built there and turned back.
void ZScatterer::PlaceRow(int j) const {
  const ZAtom& row = mZAtomRegistry.Get(j);
  const int b = row.mBondAtom, a = row.mAngleAtom, d = row.mDihedralAtom;
  const float length = row.mBondLength;
  float vx = mXCoord(a) - mXCoord(b), vy = mYCoord(a) - mYCoord(b), vz = mZCoord(a) - mZCoord(b);
  const float r = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (r < 1e-5f)
    throw MarvaneException("ZScatterer::UpdateCoordinates(): two atoms (" + mZAtomRegistry.Get(b).mName + " and " +
                           mZAtomRegistry.Get(a).mName + ") have the same coordinates (d<1e-5): aborting.");
  const float cosTheta = std::cos(row.mAngle);
  if (std::fabs(cosTheta) >= 0.999999f) {
    // On the line through the bond and angle atoms; the dihedral has no meaning.
    const float f = cosTheta * length / r;
    mXCoord(j) = mXCoord(b) + f * vx;
    mYCoord(j) = mYCoord(b) + f * vy;
    mZCoord(j) = mZCoord(b) + f * vz;
    return;
  }
  float ux = mXCoord(d) - mXCoord(b), uy = mYCoord(d) - mYCoord(b), uz = mZCoord(d) - mZCoord(b);
  const float sinTheta = std::sin(row.mAngle);
  const float xb = length * cosTheta;
  const float yb = length * sinTheta * std::cos(row.mDihedralAngle);
  const float zb = -length * sinTheta * std::sin(row.mDihedralAngle);

  float rxy = std::sqrt(vx * vx + vy * vy);
  // Along z the azimuth is undefined: work in a frame turned by 90 degrees
  // about y. The threshold follows short vectors, so that the turned vector
  // is never itself along z.
  const bool flip = rxy < 0.1f * std::min(r, 1.0f);
  if (flip) {
    const float oux = ux, ovx = vx;
    ux = uz;
    uz = -oux;
    vx = vz;
    vz = -ovx;
    rxy = std::sqrt(vx * vx + vy * vy);
  }
  const float ca = vx / rxy, sa = vy / rxy;
  const float u1x = ca * ux + sa * uy;
  const float u1y = ca * uy - sa * ux;
  const float sb = vz / r;
  const float cb = std::sqrt(std::max(0.0f, 1 - sb * sb));
  const float u2z = cb * uz - sb * u1x;
  const float rr = std::sqrt(u1y * u1y + u2z * u2z);
  float yb2 = yb, zb2 = zb;
  if (rr > 1e-5f) {
    const float sg = u1y / rr, cg = u2z / rr;
    yb2 = sg * yb - cg * zb;
    zb2 = sg * zb + cg * yb;
  }
  const float xa = cb * xb - sb * zb2;
  const float za = cb * zb2 + sb * xb;
  const float xc = ca * xa - sa * yb2;
  const float yc = ca * yb2 + sa * xa;
  if (flip) {
    mXCoord(j) = mXCoord(b) - za;
    mYCoord(j) = mYCoord(b) + yc;
    mZCoord(j) = mZCoord(b) + xc;
  } else {
    mXCoord(j) = mXCoord(b) + xc;
    mYCoord(j) = mYCoord(b) + yc;
    mZCoord(j) = mZCoord(b) + za;
  }
}

void ZScatterer::UpdateCoordinates() const {
  if (mNbAtom == 0) return;
  const Crystal& crystal = GetCrystal();
  // The placement depends on the lattice too: the pivot row must stay on
  // the fractional position when the cell changes.
  crystal.UpdateMatrices();
  if (mClockCoord > mClockScatterer && mClockCoord > crystal.GetMatrixClock()) return;

  const float cphi = std::cos(mPhi), sphi = std::sin(mPhi);
  const float cchi = std::cos(mChi), schi = std::sin(mChi);
  const float cpsi = std::cos(mPsi), spsi = std::sin(mPsi);
  const float rPhi[3][3] = {{cphi, -sphi, 0}, {sphi, cphi, 0}, {0, 0, 1}};
  const float rChi[3][3] = {{cchi, 0, -schi}, {0, 1, 0}, {schi, 0, cchi}};
  const float rPsi[3][3] = {{1, 0, 0}, {0, cpsi, -spsi}, {0, spsi, cpsi}};
  float inner[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += rPhi[i][k] * rPsi[k][j];
      inner[i][j] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += rChi[i][k] * inner[k][j];
      mOrientationMatrix(i, j) = s;
    }

  mXCoord.Resize(mNbAtom);
  mYCoord.Resize(mNbAtom);
  mZCoord.Resize(mNbAtom);
  mXCoord(0) = mYCoord(0) = mZCoord(0) = 0;
  PlaceSecondAndThirdRows();
  for (int j = 3; j < mNbAtom; ++j) PlaceRow(j);

  float x = mXYZ(0), y = mXYZ(1), z = mXYZ(2);
  crystal.FracToOrth(x, y, z);
  const float tx = x - mXCoord(mPivotAtom), ty = y - mYCoord(mPivotAtom), tz = z - mZCoord(mPivotAtom);
  for (int i = 0; i < mNbAtom; ++i) {
    mXCoord(i) += tx;
    mYCoord(i) += ty;
    mZCoord(i) += tz;
  }
  mClockCoord.Tick();
}

float ZScatterer::GetAtomOrthX(int i) const {
  Row(i, "GetAtomOrthX");
  UpdateCoordinates();
  return mXCoord(i);
}

float ZScatterer::GetAtomOrthY(int i) const {
  Row(i, "GetAtomOrthY");
  UpdateCoordinates();
  return mYCoord(i);
}

float ZScatterer::GetAtomOrthZ(int i) const {
  Row(i, "GetAtomOrthZ");
  UpdateCoordinates();
  return mZCoord(i);
}

const ZynVector<float>& ZScatterer::GetOrthXCoords() const {
  UpdateCoordinates();
  return mXCoord;
}

const ZynVector<float>& ZScatterer::GetOrthYCoords() const {
  UpdateCoordinates();
  return mYCoord;
}

const ZynVector<float>& ZScatterer::GetOrthZCoords() const {
  UpdateCoordinates();
  return mZCoord;
}

// ---------------------------------------------------------------- components

void ZScatterer::UpdateComponentList() const {
  UpdateCoordinates();
  const RefinableObjClock& listClock = mClockScattCompList;
  const bool latticeChanged = HasCrystal() && GetCrystal().GetLatticeParClock() > listClock;
  if (listClock > mClockCoord && listClock > mClockScatterer && !latticeChanged) return;

  const long wanted = GetComponentCount();
  if (mScattCompList.GetComponentCount() != wanted) {
    mScattCompList.Reset();
    for (long k = 0; k < wanted; ++k) ++mScattCompList;
  }
  if (mUseGlobalScattPow) {
    ScatteringComponent& c = mScattCompList(0);
    c.mX = mXYZ(0);
    c.mY = mXYZ(1);
    c.mZ = mXYZ(2);
    c.mOccupancy = mOccupancy;
    c.mpScattPow = mpGlobalScattPow;
  } else if (wanted > 0) {
    const Crystal& crystal = GetCrystal();
    for (long k = 0; k < wanted; ++k) {
      const int i = mComponentIndex(k);
      const ZAtom& row = mZAtomRegistry.Get(i);
      ScatteringComponent& c = mScattCompList(k);
      float x = mXCoord(i), y = mYCoord(i), z = mZCoord(i);
      crystal.OrthToFrac(x, y, z);
      c.mX = x;
      c.mY = y;
      c.mZ = z;
      c.mpScattPow = row.mpScattPow;
      c.mOccupancy = row.mOccupancy * mOccupancy;
    }
  }
  const_cast<RefinableObjClock&>(listClock).Tick();
}

const ScatteringComponentList& ZScatterer::GetScatteringComponentList() const {
  UpdateComponentList();
  return mScattCompList;
}

long ZScatterer::GetComponentCount() const {
  if (mUseGlobalScattPow) return 1;
  return mNbAtom - mNbDummyAtom;
}

std::string ZScatterer::GetComponentName(long i) const {
  if (i < 0 || i >= GetComponentCount())
    throw MarvaneException("ZScatterer::GetComponentName(" + std::to_string(i) + "): " + GetName() + " has " +
                           std::to_string(GetComponentCount()) + " components");
  if (mUseGlobalScattPow) {
    for (const ZAtom* row : mZAtomRegistry)
      if (row->mpScattPow != nullptr) return row->mName;
    return "";
  }
  return mZAtomRegistry.Get(mComponentIndex(i)).mName;
}

// ---------------------------------------------------------------- global approximation

void ZScatterer::UseGlobalScatteringPower(bool use) {
  if (use == mUseGlobalScattPow) return;
  if (use) {
    // Built from this scatterer while the approximation is still off.
    mpGlobalScattPow = new GlobalScatteringPower(*this);
    mUseGlobalScattPow = true;
    mScattCompList.Reset();
    ++mScattCompList;
  } else {
    delete mpGlobalScattPow;
    mpGlobalScattPow = nullptr;
    mUseGlobalScattPow = false;
    mScattCompList.Reset();
    for (int k = 0; k < mNbAtom - mNbDummyAtom; ++k) ++mScattCompList;
  }
  InitRefParList();
  mClockScatterer.Tick();
}

} // namespace Marvane
