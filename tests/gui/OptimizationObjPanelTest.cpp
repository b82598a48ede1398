// The panels of the optimisation objects: what they show, the fields that
// write through to the optimiser, the object rows, renaming, and the twin
// bookkeeping between panel and optimiser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "QuadraticObject.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXOptimizationObj.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using OptimizationObjPanelTest = GuiTest;

// Goes through WXCreate rather than the panel's constructor, so the installed factory is exercised
// and the optimiser ends up knowing its panel. The panel lives in the parent window and dies with
// it, so the reference must not outlast that window.
WXMonteCarloObj& PanelOf(MonteCarloObj& optimiser, wxWindow* parent) {
  WXMonteCarloObj* panel = dynamic_cast<WXMonteCarloObj*>(optimiser.WXCreate(parent));
  EXPECT_NE(nullptr, panel) << "the installed factory makes a WXMonteCarloObj";
  return *panel;
}

// Keeps the order of the panel's widget list, which the tests below rely on through front(),
// back() and whole-list comparisons. Entries of other kinds give a null cast and are skipped.
std::vector<WXField*> FieldsOf(const WXZynObj& panel) {
  std::vector<WXField*> fields;
  for (unsigned i = 0; i < panel.GetWidgetList().Count(); ++i)
    if (WXField* field = dynamic_cast<WXField*>(panel.GetWidgetList().Get(i))) fields.push_back(field);
  return fields;
}

std::vector<std::string> FieldNames(const WXZynObj& panel) {
  std::vector<std::string> names;
  for (WXField* field : FieldsOf(panel)) names.push_back(field->GetFieldName());
  return names;
}

// The first match wins, so this does not suit the object rows, which share one name; ObjectRows is
// for those. The throw is needed because a missing field leaves nothing to refer to, and
// ADD_FAILURE alone would let the function run on.
WXField& FieldNamed(const WXZynObj& panel, const std::string& name) {
  for (WXField* field : FieldsOf(panel))
    if (field->GetFieldName() == name) return *field;
  ADD_FAILURE() << "no field " << name;
  throw std::runtime_error("no field " + name);
}

// The texts of the "Optimized object:" rows, in the panel's order.
std::vector<std::string> ObjectRows(const WXZynObj& panel) {
  // The rows carry the same field name, so it is their control text, such as "Crystal:Quartz",
  // that tells them apart.
  std::vector<std::string> rows;
  for (WXField* field : FieldsOf(panel))
    if (field->GetFieldName() == "Optimized object:") rows.push_back(field->GetControlText());
  return rows;
}

// Stands in for a click on a menu item. ProcessEvent handles the event before it returns, so a
// caller can look at dialogs and rows straight afterwards.
void Choose(WXOptimizationObj& panel, int itemId) {
  wxCommandEvent event(wxEVT_MENU, itemId);
  event.SetEventObject(panel.GetMenuBar());
  panel.GetMenuBar()->GetEventHandler()->ProcessEvent(event);  // travels up to the panel
}

using Names = std::vector<std::string>;

} // namespace

TEST_F(OptimizationObjPanelTest, ANewMonteCarloPanelShowsTheOptimiser) {
  // Declared before the window, here and in the tests below: locals are destroyed in reverse
  // order, so the panel goes while its optimiser is still alive.
  MonteCarloObj optimiser("Change Me!");
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  PumpEvents();
  EXPECT_EQ(&panel, optimiser.GetWXObj());
  EXPECT_EQ("Change Me!", panel.GetNameField()->GetControlText());
  EXPECT_EQ("Global Optimization:", panel.GetNameField()->GetLabelText());
  EXPECT_EQ(wxColour(255, 0, 0), panel.GetNameField()->GetLabelControl()->GetForegroundColour());
  // Comparing whole lists fixes the order as well as the names, and shows that the name field is
  // not an entry of the widget list.
  EXPECT_EQ((Names{"Algorithm", "Temperature Schedule", "Temperature Max:", "Temperature Min:",
                   "Displacement Amplitude Schedule", "Amplitude Max:", "Amplitude Min:",
                   "Save Best Config Regularly", "Number of trials to go:"}),
            FieldNames(panel));

  const std::vector<std::pair<std::string, const RefObjOpt*>> options = {
      {"Algorithm", &optimiser.GetAlgorithmOption()},
      {"Temperature Schedule", &optimiser.GetTemperatureScheduleOption()},
      {"Displacement Amplitude Schedule", &optimiser.GetAmplitudeScheduleOption()},
      {"Save Best Config Regularly", &optimiser.GetSaveOption()}};
  // The expected text is read from the optimiser's current choice, so this holds whatever the
  // default choices are.
  for (const auto& option : options)
    EXPECT_EQ(option.second->GetChoiceName(option.second->GetChoice()), FieldNamed(panel, option.first).GetControlText())
        << option.first;
  const std::vector<std::pair<std::string, float>> limits = {{"Temperature Max:", optimiser.GetTemperatureMax()},
                                                             {"Temperature Min:", optimiser.GetTemperatureMin()},
                                                             {"Amplitude Max:", optimiser.GetAmplitudeMax()},
                                                             {"Amplitude Min:", optimiser.GetAmplitudeMin()}};
  for (const auto& limit : limits)
    EXPECT_EQ(FormatFixed(limit.second), FieldNamed(panel, limit.first).GetControlText()) << limit.first;
  EXPECT_EQ("100000000", panel.GetTrialCountField().GetControlText());
  EXPECT_EQ(100000000, panel.GetTrialCount());

  WXZynMenuBar& bar = *panel.GetMenuBar();
  // Asserted, not just expected, because the lines below index both menus.
  ASSERT_EQ(2, bar.GetMenuCount());
  EXPECT_EQ("Optimized Objects", bar.GetButton(0)->GetLabel().ToStdString());
  EXPECT_EQ("Run/Stop", bar.GetButton(1)->GetLabel().ToStdString());
  // Looking the item up by its caption and comparing ids ties the words the user sees to the id
  // that Choose sends.
  EXPECT_EQ(WXOptimizationObj::AddObjectItemId(), bar.GetMenu(0)->FindItem("Add object to optimize"));
  EXPECT_EQ(WXOptimizationObj::RunItemId(), bar.GetMenu(1)->FindItem("Run Optimization"));
  EXPECT_EQ(WXOptimizationObj::StopItemId(), bar.GetMenu(1)->FindItem("Stop Optimization"));
}

