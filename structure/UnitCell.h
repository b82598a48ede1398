// UnitCell: the six lattice parameters of a crystal as refinable parameters,
// the crystal's space group, the ties between the two (crystal-system
// constraints) and the matrices that convert between fractional and
// orthonormal coordinates and between Miller indices and orthonormal
// reciprocal-space coordinates. Crystal derives from it.
#pragma once

#include <ostream>
#include <string>

#include "refobj/RefObjOpt.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"
#include "structure/SpaceGroup.h"

namespace Marvane {

// "Crystal" (child of the root), "Unit Cell" (child of "Crystal"), "Length"
// and "Angle" (children of "Unit Cell"); built before any object exists.
extern const RefParType* gParTypeCrystal;
extern const RefParType* gParTypeUnitCell;
extern const RefParType* gParTypeUnitCellLength;
extern const RefParType* gParTypeUnitCellAngle;

class UnitCell : public RefinableObj {
public:
  // P1, a = 10, b = 11, c = 12 Angstrom, angles pi/2 + 0.1, + 0.2, + 0.3 rad, no name.
  UnitCell();
  ~UnitCell() override;
  const std::string& GetClassName() const override;

  // Writes two lines: name with symbol, then the stored cell (angles in degrees).
  virtual void Print(std::ostream& os) const;
  using RefinableObj::Print;
  // Replaces cell and symmetry: lengths in Angstrom, angles in radians. The
  // lattice parameters are created on the first call; later calls only
  // update their used flags. The stored values are then rewritten to obey
  // the crystal system. A cell whose volume would not be positive, or a
  // length beyond kMaxLatticeLength, is refused with MarvaneException,
  // leaving the previous cell and group in place.
  virtual void Init(float a, float b, float c, float alpha, float beta, float gamma,
                    const std::string& spaceGroupSymbol, const std::string& name);
  // The longest lattice length a cell accepts, in Angstrom: far beyond any
  // real crystal, and short enough that the reflection counts and distance
  // tables computed from the cell stay countable.
  static constexpr float kMaxLatticeLength = 1e4f;
  // Why value is no acceptable lattice length i (0-2: a, b, c): "" when it
  // is finite, positive and at most kMaxLatticeLength, else a phrase naming
  // the value ("the length a=2e+04 Angstrom is not ...").
  static std::string LatticeLengthProblem(int i, float value);
  // Registers "Constrain Lattice to SpaceGroup Symmetry" (choice 0, "Yes (Default)").
  virtual void InitOptions();

  // Lattice parameter i (0-5: a, b, c, alpha, beta, gamma) with the
  // crystal-system constraints applied; i outside 0-5 throws MarvaneException.
  float LatticePar(int i) const;

  // The matrices of the current, constrained parameters (recomputed first if needed).
  const ZynMatrix<float>& GetBMatrix() const;
  const ZynMatrix<float>& GetOrthonormalisationMatrix() const;
  const ZynMatrix<float>& GetInverseBMatrix() const;
  const ZynMatrix<float>& GetInverseOrthonormalisationMatrix() const;

  // In-place conversions: fractional <-> orthonormal (Angstrom), Miller
  // indices <-> orthonormal reciprocal-space coordinates (1/Angstrom).
  void FracToOrth(float& x, float& y, float& z) const;
  void OrthToFrac(float& x, float& y, float& z) const;
  void MillerToOrth(float& h, float& k, float& l) const;
  void OrthToMiller(float& x, float& y, float& z) const;

  SpaceGroup& GetSpaceGroup() { return mSpaceGroup; }
  const SpaceGroup& GetSpaceGroup() const { return mSpaceGroup; }
  const RefinableObjClock& GetLatticeParClock() const { return mLatticeParameterClock; }
  const RefinableObjClock& GetMatrixClock() const { return mMatrixClock; }

  // Rebuilds the four matrices when a lattice parameter, the space group or
  // the constrain option changed since the last computation. A degenerate
  // cell throws MarvaneException (ImpossibleConfiguration during an
  // optimisation, which rejects the trial) and leaves the matrices as they were.
  void UpdateMatrices() const;
  // Writes the crystal-system constraints into the stored values.
  void ApplyLatticeConstraints();
  // Creates the six lattice parameters, or only sets their used flags when
  // they exist (the crystal's XML reader calls it after reading the options).
  void InitRefParList();

protected:
  // The crystal systems whose lattice parameters are tied.
  enum class LatticeSystem {
    Unconstrained,
    MonoclinicA,
    MonoclinicB,
    MonoclinicC,
    Orthorhombic,
    Tetragonal,
    Hexagonal,
    Rhombohedral,
    Cubic
  };
  // The system that the space group and the option impose.
  LatticeSystem GetLatticeSystem() const;
  // Overwrites the six values (a, b, c, alpha, beta, gamma) as the system demands.
  static void Constrain(LatticeSystem system, float* values);
  // True when the constraint clock is newer than everything the stored values depend on.
  bool StoredValuesAreConstrained() const;

private:
  [[noreturn]] void RefuseDegenerateCell(const std::string& message) const;
  ZynVector<float> mLatticeParameters;
  SpaceGroup mSpaceGroup;
  mutable ZynMatrix<float> mBMatrix;
  mutable ZynMatrix<float> mInverseBMatrix;
  mutable ZynMatrix<float> mOrthonormalisationMatrix;
  mutable ZynMatrix<float> mInverseOrthonormalisationMatrix;
  RefinableObjClock mLatticeParameterClock;
  mutable RefinableObjClock mMatrixClock;
  RefinableObjClock mConstraintClock;
  RefObjOpt mConstrainLatticeToSpaceGroup;
};

} // namespace Marvane
