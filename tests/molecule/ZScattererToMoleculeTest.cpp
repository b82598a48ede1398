// Converting a Z-matrix scatterer into a molecule: atoms, the restraints the
// Z-matrix holds, bonds between touching atoms, angles between bonds, and
// the place of every atom.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "molecule/Molecule.h"
#include "molecule/ZScattererToMolecule.h"
#include "refobj/RefinablePar.h"
#include "structure/CrystalTestSupport.h"
#include "structure/Scatterer.h"
#include "structure/ZScatterer.h"
#include "structure/ZScattererTestSupport.h"

using namespace Marvane;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;

namespace {

// How a Z-matrix value's parameter is set before the conversion.
enum class Hold { Free, Fixed, Limited, FixedAndLimited };

void SetHold(ZScatterer& s, const float& value, Hold hold, float min = 0, float max = 0) {
  RefinablePar& par = *s.GetPar(&value);
  par.SetFixed(hold == Hold::Fixed || hold == Hold::FixedAndLimited);
  par.SetLimited(hold == Hold::Limited || hold == Hold::FixedAndLimited);
  if (hold == Hold::Limited || hold == Hold::FixedAndLimited) {
    par.SetDisplayMin(min * par.GetDisplayScale());
    par.SetDisplayMax(max * par.GetDisplayScale());
  }
}

// Every bond length and bond angle of the Z-matrix free.
void FreeAll(ZScatterer& s) {
  for (int i = 1; i < s.GetAtomCount(); ++i) {
    ZAtom& row = s.GetZAtomRegistry().Get(i);
    SetHold(s, row.GetBondLength(), Hold::Free);
    if (i >= 2) SetHold(s, row.GetAngle(), Hold::Free);
  }
}

class ZScattererToMoleculeTest : public testing::Test {
protected:
  void SetUp() override {
    crystal = MakeCrystal(10, 11, 12, Rad(90), Rad(100), Rad(90), "P1");
    carbon = AddPower(*crystal, "C", "C");
    hydrogen = AddPower(*crystal, "H", "H");
    Quiet quiet;
    s = ZMatrixTest::AddZScatterer(*crystal, "ZMol", 0.2f, 0.3f, 0.4f);
  }

  // The molecule made from s, owned by the test.
  Molecule& Convert() {
    Quiet quiet;
    molecule.reset(ConvertZScattererToMolecule(*s));
    if (!molecule) throw std::runtime_error("no molecule");
    return *molecule;
  }

  void AddRow(const std::string& name, const ScatteringPower* power, int bond, float length, int angleAtom = 0,
              float angle = 0, int dihedralAtom = 0, float dihedral = 0, float occupancy = 1) {
    Quiet quiet;
    s->AddAtom(name, power, bond, length, angleAtom, angle, dihedralAtom, dihedral, occupancy);
  }

  float TouchingReach(const ScatteringPower* a, const ScatteringPower* b) const {
    return (a->GetRadius() + b->GetRadius()) * 1.1f;
  }

  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
  ScatteringPowerAtom* hydrogen = nullptr;
  ZScatterer* s = nullptr;
  std::unique_ptr<Molecule> molecule;
};

TEST_F(ZScattererToMoleculeTest, EmptyZMatrixConvertsToNothing) {
  const long objects = gGlobalRefinableObjRegistry.GetCount();
  Quiet quiet;
  EXPECT_EQ(ConvertZScattererToMolecule(*s), nullptr);
  EXPECT_EQ(gGlobalRefinableObjRegistry.GetCount(), objects);
}

TEST_F(ZScattererToMoleculeTest, MoleculeHasTheRowsNamesPowersAndOccupancies) {
  AddRow("C1", carbon, 0, 0);
  AddRow("X2", nullptr, 0, 1.2f);
  AddRow("H3", hydrogen, 1, 1.0f, 0, Rad(109), 0, 0, 0.25f);
  const long scatterers = crystal->GetScattererRegistry().GetCount();
  Molecule& m = Convert();
  EXPECT_EQ(m.GetName(), "ZMol");
  EXPECT_EQ(&m.GetCrystal(), crystal.get());
  EXPECT_EQ(crystal->GetScattererRegistry().GetCount(), scatterers);  // not added to the crystal
  ASSERT_EQ(m.GetAtomList().size(), 3u);
  const std::string names[] = {"C1", "X2", "H3"};
  const ScatteringPower* powers[] = {carbon, nullptr, hydrogen};
  const float occupancies[] = {1, 1, 0.25f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.GetAtom(i).GetName(), names[i]);
    EXPECT_EQ(m.GetAtom(i).GetScatteringPower(), powers[i]);
    EXPECT_EQ(m.GetAtom(i).GetOccupancy(), occupancies[i]);
  }
  EXPECT_TRUE(m.GetAtom(1).IsDummy());
}

