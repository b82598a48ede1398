// ZMoveMinimizer: the small private optimiser of a Z-matrix scatterer's
// conformation moves. After one dihedral angle (or the orientation angle
// Psi) has been turned, it lets a few neighbouring internal coordinates, the
// orientation and the position move so that the weighted rows move as
// little as possible from where they were before the turn. It is built for
// internal use only: neither it nor its optimiser enters a global registry.
#pragma once

#include "refobj/RefinableObj.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class ZScatterer;

class ZMoveMinimizer : public RefinableObj {
public:
  // Simulated annealing (exponential schedules, temperature 0.1 to 0.001,
  // amplitude 16 to 0.25, no restarts) with this object as its only
  // refined object. The parameter list starts empty: the scatterer adds
  // copies of its parameters (same values and clocks).
  explicit ZMoveMinimizer(ZScatterer& scatterer);
  ~ZMoveMinimizer() override;

  // The weighted mean squared displacement (Angstrom^2) of the rows from
  // the reference positions; 0 when every weight is 0.
  float EvalLogLikelihood() const override;
  // Takes the scatterer's current coordinates as the reference; a weight
  // vector of the wrong length becomes one weight of 1 per row.
  void StoreReferencePositions();
  void SetAtomWeights(const ZynVector<float>& weights) { mAtomWeights = weights; }
  const ZynVector<float>& GetAtomWeights() const { return mAtomWeights; }
  // Runs trialCount silent trials, ending on the best configuration, unless
  // every weight is below 0.001.
  void Minimize(long trialCount);

  MonteCarloObj& GetOptimizer() { return mOptimizer; }
  const MonteCarloObj& GetOptimizer() const { return mOptimizer; }

private:
  ZScatterer* mpScatterer;
  MonteCarloObj mOptimizer;
  ZynVector<float> mReferenceX;
  ZynVector<float> mReferenceY;
  ZynVector<float> mReferenceZ;
  ZynVector<float> mAtomWeights;
};

} // namespace Marvane
