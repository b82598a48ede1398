// The OpenGL drawing of atoms and crystals, run on the offscreen context of
// GLTestSupport.h.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CrystalTestSupport.h"
#include "GLTestSupport.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"

using namespace Marvane;
using CrystalTest::AddAtom;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;

namespace {

using namespace GLTest;

// Adds nothing to its base. The tests expect gLabels to be empty when they start, so one that
// draws twice has to clear it in between.
class GLDrawingTest : public OffscreenGLTest {};

// The spheres of a drawing: every polygon vertex lies on one of the spheres
// (centre, radius), and every sphere gets vertices all round it.
void ExpectSpheres(const Drawing& drawing, const std::vector<Vec>& centres, float radius) {
  // An empty list would make the search below read a centre that does not exist.
  ASSERT_FALSE(centres.empty());
  // Minimum and maximum per axis: x in 0 and 1, y in 2 and 3, z in 4 and 5. They start inverted,
  // so a sphere that receives no vertex has a negative width and fails the last check.
  std::vector<std::array<float, 6>> extent(centres.size(), {1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f});
  for (const auto& polygon : drawing.polygons)
    for (const Vec& v : polygon) {
      // Each vertex is credited to its nearest centre. This sorts them correctly only while the
      // expected spheres stay well apart.
      size_t best = 0;
      for (size_t c = 1; c < centres.size(); ++c)
        if (Distance(v, centres[c]) < Distance(v, centres[best])) best = c;
      ASSERT_NEAR(Distance(v, centres[best]), radius, 2e-3f) << "vertex off every sphere";
      for (int axis = 0; axis < 3; ++axis) {
        extent[best][2 * axis] = std::min(extent[best][2 * axis], v[axis]);
        extent[best][2 * axis + 1] = std::max(extent[best][2 * axis + 1], v[axis]);
      }
    }
  for (size_t c = 0; c < centres.size(); ++c) {
    SCOPED_TRACE("sphere " + std::to_string(c));
    for (int axis = 0; axis < 3; ++axis) {
      // A 10 x 10 sphere reaches its radius along its own z and x axes, and
      // nearly so (cos 18 degrees) along y.
      EXPECT_NEAR((extent[c][2 * axis] + extent[c][2 * axis + 1]) / 2, centres[c][axis], 2e-3f);
      // The y extent is the tightest: cos 18 degrees is 0.951, just above the 0.95 demanded. A
      // coarser sphere would fail here.
      EXPECT_GT(extent[c][2 * axis + 1] - extent[c][2 * axis], 2 * radius * 0.95f);
    }
  }
}

// The coordinates are taken by value because FracToOrth overwrites them. The mirror acts on the
// orthogonal x afterwards; changing the sign of the fractional x would give another point in an
// oblique cell.
Vec Orth(const Crystal& crystal, float x, float y, float z, float mirror = 1) {
  crystal.FracToOrth(x, y, z);
  return {mirror * x, y, z};
}

TEST_F(GLDrawingTest, IndependentAtomIsOneSphereAtItsWrappedPosition) {
  auto crystal = MakeCrystal(10, 11, 12, "P 21/c");
  ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  iron->SetColourRGB(0.2f, 0.4f, 0.6f);
  Atom* atom = AddAtom(*crystal, "Fe1", iron, 1.25f, -0.5f, 0.5f);
  // The first argument asks for the reference atom alone, the six numbers are the limits, and the
  // last two switch on the mirror and the names. The position wraps from (1.25, -0.5, 0.5) to
  // (0.25, 0.5, 0.5).
  const Drawing d = Feedback([&] { atom->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false, false); });
  ExpectSpheres(d, {Orth(*crystal, 0.25f, 0.5f, 0.5f)}, iron->GetRadius() / 3);
  EXPECT_TRUE(d.lines.empty());
  EXPECT_TRUE(gLabels.empty());
  float diffuse[4], emission[4], specular[4], back[4];
  // These calls read the material left behind by the drawing, so they must come before anything
  // else is drawn.
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glGetMaterialfv(GL_BACK, GL_AMBIENT, back);
  glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  const float colour[4] = {0.2f, 0.4f, 0.6f, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(diffuse[i], colour[i]);
    EXPECT_FLOAT_EQ(back[i], colour[i]);
    EXPECT_EQ(emission[i], 0.f);
    EXPECT_EQ(specular[i], 0.f);
  }
  ExpectIdentityModelview();
}