// A two-row Z-matrix of carbons 2.5 A apart (too far to touch), with the
// bond length held in each way.
TEST_F(ZScattererToMoleculeTest, HeldBondLengthsBecomeBonds) {
  struct Case {
    Hold hold;
    float min, max;
    bool bonded;
    float ideal;
  } cases[] = {
      {Hold::Fixed, 0, 0, true, 2.5f},
      {Hold::Limited, 2.4f, 2.8f, true, 2.6f},
      {Hold::FixedAndLimited, 2.4f, 2.8f, true, 2.5f},
      {Hold::Free, 0, 0, false, 0},
  };
  ASSERT_LT(TouchingReach(carbon, carbon), 2.5f);
  AddRow("C1", carbon, 0, 0);
  AddRow("C2", carbon, 0, 2.5f);
  for (const Case& c : cases) {
    SetHold(*s, s->GetZAtomRegistry().Get(1).GetBondLength(), c.hold, c.min, c.max);
    Molecule& m = Convert();
    ASSERT_EQ(m.GetBondList().size(), c.bonded ? 1u : 0u) << int(c.hold);
    if (!c.bonded) continue;
    const MolBond& bond = *m.GetBondList()[0];
    EXPECT_EQ(&bond.GetAtom1(), &m.GetAtom(1));
    EXPECT_EQ(&bond.GetAtom2(), &m.GetAtom(0));
    EXPECT_NEAR(bond.GetIdealLength(), c.ideal, 1e-6) << int(c.hold);
    EXPECT_FLOAT_EQ(bond.Sigma(), 0.01f);
    EXPECT_FLOAT_EQ(bond.Delta(), 0.05f);
    EXPECT_EQ(bond.GetBondOrder(), 0.f);
  }
}

TEST_F(ZScattererToMoleculeTest, FixedAndLimitedBondLengthsOfTheUsualSizes) {
  struct Case {
    Hold hold;
    float value, min, max, ideal;
  } cases[] = {{Hold::Fixed, 1.54f, 0, 0, 1.54f}, {Hold::Limited, 1.45f, 1.4f, 1.6f, 1.5f}};
  for (const Case& c : cases) {
    Quiet quiet;
    ZScatterer* z = ZMatrixTest::AddZScatterer(*crystal, "Z");
    z->AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0);
    z->AddAtom("C2", carbon, 0, c.value, 0, 0, 0, 0);
    SetHold(*z, z->GetZAtomRegistry().Get(1).GetBondLength(), c.hold, c.min, c.max);
    std::unique_ptr<Molecule> m(ConvertZScattererToMolecule(*z));
    // The touching pass finds the bond already made and adds none.
    ASSERT_EQ(m->GetBondList().size(), 1u);
    EXPECT_NEAR(m->GetBondList()[0]->GetIdealLength(), c.ideal, 1e-6);
  }
}

