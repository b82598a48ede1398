// SpaceGroup: the symmetry of a crystal, built over the space-group kit from a
// symbol typed by a user or read from a file, and the questions every other
// class asks of it (symmetric positions, reflection equivalence, absences).
// AsymmetricUnit: a small box [0, xmax) x [0, ymax) x [0, zmax) of the cell
// that holds at least one copy of every point, used to skip work in the
// distance table.
#pragma once

#include <cmath>
#include <string>

#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynMatrix.h"
#include "structure/sgkit/SgKit.h"

namespace Marvane {

class SpaceGroup;

// A fractional coordinate brought into the cell: its fractional part, moved
// into [0, 1) when negative (a whole negative number gives -0).
inline float WrapIntoCell(float v) {
  float f = std::fmod(v, 1.0f);
  if (f < 0) f += 1.0f;
  return f;
}

// The drawings show each copy of a scatterer in the cell and in its 26
// neighbours: visit(tx, ty, tz) for each lattice shift (-1, 0 or 1 along each
// axis, z fastest) that moves the fractional point (x, y, z) strictly inside
// the box.
template <class Visit>
void ForEachShiftInsideBox(float x, float y, float z, float xMin, float xMax, float yMin, float yMax, float zMin,
                           float zMax, Visit&& visit) {
  for (int tx = -1; tx <= 1; ++tx)
    for (int ty = -1; ty <= 1; ++ty)
      for (int tz = -1; tz <= 1; ++tz) {
        const float xs = x + tx, ys = y + ty, zs = z + tz;
        if (xs > xMin && xs < xMax && ys > yMin && ys < yMax && zs > zMin && zs < zMax) visit(tx, ty, tz);
      }
}

class AsymmetricUnit {
public:
  // The whole cell: every minimum 0, every maximum 1.
  AsymmetricUnit() = default;
  ~AsymmetricUnit() = default;

  // Searches the smallest box, among the limits 1/8 1/6 1/4 1/3 1/2 2/3 3/4 1
  // per axis, that holds a copy of each of 13^3 test points; later boxes win
  // ties. No search for P1.
  void FitToSpaceGroup(const SpaceGroup& group);

  float GetXMin() const { return mXMin; }
  float GetXMax() const { return mXMax; }
  float GetYMin() const { return mYMin; }
  float GetYMax() const { return mYMax; }
  float GetZMin() const { return mZMin; }
  float GetZMax() const { return mZMax; }

private:
  float mXMin = 0, mXMax = 1;
  float mYMin = 0, mYMax = 1;
  float mZMin = 0, mZMax = 1;
};

// A plain value class: always holds a valid group (P1 at construction; a
// symbol that cannot be understood leaves the previous group in place).
//
// The full group is every Seitz matrix of the operation set, combined with
// every lattice translation and, when centrosymmetric, with the inversion
// x -> c - x (c the inversion translation). The structure-factor code reads
// the operation set directly (translations in twelfths of a cell edge).
class SpaceGroup {
public:
  SpaceGroup();
  ~SpaceGroup() = default;

  // Rebuilds the group from a tabulated symbol (Hermann-Mauguin, with an
  // optional ":setting", or a number) or else a Hall symbol. Prints the group
  // and informs the user; on failure prints an error, restores the previous
  // group and tells the user "Could not understand spacegroup symbol: ...".
  void SetSymbol(const std::string& symbol);
  // The symbol exactly as given to the last successful initialisation.
  const std::string& GetSymbol() const { return mSymbol; }
  // Tabulated group number 1-230; 0 for a Hall symbol that matched no setting.
  int GetNumber() const { return mSettingName.mNumber; }

  bool IsCentrosymmetric() const { return mIsCentrosymmetric; }
  bool HasInversionCentre() const { return mIsCentrosymmetric; }
  bool IsInversionCentreAtOrigin() const { return mIsInversionCentreAtOrigin; }

  int GetLatticeTranslationCount() const { return mOperationSet.mLatticeTranslationCount; }
  // count x 3: the lattice translations as fractions, (0, 0, 0) first.
  ZynMatrix<float> GetLatticeTranslations() const;

