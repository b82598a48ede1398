// Z-matrix scatterers: a group of atoms given by internal coordinates.
//
// A ZScatterer holds an ordered list of ZAtom rows. Each row places one atom
// by a bond length to an earlier row, a bond angle with a second earlier row
// and a dihedral angle with a third; the first rows have fewer references
// (row 0 none, row 1 a bond atom, row 2 a bond and an angle atom). The group
// is turned by the angles Phi, Chi and Psi and placed so that its pivot row
// sits on the scatterer's fractional position. Rows without a scattering
// power are dummy atoms: placed like the others, they only serve as
// geometric references. Every non-dummy row gives one scattering component;
// under the global approximation a GlobalScatteringPower stands for the
// whole group as one component.
//
// Source files: ZScatterer.cpp (rows, parameters, coordinates, components,
// the global switch), ZMoveMinimizer.cpp (random and conformation moves),
// ZScattererFiles.cpp (Fenske-Hall Z-matrix files), ZScattererDisplay.cpp
// (POV-Ray and OpenGL output), xml/ZScattererXML.cpp (XML element).
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "refobj/GuiTwin.h"
#include "refobj/ObjRegistry.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringComponent.h"

namespace Marvane {

class Crystal;
class GlobalScatteringPower;
class ScatteringPower;
class ZMoveMinimizer;
class ZScatterer;

// One Z-matrix row. Rows are made by ZScatterer::AddAtom and owned by the
// scatterer's row registry; a row never owns its scattering power. Its
// bond length, angles and occupancy are driven by parameters of the owning
// scatterer, which find them by the addresses handed out here.
class ZAtom {
public:
  ZAtom(const ZAtom&) = delete;
  ZAtom& operator=(const ZAtom&) = delete;
  ~ZAtom() = default;

  const std::string& GetClassName() const;
  const std::string& GetName() const { return mName; }
  // The name itself, for the editor row's name field, which writes typed names into it.
  std::string& GetName() { return mName; }
  void SetName(const std::string& name) { mName = name; }
  ZScatterer& GetZScatterer() { return *mpOwner; }
  const ZScatterer& GetZScatterer() const { return *mpOwner; }

  // Row indices in the owning scatterer. A reference that the row does not
  // have (row 0: all three, row 1: angle and dihedral, row 2: dihedral) is 0.
  int GetBondAtom() const { return mBondAtom; }
  int GetAngleAtom() const { return mAngleAtom; }
  int GetDihedralAtom() const { return mDihedralAtom; }

  // Angstrom and radians; writable, their addresses identify the parameters.
  float& GetBondLength() { return mBondLength; }
  float& GetAngle() { return mAngle; }
  float& GetDihedralAngle() { return mDihedralAngle; }
  float& GetOccupancy() { return mOccupancy; }
  const float& GetBondLength() const { return mBondLength; }
  const float& GetAngle() const { return mAngle; }
  const float& GetDihedralAngle() const { return mDihedralAngle; }
  const float& GetOccupancy() const { return mOccupancy; }

  // Null for a dummy atom.
  const ScatteringPower* GetScatteringPower() const { return mpScatteringPower; }
  // Replaces the power and ticks the owner's scatterer clock. A change
  // between dummy and real atom makes the owner recount its dummies,
  // components and component rows at once.
  void SetScatteringPower(const ScatteringPower* power);

  // The row's editor (null without a GUI); kept, and handed to the row
  // registry's panel when the row is deleted.
  GuiTwin* WXCreate(wxWindow* parent);
  GuiTwin* GetWXObj() const { return mpGuiTwin; }
  void WXDetach() { mpGuiTwin = nullptr; }

  // The "ZAtom" element (xml/ZScattererXML.cpp): name, power, the names of
  // the three reference rows, and the owner's parameters of the row's bond
  // length, angles and occupancy.
  void XMLOutput(std::ostream& os, int indent = 0) const;
  // Reads the element into this row, which must be the owner's last row.
  // Reference names are resolved among the rows before this one (the last
  // of a name wins), then this row itself; the references go through
  // ZScatterer::SetRowReferences, so an unknown name or references that do
  // not suit the row throw MarvaneException.
  void XMLInput(std::istream& is, const XMLZynTag& tag);

private:
  friend class ZScatterer;
  ZAtom(ZScatterer& owner, const ScatteringPower* power, int bondAtom, float bondLength, int angleAtom,
        float angle, int dihedralAtom, float dihedralAngle, float occupancy, const std::string& name);

