// The molecule in the 3-D view: the copies shown in the display box, the
// OpenGL spheres, bond cylinders and labels (on the offscreen context of
// GLTestSupport.h), and the POV-Ray text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

using namespace Marvane;
using namespace GLTest;
using MoleculeTest::Quiet;

namespace {

// Draws small molecules and compares what comes out with shapes, labels or text worked out from
// the atoms' positions in the crystal. OpenGL drawing goes through Feedback(), which returns the
// polygons and lines, while label texts collect in gLabels; POV-Ray output is compared as a
// string. The fixture's SetUp() makes the crystal and its two scattering powers, Molecule3() adds
// the usual molecule, and AtomAt() gives the expected position of an atom, shifted by whole cells
// or mirrored as a test needs. Atom spheres are expected at a third of the scattering power's
// radius.
struct Sphere {
  Vec centre;
  float radius;
};
struct Cylinder {
  Vec from, to;
};

// Every polygon vertex lies on one of the spheres or on one of the bond
// cylinders (radius 0.1 between its two ends); every sphere gets vertices
// and every cylinder runs the whole way from one end to the other.
void ExpectSpheresAndCylinders(const Drawing& drawing, const std::vector<Sphere>& spheres,
                               const std::vector<Cylinder>& cylinders) {
  std::vector<int> sphereHits(spheres.size(), 0);
  // Starting values far outside the real range make a cylinder that receives no vertex fail the
  // two end checks at the bottom.
  std::vector<float> lowest(cylinders.size(), 1e9f), highest(cylinders.size(), -1e9f);
  for (const auto& polygon : drawing.polygons)
    for (const Vec& v : polygon) {
      float bestError = 1e9f;
      int best = -1;
      for (size_t s = 0; s < spheres.size(); ++s) {
        const float error = std::fabs(Distance(v, spheres[s].centre) - spheres[s].radius);
        if (error < bestError) bestError = error, best = int(s);
      }
      float along = 0;
      for (size_t c = 0; c < cylinders.size(); ++c) {
        const Vec axis = Minus(cylinders[c].to, cylinders[c].from), w = Minus(v, cylinders[c].from);
        const float length = Distance(cylinders[c].to, cylinders[c].from);
        const float t = (w[0] * axis[0] + w[1] * axis[1] + w[2] * axis[2]) / length;
        // Without this cut a vertex lying on the prolonged axis beyond either end would pass as
        // part of the bond.
        if (t < -2e-3f || t > length + 2e-3f) continue;
        // Rounding can make the difference slightly negative for a vertex close to the axis, and
        // the square root would then be NaN.
        const float off = std::sqrt(std::max(0.f, w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - t * t));
        const float error = std::fabs(off - 0.1f);
        // Cylinders are numbered after the spheres: with two spheres, cylinder 0 is shape 2. The
        // strict comparison leaves a tie with the sphere.
        if (error < bestError) bestError = error, best = int(spheres.size() + c), along = t;
      }
      // Past this check some shape has matched, so best is a valid index and no longer -1. A
      // failure leaves only this helper, not the calling test.
      ASSERT_LT(bestError, 2e-3f) << "vertex (" << v[0] << ", " << v[1] << ", " << v[2] << ") off every shape";
      if (best < int(spheres.size())) {
        ++sphereHits[best];
      } else {
        const size_t c = best - spheres.size();
        lowest[c] = std::min(lowest[c], along);
        highest[c] = std::max(highest[c], along);
      }
    }
  for (size_t s = 0; s < spheres.size(); ++s) EXPECT_GT(sphereHits[s], 20) << "sphere " << s;
  for (size_t c = 0; c < cylinders.size(); ++c) {
    EXPECT_NEAR(lowest[c], 0, 2e-3f) << "cylinder " << c;
    EXPECT_NEAR(highest[c], Distance(cylinders[c].to, cylinders[c].from), 2e-3f) << "cylinder " << c;
  }
}

class MoleculeDrawing : public OffscreenGLTest {
protected:
  void SetUp() override {
    OffscreenGLTest::SetUp();
    Quiet quiet;
    // Three different cell edges, so that a mix-up of axes changes the result.
    crystal = std::make_unique<Crystal>(10.f, 11.f, 12.f, "P1");
    carbon = new ScatteringPowerAtom("C", "C", 1.0f);
    oxygen = new ScatteringPowerAtom("O", "O", 1.5f);
    crystal->AddScatteringPower(carbon);
    crystal->AddScatteringPower(oxygen);
  }
  // C-O (a free torsion) and a dummy D bonded to C, centred on the fractional position.
  Molecule& Molecule3(float x, float y, float z) {
    Quiet quiet;
    Molecule* m = new Molecule(*crystal, "M");
    crystal->AddScatterer(m);
    // The position set below is that of the mean of all three atoms, dummy included, which is
    // (0.5, 0.5, 0) in these coordinates. C1 therefore ends up 0.5 Angstrom below the position in
    // x and in y.
    MolAtom& c = m->AddAtom(0, 0, 0, carbon, "C1", false);
    MolAtom& o = m->AddAtom(1.5f, 0, 0, oxygen, "O1", false);
    MolAtom& d = m->AddAtom(0, 1.5f, 0, nullptr, "D", false);
    m->AddBond(c, o, 1.5f, 0.01f, 0.05f, 1, false).SetFreeTorsion(true);
    m->AddBond(c, d, 1.5f, 0.01f, 0.05f, 1, false);
    // The parameter is looked up by the address of the value it controls; x, y and z lie next to
    // each other in memory.
    m->GetPar(m->GetPositionPointer())->MoveTo(x);
    m->GetPar(m->GetPositionPointer() + 1)->MoveTo(y);
    m->GetPar(m->GetPositionPointer() + 2)->MoveTo(z);
    return *m;
  }
  Vec Orth(float x, float y, float z, float mirror = 1) const {
    // Converts its arguments in place; they are this function's own copies. The mirror is applied
    // afterwards, to the orthonormal x, not to the fractional one.
    crystal->FracToOrth(x, y, z);
    return {mirror * x, y, z};
  }
  // The orthonormal position of atom i of m as placed in the crystal, moved by t (fractional).
  Vec AtomAt(const Molecule& m, long i, float tx = 0, float ty = 0, float tz = 0, float mirror = 1) const {
    const ScatteringComponent& c = m.GetScatteringComponentList()(i);
    return Orth(c.mX + tx, c.mY + ty, c.mZ + tz, mirror);
  }

  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
  ScatteringPowerAtom* oxygen = nullptr;
};

TEST_F(MoleculeDrawing, AtomsAreSpheresAndBondsAreCylindersWithoutTheDummy) {
  Molecule& m = Molecule3(0.5f, 0.5f, 0.5f);
  const Drawing d = Feedback([&] { m.DrawOpenGL(false, 0, 1, 0, 1, 0, 1, false, false); });
  // The dummy and its bond are left out of the lists, so a vertex drawn for either would lie off
  // both spheres and the cylinder and fail.
  ExpectSpheresAndCylinders(d, {{AtomAt(m, 0), carbon->GetRadius() / 3}, {AtomAt(m, 1), oxygen->GetRadius() / 3}},
                            {{AtomAt(m, 0), AtomAt(m, 1)}});
  EXPECT_TRUE(gLabels.empty());
  EXPECT_TRUE(d.lines.empty());
  ExpectIdentityModelview();
  // The last bond drawn was a free torsion: light grey on both faces.
  float front[4], back[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
  glGetMaterialfv(GL_BACK, GL_AMBIENT, back);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(front[i], 0.7f);
    EXPECT_FLOAT_EQ(back[i], 0.7f);
  }
  // The material set by the last drawing stays in the OpenGL state, so reading it after a second
  // drawing shows the darker grey of an ordinary bond.
  m.GetBondList()[0]->SetFreeTorsion(false);
  Feedback([&] { m.DrawOpenGL(false, 0, 1, 0, 1, 0, 1, false, false); });
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
  EXPECT_FLOAT_EQ(front[0], 0.3f);
}

TEST_F(MoleculeDrawing, TheEnantiomerIsTheMirrorImage) {
  Molecule& m = Molecule3(0.5f, 0.5f, 0.5f);
  // Mirroring x leaves a bond along x parallel to itself, which would hide a cylinder whose
  // direction was not mirrored along with its ends.
  MoleculeTest::SetOrientation(m, Quaternion::RotationQuaternion(0.6f, 1, 2, 3));  // a bond off the axes
  const Drawing d = Feedback([&] { m.DrawOpenGL(false, 0, 1, 0, 1, 0, 1, true, false); });
  const Vec c = AtomAt(m, 0, 0, 0, 0, -1), o = AtomAt(m, 1, 0, 0, 0, -1);
  ExpectSpheresAndCylinders(d, {{c, carbon->GetRadius() / 3}, {o, oxygen->GetRadius() / 3}}, {{c, o}});
}

TEST_F(MoleculeDrawing, ABondAlongMinusZIsDrawnToo) {
  Quiet quiet;
  Molecule* m = new Molecule(*crystal, "Down");
  crystal->AddScatterer(m);
  MolAtom& top = m->AddAtom(0, 0, 1, carbon, "Top", false);
  MolAtom& bottom = m->AddAtom(0, 0, -1, carbon, "Bottom", false);
  // This bond points exactly against the z axis. The cross product of the two directions is zero,
  // so it gives no axis for turning a cylinder from one onto the other.
  m->AddBond(top, bottom, 2, 0.01f, 0.05f, 1, false);
  m->GetPar(m->GetPositionPointer())->MoveTo(0.5f);
  const Drawing d = Feedback([&] { m->DrawOpenGL(false, 0, 1, -1, 1, -1, 1, false, false); });
  const float r = carbon->GetRadius() / 3;
  ExpectSpheresAndCylinders(d, {{AtomAt(*m, 0), r}, {AtomAt(*m, 1), r}}, {{AtomAt(*m, 0), AtomAt(*m, 1)}});
}

TEST_F(MoleculeDrawing, TheLabelPassDrawsNamesAtTheAtomsAndNothingElse) {
  Molecule& m = Molecule3(0.5f, 0.5f, 0.5f);
  // All three oxygen channels lie above 0.8 and its label is expected in grey. Carbon has a blue
  // of only 0.5 and keeps a white label, although its red and green are brighter than oxygen's.
  oxygen->SetColourRGB(0.9f, 0.85f, 0.81f);
  carbon->SetColourRGB(1, 1, 0.5f);
  const Drawing d = Feedback([&] { m.DrawOpenGL(false, 0, 1, 0, 1, 0, 1, true, true); });
  EXPECT_TRUE(d.polygons.empty());
  ASSERT_EQ(gLabels.size(), 2u);
  EXPECT_EQ(gLabels[0].text, "C1");
  EXPECT_LT(Distance(gLabels[0].position, AtomAt(m, 0, 0, 0, 0, -1)), 2e-3f);
  EXPECT_EQ(gLabels[0].emission, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(gLabels[1].text, "O1");
  EXPECT_LT(Distance(gLabels[1].position, AtomAt(m, 1, 0, 0, 0, -1)), 2e-3f);
  EXPECT_EQ(gLabels[1].emission, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
  ExpectIdentityModelview();
}

TEST_F(MoleculeDrawing, AnEmptyMoleculeEmitsNothing) {
  Quiet quiet;
  Molecule* m = new Molecule(*crystal, "Empty");
  crystal->AddScatterer(m);
  float before[4];
  glGetMaterialfv(GL_FRONT, GL_EMISSION, before);
  // A marker colour set beforehand shows whether either pass touches the material at all: it must
  // still be there afterwards.
  const GLfloat marker[4] = {0.25f, 0.5f, 0.75f, 1};
  glMaterialfv(GL_FRONT, GL_EMISSION, marker);
  const Drawing d = Feedback([&] {
    m->DrawOpenGL(false, -1, 2, -1, 2, -1, 2, false, false);
    m->DrawOpenGL(false, -1, 2, -1, 2, -1, 2, false, true);
  });
  EXPECT_TRUE(d.polygons.empty());
  EXPECT_TRUE(gLabels.empty());
  float after[4];
  glGetMaterialfv(GL_FRONT, GL_EMISSION, after);
  EXPECT_EQ(std::vector<float>(after, after + 4), std::vector<float>(marker, marker + 4));
  std::ostringstream os;
  m->WritePOVRay(os, POVRayViewOptions());
  EXPECT_EQ(os.str(), "");
}

TEST_F(MoleculeDrawing, EveryCopyWhoseCentreIsInsideTheBoxIsShownWhole) {
  // Centre at x = 0.05: shown as it is and moved by (1, 0, 0) in the 3-D view's box.
  Molecule& m = Molecule3(0.08f, 0.5f, 0.5f);
  // The centre lies at x = 0.08 and, moved by one cell, at 1.08, both inside -0.1 to 1.1. O1 of
  // the moved copy is at 1.18, outside the box, and is labelled all the same because the centre
  // decides for the whole copy.
  Feedback([&] { m.DrawOpenGL(false, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, false, true); });
  ASSERT_EQ(gLabels.size(), 4u);
  EXPECT_LT(Distance(gLabels[0].position, AtomAt(m, 0)), 2e-3f);
  EXPECT_LT(Distance(gLabels[1].position, AtomAt(m, 1)), 2e-3f);
  EXPECT_LT(Distance(gLabels[2].position, AtomAt(m, 0, 1)), 2e-3f);
  EXPECT_LT(Distance(gLabels[3].position, AtomAt(m, 1, 1)), 2e-3f);
  // Only the reference copy, whatever the box.
  gLabels.clear();
  // The centre at x = 0.08 is outside this box, yet the first argument makes the unmoved copy
  // appear.
  Feedback([&] { m.DrawOpenGL(true, 0.5f, 0.6f, 0.5f, 0.6f, 0.5f, 0.6f, false, true); });
  ASSERT_EQ(gLabels.size(), 2u);
  EXPECT_LT(Distance(gLabels[0].position, AtomAt(m, 0)), 2e-3f);
}

TEST_F(MoleculeDrawing, SymmetryCopiesMoveAsAWholeWithTheirFirstAtomInTheCell) {
  Quiet quiet;
  crystal->Init(10, 11, 12, float(M_PI / 2), float(M_PI / 2), float(M_PI / 2), "P -1", "Centric");
  Molecule* m = new Molecule(*crystal, "Pair");
  crystal->AddScatterer(m);
  m->AddAtom(0, 0, 0, carbon, "C1", false);
  m->AddAtom(1.5f, 0, 0, oxygen, "O1", false);
  // The centre of the two atoms is 0.75 Angstrom from C1. At x = 0.2 of a 10 Angstrom cell, C1 is
  // at 2 - 0.75 = 1.25, or 0.125, and O1 at 2.75, or 0.275.
  m->GetPar(m->GetPositionPointer())->MoveTo(0.2f);
  m->GetPar(m->GetPositionPointer() + 1)->MoveTo(0.3f);
  m->GetPar(m->GetPositionPointer() + 2)->MoveTo(0.4f);
  Feedback([&] { m->DrawOpenGL(false, 0, 1, 0, 1, 0, 1, false, true); });
  ASSERT_EQ(gLabels.size(), 4u);
  // C1 at (0.125, 0.3, 0.4), O1 at (0.275, 0.3, 0.4); inverted: C1 into the cell at
  // (0.875, 0.7, 0.6), O1 with it at (0.725, 0.7, 0.6).
  const Vec expected[4] = {Orth(0.125f, 0.3f, 0.4f), Orth(0.275f, 0.3f, 0.4f), Orth(0.875f, 0.7f, 0.6f),
                           Orth(0.725f, 0.7f, 0.6f)};
  for (int i = 0; i < 4; ++i) EXPECT_LT(Distance(gLabels[i].position, expected[i]), 2e-3f) << i;
}

// ------------------------------------------------------------------ POV-Ray

std::string Radius(const ScatteringPower& p) {
  // Default stream formatting, as the numbers are compared as text with those in the POV-Ray
  // output.
  std::ostringstream os;
  os << p.GetRadius();
  return os.str();
}

TEST_F(MoleculeDrawing, POVRayTextOfOneCopy) {
  Molecule& m = Molecule3(0.5f, 0.5f, 0.5f);
  POVRayViewOptions options;  // the box 0..1
  std::ostringstream os;
  m.WritePOVRay(os, options);
  // The atoms' centre, dummy included, is at (0.5, 0.5, 0) A in the molecule frame.
  EXPECT_EQ(os.str(), "// Description of Molecule :M\n"
                      "  //Symetric#1\n"
                      "    MarvaneAtom(4.5,5,6,"
                          + Radius(*carbon) + ",colour_C)\n"
                      "    MarvaneAtom(6,5,6," + Radius(*oxygen) + ",colour_O)\n"
                      "    MarvaneBond(4.5,5,6,6,5,6,0.1,colour_freebond)\n");
  // Not mirrored, whatever the enantiomer setting of the view.
  crystal->GetOption(2).SetChoice(1);
  std::ostringstream again;
  m.WritePOVRay(again, options);
  EXPECT_EQ(again.str(), os.str());
}

TEST_F(MoleculeDrawing, POVRayCopiesAreNumberedAcrossTranslations) {
  Molecule& m = Molecule3(0.08f, 0.5f, 0.5f);
  m.GetBondList()[0]->SetFreeTorsion(false);
  POVRayViewOptions options;
  options.mXMin = options.mYMin = options.mZMin = -0.1f;
  options.mXMax = options.mYMax = options.mZMax = 1.1f;
  std::ostringstream os;
  m.WritePOVRay(os, options);
  // Shown unmoved and moved by (1, 0, 0).
  auto xyz = [](const Vec& v) {
    std::ostringstream text;
    text << v[0] << "," << v[1] << "," << v[2];
    return text.str();
  };
  std::string expected = "// Description of Molecule :M\n";
  // k is both the shift along x and the running copy number less one. The heading stands before
  // the loop since it is written once, not for each copy.
  for (int k = 0; k < 2; ++k) {
    const Vec c = AtomAt(m, 0, float(k)), o = AtomAt(m, 1, float(k));
    expected += "  //Symetric#" + std::to_string(k + 1) + "\n" + "    MarvaneAtom(" + xyz(c) + "," + Radius(*carbon) +
                ",colour_C)\n" + "    MarvaneAtom(" + xyz(o) + "," + Radius(*oxygen) + ",colour_O)\n" +
                "    MarvaneBond(" + xyz(c) + "," + xyz(o) + ",0.1,colour_nonfreebond)\n";
  }
  EXPECT_EQ(os.str(), expected);
  // The expected text is itself built with AtomAt(), so this ties it to a value worked by hand:
  // 0.8 - 0.5 + 10 = 10.3.
  EXPECT_NEAR(AtomAt(m, 0, 1)[0], 10.3f, 1e-4);
}

TEST_F(MoleculeDrawing, ACopyCentredOnABoxFaceIsNotShown) {
  // A cell of 8 A and atoms on a 2 A grid: the centre is exactly 0.5.
  Quiet quiet;
  crystal->Init(8, 8, 8, float(M_PI / 2), float(M_PI / 2), float(M_PI / 2), "P1", "Grid");
  Molecule* m = new Molecule(*crystal, "Square");
  crystal->AddScatterer(m);
  m->AddAtom(0, 0, 0, carbon, "A", false);
  m->AddAtom(2, 0, 0, carbon, "B", false);
  m->AddAtom(0, 2, 0, carbon, "C", false);
  // The dummy completes the square and brings the centre to (1, 1, 0). With the position at 4
  // Angstrom the atoms sit at x = 3 and 5, or 0.375 and 0.625, which are exact in binary, and so
  // is their mean.
  m->AddAtom(2, 2, 0, nullptr, "D", false);
  for (int axis = 0; axis < 3; ++axis) m->GetPar(m->GetPositionPointer() + axis)->MoveTo(0.5f);
  auto copies = [&](float xMax) {
    POVRayViewOptions options;
    options.mXMax = xMax;
    std::ostringstream os;
    m->WritePOVRay(os, options);
    const std::string text = os.str();
    // Each copy's heading line holds one '#', and the names used here contain none, so the count
    // is the number of copies.
    return std::count(text.begin(), text.end(), '#');
  };
  ASSERT_EQ(m->GetScatteringComponentList()(0).mX, 0.375f);
  // The box ends exactly at the centre, and a centre equal to the limit counts as outside. Moving
  // the limit by 0.0001 is enough to bring the copy in.
  EXPECT_EQ(copies(0.5f), 0);
  EXPECT_EQ(copies(0.5001f), 1);
}

} // namespace
