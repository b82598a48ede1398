// Molecule: a scatterer made of atoms that sit in the molecule's own
// Cartesian frame (Angstrom) and are held in shape by bond-length,
// bond-angle and dihedral-angle restraints. The molecule places its frame in
// the crystal by an orientation quaternion and a fractional position, which
// is where the centre of its atoms (dummy atoms included) lands. The crystal
// and the structure factors see it only through its scattering components:
// one per atom, in fractional coordinates.
//
// Source files: Molecule.cpp (construction, copy, components, connectivity),
// MoleculeEditing.cpp (adding, finding and removing atoms and restraints,
// the automatic dihedral restraints, the restraint report),
// xml/MoleculeXML.cpp (the "Molecule" element and its children),
// MoleculeGroups.cpp (rotor and
// flip groups, the rotations and flips they make), MoleculeMoves.cpp (the
// optimiser's interface: moves, randomisation, restraint cost and the
// conformation self-optimisation), MoleculeDrawing.cpp (OpenGL and POV-Ray).
//
// Conformation moves. At the start of every optimisation the molecule
// derives, from its bonds, the groups of atoms that it may turn rigidly:
// the atoms on one side of a bond (torsions), one branch of a branched atom,
// and chains between two atoms; a group whose torsion changes the restraint
// cost a lot is dropped (the free-torsion test), and the bonds' free-torsion
// flags are rewritten from the groups that remain. Flip groups exchange or
// mirror the branches of atoms with three or more neighbours. The groups,
// the connectivity table and the test are reported on standard output.
//
// Creating one. The creator passes the crystal and then hands the molecule
// to it, which owns it from then on:
//
//   Molecule* m = new Molecule(crystal, "M");
//   crystal.AddScatterer(m);
//   MolAtom& c1 = m->AddAtom(0, 0, 0, &crystal.GetScatteringPower("C"), "C1");
//
// Reading one from a file (the crystal element's reader, on a "Molecule"
// start tag): create it with an empty name, held by the reader alone; let it
// read its element up to and including its end tag, and only then hand it to
// the crystal, so that a damaged element leaves the crystal without it (the
// reader's pointer deletes it when reading throws):
//
//   auto m = std::make_unique<Molecule>(crystal, "");
//   m->XMLInput(is, tag);   // tag: the "Molecule" start tag just read
//   crystal.AddScatterer(m.release());
//
// The reader takes the name from the tag and throws MarvaneException on a
// damaged element (truncated input, an unknown scattering power, option or
// atom name, a restraint before the atoms it needs, a sigma not above 0, a
// number that does not parse); the molecule then holds what was read before
// the fault, every restraint on atoms of its own.
#pragma once

#include <list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "molecule/MolAtom.h"
#include "molecule/Quaternion.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObjClock.h"
#include "structure/ScatteringComponent.h"
#include "structure/Scatterer.h"

namespace Marvane {

class Crystal;

class Molecule : public Scatterer {
public:
  // What a move turns for a rotor or exchange-flip group, chosen from the
  // atoms held in place by a fixed coordinate: the group's atoms; or, when
  // they include a held atom, the rest of the molecule (all atoms but the
  // group's and those on the axis) turned the opposite way, which makes the
  // same change of shape; or nothing when both sides hold one. A mirror flip
  // is either made (Group) or not (None).
  enum class MovedSide { Group, Rest, None };
  // A set of atoms turned together about the line from mAxisAtom1 to
  // mAxisAtom2 (through mAxisAtom1); atom indices into the atom list.
  struct RotorGroup {
    RotorGroup(const MolAtom& atom1, const MolAtom& atom2) : mAxisAtom1(&atom1), mAxisAtom2(&atom2) {}
    const MolAtom* mAxisAtom1;
    const MolAtom* mAxisAtom2;
    std::set<unsigned long> mMovedAtoms;
    MovedSide mMovedSide = MovedSide::Group;
    std::set<unsigned long> mRestAtoms;  // filled for MovedSide::Rest only
  };
  // A 180-degree flip at a branched atom: either one pair naming the centre
  // (an exchange of the branches behind the two reference atoms) or one
  // pair per other neighbour (a mirror through the plane of the centre and
  // the two references), each with the indices of the atoms it moves.
  struct FlipGroup {
    FlipGroup(const MolAtom& centre, const MolAtom& ref1, const MolAtom& ref2)
        : mCentreAtom(&centre), mRefAtom1(&ref1), mRefAtom2(&ref2) {}
    const MolAtom* mCentreAtom;
    const MolAtom* mRefAtom1;
    const MolAtom* mRefAtom2;
    std::list<std::pair<const MolAtom*, std::set<unsigned long>>> mMovedGroups;
    unsigned long mTrialCount = 0;
    unsigned long mAcceptCount = 0;
    MovedSide mMovedSide = MovedSide::Group;
    std::set<unsigned long> mRestAtoms;  // filled for MovedSide::Rest only
  };
  // For each atom index, the indices of the atoms bonded to it.
  using ConnectivityTable = std::map<unsigned long, std::set<unsigned long>>;

