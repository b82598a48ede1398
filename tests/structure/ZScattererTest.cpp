// Z-matrix scatterers: rows, parameters, messages, components and the global approximation.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "ZScattererTestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "structure/GlobalScatteringPower.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace ZMatrixTest;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;

namespace {

// Gives the tests below a small P1 crystal with a carbon and an oxygen power and an empty Z-matrix
// scatterer, Mol. Tests add rows, usually through AddFourRows, then compare the parameter list,
// the component list and the clocks before and after a change. Parameters are found by index:
// seven belong to the scatterer itself, then AddAtom appends four per row. Rows and components
// number differently once a dummy is present, so many checks follow that mapping. The crystal owns
// the scatterer and the powers, so the raw pointers here are valid only while it lives.
class ZScattererTest : public testing::Test {
protected:
  // The crystal must come first, since the powers and the scatterer are created inside it. Mol
  // starts with no rows, at fractional position (0.1, 0.2, 0.3) with the angles 0.4, 0.5 and 0.6
  // in radians.
  void SetUp() override {
    crystal = MakeCrystal(8, 9, 10, "P1");
    carbon = AddPower(*crystal, "C", "C");
    oxygen = AddPower(*crystal, "O", "O");
    Quiet quiet;
    s = AddZScatterer(*crystal, "Mol", 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  }

  // Four rows: C0, O1, a dummy X2 and C3 (bonded to row 2).
  void AddFourRows() {
    // AddAtom takes each reference next to its value: bond row, length, angle row, angle, dihedral
    // row, dihedral, then an optional occupancy. The dummy sits in the middle on purpose: C3 is
    // row 3 but component 2, and its occupancy of 0.5 shows whether row occupancies are used.
    Quiet quiet;
    s->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
    s->AddAtom("O1", oxygen, 0, 1.4f, 0, 0, 0, 0);
    s->AddAtom("X2", nullptr, 1, 1.0f, 0, Rad(100), 0, 0);
    s->AddAtom("C3", carbon, 2, 1.5f, 1, Rad(110), 0, Rad(60), 0.5f);
  }

  // Names come back in list order, so comparing the whole vector checks the order and the absence
  // of extra parameters as well as the names.
  std::vector<std::string> ParNames() const {
    std::vector<std::string> names;
    for (long i = 0; i < s->GetParCount(); ++i) names.push_back(s->GetPar(i).GetName());
    return names;
  }

  // Owns everything the raw pointers below refer to; resetting it leaves them dangling.
  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
  ScatteringPowerAtom* oxygen = nullptr;
  ZScatterer* s = nullptr;
};

// One expected parameter setting.
struct ParSpec {
  std::string name;
  float min, max;
  // The address of a global type pointer, not its value; ExpectPar dereferences it when it
  // compares.
  const RefParType* const* type;
  bool limited, fixed, used, periodic;
  // The period is compared only when periodic is true; for other parameters the 1 in the tables is
  // a filler.
  float period, displayScale;
};

// Checks the parameter at index i against one expected setting. The checks are non-fatal, so one
// run reports every wrong field, and the trace names the parameter they belong to.
void ExpectPar(const ZScatterer& s, long i, const ParSpec& e) {
  SCOPED_TRACE(e.name);
  const RefinablePar& p = s.GetPar(i);
  EXPECT_EQ(p.GetName(), e.name);
  EXPECT_FLOAT_EQ(p.GetMin(), e.min);
  EXPECT_FLOAT_EQ(p.GetMax(), e.max);
  EXPECT_EQ(p.GetType(), *e.type);
  EXPECT_EQ(p.IsLimited(), e.limited);
  EXPECT_EQ(p.IsFixed(), e.fixed);
  EXPECT_EQ(p.IsUsed(), e.used);
  EXPECT_EQ(p.IsPeriodic(), e.periodic);
  if (e.periodic) {
    EXPECT_FLOAT_EQ(p.GetPeriod(), e.period);
  }
  EXPECT_FLOAT_EQ(p.GetDisplayScale(), e.displayScale);
  EXPECT_EQ(p.GetDerivStepModel(), 0);
  // The parameter shares the scatterer's own clock, which is how a value set through the parameter
  // can be noticed as a change of the scatterer.
  EXPECT_EQ(p.GetClock(), &s.GetScattererClock());
}

TEST_F(ZScattererTest, ConstructionGivesThePositionOccupancyAndOrientationParameters) {
  EXPECT_EQ(s->GetClassName(), "ZScatterer");
  EXPECT_EQ(s->GetName(), "Mol");
  EXPECT_EQ(&s->GetCrystal(), crystal.get());
  EXPECT_EQ(s->GetZAtomRegistry().GetName(), "List of ZAtoms");
  EXPECT_EQ(s->GetAtomCount(), 0);
  EXPECT_EQ(s->GetComponentCount(), 0);
  EXPECT_EQ(s->GetPivotAtom(), 0);
  EXPECT_FALSE(s->IsUsingGlobalScatteringPower());
  EXPECT_FLOAT_EQ(s->GetPhi(), 0.4f);
  EXPECT_FLOAT_EQ(s->GetChi(), 0.5f);
  EXPECT_FLOAT_EQ(s->GetPsi(), 0.6f);
  ASSERT_EQ(s->GetParCount(), 7);
  // Positions and angles are periodic and not limited, with a period of 1 for fractions and a full
  // turn for angles. The occupancy is the opposite: limited to 0 to 1, not periodic, and fixed
  // from the start. The angles are stored in radians and shown in degrees through the display
  // scale.
  const ParSpec specs[7] = {
      {"x", 0, 1, &gParTypeTranslationX, false, false, true, true, 1, 1},
      {"y", 0, 1, &gParTypeTranslationY, false, false, true, true, 1, 1},
      {"z", 0, 1, &gParTypeTranslationZ, false, false, true, true, 1, 1},
      {"Occupancy", 0, 1, &gParTypeOccupancy, true, true, true, false, 1, 1},
      {"Phi", 0, kTwoPi, &gParTypeOrientation, false, false, true, true, kTwoPi, kRadToDeg},
      {"Chi", 0, kTwoPi, &gParTypeOrientation, false, false, true, true, kTwoPi, kRadToDeg},
      {"Psi", 0, kTwoPi, &gParTypeOrientation, false, false, true, true, kTwoPi, kRadToDeg}};
  for (int i = 0; i < 7; ++i) ExpectPar(*s, i, specs[i]);
  // The x parameter points straight into the position array, so setting it moves the scatterer
  // without a copy step.
  EXPECT_EQ(s->GetPar(0).GetPointer(), s->GetPositionPointer());
  EXPECT_FLOAT_EQ(s->GetPar(2).GetValue(), 0.3f);
}

TEST_F(ZScattererTest, AddAtomWritesItsLineAndCreatesNamedParameters) {
  MarvaneTest::CoutCapture out;
  s->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
  s->AddAtom("O1", oxygen, 0, 1.4f, 0, 0, 0, 0);
  s->AddAtom("X2", nullptr, 1, 1.0f, 0, 1.5f, 0, 0);
  s->AddAtom("C3", carbon, 2, 1.54f, 1, 1.9111355f, 0, -1.0471976f, 0.5f);
  // The line lists the row, its three references, then the length and the two angles, unlike the
  // interleaved order of the arguments. Angles appear in radians with the stream's default six
  // digits, so 1.9111355 is printed as 1.91114.
  EXPECT_EQ(out.str(),
            "Added atom:0 : 0 : 0 : 0 : 0 : 0 : 0\n"
            "Added atom:1 : 0 : 0 : 0 : 1.4 : 0 : 0\n"
            "Added atom:2 : 1 : 0 : 0 : 1 : 1.5 : 0\n"
            "Added atom:3 : 2 : 1 : 0 : 1.54 : 1.91114 : -1.0472\n");
  // Names are built from the row number followed by its references. Each row gets all four
  // parameters, even row 0, which has no references, and the dummy row 2, which still receives an
  // occupancy here.
  const std::vector<std::string> expected = {
      "x", "y", "z", "Occupancy", "Phi", "Chi", "Psi",
      "Length0-0", "Angle0-0-0", "Dihed0-0-0-0", "Occupancy0",
      "Length1-0", "Angle1-0-0", "Dihed1-0-0-0", "Occupancy1",
      "Length2-1", "Angle2-1-0", "Dihed2-1-0-0", "Occupancy2",
      "Length3-2", "Angle3-2-1", "Dihed3-2-1-0", "Occupancy3"};
  EXPECT_EQ(ParNames(), expected);
  for (int row = 0; row < 4; ++row) {
    // Row 2, for example, starts at 7 + 4 * 2 = 15: its length is 15, its angle 16, its dihedral
    // 17 and its occupancy 18.
    const long base = 7 + 4 * row;
    const std::string r = std::to_string(row);
    // The bond range holds the length: 1 to 5 A, wider for a bond beyond it.
    const float length = s->GetRowBondLength(row);
    // Row 0 has length 0, which gives a range of 0 to 5. Row 1 with 1.4 keeps the plain 1 to 5,
    // because 0.9 * 1.4 = 1.26 is above 1 and 1.1 * 1.4 = 1.54 is below 5. The length counts as
    // used from row 1 on.
    ExpectPar(*s, base,
              {s->GetPar(base).GetName(), std::min(1.f, 0.9f * length), std::max(5.f, 1.1f * length),
               &gParTypeBondLengths, true, false, row >= 1, false, 1, 1});
    // An angle needs two earlier rows, so it is used only from row 2 on; the dihedral below needs
    // three. The unused parameters still exist, which keeps the spacing of four per row.
    ExpectPar(*s, base + 1,
              {s->GetPar(base + 1).GetName(), 0, kTwoPi, &gParTypeBondAngles, false, false, row >= 2, true, kTwoPi,
               kRadToDeg});
    ExpectPar(*s, base + 2,
              {s->GetPar(base + 2).GetName(), 0, kTwoPi, &gParTypeDihedralAngles, false, false, row >= 3, true,
               kTwoPi, kRadToDeg});
    ExpectPar(*s, base + 3, {"Occupancy" + r, 0, 1, &gParTypeOccupancy, true, true, true, false, 1, 1});
  }
  const ZAtom& row3 = s->GetZAtomRegistry().Get(3);
  // The parameters refer to the fields of the row itself, so a value set through either one is
  // seen by the other.
  EXPECT_EQ(s->GetPar("Dihed3-2-1-0")->GetPointer(), &row3.GetDihedralAngle());
  EXPECT_EQ(s->GetPar("Occupancy3")->GetPointer(), &row3.GetOccupancy());
  EXPECT_EQ(row3.GetClassName(), "ZAtom");
  EXPECT_EQ(&row3.GetZScatterer(), s);
  EXPECT_EQ(row3.GetScatteringPower(), carbon);
  EXPECT_FLOAT_EQ(row3.GetOccupancy(), 0.5f);
  EXPECT_EQ(s->GetRowBondAtom(3), 2);
  EXPECT_EQ(s->GetRowAngleAtom(3), 1);
  EXPECT_EQ(s->GetRowDihedralAtom(3), 0);
  EXPECT_FLOAT_EQ(s->GetRowBondLength(3), 1.54f);
  EXPECT_FLOAT_EQ(s->GetRowAngle(3), 1.9111355f);
  EXPECT_FLOAT_EQ(s->GetRowDihedral(3), -1.0471976f);
  // The dummy row counts but gives no component.
  EXPECT_EQ(s->GetAtomCount(), 4);
  EXPECT_EQ(s->GetDummyCount(), 1);
  EXPECT_EQ(s->GetComponentCount(), 3);
}

TEST_F(ZScattererTest, AddAtomTicksTheScattererClock) {
  // A copy of the clock, not a reference; a reference would advance with the scatterer and the
  // comparison below could not hold.
  const RefinableObjClock before = s->GetScattererClock();
  Quiet quiet;
  s->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
  EXPECT_GT(s->GetScattererClock(), before);
}

// A row's references, as far as it has them, must be distinct earlier rows.
TEST_F(ZScattererTest, RowsWithBadReferencesAreRefusedAndNothingIsAdded) {
  AddFourRows();
  struct Case {
    int row;  // the rows present before the attempt
    int bond, angle, dihedral;
    const char* problem;
  };
  // Each entry gives the number of rows present, then the bond, angle and dihedral references. The
  // new row takes that number as its index, so {1, 1, 0, 0} makes row 1 refer to itself. Only
  // references the row has are judged: row 1 may repeat 0 for its angle and dihedral atoms.
  const Case cases[] = {
      {1, 1, 0, 0, "its bond atom 1 is not a row before it (0 to 0)"},
      {1, -1, 0, 0, "its bond atom -1 is not a row before it (0 to 0)"},
      {2, 0, 0, 0, "its bond atom and its angle atom are the same row 0"},
      {2, 0, 2, 0, "its angle atom 2 is not a row before it (0 to 1)"},
      {4, 3, 2, 4, "its dihedral atom 4 is not a row before it (0 to 3)"},
      {4, 3, 2, 3, "its bond atom and its dihedral atom are the same row 3"},
      {4, 3, 1, 1, "its angle atom and its dihedral atom are the same row 1"},
      {4, 7, 2, 1, "its bond atom 7 is not a row before it (0 to 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // A separate crystal for each case, so the counts checked at the end depend on that case
    // alone.
    auto t = MakeCrystal(8, 9, 10, "P1");
    const ScatteringPowerAtom* power = AddPower(*t, "C", "C");
    Quiet quiet;
    ZScatterer* z = AddZScatterer(*t, "T");
    for (int i = 0; i < c.row; ++i) {
      // The number of references row i has. The rows form a chain: row 3 is bonded to 2, takes its
      // angle at 1 and its dihedral at 0, while row 1 has only its bond to row 0.
      const int count = std::min(i, 3);
      z->AddAtom("R" + std::to_string(i), power, count > 0 ? i - 1 : 0, 1.5f, count > 1 ? i - 2 : 0, Rad(110),
                 count > 2 ? i - 3 : 0, Rad(60));
    }
    const long pars = z->GetParCount();
    try {
      z->AddAtom("New", power, c.bond, 1.5f, c.angle, Rad(110), c.dihedral, Rad(60));
      // This failure is non-fatal, so the state checks after the catch still run if the row was
      // wrongly accepted.
      ADD_FAILURE() << "accepted";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(e.Message(), "ZScatterer::AddAtom(): cannot add row " + std::to_string(c.row) + " (New) to T: " +
                                 c.problem);
    }
    // The check of the references has to come before any change: the rows, the registry, the
    // parameters and the components must all keep their counts after the exception.
    EXPECT_EQ(z->GetAtomCount(), c.row);
    EXPECT_EQ(z->GetZAtomRegistry().GetCount(), c.row);
    EXPECT_EQ(z->GetParCount(), pars);
    EXPECT_EQ(z->GetComponentCount(), c.row);
  }
}

TEST_F(ZScattererTest, ReferencesARowDoesNotHaveAreStoredAsZero) {
  Quiet quiet;
  // Values that would be refused in a later row are harmless here, because the row does not use
  // them: row 0 ignores all three references, row 1 ignores 7 and -3, and row 2 ignores 9.
  s->AddAtom("A", carbon, -1, 0, -1, 0, -1, 0);
  s->AddAtom("B", carbon, 0, 1.5f, 7, 0, -3, 0);
  s->AddAtom("C", carbon, 1, 1.5f, 0, 1, 9, 0);
  const int expected[3][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s->GetRowBondAtom(i), expected[i][0]);
    EXPECT_EQ(s->GetRowAngleAtom(i), expected[i][1]);
    EXPECT_EQ(s->GetRowDihedralAtom(i), expected[i][2]);
  }
  // The name carries the stored 0, not the 9 that was passed in.
  EXPECT_NE(s->GetPar("Dihed2-1-0-0"), nullptr);
  // A row has as many references as there are rows before it, up to three.
  const int counts[5] = {0, 1, 2, 3, 3};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(ZScatterer::ReferenceCount(row), counts[row]);
}

TEST_F(ZScattererTest, SetRowReferencesValidatesAndRenamesTheParameters) {
  AddFourRows();
  // The arguments are the row, then its bond, angle and dihedral atoms. This swaps the bond and
  // angle atoms of C3, which were 2 and 1.
  s->SetRowReferences(3, 1, 2, 0);
  EXPECT_EQ(s->GetRowBondAtom(3), 1);
  EXPECT_EQ(s->GetRowAngleAtom(3), 2);
  // The parameters of row 3 start at 7 + 4 * 3 = 19. They are looked up by position because a
  // change of references must rename them in place, not move or add them.
  EXPECT_EQ(s->GetPar(7 + 12).GetName(), "Length3-1");
  EXPECT_EQ(s->GetPar(7 + 13).GetName(), "Angle3-1-2");
  EXPECT_EQ(s->GetPar(7 + 14).GetName(), "Dihed3-1-2-0");
  Quiet quiet;
  // The first call repeats row 1 as bond and angle atom, the second names a row that does not
  // exist. Both must fail before storing anything, which the last check confirms.
  EXPECT_THROW(s->SetRowReferences(3, 1, 1, 0), MarvaneException);
  EXPECT_THROW(s->SetRowReferences(4, 1, 2, 0), MarvaneException);
  EXPECT_EQ(s->GetRowAngleAtom(3), 2);
}

TEST_F(ZScattererTest, RowAccessorsRefuseRowsThatDoNotExist) {
  AddFourRows();
  Quiet quiet;
  EXPECT_THROW(s->GetRowBondAtom(4), MarvaneException);
  EXPECT_THROW(s->GetRowAngle(-1), MarvaneException);
  EXPECT_THROW(s->GetAtomOrthX(4), MarvaneException);
  // Rows run from 0 to 3 but components only from 0 to 2, since the dummy gives none; index 3 is a
  // valid row and an invalid component.
  EXPECT_THROW(s->GetComponentName(3), MarvaneException);
}

TEST_F(ZScattererTest, ComponentsAreTheNonDummyRowsInFractionalCoordinates) {
  AddFourRows();
  s->SetOccupancy(0.8f);
  const ScatteringComponentList& list = s->GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 3);
  // Maps a component to its row. The dummy row 2 is skipped, so component 2 is row 3.
  const int rows[3] = {0, 1, 3};
  const ScatteringPower* powers[3] = {carbon, oxygen, carbon};
  // A component's occupancy is the scatterer's times the row's: 0.8 * 1 for the first two and 0.8
  // * 0.5 = 0.4 for C3.
  const float occupancies[3] = {0.8f, 0.8f, 0.4f};
  const char* names[3] = {"C0", "O1", "C3"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    float x = s->GetAtomOrthX(rows[k]), y = s->GetAtomOrthY(rows[k]), z = s->GetAtomOrthZ(rows[k]);
    // Converts in place: x, y and z hold orthonormal coordinates before the call and fractional
    // ones after it.
    crystal->OrthToFrac(x, y, z);
    EXPECT_FLOAT_EQ(list(k).mX, x);
    EXPECT_FLOAT_EQ(list(k).mY, y);
    EXPECT_FLOAT_EQ(list(k).mZ, z);
    EXPECT_EQ(list(k).mpScatteringPower, powers[k]);
    EXPECT_FLOAT_EQ(list(k).mOccupancy, occupancies[k]);
    EXPECT_EQ(s->GetComponentName(k), names[k]);
    EXPECT_EQ(s->GetComponentRows()(k), rows[k]);
  }
  // Row 0 is the pivot by default, so it lies on the scatterer's own position.
  EXPECT_NEAR(list(0).mX, 0.1f, 1e-6);

