// The OpenGL drawing of Z-matrix scatterers, read back in feedback mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "ZScattererTestSupport.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace GLTest;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;

namespace {

constexpr float kRodRadius = 0.1f;
constexpr float kTolerance = 2e-3f;

struct Sphere {
  Vec centre;
  float radius;
};
// The rod of an atom: from the atom towards its bond atom.
struct Rod {
  Vec from, to;
};

float DotV(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every polygon vertex lies on one of the spheres or rods, and each of them
// is drawn all round (spheres) and from end to end (rods).
void ExpectSpheresAndRods(const Drawing& d, const std::vector<Sphere>& spheres, const std::vector<Rod>& rods) {
  std::vector<int> sphereHits(spheres.size(), 0), rodStart(rods.size(), 0), rodEnd(rods.size(), 0);
  for (const auto& polygon : d.polygons)
    for (const Vec& v : polygon) {
      bool placed = false;
      for (size_t s = 0; s < spheres.size() && !placed; ++s)
        if (std::fabs(Distance(v, spheres[s].centre) - spheres[s].radius) < kTolerance) {
          ++sphereHits[s];
          placed = true;
        }
      for (size_t r = 0; r < rods.size() && !placed; ++r) {
        const Vec axis = Minus(rods[r].to, rods[r].from);
        const float length = std::sqrt(DotV(axis, axis));
        const Vec w = Minus(v, rods[r].from);
        const float t = DotV(w, axis) / length;
        const float perpendicular = std::sqrt(std::max(0.f, DotV(w, w) - t * t));
        if (std::fabs(perpendicular - kRodRadius) < kTolerance && t > -kTolerance && t < length + kTolerance) {
          if (t < 10 * kTolerance) ++rodStart[r];
          if (t > length - 10 * kTolerance) ++rodEnd[r];
          placed = true;
        }
      }
      ASSERT_TRUE(placed) << "vertex (" << v[0] << ", " << v[1] << ", " << v[2] << ") on no sphere and no rod";
    }
  for (size_t s = 0; s < spheres.size(); ++s) EXPECT_GT(sphereHits[s], 50) << "sphere " << s;
  for (size_t r = 0; r < rods.size(); ++r) {
    EXPECT_GE(rodStart[r], 10) << "rod " << r;
    EXPECT_GE(rodEnd[r], 10) << "rod " << r;
  }
}

class ZScattererDisplayTest : public OffscreenGLTest {
protected:
  void SetUp() override {
    OffscreenGLTest::SetUp();
    crystal = MakeCrystal(10, 11, 12, Rad(80), Rad(100), Rad(110), "P1");
    carbon = AddPower(*crystal, "C", "C");
    oxygen = AddPower(*crystal, "O", "O");
    nitrogen = AddPower(*crystal, "N", "N");
    carbon->SetColourRGB(1, 0, 0);
    oxygen->SetColourRGB(1, 1, 1);
    nitrogen->SetColourRGB(0.2f, 0.3f, 0.9f);
    s = Build(*crystal, "Z", 0.3f, 0.4f, 0.5f);
  }

  // C0, O1 bonded to it, the dummy X2, N3 bonded to the dummy, C4 bonded to N3.
  ZScatterer* Build(Crystal& c, const std::string& name, float x, float y, float z) {
    Quiet quiet;
    ZScatterer* group = ZMatrixTest::AddZScatterer(c, name, x, y, z, 0.3f, 0.7f, 1.1f);
    group->AddAtom("C0", carbon, 0, 0, 0, 0, 0, 0);
    group->AddAtom("O1", oxygen, 0, 1.4f, 0, 0, 0, 0);
    group->AddAtom("X2", nullptr, 1, 1.0f, 0, Rad(100), 0, 0);
    group->AddAtom("N3", nitrogen, 2, 1.5f, 1, Rad(110), 0, Rad(60));
    group->AddAtom("C4", carbon, 3, 1.45f, 2, Rad(105), 1, Rad(-70));
    return group;
  }

  static Vec Row(const ZScatterer& z, int i, float mirror = 1) {
    return {mirror * z.GetAtomOrthX(i), z.GetAtomOrthY(i), z.GetAtomOrthZ(i)};
  }

  // The spheres and rods of the group at the row positions p (Angstrom).
  void Expected(const std::vector<Vec>& p, std::vector<Sphere>& spheres, std::vector<Rod>& rods) const {
    const ScatteringPower* powers[5] = {carbon, oxygen, nullptr, nitrogen, carbon};
    for (int i = 0; i < 5; ++i)
      if (powers[i] != nullptr) spheres.push_back({p[i], powers[i]->GetRadius() / 3});
    // Row 1 to row 0 and row 4 to row 3; row 3 is bonded to the dummy, row 0 to nothing.
    rods.push_back({p[1], p[0]});
    rods.push_back({p[4], p[3]});
  }

  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
  ScatteringPowerAtom* oxygen = nullptr;
  ScatteringPowerAtom* nitrogen = nullptr;
  ZScatterer* s = nullptr;
};

TEST_F(ZScattererDisplayTest, GroupIsSpheresWithRodsToTheirBondAtoms) {
  for (bool enantiomer : {false, true}) {
    SCOPED_TRACE(enantiomer ? "enantiomer" : "as placed");
    const float mirror = enantiomer ? -1.f : 1.f;
    const Drawing d = Feedback([&] { s->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, enantiomer, false); });
    std::vector<Vec> p;
    for (int i = 0; i < 5; ++i) p.push_back(Row(*s, i, mirror));
    std::vector<Sphere> spheres;
    std::vector<Rod> rods;
    Expected(p, spheres, rods);
    ExpectSpheresAndRods(d, spheres, rods);
    EXPECT_TRUE(gLabels.empty());
    ExpectIdentityModelview();
  }
}

TEST_F(ZScattererDisplayTest, NamesAreLabelsOfTheAtomsInAColourThatShows) {
  const Drawing d = Feedback([&] { s->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, true, true); });
  EXPECT_TRUE(d.polygons.empty());
  ASSERT_EQ(gLabels.size(), 4u);
  const char* names[4] = {"C0", "O1", "N3", "C4"};
  const int rows[4] = {0, 1, 3, 4};
  // A pale atom gets a grey label, any other a white one.
  const std::array<float, 4> white = {1, 1, 1, 1}, grey = {0.5f, 0.5f, 0.5f, 1};
  const std::array<float, 4> colours[4] = {white, grey, white, white};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(gLabels[k].text, names[k]);
    EXPECT_LT(Distance(gLabels[k].position, Row(*s, rows[k], -1)), kTolerance) << names[k];
    EXPECT_EQ(gLabels[k].emission, colours[k]) << names[k];
  }
  ExpectIdentityModelview();
}

