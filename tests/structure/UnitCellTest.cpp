/*
 * Exercises the life of a unit cell: its construction, the constraints a space group puts on its
 * six parameters, the conversions between fractional, Cartesian and Miller coordinates, and the
 * refusal of cells that have no volume. Test cells mostly come from a helper that runs Init, and
 * the tests then compare three views of the same data: the stored parameter values, the
 * constrained values that LatticePar returns, and the matrices recalculated on demand. Expected
 * geometry is worked out in double precision from the metric tensor, independently of the cell's
 * own matrices. The last two tests put a crystal with free angles through a Monte Carlo optimizer,
 * to check that flat trial cells are rejected and that a flat starting cell is reported. Angles
 * are in radians throughout, except in printed output and display values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "refobj/Random.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "refobj/MarvaneException.h"
#include "structure/UnitCell.h"

using namespace Marvane;
using MarvaneTest::CoutCapture;
using MarvaneTest::kRight;
using MarvaneTest::Quiet;
using MarvaneTest::Rad;

namespace {

constexpr float k120 = 2.0943952f;  // float nearest to 2 pi/3

// The cell is default-constructed and then passed through Init, so what a test receives has
// already had its space group constraints written into the stored values. The Quiet object lives
// until the return, so it covers both steps.
std::unique_ptr<UnitCell> MakeCell(float a, float b, float c, float alpha, float beta, float gamma,
                                   const std::string& symbol, const std::string& name = "cell") {
  Quiet quiet;
  auto cell = std::make_unique<UnitCell>();
  cell->Init(a, b, c, alpha, beta, gamma, symbol, name);
  return cell;
}

// Reads the parameter object itself and so bypasses LatticePar, which applies the space group
// constraints on the way out. The two can differ: in a tetragonal cell with a = 10, a stored b of
// 12 is still read as 10.
float Stored(UnitCell& cell, const char* name) { return cell.GetPar(std::string(name))->GetValue(); }
bool Used(UnitCell& cell, const char* name) { return cell.GetPar(std::string(name))->IsUsed(); }

using Mat3 = std::array<std::array<double, 3>, 3>;

// The metric tensor of the direct lattice, from the six parameters.
Mat3 Metric(double a, double b, double c, double alpha, double beta, double gamma) {
  // Entry (i, j) is the dot product of axes i and j, so each off-diagonal term takes the cosine of
  // the angle between its two axes: gamma for a and b, beta for a and c, alpha for b and c. With a
  // = b = 4 and gamma at 120 degrees, the (0, 1) entry is -8.
  return {{{a * a, a * b * std::cos(gamma), a * c * std::cos(beta)},
           {a * b * std::cos(gamma), b * b, b * c * std::cos(alpha)},
           {a * c * std::cos(beta), b * c * std::cos(alpha), c * c}}};
}

// Expands along the first row. For a metric tensor the result is the square of the cell volume,
// which is why callers take its square root before comparing it with a volume.
double Det(const Mat3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The input must have a nonzero determinant, as the division is not guarded.
Mat3 Inverse(const Mat3& m) {
  const double d = Det(m);
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically gives each cofactor its sign without a separate factor, and
      // deriving the rows from j and the columns from i performs the transposition. For r[0][1]
      // the indices are i1 = 2, i2 = 0, j1 = 1, j2 = 2, which gives (m[2][1] m[0][2] - m[2][2]
      // m[0][1]) / d.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / d;
    }
  return r;
}

// FracToOrth overwrites its arguments, so the by-value parameters serve as the working copy and
// the caller's numbers stay as they were. The call also brings the matrices up to date, and it
// throws if the cell is degenerate.
std::array<float, 3> Orth(const UnitCell& cell, float x, float y, float z) {
  cell.FracToOrth(x, y, z);
  return {x, y, z};
}

std::array<float, 3> Reciprocal(const UnitCell& cell, float h, float k, float l) {
  cell.MillerToOrth(h, k, l);
  return {h, k, l};
}

// One factor of each product is widened first, so the multiplication and the sum run in double and
// add no float rounding to the errors being measured.
double Dot(const std::array<float, 3>& u, const std::array<float, 3>& v) {
  return double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2];
}

} // namespace

TEST(UnitCellTest, ParameterTypesFormTheCrystalBranch) {
  // A fatal assertion, because the next lines dereference this pointer.
  ASSERT_NE(nullptr, gParTypeCrystal);
  EXPECT_EQ("Crystal", gParTypeCrystal->GetName());
  EXPECT_EQ(gParTypeRoot, gParTypeCrystal->GetParent());
  EXPECT_EQ("Unit Cell", gParTypeUnitCell->GetName());
  EXPECT_EQ(gParTypeCrystal, gParTypeUnitCell->GetParent());
  EXPECT_EQ("Length", gParTypeUnitCellLength->GetName());
  EXPECT_EQ(gParTypeUnitCell, gParTypeUnitCellLength->GetParent());
  EXPECT_EQ("Angle", gParTypeUnitCellAngle->GetName());
  EXPECT_EQ(gParTypeUnitCell, gParTypeUnitCellAngle->GetParent());
}

TEST(UnitCellTest, DefaultCell) {
  Quiet quiet;
  UnitCell cell;
  EXPECT_EQ("UnitCell", cell.GetClassName());
  EXPECT_EQ("", cell.GetName());
  EXPECT_EQ("P1", cell.GetSpaceGroup().GetSymbol());
  // The default angles are a right angle plus 0.1, 0.2 and 0.3 rad, so no two parameters are equal
  // and a mix-up of indices would show.
  const float expected[6] = {10, 11, 12, 1.6707964f, 1.7707964f, 1.8707964f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(expected[i], cell.LatticePar(i), 2e-7) << i;
  // Find returns -1 for an object it does not hold, so this shows that construction alone
  // registers the cell.
  EXPECT_NE(-1, gGlobalRefinableObjRegistry.Find(&cell));
  ASSERT_EQ(1, cell.GetOptionCount());
  const RefObjOpt& option = cell.GetOption(0);
  EXPECT_EQ("Constrain Lattice to SpaceGroup Symmetry", option.GetName());
  ASSERT_EQ(2, option.GetChoiceCount());
  EXPECT_EQ("Yes (Default)", option.GetChoiceName(0));
  EXPECT_EQ("No (Allow Crystallographic Pseudo-Symmetry)", option.GetChoiceName(1));
  EXPECT_EQ(0, option.GetChoice());
}

TEST(UnitCellTest, DefaultCellPrints) {
  std::unique_ptr<UnitCell> cell;
  {
    Quiet quiet;
    cell = std::make_unique<UnitCell>();
  }
  std::ostringstream os;
  cell->Print(os);
  // Angles are printed in degrees although they are stored in radians: 1.6707964 * 57.29578 gives
  // 95.72958.
  EXPECT_EQ("UnitCell : (P1)\n"
            "    Cell dimensions : 10.00000   11.00000   12.00000   95.72958   101.45915   107.18874 \n",
            os.str());
}

TEST(UnitCellTest, LatticeParametersAreFixedLimitedParameters) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P1");
  ASSERT_EQ(6, cell->GetParCount());
  const struct {
    const char* name;
    float min, max, scale;
    const RefParType* type;
  } expected[6] = {{"a", 1, 100, 1, gParTypeUnitCellLength},       {"b", 1, 100, 1, gParTypeUnitCellLength},
                   {"c", 1, 100, 1, gParTypeUnitCellLength},       {"alpha", 0.5f, 3, 57.29578f, gParTypeUnitCellAngle},
                   {"beta", 0.5f, 3, 57.29578f, gParTypeUnitCellAngle}, {"gamma", 0.5f, 3, 57.29578f, gParTypeUnitCellAngle}};
  for (int i = 0; i < 6; ++i) {
    const RefinablePar& par = cell->GetPar(i);
    EXPECT_EQ(expected[i].name, par.GetName());
    EXPECT_EQ(expected[i].min, par.GetMin()) << par.GetName();
    EXPECT_EQ(expected[i].max, par.GetMax()) << par.GetName();
    EXPECT_EQ(expected[i].scale, par.GetDisplayScale()) << par.GetName();
    EXPECT_EQ(expected[i].type, par.GetType()) << par.GetName();
    EXPECT_TRUE(par.IsLimited());
    EXPECT_TRUE(par.IsFixed());
    EXPECT_FALSE(par.IsPeriodic());
    EXPECT_TRUE(par.IsUsed());
    EXPECT_EQ(0, par.GetDerivStepModel());
    EXPECT_FLOAT_EQ(1e-4f, par.GetDerivativeStep());
    // The move step is one hundredth of the allowed range: (100 - 1) * 0.01 = 0.99 for a length
    // and (3 - 0.5) * 0.01 = 0.025 rad for an angle.
    EXPECT_FLOAT_EQ((expected[i].max - expected[i].min) * 0.01f, par.GetMoveStep());
    // The addresses are compared because the six parameters must share the cell's own lattice
    // clock. A change to one of them then ticks that clock, without the cell being told
    // separately.
    EXPECT_EQ(&cell->GetLatticeParClock(), par.GetClock());
    EXPECT_EQ(cell->LatticePar(i), par.GetValue());
  }
  // Parameter 4 is beta, set to 100 degrees; the display scale turns the stored radians back into
  // degrees.
  EXPECT_NEAR(100.0, cell->GetPar(4).GetDisplayValue(), 1e-3);
}

TEST(UnitCellTest, ParameterChangesTickTheClocks) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P1");
  // Ticks are copied out as plain numbers before each change, so that the later comparison is
  // against the old state and not against the live clock.
  const uint64_t lattice = cell->GetLatticeParClock().GetTick();
  const uint64_t master = cell->GetMasterClock().GetTick();
  cell->GetPar(std::string("c"))->SetValue(8);
  EXPECT_GT(cell->GetLatticeParClock().GetTick(), lattice);
  EXPECT_GT(cell->GetMasterClock().GetTick(), master);
  const uint64_t beforeGroup = cell->GetMasterClock().GetTick();
  {
    Quiet quiet;
    cell->GetSpaceGroup().SetSymbol("P -1");
  }
  EXPECT_GT(cell->GetMasterClock().GetTick(), beforeGroup);
  // The matrices follow lazily.
  const uint64_t matrices = cell->GetMatrixClock().GetTick();
  // This conversion is what triggers the recalculation, so the matrix tick has to be read before
  // it. The c axis must come out 8 long, the value set above, and not the 7 given to Init.
  const auto cAxis = Orth(*cell, 0, 0, 1);
  EXPECT_NEAR(8.0, std::sqrt(Dot(cAxis, cAxis)), 1e-5);
  EXPECT_GT(cell->GetMatrixClock().GetTick(), matrices);
}

TEST(UnitCellTest, LatticeParOutsideZeroToFiveThrows) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P1");
  // 6 is the first index past the end. The negative index must raise the same message, although
  // its text speaks only of values above 5.
  for (int i : {6, -1, 100}) {
    Quiet quiet;
    try {
      cell->LatticePar(i);
      ADD_FAILURE() << i << " did not throw";
    } catch (const MarvaneException& e) {
      EXPECT_EQ("UnitCell::LatticePar(int) :trying to access parameter>5!", e.Message());
    }
  }
  EXPECT_EQ(6.0f, cell->LatticePar(1));
}

// Values forced and parameters left free by each crystal system, for the input
// a = 5, b = 6, c = 7, alpha = 80, beta = 100, gamma = 110 degrees.
struct ConstraintCase {
  const char* symbol;
  // In the order a, b, c, alpha, beta, gamma, the index order of LatticePar. The used flags below
  // follow the same order; a false one marks a parameter that symmetry fixes or ties to another.
  float values[6];
  bool used[6];
};

class UnitCellConstraintTest : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(UnitCellConstraintTest, InitConstrainsToTheCrystalSystem) {
  const ConstraintCase& c = GetParam();
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), c.symbol);
  const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int i = 0; i < 6; ++i) {
    // Exact equality is intended: a constrained value is a copy of another parameter or a
    // constant, not the result of a calculation, so there is no rounding to allow for.
    EXPECT_EQ(c.values[i], cell->LatticePar(i)) << c.symbol << " " << names[i];
    // Init writes the constraints into the stored values.
    EXPECT_EQ(c.values[i], Stored(*cell, names[i])) << c.symbol << " " << names[i];
    EXPECT_EQ(c.used[i], Used(*cell, names[i])) << c.symbol << " " << names[i];
  }
}

// Made by the same Rad calls that supply the input to Init, so that the exact comparisons hold to
// the last bit.
const float k80 = Rad(80), k100 = Rad(100), k110 = Rad(110);

// Input that the symmetry overrides is replaced, not refused. With P 4, b = 6 becomes 5 because it
// follows a, and the three angles become right angles. A monoclinic group leaves free only the
// angle of its unique axis, so P 2 1 1 keeps alpha, P 21/c keeps beta and P 1 1 21/b keeps gamma.
// An R symbol without a suffix is taken on hexagonal axes; the :R suffix selects the rhombohedral
// ones, where a and alpha each stand for three parameters.
INSTANTIATE_TEST_SUITE_P(
    Systems, UnitCellConstraintTest,
    ::testing::Values(
        ConstraintCase{"P1", {5, 6, 7, k80, k100, k110}, {1, 1, 1, 1, 1, 1}},
        ConstraintCase{"P -1", {5, 6, 7, k80, k100, k110}, {1, 1, 1, 1, 1, 1}},
        ConstraintCase{"P 2 1 1", {5, 6, 7, k80, kRight, kRight}, {1, 1, 1, 1, 0, 0}},
        ConstraintCase{"P 21/c", {5, 6, 7, kRight, k100, kRight}, {1, 1, 1, 0, 1, 0}},
        ConstraintCase{"-P 2ybc", {5, 6, 7, kRight, k100, kRight}, {1, 1, 1, 0, 1, 0}},
        ConstraintCase{"P 1 1 21/b", {5, 6, 7, kRight, kRight, k110}, {1, 1, 1, 0, 0, 1}},
        ConstraintCase{"C 2/c", {5, 6, 7, kRight, k100, kRight}, {1, 1, 1, 0, 1, 0}},
        ConstraintCase{"P n m a", {5, 6, 7, kRight, kRight, kRight}, {1, 1, 1, 0, 0, 0}},
        ConstraintCase{"P 4", {5, 5, 7, kRight, kRight, kRight}, {1, 0, 1, 0, 0, 0}},
        ConstraintCase{"I 41/a m d :2", {5, 5, 7, kRight, kRight, kRight}, {1, 0, 1, 0, 0, 0}},
        ConstraintCase{"P 31", {5, 5, 7, kRight, kRight, k120}, {1, 0, 1, 0, 0, 0}},
        ConstraintCase{"R -3 c", {5, 5, 7, kRight, kRight, k120}, {1, 0, 1, 0, 0, 0}},
        ConstraintCase{"R 3 :H", {5, 5, 7, kRight, kRight, k120}, {1, 0, 1, 0, 0, 0}},
        ConstraintCase{"P 63/m m c", {5, 5, 7, kRight, kRight, k120}, {1, 0, 1, 0, 0, 0}},
        // Rhombohedral axes: a = b = c and alpha = beta = gamma.
        ConstraintCase{"R 3 :R", {5, 5, 5, k80, k80, k80}, {1, 0, 0, 1, 0, 0}},
        ConstraintCase{"R -3 c :R", {5, 5, 5, k80, k80, k80}, {1, 0, 0, 1, 0, 0}},
        ConstraintCase{"P 3*", {5, 5, 5, k80, k80, k80}, {1, 0, 0, 1, 0, 0}},
        ConstraintCase{"-P 3* 2n", {5, 5, 5, k80, k80, k80}, {1, 0, 0, 1, 0, 0}},
        ConstraintCase{"F m -3 m", {5, 5, 5, kRight, kRight, kRight}, {1, 0, 0, 0, 0, 0}},
        ConstraintCase{"I a -3 d", {5, 5, 5, kRight, kRight, kRight}, {1, 0, 0, 0, 0, 0}},
        // A valid Hall symbol that matches no tabulated setting is not constrained.
        ConstraintCase{"P 2 (1 0 0)", {5, 6, 7, k80, k100, k110}, {1, 1, 1, 1, 1, 1}}));

TEST(UnitCellTest, LaterChangeOfAConstrainedLengthIsReadAsConstrained) {
  auto cell = MakeCell(10, 10, 12, kRight, kRight, kRight, "P 4");
  EXPECT_EQ(75, cell->GetSpaceGroup().GetNumber());
  // Writing to a tied parameter is accepted and stored, but readers go on seeing a's value. The
  // checks below cover the direct read, the matrix and a conversion.
  cell->GetPar(std::string("b"))->SetValue(12);
  EXPECT_EQ(12.0f, Stored(*cell, "b"));
  EXPECT_EQ(10.0f, cell->LatticePar(1));
  // Element (1, 1) is b sin(gamma). With gamma at a right angle it is b itself, so 10 shows that
  // the matrix used the constrained value and not the stored 12.
  EXPECT_NEAR(10.0f, cell->GetOrthonormalisationMatrix()(1, 1), 1e-5);
  float x = 0, y = 1, z = 0;
  cell->FracToOrth(x, y, z);
  EXPECT_NEAR(10.0f, y, 1e-5);
  // Checked again after the reads, because neither LatticePar nor the matrix calculation may write
  // the constrained value back into the parameter.
  EXPECT_EQ(12.0f, Stored(*cell, "b"));
  // The next Init writes the constraints again.
  {
    Quiet quiet;
    cell->Init(10, 12, 12, kRight, kRight, kRight, "P 4", "cell");
  }
  EXPECT_EQ(10.0f, Stored(*cell, "b"));
}

TEST(UnitCellTest, OptionOneLeavesTheCellFree) {
  auto cell = MakeCell(10, 10, 12, kRight, kRight, kRight, "P 4");
  RefinablePar* b = cell->GetPar(std::string("b"));
  EXPECT_FALSE(b->IsUsed());
  cell->GetOption(0).SetChoice(1);
  // The option alone does not change which parameters are used...
  EXPECT_FALSE(b->IsUsed());
  b->SetValue(11);
  cell->GetPar(std::string("gamma"))->SetValue(Rad(100));
  // ...but every read now gives the stored values.
  EXPECT_EQ(11.0f, cell->LatticePar(1));
  EXPECT_EQ(Rad(100), cell->LatticePar(5));
  // b sin(gamma) = 11 * sin(100 degrees), about 10.83. A matrix that still applied the tetragonal
  // constraints would give 10.
  EXPECT_NEAR(11 * std::sin(Rad(100)), cell->GetOrthonormalisationMatrix()(1, 1), 1e-4);
  {
    Quiet quiet;
    cell->Init(10, 11, 12, kRight, kRight, Rad(100), "P 4", "cell");
  }
  // Init, unlike the option by itself, refreshes the used flags, and with choice 1 it frees the
  // six parameters even though P 4 would tie three angles and b.
  for (const char* name : {"a", "b", "c", "alpha", "beta", "gamma"}) EXPECT_TRUE(Used(*cell, name)) << name;
  EXPECT_EQ(11.0f, Stored(*cell, "b"));
  // Back to the default: the next InitRefParList ties b to a again.
  cell->GetOption(0).SetChoice(0);
  cell->InitRefParList();
  // The pointer was taken before the second Init and is still valid here, because Init reuses the
  // parameter objects. The stored b is still 11, while the read below gives a's 10.
  EXPECT_FALSE(b->IsUsed());
  EXPECT_TRUE(Used(*cell, "c"));
  EXPECT_EQ(10.0f, cell->LatticePar(1));
}

TEST(UnitCellTest, InitAgainKeepsTheParameters) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P1");
  const RefinablePar* a = &cell->GetPar(0);
  cell->GetPar(0).SetFixed(false);
  {
    Quiet quiet;
    cell->Init(4, 4, 4, kRight, kRight, kRight, "F m -3 m", "renamed");
  }
  EXPECT_EQ(6, cell->GetParCount());
  // Same address, not just same value: code holding a reference to a parameter can go on using it
  // after another Init. The fixed flag cleared above must survive as well.
  EXPECT_EQ(a, &cell->GetPar(0));
  EXPECT_FALSE(cell->GetPar(0).IsFixed());
  EXPECT_EQ("renamed", cell->GetName());
  EXPECT_EQ("F m -3 m", cell->GetSpaceGroup().GetSymbol());
}

TEST(UnitCellTest, UnknownSymbolKeepsTheGroupButTakesTheCell) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P 21/c");
  Quiet quiet;
  // An unrecognised symbol does not make Init throw. The lengths, angles and name are taken while
  // the old group stays in force; beta is the angle that P 21/c leaves free, so 95 degrees comes
  // back unchanged.
  cell->Init(5.5f, 6, 7, kRight, Rad(95), kRight, "P 7", "other");
  EXPECT_EQ("P 21/c", cell->GetSpaceGroup().GetSymbol());
  EXPECT_EQ(5.5f, cell->LatticePar(0));
  EXPECT_EQ(Rad(95), cell->LatticePar(4));
  EXPECT_EQ("other", cell->GetName());
}

TEST(UnitCellTest, DirectChangeOfTheGroupReachesTheMatrices) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P1");
  {
    Quiet quiet;
    // Changes the group without going through Init, so the stored values remain 5, 6, 7 and the
    // original angles. The matrices must notice the new group by themselves and use a = 5 for the
    // three lengths.
    cell->GetSpaceGroup().SetSymbol("F m -3 m");
  }
  EXPECT_EQ(5.0f, cell->LatticePar(1));
  EXPECT_EQ(kRight, cell->LatticePar(5));
  const ZynMatrix<float>& m = cell->GetOrthonormalisationMatrix();
  EXPECT_NEAR(5.0f, m(1, 1), 1e-5);
  EXPECT_NEAR(0.0f, m(0, 1), 1e-5);
  EXPECT_NEAR(5.0f, m(2, 2), 1e-5);
}

class UnitCellConversionTest : public ::testing::TestWithParam<std::array<float, 6>> {};

TEST_P(UnitCellConversionTest, MatricesReproduceTheMetric) {
  const std::array<float, 6> p = GetParam();
  auto cell = MakeCell(p[0], p[1], p[2], p[3], p[4], p[5], "P1");
  const Mat3 g = Metric(p[0], p[1], p[2], p[3], p[4], p[5]);
  const Mat3 gInverse = Inverse(g);
  const float unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Direct axes: their Cartesian dot products are the metric tensor.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const auto ei = Orth(*cell, unit[i][0], unit[i][1], unit[i][2]);
      const auto ej = Orth(*cell, unit[j][0], unit[j][1], unit[j][2]);
      // The tolerance grows with the squared lengths, since these entries are products of two
      // lengths. For the cell with a = 20 and c = 9 it is 2e-5 * 481, about 0.01.
      EXPECT_NEAR(g[i][j], Dot(ei, ej), 2e-5 * (p[0] * p[0] + p[2] * p[2])) << i << j;
      // Reciprocal axes: the inverse metric; and reciprocal . direct = Kronecker.
      const auto ri = Reciprocal(*cell, unit[i][0], unit[i][1], unit[i][2]);
      const auto rj = Reciprocal(*cell, unit[j][0], unit[j][1], unit[j][2]);
      EXPECT_NEAR(gInverse[i][j], Dot(ri, rj), 2e-5 * std::fabs(gInverse[0][0] + gInverse[2][2])) << i << j;
    }
  // a lies along x, b in the x-y plane: the matrix is upper triangular.
  const ZynMatrix<float>& m = cell->GetOrthonormalisationMatrix();
  // The entries below the diagonal must be exactly zero, not merely small, so they are compared
  // without a tolerance.
  EXPECT_EQ(0.0f, m(1, 0));
  EXPECT_EQ(0.0f, m(2, 0));
  EXPECT_EQ(0.0f, m(2, 1));
  EXPECT_NEAR(p[0], m(0, 0), 1e-5);
  Mat3 md;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) md[i][j] = m(i, j);
  // The matrix determinant is the cell volume and the metric determinant is its square. The sign
  // counts too: a left-handed set of axes would give a negative value and fail.
  EXPECT_NEAR(std::sqrt(Det(g)), Det(md), 1e-5 * std::sqrt(Det(g)));
  // The reciprocal frame has c along z: B is upper triangular with 1/c last
  // and a* = b c sin(alpha) / V first.
  const ZynMatrix<float>& bm = cell->GetBMatrix();
  EXPECT_EQ(0.0f, bm(1, 0));
  EXPECT_EQ(0.0f, bm(2, 0));
  EXPECT_EQ(0.0f, bm(2, 1));
  EXPECT_NEAR(1.0 / p[2], bm(2, 2), 1e-6);
  EXPECT_NEAR(p[1] * p[2] * std::sin(p[3]) / std::sqrt(Det(g)), bm(0, 0), 1e-5 * bm(0, 0));
  // Round trips.
  float x = 0.3f, y = -0.7f, z = 1.9f;
  cell->FracToOrth(x, y, z);
  cell->OrthToFrac(x, y, z);
  EXPECT_NEAR(0.3f, x, 1e-5);
  EXPECT_NEAR(-0.7f, y, 1e-5);
  EXPECT_NEAR(1.9f, z, 1e-5);
  // The indices are kept apart because MillerToOrth overwrites h, k and l, while the sum below and
  // the round trip still need the originals.
  const float hkl[3] = {3, -2, 5};
  float h = hkl[0], k = hkl[1], l = hkl[2];
  cell->MillerToOrth(h, k, l);
  double squared = 0;
  // The squared length of a reciprocal vector is the sum of h_i G*_ij h_j, with G* the inverse
  // metric. It does not depend on how the Cartesian frame is turned, so it checks the conversion
  // separately from the axis convention tested above.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) squared += hkl[i] * gInverse[i][j] * hkl[j];
  EXPECT_NEAR(std::sqrt(squared), std::sqrt(double(h) * h + double(k) * k + double(l) * l), 1e-5 * std::sqrt(squared));
  cell->OrthToMiller(h, k, l);
  EXPECT_NEAR(3, h, 1e-4);
  EXPECT_NEAR(-2, k, 1e-4);
  EXPECT_NEAR(5, l, 1e-4);
}

// The first cell is a general triclinic one and the second has the default constructor's values.
// The third has equal lengths and 60 degree angles, with a volume of 27 * sqrt(0.5), about 19.1.
// The last is strongly skewed: its volume is only about 0.31 of the product a b c, which puts more
// strain on the rounding.
INSTANTIATE_TEST_SUITE_P(Cells, UnitCellConversionTest,
                         ::testing::Values(std::array<float, 6>{5.1f, 6.2f, 7.3f, Rad(71), Rad(83), Rad(97)},
                                           std::array<float, 6>{10, 11, 12, kRight + 0.1f, kRight + 0.2f, kRight + 0.3f},
                                           std::array<float, 6>{3, 3, 3, Rad(60), Rad(60), Rad(60)},
                                           std::array<float, 6>{20, 4, 9, Rad(150), Rad(40), Rad(125)}));

TEST(UnitCellTest, MillerToOrthInAnOrthogonalCell) {
  auto cell = MakeCell(5, 6, 7, kRight, kRight, kRight, "P n m a");
  float h = 1, k = 0, l = 0;
  cell->MillerToOrth(h, k, l);
  // With right angles a* is simply 1 / a, here 1 / 5.
  EXPECT_NEAR(0.2f, h, 1e-7);
  EXPECT_NEAR(0.0f, k, 1e-7);
  EXPECT_NEAR(0.0f, l, 1e-7);
  float x = 0, y = 0, z = 1;
  cell->FracToOrth(x, y, z);
  EXPECT_NEAR(0.0f, x, 1e-5);
  EXPECT_NEAR(0.0f, y, 1e-5);
  EXPECT_NEAR(7.0f, z, 1e-5);
}

TEST(UnitCellTest, HexagonalCellMetric) {
  // b = 9 and the 80 degree angles are deliberately inconsistent with the group; the figures below
  // hold only if Init has replaced them.
  auto cell = MakeCell(4, 9, 6, Rad(80), Rad(80), Rad(80), "P 63/m m c");
  // a = b = 4 at 120 degrees: |a + b| = 4.
  const auto ab = Orth(*cell, 1, 1, 0);
  // |a + b|^2 = 16 + 16 + 2 * 16 * cos(120 degrees) = 16. With b left at 9 or gamma at 80 degrees
  // the length would not be 4.
  EXPECT_NEAR(4.0, std::sqrt(Dot(ab, ab)), 1e-5);
  const auto cAxis = Orth(*cell, 0, 0, 1);
  EXPECT_NEAR(6.0, std::sqrt(Dot(cAxis, cAxis)), 1e-5);
  EXPECT_NEAR(0.0, Dot(ab, cAxis), 1e-4);
}

TEST(UnitCellTest, DegenerateCellIsRefusedByInit) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P -1", "good");
  const auto before = Orth(*cell, 0.1f, 0.2f, 0.3f);
  // Three angles of 2.5 rad leave no volume (the term under the root is negative).
  const struct {
    // Given to the three angles together. The term under the root is then 1 - 3 cos^2 + 2 cos^3,
    // which reaches zero at 120 degrees (1 - 0.75 - 0.25), so each value here, from 2.2 rad or 126
    // degrees upwards, lies beyond the limit.
    float angle;
    const char* symbol;
  } cases[] = {{2.5f, "P1"}, {2.2f, "R 3 :R"}, {Rad(125), "R -3 c :R"}};
  for (const auto& c : cases) {
    Quiet quiet;
    try {
      cell->Init(8, 8, 8, c.angle, c.angle, c.angle, c.symbol, "flat");
      ADD_FAILURE() << c.symbol << " accepted";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("UnitCell::Init()")) << e.Message();
      // The message carries the name passed to the refused call, not the name the cell still has.
      EXPECT_NE(std::string::npos, e.Message().find("\"flat\"")) << e.Message();
    }
    EXPECT_EQ("P -1", cell->GetSpaceGroup().GetSymbol());
    EXPECT_EQ("good", cell->GetName());
    EXPECT_EQ(5.0f, cell->LatticePar(0));
    EXPECT_EQ(Rad(110), cell->LatticePar(5));
    const auto after = Orth(*cell, 0.1f, 0.2f, 0.3f);
    // Exact equality, because a refused Init must leave the cell as it was, including what its
    // conversions return.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(before[i], after[i]);
  }
  // On hexagonal axes the same angles are replaced by 90, 90 and 120 degrees.
  {
    Quiet quiet;
    // The angles that were refused with R 3 :R are accepted here: the check applies to the
    // constrained cell, not to the raw arguments.
    cell->Init(8, 8, 8, 2.2f, 2.2f, 2.2f, "R 3", "hexagonal");
  }
  EXPECT_EQ(k120, cell->LatticePar(5));
  const auto axis = Orth(*cell, 1, 0, 0);
  EXPECT_NEAR(8.0, std::sqrt(Dot(axis, axis)), 1e-5);
}

TEST(UnitCellTest, LengthsThatAreNotFinitePositiveAndBoundedAreRefusedByInitNamingTheValue) {
  auto cell = MakeCell(5, 6, 7, Rad(90), Rad(100), Rad(90), "P 1 21/c 1", "good");
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float a, b, c;
    const char* symbol;
    // A fragment to be found within the full message. It names the length at fault, its value and
    // the rule broken; infinity and NaN must be reported as not finite, and not as too long or not
    // positive.
    const char* message;
  } cases[] = {
      {2e4f, 6, 7, "P1", "the length a=20000 Angstrom is not at most 10000 Angstrom"},
      {5, 8e18f, 7, "P1", "the length b=8e+18 Angstrom is not at most 10000 Angstrom"},
      {5, 6, inf, "P1", "the length c=inf Angstrom is not a finite number"},
      {nan, 6, 7, "P1", "the length a=nan Angstrom is not a finite number"},
      {-1, 6, 7, "P1", "the length a=-1 Angstrom is not positive"},
      {5, 0, 7, "P1", "the length b=0 Angstrom is not positive"},
      // In a cubic group b and c follow a.
      {10001, 6, 7, "P m -3 m", "the length a=10001 Angstrom is not at most 10000 Angstrom"},
  };
  for (const auto& c : cases) {
    Quiet quiet;
    try {
      cell->Init(c.a, c.b, c.c, Rad(90), Rad(90), Rad(90), c.symbol, "long");
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const MarvaneException& e) {
      // In the cubic case only a exceeds the bound, and it is a that must be named, as b and c
      // merely follow it.
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("\"long\"")) << e.Message();
    }
    EXPECT_EQ("P 1 21/c 1", cell->GetSpaceGroup().GetSymbol());
    EXPECT_EQ("good", cell->GetName());
    EXPECT_EQ(5.0f, cell->LatticePar(0));
    EXPECT_EQ(6.0f, cell->LatticePar(1));
  }
  Quiet quiet;
  // The upper bound is inclusive: 10000 is accepted where 10001 was refused. The 0.5 lies below
  // the parameter's own minimum of 1, yet Init takes it and does not clamp it.
  cell->Init(1e4f, 1e4f, 0.5f, Rad(90), Rad(90), Rad(90), "P1", "bound");
  EXPECT_EQ(1e4f, cell->LatticePar(0));
  EXPECT_EQ(0.5f, cell->LatticePar(2));
}

TEST(UnitCellTest, DegenerateCellReachedThroughParametersIsRefused) {
  auto cell = MakeCell(5, 6, 7, Rad(80), Rad(100), Rad(110), "P1", "moved");
  const auto before = Orth(*cell, 0.1f, 0.2f, 0.3f);
  // Each angle is within its own limits of 0.5 to 3 rad, so SetValue accepts them one by one. Only
  // the combination has no volume, and that comes out when a conversion needs the matrices.
  for (const char* name : {"alpha", "beta", "gamma"}) cell->GetPar(std::string(name))->SetValue(2.5f);
  {
    Quiet quiet;
    float x = 0.1f, y = 0.2f, z = 0.3f;
    try {
      cell->FracToOrth(x, y, z);
      ADD_FAILURE() << "degenerate cell converted";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("\"moved\" is degenerate")) << e.Message();
    }
    // A second request after the failure must throw again; the failed calculation may not leave
    // the matrices marked as up to date.
    EXPECT_THROW(cell->GetBMatrix(), MarvaneException);
  }
  // Once the angles are sound again the conversions work as before.
  cell->GetPar(std::string("alpha"))->SetValue(Rad(80));
  cell->GetPar(std::string("beta"))->SetValue(Rad(100));
  cell->GetPar(std::string("gamma"))->SetValue(Rad(110));
  const auto after = Orth(*cell, 0.1f, 0.2f, 0.3f);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(before[i], after[i]);
}

// ------------------------------------------------------ free angles in a run

namespace {

// A triclinic crystal close to the flat cell of three 120 degree angles, its
// angles free: the runs' trials keep moving the cell to where it has no volume.
std::unique_ptr<Crystal> NearlyFlatCrystal() {
  Quiet quiet;
  // At 117 degrees the term under the root is about 0.19, so the cell still has a volume, but 3
  // degrees more on each angle makes it flat.
  auto crystal = std::make_unique<Crystal>(5, 5.5f, 6, Rad(117), Rad(117), Rad(117), "P1");
  auto* power = new ScatteringPowerAtom("O", "O", 1.0f);
  crystal->AddScatteringPower(power);
  crystal->AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "O1", power));
  crystal->AddScatterer(new Atom(0.4f, 0.5f, 0.6f, "O2", power));
  crystal->AddBumpMergeDistance(*power, *power, 2.5f, false);
  // Lattice parameters start out fixed, so without this the trials would leave the angles alone
  // and never come near a flat cell.
  for (const char* name : {"alpha", "beta", "gamma"}) crystal->GetPar(std::string(name))->SetFixed(false);
  return crystal;
}

bool AnyCrashFile() {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename().string().rfind("Marvane", 0) == 0) return true;
  return false;
}

} // namespace

TEST(UnitCellOptimizationTest, TrialsIntoADegenerateCellAreRejected) {
  auto crystal = NearlyFlatCrystal();
  MonteCarloObj optimizer("free angles");
  optimizer.SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 0.1f, MonteCarloObj::kExponential, 8, 1);
  optimizer.AddRefinedObject(*crystal);
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    // Seeding before each run makes a failure repeatable, and the trace above names the seed. The
    // crystal and the optimizer are not rebuilt between seeds.
    SeedRandom(seed);
    // RunOptimization counts this variable down to zero, so each seed needs a fresh one.
    long trials = 300000;
    CoutCapture quiet;
    ASSERT_NO_THROW(optimizer.RunOptimization(trials, true));
    EXPECT_EQ(trials, 0);  // every trial was made
    EXPECT_FALSE(optimizer.IsRunning());
    EXPECT_FALSE(crystal->IsInOptimization());
    // The run ends on a cell that has a volume, with its best cost.
    EXPECT_NO_THROW(crystal->GetOrthonormalisationMatrix());
    EXPECT_FLOAT_EQ(optimizer.GetCurrentCost(), optimizer.GetBestCost());
  }
  EXPECT_FALSE(AnyCrashFile());
}

TEST(UnitCellOptimizationTest, ARunThatStartsFromADegenerateCellSaysSo) {
  auto crystal = NearlyFlatCrystal();
  MonteCarloObj optimizer("flat start");
  optimizer.SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 0.1f, MonteCarloObj::kExponential, 8, 1);
  optimizer.AddRefinedObject(*crystal);
  // 125 degrees is past the 120 degree limit for equal angles. The values are set after the
  // crystal has joined the optimizer, so it is the start of the run that has to detect the flat
  // cell.
  for (const char* name : {"alpha", "beta", "gamma"}) crystal->GetPar(std::string(name))->SetValue(Rad(125));
  long trials = 100;
  CoutCapture quiet;
  try {
    optimizer.RunOptimization(trials, true);
    ADD_FAILURE() << "a run started from a cell without volume";
  } catch (const MarvaneException& e) {
    EXPECT_NE(e.Message().find("cannot start from this configuration"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("is degenerate"), std::string::npos) << e.Message();
  }
  // The count is untouched, so the run was refused before its first trial. The exception must also
  // leave neither the optimizer nor the crystal marked as running.
  EXPECT_EQ(trials, 100);
  EXPECT_FALSE(optimizer.IsRunning());
  EXPECT_FALSE(crystal->IsInOptimization());
}