  // A parameter change reaches the list (and the crystal's) at the next request.
  const RefinableObjClock listClock = s->GetComponentListClock();
  // The new value gives 0.8 * 0.25 = 0.2. Mol is the only scatterer in the crystal, so its
  // components have the same indices in the crystal's list.
  s->GetPar("Occupancy3")->SetValue(0.25f);
  EXPECT_FLOAT_EQ(s->GetScatteringComponentList()(2).mOccupancy, 0.2f);
  EXPECT_GT(s->GetComponentListClock(), listClock);
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(2).mOccupancy, 0.2f);
  // Nothing changed: the list is not rebuilt.
  const RefinableObjClock unchanged = s->GetComponentListClock();
  s->GetScatteringComponentList();
  // The tick is compared for equality because a needless rebuild would leave the same contents and
  // could be seen only through the clock.
  EXPECT_EQ(s->GetComponentListClock().GetTick(), unchanged.GetTick());
}

TEST_F(ZScattererTest, ChangingARowBetweenDummyAndAtomRecountsTheComponents) {
  AddFourRows();
  ZAtom& dummy = s->GetZAtomRegistry().Get(2);
  const RefinableObjClock before = s->GetScattererClock();
  // Set on the row, not through the scatterer, so the row has to pass the change on: the dummy
  // count and both component lists must follow, and C3 moves from component 2 to 3.
  dummy.SetScatteringPower(oxygen);
  EXPECT_GT(s->GetScattererClock(), before);
  EXPECT_EQ(s->GetDummyCount(), 0);
  EXPECT_EQ(s->GetComponentCount(), 4);
  ASSERT_EQ(s->GetScatteringComponentList().GetComponentCount(), 4);
  EXPECT_EQ(s->GetComponentName(2), "X2");
  EXPECT_EQ(s->GetComponentName(3), "C3");
  EXPECT_EQ(s->GetScatteringComponentList()(2).mpScatteringPower, oxygen);
  EXPECT_EQ(crystal->GetScatteringComponentList().GetComponentCount(), 4);

  // The other direction, on the first row: the later components move down by one, and O1 becomes
  // component 0.
  s->GetZAtomRegistry().Get(0).SetScatteringPower(nullptr);
  EXPECT_EQ(s->GetDummyCount(), 1);
  ASSERT_EQ(s->GetScatteringComponentList().GetComponentCount(), 3);
  EXPECT_EQ(s->GetComponentName(0), "O1");
  EXPECT_EQ(s->GetScatteringComponentList()(0).mpScatteringPower, oxygen);
  EXPECT_EQ(crystal->GetScatteringComponentList().GetComponentCount(), 3);

  // A row that became an atom after a rebuilt list gets its occupancy parameter.
  s->UseGlobalScatteringPower(true);
  s->UseGlobalScatteringPower(false);
  // Leaving the approximation builds the parameters anew, and a row that is a dummy at that moment
  // gets no occupancy parameter. GetPar returns null for a name that is not in the list.
  EXPECT_EQ(s->GetPar("Occupancy0"), nullptr);
  s->GetZAtomRegistry().Get(0).SetScatteringPower(carbon);
  // Looked up by the address of the field, and -1 means not found. Without this parameter the
  // occupancy of the revived row could not be refined.
  ASSERT_NE(s->FindPar(&s->GetZAtomRegistry().Get(0).GetOccupancy()), -1);
}