  const ScatteringPower* mpScatteringPower;
  int mBondAtom;
  int mAngleAtom;
  int mDihedralAtom;
  float mBondLength;
  float mAngle;
  float mDihedralAngle;
  float mOccupancy;
  std::string mName;
  ZScatterer* mpOwner;
  GuiTwin* mpGuiTwin = nullptr;
};

class ZScatterer : public Scatterer {
public:
  // An empty Z-matrix for crystal (not added to it), at the fractional
  // position (x, y, z) with the orientation angles in radians; pivot row 0,
  // global approximation off, parameters created.
  ZScatterer(const std::string& name, Crystal* crystal, float x = 0, float y = 0, float z = 0, float phi = 0,
             float chi = 0, float psi = 0);
  // The same rows (added again one by one), orientation, pivot, global
  // approximation and parameter settings.
  ZScatterer(const ZScatterer& old);
  // Deletes the global power, the minimiser and every row.
  ~ZScatterer() override;

  ZScatterer* Clone() const override;
  const std::string& GetClassName() const override;
  // 1 under the global approximation, else the number of non-dummy rows.
  long GetComponentCount() const override;
  // Brought up to date first (UpdateComponentList).
  const ScatteringComponentList& GetScatteringComponentList() const override;
  // The name of the row that component i stands for; under the global
  // approximation the first non-dummy row's. An index out of range throws.
  std::string GetComponentName(long i) const override;
  // Nothing.
  void Print() const override;
  // One comment line with the scatterer's name (ZScattererDisplay.cpp).
  std::ostream& WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const override;
  // Spheres and bond rods, or the row names (ZScattererDisplay.cpp).
  void DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                  bool enantiomer, bool showNames) const override;
  // x, y, z, Occupancy; without the global approximation also Phi, Chi, Psi
  // and per row Length, Angle, Dihed and (non-dummy rows) Occupancy.
  void InitRefParList() override;
  GuiTwin* WXCreate(wxWindow* parent) override;

  // Switches the global approximation; a request for the current state does nothing.
  virtual void UseGlobalScatteringPower(bool use);
  // Translation parameters share one group, orientation parameters another,
  // every other parameter has a group of its own.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;
  // The ordinary move, or rarely a conformation move (ZMoveMinimizer.cpp).
  void RandomMove(float amplitude, const RefParType* type = gParTypeRoot) override;
  // Deletes the conformation minimiser, then the base operation.
  void LeaveOptimization() override;
  // A row that uses power (also under the global approximation).
  bool UsesScatteringPower(const ScatteringPower& power, std::string& user) const override;

  // Appends a row: lengths in Angstrom, angles in radians, indices 0-based.
  // The references that the row has must lie before it and be distinct;
  // otherwise, or under the global approximation, MarvaneException and
  // nothing is added. Writes its "Added atom:" line to standard output.
  void AddAtom(const std::string& name, const ScatteringPower* power, int bondAtom, float bondLength,
               int angleAtom, float angle, int dihedralAtom, float dihedral, float occupancy = 1.0f);
  // How many references row i has: none for row 0, the bond atom for row 1,
  // the bond and angle atoms for row 2, all three from row 3 on. Only these
  // are checked, and the others are stored as 0.
  static int ReferenceCount(int row);
  // Replaces row's references (validated as in AddAtom) and renames its
  // Length, Angle and Dihed parameters after them; used by file readers.
  void SetRowReferences(int row, int bondAtom, int angleAtom, int dihedralAtom);

  ObjRegistry<ZAtom>& GetZAtomRegistry() { return mZAtomRegistry; }
  const ObjRegistry<ZAtom>& GetZAtomRegistry() const { return mZAtomRegistry; }
  int GetAtomCount() const { return mRowCount; }
  int GetDummyCount() const { return mDummyCount; }
  // For component k, the index of its row.
  const ZynVector<int>& GetComponentRows() const { return mComponentRows; }

  // Row accessors; an index out of range throws MarvaneException.
  int GetRowBondAtom(int i) const;
  int GetRowAngleAtom(int i) const;
  int GetRowDihedralAtom(int i) const;
  float GetRowBondLength(int i) const;
  float GetRowAngle(int i) const;
  float GetRowDihedral(int i) const;

