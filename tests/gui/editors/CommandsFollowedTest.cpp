// What the structure editors' commands change is followed, outside a run,
// by what is computed from the crystal: a powder pattern's open graph and
// its statistics show the new structure after each kind of command, as
// after a typed edit. Every command of the editors is bound through one
// wrapper (BindCommand), which tells the followers when it returns.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiffractionTestSupport.h"
#include "TestSupport.h"
#include "editors/EditorTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/editors/WXMolAtom.h"
#include "gui/editors/WXScatterer.h"
#include "gui/editors/WXZScatterer.h"
#include "molecule/Molecule.h"
#include "refobj/Units.h"
#include "structure/ZScatterer.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using CommandsFollowedTest = GuiTest;

// What the graph draws (its lines and texts, as comparable words).
std::vector<std::string> PictureOf(const WXPowderPatternGraph& graph) {
  // Text is measured by a fixed rule, 6 per character and 10 high, so the picture does not depend
  // on the fonts installed.
  const TextMeasure measure = [](const std::string& text) { return TextExtent{6 * int(text.size()), 10}; };
  const wxSize size = graph.GetClientSize();
  GraphPicture picture;
  // The model draws into a plain data structure, so nothing needs to be painted on screen. The
  // cast is needed because Draw is not const while the graph hands out a const model.
  EXPECT_TRUE(const_cast<PowderPatternGraphModel&>(graph.GetModel()).Draw(size.x, size.y, measure, picture));
  std::vector<std::string> words;
  for (const GraphLine& l : picture.lines)
    words.push_back(std::to_string(l.x1) + "," + std::to_string(l.y1) + "," + std::to_string(l.x2) + "," +
                    std::to_string(l.y2));
  for (const GraphText& t : picture.texts) words.push_back(t.text);
  return words;
}

// Sends the event a real button press would cause. ProcessEvent returns after the handler has run,
// so the scripted dialog answers must be ready before this is called.
void Click(WXFieldChoice& button) {
  wxCommandEvent click(wxEVT_BUTTON, button.GetFieldId());
  click.SetEventObject(&button);
  button.GetEventHandler()->ProcessEvent(click);
}

std::string ZMatrixFile(const std::string& name) { return DataPath("zmatrix/" + name); }

// Scatterers added to the sample crystal before its editor is shown.
void AddMolecule(Crystal& crystal) {
  // The chain is built completely before the crystal receives the molecule. Its atoms use a
  // scattering power that the sample crystal must already have under the name "O".
  auto* molecule = new Molecule(crystal, "Chain");
  AddChain(*molecule, &PowerNamed(crystal, "O"));
  crystal.AddScatterer(molecule);
}

// Two atoms are added because the Z-matrix case clicks the type button of the second one, at index
// 1.
void AddZMatrix(Crystal& crystal) {
  auto* zmatrix = new ZScatterer("Zed", &crystal, 0.5f, 0.5f, 0.5f, 0, 0, 0);
  zmatrix->AddAtom("Z1", &PowerNamed(crystal, "Si"), 0, 0, 0, 0, 0, 0);
  zmatrix->AddAtom("Z2", &PowerNamed(crystal, "O"), 0, 1.6f, 0, 0, 0, 0);
  crystal.AddScatterer(zmatrix);
}

// The import case needs a Z-matrix under a name that its menu command can address.
void AddEmptyZMatrix(Crystal& crystal) { crystal.AddScatterer(new ZScatterer("Empty", &crystal)); }

// One row of the test: what to add before the editor is shown, the answers its dialogs will need,
// in order, and the command itself. An empty function in "before" means that the sample crystal is
// used as it is.
struct CommandCase {
  const char* what;
  std::function<void(Crystal&)> before;  // more scatterers, or none
  std::vector<std::string> answers;
  std::function<void(Crystal&)> command;
};

} // namespace

