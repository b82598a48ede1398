// The scattering-power panels: the symbol field re-initialises the element
// (an unknown symbol is refused), the name field renames, the colour command
// asks for three components and stores them only when all three are given,
// and building a panel leaves the power as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "editors/EditorTestSupport.h"
#include "gui/editors/WXScatteringPower.h"
#include "structure/ScatteringPower.h"
#include "structure/ScatteringPowerSphere.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using PowerEditorTest = GuiTest;

// An iron power named "Metal" (Biso 0.7) shown in its panel.
struct ShownMetal {
  // Members are constructed before this body runs, so both the power and the window exist when the
  // panel is created.
  ShownMetal() {
    power.WXCreate(window);
    PumpEvents();
  }
  // The name differs from the symbol, so a test can tell a rename from a change of element. It is
  // also the first part of the field paths, as in "Metal/Symbol:".
  ScatteringPowerAtom power{"Metal", "Fe", 0.7f};
  TestWindow window;  // after the power: destroyed first
};

TEST_F(PowerEditorTest, TheAtomPanelShowsSymbolAndBisoAndLeavesTheMLErrorAlone) {
  ScatteringPowerAtom power("Iron", "Fe", 0.7f);
  // Set before the panel is built: if building reset the value, the last check of this test would
  // see it.
  power.GetPar("ML Error")->SetValue(0.125f);
  TestWindow window;
  auto* panel = dynamic_cast<WXScatteringPowerAtom*>(power.WXCreate(window));
  ASSERT_NE(nullptr, panel);
  PumpEvents();
  EXPECT_EQ("Fe", ShownText("Iron/Symbol:"));
  EXPECT_EQ("0.700000", ShownText("Iron/Biso:"));
  EXPECT_EQ(wxColour(0, 200, 0), FieldOf("Iron/name:").GetLabelControl()->GetForegroundColour());
  EXPECT_FLOAT_EQ(0.125f, power.GetMLError());
}

TEST_F(PowerEditorTest, ANewSymbolChangesTheElementAndKeepsNameAndBiso) {
  ShownMetal shown;
  ScatteringPowerAtom& power = shown.power;
  TypeAndEnter("Metal/Symbol:", "Ni");
  EXPECT_EQ("Ni", power.GetSymbol());
  // The atomic number shows that the element's data were loaded again and not just the symbol text
  // replaced.
  EXPECT_EQ(28, power.GetAtomicNumber());
  EXPECT_EQ("Metal", power.GetName());
  EXPECT_FLOAT_EQ(0.7f, power.GetBiso());
  // The path still begins with "Metal" because a new symbol does not rename the power.
  EXPECT_EQ("Metal", ShownText("Metal/name:"));
  EXPECT_EQ("Ni", ShownText("Metal/Symbol:"));
}

// The typed text is used twice: as input to the field and as the quoted part of the expected
// message.
struct BadSymbolCase {
  const char* name;
  const char* typed;
};

class BadSymbolTest : public GuiTest, public testing::WithParamInterface<BadSymbolCase> {};

TEST_P(BadSymbolTest, ASymbolThatNamesNoElementIsRefusedAndTheOldOneComesBack) {
  ShownMetal shown;
  ScatteringPowerAtom& power = shown.power;
  // No answers are scripted, since the refusal only shows a message; the record is needed to read
  // that message back.
  RecordingDialogs& dialogs = RecordDialogs({});
  TypeAndEnter("Metal/Symbol:", GetParam().typed);
  EXPECT_EQ("Fe", power.GetSymbol());
  EXPECT_EQ(26, power.GetAtomicNumber());
  // The field is checked besides the power: if the refused text stayed, the panel would show an
  // element the power does not have.
  EXPECT_EQ("Fe", ShownText("Metal/Symbol:"));
  ASSERT_EQ(1u, MessagesShown(dialogs).size());
  // For "Qq" the message quotes "Qq"; for the empty text the quotes stand with nothing between
  // them. In both cases the power keeps Fe.
  EXPECT_EQ(std::string("Whooops: No element is known by the symbol \"") + GetParam().typed +
                "\": the scattering power Metal keeps the symbol Fe",
            MessagesShown(dialogs)[0]);
}

INSTANTIATE_TEST_SUITE_P(Symbols, BadSymbolTest,
                         testing::Values(BadSymbolCase{"empty", ""}, BadSymbolCase{"unknown", "Qq"},
                                         BadSymbolCase{"number", "42"}),
                         [](const testing::TestParamInfo<BadSymbolCase>& info) { return std::string(info.param.name); });

