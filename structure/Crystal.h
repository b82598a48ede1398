// Crystal: a unit cell with its space group that owns the content of a
// structure, its scatterers and the scattering powers they use. It merges
// the scatterers' components into the one ScatteringComponentList that the
// structure-factor calculation reads, corrects the occupancy of components
// on special positions or overlapping identical ones, adds an anti-bump cost
// to optimisations, and writes itself as text, CIF, a POV-Ray scene and
// OpenGL drawings.
//
// Source files: Crystal.cpp (model and components), CrystalDistances.cpp
// (distance table, occupancy correction, anti-bump cost, random moves),
// CrystalOutput.cpp (CIF, POV-Ray, OpenGL, minimal-distance table),
// xml/CrystalXML.cpp (XML element).
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "refobj/ObjRegistry.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "structure/ScatteringComponent.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"
#include "structure/UnitCell.h"

namespace Marvane {

// Working record of the distance-table computation: one kept symmetric copy
// of a component.
struct DistTableInternalPosition {
  int mIndex = 0;          // component index
  int mSymmetryIndex = 0;  // row in SpaceGroup::GetSymmetricPositions (all flags false)
  float mX = 0, mY = 0, mZ = 0;  // fractional, in [0, 1) (normal mode)
  int mFixedX = 0, mFixedY = 0, mFixedZ = 0; // 14-bit fixed point, 0-16383 (fast mode)
};

// Working arrays of the distance-table computation: the kept copies (fixed
// point, fractions) and the distances from one reference copy to all of them.
struct NearestImageWork {
  std::vector<int> fixedX, fixedY, fixedZ, active, moved;
  std::vector<float> fractionX, fractionY, fractionZ, x, y, z, squared;
};

class Crystal : public UnitCell {
public:
  // Anti-bump distance of an ordered pair of scattering powers.
  struct BumpMergePar {
    BumpMergePar() = default;
    // Stores the square of distance (Angstrom).
    BumpMergePar(float distance, bool allowMerge = true);
    float mDist2 = 1.0f;
    bool mCanOverlap = true;
  };
  // One symmetric copy seen from a component's reference copy.
  struct Neighbour {
    Neighbour(int component, int symmetry, float squaredDistance);
    int mNeighbourIndex;
    int mNeighbourSymmetryIndex;
    float mDist2;
  };
  // The neighbours of one component, seen from its reference copy.
  struct NeighbourHood {
    int mIndex = 0;
    int mUniquePosSymmetryIndex = 0;
    std::vector<Neighbour> mvNeighbour;
  };
  using BumpMergeKey = std::pair<const ScatteringPower*, const ScatteringPower*>;
  using BumpMergeList = std::vector<std::pair<BumpMergeKey, BumpMergePar>>;

  // Margins (Angstrom) that the occupancy correction, the anti-bump cost and
  // the minimal-distance matrix ask of the distance table.
  static constexpr float kOccupancyCorrectionMargin = 1.0f;
  static constexpr float kAntiBumpMargin = 3.0f;
  static constexpr float kMinimalDistanceMargin = 4.0f;

  // P1, a = 10, b = 11, c = 12 Angstrom, angles pi/2 + 0.1, 0.2, 0.3 rad, no name.
  Crystal();
  // Right angles.
  Crystal(float a, float b, float c, const std::string& spaceGroupSymbol);
  // Angles in radians.
  Crystal(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroupSymbol);
  Crystal(const Crystal&) = delete;
  Crystal& operator=(const Crystal&) = delete;
  // Deletes the scatterers, then the scattering powers; leaves the registries.
  ~Crystal() override;

  const std::string& GetClassName() const override;

  // ----------------------------------------------------------- scatterers
  // Takes ownership: registers s, becomes its client, makes it a sub-object,
  // sets its crystal and ticks the scatterer-list clock.
  void AddScatterer(Scatterer* s);
  // Unregisters and deletes s.
  void RemoveScatterer(Scatterer* s);
  long GetScattererCount() const { return mScattererRegistry.GetCount(); }
  // No bounds check.
  Scatterer& GetScatterer(long i) { return mScattererRegistry.Get(i); }
  const Scatterer& GetScatterer(long i) const { return mScattererRegistry.Get(i); }
  ObjRegistry<Scatterer>& GetScattererRegistry() { return mScattererRegistry; }
  const ObjRegistry<Scatterer>& GetScattererRegistry() const { return mScattererRegistry; }
  const RefinableObjClock& GetScattererListClock() const { return mScattererListClock; }

