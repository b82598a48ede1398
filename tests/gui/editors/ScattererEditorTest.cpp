// The atom panel: the position row follows the atom's parameters, also after
// a change of scattering power replaced them; a dummy atom shows an empty
// read-only occupancy and "Dummy" on its button.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "editors/EditorTestSupport.h"
#include "gui/WXFieldRefPar.h"
#include "gui/editors/EditorSupport.h"
#include "gui/editors/WXScatterer.h"
#include "structure/Atom.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using AtomEditorTest = GuiTest;

// The cast needs a built panel, so call this only after WXCreate or ShowCrystal has run for the
// atom. Fetch the panel again after a change of power rather than keeping the reference.
WXAtom& AtomPanel(Crystal& crystal, const std::string& name) {
  auto* panel = dynamic_cast<WXAtom*>(ScattererNamed(crystal, name).GetWXObj());
  EXPECT_NE(nullptr, panel);
  return *panel;
}

// Every parameter field of the panel is bound to one of the atom's current
// parameters (none to a parameter the atom no longer has).
void ExpectFieldsBoundToCurrentParameters(Crystal& crystal, const std::string& name) {
  Atom& atom = dynamic_cast<Atom&>(ScattererNamed(crystal, name));
  // The addresses of the atom's own floats serve as keys: FindPar looks a parameter up by the
  // value it refers to, so the check does not depend on parameter names or their order in the
  // list.
  const float* xyz = atom.GetPositionPointer();
  const struct {
    const char* field;
    const float* value;
  } fields[] = {{"x:", &xyz[0]}, {"y:", &xyz[1]}, {"z:", &xyz[2]}, {"Occup:", atom.GetOccupancyPointer()}};
  for (const auto& f : fields) {
    auto* field = dynamic_cast<WXFieldRefPar*>(&FieldOf(name + "/" + f.field));
    ASSERT_NE(nullptr, field) << f.field;
    const long index = atom.FindPar(f.value);
    // A negative index means that no parameter refers to this value, and GetPar must not be called
    // with it. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(index, 0) << f.field;
    // Addresses are compared, not values: a field still bound to a replaced parameter could show
    // the right number and yet edit the wrong object.
    EXPECT_EQ(&atom.GetPar(index), &field->GetParameter()) << f.field;
  }
}

TEST_F(AtomEditorTest, ThePanelShowsThePositionOccupancyAndPower) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  EXPECT_EQ("0.100000", ShownText("O1/x:"));
  EXPECT_EQ("0.200000", ShownText("O1/y:"));
  EXPECT_EQ("0.300000", ShownText("O1/z:"));
  EXPECT_EQ("0.750000", ShownText("O1/Occup:"));
  EXPECT_EQ("O", AtomPanel(*crystal, "O1").GetPowerButton().GetControlText());
  EXPECT_EQ(wxColour(0, 100, 0), FieldOf("O1/name:").GetLabelControl()->GetForegroundColour());
  ExpectFieldsBoundToCurrentParameters(*crystal, "O1");
}

TEST_F(AtomEditorTest, BuildingThePanelPrintsTheParameterListOnce) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  // The capture starts after the crystal is built, so only what WXCreate prints is counted.
  testing::internal::CaptureStdout();
  ScattererNamed(*crystal, "O1").WXCreate(window);
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string heading = "Refinable Object:O1, with ";
  const std::size_t first = printed.find(heading);
  ASSERT_NE(std::string::npos, first) << printed;
  // The second search starts one character past the first match, so a repeated heading anywhere
  // later in the output is found.
  EXPECT_EQ(std::string::npos, printed.find(heading, first + 1)) << printed;
}

TEST_F(AtomEditorTest, AfterAChangeOfPowerTheFieldsEditTheNewParameters) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  Atom& atom = dynamic_cast<Atom&>(ScattererNamed(*crystal, "O1"));
  // The answer has to be queued before the command opens its dialog. Choices count from zero in
  // the crystal's list of powers: 0 is Si, 1 is O, 2 is Fe.
  RecordingDialogs& dialogs = RecordDialogs({"choice 2"});  // Fe
  RunTestCommand("press O");
  EXPECT_EQ((std::vector<std::string>{"Choose a new Scattering Power"}), dialogs.TextsOf("choice"));
  EXPECT_EQ(&PowerNamed(*crystal, "Fe"), atom.GetScatteringPower());
  // The power itself is checked before the events are pumped, the panel only afterwards.
  PumpEvents();
  EXPECT_EQ("Fe", AtomPanel(*crystal, "O1").GetPowerButton().GetControlText());
  ExpectFieldsBoundToCurrentParameters(*crystal, "O1");
  EXPECT_EQ("0.100000", ShownText("O1/x:"));
  EXPECT_EQ("0.750000", ShownText("O1/Occup:"));

  // Typing tests the binding in the other direction: the text must reach the atom through the new
  // parameters, not merely be displayed.
  TypeAndEnter("O1/x:", "0.4");
  TypeAndEnter("O1/Occup:", "0.5");
  EXPECT_FLOAT_EQ(0.4f, atom.GetX());
  EXPECT_FLOAT_EQ(0.5f, atom.GetOccupancy());
  // The component list is read as well, since the new x must also arrive in the data derived from
  // the atom.
  EXPECT_EQ(0.4f, atom.GetScatteringComponentList()(0).mX);
}