  // Cartesian coordinates (Angstrom, the crystal's orthonormal frame),
  // brought up to date first.
  float GetAtomOrthX(int i) const;
  float GetAtomOrthY(int i) const;
  float GetAtomOrthZ(int i) const;
  const ZynVector<float>& GetOrthXCoords() const;
  const ZynVector<float>& GetOrthYCoords() const;
  const ZynVector<float>& GetOrthZCoords() const;

  float GetPhi() const { return mPhi; }
  float GetChi() const { return mChi; }
  float GetPsi() const { return mPsi; }
  // Tick the scatterer clock, then store the angle (radians).
  void SetPhi(float phi);
  void SetChi(float chi);
  void SetPsi(float psi);
  // The rotation last applied: R_chi x (R_phi x R_psi).
  const ZynMatrix<float>& GetOrientationMatrix() const { return mOrientationMatrix; }

  // The row placed on the scatterer's position. Setting it checks that it
  // names a row (MarvaneException otherwise) and ticks the scatterer clock.
  int GetPivotAtom() const { return mPivotAtom; }
  void SetPivotAtom(int row);

  bool IsUsingGlobalScatteringPower() const { return mUseGlobalScatteringPower; }
  // Null unless the global approximation is on.
  const GlobalScatteringPower* GetGlobalScatteringPower() const { return mpGlobalScatteringPower; }
  // The minimiser of the conformation moves; null outside them.
  const ZMoveMinimizer* GetZMoveMinimizer() const { return mpZMoveMinimizer; }

  // Recomputes the Cartesian coordinates when the scatterer or the
  // crystal's lattice changed. Two reference rows closer than 1e-5 A throw
  // MarvaneException (the coordinate clock then stays old).
  void UpdateCoordinates() const;
  // Recomputes the components when the coordinates or the lattice changed.
  void UpdateComponentList() const;
  const RefinableObjClock& GetCoordinatesClock() const { return mCoordinatesClock; }

  // Fenske-Hall Z-matrix files (ZScattererFiles.cpp). Import appends the
  // rows to an empty scatterer, creating the missing element powers in the
  // crystal; a damaged file throws MarvaneException naming source and line
  // and changes nothing. Export writes every row with its element symbol
  // ("X" for a dummy row, which the import reads back as a dummy).
  void ImportFenskeHallZMatrix(std::istream& is, const std::string& sourceName = "the Fenske-Hall Z-matrix");
  void ImportFenskeHallZMatrixFile(const std::string& fileName);
  void ExportFenskeHallZMatrix(std::ostream& os) const;

  // The "ZScatterer" element (xml/ZScattererXML.cpp): name, position,
  // occupancy, orientation, the rows and the pivot row. Under the global
  // approximation, which the element does not record, the values whose
  // parameters it removed are written all the same (fixed and unlimited).
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element into a scatterer just built for its crystal, which
  // holds the powers the rows name; each "ZAtom" child appends one row.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

private:
  friend class ZAtom;
  friend class ZMoveMinimizer;

  // Why the references do not suit row (empty when they do).
  std::string CheckRowReferences(int row, int bondAtom, int angleAtom, int dihedralAtom) const;
  const ZAtom& Row(int i, const char* operation) const;
  // Recounts dummies, components and component rows from the rows' powers.
  void OnRowPowerChanged(ZAtom& row);
  void RecountComponents();
  void AddRowParameters(ZAtom& row, int i, bool fromAddAtom);
  void DropMinimizer();
  void PlaceSecondAndThirdRows() const;
  void PlaceRow(int j) const;
  void ConformationMove(float amplitude);

  mutable ScatteringComponentList mComponentList;
  int mRowCount = 0;
  int mDummyCount = 0;
  ZynVector<int> mComponentRows;
  float mPhi = 0;
  float mChi = 0;
  float mPsi = 0;
  ObjRegistry<ZAtom> mZAtomRegistry;
  int mPivotAtom = 0;
  mutable ZynMatrix<float> mOrientationMatrix;
  bool mUseGlobalScatteringPower = false;
  GlobalScatteringPower* mpGlobalScatteringPower = nullptr;
  mutable ZynVector<float> mCartesianX;
  mutable ZynVector<float> mCartesianY;
  mutable ZynVector<float> mCartesianZ;
  mutable RefinableObjClock mCoordinatesClock;
  ZMoveMinimizer* mpZMoveMinimizer = nullptr;
};

} // namespace Marvane
