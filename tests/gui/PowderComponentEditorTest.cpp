// The editors of a powder pattern's components: the background with its
// import, the crystalline phase with its crystal, profile, "Global Biso",
// texture panel and structure-factor save, and the texture-phase rows; and
// the editors every diffraction class gets from the twin factories.
#include <gtest/gtest.h>

#include <fstream>

#include "LayoutChecks.h"
#include "DiffractionTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "diffraction/TextureMarchDollase.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"
#include "gui/WXTextureMarchDollase.h"
#include "refobj/Units.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;
using namespace DiffractionGuiTest;

namespace {

using PowderComponentEditorTest = GuiTest;

// A pattern of 401 points from 10 degrees, with a phase of crystal and an empty background.
struct PatternWithComponents {
  // The constructor allocates phase and background itself and hands them to the pattern by
  // reference. The struct keeps plain pointers for the tests and deletes neither. The phase is
  // added first, so it is component 0 and the background component 1.
  explicit PatternWithComponents(Crystal& crystal) {
    Quiet quiet;
    pattern.SetName("Pattern");
    // The library takes angles in radians. The last point lies at 10 + 400 * 0.1 = 50 degrees.
    pattern.Set2ThetaRange(static_cast<float>(10 * kDegToRadDouble), static_cast<float>(0.1 * kDegToRadDouble), 401);
    // The observed vector needs one value for each grid point, so its length must follow the count
    // given to Set2ThetaRange.
    ZynVector<float> observed(401);
    observed = 50.f;
    pattern.SetPowderPatternObs(observed);
    pattern.SetWavelength("Cu", 0.5f);
    phase = new PowderPatternDiffraction;
    phase->SetCrystal(crystal);
    pattern.AddPowderPatternComponent(*phase);
    background = new PowderPatternBackground;
    pattern.AddPowderPatternComponent(*background);
  }
  PowderPattern pattern;
  PowderPatternDiffraction* phase;
  PowderPatternBackground* background;
};

// The components of a pattern on a small crystal, shown in the pattern's panel.
struct EditedComponents {
  // Members are initialised in the order of their declaration, so crystal must stay declared
  // before set, which dereferences it here.
  explicit EditedComponents(const std::string& crystalName = "Small") : crystal(SmallCrystal(crystalName)), set(*crystal) {
    set.pattern.WXCreate(window);
  }
  // The order of these three members matters. They are destroyed in reverse: the window with its
  // panels first, then the pattern, then the crystal that the phase refers to.
  std::unique_ptr<Crystal> crystal;
  PatternWithComponents set;
  TestWindow window;
};

} // namespace

TEST_F(PowderComponentEditorTest, EveryDiffractionClassGetsItsOwnEditorAsItsTwin) {
  auto crystal = SmallCrystal("Small");
  PowderPattern pattern;
  PowderPatternDiffraction phase;
  phase.SetCrystal(*crystal);
  PowderPatternBackground background;
  DiffractionDataSingleCrystal data(*crystal);
  Radiation radiation;
  TestWindow window;
  // This table runs parallel to the objects array below: entry i holds the name to print and the
  // cast that accepts the editor of object i. A new class needs an entry at the same position in
  // both.
  const std::pair<std::string, std::function<bool(GuiTwin*)>> cases[] = {
      {"PowderPattern", [](GuiTwin* t) { return dynamic_cast<WXPowderPattern*>(t) != nullptr; }},
      {"PowderPatternDiffraction", [](GuiTwin* t) { return dynamic_cast<WXPowderPatternDiffraction*>(t) != nullptr; }},
      {"PowderPatternBackground", [](GuiTwin* t) { return dynamic_cast<WXPowderPatternBackground*>(t) != nullptr; }},
      {"DiffractionDataSingleCrystal", [](GuiTwin* t) { return dynamic_cast<WXDiffractionSingleCrystal*>(t) != nullptr; }},
      {"Radiation", [](GuiTwin* t) { return dynamic_cast<WXRadiation*>(t) != nullptr; }},
  };
  RefinableObj* objects[] = {&pattern, &phase, &background, &data, &radiation};
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // The window is declared after the objects, so the editors made here are destroyed while their
    // objects still exist.
    GuiTwin* twin = objects[i]->WXCreate(window);
    EXPECT_TRUE(cases[i].second(twin)) << cases[i].first;
    // The object must remember the very twin that WXCreate returned, since other code reaches the
    // editor through GetWXObj.
    EXPECT_EQ(twin, objects[i]->GetWXObj()) << cases[i].first;
  }
}