  // Operations x (noTranslation ? 1 : lattice translations) x
  // (centrosymmetric and not noCentre ? 2 : 1).
  int GetSymmetricPositionCount(bool noCentre = false, bool noTranslation = false) const;

  // All positions equivalent to (x, y, z), one row each. Row order: for each
  // lattice translation (only the first with noTranslation), for each Seitz
  // matrix, R (x, y, z) + T/12 + t/12; then, when centrosymmetric and not
  // noCentre, c - r for each of those rows in the same order. Rows are neither
  // wrapped nor de-duplicated, so row s of two calls comes from the same
  // operation. With uniqueOnly each coordinate is brought into [0, 1) and a
  // row is dropped when an earlier row lies within 1e-5 on all three axes.
  ZynMatrix<float> GetSymmetricPositions(float x, float y, float z, bool noCentre = false,
                                         bool noTranslation = false, bool uniqueOnly = false) const;
  // The same rows as GetSymmetricPositions without uniqueOnly, written as
  // x0 y0 z0 x1 y1 z1 ... into rows, which must hold
  // 3 x GetSymmetricPositionCount(noCentre, noTranslation) floats. Allocates
  // nothing: meant for the structure-factor and distance-table loops.
  // Returns the number of rows written.
  int FillSymmetricPositions(float x, float y, float z, float* rows, bool noCentre = false,
                             bool noTranslation = false) const;

  // 0 not equivalent, 1 equivalent, 2 equivalent to the Friedel mate only
  // (never 2 in a centrosymmetric group).
  int GetReflectionEquivalence(float h1, float k1, float l1, float h2, float k2, float l2) const;
  // (h, k, l) R for every Seitz matrix, without repeats (a row equal to an
  // earlier one or to its negative is skipped); then, when (centrosymmetric
  // or forceFriedel) and not excludeFriedel, the negatives of all rows.
  ZynMatrix<float> GetEquivalentReflections(float h, float k, float l, bool excludeFriedel,
                                            bool forceFriedel) const;
  // True when some operation (with lattice translations and inversion) leaves
  // the reflection unchanged with a phase that is not a whole turn.
  bool IsSystematicallyAbsent(float h, float k, float l) const;
  // The number of Seitz matrices R with (h, k, l) R = (h, k, l).
  int CountInvariantOperations(float h, float k, float l) const;

  const SymmetryOperationSet& GetOperationSet() const { return mOperationSet; }
  const TabulatedSettingName& GetSettingName() const { return mSettingName; }
  const AsymmetricUnit& GetAsymmetricUnit() const { return mAsymmetricUnit; }
  // Ticked at every successful (re)initialisation, and when a failed one restores the previous group.
  const RefinableObjClock& GetClock() const { return mClock; }
  RefinableObjClock& GetClock() { return mClock; }
  // Monoclinic groups (3-15): 0 x, 1 y, 2 z, from the Hall symbol; 0 otherwise.
  int GetUniqueAxisIndex() const { return mUniqueAxisIndex; }

  // The description on standard output.
  void Print() const;

private:
  void BuildFromSymbol(const std::string& symbol);
  int FindUniqueAxisIndex() const;
  void CacheFloatOperations();

  // The operation set as floats (rotations, translations / 12), so that the
  // position loops convert and divide nothing; same values as from the integers.
  struct FloatOperation {
    float mRotation[9];
    float mTranslation[3];
  };

  std::string mSymbol = "P1";
  SymmetryOperationSet mOperationSet;
  bool mIsCentrosymmetric = false;
  bool mIsInversionCentreAtOrigin = true;
  TabulatedSettingName mSettingName;
  AsymmetricUnit mAsymmetricUnit;
  RefinableObjClock mClock;
  int mUniqueAxisIndex = 0;
  FloatOperation mFloatOperations[kMaxSeitzMatrices] = {};
  float mFloatLatticeTranslations[kMaxLatticeTranslations][3] = {};
  float mFloatInversionTranslation[3] = {};
};

} // namespace Marvane