TEST_F(ZScattererTest, RowsUsingAPowerKeepItInTheCrystal) {
  AddFourRows();
  std::string user;
  EXPECT_TRUE(s->UsesScatteringPower(*oxygen, user));
  // The call also fills in who uses the power, naming the row as well as the scatterer.
  EXPECT_EQ(user, "ZScatterer Mol (row O1)");
  Quiet quiet;
  EXPECT_THROW(crystal->RemoveScatteringPower(oxygen), MarvaneException);
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), 2);
  // Also while one global power stands for all rows.
  s->UseGlobalScatteringPower(true);
  // The component list now holds only the global power, but the rows still point to carbon and
  // need it when the approximation is switched off. A check of the components alone would let it
  // be removed.
  EXPECT_TRUE(s->UsesScatteringPower(*carbon, user));
  EXPECT_THROW(crystal->RemoveScatteringPower(carbon), MarvaneException);
  ScatteringPowerAtom* unused = AddPower(*crystal, "N", "N");
  EXPECT_FALSE(s->UsesScatteringPower(*unused, user));
  crystal->RemoveScatteringPower(unused);
}

TEST_F(ZScattererTest, GlobalApproximationStandsForTheGroupAsOneComponent) {
  // Taken before the switch, as the reference for the sums expected from the global power.
  AddFourRows();
  const float cX = carbon->GetForwardScatteringFactor(kRadiationXRay);
  const float oX = oxygen->GetForwardScatteringFactor(kRadiationXRay);
  const float cN = carbon->GetForwardScatteringFactor(kRadiationNeutron);
  const float oN = oxygen->GetForwardScatteringFactor(kRadiationNeutron);
  {
    MarvaneTest::CoutCapture out;
    s->UseGlobalScatteringPower(true);
    // The power's copy of the group is built row by row.
    EXPECT_NE(out.str().find("Added atom:3 : 2 : 1 : 0 : 1.5"), std::string::npos);
  }
  EXPECT_TRUE(s->IsUsingGlobalScatteringPower());
  const GlobalScatteringPower* power = s->GetGlobalScatteringPower();
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->GetName(), "Mol_Global");
  EXPECT_EQ(power->GetCopy().GetName(), "Mol_GlobalCopy");
  // The power works on its own copy of the group, and that copy stays in the row-by-row mode.
  EXPECT_FALSE(power->GetCopy().IsUsingGlobalScatteringPower());
  // Two carbons and one oxygen, each counted in full: the 0.5 occupancy of C3 does not enter the
  // sum, and the dummy adds nothing.
  EXPECT_FLOAT_EQ(power->GetForwardScatteringFactor(kRadiationXRay), 2 * cX + oX);
  EXPECT_FLOAT_EQ(power->GetForwardScatteringFactor(kRadiationNeutron), 2 * cN + oN);
  // The sum of the atomic numbers over the non-dummy rows, 20 here.
  EXPECT_EQ(power->GetDynamicalOccupancyIndex(), 6 + 8 + 6);
  EXPECT_FLOAT_EQ(power->GetRadius(), 3.0f);

  // The orientation and the row parameters leave the list, so only the position and the overall
  // occupancy can be refined while the group is one component.
  EXPECT_EQ(ParNames(), (std::vector<std::string>{"x", "y", "z", "Occupancy"}));
  EXPECT_EQ(s->GetComponentCount(), 1);
  s->SetOccupancy(0.7f);
  const ScatteringComponentList& list = s->GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 1);
  EXPECT_FLOAT_EQ(list(0).mX, 0.1f);
  EXPECT_FLOAT_EQ(list(0).mY, 0.2f);
  EXPECT_FLOAT_EQ(list(0).mZ, 0.3f);
  EXPECT_FLOAT_EQ(list(0).mOccupancy, 0.7f);
  EXPECT_EQ(list(0).mpScatteringPower, power);
  EXPECT_EQ(s->GetComponentName(0), "C0");

  {
    Quiet quiet;
    try {
      // References 3, 2 and 1 would be valid for row 4, so the refusal can come only from the
      // approximation being active.
      s->AddAtom("C4", carbon, 3, 1.5f, 2, 1, 1, 1);
      ADD_FAILURE() << "accepted";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(e.Message(),
                "ZScatterer::AddAtom(() Cannot add an atom ! You are using the Global ScatteringPower "
                "approximation !!");
    }
  }
  EXPECT_EQ(s->GetAtomCount(), 4);

  // The same request again changes nothing.
  const RefinableObjClock parList = s->GetParListClock();
  // Rebuilding would replace the power and the parameter list, so the pointer and the tick of the
  // list clock are both compared.
  s->UseGlobalScatteringPower(true);
  EXPECT_EQ(s->GetGlobalScatteringPower(), power);
  EXPECT_EQ(s->GetParListClock().GetTick(), parList.GetTick());

  s->UseGlobalScatteringPower(false);
  EXPECT_EQ(s->GetGlobalScatteringPower(), nullptr);
  // The same order as after AddAtom with one difference: the dummy row 2 has no occupancy
  // parameter, so the four-per-row spacing no longer holds and later lookups go by name.
  EXPECT_EQ(ParNames(), (std::vector<std::string>{"x", "y", "z", "Occupancy", "Phi", "Chi", "Psi", "Length0-0",
                                                  "Angle0-0-0", "Dihed0-0-0-0", "Occupancy0", "Length1-0",
                                                  "Angle1-0-0", "Dihed1-0-0-0", "Occupancy1", "Length2-1",
                                                  "Angle2-1-0", "Dihed2-1-0-0", "Length3-2", "Angle3-2-1",
                                                  "Dihed3-2-1-0", "Occupancy3"}));
  // The rebuilt bond lengths are held within 10%.
  EXPECT_FLOAT_EQ(s->GetPar("Length3-2")->GetMin(), 0.9f * 1.5f);
  // For the 1.5 A bond this means 1.35 to 1.65, much narrower than the 1 to 5 that AddAtom gave
  // it.
  EXPECT_FLOAT_EQ(s->GetPar("Length3-2")->GetMax(), 1.1f * 1.5f);
  EXPECT_TRUE(s->GetPar("Length3-2")->IsLimited());
  EXPECT_EQ(s->GetScatteringComponentList().GetComponentCount(), 3);
  EXPECT_EQ(s->GetScatteringComponentList()(2).mpScatteringPower, carbon);
}

