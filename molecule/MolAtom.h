// The parts of a molecule: its atoms, placed in the molecule's own Cartesian
// frame (Angstrom), and the three restraints that hold them in shape (bond
// lengths, bond angles, dihedral angles), with the geometry functions that
// measure them.
//
// Every restraint costs nothing inside a flat band of half-width delta
// around its ideal value and grows quadratically with scale sigma outside
// it. Lengths are in Angstrom, angles in radians; degrees appear only in
// files and reports.
//
// Dihedral angles carry the sign of the scalar product of the two outer
// bond vectors (a1 - a2).(a4 - a3), not the usual handedness; ideal values,
// files and reports all use that convention.
//
// Atoms and restraints are created and deleted only by their Molecule
// (Molecule::AddAtom, AddBond, ... and the matching Remove operations). The
// XML elements "Atom", "Bond", "BondAngle" and "DihedralAngle" are written
// and read in xml/MoleculeXML.cpp.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "refobj/GuiTwin.h"
#include "refobj/RefinablePar.h"

namespace Marvane {

class Molecule;
class MolAtom;
class ScatteringPower;
class XMLZynTag;

// Distance between the two atoms (Angstrom).
float ComputeAtomDistance(const MolAtom& a, const MolAtom& b);
// The angle a-vertex-c, radians in [0, pi]; a zero-length arm gives pi/2.
float ComputeAtomAngle(const MolAtom& a, const MolAtom& vertex, const MolAtom& c);
// The dihedral angle of the chain a1-a2-a3-a4, radians in [-pi, pi]: 0 for
// cis, pi for trans, negative when (a1 - a2).(a4 - a3) < 0.
float ComputeAtomDihedralAngle(const MolAtom& a1, const MolAtom& a2, const MolAtom& a3, const MolAtom& a4);

// Refuses a restraint scale that is not above 0 (the cost divides by it):
// throws MarvaneException with "what: sigma must be above 0, not <sigma>".
void CheckRestraintSigma(float sigma, const std::string& what);

class MolAtom {
public:
  // Occupancy 1, no GUI twin; pow null makes a dummy atom.
  MolAtom(float x, float y, float z, const ScatteringPower* pow, const std::string& name, Molecule& molecule);
  MolAtom(const MolAtom&) = delete;
  MolAtom& operator=(const MolAtom&) = delete;
  // Deletes the GUI twin.
  virtual ~MolAtom();

  // The non-const form lets the GUI edit the name in place. Molecule::AddAtom
  // keeps names unique; an edit in place may not.
  const std::string& GetName() const { return mName; }
  std::string& GetName() { return mName; }
  Molecule& GetMolecule() { return *mpMolecule; }
  const Molecule& GetMolecule() const { return *mpMolecule; }

  float GetX() const { return mX; }
  float GetY() const { return mY; }
  float GetZ() const { return mZ; }
  // The coordinates themselves: the molecule's coordinate parameters and the
  // GUI fields bind to these addresses.
  float& X() { return mX; }
  float& Y() { return mY; }
  float& Z() { return mZ; }
  const float& X() const { return mX; }
  const float& Y() const { return mY; }
  const float& Z() const { return mZ; }

  // The atom's own occupancy; the molecule's occupancy multiplies it.
  float GetOccupancy() const { return mOccupancy; }
  void SetOccupancy(float occupancy) { mOccupancy = occupancy; }
  // A dummy atom has no scattering power: it counts in the geometry (and in
  // the molecule's centre) but scatters nothing and is not drawn.
  bool IsDummy() const { return mpScatteringPower == nullptr; }
  const ScatteringPower* GetScatteringPower() const { return mpScatteringPower; }
  // Null makes the atom a dummy. Ticks nothing: the caller ticks the
  // molecule's clocks when cached results must follow.
  void SetScatteringPower(const ScatteringPower* pow) { mpScatteringPower = pow; }

  // The empty "Atom" element: Name, ScattPow (left out for a dummy), x, y,
  // z (Angstrom), Occup. The reader takes the attributes of the tag alone;
  // it looks ScattPow up in the molecule's crystal and changes nothing when
  // that or a number fails (MarvaneException). Like every reader of the
  // restraint elements below, it then passes over the rest of the element.
  virtual void XMLOutput(std::ostream& os, int indent) const;
  virtual void XMLInput(std::istream& is, const XMLZynTag& tag);