// Three carbons in a chain, the angle at the middle held in each way; the
// bonds are fixed, the end atoms do not touch.
TEST_F(ZScattererToMoleculeTest, HeldBondAnglesBecomeAngleRestraints) {
  struct Case {
    Hold hold;
    float min, max;
    float ideal;  // radians
  } cases[] = {
      {Hold::Fixed, 0, 0, Rad(120)},
      {Hold::Limited, Rad(100), Rad(130), Rad(115)},
      {Hold::FixedAndLimited, Rad(100), Rad(130), Rad(120)},
      {Hold::Free, 0, 0, Rad(120)},  // made from the two bonds, at the present angle
  };
  AddRow("C1", carbon, 0, 0);
  AddRow("C2", carbon, 0, 1.54f);
  AddRow("C3", carbon, 1, 1.54f, 0, Rad(120));
  for (int i = 1; i < 3; ++i) SetHold(*s, s->GetZAtomRegistry().Get(i).GetBondLength(), Hold::Fixed);
  for (const Case& c : cases) {
    SetHold(*s, s->GetZAtomRegistry().Get(2).GetAngle(), c.hold, c.min, c.max);
    Molecule& m = Convert();
    ASSERT_GT(ComputeAtomDistance(m.GetAtom(0), m.GetAtom(2)), TouchingReach(carbon, carbon));
    EXPECT_EQ(m.GetBondList().size(), 2u);
    ASSERT_EQ(m.GetBondAngleList().size(), 1u) << int(c.hold);  // never two
    const MolBondAngle& angle = *m.GetBondAngleList()[0];
    EXPECT_EQ(&angle.GetAtom2(), &m.GetAtom(1));
    EXPECT_NEAR(angle.IdealAngle(), c.ideal, 2e-5) << int(c.hold);
    EXPECT_FLOAT_EQ(angle.Sigma(), 0.01f);
    EXPECT_FLOAT_EQ(angle.Delta(), 0.05f);
  }
}

TEST_F(ZScattererToMoleculeTest, FreeZMatrixBondsOnlyTouchingAtomsAndAnglesOnlyBetweenThoseBonds) {
  // C1-C2 1.5 A (touching), C2-C3 2.6 A (not), C3-C4 1.5 A (touching).
  AddRow("C1", carbon, 0, 0);
  AddRow("C2", carbon, 0, 1.5f);
  AddRow("C3", carbon, 1, 2.6f, 0, Rad(150));
  AddRow("C4", carbon, 2, 1.5f, 1, Rad(150), 0, Rad(180));
  FreeAll(*s);
  Molecule& m = Convert();
  std::vector<std::pair<long, long>> bonded;
  for (const MolBond* b : m.GetBondList()) {
    bonded.push_back({m.GetAtomIndex(b->GetAtom1()), m.GetAtomIndex(b->GetAtom2())});
    EXPECT_NEAR(b->GetIdealLength(), b->GetLength(), 1e-5);  // at the present distance
  }
  const std::vector<std::pair<long, long>> expected = {{0, 1}, {2, 3}};
  EXPECT_EQ(bonded, expected);
  EXPECT_TRUE(m.GetBondAngleList().empty());  // no atom has two bonds
}

TEST_F(ZScattererToMoleculeTest, AnglesAreMadeBetweenEveryTwoBondsOfAnAtom) {
  // A carbon with three touching hydrogens, all free: three bonds, three angles.
  AddRow("C1", carbon, 0, 0);
  AddRow("H2", hydrogen, 0, 1.09f);
  AddRow("H3", hydrogen, 0, 1.09f, 1, Rad(109.5));
  AddRow("H4", hydrogen, 0, 1.09f, 1, Rad(109.5), 2, Rad(120));
  FreeAll(*s);
  Molecule& m = Convert();
  EXPECT_EQ(m.GetBondList().size(), 3u);
  ASSERT_EQ(m.GetBondAngleList().size(), 3u);
  for (const MolBondAngle* a : m.GetBondAngleList()) {
    EXPECT_EQ(&a->GetAtom2(), &m.GetAtom(0));
    EXPECT_NEAR(a->IdealAngle(), a->GetAngle(), 1e-5);
    // The rows placed two of them at 109.5 degrees, both with H2.
    if (&a->GetAtom1() == &m.GetAtom(1) || &a->GetAtom3() == &m.GetAtom(1)) {
      EXPECT_NEAR(a->IdealAngle(), Rad(109.5), 1e-5);
    }
  }
}

