// The rotor groups and flip groups of a molecule, derived from its bonds,
// and the rigid rotations and flips of atom sets that the moves make.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "molecule/Molecule.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"

namespace Marvane {

namespace {

// Lives as long as the program, so Neighbours can return a reference for an atom without bonds as
// well.
const std::set<unsigned long> kNoNeighbours;

const std::set<unsigned long>& Neighbours(const Molecule::ConnectivityTable& table, unsigned long i) {
  const auto pos = table.find(i);
  return pos == table.end() ? kNoNeighbours : pos->second;
}

// The atom names of set, each followed by two blanks.
std::string AtomNames(const std::vector<MolAtom*>& atoms, const std::set<unsigned long>& set) {
  std::string text;
  for (unsigned long i : set) text += atoms[i]->GetName() + "  ";
  return text;
}

// "A1-A2 : " and the names of the moved atoms.
std::string GroupText(const std::vector<MolAtom*>& atoms, const Molecule::RotorGroup& group) {
  return group.mAxisAtom1->GetName() + "-" + group.mAxisAtom2->GetName() + " : " +
         AtomNames(atoms, group.mMovedAtoms);
}

// The direction of the axis is ignored: turning about A-B by an angle equals turning about B-A by
// its negative, so both groups offer the same moves.
bool SameGroup(const Molecule::RotorGroup& a, const Molecule::RotorGroup& b) {
  const bool sameAxis = (a.mAxisAtom1 == b.mAxisAtom1 && a.mAxisAtom2 == b.mAxisAtom2) ||
                        (a.mAxisAtom1 == b.mAxisAtom2 && a.mAxisAtom2 == b.mAxisAtom1);
  return sameAxis && a.mMovedAtoms == b.mMovedAtoms;
}

// Plane and axis geometry is worked out in double here, while the rotations themselves take float.
struct Vec3 {
  double x, y, z;
};
Vec3 Minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Position(const MolAtom& atom) { return {atom.GetX(), atom.GetY(), atom.GetZ()}; }

// v scaled to unit length; false (v unchanged) when it is shorter than
// minLength and has no usable direction.
bool MakeUnit(Vec3& v, double minLength) {
  const double n = std::sqrt(Dot(v, v));
  // Written as a negated comparison so that a length that is not a number is rejected as well.
  if (!(n >= minLength)) return false;
  v = {v.x / n, v.y / n, v.z / n};
  return true;
}

// Coincident atoms (Angstrom) and collinear bonds (sine of their angle).
constexpr double kMinDistance = 1e-6;
constexpr double kMinSine = 1e-4;

} // namespace

// Adds to group the atoms that can be reached from index over bonds. Atoms already in group act as
// walls, so callers put the axis or centre atoms in first to keep the walk on one side. With the
// chain 0-1-2-3, group {1} and index 2, the result is {1, 2, 3}. The atom stop is added but not
// passed. If index is already in group, nothing happens.
void CollectBondedAtoms(unsigned long index, const Molecule::ConnectivityTable& table,
                        std::set<unsigned long>& group, unsigned long stop) {
  // An explicit stack: the set is the same whatever the visiting order, and
  // a long chain cannot exhaust the thread's stack.
  std::vector<unsigned long> pending{index};
  while (!pending.empty()) {
    const unsigned long i = pending.back();
    pending.pop_back();
    // The set doubles as the record of visited atoms, which is what ends the walk in a ring.
    if (!group.insert(i).second || i == stop) continue;
    for (unsigned long n : Neighbours(table, i)) pending.push_back(n);
  }
}

// ----------------------------------------------------------------- rotor groups

void Molecule::UpdateRotorGroups() {
  // The groups also depend on the flexibility model.
  if (mRotorGroupsClock > mBondListClock && mRotorGroupsClock > mAtomListClock &&
      mRotorGroupsClock > mBondAngleListClock && mRotorGroupsClock > mDihedralAngleListClock &&
      mRotorGroupsClock > mFlexibilityOption.GetClock())
    return;
  // Has to come before the groups are built, since they are all walks over mBondGraph. The three
  // lists are then refilled from nothing.
  UpdateConnectivityTable();
  mRotorGroupsAroundBond.clear();
  mRotorGroupsSingleChain.clear();
  mRotorGroupsInternal.clear();
  const unsigned long n = mAtomList.size();
  // Turning one part or turning the remainder the other way gives the same shape, so only the
  // smaller part is worth keeping. For 9 or 10 atoms half is 5, and at most 4 moved atoms are
  // accepted.
  const unsigned long half = (n + 1) / 2;
  const long model = mFlexibilityOption.GetChoice();
  auto tooBigOrEmpty = [half](const RotorGroup& group) {
    return group.mMovedAtoms.empty() || group.mMovedAtoms.size() >= half;
  };

  // Torsions about bonds: each side of each bond, and each branch of a side.
  for (const MolBond* bond : mBondList) {
    // Under model 0 any bond may be tried; under the others only bonds already flagged as free
    // torsions are.
    if (model != 0 && !bond->IsFreeTorsion()) continue;
    const long i1 = GetAtomIndex(bond->GetAtom1()), i2 = GetAtomIndex(bond->GetAtom2());
    if (i1 < 0 || i2 < 0) continue;
    for (int side = 0; side < 2; ++side) {
      // Atom a is the end whose branches are turned in this pass, and other is the far end, which
      // is not a branch.
      const unsigned long a = side == 0 ? i1 : i2, other = side == 0 ? i2 : i1;
      mRotorGroupsAroundBond.emplace_back(bond->GetAtom1(), bond->GetAtom2());
      RotorGroup& aroundBond = mRotorGroupsAroundBond.back();
      // Both axis atoms go in first so that the walks cannot cross the bond. They are erased again
      // before the size test, because an axis atom does not move and must not count.
      aroundBond.mMovedAtoms = {static_cast<unsigned long>(i1), static_cast<unsigned long>(i2)};
      const std::set<unsigned long>& neighbours = Neighbours(mBondGraph, a);
      for (unsigned long k : neighbours) {
        if (k == other) continue;
        CollectBondedAtoms(k, mBondGraph, aroundBond.mMovedAtoms);
        // With two neighbours or fewer, a has just one branch, and its single chain would equal
        // the group around the bond.
        if (neighbours.size() <= 2) continue;
        mRotorGroupsSingleChain.emplace_back(bond->GetAtom1(), bond->GetAtom2());
        RotorGroup& singleChain = mRotorGroupsSingleChain.back();
        singleChain.mMovedAtoms = {static_cast<unsigned long>(i1), static_cast<unsigned long>(i2)};
        CollectBondedAtoms(k, mBondGraph, singleChain.mMovedAtoms);
        singleChain.mMovedAtoms.erase(i1);
        singleChain.mMovedAtoms.erase(i2);
        // The group is built in place at the end of the list and dropped again if it fails the
        // test, so singleChain must not be used after this line.
        if (tooBigOrEmpty(singleChain)) mRotorGroupsSingleChain.pop_back();
      }
      aroundBond.mMovedAtoms.erase(i1);
      aroundBond.mMovedAtoms.erase(i2);
      if (tooBigOrEmpty(aroundBond)) mRotorGroupsAroundBond.pop_back();
    }
  }

  // Internal groups: the chain from i through its neighbour k to j, turned
  // about the line i-j. Sizes count i and j; the search gives up as soon as
  // the chain reaches half of the atoms, and builds a set only for a keeper.
  if (model == 0) {
    // stamp[x] == currentStamp means that atom x was reached in the current search. A new number
    // for each search saves clearing the array each time.
    std::vector<unsigned long> stamp(n, 0), pending;
    pending.reserve(n);
    unsigned long currentStamp = 0;
    for (unsigned long i = 0; i < n; ++i)
      for (unsigned long j = i + 1; j < n; ++j)
        for (unsigned long k : Neighbours(mBondGraph, i)) {
          if (k == j) continue;
          ++currentStamp;
          stamp[i] = currentStamp;
          unsigned long count = 1;
          bool reachesJ = false;
          // Replaces the contents as well, since a search that gave up early leaves atoms waiting.
          pending.assign(1, k);
          while (!pending.empty() && count < half) {
            const unsigned long x = pending.back();
            pending.pop_back();
            if (stamp[x] == currentStamp) continue;
            stamp[x] = currentStamp;
            ++count;
            // j counts but is not passed, so the chain stays between the two axis atoms, together
            // with any side branches it carries.
            if (x == j) {
              reachesJ = true;
              continue;
            }
            for (unsigned long y : Neighbours(mBondGraph, x)) pending.push_back(y);
          }
          // A count of 2 would be i and j alone, with nothing to turn. With 12 atoms half is 6: a
          // chain i-k-x-j counts 4 and is kept, moving k and x.
          if (!reachesJ || count < 3 || count >= half) continue;
          mRotorGroupsInternal.emplace_back(*mAtomList[i], *mAtomList[j]);
          for (unsigned long x = 0; x < n; ++x)
            if (stamp[x] == currentStamp && x != i && x != j) mRotorGroupsInternal.back().mMovedAtoms.insert(x);
        }
  }

  // Identical groups: the first of each family survives.
  std::list<RotorGroup>* lists[3] = {&mRotorGroupsAroundBond, &mRotorGroupsSingleChain, &mRotorGroupsInternal};
  // Each group is compared with its own list and the later ones, so a group around a bond wins
  // over an equal single chain, and both win over an internal group. This order matters to
  // RewriteFreeTorsionFlags, which reads only the first list. Erasing from a std::list leaves the
  // iterator first valid.
  for (int firstList = 0; firstList < 3; ++firstList)
    for (auto first = lists[firstList]->begin(); first != lists[firstList]->end(); ++first)
      for (int secondList = firstList; secondList < 3; ++secondList)
        for (auto second = lists[secondList]->begin(); second != lists[secondList]->end();) {
          if (&*second == &*first || !SameGroup(*first, *second)) {
            ++second;
            continue;
          }
          ConsoleText() << "Identical groups:" << '\n'
                        << "    G1:" << GroupText(mAtomList, *first) << '\n'
                        << "    G2:" << GroupText(mAtomList, *second) << '\n';
          second = lists[secondList]->erase(second);
        }

  // The flags are rewritten from the groups that survive the test, so the order is fixed. The
  // clock ticks last, to be later than the changes made during the rebuild itself.
  TestFreeTorsions();
  RewriteFreeTorsionFlags();
  mRotorGroupsClock.Tick();
}

// Turns each group through 0 to 175 degrees in steps of 5 and sums how far the log(likelihood)
// moves from its starting value. Groups that disturb the restraints too much are erased. The
// conformation is saved first and is back in place on return.
void Molecule::TestFreeTorsions() {
  StoreMinimizationSet();
  const float costBefore = EvalLogLikelihood();
  std::list<RotorGroup>* lists[3] = {&mRotorGroupsAroundBond, &mRotorGroupsSingleChain, &mRotorGroupsInternal};
  const char* labels[3] = {"Rotation Group around bond :", "Rotation Group (single chain) around bond :",
                           "Rotation Group (internal) between :"};
  for (int listIndex = 0; listIndex < 3; ++listIndex)
    for (auto group = lists[listIndex]->begin(); group != lists[listIndex]->end();) {
      double sum = 0;
      for (int k = 0; k < 36; ++k) {
        RotateAtomSet(*group->mAxisAtom1, *group->mAxisAtom2, group->mMovedAtoms, static_cast<float>(k * M_PI / 36));
        sum += std::fabs(EvalLogLikelihood() - costBefore);
        // Each angle must start from the saved conformation, or the turns would add up.
        RestoreMinimizationSet();
      }
      ConsoleText out;
      out << labels[listIndex] << GroupText(mAtomList, *group) << "   <d(LLK)>=" << sum / 36;
      // The limit is on the sum, not on the printed mean: a sum of 5000 passes, which is a mean of
      // about 139. A sum that is not a number fails the comparison, and the group is dropped.
      if (0.02 * sum <= 100) {
        out << " -> free torsion" << '\n';
        ++group;
      } else {
        out << " -> NOT a free torsion" << '\n';
        group = lists[listIndex]->erase(group);
      }
    }
}

// A bond is flagged exactly when at least one group around it survived. Single chains and internal
// groups do not set the flag.
void Molecule::RewriteFreeTorsionFlags() {
  // Remembered by position in mBondList, which does not change in this method, so before[i] still
  // belongs to bond i below.
  std::vector<bool> before;
  for (const MolBond* bond : mBondList) before.push_back(bond->IsFreeTorsion());
  for (MolBond* bond : mBondList) bond->SetFreeTorsion(false);
  for (const RotorGroup& group : mRotorGroupsAroundBond) {
    const auto bond = FindBond(*group.mAxisAtom1, *group.mAxisAtom2);
    if (bond != mBondList.end()) (*bond)->SetFreeTorsion(true);
  }
  // Under the two other models the flags were the user's choice.
  if (mFlexibilityOption.GetChoice() == 0) return;
  for (size_t i = 0; i < mBondList.size(); ++i)
    if (before[i] && !mBondList[i]->IsFreeTorsion())
      WriteToConsole("Free torsion of bond " + mBondList[i]->GetName() + " cleared: it keeps no free torsion group\n");
}

// ------------------------------------------------------------------ flip groups

void Molecule::UpdateFlipGroups() {
  // Comes before the clock test because that test reads the graph's own clock.
  UpdateConnectivityTable();
  if (mFlipGroupsClock > mBondGraphClock && mFlipGroupsClock > mFlexibilityOption.GetClock()) return;
  mFlipGroups.clear();
  const unsigned long n = mAtomList.size();
  const bool mirror = mFlexibilityOption.GetChoice() == 0;
  for (unsigned long i = 0; i < n; ++i) {
    const std::set<unsigned long>& neighbours = Neighbours(mBondGraph, i);
    // Two neighbours serve as references, so a third is needed: one to be mirrored, or one to stay
    // behind when the references are exchanged.
    if (neighbours.size() <= 2) continue;
    // Starting q after p takes each pair once: three neighbours give 3 flip groups to consider,
    // four give 6.
    for (auto p = neighbours.begin(); p != neighbours.end(); ++p)
      for (auto q = std::next(p); q != neighbours.end(); ++q) {
        mFlipGroups.emplace_back(*mAtomList[i], *mAtomList[*p], *mAtomList[*q]);
        FlipGroup& flip = mFlipGroups.back();
        if (mirror) {
          bool cyclic = false;
          unsigned long total = 0;
          for (unsigned long m : neighbours) {
            if (m == *p || m == *q) continue;
            // The centre is the wall that keeps a branch from running into the others through it.
            // A branch that still reaches a reference is joined to it by a ring and cannot be
            // mirrored alone.
            std::set<unsigned long> branch{i};
            CollectBondedAtoms(m, mBondGraph, branch);
            branch.erase(i);
            if (branch.count(*p) != 0 || branch.count(*q) != 0) cyclic = true;
            total += branch.size();
            flip.mMovedGroups.emplace_back(mAtomList[m], std::move(branch));
          }
          // Here exactly half of the atoms is still accepted, unlike for rotor groups: with 10
          // atoms a total of 5 stays and 6 goes.
          if (n < 2 * total || cyclic) mFlipGroups.pop_back();
        } else {
          std::set<unsigned long> branches{i};
          CollectBondedAtoms(*p, mBondGraph, branches);
          CollectBondedAtoms(*q, mBondGraph, branches);
          branches.erase(i);
          const unsigned long size = branches.size();
          // The centre atom as first marks a half turn of both reference branches together. In a
          // mirror group first is the neighbour that heads each branch. ApplyFlip and
          // ChooseMovedSides tell the two kinds apart by this alone.
          flip.mMovedGroups.emplace_back(mAtomList[i], std::move(branches));
          if (n < 2 * size) mFlipGroups.pop_back();
        }
      }
  }
  for (const FlipGroup& flip : mFlipGroups) {
    ConsoleText out;
    if (flip.mMovedGroups.front().first == flip.mCentreAtom) {
      out << "Flip group from atom " << flip.mCentreAtom->GetName() << ",exchanging bonds with "
          << flip.mRefAtom1->GetName() << " and " << flip.mRefAtom2->GetName()
          << ", resulting in a 180\xb0 rotation of atoms " << AtomNames(mAtomList, flip.mMovedGroups.front().second);
    } else {
      out << "Flip group with respect to: " << flip.mRefAtom1->GetName() << "-" << flip.mCentreAtom->GetName() << "-"
          << flip.mRefAtom2->GetName() << " : ";
      for (const auto& pair : flip.mMovedGroups)
        out << "    -" << pair.first->GetName() << ":" << AtomNames(mAtomList, pair.second);
    }
    out << '\n';
  }
  mFlipGroupsClock.Tick();
}

// ---------------------------------------------------------- rotations and flips

void Molecule::RotateAtomSet(const MolAtom& first, const MolAtom& second, const std::set<unsigned long>& set,
                             float angle) {
  RotateAtomSet(first, second.GetX() - first.GetX(), second.GetY() - first.GetY(), second.GetZ() - first.GetZ(), set,
                angle);
}

void Molecule::RotateAtomSet(const MolAtom& centre, float vx, float vy, float vz, const std::set<unsigned long>& set,
                             float angle) {
  // An axis this short has no usable direction. Nothing moves and no clock ticks, which also
  // covers two coincident axis atoms.
  if (std::fabs(double(vx)) + std::fabs(double(vy)) + std::fabs(double(vz)) < 1e-6) return;
  const Quaternion rotation = Quaternion::RotationQuaternion(angle, vx, vy, vz);
  // The centre may be in the set: read it before anything moves.
  const float cx = centre.GetX(), cy = centre.GetY(), cz = centre.GetZ();
  const unsigned long n = mAtomList.size();
  for (unsigned long i : set) {
    // A group built before an atom was removed may hold an index past the end of the list.
    if (i >= n) continue;
    MolAtom& atom = *mAtomList[i];
    float x = atom.X() - cx, y = atom.Y() - cy, z = atom.Z() - cz;
    rotation.RotateVector(x, y, z);
    atom.X() = x + cx;
    atom.Y() = y + cy;
    atom.Z() = z + cz;
  }
  mAtomCoordClock.Tick();
  mConfigurationChangeClock.Tick();
}

// The axis runs from the midpoint of the two references through the centre. With the centre at the
// origin and references at (1, 1, 0) and (-1, 1, 0), the half turn swaps the two. They trade
// places exactly only if both bonds are equally long. If the centre lies on the midpoint the axis
// vanishes and RotateAtomSet does nothing.
void Molecule::TurnAboutBisector(const FlipGroup& group, const std::set<unsigned long>& atoms) {
  const Vec3 p1 = Position(*group.mRefAtom1), p2 = Position(*group.mRefAtom2);
  const Vec3 axis = Minus(Position(*group.mCentreAtom), {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2});
  RotateAtomSet(*group.mCentreAtom, float(axis.x), float(axis.y), float(axis.z), atoms, float(M_PI));
}

void Molecule::ApplyFlip(const FlipGroup& group) {
  if (group.mMovedGroups.empty()) return;
  const MolAtom& centre = *group.mCentreAtom;
  const Vec3 centrePoint = Position(centre), p1 = Position(*group.mRefAtom1), p2 = Position(*group.mRefAtom2);
  const Vec3 middle = {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2};
  // Marked by UpdateFlipGroups as the exchange of the two reference branches.
  if (group.mMovedGroups.back().first == group.mCentreAtom) {
    TurnAboutBisector(group, group.mMovedGroups.back().second);
    return;
  }
  // Mirror through the plane of the centre and the two references. Without
  // two distinct, non-collinear reference bonds there is no such plane.
  Vec3 e1 = Minus(p1, centrePoint), e2 = Minus(p2, centrePoint), u = Minus(p2, p1), b = Minus(centrePoint, middle);
  if (!MakeUnit(e1, kMinDistance) || !MakeUnit(e2, kMinDistance) || !MakeUnit(u, kMinDistance) ||
      !MakeUnit(b, kMinDistance))
    return;
  if (std::fabs(Dot(e1, e2)) <= 0.05) return;
  Vec3 normal = Cross(e1, e2);
  if (!MakeUnit(normal, kMinSine)) return;
  // Each branch turns rigidly about the line through the centre parallel to u, by the angle that
  // takes its first atom to its mirror image. The rest of the branch follows, so it keeps its own
  // handedness and bond lengths.
  for (const auto& pair : group.mMovedGroups) {
    Vec3 d = Minus(Position(*pair.first), centrePoint);
    if (!MakeUnit(d, kMinDistance)) continue;  // on the centre: its own mirror image
    const double alongAxis = Dot(u, d);
    // Length of the part of d at right angles to the axis. Rounding can make alongAxis slightly
    // larger than 1, and max keeps the root real.
    const double off = std::sqrt(std::max(0.0, 1 - alongAxis * alongAxis));
    // An atom on the axis u lies in the plane: it is its own mirror image.
    const double s = off < 1e-9 ? 0 : -Dot(normal, d) / off;
    // Beyond 1 in size, asin would return no number, so rounding excess is cut off here.
    double phi = s >= 1 ? M_PI / 2 : (s <= -1 ? -M_PI / 2 : std::asin(s));
    // asin covers only the side of the axis that b points to. With u = (1, 0, 0), b = (0, 1, 0),
    // normal = (0, 0, 1) and d = (0, 0.8, 0.6), s is -0.6 and the turn 2 * phi is -73.7 degrees,
    // giving (0, 0.8, -0.6). For d = (0, -0.8, 0.6) the correction makes it 433.7, the same as
    // +73.7, giving (0, -0.8, -0.6).
    if (Dot(b, d) < 0) phi = M_PI - phi;
    RotateAtomSet(centre, float(u.x), float(u.y), float(u.z), pair.second, float(2 * phi));
  }
}

// ------------------------------------------------------- held atoms and moves

void Molecule::ChooseMovedSides(const std::vector<bool>& held) {
  const unsigned long n = mAtomList.size();
  // Groups built before an atom was removed may name atoms beyond the list:
  // those are not moved anyway.
  auto holdsAny = [&](const std::set<unsigned long>& atoms) {
    return std::any_of(atoms.begin(), atoms.end(), [&](unsigned long i) { return i < n && held[i]; });
  };
  // side and rest for a move of atoms that leaves the axis atoms where they are.
  auto choose = [&](MovedSide& side, std::set<unsigned long>& rest, const std::set<unsigned long>& atoms,
                    const MolAtom* axis1, const MolAtom* axis2) {
    rest.clear();
    side = MovedSide::Group;
    if (!holdsAny(atoms)) return;
    // The axis atoms are in neither set: they stay put in either case, so a held axis atom blocks
    // nothing.
    for (unsigned long i = 0; i < n; ++i)
      if (atoms.count(i) == 0 && mAtomList[i] != axis1 && mAtomList[i] != axis2) rest.insert(i);
    // With 10 atoms, axis 0 and 1, group {2, 3} and atom 3 held, the rest is {4, ..., 9} and is
    // turned instead. If atom 7 is held as well, both sides are blocked and the group makes no
    // move.
    side = !rest.empty() && !holdsAny(rest) ? MovedSide::Rest : MovedSide::None;
    if (side == MovedSide::None) rest.clear();
  };
  for (std::list<RotorGroup>* groups : {&mRotorGroupsAroundBond, &mRotorGroupsSingleChain, &mRotorGroupsInternal})
    for (RotorGroup& group : *groups)
      choose(group.mMovedSide, group.mRestAtoms, group.mMovedAtoms, group.mAxisAtom1, group.mAxisAtom2);
  for (FlipGroup& flip : mFlipGroups) {
    if (!flip.mMovedGroups.empty() && flip.mMovedGroups.back().first == flip.mCentreAtom) {
      // Only the centre is passed as an axis atom. The two references belong to the moved branches
      // and do move.
      choose(flip.mMovedSide, flip.mRestAtoms, flip.mMovedGroups.back().second, flip.mCentreAtom, nullptr);
      continue;
    }
    // A mirror turns each branch by its own angle: there is no single rest to turn instead.
    flip.mRestAtoms.clear();
    flip.mMovedSide = MovedSide::Group;
    for (const auto& pair : flip.mMovedGroups)
      if (holdsAny(pair.second)) flip.mMovedSide = MovedSide::None;
  }
}

// Turning the rest by -angle gives the same conformation as turning the group by angle; the two
// results differ only in the place and orientation of the whole molecule. A blocked group is left
// alone without notice.
void Molecule::TurnRotorGroup(const RotorGroup& group, float angle) {
  switch (group.mMovedSide) {
    case MovedSide::Group: RotateAtomSet(*group.mAxisAtom1, *group.mAxisAtom2, group.mMovedAtoms, angle); break;
    case MovedSide::Rest: RotateAtomSet(*group.mAxisAtom1, *group.mAxisAtom2, group.mRestAtoms, -angle); break;
    case MovedSide::None: break;
  }
}

// The result tells whether the held atoms allow the flip, not whether the geometry let ApplyFlip
// move anything.
bool Molecule::FlipForMove(const FlipGroup& group) {
  switch (group.mMovedSide) {
    case MovedSide::Group: ApplyFlip(group); return true;
    // ChooseMovedSides picks Rest only for the exchange kind. A half turn is its own reverse, so
    // no sign changes here, unlike in TurnRotorGroup.
    case MovedSide::Rest: TurnAboutBisector(group, group.mRestAtoms); return true;
    case MovedSide::None: break;
  }
  return false;
}

} // namespace Marvane