  // An empty molecule of crystal (which it refers to, without being added
  // to it) with the parameters name + "_x", "_y", "_z", "_Occ" (fixed,
  // limited to [0, 1]) and name + "Q0" .. "Q3", one saved parameter set
  // "saved parameters for local minimization" and the three options
  // "Flexibility Model", "Auto Optimize Starting Conformation" and
  // "Optimize Orientation" at choice 0.
  Molecule(Crystal& crystal, const std::string& name);
  // A copy of old, in old's crystal, made by writing old as a "Molecule"
  // element and reading it back: name, position, occupancy, orientation,
  // options, atoms and restraints in order, and the settings of every
  // parameter. The copy keeps its own saved set, no GUI twin, and has its
  // parameters named after the construction scheme. Throws
  // MarvaneException when old's crystal no longer exists.
  Molecule(const Molecule& old);
  Molecule& operator=(const Molecule&) = delete;
  // Deletes the atoms, then the bonds, bond angles and dihedral angles.
  ~Molecule() override;

  Molecule* Clone() const override;
  const std::string& GetClassName() const override;
  // The "Molecule" element, on standard output at indentation 0.
  void Print() const override;

  // ------------------------------------------------------------ components
  // The number of atoms, dummy atoms included.
  long GetComponentCount() const override;
  const ScatteringComponentList& GetScatteringComponentList() const override;
  // The name of atom i (0 <= i < atom count, not checked).
  std::string GetComponentName(long i) const override;
  // Refills the components when the atoms, the orientation, the position,
  // the occupancy or the crystal's cell changed: atom coordinates minus the
  // atoms' centre, turned by the orientation, converted to fractional and
  // moved to the molecule's position; occupancy atom x molecule. Allocates
  // nothing.
  void UpdateComponentList() const;

  // Both show every copy of the whole molecule (symmetry operations, then
  // the 27 lattice translations of -1, 0, 1 after atom 0 was brought into
  // the cell) whose atoms' centre lies strictly inside the fractional box;
  // dummy atoms are not shown but count in the centre. The scene text calls
  // the crystal's MarvaneAtom and MarvaneBond macros; DrawOpenGL draws atom
  // spheres (radius / 3) and bond cylinders, or with showNames the atom
  // names alone, mirrored in x for the enantiomer. With onlyIndependent it
  // draws the reference copy alone (atom 0 in the cell), whatever the box.
  std::ostream& WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const override;
  void DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                  bool enantiomer, bool showNames) const override;

