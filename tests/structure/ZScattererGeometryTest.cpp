// Cartesian coordinates of Z-matrix scatterers against a reference
// construction from the same internal coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZScattererTestSupport.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace ZMatrixTest;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;

namespace {

// One row of a test Z-matrix: references (0-based), length, angles in degrees.
struct RowSpec {
  int bond, angleAtom, dihedralAtom;
  double length, angle, dihedral;
};

// The reference coordinates of a Z-matrix, oriented and placed like the library places it.
std::vector<Vec3> ReferenceCoordinates(const std::vector<RowSpec>& rows, double phi, double chi, double psi,
                                       const Vec3& pivotPosition, int pivot) {
  std::vector<Vec3> p(rows.size());
  p[0] = {0, 0, 0};
  if (rows.size() > 1) p[1] = Orient(phi, chi, psi, {rows[1].length, 0, 0});
  if (rows.size() > 2) {
    const RowSpec& r = rows[2];
    const double t = r.angle * M_PI / 180;
    // Row 2 makes its angle at the row it is bonded to, in the frame's x-y plane.
    const double x = r.bond == 0 ? r.length * std::cos(t) : rows[1].length - r.length * std::cos(t);
    p[2] = Orient(phi, chi, psi, {x, r.length * std::sin(t), 0});
  }
  for (size_t j = 3; j < rows.size(); ++j) {
    const RowSpec& r = rows[j];
    p[j] = PlaceByNeRF(p[r.dihedralAtom], p[r.angleAtom], p[r.bond], r.length, r.angle * M_PI / 180,
                       r.dihedral * M_PI / 180);
  }
  const Vec3 shift = Sub(pivotPosition, p[pivot]);
  for (Vec3& v : p) v = Add(v, shift);
  return p;
}

class ZScattererGeometryTest : public testing::Test {
protected:
  void SetUp() override {
    crystal = MakeCrystal(9, 10, 11, Rad(80), Rad(95), Rad(105), "P1");
    carbon = AddPower(*crystal, "C", "C");
  }

  ZScatterer* Build(const std::vector<RowSpec>& rows, float phi, float chi, float psi, float x = 0.1f,
                    float y = 0.2f, float z = 0.3f) {
    Quiet quiet;
    ZScatterer* s = AddZScatterer(*crystal, "Z", x, y, z, phi, chi, psi);
    for (size_t i = 0; i < rows.size(); ++i) {
      const RowSpec& r = rows[i];
      s->AddAtom("A" + std::to_string(i), carbon, r.bond, float(r.length), r.angleAtom, Rad(r.angle),
                 r.dihedralAtom, Rad(r.dihedral));
    }
    return s;
  }

  // Every row: the same point as the reference, and the internal
  // coordinates measured back from the library's points.
  void ExpectGeometry(const ZScatterer& s, const std::vector<RowSpec>& rows, float phi, float chi, float psi,
                      double tolerance = 2e-4) {
    const Vec3 pivot = Orthonormal(*crystal, s.GetX(), s.GetY(), s.GetZ());
    const std::vector<Vec3> ref = ReferenceCoordinates(rows, phi, chi, psi, pivot, s.GetPivotAtom());
    for (size_t j = 0; j < rows.size(); ++j) {
      SCOPED_TRACE("row " + std::to_string(j));
      const Vec3 p = RowPosition(s, int(j));
      EXPECT_LT(Distance(p, ref[j]), tolerance);
      const RowSpec& r = rows[j];
      if (j >= 1) {
        EXPECT_NEAR(Distance(p, RowPosition(s, r.bond)), r.length, tolerance);
      }
      if (j >= 2) {
        EXPECT_NEAR(Angle(p, RowPosition(s, r.bond), RowPosition(s, r.angleAtom)), r.angle * M_PI / 180,
                    tolerance);
      }
      const double sine = std::sin(r.angle * M_PI / 180);
      if (j >= 3 && std::fabs(sine) > 1e-2) {
        // The reference frame must agree with the measure of the dihedral.
        EXPECT_NEAR(AngleDifference(Dihedral(ref[j], ref[r.bond], ref[r.angleAtom], ref[r.dihedralAtom]),
                                    r.dihedral * M_PI / 180),
                    0, 1e-9);
        EXPECT_NEAR(AngleDifference(Dihedral(p, RowPosition(s, r.bond), RowPosition(s, r.angleAtom),
                                             RowPosition(s, r.dihedralAtom)),
                                    r.dihedral * M_PI / 180),
                    0, tolerance / (r.length * sine));
      }
    }
  }

  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
};

// A branched chain with dihedral angles of every sign and quadrant.
const std::vector<RowSpec> kChain = {
    {0, 0, 0, 0, 0, 0},           {0, 0, 0, 1.54, 0, 0},        {1, 0, 0, 1.50, 109.5, 0},
    {2, 1, 0, 1.43, 112, 60},     {3, 2, 1, 1.52, 104, -75},    {4, 3, 2, 1.39, 120, 179},
    {5, 4, 3, 1.39, 120, -179.5}, {4, 3, 5, 1.09, 108, 121},    {6, 5, 4, 1.20, 95, 10},
    {2, 1, 3, 1.01, 117, -123.4}, {8, 6, 5, 1.61, 131, 200},    {10, 8, 9, 1.33, 80, 300}};

TEST_F(ZScattererGeometryTest, ChainMatchesTheReferenceInEveryOrientation) {
  const float orientations[][3] = {{0, 0, 0}, {0.3f, -1.1f, 2.2f}, {4.0f, 0.5f, -0.7f}, {1.5707964f, 1.5707964f, 0}};
  for (const auto& o : orientations) {
    SCOPED_TRACE("orientation " + std::to_string(o[0]) + " " + std::to_string(o[1]) + " " + std::to_string(o[2]));
    ZScatterer* s = Build(kChain, o[0], o[1], o[2]);
    ExpectGeometry(*s, kChain, o[0], o[1], o[2]);
    // The rotation applied is R_chi (R_phi R_psi).
    const ZynMatrix<float>& m = s->GetOrientationMatrix();
    for (int c = 0; c < 3; ++c) {
      Vec3 e = {0, 0, 0};
      e[c] = 1;
      const Vec3 column = Orient(o[0], o[1], o[2], e);
      for (int r = 0; r < 3; ++r) EXPECT_NEAR(m(r, c), column[r], 1e-6);
    }
  }
}

TEST_F(ZScattererGeometryTest, OneRowSitsOnThePositionAndTwoLieAlongTheFirstAxis) {
  ZScatterer* one = Build({{0, 0, 0, 0, 0, 0}}, 0.4f, 0.5f, 0.6f);
  const Vec3 position = Orthonormal(*crystal, 0.1f, 0.2f, 0.3f);
  EXPECT_LT(Distance(RowPosition(*one, 0), position), 1e-5);

  ZScatterer* two = Build({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 2.5, 0, 0}}, 0.4f, 0.5f, 0.6f);
  const Vec3 axis = Orient(0.4f, 0.5f, 0.6f, {1, 0, 0});
  EXPECT_LT(Distance(RowPosition(*two, 1), Add(position, Scale(axis, 2.5))), 1e-5);
}