TEST_F(GLDrawingTest, AllCopiesInsideTheLimitsAndTheMirror) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  Atom* corner = AddAtom(*crystal, "O1", oxygen, 0, 0, 0);
  std::vector<Vec> corners, mirrored;
  // With limits from -0.1 to 1.1, shifts of 0 and 1 fit along each axis while -1 and 2 do not,
  // which gives 2 x 2 x 2 = 8 corner copies.
  for (float x : {0.f, 1.f})
    for (float y : {0.f, 1.f})
      for (float z : {0.f, 1.f}) {
        corners.push_back(Orth(*crystal, x, y, z));
        mirrored.push_back(Orth(*crystal, x, y, z, -1));
      }
  const float r = oxygen->GetRadius() / 3;
  ExpectSpheres(Feedback([&] { corner->DrawOpenGL(false, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, false, false); }),
                corners, r);
  ExpectSpheres(Feedback([&] { corner->DrawOpenGL(false, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, true, false); }),
                mirrored, r);
  // A copy exactly on a limit is not drawn; drawing the reference alone ignores the limits.
  EXPECT_TRUE(Feedback([&] { corner->DrawOpenGL(false, 0, 1, 0, 1, 0, 1, false, false); }).polygons.empty());
  // The atom at the origin lies far outside 0.5 to 0.6 and is drawn all the same.
  ExpectSpheres(Feedback([&] { corner->DrawOpenGL(true, 0.5f, 0.6f, 0.5f, 0.6f, 0.5f, 0.6f, false, false); }),
                {Orth(*crystal, 0, 0, 0)}, r);
}

TEST_F(GLDrawingTest, NamesAreLabelsAtTheAtomsWithoutSpheres) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  ScatteringPowerAtom* dark = AddPower(*crystal, "Dark", "C");
  ScatteringPowerAtom* pale = AddPower(*crystal, "Pale", "H");
  dark->SetColourRGB(0.9f, 0.9f, 0.5f);
  pale->SetColourRGB(0.9f, 0.9f, 0.9f);
  Atom* a = AddAtom(*crystal, "C1", dark, 0.1f, 0.2f, 0.3f);
  Atom* b = AddAtom(*crystal, "H1", pale, 0.4f, 0.5f, 0.6f);
  const Drawing d = Feedback([&] {
    // The first atom is drawn mirrored and the second is not, so the two label positions below
    // test both cases.
    a->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, true, true);
    b->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false, true);
  });
  EXPECT_TRUE(d.polygons.empty());
  ASSERT_EQ(gLabels.size(), 2u);
  EXPECT_EQ(gLabels[0].text, "C1");
  EXPECT_LT(Distance(gLabels[0].position, Orth(*crystal, 0.1f, 0.2f, 0.3f, -1)), 2e-3f);
  EXPECT_EQ(gLabels[0].emission, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(gLabels[1].text, "H1");
  EXPECT_LT(Distance(gLabels[1].position, Orth(*crystal, 0.4f, 0.5f, 0.6f)), 2e-3f);
  // The two colours differ only in blue, 0.5 against 0.9, and that is enough to turn the label
  // from white to half grey.
  EXPECT_EQ(gLabels[1].emission, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
  ExpectIdentityModelview();
}

TEST_F(GLDrawingTest, DummyDrawsNothing) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  Atom* dummy = AddAtom(*crystal, "D", nullptr, 0.5f, 0.5f, 0.5f);
  const Drawing d = Feedback([&] {
    // The limits would admit 27 copies, at -0.5, 0.5 and 1.5 along each axis, so an empty drawing
    // is due to the missing power and not to clipping.
    dummy->DrawOpenGL(false, -1, 2, -1, 2, -1, 2, false, false);
    dummy->DrawOpenGL(true, -1, 2, -1, 2, -1, 2, false, true);
  });
  EXPECT_TRUE(d.polygons.empty());
  EXPECT_TRUE(gLabels.empty());
}