  // --------------------------------------------------------- optimisation
  // Unless the molecule is optimising its own conformation: when "Auto
  // Optimize Starting Conformation" is "Yes" and the restraint cost exceeds
  // 500 per restraint, optimises the conformation first (100000 trials, stop
  // cost = restraint count) and sets the option to "No" in every case; then
  // rebuilds the rotor and flip groups. Always resets the move statistics
  // (temperature 1).
  void EnterOptimization(bool allowApproximations = false, bool second = false) override;
  // A random start: the automatic self-optimisation of a badly distorted
  // molecule, random torsions of the rotor groups (by the flexibility
  // model), the free limited and periodic parameters, and a random
  // orientation when "Optimize Orientation" is "Yes".
  //
  // Held atoms. The optimiser undoes a trial by putting back the free
  // parameters only, so neither this nor RandomMove changes an atom whose
  // coordinate parameters are not all free and used, nor an orientation
  // with such a component: torsions and flips turn the side without such an
  // atom (see MovedSide), the re-centring is left out, and the orientation
  // is neither turned nor normalised. The held atoms are found when a run
  // starts, on a random start, and by a move when the parameters or the
  // groups changed since; a fixed flag changed during a run is seen at the
  // next of these.
  void RandomizeParameters() override;
  // One move per trial (the moved-this-trial mark): a small rotation of the
  // orientation (whatever type, when "Optimize Orientation" is "Yes"), the
  // position shift when type covers "Translation", and, when it covers
  // "Conformation", the conformation change of the flexibility model: an
  // inner Metropolis loop on the restraint cost at a self-adjusting
  // temperature (automatic), nothing (rigid body), or torsions of the free
  // bonds and an occasional flip (user-chosen). While the molecule optimises
  // itself it moves like a plain refinable object. Allocates nothing once
  // the groups are built.
  void RandomMove(float amplitude, const RefParType* type = gParTypeRoot) override;
  // The sum of the restraint costs, cached until an atom, a list or a
  // parameter of the molecule changes.
  float EvalLogLikelihood() const override;
  // Minimises the restraint cost alone with an internal parallel-tempering
  // optimiser (nbTrial trials at most, stopping below stopCost). Only the
  // conformation changes: position, occupancy and orientation are held
  // fixed during the run and the orientation ends normalised. The groups
  // are rebuilt, with a new free-torsion test, at their next update.
  void OptimizeConformation(long nbTrial, float stopCost);

  // Statistics of the automatic conformation model: trials made and move
  // calls since the last adjustment, and the temperature of its test.
  unsigned long GetRandomConformChangeTrials() const { return mRandomConformChangeTrials; }
  unsigned long GetRandomConformChangeAccepted() const { return mRandomConformChangeAccepted; }
  float GetRandomConformChangeTemp() const { return mRandomConformChangeTemp; }
  // Sets the statistics, e.g. to resume a run's state.
  void SetRandomConformChangeStatistics(unsigned long trials, unsigned long accepted, float temperature);
  // Once 1000 trials have accumulated: raises the temperature when few
  // moves succeed, lowers it (while above 0.1) when most do, reporting the
  // change and the restraints on standard output, and restarts the counts.
  void AdjustRandomConformChangeTemp();

  // Does nothing: the constructors and AddAtom create the parameters.
  void InitRefParList() override;
  void InitOptions();
  // The molecule's panel (a WXMolecule from the GUI's factory), kept as the
  // GUI twin; null without a GUI.
  GuiTwin* WXCreate(wxWindow* parent) override;
  void OnNewBestConfig() override;
  // True when an atom of the molecule has power as its type.
  bool UsesScatteringPower(const ScatteringPower& power, std::string& user) const override;

  // ------------------------------------------------------------------ XML
  // The "Molecule" element at indentation level indent, numbers in the
  // stream's default six significant digits, angles in degrees.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to and including
  // its end tag (see the top of this file for the faults it refuses). An
  // atom whose name is taken gets a suffix as in AddAtom; restraints then
  // name atoms as the file does (the last atom read under a name). The
  // molecule's and its atoms' parameters are renamed after the
  // construction scheme at the end.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

  // ----------------------------------------------------- atoms and lists
  const std::vector<MolAtom*>& GetAtomList() const { return mAtomList; }
  const std::vector<MolBond*>& GetBondList() const { return mBondList; }
  const std::vector<MolBondAngle*>& GetBondAngleList() const { return mBondAngleList; }
  const std::vector<MolDihedralAngle*>& GetDihedralAngleList() const { return mDihedralAngleList; }
  // Atom i (0 <= i < atom count, not checked).
  MolAtom& GetAtom(long i) { return *mAtomList[i]; }
  const MolAtom& GetAtom(long i) const { return *mAtomList[i]; }
  MolAtom& GetAtom(int i) { return *mAtomList[i]; }
  const MolAtom& GetAtom(int i) const { return *mAtomList[i]; }
  // The last atom bearing name; MarvaneException when none does.
  MolAtom& GetAtom(const std::string& name);
  const MolAtom& GetAtom(const std::string& name) const;
  // Index of the last atom bearing name, -1 when none does.
  long FindLastAtomNamed(const std::string& name) const;
  // The atom that a restraint element's atom name stands for: while the
  // molecule's element is being read, the last atom read under that name in
  // the file (its name may have gained a suffix); else the last atom
  // bearing the name. Null when there is none.
  MolAtom* FindAtomForRestraint(const std::string& name);
  // Position of atom in the atom list, -1 when it is not this molecule's.
  long GetAtomIndex(const MolAtom& atom) const;

