// The crystal editor panel: its fields show the crystal (angles in degrees),
// "SpaceGroup:" re-initialises the symmetry or keeps it with a message, the
// anti-bump cost is shown but not editable, the registries show the editors
// of the crystal's powers and scatterers, and showing a crystal changes
// nothing in the model.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <cmath>

#include "editors/EditorTestSupport.h"
#include "gui/WXRegistry.h"
#include "gui/editors/WXScatterer.h"
#include "gui/editors/WXScatteringPower.h"
#include "gui/editors/WXZScatterer.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using CrystalEditorTest = GuiTest;

// The constructor takes angles in radians and the fields show degrees, so the test converts on the
// way in and expects the original numbers back.
TEST_F(CrystalEditorTest, TheCellFieldsShowTheLatticeWithAnglesInDegrees) {
  // Six different values, so two fields that were swapped could not pass.
  const double a = 10.5, b = 11.25, c = 7.125, alpha = 81.5, beta = 100.25, gamma = 117.75;
  Crystal crystal(a, b, c, alpha * kDegToRadDouble, beta * kDegToRadDouble, gamma * kDegToRadDouble, "P1");
  crystal.SetName("Triclinic");
  TestWindow window;
  ShowCrystal(crystal, window);
  // The colon belongs to the field's name and is needed to find it, as in "Triclinic/alpha:".
  const struct {
    const char* field;
    double shown;
  } cases[] = {{"a:", a}, {"b:", b}, {"c:", c}, {"alpha:", alpha}, {"beta:", beta}, {"gamma:", gamma}};
  for (const auto& field : cases) {
    // The field's text is parsed and compared as a number, so the count of decimals shown does not
    // matter. The tolerance of 1e-4 leaves room for rounding in the text and in the conversion.
    const double typed = ParseLeadingDouble(ShownText(std::string("Triclinic/") + field.field));
    EXPECT_NEAR(field.shown, typed, 1e-4) << field.field;
  }
  EXPECT_EQ("P1", ShownText("Triclinic/SpaceGroup:"));
  EXPECT_EQ(wxColour(255, 0, 0), FieldOf("Triclinic/name:").GetLabelControl()->GetForegroundColour());
}

TEST_F(CrystalEditorTest, AnAngleTypedInDegreesIsStoredInRadians) {
  Crystal crystal(10, 11, 12, "P1");
  crystal.SetName("Cell");
  TestWindow window;
  ShowCrystal(crystal, window);
  TypeAndEnter("Cell/beta:", "104.5");
  // The lattice parameters run a, b, c, alpha, beta, gamma, so index 4 is beta. 104.5 degrees is
  // about 1.8239 radians.
  EXPECT_NEAR(104.5 * kDegToRadDouble, crystal.LatticePar(4), 1e-5);
}

// A text typed into the space group field and the symbol and message it must lead to.
struct SpaceGroupCase {
  const char* name;
  const char* typed;
  const char* symbolAfter;  // "" : the one before
  const char* message;      // a user message that must have been sent, "" for none
};

class SpaceGroupFieldTest : public GuiTest, public testing::WithParamInterface<SpaceGroupCase> {};