// The limit fields read and write the optimiser's own values (which it keeps
// in atomics for the run that reads them as it goes).
TEST_F(OptimizationObjPanelTest, LimitFieldsWriteThroughToTheOptimiser) {
  struct Case {
    std::string field;
    float (MonteCarloObj::*get)() const;
    void (MonteCarloObj::*set)(float);
  };
  const std::vector<Case> cases = {
      {"Temperature Max:", &MonteCarloObj::GetTemperatureMax, &MonteCarloObj::SetTemperatureMax},
      {"Temperature Min:", &MonteCarloObj::GetTemperatureMin, &MonteCarloObj::SetTemperatureMin},
      {"Amplitude Max:", &MonteCarloObj::GetAmplitudeMax, &MonteCarloObj::SetAmplitudeMax},
      {"Amplitude Min:", &MonteCarloObj::GetAmplitudeMin, &MonteCarloObj::SetAmplitudeMin}};
  MonteCarloObj optimiser("Limits");
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  // The limits are typed as 2.5, 3.5, 4.5 and 5.5 and then set to 25, 35, 45 and 55. No value
  // comes twice, so a field wired to another field's limit would be noticed. Floats hold these
  // values exactly, which lets EXPECT_EQ compare them after the trip through text.
  float typed = 2.5f;
  for (const Case& c : cases) {
    WXField& field = FieldNamed(panel, c.field);
    TypeInto(field, FormatFixed(typed));
    PressEnter(field);
    EXPECT_EQ(typed, (optimiser.*c.get)()) << c.field;
    (optimiser.*c.set)(typed * 10);  // the optimiser changes: the field follows its next update
    panel.UpdateFromObject();
    EXPECT_EQ(FormatFixed(typed * 10), field.GetControlText()) << c.field;
    typed += 1;
  }
}

TEST_F(OptimizationObjPanelTest, OneFixedRowPerObjectAddedBelowTheFieldsOrAboveThemWhenThereAlready) {
  Crystal quartz;
  quartz.SetName("Quartz");
  QuadraticObject early("Early");
  MonteCarloObj optimiser("Rows");
  optimiser.AddRefinedObject(early);  // before the panel exists
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  EXPECT_EQ((Names{"QuadraticObject:Early"}), ObjectRows(panel));
  EXPECT_EQ("Optimized object:", FieldNames(panel).front()) << "a row made with the panel comes first";

  optimiser.AddRefinedObject(quartz);
  optimiser.AddRefinedObject(quartz);  // a second addition shows nothing new
  EXPECT_EQ((Names{"QuadraticObject:Early", "Crystal:Quartz"}), ObjectRows(panel));
  EXPECT_EQ("Optimized object:", FieldNames(panel).back()) << "a row added later goes below the trial count";
  WXField& row = *FieldsOf(panel).back();
  EXPECT_FALSE(dynamic_cast<wxTextCtrl*>(row.GetEditingControl())->IsEditable());
  EXPECT_GT(row.GetPosition().y, panel.GetTrialCountField().GetPosition().y);

  quartz.SetName("Renamed");
  panel.UpdateFromObject();
  EXPECT_EQ("Crystal:Quartz", ObjectRows(panel).back()) << "the row keeps the text it was made with";
}