  const Quaternion& GetOrientation() const { return mOrientation; }

  // The connectivity table, rebuilt (and written to standard output, one
  // line per bonded atom) when the bonds or the atoms changed.
  const ConnectivityTable& GetConnectivityTable();
  void UpdateConnectivityTable();

  // ------------------------------------------------ rotor and flip groups
  // Rebuilds the three rotor-group lists when an atom or restraint list or
  // the flexibility model changed since the last build (moving atoms does
  // not make them stale),
  // drops identical groups, runs the free-torsion test (36 torsions of 5
  // degrees per group; a group is kept when the summed cost change stays
  // within 5000) and sets the free-torsion flag of exactly the bonds that
  // keep a torsion group. Flags that the user had chosen ("Rigid Body" and
  // "User-Chosen Free Torsions" take them as input) and that the test
  // cleared are named on standard output.
  void UpdateRotorGroups();
  // Rebuilds the flip groups when the connectivity table or the flexibility
  // model changed: mirror flips under the automatic model, exchange flips
  // otherwise, each kept when it moves at most half of the atoms.
  void UpdateFlipGroups();
  const std::list<RotorGroup>& GetRotorGroupsAroundBond() const { return mRotorGroupsAroundBond; }
  const std::list<RotorGroup>& GetRotorGroupsSingleChain() const { return mRotorGroupsSingleChain; }
  const std::list<RotorGroup>& GetRotorGroupsInternal() const { return mRotorGroupsInternal; }
  const std::list<FlipGroup>& GetFlipGroups() const { return mFlipGroups; }
  // Turns the atoms of set (indices) by angle (radians, right-handed) about
  // the axis from first to second, through first; or about (vx, vy, vz)
  // through centre. An axis with |vx| + |vy| + |vz| < 1e-6 changes nothing.
  void RotateAtomSet(const MolAtom& first, const MolAtom& second, const std::set<unsigned long>& set, float angle);
  void RotateAtomSet(const MolAtom& centre, float vx, float vy, float vz, const std::set<unsigned long>& set,
                     float angle);
  // The group's 180-degree flip. A mirror flip changes nothing when its two
  // reference bonds are almost perpendicular, collinear or of zero length.
  void ApplyFlip(const FlipGroup& group);

  // ----------------------------------------------------------- editing
  // Appends an atom with the parameters name + "_x", "_y", "_z" (Cartesian
  // coordinates, move step 0.05 Angstrom) and one component. Atom names are
  // unique within a molecule: a name that is taken gets the first free
  // suffix "_2", "_3", ..., with one message on standard output.
  MolAtom& AddAtom(float x, float y, float z, const ScatteringPower* pow, const std::string& name,
                   bool updateDisplay = true);
  // Removes the atom's GUI twin (whose fields show its parameters), the
  // atom's parameters, then every restraint that uses it, then the atom and
  // one component. Returns the position now holding the atom that followed.
  // An atom of another molecule throws MarvaneException and changes nothing.
  std::vector<MolAtom*>::const_iterator RemoveAtom(MolAtom& atom);
  // Gives atom the new name and its coordinate parameters the names
  // name + "_x", "_y", "_z". Returns false and changes nothing when another
  // atom of the molecule bears the name (the saved restraints name their
  // atoms). An atom of another molecule throws MarvaneException.
  bool RenameAtom(MolAtom& atom, const std::string& name);