// The cell edges of Crystal::DrawOpenGL, in their order, as fractional corners.
const int kDrawnEdges[12][6] = {{1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 1}, {0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0},
                                {1, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 1},
                                {1, 0, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0}};

// Checks the recorded lines and polygons together with gLabels, so gLabels must hold the labels of
// this one drawing only.
void ExpectCrystalDrawing(const Crystal& crystal, const Drawing& d, float mirror, float radius) {
  const Vec centre = Orth(crystal, 0.5f, 0.5f, 0.5f, mirror);  // the centre of the limits (0, 1)
  ASSERT_EQ(d.lines.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    // The first three numbers are the start and the last three the end. Both are compared in
    // place, so reversing an edge or reordering the edges fails.
    const int* e = kDrawnEdges[i];
    EXPECT_LT(Distance(d.lines[i][0], Minus(Orth(crystal, e[0], e[1], e[2], mirror), centre)), 2e-3f) << i;
    EXPECT_LT(Distance(d.lines[i][1], Minus(Orth(crystal, e[3], e[4], e[5], mirror), centre)), 2e-3f) << i;
  }
  ASSERT_EQ(gLabels.size(), 3u);
  const char* names[3] = {"a", "b", "c"};
  // Each label stands at 1.2 along its own axis and 0 along the others. Taking off the centre
  // first gives (0.7, -0.5, -0.5) for a; as the conversion is linear, this equals converting both
  // points and subtracting.
  const Vec axes[3] = {Orth(crystal, 1.2f - 0.5f, -0.5f, -0.5f, mirror), Orth(crystal, -0.5f, 1.2f - 0.5f, -0.5f, mirror),
                       Orth(crystal, -0.5f, -0.5f, 1.2f - 0.5f, mirror)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gLabels[i].text, names[i]);
    EXPECT_LT(Distance(gLabels[i].position, axes[i]), 2e-3f);
    EXPECT_EQ(gLabels[i].emission, (std::array<float, 4>{1, 1, 1, 1}));
  }
  ExpectSpheres(d, {Minus(Orth(crystal, 0.1f, 0.2f, 0.3f, mirror), centre)}, radius);
}

TEST_F(GLDrawingTest, CrystalDrawsItsCellLabelsAndScatterersAroundTheCentre) {
  // With three oblique angles, a mix-up of fractional and orthogonal coordinates cannot pass
  // unnoticed.
  auto crystal = MakeCrystal(10, 11, 12, CrystalTest::Rad(80), CrystalTest::Rad(100), CrystalTest::Rad(110), "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", oxygen, 0.1f, 0.2f, 0.3f);
  const Drawing d = Feedback([&] { crystal->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false); });
  ExpectCrystalDrawing(*crystal, d, 1, oxygen->GetRadius() / 3);
  ExpectIdentityModelview();

  // The second drawing would otherwise add its labels to the first three and break the count.
  gLabels.clear();
  crystal->GetOption(2).SetChoice(1);  // "Display Enantiomer"
  const Drawing mirrored = Feedback([&] { crystal->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false); });
  ExpectCrystalDrawing(*crystal, mirrored, -1, oxygen->GetRadius() / 3);
}

TEST_F(GLDrawingTest, LastEdgeNormalPointsFromTheCellCentre) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  for (float mirror : {1.f, -1.f}) {
    crystal->GetOption(2).SetChoice(mirror < 0 ? 1 : 0);
    // Drawn without Feedback, because only the state left in the context is of interest.
    crystal->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false);
    float normal[4];
    // GL keeps the last normal that was set. The crystal has no atoms, so no sphere replaces the
    // one of the last edge: (10, 0, 0) + (10, 11, 0) - (10, 11, 12) = (10, 0, -12), not scaled to
    // unit length.
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    // Edge (1,0,0)-(1,1,0): P1 + P2 - C2 = (a, 0, -c).
    EXPECT_NEAR(normal[0], mirror * 10, 1e-4f);
    EXPECT_NEAR(normal[1], 0, 1e-4f);
    EXPECT_NEAR(normal[2], -12, 1e-4f);
  }
}