TEST_F(PowderComponentEditorTest, TheBackgroundPanelImportsItsPointsOrSaysWhyItCannotAndKeepsThem) {
  auto crystal = SmallCrystal("Small");
  PatternWithComponents set(*crystal);
  {
    Quiet quiet;
    // Two points at the ends of the 10 to 50 degree grid. Their count of 2 and the second
    // intensity of 7 are the marks by which the failed import below is seen to have changed
    // nothing.
    ZynVector<float> tth(2), intensity(2);
    tth(0) = float(10 * kDegToRadDouble), tth(1) = float(50 * kDegToRadDouble);
    intensity(0) = 5, intensity(1) = 7;
    set.background->SetInterpPoints(tth, intensity);
  }
  TestWindow window;
  set.pattern.WXCreate(window);
  auto& panel = EditorOf<WXPowderPatternBackground>(*set.background);
  EXPECT_EQ(wxColour(0, 255, 0), panel.GetNameField()->GetLabelControl()->GetForegroundColour());
  EXPECT_EQ((std::vector<std::string>{"Object"}), MenuTitles(panel));
  EXPECT_EQ((std::vector<std::string>{"Import"}), MenuItemTexts(panel, "Object"));

  const std::string missing = UnreachablePath("background.txt");
  // The scripted answers are used up in order: the first goes to the file dialog, and "ok" closes
  // the message box that reports the failure.
  ScriptAnswers({"file " + missing, "ok"});
  const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, "Import"); });
  EXPECT_NE(std::string::npos, trace.find("dialog: Choose background file with 2Theta Ibackgd"));
  const std::vector<std::string> boxes = MessageBoxes(trace);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find(missing)) << boxes[0];
  // The count alone would miss a reader that overwrites values before it fails, so an intensity is
  // checked as well.
  EXPECT_EQ(2, set.background->GetInterpPointCount());
  EXPECT_EQ(7.f, set.background->GetInterpPointsIntensity()(1));

  {
    // Three rows, against the two points set before, make a successful import visible in the count
    // alone.
    std::ofstream out("background.txt");
    out << "10 1\n30 2\n60 3\n";
  }
  ScriptAnswers({"file background.txt"});
  ChooseMenuItem(panel, "Import");
  EXPECT_EQ(3, set.background->GetInterpPointCount());

  // After a cancelled dialog the three imported points must stay.
  ScriptAnswers({"cancel"});
  ChooseMenuItem(panel, "Import");
  EXPECT_EQ(3, set.background->GetInterpPointCount());
}