TEST_F(ZScattererTest, GlobalApproximationThatCannotBeBuiltLeavesTheScattererAsItWas) {
  Quiet quiet;
  // Row 3 is built on rows 1 and 2, which coincide.
  s->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
  s->AddAtom("C1", carbon, 0, 1.5f, 0, 0, 0, 0);
  // An angle of 0 at row 0 towards row 1, with the same length of 1.5, puts this row exactly on
  // row 1. AddAtom accepts it; the clash shows only when coordinates are computed for row 3.
  s->AddAtom("C2", carbon, 0, 1.5f, 1, 0, 0, 0);
  s->AddAtom("C3", carbon, 2, 1.5f, 1, Rad(100), 0, Rad(30));
  // The registries are global, so the counts are compared with those before the attempt. A power
  // or copy left behind by the failed switch would raise them.
  const long scatterers = gGlobalScattererRegistry.GetCount();
  const long powers = gGlobalScatteringPowerRegistry.GetCount();
  const long pars = s->GetParCount();
  EXPECT_THROW(s->UseGlobalScatteringPower(true), MarvaneException);
  EXPECT_FALSE(s->IsUsingGlobalScatteringPower());
  EXPECT_EQ(s->GetGlobalScatteringPower(), nullptr);
  EXPECT_EQ(s->GetParCount(), pars);
  EXPECT_EQ(s->GetComponentCount(), 4);
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers);
  EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers);
}