  // GUI twin (a WXMolAtom from the GUI's factory; null without a GUI). The
  // twin's destructor calls WXDetach.
  virtual GuiTwin* WXCreate(wxWindow* parent);
  GuiTwin* GetWXObj() const { return mpGuiTwin; }
  void WXDelete();
  void WXDetach() { mpGuiTwin = nullptr; }

private:
  std::string mName;
  float mX, mY, mZ;
  float mOccupancy = 1;
  const ScatteringPower* mpScatteringPower;
  Molecule* mpMolecule;
  GuiTwin* mpGuiTwin = nullptr;
};

// What the three restraints share: the owning molecule, the half-width
// delta of the flat band and the scale sigma of the cost, and the GUI twin.
// Each restraint makes its own twin (WXCreate), through its class's factory.
class MolRestraint : public Restraint {
public:
  MolRestraint(const MolRestraint&) = delete;
  MolRestraint& operator=(const MolRestraint&) = delete;

  Molecule& GetMolecule() { return *mpMolecule; }
  const Molecule& GetMolecule() const { return *mpMolecule; }
  float& Delta() { return mDelta; }
  const float& Delta() const { return mDelta; }
  float& Sigma() { return mSigma; }
  const float& Sigma() const { return mSigma; }

  GuiTwin* GetWXObj() const { return mpGuiTwin; }
  void WXDelete();
  void WXDetach() { mpGuiTwin = nullptr; }

protected:
  MolRestraint(float delta, float sigma, Molecule& molecule) : mDelta(delta), mSigma(sigma), mpMolecule(&molecule) {}
  // Each restraint deletes its twin in its own destructor, while it is whole.
  ~MolRestraint() override = default;

  float mDelta;
  float mSigma;
  Molecule* mpMolecule;
  GuiTwin* mpGuiTwin = nullptr;
};

// Bond length restraint between two atoms.
class MolBond : public MolRestraint {
public:
  // Note the argument order sigma, delta; the ideal length is in Angstrom.
  // A sigma not above 0 throws MarvaneException.
  MolBond(MolAtom& atom1, MolAtom& atom2, float length, float sigma, float delta, Molecule& molecule,
          float bondOrder = 1);
  ~MolBond() override;

  float EvalLogLikelihood() const override;

  MolAtom& GetAtom1() { return *mpAtom1; }
  MolAtom& GetAtom2() { return *mpAtom2; }
  const MolAtom& GetAtom1() const { return *mpAtom1; }
  const MolAtom& GetAtom2() const { return *mpAtom2; }
  void SetAtom1(MolAtom& atom) { mpAtom1 = &atom; }
  void SetAtom2(MolAtom& atom) { mpAtom2 = &atom; }
  // "C1-O2".
  std::string GetName() const;

  // The current length.
  float GetLength() const;
  float& IdealLength() { return mLengthIdeal; }
  const float& IdealLength() const { return mLengthIdeal; }
  float GetIdealLength() const { return mLengthIdeal; }
  void SetDelta(float delta) { mDelta = delta; }
  float GetBondOrder() const { return mBondOrder; }
  // Stored and saved only; no computation uses it.
  void SetBondOrder(float order) { mBondOrder = order; }
  bool IsFreeTorsion() const { return mIsFreeTorsion; }
  // Ticks the molecule's bond-list clock when the flag changes (the rotor
  // groups follow the flags).
  void SetFreeTorsion(bool isFreeTorsion);

  // The empty "Bond" element: Atom1, Atom2, Length, Delta, Sigma (Angstrom),
  // BondOrder, FreeTorsion. The reader resolves the atom names through the
  // molecule (Molecule::FindAtomForRestraint) and changes nothing when a
  // name is unknown, a number fails or Sigma is not above 0
  // (MarvaneException naming the bond and the atom); missing attributes
  // keep their current values. FreeTorsion is stored without a tick.
  virtual void XMLOutput(std::ostream& os, int indent) const;
  virtual void XMLInput(std::istream& is, const XMLZynTag& tag);

