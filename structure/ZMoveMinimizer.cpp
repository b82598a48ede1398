// The conformation minimiser and the random move of Z-matrix scatterers.
#include "structure/ZMoveMinimizer.h"

#include <algorithm>
#include <vector>

#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

namespace Marvane {

// ---------------------------------------------------------------- ZMoveMinimizer

ZMoveMinimizer::ZMoveMinimizer(ZScatterer& scatterer)
    : RefinableObj(true), mpScatterer(&scatterer), mOptimizer(true) {
  mOptimizer.SetSimulatedAnnealing(MonteCarloObj::kExponential, 0.1f, 0.001f, MonteCarloObj::kExponential, 16, 0.25f,
                                  0, 0, 0);
  mOptimizer.AddRefinedObject(*this);
}

ZMoveMinimizer::~ZMoveMinimizer() = default;

// Reading the scatterer's coordinates brings them up to date first, so each trial is scored on the
// parameters as they stand. Rows of weight 0 count in neither sum: with weights 1, 1, 0 and
// squared displacements 1, 0, 25 the result is 0.5.
float ZMoveMinimizer::EvalLogLikelihood() const {
  const ZynVector<float>& x = mpScatterer->GetOrthXCoords();
  const ZynVector<float>& y = mpScatterer->GetOrthYCoords();
  const ZynVector<float>& z = mpScatterer->GetOrthZCoords();
  const long n = std::min({x.Size(), mReferenceX.Size(), mAtomWeights.Size()});
  float cost = 0, weights = 0;
  for (long i = 0; i < n; ++i) {
    const float dx = x(i) - mReferenceX(i), dy = y(i) - mReferenceY(i), dz = z(i) - mReferenceZ(i);
    cost += mAtomWeights(i) * (dx * dx + dy * dy + dz * dz);
    weights += mAtomWeights(i);
  }
  return weights > 0 ? cost / weights : 0;
}

// Has to run before the turn, since the copies taken here are what EvalLogLikelihood measures
// against.
void ZMoveMinimizer::StoreReferencePositions() {
  mReferenceX = mpScatterer->GetOrthXCoords();
  mReferenceY = mpScatterer->GetOrthYCoords();
  mReferenceZ = mpScatterer->GetOrthZCoords();
  const long n = mpScatterer->GetAtomCount();
  if (mAtomWeights.Size() != n) {
    mAtomWeights.Resize(n);
    mAtomWeights = 1.0f;
  }
}

void ZMoveMinimizer::Minimize(long trialCount) {
  if (mAtomWeights.Max() < 0.001f) return;
  long trials = trialCount;
  mOptimizer.RunOptimization(trials, true, 0, -1);
}

// ---------------------------------------------------------------- random move

void ZScatterer::RandomMove(float amplitude, const RefParType* type) {
  // The mark set at the end makes a second call do nothing until it is cleared, including when
  // ConformationMove returns early.
  if (IsRandomlyMoved()) return;
  // Short-circuit order matters: the draw is made only for Z-matrices of 10 rows or more.
  const bool conformation =
      mRowCount >= 10 && RandomUniform() < 0.02f && gParTypeConformation->IsInBranchOf(type);
  if (conformation) ConformationMove(amplitude);
  else RefinableObj::RandomMove(amplitude, type);
  SetRandomlyMoved();
}

// Turns one dihedral angle (or Psi, candidate 2: the turn about the axis of
// rows 0 and 1) by a random amount or a fixed jump, then re-minimises the
// displacement of the other rows with a few freed parameters.
void ZScatterer::ConformationMove(float amplitude) {
  std::vector<int> candidates;
  if (!mUseGlobalScatteringPower) {
    candidates.push_back(2);
    for (int i = 3; i < mRowCount; ++i) {
      const long par = FindPar(&mZAtomRegistry.Get(i).mDihedralAngle);
      if (par >= 0 && !GetPar(par).IsFixed()) candidates.push_back(i);
    }
  }
  // Candidate 2 is present whenever the global approximation is off, so fewer than two means that
  // no dihedral angle is free.
  if (candidates.size() < 2) {
    RefinableObj::RandomMove(amplitude, gParTypeRoot);
    return;
  }
  // Built on first use and kept between moves. Its parameter list mirrors the scatterer's, so code
  // that changes that list must call DropMinimizer first.
  if (mpZMoveMinimizer == nullptr) {
    mpZMoveMinimizer = new ZMoveMinimizer(*this);
    for (long i = 0; i < GetParCount(); ++i) mpZMoveMinimizer->AddPar(GetPar(i));
  }
  ZMoveMinimizer& minimizer = *mpZMoveMinimizer;
  // Scales the draw to an index: with 4 candidates, a draw of 16384 gives index 2.
  const int turnedRow = candidates[static_cast<size_t>(RandomInt()) * candidates.size() / 32768];
  const ZAtom& moved = mZAtomRegistry.Get(turnedRow);
  RefinablePar& movedPar = GetPar(FindPar(turnedRow == 2 ? &mPsi : &moved.mDihedralAngle));

  minimizer.StoreReferencePositions();
  const int mode = RandomInt() % 3;
  minimizer.FixAllParameters();

  // Frees the minimiser's copy of a parameter that is free in the scatterer.
  auto freePar = [&](const float* value) {
    // Both lists are searched by the address of the driven value, which the copy shares with the
    // original.
    const long mine = FindPar(value);
    if (mine < 0 || GetPar(mine).IsFixed()) return;
    const long copy = minimizer.FindPar(value);
    if (copy >= 0) minimizer.GetPar(copy).SetFixed(false);
  };
  auto freeRow = [&](const ZAtom& row) {
    freePar(&row.mBondLength);
    freePar(&row.mAngle);
    freePar(&row.mDihedralAngle);
  };
  auto freeFrame = [&]() {
    freePar(&mPhi);
    freePar(&mChi);
    // Psi stays fixed when it is the turned angle, otherwise the minimiser could simply undo the
    // turn.
    if (turnedRow != 2) freePar(&mPsi);
    for (int i = 0; i < 3; ++i) freePar(&mXYZ(i));
  };

  ZynVector<float> weights(mRowCount);
  weights = 1.0f;
  float row0X = 0, row0Y = 0, row0Z = 0;
  if (mode == 0) {
    // The rows next to the turned one in the Z-matrix.
    weights(turnedRow) = 0;
    for (int k = 0; k < mRowCount; ++k) {
      const ZAtom& row = mZAtomRegistry.Get(k);
      const bool referencedByTurned = k == moved.mBondAtom || k == moved.mAngleAtom || k == moved.mDihedralAtom;
      const bool referencesTurned =
          row.mBondAtom == turnedRow || row.mAngleAtom == turnedRow || row.mDihedralAtom == turnedRow;
      if (referencedByTurned || referencesTurned) freeRow(row);
    }
    freeFrame();
  } else if (mode == 1) {
    // The branch behind the bond: rows built on the bond atom keep their place.
    const int bond = moved.mBondAtom, angle = moved.mAngleAtom;
    weights = 0.0f;
    weights(bond) = 1;
    // Rows refer only to earlier rows, so one ascending pass reaches the whole branch: with bond
    // atom 1, row 3 bonded to 1 and row 5 bonded to 3 both get weight 1.
    for (int k = 0; k < mRowCount; ++k)
      if (weights(mZAtomRegistry.Get(k).mBondAtom) > 0.1f) weights(k) = 1;
    // Set after the pass, so that rows bonded to the angle atom do not inherit its weight.
    weights(angle) = 1;
    for (int k = 0; k < mRowCount; ++k) {
      const ZAtom& row = mZAtomRegistry.Get(k);
      if (row.mAngleAtom == angle && row.mBondAtom != bond && k != turnedRow) freeRow(row);
    }
    freeFrame();
    freePar(&moved.mBondLength);
    freePar(&moved.mAngle);
  } else if (turnedRow <= mPivotAtom) {
    // No re-minimisation: only row 0 is kept where it is.
    UpdateCoordinates();
    row0X = mCartesianX(0);
    row0Y = mCartesianY(0);
    row0Z = mCartesianZ(0);
  }
  minimizer.SetAtomWeights(weights);

  float delta;
  if (RandomInt() % 5 != 0) {
    delta = (RandomUniform() - 0.5f) * 2 * movedPar.GetMoveStep() * amplitude * 16;
  } else {
    // In degrees: -120, -90, 90, 120 and 180.
    static const float jumps[5] = {-2.0943952f, -1.5707964f, 1.5707964f, 2.0943952f, 3.1415927f};
    delta = jumps[RandomInt() % 5];
  }
  movedPar.ShiftBy(delta);

  if (mode == 2) {
    // Rows up to the pivot do not depend on a later row, so row 0 has not moved and needs no
    // correction.
    if (turnedRow > mPivotAtom) return;
    UpdateCoordinates();
    float dx = row0X - mCartesianX(0), dy = row0Y - mCartesianY(0), dz = row0Z - mCartesianZ(0);
    GetCrystal().OrthToFrac(dx, dy, dz);
    const float shift[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
      const long par = FindPar(&mXYZ(i));
      if (par >= 0) GetPar(par).ShiftBy(shift[i]);
    }
    return;
  }
  // The cost is a mean square in square Angstrom, so 0.05 is a displacement of about 0.22
  // Angstrom; anything smaller is accepted as it is. Larger costs buy more trials: 0.8 gives 100,
  // 3 gives 200 and 7 gives 500.
  const float cost = minimizer.EvalLogLikelihood();
  if (cost > 0.05f) minimizer.Minimize(cost < 1 ? 100 : (cost < 5 ? 200 : 500));
}

} // namespace Marvane