TEST_F(ZScattererToMoleculeTest, HydrogensAreNotBondedToEachOtherButToCarbon) {
  struct Case {
    const ScatteringPower* first;
    const ScatteringPower* second;
    float distance;
    bool bonded;
  } cases[] = {
      {hydrogen, hydrogen, 0.5f, false},
      {carbon, hydrogen, 1.0f, true},
      {hydrogen, carbon, 1.0f, true},
  };
  for (const Case& c : cases) {
    ASSERT_GT(TouchingReach(c.first, c.second), c.distance);
    Quiet quiet;
    ZScatterer* z = ZMatrixTest::AddZScatterer(*crystal, "Z");
    z->AddAtom("A", c.first, 0, 0, 0, 0, 0, 0);
    z->AddAtom("B", c.second, 0, c.distance, 0, 0, 0, 0);
    FreeAll(*z);
    std::unique_ptr<Molecule> m(ConvertZScattererToMolecule(*z));
    EXPECT_EQ(m->GetBondList().size(), c.bonded ? 1u : 0u) << c.first->GetName() << c.second->GetName();
  }
}

TEST_F(ZScattererToMoleculeTest, DummyRowsKeepTheirZMatrixRestraintsButNeverTouch) {
  AddRow("C1", carbon, 0, 0);
  AddRow("X2", nullptr, 0, 1.0f);                   // fixed below: a Z-matrix bond
  AddRow("C3", carbon, 1, 1.0f, 0, Rad(90));        // free, 1 A from the dummy
  AddRow("X4", nullptr, 2, 1.0f, 1, Rad(90), 0, 0); // free, 1 A from C3
  FreeAll(*s);
  SetHold(*s, s->GetZAtomRegistry().Get(1).GetBondLength(), Hold::Fixed);
  SetHold(*s, s->GetZAtomRegistry().Get(2).GetAngle(), Hold::Fixed);
  Molecule& m = Convert();
  // C1-C3 is sqrt(2) A: touching, so bonded at its distance.
  ASSERT_LT(ComputeAtomDistance(m.GetAtom(0), m.GetAtom(2)), TouchingReach(carbon, carbon));
  ASSERT_EQ(m.GetBondList().size(), 2u);
  EXPECT_EQ(&m.GetBondList()[0]->GetAtom2(), &m.GetAtom(0));  // X2-C1, the fixed one
  EXPECT_EQ(&m.GetBondList()[0]->GetAtom1(), &m.GetAtom(1));
  EXPECT_EQ(&m.GetBondList()[1]->GetAtom1(), &m.GetAtom(0));  // C1-C3, touching
  EXPECT_EQ(&m.GetBondList()[1]->GetAtom2(), &m.GetAtom(2));
  // The fixed angle C3-X2-C1, then the angle at C1 between its two bonds.
  ASSERT_EQ(m.GetBondAngleList().size(), 2u);
  EXPECT_EQ(&m.GetBondAngleList()[0]->GetAtom2(), &m.GetAtom(1));
  EXPECT_EQ(&m.GetBondAngleList()[1]->GetAtom2(), &m.GetAtom(0));
}

TEST_F(ZScattererToMoleculeTest, DihedralAnglesGiveNoRestraint) {
  AddRow("C1", carbon, 0, 0);
  AddRow("C2", carbon, 0, 1.5f);
  AddRow("C3", carbon, 1, 1.5f, 0, Rad(110));
  AddRow("C4", carbon, 2, 1.5f, 1, Rad(110), 0, Rad(60));
  SetHold(*s, s->GetZAtomRegistry().Get(3).GetDihedralAngle(), Hold::Fixed);
  EXPECT_TRUE(Convert().GetDihedralAngleList().empty());
}

