/*
 * Exercises a Crystal through its public calls, from construction to destruction. The tests build
 * a crystal, add scattering powers and then atoms that point to them, and read back the component
 * list, the registries or the printed text. Clocks show whether something changed: a test copies
 * one, acts, and compares it with the new value. Several tests also rely on registries shared by
 * the whole process, which they use to see that objects are registered, and deleted along with
 * their crystal or on removal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "CrystalTestSupport.h"
#include "refobj/RefinablePar.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"

using namespace Marvane;
using CrystalTest::AddAtom;
using CrystalTest::AddPower;
using CrystalTest::kRight;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;

namespace {

TEST(CrystalTest, DefaultCrystalIsRegisteredP1WithTheObliqueCell) {
  std::unique_ptr<Crystal> crystal;
  {
    Quiet quiet;
    crystal = std::make_unique<Crystal>();
  }
  EXPECT_EQ(crystal->GetName(), "");
  EXPECT_EQ(crystal->GetClassName(), "Crystal");
  EXPECT_EQ(crystal->GetSpaceGroup().GetSymbol(), "P1");
  EXPECT_FLOAT_EQ(crystal->LatticePar(0), 10);
  EXPECT_FLOAT_EQ(crystal->LatticePar(1), 11);
  EXPECT_FLOAT_EQ(crystal->LatticePar(2), 12);
  // The angles are in radians: pi/2 (1.5707964) plus 0.1, 0.2 and 0.3. None is a right angle, and
  // the three differ, so swapped angles would show up too.
  EXPECT_FLOAT_EQ(crystal->LatticePar(3), 1.6707964f);
  EXPECT_FLOAT_EQ(crystal->LatticePar(4), 1.7707964f);
  EXPECT_FLOAT_EQ(crystal->LatticePar(5), 1.8707964f);
  EXPECT_EQ(crystal->GetScattererRegistry().GetName(), "List of Crystal Scatterers");
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetName(), "List of Crystal ScatteringPowers");
  EXPECT_GE(gCrystalList.Find(crystal.get()), 0);
  EXPECT_GE(gGlobalTopRefinableObjRegistry.Find(crystal.get()), 0);
  EXPECT_EQ(crystal->GetAntiBumpScale(), 1.f);
  // Kept as a search key only. After the reset the pointer dangles, so it may be looked up in the
  // registries but not dereferenced.
  const Crystal* gone = crystal.get();
  crystal.reset();
  EXPECT_LT(gCrystalList.Find(gone), 0);
  EXPECT_LT(gGlobalTopRefinableObjRegistry.Find(gone), 0);
}

TEST(CrystalTest, OptionsInOrder) {
  auto crystal = MakeCrystal(5, 6, 7, "P1");
  ASSERT_EQ(crystal->GetOptionCount(), 3);
  EXPECT_EQ(crystal->GetOption(0).GetName(), "Constrain Lattice to SpaceGroup Symmetry");
  EXPECT_EQ(crystal->GetOption(0).GetChoice(), 0);
  EXPECT_EQ(crystal->GetOption(1).GetName(), "Use Dynamical Occupancy Correction");
  EXPECT_EQ(crystal->GetOption(1).GetChoice(), 1);
  EXPECT_EQ(crystal->GetOption(2).GetName(), "Display Enantiomer");
  EXPECT_EQ(crystal->GetOption(2).GetChoice(), 0);
  // Starts at 1 because the No/Yes pair belongs to the last two options; for option 0 just the
  // name and the current choice are checked.
  for (long i = 1; i < 3; ++i) {
    ASSERT_EQ(crystal->GetOption(i).GetChoiceCount(), 2);
    EXPECT_EQ(crystal->GetOption(i).GetChoiceName(0), "No");
    EXPECT_EQ(crystal->GetOption(i).GetChoiceName(1), "Yes");
  }
  // The default constructor takes a different path from the one with a cell and a group, so its
  // options are checked as well.
  std::unique_ptr<Crystal> defaulted;
  {
    Quiet quiet;
    defaulted = std::make_unique<Crystal>();
  }
  ASSERT_EQ(defaulted->GetOptionCount(), 3);
  EXPECT_EQ(defaulted->GetOption(1).GetName(), "Use Dynamical Occupancy Correction");
}

TEST(CrystalTest, ConstructorsTakeCellAndGroup) {
  auto right = MakeCrystal(5, 6, 7, "P 21/c");
  EXPECT_EQ(right->GetSpaceGroup().GetSymbol(), "P 21/c");
  // Three lengths without angles must give a right-angled cell, even for a monoclinic group, where
  // the symmetry alone would leave one angle free.
  for (int i = 3; i < 6; ++i) EXPECT_FLOAT_EQ(right->LatticePar(i), kRight);
  auto oblique = MakeCrystal(5, 6, 7, 1.5f, 1.6f, 1.7f, "P -1");
  EXPECT_FLOAT_EQ(oblique->LatticePar(2), 7);
  EXPECT_FLOAT_EQ(oblique->LatticePar(4), 1.6f);
  EXPECT_TRUE(oblique->GetSpaceGroup().IsCentrosymmetric());
}

TEST(CrystalTest, AddScattererAdoptsIt) {
  auto crystal = MakeCrystal(5, 6, 7, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  EXPECT_GE(crystal->GetSubObjects().Find(oxygen), 0);
  EXPECT_GE(oxygen->GetClients().Find(crystal.get()), 0);
  // Copied by value before the atom is added; a reference could follow the crystal's own clock and
  // would leave nothing older to compare with.
  const RefinableObjClock listBefore = crystal->GetScattererListClock();
  Atom* atom = AddAtom(*crystal, "O1", oxygen, 0.1f, 0.2f, 0.3f);
  EXPECT_GT(crystal->GetScattererListClock(), listBefore);
  EXPECT_EQ(&atom->GetCrystal(), crystal.get());
  EXPECT_EQ(crystal->GetScattererCount(), 1);
  EXPECT_EQ(&crystal->GetScatterer(0), atom);
  EXPECT_GE(crystal->GetSubObjects().Find(atom), 0);
  EXPECT_GE(atom->GetClients().Find(crystal.get()), 0);
  // A move of the atom reaches the crystal's master clock.
  const RefinableObjClock master = crystal->GetMasterClock();
  atom->SetX(0.5f);
  EXPECT_GT(crystal->GetMasterClock(), master);
  // So does a change of a power.
  const RefinableObjClock powers = crystal->GetScatteringPowerClock();
  crystal->GetScatteringPower("O").SetBiso(2.f);
  EXPECT_GT(crystal->GetScatteringPowerClock(), powers);
}

TEST(CrystalTest, ComponentListFollowsTheScatterers) {
  auto crystal = MakeCrystal(10, 10, 10, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  const ScatteringPowerAtom* carbon = AddPower(*crystal, "C", "C");
  Atom* a = AddAtom(*crystal, "A", oxygen, 0.1f, 0.2f, 0.3f, 0.5f);
  Atom* b = AddAtom(*crystal, "B", carbon, 0.6f, 0.7f, 0.8f);
  const ScatteringComponentList& list = crystal->GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 2);
  EXPECT_EQ(list(0).mpScatteringPower, oxygen);
  // Exact comparison, not EXPECT_FLOAT_EQ: the coordinates must arrive in the list as they were
  // given, without any rounding on the way.
  EXPECT_EQ(list(0).mX, 0.1f);
  EXPECT_EQ(list(0).mOccupancy, 0.5f);
  EXPECT_EQ(list(1).mpScatteringPower, carbon);
  EXPECT_EQ(list(1).mZ, 0.8f);
  // P1 has no operation but the identity and the two atoms lie apart, so nothing overlaps and the
  // correction stays 1.
  EXPECT_EQ(list(0).mOccupancyCorrection, 1.f);

  // Nothing moved: the same list, not rebuilt.
  const uint64_t built = crystal->GetComponentListClock().GetTick();
  // Called for its effect alone: a second request without any change must leave the tick where it
  // was.
  crystal->GetScatteringComponentList();
  EXPECT_EQ(crystal->GetComponentListClock().GetTick(), built);

  b->SetX(0.65f);
  const ScatteringComponentList& moved = crystal->GetScatteringComponentList();
  EXPECT_GT(crystal->GetComponentListClock().GetTick(), built);
  ASSERT_EQ(moved.GetComponentCount(), 2);
  EXPECT_EQ(moved(0).mX, 0.1f);
  EXPECT_EQ(moved(1).mX, 0.65f);

  // Removing a scatterer deletes it and drops its component.
  const long scatterers = gGlobalScattererRegistry.GetCount();
  crystal->RemoveScatterer(a);
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers - 1);
  const ScatteringComponentList& after = crystal->GetScatteringComponentList();
  // B moves from index 1 to index 0, so component indices don't outlast a removal.
  ASSERT_EQ(after.GetComponentCount(), 1);
  EXPECT_EQ(after(0).mpScatteringPower, carbon);
}

// In P -1 the inversion maps an atom at the origin onto itself. The two symmetry copies coincide,
// so each counts for half and the correction is 1/2 = 0.5; with the option off it is 1.
TEST(CrystalTest, CorrectionOptionTakesEffectAtTheNextRequest) {
  auto crystal = MakeCrystal(10, 10, 10, "P -1");
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  AddAtom(*crystal, "Fe1", iron, 0, 0, 0);
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(0).mOccupancyCorrection, 0.5f);
  crystal->SetUseDynamicalOccupancyCorrection(0);
  EXPECT_FALSE(crystal->IsUsingDynamicalOccupancyCorrection());
  EXPECT_EQ(crystal->GetScatteringComponentList()(0).mOccupancyCorrection, 1.f);
  crystal->SetUseDynamicalOccupancyCorrection(1);
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(0).mOccupancyCorrection, 0.5f);
  // Set through the option itself (as an editor or a file does).
  crystal->GetOption(1).SetChoice(0);
  EXPECT_EQ(crystal->GetScatteringComponentList()(0).mOccupancyCorrection, 1.f);
}

TEST(CrystalTest, InitRebuildsTheComponentsForTheNewSymmetry) {
  auto crystal = MakeCrystal(10, 10, 10, "P1");
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  AddAtom(*crystal, "Fe1", iron, 0, 0, 0);
  // This request matters beyond its check: it builds the list under P1, so that Init has an
  // outdated one to replace. The atom stays at the origin, and the new inversion alone takes the
  // correction from 1 to 0.5.
  EXPECT_EQ(crystal->GetScatteringComponentList()(0).mOccupancyCorrection, 1.f);
  {
    Quiet quiet;
    crystal->Init(10, 10, 10, kRight, kRight, kRight, "P -1", "renamed");
  }
  EXPECT_EQ(crystal->GetName(), "renamed");
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(0).mOccupancyCorrection, 0.5f);
}

TEST(CrystalTest, ScatteringPowersByName) {
  auto crystal = MakeCrystal(5, 6, 7, "P1");
  AddPower(*crystal, "O", "O");
  ScatteringPowerAtom* second = AddPower(*crystal, "O", "O2-");
  EXPECT_EQ(&crystal->GetScatteringPower("O"), second);  // the last one of that name
  Quiet quiet;
  try {
    crystal->GetScatteringPower("Xx");
    // FAIL returns from the test and throws no MarvaneException, so the handler below can't
    // swallow it.
    FAIL() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_EQ(e.Message(), "ObjRegistry<T>::Find(Xx): Not found !!");
  }
}

TEST(CrystalTest, RemoveScatteringPowerRefusesAPowerInUse) {
  auto crystal = MakeCrystal(5, 6, 7, "P1");
  ScatteringPowerAtom* oxygen = AddPower(*crystal, "Oxygen", "O");
  ScatteringPowerAtom* spare = AddPower(*crystal, "Spare", "C");
  Atom* atom = AddAtom(*crystal, "O1", oxygen, 0, 0, 0);
  // One mixed pair and one pair of oxygen with itself: removing the spare power must drop the
  // first and keep the second.
  crystal->AddBumpMergeDistance(*oxygen, *spare, 2.0f);
  crystal->AddBumpMergeDistance(*oxygen, *oxygen, 2.0f);
  {
    Quiet quiet;
    try {
      crystal->RemoveScatteringPower(oxygen);
      FAIL() << "no exception";
    } catch (const MarvaneException& e) {
      // The message has to name both the power and the atom that still uses it, so that a user can
      // tell what blocks the removal.
      EXPECT_NE(e.Message().find("Oxygen"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("Atom O1"), std::string::npos) << e.Message();
    }
  }
  // A refused removal changes nothing: both powers stay registered and the atom keeps its pointer.
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 2);
  EXPECT_EQ(atom->GetScatteringPower(), oxygen);

  // An unused power goes, with the anti-bump pairs that name it.
  const long powers = gGlobalScatteringPowerRegistry.GetCount();
  const RefinableObjClock pairs = crystal->GetBumpMergeParClock();
  crystal->RemoveScatteringPower(spare);
  EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers - 1);
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 1);
  // Fatal on a wrong size, because the next line indexes the list. The survivor is the
  // oxygen-oxygen pair.
  ASSERT_EQ(crystal->GetBumpMergeList().size(), 1u);
  EXPECT_EQ(crystal->GetBumpMergeList()[0].first.second, oxygen);
  EXPECT_GT(crystal->GetBumpMergeParClock(), pairs);

  // Once the atom uses another power, the first one can go as well.
  ScatteringPowerAtom* carbon = AddPower(*crystal, "Carbon", "C");
  // Init on an existing atom replaces its power as well as its name and position, which ends its
  // use of oxygen. Two powers are registered here, so one remains after the removal.
  atom->Init(0, 0, 0, "C1", carbon);
  crystal->RemoveScatteringPower(oxygen);
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 1);
  EXPECT_TRUE(crystal->GetBumpMergeList().empty());
}

// Null is treated differently on the two sides: adding it throws, while removing it does nothing.
// The counts confirm that a failed add leaves no entry behind.
TEST(CrystalTest, NullScatterersAndPowersAreRefused) {
  auto crystal = MakeCrystal(5, 6, 7, "P1");
  Quiet quiet;
  EXPECT_THROW(crystal->AddScatterer(nullptr), MarvaneException);
  EXPECT_THROW(crystal->AddScatteringPower(nullptr), MarvaneException);
  crystal->RemoveScatterer(nullptr);
  crystal->RemoveScatteringPower(nullptr);
  EXPECT_EQ(crystal->GetScattererCount(), 0);
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 0);
}

TEST(CrystalTest, DestructionDeletesScatterersAndPowers) {
  const long scatterers = gGlobalScattererRegistry.GetCount();
  const long powers = gGlobalScatteringPowerRegistry.GetCount();
  {
    // The crystal lives in this block only, so its destructor has run before the counts are
    // compared with those taken beforehand. Both atoms share one power, which must be deleted
    // once.
    auto crystal = MakeCrystal(5, 6, 7, "P1");
    const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
    AddAtom(*crystal, "O1", oxygen, 0, 0, 0);
    AddAtom(*crystal, "O2", oxygen, 0.5f, 0, 0);
    EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers + 2);
  }
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers);
  EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers);
}

TEST(CrystalTest, PrintShowsComponentsCorrectionsAndTheCellContent) {
  auto crystal = MakeCrystal(10, 10, 10, "P -1", "print");
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  AddAtom(*crystal, "Fe1", iron, 0, 0, 0);
  // An atom without a scattering power is still listed, but with occupancy 0, correction 1 and no
  // Biso. It adds nothing to the total: two positions of iron x 1.0 x 0.5 give 1.
  AddAtom(*crystal, "D1", nullptr, 0.25f, 0.25f, 0.25f);
  std::ostringstream os;
  crystal->Print(os);
  const std::string text = os.str();
  const std::string expected =
      "List of scattering components (atoms): 2\n"
      "Fe1              at :  0.0000  0.0000  0.0000 , Occup=1.0000  * 0.5000  ,ScattPow:Fe              , "
      "Biso=    1.0000 \n"
      "D1               at :  0.2500  0.2500  0.2500 , Occup=0.0000  * 1.0000  ,ScattPow:(none)          , "
      "Biso=-          \n"
      "\n"
      "Occupancy = occ * dyn, where:\n"
      "        - occ is the 'real' occupancy\n"
      "        - dyn is the dynamical occupancy correction, indicating  either\n"
      "          an atom on a special position, or several identical atoms \n"
      "          overlapping (dyn=0.5 -> atom on a symetry plane / 2fold axis..\n"
      "                               -> OR 2 atoms strictly overlapping)\n"
      "\n"
      " Total number of components (atoms) in one unit cell : 1\n"
      "\n";
  // Must stop the test here: substr throws std::out_of_range when given npos.
  ASSERT_NE(text.find("List of scattering"), std::string::npos) << text;
  // The comparison runs to the end of the output, so any text printed after the total fails it
  // too.
  EXPECT_EQ(text.substr(text.find("List of scattering")), expected);
  // rfind with position 0 can match at the very start only, which makes this a prefix test.
  EXPECT_EQ(text.rfind("UnitCell : print(P -1)\n", 0), 0u) << text;
}

// P 21/c has 4 operations. Fe1 gives 4 x 0.5 = 2; Fe2 lies on an inversion centre, so 4 x 1.0 x
// 0.5 = 2, and the total is 4. Leaving out either the occupancy or the correction would give 6.
TEST(CrystalTest, CellContentCountsOccupancyTimesPositions) {
  auto crystal = MakeCrystal(10, 11, 12, "P 21/c");
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  AddAtom(*crystal, "Fe1", iron, 0.1f, 0.2f, 0.3f, 0.5f);   // general position: 4 x 0.5
  AddAtom(*crystal, "Fe2", iron, 0.5f, 0.0f, 0.5f, 1.0f);   // 2d: 2
  std::ostringstream os;
  crystal->Print(os);
  EXPECT_NE(os.str().find(" Total number of components (atoms) in one unit cell : 4\n"), std::string::npos)
      << os.str();
}

} // namespace