TEST_F(PowderComponentEditorTest, ThePhasePanelShowsItsCrystalProfileGlobalBisoAndTexture) {
  EditedComponents edited;
  PatternWithComponents& set = edited.set;
  auto& panel = EditorOf<WXPowderPatternDiffraction>(*set.phase);
  EXPECT_EQ(wxColour(0, 255, 0), panel.GetNameField()->GetLabelControl()->GetForegroundColour());
  EXPECT_EQ((std::vector<std::string>{"Save HKL Fcalc"}), MenuItemTexts(panel, "Object"));
  EXPECT_EQ("Small", panel.GetCrystalField().GetControlText());
  PumpEvents();  // GTK places the texts
  EXPECT_EQ("", FieldWidthFault(panel.GetCrystalField(), 300));
  const std::pair<const char*, int> profile[] = {{"U", 90}, {"V", 90}, {"W", 90}, {"Eta0", 50}, {"Eta1", 50}};
  for (const auto& [name, width] : profile) {
    // The panel labels these fields with the parameter's name and a colon, so "U" is looked up as
    // "U:". The cast gives access to the parameter behind the field.
    auto* field = dynamic_cast<WXFieldRefPar*>(&FieldOf(panel, std::string(name) + ":"));
    ASSERT_NE(nullptr, field) << name;
    // Addresses are compared, not values: the field must edit the phase's own parameter, and two
    // different parameters could hold equal numbers.
    EXPECT_EQ(set.phase->GetPar(name), &field->GetParameter()) << name;
    EXPECT_EQ("", FieldWidthFault(*field, width)) << name;
    // The field shows the display value, so the expected text comes from GetDisplayValue and not
    // from the stored value.
    EXPECT_EQ(FormatFixed(set.phase->GetPar(name)->GetDisplayValue()), field->GetControlText()) << name;
  }
  RefinablePar* biso = set.phase->GetPar("Global Biso");
  ASSERT_NE(nullptr, biso);
  EXPECT_EQ(&FieldOf(panel, "Global Biso"), biso->WXGet()) << "the parameter's own field";
  const WXZynObjBasicList& widgets = panel.GetWidgetList();
  // The texture panel is found by its place as the last widget of the phase panel. The Add Phase
  // test below relies on the same place.
  EXPECT_NE(nullptr, dynamic_cast<WXTextureMarchDollase*>(widgets.Get(widgets.Count() - 1)));
}

TEST_F(PowderComponentEditorTest, ChoosingAnotherCrystalForAPhaseRenamesItsButton) {
  auto first = SmallCrystal("First");
  auto second = SmallCrystal("Second");
  PatternWithComponents set(*first);
  TestWindow window;
  set.pattern.WXCreate(window);
  auto& panel = EditorOf<WXPowderPatternDiffraction>(*set.phase);
  // The cancelled pass comes first and must leave "First" in place; the second pass then picks the
  // other crystal. The dialog is answered by index, so the position of the crystal is asked from
  // gCrystalList instead of being assumed.
  for (const auto& [answer, expected] : std::vector<std::pair<std::string, std::string>>{
           {"cancel", "First"}, {"choice " + std::to_string(gCrystalList.Find(second.get())), "Second"}}) {
    ScriptAnswers({answer});
    wxWindow* button = panel.GetCrystalField().GetEditingControl();
    // The click is made by hand and sent through the button's event handler. ProcessEvent returns
    // only after the handler has run, so the results can be checked at once.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(expected, panel.GetCrystalField().GetControlText());
    EXPECT_EQ(expected, set.phase->GetCrystal().GetName());
  }
}

TEST_F(PowderComponentEditorTest, SaveHklFcalcWritesThePhasesTableOrSaysThatTheFileCannotBeOpened) {
  EditedComponents edited;
  PatternWithComponents& set = edited.set;
  auto& panel = EditorOf<WXPowderPatternDiffraction>(*set.phase);
  ScriptAnswers({"cancel"});
  const std::string cancelled = StdoutOf([&]() { ChooseMenuItem(panel, "Save HKL Fcalc"); });
  EXPECT_NE(std::string::npos, cancelled.find("dialog: Choose a file to save to"));
  EXPECT_TRUE(MessageBoxes(cancelled).empty());

  const std::string unreachable = UnreachablePath("fcalc.txt");
  // Three answers serve two menu commands. The first command uses the unreachable file and the
  // "ok" for its message box; the second, a few lines down, uses "file fcalc.txt".
  ScriptAnswers({"file " + unreachable, "ok", "file fcalc.txt"});
  const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, "Save HKL Fcalc"); }));
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find(unreachable)) << boxes[0];
  StdoutOf([&]() { ChooseMenuItem(panel, "Save HKL Fcalc"); });
  {
    std::ofstream out("library.txt");
    // The expected text comes from the phase's own writer, so the test holds whatever the table's
    // layout is.
    set.phase->PrintFhkl(out);
  }
  EXPECT_EQ(ReadFile("library.txt"), ReadFile("fcalc.txt"));
  // Two empty files would also be equal; this line makes sure that a table was written.
  EXPECT_NE(std::string::npos, ReadFile("fcalc.txt").find("Number of reflections"));
}