  // ---------------------------------------------------- scattering powers
  // Takes ownership: registers p, becomes its client, makes it a sub-object
  // and links its master clock below the crystal's and the power clock.
  void AddScatteringPower(ScatteringPower* p);
  // Unregisters and deletes p, and drops the anti-bump pairs that name it. A
  // power that a scatterer (or a part of one, such as a Z-matrix row) still
  // uses is refused with MarvaneException and stays.
  void RemoveScatteringPower(ScatteringPower* p);
  // The power registered last under name; throws MarvaneException when none.
  ScatteringPower& GetScatteringPower(const std::string& name);
  const ScatteringPower& GetScatteringPower(const std::string& name) const;
  ObjRegistry<ScatteringPower>& GetScatteringPowerRegistry() { return mScatteringPowerRegistry; }
  const ObjRegistry<ScatteringPower>& GetScatteringPowerRegistry() const { return mScatteringPowerRegistry; }
  const RefinableObjClock& GetScatteringPowerClock() const { return mMasterClockScatteringPower; }

  // ------------------------------------------------------------ components
  // All components of all scatterers, in scatterer order, rebuilt when the
  // scatterer list, a scatterer or the correction option changed; with
  // "Use Dynamical Occupancy Correction" the corrections are computed.
  virtual const ScatteringComponentList& GetScatteringComponentList() const;
  const RefinableObjClock& GetComponentListClock() const { return mComponentListClock; }
  // Sets the option (0 "No", 1 "Yes") and makes the correction out of date.
  void SetUseDynamicalOccupancyCorrection(int choice);
  bool IsUsingDynamicalOccupancyCorrection() const { return mUseOccupancyCorrection.GetChoice() == 1; }
  bool IsDisplayingEnantiomer() const { return mDisplayEnantiomer.GetChoice() == 1; }

  // --------------------------------------------------------------- model
  void Init(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroupSymbol,
            const std::string& name) override;
  // Registers "Use Dynamical Occupancy Correction" (1) and "Display Enantiomer" (0).
  void InitOptions() override;
  // The cell, the component table with the occupancy corrections and the
  // number of components in one unit cell.
  void Print(std::ostream& os) const override;
  using UnitCell::Print;
  GuiTwin* WXCreate(wxWindow* parent) override;

  // ---------------------------------- distances and anti-bump (CrystalDistances.cpp)
  // Brings the distance table up to date for copies within margin (Angstrom)
  // of the asymmetric unit. A table built with a smaller margin, in the other
  // mode, or before anything it depends on changed is rebuilt.
  void ComputeDistanceTable(bool fast, float margin) const;
  const std::vector<NeighbourHood>& GetDistanceTable() const { return mDistanceTable; }
  // The margin and mode the current table was built with.
  float GetDistanceTableMargin() const { return mDistanceTableMargin; }
  const RefinableObjClock& GetDistanceTableClock() const { return mDistanceTableClock; }
  // n x n shortest distances (Angstrom) between components; 0 where none.
  ZynMatrix<float> GetMinimalDistanceMatrix(float minDistance) const;
  void ComputeDynamicalOccupancyCorrection(float overlapDistance, float mergeDistance) const;
  void ResetDynamicalOccupancyCorrection() const;

  // Appends a pair (no check for an existing one); merging is allowed
  // exactly when first and second are the same power.
  void AddBumpMergeDistance(const ScatteringPower& first, const ScatteringPower& second, float distance);
  void AddBumpMergeDistance(const ScatteringPower& first, const ScatteringPower& second, float distance,
                            bool allowMerge);
  const BumpMergeList& GetBumpMergeList() const { return mAntiBumpPairs; }
  const RefinableObjClock& GetBumpMergeParClock() const { return mAntiBumpPairClock; }
  float GetAntiBumpScale() const { return mAntiBumpScale; }
  void SetAntiBumpScale(float scale) { mAntiBumpScale = scale; }
  // For the crystal editor's fields: the scale itself, and the anti-bump
  // cost (before the scale) as ComputeBumpMergeCost last computed it.
  float& GetAntiBumpScaleForEditing() { return mAntiBumpScale; }
  const float& GetLastAntiBumpCost() const { return mAntiBumpCost; }
  // The anti-bump cost times the anti-bump scale; 0 without pairs.
  float ComputeBumpMergeCost() const;