TEST_F(ZScattererTest, CopyHasTheSameRowsCoordinatesAndParameterSettings) {
  AddFourRows();
  // Settings that differ from what AddAtom gives are made before the copy, so that a copy rebuilt
  // from the rows alone would fail the comparison.
  s->SetPivotAtom(1);
  s->GetPar("Dihed3-2-1-0")->SetFixed(true);
  s->GetPar("Length3-2")->SetRelativeLimits(-0.1f, 0.2f);
  s->GetPar("x")->SetMoveStep(0.03f);
  std::unique_ptr<ZScatterer> copy;
  {
    MarvaneTest::CoutCapture out;
    // The caller owns the clone. The unique pointer deletes it at the end of the test body, before
    // the fixture releases the crystal both scatterers refer to.
    copy.reset(s->Clone());
    EXPECT_NE(out.str().find("Added atom:2 : 1 : 0 : 0 : 1 : 1.74533 : 0\n"), std::string::npos);
  }
  EXPECT_EQ(copy->GetName(), "Mol");
  EXPECT_EQ(&copy->GetCrystal(), crystal.get());
  EXPECT_EQ(copy->GetAtomCount(), 4);
  EXPECT_EQ(copy->GetPivotAtom(), 1);
  EXPECT_EQ(copy->GetZAtomRegistry().Get(3).GetName(), "C3");
  EXPECT_EQ(copy->GetZAtomRegistry().Get(2).GetScatteringPower(), nullptr);
  ASSERT_EQ(copy->GetParCount(), s->GetParCount());
  for (long i = 0; i < s->GetParCount(); ++i) {
    SCOPED_TRACE(s->GetPar(i).GetName());
    EXPECT_EQ(copy->GetPar(i).GetName(), s->GetPar(i).GetName());
    EXPECT_EQ(copy->GetPar(i).IsFixed(), s->GetPar(i).IsFixed());
    EXPECT_FLOAT_EQ(copy->GetPar(i).GetMin(), s->GetPar(i).GetMin());
    EXPECT_FLOAT_EQ(copy->GetPar(i).GetMax(), s->GetPar(i).GetMax());
    EXPECT_FLOAT_EQ(copy->GetPar(i).GetMoveStep(), s->GetPar(i).GetMoveStep());
    // The values agree but the storage must not: a parameter of the copy that pointed into the
    // original would change the original when refined.
    EXPECT_NE(copy->GetPar(i).GetPointer(), s->GetPar(i).GetPointer());
  }
  for (int i = 0; i < 4; ++i) EXPECT_LT(Distance(RowPosition(*copy, i), RowPosition(*s, i)), 1e-6);
}