  virtual GuiTwin* WXCreate(wxWindow* parent);

private:
  MolAtom* mpAtom1;
  MolAtom* mpAtom2;
  float mLengthIdeal;
  float mBondOrder;
  bool mIsFreeTorsion = false;
};

// What the bond angle and the dihedral angle share: a chain of atoms, an
// ideal angle (radians), the name made of the atom names, and the element
// written as Atom1..AtomN, Angle, Delta, Sigma in degrees and read as
// MolBond's.
class MolAngleRestraint : public MolRestraint {
public:
  MolAtom& GetAtom1() { return *mAtomList[0]; }
  MolAtom& GetAtom2() { return *mAtomList[1]; }
  MolAtom& GetAtom3() { return *mAtomList[2]; }
  const MolAtom& GetAtom1() const { return *mAtomList[0]; }
  const MolAtom& GetAtom2() const { return *mAtomList[1]; }
  const MolAtom& GetAtom3() const { return *mAtomList[2]; }
  void SetAtom1(MolAtom& atom) { mAtomList[0] = &atom; }
  void SetAtom2(MolAtom& atom) { mAtomList[1] = &atom; }
  void SetAtom3(MolAtom& atom) { mAtomList[2] = &atom; }
  // The atoms in chain order.
  const std::vector<MolAtom*>& GetAtomList() const { return mAtomList; }
  // "C1-C2-C3".
  std::string GetName() const;

  float& IdealAngle() { return mAngleIdeal; }
  const float& IdealAngle() const { return mAngleIdeal; }

protected:
  // A sigma not above 0 throws, naming the restraint as "<kind> <name>".
  MolAngleRestraint(const std::string& kind, std::vector<MolAtom*> atoms, float angle, float sigma, float delta,
                    Molecule& molecule);
  ~MolAngleRestraint() override = default;

  void WriteElement(std::ostream& os, int indent, const std::string& element) const;
  void ReadElement(const XMLZynTag& tag);

  std::vector<MolAtom*> mAtomList;
  float mAngleIdeal;
};

// Bond angle restraint atom1-vertex-atom3.
class MolBondAngle : public MolAngleRestraint {
public:
  // Angle, sigma and delta in radians; a sigma not above 0 throws.
  MolBondAngle(MolAtom& atom1, MolAtom& vertex, MolAtom& atom3, float angle, float sigma, float delta,
               Molecule& molecule);
  ~MolBondAngle() override;

  float EvalLogLikelihood() const override;

  // The current angle (radians).
  float GetAngle() const;

  // The empty "BondAngle" element: Atom1, Atom2 (vertex), Atom3, Angle,
  // Delta, Sigma in degrees; read as MolBond's.
  virtual void XMLOutput(std::ostream& os, int indent) const;
  virtual void XMLInput(std::istream& is, const XMLZynTag& tag);

  virtual GuiTwin* WXCreate(wxWindow* parent);
};

// Dihedral angle restraint of the chain atom1-atom2-atom3-atom4.
class MolDihedralAngle : public MolAngleRestraint {
public:
  // Angle, sigma and delta in radians; a sigma not above 0 throws.
  MolDihedralAngle(MolAtom& atom1, MolAtom& atom2, MolAtom& atom3, MolAtom& atom4, float angle, float sigma,
                   float delta, Molecule& molecule);
  ~MolDihedralAngle() override;

  // The flat-bottom cost with each band-edge difference folded by 2 pi, so
  // a band across +-pi works.
  float EvalLogLikelihood() const override;

  MolAtom& GetAtom4() { return *mAtomList[3]; }
  const MolAtom& GetAtom4() const { return *mAtomList[3]; }
  void SetAtom4(MolAtom& atom) { mAtomList[3] = &atom; }

  // The current dihedral angle (radians, the sign convention above).
  float GetAngle() const;

  // The empty "DihedralAngle" element: Atom1..Atom4, Angle, Delta, Sigma in
  // degrees; read as MolBond's.
  virtual void XMLOutput(std::ostream& os, int indent) const;
  virtual void XMLInput(std::istream& is, const XMLZynTag& tag);

  virtual GuiTwin* WXCreate(wxWindow* parent);
};

} // namespace Marvane
