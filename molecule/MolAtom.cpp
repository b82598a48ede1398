/*
 * Measures distances, angles and dihedral angles from the atoms' current coordinates and turns
 * their departure from an ideal value into a restraint cost. Each cost call goes through the
 * restraint's own measurement to the geometry functions and takes the coordinates afresh, so a
 * moved atom shows at the next evaluation without any clock. Restraints hold plain pointers to
 * atoms they do not own, so an atom must outlive each evaluation or naming of its restraints. GUI
 * twins are made per concrete class, and the clearing and deleting is shared.
 */
#include "molecule/MolAtom.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"

namespace Marvane {

// ------------------------------------------------------------------ geometry

float ComputeAtomDistance(const MolAtom& a, const MolAtom& b) {
  const float dx = a.GetX() - b.GetX();
  const float dy = a.GetY() - b.GetY();
  const float dz = a.GetZ() - b.GetZ();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

namespace {
// acos of a cosine that rounding may have pushed outside [-1, 1].
float ClampedAcos(float cosine) {
  // A cosine of 1.0000001 would make acos return NaN, which would then spread through the cost
  // sums.
  if (cosine >= 1) return 0;
  if (cosine <= -1) return kPi;
  return std::acos(cosine);
}
} // namespace

float ComputeAtomAngle(const MolAtom& a, const MolAtom& vertex, const MolAtom& c) {
  const float ux = a.GetX() - vertex.GetX(), uy = a.GetY() - vertex.GetY(), uz = a.GetZ() - vertex.GetZ();
  const float wx = c.GetX() - vertex.GetX(), wy = c.GetY() - vertex.GetY(), wz = c.GetZ() - vertex.GetZ();
  const float dot = ux * wx + uy * wy + uz * wz;
  // Product of the two squared lengths, so one square root normalises both arms.
  const float norms = (ux * ux + uy * uy + uz * uz) * (wx * wx + wy * wy + wz * wz);
  // The small term keeps a zero-length arm finite (cosine 0, a right angle).
  const float cosine = float(dot / std::sqrt(norms + 1e-6));
  return ClampedAcos(cosine);
}

// Theta is the angle between the normals of the planes a1-a2-a3 and a2-a3-a4. Both theta and its
// sign come from scalar products alone, so a chain and its mirror image get the same value.
float ComputeAtomDihedralAngle(const MolAtom& a1, const MolAtom& a2, const MolAtom& a3, const MolAtom& a4) {
  const float ux = a1.GetX() - a2.GetX(), uy = a1.GetY() - a2.GetY(), uz = a1.GetZ() - a2.GetZ();
  const float wx = a3.GetX() - a2.GetX(), wy = a3.GetY() - a2.GetY(), wz = a3.GetZ() - a2.GetZ();
  const float sx = a4.GetX() - a3.GetX(), sy = a4.GetY() - a3.GetY(), sz = a4.GetZ() - a3.GetZ();
  // Both normals take the central bond as their second factor.
  const float px = uy * wz - uz * wy, py = uz * wx - ux * wz, pz = ux * wy - uy * wx;
  const float qx = sy * wz - sz * wy, qy = sz * wx - sx * wz, qz = sx * wy - sy * wx;
  const float dot = px * qx + py * qy + pz * qz;
  const float norms = (px * px + py * py + pz * pz) * (qx * qx + qy * qy + qz * qz);
  const float theta = ClampedAcos(float(dot / std::sqrt(norms + 1e-6)));
  // A product of exactly 0 counts as positive: with w = (1,0,0), u = (0,1,0) and s = (0,0,1) the
  // normals are perpendicular and the result is +pi/2.
  return (ux * sx + uy * sy + uz * sz) >= 0 ? theta : -theta;
}

void CheckRestraintSigma(float sigma, const std::string& what) {
  // Written as a test for "above 0", so that a NaN sigma is refused as well.
  if (sigma > 0) return;
  std::ostringstream text;
  text << what << ": sigma must be above 0, not " << sigma;
  throw MarvaneException(text.str());
}

namespace {
// Zero on [ideal - delta, ideal + delta], quadratic with scale sigma outside.
float FlatBottomCost(float value, float ideal, float delta, float sigma) {
  // With ideal 1.5, delta 0.02 and sigma 0.01, a value of 1.54 lies 0.02 above the band and costs
  // (0.02 / 0.01)^2 = 4; 1.51 lies inside and costs 0.
  const float high = value - (ideal + delta);
  if (high > 0) return (high / sigma) * (high / sigma);
  const float low = value - (ideal - delta);
  if (low >= 0) return 0;
  return (low / sigma) * (low / sigma);
}

// The difference moved by a whole turn when that brings it nearer to 0.
float FoldByTwoPi(float difference) {
  // Shifts by one turn at most: 6.0 becomes about -0.283, while 3.0 stays, since 3.0 - 2 pi is
  // farther from 0. That suffices for the difference of two angles that each lie within [-pi, pi].
  double d = difference;
  if (std::fabs(d + kTwoPiDouble) < std::fabs(d)) d += kTwoPiDouble;
  if (std::fabs(d - kTwoPiDouble) < std::fabs(d)) d -= kTwoPiDouble;
  return float(d);
}

// Owner is deduced from the static type of *this at the call, which is why each concrete class
// needs its own WXCreate: a call from a shared base would pick the base's factory.
template <class Owner>
GuiTwin* CreateTwin(GuiTwin*& slot, wxWindow* parent, Owner& owner) {
  slot = TwinFactory<Owner>::Create(parent, owner);
  return slot;
}

void DeleteTwin(GuiTwin*& slot) {
  GuiTwin* twin = slot;
  // Cleared before the delete, so a call back into the owner from the twin's destructor finds no
  // twin and cannot delete it twice.
  slot = nullptr;
  delete twin;
}

// Built anew at each call, so an atom renamed in place shows up at once.
std::string JoinAtomNames(const std::vector<MolAtom*>& atoms) {
  std::string name;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (i > 0) name += "-";
    name += atoms[i]->GetName();
  }
  return name;
}
} // namespace

// --------------------------------------------------------------------- atom

MolAtom::MolAtom(float x, float y, float z, const ScatteringPower* pow, const std::string& name,
                 Molecule& molecule)
    : mName(name), mX(x), mY(y), mZ(z), mpScatteringPower(pow), mpMolecule(&molecule) {}

MolAtom::~MolAtom() { WXDelete(); }

GuiTwin* MolAtom::WXCreate(wxWindow* parent) { return CreateTwin(mpGuiTwin, parent, *this); }

void MolAtom::WXDelete() { DeleteTwin(mpGuiTwin); }

// ---------------------------------------------------------------- restraints

void MolRestraint::WXDelete() { DeleteTwin(mpGuiTwin); }

MolAngleRestraint::MolAngleRestraint(const std::string& kind, std::vector<MolAtom*> atoms, float angle,
                                     float sigma, float delta, Molecule& molecule)
    : MolRestraint(delta, sigma, molecule), mAtomList(std::move(atoms)), mAngleIdeal(angle) {
  // Checked in the body because GetName reads mAtomList, which the initialisers have filled by
  // then.
  CheckRestraintSigma(sigma, kind + " " + GetName() + " of molecule " + molecule.GetName());
}

std::string MolAngleRestraint::GetName() const { return JoinAtomNames(mAtomList); }

// --------------------------------------------------------------------- bond

MolBond::MolBond(MolAtom& atom1, MolAtom& atom2, float length, float sigma, float delta, Molecule& molecule,
                 float bondOrder)
    : MolRestraint(delta, sigma, molecule), mpAtom1(&atom1), mpAtom2(&atom2), mLengthIdeal(length),
      mBondOrder(bondOrder) {
  CheckRestraintSigma(sigma, "MolBond " + GetName() + " of molecule " + molecule.GetName());
}

MolBond::~MolBond() { WXDelete(); }

std::string MolBond::GetName() const { return mpAtom1->GetName() + "-" + mpAtom2->GetName(); }

float MolBond::GetLength() const { return ComputeAtomDistance(*mpAtom1, *mpAtom2); }

float MolBond::EvalLogLikelihood() const { return FlatBottomCost(GetLength(), mLengthIdeal, mDelta, mSigma); }

void MolBond::SetFreeTorsion(bool isFreeTorsion) {
  // An unchanged flag must not tick: the bond-list clock also makes Molecule rebuild its
  // connectivity table.
  if (isFreeTorsion == mIsFreeTorsion) return;
  mIsFreeTorsion = isFreeTorsion;
  mpMolecule->GetBondListClock().Tick();
}

GuiTwin* MolBond::WXCreate(wxWindow* parent) { return CreateTwin(mpGuiTwin, parent, *this); }

// --------------------------------------------------------------- bond angle

MolBondAngle::MolBondAngle(MolAtom& atom1, MolAtom& vertex, MolAtom& atom3, float angle, float sigma,
                           float delta, Molecule& molecule)
    : MolAngleRestraint("MolBondAngle", {&atom1, &vertex, &atom3}, angle, sigma, delta, molecule) {}

MolBondAngle::~MolBondAngle() { WXDelete(); }

float MolBondAngle::GetAngle() const { return ComputeAtomAngle(*mAtomList[0], *mAtomList[1], *mAtomList[2]); }

// Needs no folding by 2 pi, unlike the dihedral angle, because the angle stays within [0, pi].
float MolBondAngle::EvalLogLikelihood() const { return FlatBottomCost(GetAngle(), mAngleIdeal, mDelta, mSigma); }

GuiTwin* MolBondAngle::WXCreate(wxWindow* parent) { return CreateTwin(mpGuiTwin, parent, *this); }

// ----------------------------------------------------------- dihedral angle

MolDihedralAngle::MolDihedralAngle(MolAtom& atom1, MolAtom& atom2, MolAtom& atom3, MolAtom& atom4, float angle,
                                   float sigma, float delta, Molecule& molecule)
    : MolAngleRestraint("MolDihedralAngle", {&atom1, &atom2, &atom3, &atom4}, angle, sigma, delta, molecule) {}

MolDihedralAngle::~MolDihedralAngle() { WXDelete(); }

float MolDihedralAngle::GetAngle() const {
  return ComputeAtomDihedralAngle(*mAtomList[0], *mAtomList[1], *mAtomList[2], *mAtomList[3]);
}

float MolDihedralAngle::EvalLogLikelihood() const {
  const float angle = GetAngle();
  // With ideal pi, delta 0.1 and an angle of -3.0, the raw difference is -6.24; folded it is about
  // 0.042, so the angle is just past the upper edge rather than nearly a turn below it.
  const float high = FoldByTwoPi(angle - (mAngleIdeal + mDelta));
  if (high > 0) return (high / mSigma) * (high / mSigma);
  const float low = FoldByTwoPi(angle - (mAngleIdeal - mDelta));
  if (low >= 0) return 0;
  return (low / mSigma) * (low / mSigma);
}

GuiTwin* MolDihedralAngle::WXCreate(wxWindow* parent) { return CreateTwin(mpGuiTwin, parent, *this); }

} // namespace Marvane
