// The molecule in an optimisation: its restraint cost, its random moves and
// random start, and the self-optimisation of its conformation.
#include <cmath>
#include <iostream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"

namespace Marvane {

namespace {
// A molecule whose restraints cost more than this each is optimised on its
// own before a run or a random start.
constexpr float kDistortedCostPerRestraint = 500;
// Trials made by the automatic model before its temperature is adjusted.
constexpr unsigned long kTrialsPerAdjustment = 1000;
// Angle steps of the moves: 2 pi / 100 per 32767 (orientation), 2 pi / 65534
// (random orientation), 0.04 pi and 0.08 pi per 32767 (torsions).
constexpr float kOrientationStep = 1.9175345e-6f;
constexpr float kRandomOrientationStep = 9.5876727e-5f;
// A factor of 32767 at amplitude 1 gives a turn of 0.04 pi, 7.2 degrees, in the automatic model,
// and of 14.4 degrees in the user-chosen one.
constexpr double kAutomaticTorsionStep = M_PI * 0.04 / 32767;
constexpr double kUserTorsionStep = M_PI * 0.08 / 32767;
// A flip of the user-chosen model is undone when it costs more than this.
constexpr float kMaxFlipCost = 1000;
} // namespace

// ------------------------------------------------------------ saved values

void Molecule::StoreMinimizationSet() { StoreParamSet(mMinimizationSetId); }

// Copies the saved values back by parameter index, so the set can serve only while its size equals
// the parameter count. The conformation moves call it to undo a rejected trial or a costly flip.
void Molecule::RestoreMinimizationSet() {
  const ZynVector<float>& saved = GetParamSetValues(mMinimizationSetId);
  if (saved.Size() != GetParCount()) {
    ApplyParamSet(mMinimizationSetId);  // refuses the stale set with its message
    return;
  }
  for (long i = 0; i < GetParCount(); ++i) {
    RefinablePar& par = GetPar(i);
    if (!par.IsUsed()) continue;
    // A fixed parameter outside the conformation keeps its present value; a fixed one within the
    // conformation is still put back.
    if (par.IsFixed() && !par.GetType()->IsInBranchOf(gParTypeConformation)) continue;
    par.SetValue(saved(i));
  }
}

// ------------------------------------------------------------------- cost

float Molecule::EvalLogLikelihood() const {
  // The cached cost stands while its clock is later than the clocks of the lists, the coordinates
  // and the configuration. The comparison is strict, so equal clocks force a new evaluation. Code
  // that writes coordinates directly has to tick one of these clocks if the change can affect the
  // restraints, or the old cost is returned.
  if (mRestraintCostClock > mAtomListClock && mRestraintCostClock > mBondListClock &&
      mRestraintCostClock > mBondAngleListClock && mRestraintCostClock > mDihedralAngleListClock &&
      mRestraintCostClock > mAtomCoordClock && mRestraintCostClock > mConfigurationChangeClock)
    return mRestraintCost;
  mRestraintCost = RefinableObj::EvalLogLikelihood();
  mRestraintCostClock.Tick();
  return mRestraintCost;
}

// ------------------------------------------------------- entering a run

void Molecule::AutoOptimizeConformation() {
  InformUser("Optimizing initial conformation of Molecule:" + GetName());
  // The stop cost is one unit per restraint. With 40 restraints, the callers come here above a
  // cost of 500 * 40 = 20000, and the run gets 40 as its goal.
  OptimizeConformation(100000, static_cast<float>(GetRestraintCount()));
  InformUser("");
}

// Prepares the groups and the held-atom flags, then hands over to the base class. While the
// molecule optimises itself, the first block is skipped: a nested entry must not start another
// self-optimisation or rebuild the groups.
void Molecule::EnterOptimization(bool allowApproximations, bool second) {
  if (!mOptimizingOwnConformation) {
    if (mAutoOptimizeOption.GetChoice() == 0) {
      if (EvalLogLikelihood() > kDistortedCostPerRestraint * GetRestraintCount()) AutoOptimizeConformation();
      // Set whether or not the cost was too high, so the automatic self-optimisation is considered
      // once and later runs go straight to the group updates.
      mAutoOptimizeOption.SetChoice(1);
    }
    UpdateRotorGroups();
    UpdateFlipGroups();
  }
  // Comes after the group updates because ChooseMovedSides works from the held flags found here,
  // and because the flags count as stale unless their clock is later than both group clocks.
  UpdateHeldAtoms();
  RefinableObj::EnterOptimization(allowApproximations, second);
  mRandomConformChangeTrials = 0;
  mRandomConformChangeAccepted = 0;
  mRandomConformChangeTemp = 1.0f;
}

// ------------------------------------------------------------ random start

void Molecule::RandomizeParameters() {
  // The torsion draws below come before the base's: seed first.
  SeedRandomOnceFromLocalTime();
  // The same distortion test as on entering a run, made before the groups are built because
  // OptimizeConformation resets their clocks when it ends. The option keeps its value here, so the
  // next EnterOptimization still makes its own test.
  if (!mOptimizingOwnConformation && mAutoOptimizeOption.GetChoice() == 0 &&
      EvalLogLikelihood() > kDistortedCostPerRestraint * GetRestraintCount())
    AutoOptimizeConformation();
  UpdateRotorGroups();
  UpdateHeldAtoms();
  const long model = mFlexibilityOption.GetChoice();
  // Each group is turned by an angle drawn from the full circle, without any cost test.
  auto randomTorsions = [this](const std::list<RotorGroup>& groups) {
    for (const RotorGroup& group : groups)
      TurnRotorGroup(group, static_cast<float>(RandomInt() * (2 * M_PI) / kRandomMax));
  };
  // Model 0 randomises all three kinds of rotor group and model 2 just those around bonds; with
  // any other choice no torsion is drawn.
  if (model == 0 || model == 2) randomTorsions(mRotorGroupsAroundBond);
  if (model == 0) {
    randomTorsions(mRotorGroupsSingleChain);
    randomTorsions(mRotorGroupsInternal);
  }
  RefinableObj::RandomizeParameters();
  if (mOrientationOption.GetChoice() == 0 && !mOrientationIsHeld) {
    // The draws are stored first because C++ leaves the evaluation order of function arguments
    // open; drawn inside the call, the same random sequence could give different rotations. The
    // signed factor 2 * r4 - kRandomMax lets the angle take either sign, up to half a turn.
    const float r1 = RandomInt(), r2 = RandomInt(), r3 = RandomInt(), r4 = RandomInt();
    mOrientation *= Quaternion::RotationQuaternion((2 * r4 - kRandomMax) * kRandomOrientationStep, r3, r2, r1);
    mOrientation.Normalize();
    mOrientationClock.Tick();
  }
}

// ------------------------------------------------------------- random moves

void Molecule::RandomMove(float amplitude, const RefParType* type) {
  // One move per round: the flag set at the end makes further calls return at once until it is
  // reset.
  if (IsRandomlyMoved()) return;
  // In the self-optimisation the parameters are moved singly by the base class, with no torsions,
  // flips or orientation moves.
  if (mOptimizingOwnConformation) {
    RefinableObj::RandomMove(amplitude, type);
    return;
  }
  // Ticked before anything moves, so that the cost cached for the previous configuration is no
  // longer returned.
  mConfigurationChangeClock.Tick();
  UpdateHeldAtomsIfStale();
  if (mOrientationOption.GetChoice() == 0 && !mOrientationIsHeld) RandomOrientationMove(amplitude);
  // The requested type is the branch and translation the member tested, so a request for a common
  // parent type moves both translation and conformation.
  if (gParTypeTranslation->IsInBranchOf(type)) RefinableObj::RandomMove(amplitude, gParTypeTranslation);
  if (gParTypeConformation->IsInBranchOf(type)) {
    switch (mFlexibilityOption.GetChoice()) {
      case 0: AutomaticConformationMove(amplitude); break;
      case 2: UserTorsionMove(amplitude); break;
      default: break;  // rigid body
    }
  }
  // The re-centring moves every atom (the draw is made all the same).
  if (RandomInt() % 100 == 0 && !mAnyAtomHeld) RecentreAtoms();
  SetRandomlyMoved();
}

void Molecule::UpdateHeldAtoms() {
  // Which coordinate (three per atom) or orientation component (the last
  // four) each parameter stands for, and whether a free parameter does.
  const unsigned long n = mAtomList.size();
  // Parameters are matched to atoms by the address of the value they point to, not by name or
  // position in the list. With 5 atoms, the Y of atom 2 has slot 3 * 2 + 1 = 7 and the first
  // orientation component has slot 15.
  std::unordered_map<const float*, unsigned long> slots;
  slots.reserve(3 * n + 4);
  for (unsigned long i = 0; i < n; ++i) {
    slots[&mAtomList[i]->X()] = 3 * i;
    slots[&mAtomList[i]->Y()] = 3 * i + 1;
    slots[&mAtomList[i]->Z()] = 3 * i + 2;
  }
  const float* components[4] = {&mOrientation.Q0(), &mOrientation.Q1(), &mOrientation.Q2(), &mOrientation.Q3()};
  for (unsigned long k = 0; k < 4; ++k) slots[components[k]] = 3 * n + k;
  // Starts all false, so a coordinate that no parameter stands for counts as held, just like one
  // whose parameter is fixed or unused.
  std::vector<bool> free(3 * n + 4, false);
  for (long p = 0; p < GetParCount(); ++p) {
    const RefinablePar& par = GetPar(p);
    const auto slot = slots.find(par.GetPointer());
    if (slot != slots.end() && !par.IsFixed() && par.IsUsed()) free[slot->second] = true;
  }
  std::vector<bool> held(n);
  mAnyAtomHeld = false;
  for (unsigned long i = 0; i < n; ++i) {
    // One coordinate that is not free is enough to hold the whole atom; the orientation below
    // follows the same rule with its four components.
    held[i] = !(free[3 * i] && free[3 * i + 1] && free[3 * i + 2]);
    mAnyAtomHeld = mAnyAtomHeld || held[i];
  }
  mOrientationIsHeld = !(free[3 * n] && free[3 * n + 1] && free[3 * n + 2] && free[3 * n + 3]);
  ChooseMovedSides(held);
  mHeldAtomsClock.Tick();
}

void Molecule::UpdateHeldAtomsIfStale() {
  // Adding or removing an atom changes the parameter list too.
  if (mHeldAtomsClock > GetParListClock() && mHeldAtomsClock > mRotorGroupsClock && mHeldAtomsClock > mFlipGroupsClock)
    return;
  UpdateHeldAtoms();
}

void Molecule::RandomOrientationMove(float amplitude) {
  const float r1 = RandomInt(), r2 = RandomInt(), r3 = RandomInt(), r4 = RandomInt();
  // At amplitude 1 and a factor of 32767 the angle is 2 pi / 100, 3.6 degrees. It is doubled to
  // 7.2 degrees when the model is not the automatic one.
  float angle = amplitude * (2 * r4 - kRandomMax) * kOrientationStep;
  if (mFlexibilityOption.GetChoice() != 0) angle *= 2;
  mOrientation *= Quaternion::RotationQuaternion(angle, r3, r2, r1);
  mOrientation.Normalize();
  mOrientationClock.Tick();
}

// Runs a short Metropolis search within one move: each trial starts from the stored conformation,
// changes torsions, perhaps a flip, and the coordinates, and is kept or undone by its restraint
// cost.
void Molecule::AutomaticConformationMove(float amplitude) {
  // Groups built before an atom was removed hold stale indices: unused
  // until the next rebuild.
  const bool rotorsCurrent = mRotorGroupsClock > mAtomListClock;
  const bool flipsCurrent = mFlipGroupsClock > mAtomListClock;
  // Each group has about an even chance of being turned in a trial, so successive trials combine
  // different torsions.
  auto torsions = [&](const std::list<RotorGroup>& groups) {
    for (const RotorGroup& group : groups)
      if (RandomInt() % 2 == 1)
        TurnRotorGroup(group, static_cast<float>(amplitude * (2.0 * RandomInt() - kRandomMax) * kAutomaticTorsionStep));
  };
  StoreMinimizationSet();
  // Stays the reference for every trial, since a rejected one is put back to the conformation
  // stored just above.
  const float costBefore = EvalLogLikelihood();
  for (int trial = 1;; ++trial) {
    ResetRandomMoveFlag();
    if (rotorsCurrent) {
      torsions(mRotorGroupsAroundBond);
      torsions(mRotorGroupsSingleChain);
    }
    FlipGroup* flip = nullptr;
    // About one trial in twenty attempts a flip. The test for an empty list also protects the
    // modulo below from a zero divisor.
    if (RandomInt() % 20 == 0 && flipsCurrent && !mFlipGroups.empty()) {
      auto pos = mFlipGroups.begin();
      std::advance(pos, RandomInt() % static_cast<long>(mFlipGroups.size()));
      // The pointer is set only if the flip was carried out, so that an accepted trial credits the
      // right group and no other.
      if (FlipForMove(*pos)) flip = &*pos;
    }
    // Uses a fixed amplitude of 0.2 rather than the caller's, which scales the torsions alone.
    RefinableObj::RandomMove(0.2f, gParTypeConformation);
    mAtomCoordClock.Tick();
    ++mRandomConformChangeTrials;
    if (!mOrientationIsHeld) NormalizeOrientation();
    const float cost = EvalLogLikelihood();
    bool accept = cost < costBefore;
    // A cost rise is accepted with probability exp(-rise / temperature): a rise of 2 at
    // temperature 1 passes in about 13.5 % of cases. Adding 1 to the draw keeps the logarithm away
    // from zero.
    if (!accept)
      accept = std::log((RandomInt() + 1.0) / kRandomMax) <
               -(double(cost) - double(costBefore)) / double(mRandomConformChangeTemp);
    if (accept) {
      if (flip != nullptr) ++flip->mAcceptCount;
      break;
    }
    RestoreMinimizationSet();
    // Without this tick the next evaluation could return the cost of the trial just undone.
    mAtomCoordClock.Tick();
    // Trials count from 1, so the loop gives up after the 21st, with the stored conformation
    // already back in place.
    if (trial > 20) break;
  }
  ++mRandomConformChangeAccepted;
  AdjustRandomConformChangeTemp();
}

// The torsions are applied without a cost test. The set is stored after them, so undoing a costly
// flip keeps the new torsions.
void Molecule::UserTorsionMove(float amplitude) {
  if (mRotorGroupsClock > mAtomListClock)
    for (const RotorGroup& group : mRotorGroupsAroundBond)
      TurnRotorGroup(group, static_cast<float>(amplitude * (2.0 * RandomInt() - kRandomMax) * kUserTorsionStep));
  if (RandomInt() % 20 != 0 || !(mFlipGroupsClock > mAtomListClock) || mFlipGroups.empty()) return;
  StoreMinimizationSet();
  const float costBefore = EvalLogLikelihood();
  auto pos = mFlipGroups.begin();
  std::advance(pos, RandomInt() % static_cast<long>(mFlipGroups.size()));
  if (FlipForMove(*pos) && EvalLogLikelihood() - costBefore > kMaxFlipCost) RestoreMinimizationSet();
}

// Subtracts the mean position: atoms at x = 1 and x = 3 go to -1 and 1. The mean is complete
// before any atom is shifted, and an empty list returns before the division.
void Molecule::RecentreAtoms() {
  if (mAtomList.empty()) return;
  float x = 0, y = 0, z = 0;
  for (const MolAtom* atom : mAtomList) {
    x += atom->GetX();
    y += atom->GetY();
    z += atom->GetZ();
  }
  const float n = static_cast<float>(mAtomList.size());
  x /= n;
  y /= n;
  z /= n;
  // Only the frame moves: the components are relative to the atoms' centre.
  for (MolAtom* atom : mAtomList) {
    atom->X() -= x;
    atom->Y() -= y;
    atom->Z() -= z;
  }
}

void Molecule::NormalizeOrientation() {
  const Quaternion before = mOrientation;
  mOrientation.Normalize();
  // Ticks only on a real change, so that normalising a unit quaternion does not make
  // orientation-dependent results look out of date.
  if (before.Q0() != mOrientation.Q0() || before.Q1() != mOrientation.Q1() || before.Q2() != mOrientation.Q2() ||
      before.Q3() != mOrientation.Q3())
    mOrientationClock.Tick();
}

// -------------------------------------------------- temperature adjustment

void Molecule::SetRandomConformChangeStatistics(unsigned long trials, unsigned long accepted, float temperature) {
  mRandomConformChangeTrials = trials;
  mRandomConformChangeAccepted = accepted;
  mRandomConformChangeTemp = temperature;
}

// Steers the temperature by the ratio of the two counters. The tests build on each other: a ratio
// of 0.1 multiplies by 2 and then by 1.3, 2.6 in all, while 0.95 multiplies by 0.769 and then by
// 0.5. Between 0.65 and 0.75 nothing changes.
void Molecule::AdjustRandomConformChangeTemp() {
  if (mRandomConformChangeTrials < kTrialsPerAdjustment) return;
  ConsoleText out;  // the temperature changes and restraint reports, written together
  const double ratio = double(mRandomConformChangeAccepted) / double(mRandomConformChangeTrials);
  float& temperature = mRandomConformChangeTemp;
  auto printTemperature = [&temperature, &out] { out << "mRandomConformChangeTemp=" << temperature << '\n'; };
  if (ratio < 0.2) {
    printTemperature();
    PrintRestraintReport(out);
    temperature = static_cast<float>(temperature * 2.0);
  }
  if (ratio < 0.65) {
    printTemperature();
    PrintRestraintReport(out);
    temperature = static_cast<float>(temperature * 1.3);
  }
  // Checked once for both reductions, so the result may end below 0.1: 0.11 at a ratio of 0.95
  // becomes about 0.042. The factor 0.769 is 1 / 1.3 and reverses one heating step.
  if (temperature > 0.1) {
    if (ratio > 0.75) {
      PrintRestraintReport(out);
      temperature = static_cast<float>(temperature * 0.7692307692307692);
      printTemperature();
    }
    if (ratio > 0.9) {
      PrintRestraintReport(out);
      temperature = static_cast<float>(temperature * 0.5);
      printTemperature();
    }
  }
  // Both counters restart together, so the next ratio reflects only trials made at the new
  // temperature.
  mRandomConformChangeTrials = 0;
  mRandomConformChangeAccepted = 0;
}

// ------------------------------------------------------ self-optimisation

void Molecule::OptimizeConformation(long nbTrial, float stopCost) {
  // Only the conformation is optimised: every other free parameter (position,
  // occupancy, orientation) is held fixed for the run, which also keeps the
  // orientation a unit quaternion.
  const float position[3] = {mXYZ(0), mXYZ(1), mXYZ(2)};
  const float occupancy = mOccupancy;
  const Quaternion orientation = mOrientation;
  // Lists just the parameters fixed here, so those that were fixed beforehand stay fixed when the
  // run ends.
  std::vector<RefinablePar*> held;
  for (long i = 0; i < GetParCount(); ++i) {
    RefinablePar& par = GetPar(i);
    if (!par.IsFixed() && !par.GetType()->IsInBranchOf(gParTypeConformation)) {
      par.SetFixed(true);
      held.push_back(&par);
    }
  }
  // Undone on every way out, an exception from the run included.
  struct RunEnd {
    // Refers to locals of the function, all declared before it and therefore destroyed after it.
    Molecule& m;
    const std::vector<RefinablePar*>& held;
    const float* position;
    float occupancy;
    const Quaternion& orientation;
    ~RunEnd() {
      for (RefinablePar* par : held) par->SetFixed(false);
      m.mOptimizingOwnConformation = false;
      m.mXYZ(0) = position[0];
      m.mXYZ(1) = position[1];
      m.mXYZ(2) = position[2];
      m.mOccupancy = occupancy;
      m.mOrientation = orientation;
      m.mOrientation.Normalize();
      m.mOrientationClock.Tick();
      m.mConfigurationChangeClock.Tick();
      // With the group clocks reset, the moves ignore the present rotor and flip groups until
      // these are rebuilt.
      m.mFlipGroupsClock.Reset();
      m.mRotorGroupsClock.Reset();
      m.mHeldAtomsClock.Reset();  // found with the position and orientation held for the run
      m.BuildFreeParIndex();
    }
  } runEnd{*this, held, position, occupancy, orientation};

  // Declared after runEnd and so destroyed first, before the parameters are freed again.
  MonteCarloObj optimizer(true);
  optimizer.AddRefinedObject(*this);
  optimizer.SetParallelTempering(MonteCarloObj::kExponential, 10000, 1, MonteCarloObj::kExponential, 10, 0.1f);
  long trials = nbTrial;
  // Has to be set before the run: it switches RandomMove to the plain base move and keeps
  // EnterOptimization and RandomizeParameters from starting a self-optimisation inside this one.
  mOptimizingOwnConformation = true;
  optimizer.RunOptimization(trials, false, stopCost, -1);
}

} // namespace Marvane