// A valid symbol must replace the old one, and an unusable text must leave it in place and be
// overwritten in the field. In both cases the name and beta have to survive.
TEST_P(SpaceGroupFieldTest, ReturnReinitialisesTheSymmetryOrKeepsItAndSaysWhy) {
  const SpaceGroupCase& c = GetParam();
  // Beta differs from 90 degrees so that a lattice reset to a default or converted twice would be
  // noticed below.
  Crystal crystal(10, 11, 12, 90 * kDegToRadDouble, 105 * kDegToRadDouble, 90 * kDegToRadDouble, "P 1 21 1");
  crystal.SetName("Mono");
  TestWindow window;
  ShowCrystal(crystal, window);
  const std::string before = crystal.GetSpaceGroup().GetSymbol();
  const float betaBefore = crystal.LatticePar(4);
  // The collector has to exist before the text is typed, because the message is sent while the
  // entry is being handled.
  UserMessages messages;
  TypeAndEnter("Mono/SpaceGroup:", c.typed);
  PumpEvents();
  // The first character decides: an empty symbolAfter starts with the terminating null, which
  // selects the old symbol.
  const std::string expected = *c.symbolAfter ? c.symbolAfter : before;
  EXPECT_EQ(expected, crystal.GetSpaceGroup().GetSymbol());
  EXPECT_EQ(expected, ShownText("Mono/SpaceGroup:")) << "the field shows the crystal's symbol";
  // An empty message means that nothing is checked here, so an unexpected message would not fail
  // the new_symbol case.
  if (*c.message) {
    EXPECT_TRUE(messages.Contains(c.message)) << c.message;
  }
  EXPECT_EQ("Mono", crystal.GetName());
  EXPECT_FLOAT_EQ(betaBefore, crystal.LatticePar(4)) << "the lattice goes to the re-initialisation unchanged";
}

// Three blanks must behave like an empty text and not reach the parser that rejects "xyz".
INSTANTIATE_TEST_SUITE_P(
    Symbols, SpaceGroupFieldTest,
    testing::Values(SpaceGroupCase{"new_symbol", "P 21/c", "P 21/c", ""},
                    SpaceGroupCase{"unknown_symbol", "xyz", "", "Could not understand spacegroup symbol: xyz"},
                    SpaceGroupCase{"empty", "", "",
                                   "An empty spacegroup symbol changes nothing: the space group stays P 1 21 1"},
                    SpaceGroupCase{"blanks", "   ", "",
                                   "An empty spacegroup symbol changes nothing: the space group stays P 1 21 1"}),
    [](const testing::TestParamInfo<SpaceGroupCase>& info) { return std::string(info.param.name); });

TEST_F(CrystalEditorTest, TheAntiBumpCostIsShownButCannotBeTypedAndTheScaleCan) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  const ScatteringPower& si = PowerNamed(*crystal, "Si");
  const ScatteringPower& o = PowerNamed(*crystal, "O");
  crystal->AddBumpMergeDistance(si, o, 4.0f);  // Si1 and O1 are 2.3 A apart
  TestWindow window;
  ShowCrystal(*crystal, window);
  // Read after the editor is shown, so that it is the value the field was filled from. It is
  // positive because the 2.3 A between the atoms is shorter than the 4 A asked for.
  const float cost = crystal->GetLastAntiBumpCost();
  EXPECT_GT(cost, 0);
  EXPECT_EQ(FormatFixed(cost), ShownText("Quartzite/AntiBump"));
  auto* costBox = dynamic_cast<wxTextCtrl*>(FieldOf("Quartzite/AntiBump").GetEditingControl());
  ASSERT_NE(nullptr, costBox);
  // The field is a normal text box made read-only, so the cost can still be read from it.
  EXPECT_FALSE(costBox->IsEditable());
  TypeAndEnter("Quartzite/Scale", "2.5");
  EXPECT_FLOAT_EQ(2.5f, crystal->GetAntiBumpScale());
  // The cost is proportional to the scale, which starts at 1, so the new cost is the old one times
  // 2.5.
  EXPECT_FLOAT_EQ(cost * 2.5f, crystal->ComputeBumpMergeCost());
}