TEST_F(ZScattererGeometryTest, ThirdRowMakesItsAngleAtTheRowItIsBondedTo) {
  for (int bond : {0, 1}) {
    SCOPED_TRACE("bond atom " + std::to_string(bond));
    const std::vector<RowSpec> rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 1.5, 0, 0}, {bond, 1 - bond, 0, 1.2, 70, 0}};
    ZScatterer* s = Build(rows, 0.2f, 0.3f, 0.4f);
    ExpectGeometry(*s, rows, 0.2f, 0.3f, 0.4f);
    EXPECT_NEAR(Angle(RowPosition(*s, 2), RowPosition(*s, bond), RowPosition(*s, 1 - bond)), 70 * M_PI / 180, 1e-5);
  }
}

// Angles of 0 and 180 degrees, and angles so near them that the dihedral no
// longer matters: the row lies on the line through its bond and angle atoms.
TEST_F(ZScattererGeometryTest, CollinearRowsLieOnTheBondLine) {
  for (double angle : {0.0, 180.0, 0.05, 179.95}) {
    SCOPED_TRACE("angle " + std::to_string(angle));
    const std::vector<RowSpec> rows = {{0, 0, 0, 0, 0, 0},        {0, 0, 0, 1.5, 0, 0},
                                       {1, 0, 0, 1.4, 100, 0},    {2, 1, 0, 1.3, angle, 77}};
    ZScatterer* s = Build(rows, 0.7f, 0.1f, 1.9f);
    const Vec3 b = RowPosition(*s, 2), a = RowPosition(*s, 1);
    const Vec3 expected = Add(b, Scale(Unit(Sub(a, b)), 1.3 * std::cos(angle * M_PI / 180)));
    EXPECT_LT(Distance(RowPosition(*s, 3), expected), 1e-4);
  }
  // Just outside that band the dihedral counts again.
  const std::vector<RowSpec> rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 1.5, 0, 0}, {1, 0, 0, 1.4, 100, 0},
                                     {2, 1, 0, 1.3, 0.2, 77}};
  ExpectGeometry(*Build(rows, 0.7f, 0.1f, 1.9f), rows, 0.7f, 0.1f, 1.9f, 2e-4);
}