TEST_F(PowderComponentEditorTest, AddPhaseGivesARowOfFractionZeroMarchCoefficientOneAndDirectionOneZeroZero) {
  EditedComponents edited;
  PatternWithComponents& set = edited.set;
  auto& phasePanel = EditorOf<WXPowderPatternDiffraction>(*set.phase);
  const WXZynObjBasicList& widgets = phasePanel.GetWidgetList();
  auto* texturePanel = dynamic_cast<WXTextureMarchDollase*>(widgets.Get(widgets.Count() - 1));
  ASSERT_NE(nullptr, texturePanel);
  EXPECT_EQ((std::vector<std::string>{"Add Phase"}), MenuItemTexts(*texturePanel, "Phases"));
  TextureMarchDollase& texture = set.phase->GetTexture();
  // The second pass shows that names and positions follow the index: with added = 2 the row
  // belongs to phase 1, and its parameters are "Fraction_1" and "L_1".
  for (int added = 1; added <= 2; ++added) {
    const std::string printed = StdoutOf([&]() { ChooseMenuItem(*texturePanel, "Add Phase"); });
    ASSERT_EQ(added, texture.GetPhaseCount());
    auto* row = dynamic_cast<WXTexturePhaseMarchDollase*>(texture.GetPhase(added - 1).GetWXObj());
    ASSERT_NE(nullptr, row);
    const std::pair<const char*, const char*> shown[] = {
        {"fraction", "0.000000"}, {"March Coeff.", "1.000000"}, {"H", "1.000000"}, {"K", "0.000000"}, {"L", "0.000000"}};
    // This must hold before the loop reads the widgets by index.
    ASSERT_EQ(5u, row->GetWidgetList().Count());
    PumpEvents();
    for (unsigned i = 0; i < 5; ++i) {
      auto* field = dynamic_cast<WXFieldRefPar*>(row->GetWidgetList().Get(i));
      ASSERT_NE(nullptr, field);
      EXPECT_EQ(shown[i].first, field->GetFieldName());
      EXPECT_EQ(shown[i].second, field->GetControlText()) << shown[i].first;
      EXPECT_EQ("", FieldWidthFault(*field, 50)) << shown[i].first;
    }
    const std::string n = std::to_string(added - 1);
    // Checking the first and the last field against the parameters of this phase catches a row
    // bound to another phase, which the texts cannot show because new rows all start with the same
    // values.
    EXPECT_EQ(texture.GetPar("Fraction_" + n), &dynamic_cast<WXFieldRefPar*>(row->GetWidgetList().Get(0))->GetParameter());
    EXPECT_EQ(texture.GetPar("L_" + n), &dynamic_cast<WXFieldRefPar*>(row->GetWidgetList().Get(4))->GetParameter());
    // The texture prints its list before and after adding; the new row prints it once more.
    std::size_t listings = 0;
    // The search resumes one character after each hit, so each heading is counted once.
    for (std::size_t at = printed.find("Refinable Object:"); at != std::string::npos;
         at = printed.find("Refinable Object:", at + 1))
      ++listings;
    EXPECT_EQ(3u, listings) << printed;
  }
}

TEST_F(PowderComponentEditorTest, ARowDestroyedWithItsPanelIsForgottenByItsPhase) {
  auto crystal = SmallCrystal("Small");
  PatternWithComponents set(*crystal);
  {
    TestWindow window;
    set.pattern.WXCreate(window);
    Quiet quiet;
    set.phase->GetTexture().AddPhase(0.5f, 2, 0, 0, 1);
    // Without a row here, the null check after the block would pass without showing anything.
    ASSERT_NE(nullptr, set.phase->GetTexture().GetPhase(0).GetWXObj());
  }
  // The block's end has destroyed the window and its panels while the pattern lives on, so the
  // phase must have been told that its row is gone.
  EXPECT_EQ(nullptr, set.phase->GetTexture().GetPhase(0).GetWXObj()) << "else the phase would delete it again";
  EXPECT_EQ(nullptr, set.phase->GetWXObj());
}