TEST_F(GLDrawingTest, NamesPassDrawsNoCellAndLabelsTheAtoms) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", oxygen, 0.1f, 0.2f, 0.3f);
  const Drawing d = Feedback([&] { crystal->DrawOpenGL(true, 0, 0.5f, 0, 0.5f, 0, 0.5f, true); });
  EXPECT_TRUE(d.lines.empty());
  EXPECT_TRUE(d.polygons.empty());
  ASSERT_EQ(gLabels.size(), 1u);
  EXPECT_EQ(gLabels[0].text, "O1");
  // The centre follows the limits and not the cell: 0 to 0.5 gives 0.25, so the label moves to
  // (-0.15, -0.05, 0.05) in fractions, or (-1.5, -0.55, 0.6) in orthogonal units.
  const Vec expected = Minus(Orth(*crystal, 0.1f, 0.2f, 0.3f), Orth(*crystal, 0.25f, 0.25f, 0.25f));
  EXPECT_LT(Distance(gLabels[0].position, expected), 2e-3f);
  ExpectIdentityModelview();
}

TEST_F(GLDrawingTest, WithoutTextWriterLabelsAreSkipped) {
  // Must be removed before drawing; a null hook means that text is left out while the rest is
  // still drawn.
  gDrawGLTextHook = nullptr;
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", oxygen, 0.1f, 0.2f, 0.3f);
  const Drawing d = Feedback([&] {
    crystal->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, false);
    crystal->DrawOpenGL(true, 0, 1, 0, 1, 0, 1, true);
  });
  // The 12 lines come from the first call alone, as the names pass draws no cell.
  EXPECT_EQ(d.lines.size(), 12u);
  EXPECT_FALSE(d.polygons.empty());
  EXPECT_TRUE(gLabels.empty());
}

// Mesa gives no feedback from display lists, so the list is compared with
// the direct drawing as a picture.
std::vector<unsigned char> Picture(const std::function<void()>& draw) {
  glViewport(0, 0, kPixels, kPixels);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Sets a fixed current colour, so that a picture does not depend on what was drawn before it.
  glColor3f(1, 1, 1);
  draw();
  glFinish();
  // Four bytes per pixel keep each row a multiple of four, so the default pack alignment adds no
  // padding to the rows.
  std::vector<unsigned char> pixels(size_t(kPixels) * kPixels * 4);
  glReadPixels(0, 0, kPixels, kPixels, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Restores the usual viewport, so the picture size does not carry over into later drawing.
  glViewport(0, 0, GLsizei(kViewport), GLsizei(kViewport));
  return pixels;
}

TEST_F(GLDrawingTest, DisplayListGivesTheSamePicture) {
  auto crystal = MakeCrystal(10, 11, 12, "P 21/c");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", oxygen, 0.1f, 0.2f, 0.3f);
  const std::vector<unsigned char> direct = Picture([&] { crystal->DrawOpenGL(false, 0, 1, 0, 1, 0, 1, false); });
  const GLuint list = glGenLists(1);
  // GL_COMPILE records the commands without running them, so nothing appears until glCallList.
  glNewList(list, GL_COMPILE);
  crystal->DrawOpenGL(false, 0, 1, 0, 1, 0, 1, false);
  glEndList();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<unsigned char> listed = Picture([&] { glCallList(list); });
  glDeleteLists(list, 1);
  // A blank picture as reference: without it, two drawings that both produced nothing would count
  // as equal.
  const std::vector<unsigned char> empty = Picture([] {});
  EXPECT_NE(direct, empty) << "nothing was drawn";
  EXPECT_EQ(listed, direct);
  ExpectIdentityModelview();
}

} // namespace