TEST_F(ZScattererTest, ParameterGroupsJoinTranslationsAndOrientations) {
  AddFourRows();
  RefinableObj list;
  list.AddPar(*s);
  ZynVector<unsigned int> groups(list.GetParCount());
  // Zero marks an entry that was not assigned, since numbering starts at 5.
  groups = 0u;
  unsigned int next = 5;
  s->AssignParGroups(list, groups, next);
  EXPECT_EQ(groups(0), 5u);
  EXPECT_EQ(groups(1), 5u);
  EXPECT_EQ(groups(2), 5u);
  EXPECT_EQ(groups(3), 6u);  // the occupancy
  EXPECT_EQ(groups(4), 7u);
  EXPECT_EQ(groups(5), 7u);
  EXPECT_EQ(groups(6), 7u);
  // From index 7 on each parameter gets a group of its own: index 7 gets 8, and the last of the 23
  // gets 23. The counter is left at the next free number, 24, ready for another scatterer.
  for (long i = 7; i < list.GetParCount(); ++i) EXPECT_EQ(groups(i), unsigned(i + 1));
  EXPECT_EQ(next, unsigned(list.GetParCount() + 1));
}

TEST_F(ZScattererTest, PrintAndPovRayWriteWhatTheyShould) {
  AddFourRows();
  std::ostringstream pov;
  POVRayViewOptions options;
  options.mShowNames = true;
  options.mXMin = -3;
  MarvaneTest::CoutCapture out;
  s->Print();
  s->WritePOVRay(pov, options);
  // Print writes nothing to the standard output, and the scene text below is the header line alone
  // even with names switched on.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(pov.str(), "// Description of ZScatterer :Mol\n");
  std::ostringstream scene;
  crystal->WritePOVRay(scene, POVRayViewOptions());
  EXPECT_NE(scene.str().find("// Description of ZScatterer :Mol\n"), std::string::npos);
}