// Bond-to-angle-atom vectors along z (or nearly), which the construction
// handles in a turned frame; also when that vector is short.
TEST_F(ZScattererGeometryTest, BondVectorsAlongZKeepLengthAngleAndDihedral) {
  struct Case {
    float chi;
    double length;
    const char* what;
  };
  // Rows 0 and 1 lie along x turned by chi about y: chi = pi/2 puts them along z.
  const Case cases[] = {{1.5707964f, 1.5, "along z"},       {-1.5707964f, 1.5, "along -z"},
                        {1.5707964f - 0.05f, 1.5, "near z"}, {1.5707964f, 0.05, "short, along z"},
                        {0.0f, 0.05, "short, along x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RowSpec> rows = {{0, 0, 0, 0, 0, 0},         {0, 0, 0, c.length, 0, 0},
                                       {0, 1, 0, 1.4, 100, 0},     {1, 0, 2, 1.3, 110, 35},
                                       {1, 0, 2, 1.2, 105, -140},  {0, 1, 3, 1.1, 95, 80}};
    ZScatterer* s = Build(rows, 0, c.chi, 0);
    ExpectGeometry(*s, rows, 0, c.chi, 0, 5e-4);
  }
}

TEST_F(ZScattererGeometryTest, PivotRowSitsOnThePosition) {
  ZScatterer* s = Build(kChain, 0.3f, 0.2f, 0.1f, 0.6f, 0.5f, 0.4f);
  const Vec3 position = Orthonormal(*crystal, 0.6f, 0.5f, 0.4f);
  const Vec3 before = Sub(RowPosition(*s, 7), RowPosition(*s, 0));
  s->SetPivotAtom(5);
  EXPECT_LT(Distance(RowPosition(*s, 5), position), 1e-5);
  ExpectGeometry(*s, kChain, 0.3f, 0.2f, 0.1f);
  // The group moves as a whole.
  EXPECT_LT(Distance(Sub(RowPosition(*s, 7), RowPosition(*s, 0)), before), 1e-5);

  EXPECT_THROW(s->SetPivotAtom(12), MarvaneException);
  EXPECT_THROW(s->SetPivotAtom(-1), MarvaneException);
  EXPECT_EQ(s->GetPivotAtom(), 5);
}

TEST_F(ZScattererGeometryTest, CoordinatesFollowEveryChangeOfTheScatterer) {
  ZScatterer* s = Build(kChain, 0.3f, 0.2f, 0.1f);
  std::vector<RowSpec> rows = kChain;
  // A dihedral parameter, an orientation setter, a position parameter.
  s->GetPar("Dihed5-4-3-2")->SetValue(Rad(-20));
  rows[5].dihedral = -20;
  ExpectGeometry(*s, rows, 0.3f, 0.2f, 0.1f);
  s->SetChi(1.0f);
  ExpectGeometry(*s, rows, 0.3f, 1.0f, 0.1f);
  s->GetPar("x")->SetValue(0.9f);
  ExpectGeometry(*s, rows, 0.3f, 1.0f, 0.1f);
  EXPECT_LT(Distance(RowPosition(*s, 0), Orthonormal(*crystal, 0.9f, 0.2f, 0.3f)), 1e-5);
}

// A new cell keeps the pivot row on the fractional position.
TEST_F(ZScattererGeometryTest, LatticeChangeKeepsThePivotOnThePosition) {
  ZScatterer* s = Build(kChain, 0.3f, 0.2f, 0.1f);
  const ScatteringComponentList& before = s->GetScatteringComponentList();
  EXPECT_NEAR(before(0).mX, 0.1f, 1e-6);
  crystal->GetPar("a")->SetValue(12);
  const ScatteringComponentList& after = s->GetScatteringComponentList();
  EXPECT_NEAR(after(0).mX, 0.1f, 1e-6);
  EXPECT_NEAR(after(0).mY, 0.2f, 1e-6);
  EXPECT_NEAR(after(0).mZ, 0.3f, 1e-6);
  ExpectGeometry(*s, kChain, 0.3f, 0.2f, 0.1f);
  // The crystal hands the new components on.
  crystal->GetPar("b")->SetValue(13);
  EXPECT_NEAR(crystal->GetScatteringComponentList()(0).mY, 0.2f, 1e-6);
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(7).mY, s->GetScatteringComponentList()(7).mY);
  float x = s->GetAtomOrthX(7), y = s->GetAtomOrthY(7), z = s->GetAtomOrthZ(7);
  crystal->OrthToFrac(x, y, z);
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(7).mY, y);
}

TEST_F(ZScattererGeometryTest, CoincidentReferenceAtomsAreNamedInTheMessage) {
  // Row 2 at distance 0 from row 1 (bonded to 0 at the length of row 1 and angle 0).
  const std::vector<RowSpec> rows = {{0, 0, 0, 0, 0, 0},       {0, 0, 0, 1.5, 0, 0},
                                     {0, 1, 0, 1.5, 0, 0},     {2, 1, 0, 1.2, 100, 30}};
  ZScatterer* s = Build(rows, 0, 0, 0);
  try {
    Quiet quiet;
    s->UpdateCoordinates();
    FAIL() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_EQ(e.Message(),
              "ZScatterer::UpdateCoordinates(): two atoms (A2 and A1) have the same coordinates (d<1e-5): aborting.");
  }
  // Nothing was stamped as computed: asking again fails again.
  Quiet quiet;
  EXPECT_THROW(s->GetAtomOrthX(3), MarvaneException);
}

} // namespace