TEST_F(AtomEditorTest, TextTypedBeforeTheChangeOfPowerIsKept) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The pending text has to be applied before the parameters are replaced; otherwise 0.65 would be
  // lost and y would stay 0.2.
  TypeInto(FieldOf("O1/y:"), "0.65");  // no Return: pending
  RecordDialogs({"choice 0"});
  RunTestCommand("press O");
  EXPECT_FLOAT_EQ(0.65f, ScattererNamed(*crystal, "O1").GetY());
  EXPECT_EQ("0.650000", ShownText("O1/y:"));
}

// One scripted reply to the power chooser and the name of the power expected afterwards; the atom
// starts with O.
struct PowerChoiceCase {
  const char* name;
  const char* answer;
  const char* powerAfter;
};

class AtomPowerChoiceTest : public GuiTest, public testing::WithParamInterface<PowerChoiceCase> {};

TEST_P(AtomPowerChoiceTest, TheAtomKeepsItsNamePositionAndOccupancy) {
  const PowerChoiceCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  Atom& atom = dynamic_cast<Atom&>(ScattererNamed(*crystal, "O1"));
  // Kept only to compare addresses. It must not be dereferenced after the command, because a
  // choice may replace the field.
  WXField* xFieldBefore = &FieldOf("O1/x:");
  RecordDialogs({c.answer});
  RunTestCommand("press O");
  EXPECT_EQ(c.powerAfter, atom.GetScatteringPower()->GetName());
  EXPECT_EQ("O1", atom.GetName());
  EXPECT_FLOAT_EQ(0.1f, atom.GetX());
  EXPECT_FLOAT_EQ(0.2f, atom.GetY());
  EXPECT_FLOAT_EQ(0.3f, atom.GetZ());
  EXPECT_FLOAT_EQ(0.75f, atom.GetOccupancy());
  // Only a cancelled choice must keep the same field object. Choosing a power, even the present
  // one, is free to rebuild the panel.
  if (std::string(c.answer) == "cancel") {
    EXPECT_EQ(xFieldBefore, &FieldOf("O1/x:")) << "a cancelled choice leaves the panel alone";
  }
  ExpectFieldsBoundToCurrentParameters(*crystal, "O1");
}

INSTANTIATE_TEST_SUITE_P(Choices, AtomPowerChoiceTest,
                         testing::Values(PowerChoiceCase{"cancelled", "cancel", "O"},
                                         PowerChoiceCase{"same_power", "choice 1", "O"},
                                         PowerChoiceCase{"other_power", "choice 0", "Si"}),
                         [](const testing::TestParamInfo<PowerChoiceCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(AtomEditorTest, ADummyAtomShowsAnEmptyReadOnlyOccupancyUntilItGetsAPower) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  auto* ghost = new Atom;  // a dummy with the parameters x, y and z
  ghost->SetName("Ghost");
  crystal->AddScatterer(ghost);
  ghost->SetX(0.5f);
  // A dummy made with no power has no parameter at all: every field is empty.
  crystal->AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "Bare", nullptr));
  TestWindow window;
  ShowCrystal(*crystal, window);
  WXField& occupancy = FieldOf("Ghost/Occup:");
  EXPECT_NE(nullptr, dynamic_cast<WXFieldEmpty*>(&occupancy));
  EXPECT_EQ("", occupancy.GetControlText());
  auto* box = dynamic_cast<wxTextCtrl*>(occupancy.GetEditingControl());
  ASSERT_NE(nullptr, box);
  // Empty text alone would not prove that typing is blocked, so the control is asked as well.
  EXPECT_FALSE(box->IsEditable());
  EXPECT_EQ("Dummy", AtomPanel(*crystal, "Ghost").GetPowerButton().GetControlText());
  EXPECT_EQ("0.500000", ShownText("Ghost/x:"));

  for (const char* field : {"x:", "y:", "z:", "Occup:"})
    EXPECT_NE(nullptr, dynamic_cast<WXFieldEmpty*>(&FieldOf(std::string("Bare/") + field))) << field;

  // The command finds a button by its text. The first press turns one "Dummy" into "O", so the
  // second reaches the other atom; pumping events in each round lets the panel catch up before the
  // next search.
  for (int dummies = 2; dummies > 0; --dummies) {  // each press gives one of them a power
    RecordDialogs({"choice 1"});
    RunTestCommand("press Dummy");
    PumpEvents();
  }
  for (const char* name : {"Ghost", "Bare"}) {
    EXPECT_EQ("O", AtomPanel(*crystal, name).GetPowerButton().GetControlText()) << name;
    // This needs all four parameters, so it also shows that Bare, which began with none, gained
    // them together with its power.
    ExpectFieldsBoundToCurrentParameters(*crystal, name);
    EXPECT_EQ("0.500000", ShownText(std::string(name) + "/x:")) << name;
    EXPECT_EQ("1.000000", ShownText(std::string(name) + "/Occup:")) << name;
  }
}

} // namespace