  // Sigma before delta; lengths in Angstrom, angles in radians. A sigma not
  // above 0 throws MarvaneException and adds nothing. No check is made for
  // an existing restraint on the same atoms: callers use the Find operations.
  MolBond& AddBond(MolAtom& atom1, MolAtom& atom2, float length, float sigma, float delta, float bondOrder = 1,
                   bool updateDisplay = true);
  MolBondAngle& AddBondAngle(MolAtom& atom1, MolAtom& vertex, MolAtom& atom3, float angle, float sigma,
                             float delta, bool updateDisplay = true);
  MolDihedralAngle& AddDihedralAngle(MolAtom& atom1, MolAtom& atom2, MolAtom& atom3, MolAtom& atom4, float angle,
                                     float sigma, float delta, bool updateDisplay = true);
  // Each returns the position now holding the element that followed; one
  // that is not in this molecule throws MarvaneException and changes nothing.
  std::vector<MolBond*>::const_iterator RemoveBond(const MolBond& bond);
  std::vector<MolBondAngle*>::const_iterator RemoveBondAngle(const MolBondAngle& angle);
  std::vector<MolDihedralAngle*>::const_iterator RemoveDihedralAngle(const MolDihedralAngle& angle);
  // The first match, or the end of the list. Bonds match in either order,
  // bond angles with the same vertex and the ends in either order, dihedral
  // angles forwards or backwards.
  std::vector<MolBond*>::const_iterator FindBond(const MolAtom& a, const MolAtom& b) const;
  std::vector<MolBondAngle*>::const_iterator FindBondAngle(const MolAtom& atom1, const MolAtom& vertex,
                                                           const MolAtom& atom3) const;
  std::vector<MolDihedralAngle*>::const_iterator FindDihedralAngle(const MolAtom& atom1, const MolAtom& atom2,
                                                                   const MolAtom& atom3,
                                                                   const MolAtom& atom4) const;
  // Adds a dihedral restraint at the current value (sigma 0.01, delta 0.05
  // rad) for every torsion X-a1-a2-Y along a bond that has none, skipping
  // bond angles below 10 degrees or exactly straight: in practice this
  // freezes the conformation.
  void AddAllDihedralAngles();
  // One line per bond, bond angle and dihedral angle: ideal value, current
  // value (degrees for angles) and cost.
  void PrintRestraintReport(std::ostream& os) const;

  // ------------------------------------------------------------- clocks
  // The bond-list clock, for callers that change bonds in place.
  RefinableObjClock& GetBondListClock() { return mBondListClock; }
  const RefinableObjClock& GetBondListClock() const { return mBondListClock; }
  const RefinableObjClock& GetAtomListClock() const { return mAtomListClock; }
  const RefinableObjClock& GetBondAngleListClock() const { return mBondAngleListClock; }
  const RefinableObjClock& GetDihedralAngleListClock() const { return mDihedralAngleListClock; }
  const RefinableObjClock& GetAtomCoordClock() const { return mAtomCoordClock; }
  const RefinableObjClock& GetAtomAddedClock() const { return mAtomAddedClock; }
  const RefinableObjClock& GetOrientationClock() const { return mOrientationClock; }
  const RefinableObjClock& GetBondGraphClock() const { return mBondGraphClock; }
  const RefinableObjClock& GetRotorGroupsClock() const { return mRotorGroupsClock; }
  const RefinableObjClock& GetFlipGroupsClock() const { return mFlipGroupsClock; }
  // Id of the saved set "saved parameters for local minimization".
  long GetMinimizationSetId() const { return mMinimizationSetId; }

private:
  // Construction steps shared by both constructors: parameters, saved set,
  // options, clock links.
  void Construct(Crystal& crystal);
  // Appends an atom with its parameters and component, no name check.
  MolAtom& AppendAtom(float x, float y, float z, const ScatteringPower* pow, const std::string& name);
  // name, or name + "_2", "_3", ... when another atom than except bears it.
  std::string UniqueAtomName(const std::string& name, const MolAtom* except) const;
  // Gives the parameters the construction-scheme names: molecule name +
  // "_x" ..., atom name + "_x" ...
  void NameParametersAfterScheme();
  // The same for one atom's coordinate parameters.
  void NameAtomParametersAfterScheme(const MolAtom& atom);
  // Deletes atoms and restraints (destructor, and a copy that fails).
  void DeleteAtomsAndRestraints();
  // Copy construction after the element was read back.
  void CopyExactStateFrom(const Molecule& old);
  // The element, with numbers at digits significant digits.
  void WriteElement(std::ostream& os, int indent, int digits) const;
  // Readers of the child elements (xml/MoleculeXML.cpp).
  void ReadAtomElement(std::istream& is, const XMLZynTag& tag);
  void ReadRestraintElement(std::istream& is, const XMLZynTag& tag);