TEST_F(OptimizationObjPanelTest, TheNameFieldRenamesTheOptimiserOnly) {
  MonteCarloObj optimiser("Old");
  MonteCarloObj other("Other");
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  // The repeated name checks that committing an unchanged text does no harm, and the last one that
  // non-ASCII letters survive the way from the control to the optimiser.
  for (const char* name : {"New name", "New name", "Ünïcode"}) {
    TypeInto(*panel.GetNameField(), name);
    PressEnter(*panel.GetNameField());
    EXPECT_EQ(name, optimiser.GetName());
    EXPECT_EQ(name, panel.GetPanelTitle());
  }
  EXPECT_EQ("Other", other.GetName());
}

TEST_F(OptimizationObjPanelTest, StopWithoutARunChangesNothing) {
  RecordingDialogs& dialogs = RecordDialogs();
  QuadraticObject object("Object");
  MonteCarloObj optimiser("Idle");
  optimiser.AddRefinedObject(object);
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  Choose(panel, WXOptimizationObj::StopItemId());
  // Gives anything the command may have queued its chance to happen before the checks.
  PumpEvents();
  EXPECT_FALSE(optimiser.IsRunning());
  EXPECT_FALSE(optimiser.IsStopRequested());
  EXPECT_EQ(100000000, panel.GetTrialCount());
  EXPECT_TRUE(dialogs.GetShown().empty());
  // No cost was ever computed, so the command did not start a run either.
  EXPECT_EQ(0, object.mEvaluations);
}

TEST_F(OptimizationObjPanelTest, AddObjectPicksFromTheTopLevelObjects) {
  Crystal first, second;
  first.SetName("First");
  second.SetName("Second");
  MonteCarloObj optimiser("Picker");
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  struct Case {
    std::string answer;
    Names rows;
  };
  // The cases build on one another, since they share the optimiser. Choices count from 0, so
  // "choice 1" takes Second from the list First, Second. The "ok" that follows must leave the rows
  // as they are.
  const std::vector<Case> cases = {{"cancel", {}}, {"choice 1", {"Crystal:Second"}}, {"ok", {"Crystal:Second"}}};
  for (const Case& c : cases) {
    // Recording afresh for each case supplies its one answer and makes the count of dialogs below
    // start from zero.
    RecordingDialogs& dialogs = RecordDialogs({c.answer});
    Choose(panel, WXOptimizationObj::AddObjectItemId());
    ASSERT_EQ(1u, dialogs.GetShown().size());
    EXPECT_EQ("Choose", dialogs.GetShown()[0].title);
    EXPECT_EQ("Choose object to optimize:", dialogs.GetShown()[0].text);
    // The same two objects are offered each time, so one that is already optimised stays in the
    // list.
    EXPECT_EQ((Names{"Crystal:First", "Crystal:Second"}), dialogs.GetShown()[0].items);
    EXPECT_EQ(c.rows, ObjectRows(panel)) << c.answer;
  }
  EXPECT_EQ(1, optimiser.GetRefinedObjects().GetCount());
}

// The optimiser keeps a pointer to its panel: a panel destroyed with its
// window must clear it, or the optimiser would later delete a dead panel.
TEST_F(OptimizationObjPanelTest, APanelDestroyedWithItsWindowLetsTheOptimiserForgetIt) {
  MonteCarloObj optimiser("Survivor");
  {
    TestWindow window;
    PanelOf(optimiser, window);
    EXPECT_NE(nullptr, optimiser.GetWXObj());
  }
  EXPECT_EQ(nullptr, optimiser.GetWXObj());
  // The same optimiser must accept a new panel after losing its first.
  TestWindow window;
  PanelOf(optimiser, window);
  // The opposite order to the block above: here the panel goes first and its window stays.
  optimiser.WXDelete();  // the optimiser deletes its panel
  EXPECT_EQ(nullptr, optimiser.GetWXObj());
  // Runs the event loop once more while the window lives, so events left over from the deleted
  // panel would come to light inside this test.
  PumpEvents();
}

TEST_F(OptimizationObjPanelTest, AnEditorInstalledBeforeThePanelsIsKept) {
  using Factory = TwinFactory<MonteCarloObj, OptimizerTwin>;
  // Static, so the lambda below can count without capturing anything.
  static int made = 0;
  Factory::Install([](wxWindow* parent, MonteCarloObj& optimiser) -> OptimizerTwin* {
    ++made;
    return new WXMonteCarloObj(parent, &optimiser);
  });
  // Must leave the factory installed above in place; the count of 1 further down shows that it
  // did.
  InstallOptimizationObjPanels();
  MonteCarloObj optimiser("Custom");
  {
    TestWindow window;
    optimiser.WXCreate(window);
    EXPECT_EQ(1, made);
  }
  // Empties the slot first, because the standard installation keeps a factory it finds there.
  // Without this the custom one would stay on for later tests in the same process.
  Factory::Install(nullptr);
  InstallOptimizationObjPanels();  // back to the standard panel
  TestWindow window;
  EXPECT_NE(nullptr, dynamic_cast<WXMonteCarloObj*>(optimiser.WXCreate(window)));
  // The cast above cannot tell the two factories apart, as both make a WXMonteCarloObj. The
  // unchanged count shows that the custom one was not called again.
  EXPECT_EQ(1, made);
}
