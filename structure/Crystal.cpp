/*
 * Owns a crystal's scatterers and scattering powers and merges the scatterers' components into one
 * list. Objects are handed over as raw pointers; adding or removing one also links or unlinks it
 * as client and sub-object. Clocks decide what is recomputed: GetScatteringComponentList() merges
 * again when something it depends on has a later clock than the last merge, and the distance
 * table, occupancy correction and anti-bump cost follow from there. A power has to outlive the
 * scatterers that use it, which fixes the order of removal and destruction.
 */
#include "structure/Crystal.h"

#include <iostream>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"

namespace Marvane {

ObjRegistry<Crystal> gCrystalList MARVANE_INIT_CLASS_REGISTRIES("List of all Crystals", RegistryGuard::Locked);

namespace {
// One option name and choice list for every crystal.
const std::string kUseOccupancyCorrectionName = "Use Dynamical Occupancy Correction";
const std::string kDisplayEnantiomerName = "Display Enantiomer";
// The order matters: a choice is an index into this array, and
// IsUsingDynamicalOccupancyCorrection() and IsDisplayingEnantiomer() test for 1, which must stay
// "Yes".
const std::string kNoYesChoices[2] = {"No", "Yes"};
} // namespace

Crystal::Crystal()
    : mScattererRegistry("List of Crystal Scatterers"),
      mScatteringPowerRegistry("List of Crystal ScatteringPowers") {
  InitOptions();
  // The angles are about 95.7, 101.5 and 107.2 degrees, so a default crystal is oblique and takes
  // the lattice-step path of the distance table.
  Init(10, 11, 12, float(M_PI / 2 + 0.1), float(M_PI / 2 + 0.2), float(M_PI / 2 + 0.3), "P1", "");
  LinkClocks();
}

Crystal::Crystal(float a, float b, float c, const std::string& spaceGroupSymbol)
    : mScattererRegistry("List of Crystal Scatterers"),
      mScatteringPowerRegistry("List of Crystal ScatteringPowers") {
  const float right = float(M_PI / 2);
  Init(a, b, c, right, right, right, spaceGroupSymbol, "");
  InitOptions();
  LinkClocks();
}

Crystal::Crystal(float a, float b, float c, float alpha, float beta, float gamma,
                 const std::string& spaceGroupSymbol)
    : mScattererRegistry("List of Crystal Scatterers"),
      mScatteringPowerRegistry("List of Crystal ScatteringPowers") {
  Init(a, b, c, alpha, beta, gamma, spaceGroupSymbol, "");
  InitOptions();
  LinkClocks();
}

// Each constructor calls this last, so the cell and the options are set before the crystal appears
// in the global registries.
void Crystal::LinkClocks() {
  gCrystalList.Add(this);
  gGlobalTopRefinableObjRegistry.Add(this);
  // With the registries' list clocks as children, adding or removing an entry also shows in the
  // crystal's master clock.
  GetMasterClock().AddChild(mScattererRegistry.GetListClock());
  GetMasterClock().AddChild(mScatteringPowerRegistry.GetListClock());
}

// Each child is unlinked from the crystal before it is deleted. Scatterers go first because they
// still refer to the powers.
Crystal::~Crystal() {
  for (Scatterer* s : mScattererRegistry) {
    RemoveSubObject(*s);
    s->RemoveClient(*this);
  }
  mScattererRegistry.DestroyAll();
  for (ScatteringPower* p : mScatteringPowerRegistry) {
    RemoveSubObject(*p);
    p->RemoveClient(*this);
  }
  mScatteringPowerRegistry.DestroyAll();
  gCrystalList.Remove(this);
  gGlobalTopRefinableObjRegistry.Remove(this);
}

const std::string& Crystal::GetClassName() const {
  static const std::string name("Crystal");
  return name;
}

// ---------------------------------------------------------------- scatterers

void Crystal::AddScatterer(Scatterer* s) {
  // Checked before anything is registered, so a refused call leaves the crystal unchanged.
  if (s == nullptr) throw MarvaneException("Crystal::AddScatterer(): no scatterer given to crystal " + GetName());
  mScattererRegistry.Add(s);
  s->AddClient(*this);
  AddSubObject(*s);
  s->SetCrystal(this);
  // Makes the merged list out of date; the next GetScatteringComponentList() includes the new
  // components.
  mScattererListClock.Tick();
}

// s must be a heap object held by this crystal, since it is deleted here; a null pointer is
// ignored. The caller's pointer is invalid afterwards.
void Crystal::RemoveScatterer(Scatterer* s) {
  if (s == nullptr) return;
  mScattererRegistry.Remove(s);
  s->RemoveClient(*this);
  RemoveSubObject(*s);
  delete s;
  mScattererListClock.Tick();
}

// ---------------------------------------------------------- scattering powers

void Crystal::AddScatteringPower(ScatteringPower* p) {
  if (p == nullptr)
    throw MarvaneException("Crystal::AddScatteringPower(): no scattering power given to crystal " + GetName());
  mScatteringPowerRegistry.Add(p);
  p->AddClient(*this);
  AddSubObject(*p);
  GetMasterClock().AddChild(p->GetMasterClock());
  // ComputeBumpMergeCost() compares its cached cost with this clock, so a change in any linked
  // power makes the cost be computed again.
  mMasterClockScatteringPower.AddChild(p->GetMasterClock());
}

void Crystal::RemoveScatteringPower(ScatteringPower* p) {
  if (p == nullptr) return;
  // The search for users comes before any change, so a refused removal leaves registry, pairs and
  // clocks as they were.
  for (const Scatterer* s : mScattererRegistry) {
    std::string user;
    if (s->UsesScatteringPower(*p, user))
      throw MarvaneException("Crystal::RemoveScatteringPower(): cannot remove the scattering power " +
                             p->GetName() + " from crystal " + GetName() + ": it is still used by " + user);
  }
  // The anti-bump pairs must not keep a pointer to the deleted power.
  const size_t pairCount = mAntiBumpPairs.size();
  // The remaining pairs keep their order, which counts: when two entries name the same ordered
  // pair of powers, ComputeBumpMergeCost() uses the later one.
  BumpMergeList kept;
  for (const auto& pair : mAntiBumpPairs)
    if (pair.first.first != p && pair.first.second != p) kept.push_back(pair);
  // The clock ticks only if a pair was dropped, so removing a power without pairs does not mark
  // the pair list as changed.
  if (kept.size() != pairCount) {
    mAntiBumpPairs.swap(kept);
    mAntiBumpPairClock.Tick();
  }
  mScatteringPowerRegistry.Remove(p);
  RemoveSubObject(*p);
  // Both links must be cut before the delete, because the child clock belongs to p.
  GetMasterClock().RemoveChild(p->GetMasterClock());
  mMasterClockScatteringPower.RemoveChild(p->GetMasterClock());
  delete p;
}

ScatteringPower& Crystal::GetScatteringPower(const std::string& name) { return mScatteringPowerRegistry.Get(name); }

const ScatteringPower& Crystal::GetScatteringPower(const std::string& name) const {
  return mScatteringPowerRegistry.Get(name);
}

// ---------------------------------------------------------------- components

bool Crystal::ComponentListNeedsRebuild() const {
  if (mScattererListClock > mComponentListClock) return true;
  // A change of the correction option must reach the structure factors too.
  if (mUseOccupancyCorrection.GetClock() > mComponentListClock) return true;
  // Scatterers kept in Cartesian frames (molecules, Z-matrices) give new
  // fractional components, and the occupancy correction new distances, when
  // the cell or the group changes.
  if (GetLatticeParClock() > mComponentListClock) return true;
  if (GetSpaceGroup().GetClock() > mComponentListClock) return true;
  for (const Scatterer* s : mScattererRegistry)
    if (s->GetClock() > mComponentListClock) return true;
  return false;
}

const ScatteringComponentList& Crystal::GetScatteringComponentList() const {
  if (!ComponentListNeedsRebuild()) return mComponentList;
  mComponentList.Reset();
  for (const Scatterer* s : mScattererRegistry) mComponentList += s->GetScatteringComponentList();
  // Must come before the correction: that calls ComputeDistanceTable(), which asks for this list
  // again and would recurse without end if it still looked out of date. The later clock also
  // forces a new distance table, and so new corrections for the fresh components.
  mComponentListClock.Tick();
  // Identical atoms closer than 1 Angstrom share occupancy, and up to 0.1 Angstrom they count as
  // fully merged. One such neighbour at distance 0 adds 1 and gives 1 / (1 + 1) = 0.5; at 0.55 it
  // adds 0.45 / 0.9 = 0.5 and gives about 0.67.
  if (IsUsingDynamicalOccupancyCorrection())
    ComputeDynamicalOccupancyCorrection(kOccupancyCorrectionMargin, 0.1f);
  else
    ResetDynamicalOccupancyCorrection();
  return mComponentList;
}

void Crystal::SetUseDynamicalOccupancyCorrection(int choice) {
  mUseOccupancyCorrection.SetChoice(choice);
  // ComputeDynamicalOccupancyCorrection() returns early while this clock is later than the
  // distance table's; the reset defeats that shortcut.
  mOccupancyCorrectionClock.Reset();
}

// --------------------------------------------------------------------- model

void Crystal::Init(float a, float b, float c, float alpha, float beta, float gamma,
                   const std::string& spaceGroupSymbol, const std::string& name) {
  UnitCell::Init(a, b, c, alpha, beta, gamma, spaceGroupSymbol, name);
  // Results obtained with the former cell or space group must not pass as current.
  mComponentListClock.Reset();
  mOccupancyCorrectionClock.Reset();
}

void Crystal::InitOptions() {
  mUseOccupancyCorrection.Init(2, &kUseOccupancyCorrectionName, kNoYesChoices);
  mUseOccupancyCorrection.SetChoice(1);
  AddOption(&mUseOccupancyCorrection);
  mDisplayEnantiomer.Init(2, &kDisplayEnantiomerName, kNoYesChoices);
  mDisplayEnantiomer.SetChoice(0);
  AddOption(&mDisplayEnantiomer);
}

GuiTwin* Crystal::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<Crystal>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

void Crystal::Print(std::ostream& os) const {
  StreamFormatGuard guard(os, false);
  UnitCell::Print(os);
  // Though Print() is const, this may rebuild the cached list, so the corrections printed below
  // are current.
  const ScatteringComponentList& list = GetScatteringComponentList();
  {
    StreamFormatGuard defaults(os);
    os << "List of scattering components (atoms): " << list.GetComponentCount() << std::endl;
  }
  // i runs on across scatterers because the merged list joins their lists in registry order. After
  // a scatterer with 2 components, the next one's k = 0 is i = 2. The corrections are read from
  // the merged list, the only place where they are computed.
  long i = 0;
  for (const Scatterer* s : mScattererRegistry) {
    const ScatteringComponentList& own = s->GetScatteringComponentList();
    for (long k = 0; k < own.GetComponentCount(); ++k, ++i) {
      const ScatteringComponent& c = own(k);
      os << FormatString(s->GetComponentName(k), 16) << " at : " << FormatFloat(c.mX, 7, 4)
         << FormatFloat(c.mY, 7, 4) << FormatFloat(c.mZ, 7, 4) << ", Occup=" << FormatFloat(c.mOccupancy, 6, 4)
         << " * " << FormatFloat(list(i).mOccupancyCorrection, 6, 4) << " ,ScattPow:";
      if (c.mpScatteringPower != nullptr)
        os << FormatString(c.mpScatteringPower->GetName(), 16) << ", Biso="
           << FormatFloat(c.mpScatteringPower->GetBiso(), 10, 4);
      else  // a dummy: no power to name
        os << FormatString("(none)", 16) << ", Biso=" << FormatString("-", 11);
      os << std::endl;
    }
  }
  os << std::endl
     << "Occupancy = occ * dyn, where:" << std::endl
     << "        - occ is the 'real' occupancy" << std::endl
     << "        - dyn is the dynamical occupancy correction, indicating  either" << std::endl
     << "          an atom on a special position, or several identical atoms " << std::endl
     << "          overlapping (dyn=0.5 -> atom on a symetry plane / 2fold axis.." << std::endl
     << "                               -> OR 2 atoms strictly overlapping)" << std::endl
     << std::endl;
  // Each component is multiplied by the number of symmetric positions, and the correction takes
  // out coinciding copies: with 2 positions, a fully occupied atom on a mirror plane counts 1 * 2
  // * 0.5 = 1. Dummies without a power are counted too, with correction 1.
  const int positions = GetSpaceGroup().GetSymmetricPositionCount();
  float total = 0;
  for (long j = 0; j < list.GetComponentCount(); ++j)
    total += list(j).mOccupancy * positions * list(j).mOccupancyCorrection;
  StreamFormatGuard defaults(os);
  os << " Total number of components (atoms) in one unit cell : " << total << std::endl << std::endl;
}

} // namespace Marvane