TEST_F(ZScattererDisplayTest, EmptyGroupsAndTheGlobalApproximationDrawNothing) {
  Quiet quiet;
  ZScatterer* empty = ZMatrixTest::AddZScatterer(*crystal, "Empty", 0.5f, 0.5f, 0.5f);
  s->UseGlobalScatteringPower(true);
  const Drawing d = Feedback([&] {
    for (bool names : {false, true})
      for (bool independent : {false, true}) {
        empty->DrawOpenGL(independent, -1, 2, -1, 2, -1, 2, false, names);
        s->DrawOpenGL(independent, -1, 2, -1, 2, -1, 2, false, names);
      }
  });
  EXPECT_TRUE(d.polygons.empty());
  EXPECT_TRUE(gLabels.empty());
  ExpectIdentityModelview();
}

// With symmetry, a copy is drawn when its first row lies strictly inside
// the limits, wherever its other rows are.
TEST_F(ZScattererDisplayTest, SymmetricCopiesAreDrawnWhereTheirFirstRowIsInside) {
  auto centred = MakeCrystal(10, 11, 12, Rad(80), Rad(100), Rad(110), "P -1");
  carbon = AddPower(*centred, "C", "C");
  oxygen = AddPower(*centred, "O", "O");
  nitrogen = AddPower(*centred, "N", "N");
  ZScatterer* z = Build(*centred, "Z", 0.93f, 0.5f, 0.45f);

  struct Case {
    float xMin, xMax;
    int copies;
  };
  // Row 0 of the two copies is at x = 0.93 and, inverted and wrapped, 0.07.
  const Case cases[] = {{0, 1, 2}, {0.5f, 1, 1}, {0.08f, 0.92f, 0}, {-1.5f, 1.5f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("x from " + std::to_string(c.xMin) + " to " + std::to_string(c.xMax));
    // The copies, from the fractional positions of the rows: x and -x, row 0 into the cell.
    std::vector<Sphere> spheres;
    std::vector<Rod> rods;
    int drawn = 0;
    for (float sign : {1.f, -1.f}) {
      std::vector<Vec> frac;
      for (int i = 0; i < 5; ++i) {
        float x = z->GetAtomOrthX(i), y = z->GetAtomOrthY(i), w = z->GetAtomOrthZ(i);
        centred->OrthToFrac(x, y, w);
        frac.push_back({sign * x, sign * y, sign * w});
      }
      const Vec shift = {std::floor(frac[0][0]), std::floor(frac[0][1]), std::floor(frac[0][2])};
      for (int tx = -1; tx <= 1; ++tx)
        for (int ty = -1; ty <= 1; ++ty)
          for (int tz = -1; tz <= 1; ++tz) {
            const Vec t = {tx - shift[0], ty - shift[1], tz - shift[2]};
            const Vec first = {frac[0][0] + t[0], frac[0][1] + t[1], frac[0][2] + t[2]};
            if (!(first[0] > c.xMin && first[0] < c.xMax && first[1] > 0 && first[1] < 1 && first[2] > 0 &&
                  first[2] < 1))
              continue;
            ++drawn;
            std::vector<Vec> p;
            for (const Vec& f : frac) {
              Vec o = {f[0] + t[0], f[1] + t[1], f[2] + t[2]};
              centred->FracToOrth(o[0], o[1], o[2]);
              p.push_back(o);
            }
            Expected(p, spheres, rods);
          }
    }
    EXPECT_EQ(drawn, c.copies);
    const Drawing d = Feedback([&] { z->DrawOpenGL(false, c.xMin, c.xMax, 0, 1, 0, 1, false, false); });
    if (c.copies == 0) {
      EXPECT_TRUE(d.polygons.empty());
      continue;
    }
    ExpectSpheresAndRods(d, spheres, rods);
  }
  ExpectIdentityModelview();
}

TEST_F(ZScattererDisplayTest, CrystalDrawingIncludesTheGroup) {
  const Drawing d = Feedback([&] { crystal->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false); });
  // The crystal draws around the centre of the limits.
  float cx = 0.5f, cy = 0.5f, cz = 0.5f;
  crystal->FracToOrth(cx, cy, cz);
  std::vector<Vec> p;
  for (int i = 0; i < 5; ++i) p.push_back(Minus(Row(*s, i), {cx, cy, cz}));
  std::vector<Sphere> spheres;
  std::vector<Rod> rods;
  Expected(p, spheres, rods);
  ExpectSpheresAndRods(d, spheres, rods);
}

} // namespace