TEST_F(ZScattererTest, CrystalOwnsAndDeletesItsZScatterers) {
  AddFourRows();
  s->UseGlobalScatteringPower(true);
  // Counted after the switch, so the totals already include the global power and the copy it
  // holds.
  const long scatterers = gGlobalScattererRegistry.GetCount();
  const long powers = gGlobalScatteringPowerRegistry.GetCount();
  crystal.reset();
  // The scatterer with the copy held by its global power, and the three powers.
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers - 2);
  EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers - 3);
}

} // namespace

// ------------------------------------------------------------- short bonds

TEST_F(ZScattererTest, AddAtomLimitsHoldTheGivenBondLength) {
  // The lengths fall on both sides of the default range: 0.5 gives 0.45 to 5, 0.96 gives 0.864 to
  // 5, 3 keeps 1 to 5, and 6 gives 1 to 6.6.
  const float lengths[] = {0.5f, 0.96f, 1.09f, 3.0f, 6.0f};
  Quiet quiet;
  s->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
  for (const float length : lengths) {
    SCOPED_TRACE(length);
    const int n = s->GetAtomCount();  // a chain: each row on the one before
    // The references are held at 0 or above for the first rows of the chain, where n - 2 or n - 3
    // would be negative.
    s->AddAtom("H" + std::to_string(n), oxygen, n - 1, length, std::max(n - 2, 0), Rad(109), std::max(n - 3, 0), 0);
    const ZAtom& row = s->GetZAtomRegistry().Get(s->GetAtomCount() - 1);
    const RefinablePar& par = *s->GetPar(&row.GetBondLength());
    EXPECT_FLOAT_EQ(par.GetMin(), std::min(1.0f, 0.9f * length));
    EXPECT_FLOAT_EQ(par.GetMax(), std::max(5.0f, 1.1f * length));
    // Compared exactly, because the limits must make room for the given length and not pull it to
    // their edge.
    EXPECT_EQ(par.GetValue(), length);
  }
}