TEST_F(CommandsFollowedTest, EachKindOfEditorCommandRefreshesTheOpenGraphAndTheStatistics) {
  const CommandCase cases[] = {
      {"an atom's power", nullptr, {"choice 2"},
       [](Crystal& c) { Click(dynamic_cast<WXAtom&>(*ScattererNamed(c, "O1").GetWXObj()).GetPowerButton()); }},
      {"a molecule atom's power", AddMolecule, {"choice 2"},
       [](Crystal& c) {
         // The atom's widget is looked up when the command runs and not when the table is built,
         // since it exists only once the crystal has been shown.
         auto& molecule = dynamic_cast<Molecule&>(ScattererNamed(c, "Chain"));
         Click(dynamic_cast<WXMolAtom&>(*molecule.GetAtomList()[0]->GetWXObj()).GetTypeButton());
       }},
      {"a Z-matrix atom's power", AddZMatrix, {"choice 2"},
       [](Crystal& c) {
         auto& zmatrix = dynamic_cast<ZScatterer&>(ScattererNamed(c, "Zed"));
         Click(dynamic_cast<WXZAtom&>(*zmatrix.GetZAtomRegistry().Get(1).GetWXObj()).GetTypeButton());
       }},
      {"Randomize Configuration", nullptr, {}, [](Crystal&) { ChooseMenu("Quartzite", "Randomize Configuration"); }},
      {"Add Atom", nullptr, {"choice 2"}, [](Crystal&) { ChooseMenu("Quartzite", "Add Atom"); }},
      {"Remove Scatterer", nullptr, {"choice 0"}, [](Crystal&) { ChooseMenu("Quartzite", "Remove Scatterer"); }},
      {"a Z-matrix import", AddEmptyZMatrix, {"file " + ZMatrixFile("ethanol.fhz")},
       [](Crystal&) { ChooseMenu("Empty", "Import Fenske-Hall Zmatrix"); }},
  };
  // Each case gets a new crystal, pattern and window, so one command's changes cannot hide or
  // imitate those of the next. Destruction runs the other way round: the window goes first, and
  // the pattern goes before the crystal it was built on.
  for (const CommandCase& c : cases) {
    std::unique_ptr<Crystal> crystal = SampleCrystal();
    if (c.before) c.before(*crystal);
    std::unique_ptr<PowderPattern> pattern = DiffractionGuiTest::PatternOnCrystal(*crystal, "Followed");
    TestWindow window;
    ShowCrystal(*crystal, window);
    auto* panel = dynamic_cast<WXPowderPattern*>(pattern->WXCreate(window));
    ASSERT_NE(nullptr, panel);
    // The handler is called directly and needs some event as its argument.
    wxCommandEvent none(wxEVT_NULL, 0);
    panel->OnMenuShowGraph(none);
    ASSERT_NE(nullptr, panel->GetGraph()) << c.what;
    // Pending events are handled before the first picture is taken, so that a late refresh from
    // opening the graph is not mistaken for an effect of the command.
    PumpEvents();
    const std::vector<std::string> pictureBefore = PictureOf(*panel->GetGraph());
    const std::string chi2Before = ShownText("Followed/Chi^2");

    // The answers are installed after the set-up, so they are left for the command alone, and a
    // message recorded here comes from it.
    RecordingDialogs& answers = RecordDialogs(c.answers);
    c.command(*crystal);
    PumpEvents();
    EXPECT_EQ(0u, answers.UnusedAnswerCount()) << c.what << ": the command asked what it should";
    // The text behind the check is evaluated only when it fails, so at(0) is not reached with an
    // empty list.
    EXPECT_TRUE(MessagesShown(answers).empty()) << c.what << ": " << MessagesShown(answers).at(0);
    EXPECT_NE(chi2Before, ShownText("Followed/Chi^2")) << c.what << ": the statistics follow";
    // A changed text could still be an outdated value, so it is also compared with the pattern's
    // own. The tolerance allows for the rounding of the display: a value of 200 may differ by
    // 0.000201.
    EXPECT_NEAR(pattern->GetChi2(), ParseLeadingDouble(ShownText("Followed/Chi^2")), 1e-6 * pattern->GetChi2() + 1e-6)
        << c.what << ": those of the structure now";
    const std::vector<std::string> pictureAfter = PictureOf(*panel->GetGraph());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both lists of drawing words.
    EXPECT_TRUE(pictureBefore != pictureAfter) << c.what << ": the graph follows";
    // An explicit update must change nothing more. If the picture differed now, the command would
    // have refreshed only part of the graph.
    wxCommandEvent update(wxEVT_MENU, WXPowderPatternGraph::UpdateItemId());
    panel->GetGraph()->GetEventHandler()->ProcessEvent(update);
    PumpEvents();
    EXPECT_TRUE(pictureAfter == PictureOf(*panel->GetGraph())) << c.what << ": as \"&Update\" shows it";
  }
}