// Under the global approximation the rows' values have no parameters: they
// cannot move, so they are held as fixed.
TEST_F(ZScattererToMoleculeTest, ValuesWithoutParametersCountAsFixed) {
  AddRow("C1", carbon, 0, 0);
  AddRow("C2", carbon, 0, 2.5f);
  AddRow("C3", carbon, 1, 2.5f, 0, Rad(100));
  {
    Quiet quiet;
    s->UseGlobalScatteringPower(true);
  }
  ASSERT_LT(s->FindPar(&s->GetZAtomRegistry().Get(1).GetBondLength()), 0);
  Molecule& m = Convert();
  ASSERT_EQ(m.GetBondList().size(), 2u);
  for (const MolBond* b : m.GetBondList()) EXPECT_NEAR(b->GetIdealLength(), 2.5f, 1e-6);
  ASSERT_EQ(m.GetBondAngleList().size(), 1u);
  EXPECT_NEAR(m.GetBondAngleList()[0]->IdealAngle(), Rad(100), 1e-6);
}

// The molecule's atoms land where the rows were, in the crystal, up to one
// whole-cell shift common to all atoms; with and without a rotation, with
// the mean inside and outside the cell.
TEST_F(ZScattererToMoleculeTest, AtomsStayWhereTheRowsWere) {
  struct Case {
    float x, y, z, phi, chi, psi;
  } cases[] = {
      {0.2f, 0.3f, 0.4f, 0, 0, 0},
      {0.2f, 0.3f, 0.4f, Rad(30), Rad(50), Rad(-70)},
      {0.97f, 0.02f, 0.99f, Rad(200), Rad(10), Rad(45)},  // mean out of the cell
  };
  for (const Case& c : cases) {
    Quiet quiet;
    ZScatterer* z = ZMatrixTest::AddZScatterer(*crystal, "Z", c.x, c.y, c.z, c.phi, c.chi, c.psi);
    z->AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0);
    z->AddAtom("C2", carbon, 0, 1.5f, 0, 0, 0, 0);
    z->AddAtom("X3", nullptr, 1, 1.4f, 0, Rad(115), 0, 0);
    z->AddAtom("H4", hydrogen, 2, 1.1f, 1, Rad(105), 0, Rad(70));
    std::unique_ptr<Molecule> m(ConvertZScattererToMolecule(*z));
    const ScatteringComponentList& components = m->GetScatteringComponentList();
    ASSERT_EQ(components.GetComponentCount(), 4);
    double shift[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      float fx = z->GetAtomOrthX(i), fy = z->GetAtomOrthY(i), fz = z->GetAtomOrthZ(i);
      crystal->OrthToFrac(fx, fy, fz);
      const double d[3] = {components(i).mX - fx, components(i).mY - fy, components(i).mZ - fz};
      for (int k = 0; k < 3; ++k) {
        if (i == 0) shift[k] = std::round(d[k]);
        EXPECT_NEAR(d[k], shift[k], 2e-5) << "atom " << i << " axis " << k;
      }
    }
    // The molecule's position is inside the cell.
    for (float v : {m->GetX(), m->GetY(), m->GetZ()}) {
      EXPECT_GE(v, 0.f);
      EXPECT_LE(v, 1.f);
    }
  }
}

TEST_F(ZScattererToMoleculeTest, TheZMatrixIsNotChanged) {
  AddRow("C1", carbon, 0, 0);
  AddRow("C2", carbon, 0, 1.5f);
  AddRow("H3", hydrogen, 1, 1.1f, 0, Rad(109));
  const std::vector<float> before = {s->GetAtomOrthX(2), s->GetAtomOrthY(2), s->GetAtomOrthZ(2), s->GetX()};
  const long parameters = s->GetParCount();
  Convert();
  const std::vector<float> after = {s->GetAtomOrthX(2), s->GetAtomOrthY(2), s->GetAtomOrthZ(2), s->GetX()};
  EXPECT_EQ(before, after);
  EXPECT_EQ(s->GetParCount(), parameters);
  EXPECT_EQ(s->GetAtomCount(), 3);
}

} // namespace