// Water: a rejected trial puts back the saved lengths, and a run keeps them
// near 0.96 A, never at a floor of 1 A.
TEST_F(ZScattererTest, WaterKeepsItsShortBondsThroughTrials) {
  Quiet quiet;
  s->AddAtom("O", oxygen, 0, 0, 0, 0, 0, 0);
  s->AddAtom("H1", carbon, 0, 0.96f, 0, 0, 0, 0);
  s->AddAtom("H2", carbon, 0, 0.96f, 1, Rad(104.5f), 0, 0);
  const long set = s->NewParamSet("saved");
  s->ApplyParamSet(set);
  // Exact equality again: with a minimum of 1, a value limited on its way back would return as 1
  // and not 0.96.
  for (int row = 1; row < 3; ++row) EXPECT_EQ(s->GetRowBondLength(row), 0.96f) << row;

  MonteCarloObj optimizer("water");
  optimizer.SetSimulatedAnnealing(MonteCarloObj::kExponential, 1, 0.01f, MonteCarloObj::kExponential, 1, 0.1f);
  optimizer.AddRefinedObject(*crystal);
  // A fixed seed keeps the run repeatable.
  SeedRandom(21);
  long trials = 3000;
  optimizer.RunOptimization(trials, true);
  for (int row = 1; row < 3; ++row) {
    SCOPED_TRACE(row);
    // The lower bound, 0.864, is also the minimum AddAtom sets. The upper one, 1.056, is far below
    // AddAtom's maximum of 5, so it asks more of the run than staying inside that first range.
    EXPECT_GE(s->GetRowBondLength(row), 0.9f * 0.96f);
    EXPECT_LE(s->GetRowBondLength(row), 1.1f * 0.96f);
    EXPECT_LT(s->GetPar(&s->GetZAtomRegistry().Get(row).GetBondLength())->GetMin(), 0.96f);
  }
}