TEST_F(CrystalEditorTest, TheRegistriesShowTheEditorOfEachPowerAndScatterer) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  // The sphere is left with its default name, C60, by which it is looked up below.
  crystal->AddScatteringPower(new ScatteringPowerSphere);
  auto* zmatrix = new ZScatterer("Chain", crystal.get());
  // One atom is enough to check that the editor of a z-matrix scatterer creates editors for its
  // atoms as well.
  zmatrix->AddAtom("C1", &PowerNamed(*crystal, "Si"), 0, 0, 0, 0, 0, 0);
  crystal->AddScatterer(zmatrix);
  TestWindow window;
  WXCrystal& panel = ShowCrystal(*crystal, window);
  EXPECT_NE(nullptr, dynamic_cast<WXScatteringPowerAtom*>(PowerNamed(*crystal, "O").GetWXObj()));
  EXPECT_NE(nullptr, dynamic_cast<WXScatteringPowerSphere*>(PowerNamed(*crystal, "C60").GetWXObj()));
  EXPECT_NE(nullptr, dynamic_cast<WXAtom*>(ScattererNamed(*crystal, "O1").GetWXObj()));
  EXPECT_NE(nullptr, dynamic_cast<WXZScatterer*>(ScattererNamed(*crystal, "Chain").GetWXObj()));
  EXPECT_NE(nullptr, dynamic_cast<WXZAtom*>(zmatrix->GetZAtomRegistry().Get(0).GetWXObj()));
  // Powers above scatterers, both below the space group.
  const int spaceGroupY = FieldOf("Quartzite/SpaceGroup:").GetPosition().y;
  // WXGet does not return a wxWindow, so the cast is needed to ask for parent and position.
  auto* powers = dynamic_cast<wxWindow*>(crystal->GetScatteringPowerRegistry().WXGet());
  auto* scatterers = dynamic_cast<wxWindow*>(crystal->GetScattererRegistry().WXGet());
  ASSERT_NE(nullptr, powers);
  ASSERT_NE(nullptr, scatterers);
  // GetPosition is relative to the parent, so the comparisons of y below make sense for windows
  // placed directly in the same panel.
  EXPECT_EQ(&panel, powers->GetParent());
  EXPECT_LT(spaceGroupY, powers->GetPosition().y);
  EXPECT_LT(powers->GetPosition().y, scatterers->GetPosition().y);
}

TEST_F(CrystalEditorTest, ShowingACrystalChangesNothingInTheModel) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  RefinablePar* mlError = PowerNamed(*crystal, "O").GetPar("ML Error");
  ASSERT_NE(nullptr, mlError);
  mlError->SetValue(0.25f);  // as a file may have left it
  crystal->AddScatteringPower(new ScatteringPowerSphere);
  auto* zmatrix = new ZScatterer("Chain", crystal.get(), 0.5f, 0.5f, 0.5f);
  zmatrix->AddAtom("C1", &PowerNamed(*crystal, "Si"), 0, 0, 0, 0, 0, 0);
  zmatrix->AddAtom("C2", &PowerNamed(*crystal, "Si"), 0, 1.5f, 0, 0, 0, 0);
  crystal->AddScatterer(zmatrix);
  // Taken after the last change made by the test, so a difference found later comes from the
  // editor.
  const std::string before = XMLOf(*crystal);
  {
    // The inner block destroys the window at its end. The XML is compared once while the editor is
    // open and again after it has closed, since closing could also write into the model.
    TestWindow window;
    WXCrystal& panel = ShowCrystal(*crystal, window);
    // A refresh and the events it causes are included, because a field could send its displayed,
    // rounded value back.
    panel.UpdateFromObject();
    PumpEvents();
    EXPECT_EQ(before, XMLOf(*crystal));
  }
  // The parameter is also read directly, which does not depend on how the XML writes it.
  EXPECT_FLOAT_EQ(0.25f, mlError->GetValue());
  EXPECT_EQ(before, XMLOf(*crystal));
}

TEST_F(CrystalEditorTest, ANewNameBecomesTheNameOfTheCrystal) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  TypeAndEnter("Quartzite/name:", "Cristobalite");
  EXPECT_EQ("Cristobalite", crystal->GetName());
  // Panels are found by the crystal's name, so the path itself must now start with the new one.
  EXPECT_EQ("Cristobalite", ShownText("Cristobalite/name:"));
}

} // namespace