  float EvalLogLikelihood() const override;
  // Two times in a hundred, two scatterers with free coordinates exchange
  // their positions and nothing else moves; otherwise the ordinary move.
  void RandomMove(float amplitude, const RefParType* type = gParTypeRoot) override;
  // Translation move steps of 0.1 Angstrom along each axis, then the base.
  void EnterOptimization(bool allowApproximations = false, bool second = false) override;
  // All of the crystal's own parameters (the lattice) form one group.
  void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                       unsigned int& nextGroup) const override;

  // ------------------------------------------------ output (CrystalOutput.cpp)
  virtual void WriteCIF(std::ostream& os) const;
  void WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const;
  virtual void DrawOpenGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                          float zMax, bool displayNames) const;
  void PrintMinimalDistanceTable(float minDistance, std::ostream& os) const;
  // The colour that the scene declares for power: "colour_" followed by the
  // power's name reduced to letters, digits and "_" (with a suffix when two
  // names would collide). A power that is not this crystal's gets an rgb
  // literal, so the scene still parses.
  std::string GetPOVRayColour(const ScatteringPower& power) const;

  // ------------------------------------------------ XML element (xml/CrystalXML.cpp)
  // The "Crystal" element: name, space group, lattice parameters, options,
  // scattering powers, scatterers, anti-bump pairs and anti-bump scale.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag. The
  // crystal's scatterers, powers and anti-bump pairs are replaced by the
  // file's. A space-group symbol that cannot be understood, a name that
  // refers to nothing and a damaged or truncated element throw
  // MarvaneException; what was read before stays with the crystal.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

private:
  // Deletes every scatterer, then every scattering power, and with them the
  // anti-bump pairs, which name only powers of this crystal.
  void RemoveAllScatterersAndPowers();
  // Lets a new child read its element, then hands it to the crystal.
  void ReadScatterer(std::unique_ptr<Scatterer> scatterer, std::istream& is, const XMLZynTag& tag);
  void ReadScatteringPower(std::unique_ptr<ScatteringPower> power, std::istream& is, const XMLZynTag& tag);

  void LinkClocks();
  bool ComponentListNeedsRebuild() const;
  // Every power's POV-Ray colour identifier, in registry order.
  std::vector<std::string> POVRayColourIdentifiers() const;

  ObjRegistry<Scatterer> mScattererRegistry;
  BumpMergeList mAntiBumpPairs;
  RefinableObjClock mAntiBumpPairClock;
  mutable RefinableObjClock mAntiBumpCostClock;
  mutable float mAntiBumpCost = 0;
  float mAntiBumpScale = 1.0f;
  mutable std::vector<NeighbourHood> mDistanceTable;
  mutable RefinableObjClock mDistanceTableClock;
  mutable float mDistanceTableMargin = 0;
  mutable bool mDistanceTableIsFast = true;
  mutable ScatteringComponentList mComponentList;
  RefObjOpt mUseOccupancyCorrection;
  ObjRegistry<ScatteringPower> mScatteringPowerRegistry;
  RefinableObjClock mScattererListClock;
  mutable RefinableObjClock mComponentListClock;
  mutable RefinableObjClock mOccupancyCorrectionClock;
  RefinableObjClock mMasterClockScatteringPower;
  RefObjOpt mDisplayEnantiomer;

  // Reused working storage of the distance table and the anti-bump cost, so
  // that a rebuild in an optimisation trial allocates nothing.
  mutable std::vector<DistTableInternalPosition> mKeptCopies;
  mutable std::vector<int> mReferenceCopy;  // per component: index in mKeptCopies
  mutable std::vector<float> mSymmetricPositions;
  mutable NearestImageWork mNearestImageWork;
  mutable std::vector<int> mAntiBumpPairTable; // P x P pair numbers
  mutable std::vector<int> mPowerPosition;     // per registry power
  mutable std::vector<int> mComponentPosition; // per component, -1 without power
  // The margin of the anti-bump cost once it is in use: the occupancy
  // correction then builds the table with it, so one table serves both.
  mutable float mDistanceTableMarginFloor = 0;
};

// Every crystal, from its construction to its destruction.
extern ObjRegistry<Crystal> gCrystalList;

// The address written in the CIF program line.
extern const char* const kVeskHomePage;

} // namespace Marvane