  // Saves every parameter in the minimisation set, and writes the saved
  // values back: the free parameters, and every atom coordinate even when
  // fixed, since the free-torsion test turns groups whatever their flags.
  void StoreMinimizationSet();
  void RestoreMinimizationSet();
  // The free-torsion test of the rotor groups and the rewriting of the flags.
  void TestFreeTorsions();
  void RewriteFreeTorsionFlags();
  // Finds the held atoms and orientation (see RandomizeParameters) and
  // chooses what each group's move turns; the second does so only when the
  // parameter list or a group list changed since the last time.
  void UpdateHeldAtoms();
  void UpdateHeldAtomsIfStale();
  // MoleculeGroups.cpp: the choice per group, from the held flag of each
  // atom, and the moves that follow it. FlipForMove returns false when it
  // moved nothing.
  void ChooseMovedSides(const std::vector<bool>& held);
  void TurnRotorGroup(const RotorGroup& group, float angle);
  bool FlipForMove(const FlipGroup& group);
  // The exchange flip's half turn of atoms about the bisector of the two
  // reference bonds, through the centre.
  void TurnAboutBisector(const FlipGroup& group, const std::set<unsigned long>& atoms);
  // Steps of RandomMove (MoleculeMoves.cpp).
  void RandomOrientationMove(float amplitude);
  void AutomaticConformationMove(float amplitude);
  void UserTorsionMove(float amplitude);
  void RecentreAtoms();
  // The self-optimisation of a badly distorted molecule, with its messages.
  void AutoOptimizeConformation();
  // Normalises the orientation, ticking its clock when that changed it.
  void NormalizeOrientation();
  // The copies shown in the box: per copy, the orthonormal coordinates of
  // every atom (x0 y0 z0 x1 ...), dummy atoms included (MoleculeDrawing.cpp).
  std::vector<std::vector<float>> ShownCopies(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax,
                                              float zMin, float zMax) const;

  mutable ScatteringComponentList mComponentList;
  std::vector<MolAtom*> mAtomList;
  std::vector<MolBond*> mBondList;
  std::vector<MolBondAngle*> mBondAngleList;
  std::vector<MolDihedralAngle*> mDihedralAngleList;
  Quaternion mOrientation;
  // The first seven are children of the scatterer clock; the last five
  // are stand-alone stamps of derived results.
  RefinableObjClock mAtomListClock;
  RefinableObjClock mBondListClock;
  RefinableObjClock mBondAngleListClock;
  RefinableObjClock mDihedralAngleListClock;
  RefinableObjClock mAtomCoordClock;
  RefinableObjClock mAtomAddedClock;
  RefinableObjClock mOrientationClock;
  mutable RefinableObjClock mRestraintCostClock;
  RefinableObjClock mBondGraphClock;
  RefinableObjClock mRotorGroupsClock;
  RefinableObjClock mFlipGroupsClock;
  RefinableObjClock mHeldAtomsClock;
  bool mAnyAtomHeld = false;
  bool mOrientationIsHeld = false;
  long mMinimizationSetId = -1;
  unsigned long mRandomConformChangeTrials = 0;
  unsigned long mRandomConformChangeAccepted = 0;
  float mRandomConformChangeTemp = 1;
  bool mOptimizingOwnConformation = false;
  RefObjOpt mFlexibilityOption;
  RefObjOpt mAutoOptimizeOption;
  RefObjOpt mOrientationOption;
  ConnectivityTable mBondGraph;
  std::list<RotorGroup> mRotorGroupsAroundBond;
  std::list<RotorGroup> mRotorGroupsSingleChain;
  std::list<RotorGroup> mRotorGroupsInternal;
  std::list<FlipGroup> mFlipGroups;
  mutable float mRestraintCost = 0;
  // While the element is read: the atom each atom name of the file stands
  // for (a later atom of the same name replaces an earlier one).
  std::map<std::string, MolAtom*> mAtomNamesInFile;
  bool mIsReadingElement = false;
};

// Adds index and every atom reachable from it through the table to group.
// Atoms already in group are neither added again nor passed through (seed
// group to block the collection); the stop atom is added but not passed
// through. kNoStopAtom: no stop atom.
constexpr unsigned long kNoStopAtom = static_cast<unsigned long>(-1);
void CollectBondedAtoms(unsigned long index, const Molecule::ConnectivityTable& table,
                        std::set<unsigned long>& group, unsigned long stop = kNoStopAtom);

} // namespace Marvane