TEST_F(PowerEditorTest, ANewNameRenamesThePowerAndLeavesTheSymbol) {
  ShownMetal shown;
  ScatteringPowerAtom& power = shown.power;
  // The new name looks much like a symbol, which shows that the name field does not touch the
  // element.
  TypeAndEnter("Metal/name:", "Fe3");
  EXPECT_EQ("Fe3", power.GetName());
  EXPECT_EQ("Fe", power.GetSymbol());
}

// The answers are listed in the order the dialogs appear. When stored is false, r, g and b are not
// read and the starting colour is expected instead.
struct ColourCase {
  const char* name;
  std::vector<std::string> answers;
  bool stored;
  float r, g, b;  // when stored
};

class ColourTest : public GuiTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, TheColourIsStoredAsTypedOnlyWhenAllThreeDialogsEndWithOK) {
  const ColourCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  // The sphere's default name is C60, by which the loop below finds its panel.
  crystal->AddScatteringPower(new ScatteringPowerSphere);
  TestWindow window;
  ShowCrystal(*crystal, window);
  for (const char* name : {"O", "C60"}) {  // both panels
    ScatteringPower& power = PowerNamed(*crystal, name);
    // Three different values reveal swapped components. They are also what the dialogs offer as
    // defaults, so three plain "ok" answers must store them again.
    power.SetColourRGB(0.5f, 0.25f, 0.125f);
    // Each panel gets a fresh script, because the first one uses up its answers.
    RecordingDialogs& dialogs = RecordDialogs(c.answers);
    ChooseMenu(name, "Set RGB Colour");
    // A component asked for again after a refused text is asked once here.
    std::vector<std::string> asked = dialogs.TextsOf("text");
    // std::unique merges only neighbours, which is enough because a retry follows its refusal at
    // once: Red, Green, Green, Blue becomes Red, Green, Blue.
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    const std::vector<std::string> prompts{"Red", "Green", "Blue"};
    // This must hold before the next line, where a longer list would move the iterator past the
    // end of prompts.
    ASSERT_LE(asked.size(), prompts.size()) << name;
    // The prompts asked must be a leading part of the full list: cancelling at green leaves Red,
    // Green.
    EXPECT_EQ(std::vector<std::string>(prompts.begin(), prompts.begin() + asked.size()), asked) << name;
    const float* rgb = power.GetColourRGB();
    const float expected[3] = {c.stored ? c.r : 0.5f, c.stored ? c.g : 0.25f, c.stored ? c.b : 0.125f};
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(expected[i], rgb[i]) << name << " component " << i;
  }
}

// Values outside 0 to 1 are stored unclamped, as 2 and -1 show. Text with trailing letters, such
// as "0.3abc", counts as no number. A cancel at any component also discards the components
// accepted before it.
INSTANTIATE_TEST_SUITE_P(
    Answers, ColourTest,
    testing::Values(ColourCase{"typed", {"text 0.9", "text 0.8", "text 0.1"}, true, 0.9f, 0.8f, 0.1f},
                    ColourCase{"defaults_are_the_current_colour", {"ok", "ok", "ok"}, true, 0.5f, 0.25f, 0.125f},
                    ColourCase{"out_of_range_as_typed", {"text 2", "text -1", "text 0"}, true, 2, -1, 0},
                    ColourCase{"no_number_asked_again", {"text 2", "text abc", "text -1", "text 0"}, true, 2, -1, 0},
                    ColourCase{"cancel_after_no_number", {"text 2", "text 0.3abc", "cancel"}, false, 0, 0, 0},
                    ColourCase{"cancel_red", {"cancel"}, false, 0, 0, 0},
                    ColourCase{"cancel_green", {"text 0.9", "cancel"}, false, 0, 0, 0},
                    ColourCase{"cancel_blue", {"text 0.9", "text 0.8", "cancel"}, false, 0, 0, 0}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST_F(PowerEditorTest, TheSpherePanelShowsRadiusAndBiso) {
  ScatteringPowerSphere sphere;
  TestWindow window;
  auto* panel = dynamic_cast<WXScatteringPowerSphere*>(sphere.WXCreate(window));
  ASSERT_NE(nullptr, panel);
  PumpEvents();
  // The expected text is formatted from the sphere's own value, so the test does not depend on the
  // default radius.
  EXPECT_EQ(FormatFixed(sphere.GetRadius()), ShownText("C60/Radius:"));
  EXPECT_EQ(FormatFixed(sphere.GetBiso()), ShownText("C60/Biso:"));
  TypeAndEnter("C60/Radius:", "4.25");
  EXPECT_FLOAT_EQ(4.25f, sphere.GetRadius());
  EXPECT_EQ(wxColour(0, 200, 0), FieldOf("C60/name:").GetLabelControl()->GetForegroundColour());
}

} // namespace
