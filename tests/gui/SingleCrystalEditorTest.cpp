// The single-crystal data editor: its rows and menus, the radiation, crystal,
// simulation, import and save commands, and statistics that follow every
// change.
#include <gtest/gtest.h>

#include <fstream>

#include "LayoutChecks.h"
#include "DiffractionTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRadiation.h"
#include "refobj/Units.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;
using namespace DiffractionGuiTest;

namespace {

using SingleCrystalEditorTest = GuiTest;

// Makes the editor as the data's twin; the parent window owns it, so the reference ends with the
// window.
WXDiffractionSingleCrystal& PanelOf(DiffractionDataSingleCrystal& data, wxWindow* parent) {
  return CreateEditor<WXDiffractionSingleCrystal>(data, parent);
}

// Imports the three reflections of the sigma fixture into data.
void ImportFixture(DiffractionDataSingleCrystal& data) {
  // Keeps the import's messages out of the test output for as long as this function runs.
  Quiet quiet;
  data.ImportHklIobsSigma(DataPath("single/hkl_iobs_sigma.txt"), 3, 2);
}

// Data on crystal at 1.5406 Angstrom, with the fixture's reflections or none.
std::unique_ptr<DiffractionDataSingleCrystal> DataOn(Crystal& crystal, bool withReflections = false) {
  Quiet quiet;
  // The data refer to the caller's crystal and do not own it, so the crystal must outlive them.
  auto data = std::make_unique<DiffractionDataSingleCrystal>(crystal);
  data->SetName("Data");
  // The wavelength is set before any reflections are imported, so each user of this helper starts
  // from the same radiation.
  data->SetWavelength(1.5406f);
  if (withReflections) ImportFixture(*data);
  return data;
}

// Data on a small crystal, with the fixture's reflections or none, and their panel.
struct EditedData {
  // Members are built in the order they are declared: crystal, data, window, panel. Each needs
  // those before it, so the declarations must not be reordered. Destruction runs the other way:
  // the window goes first and takes the panel along, then the data, and last the crystal they
  // refer to.
  explicit EditedData(bool withReflections)
      : crystal(SmallCrystal("Small")), data(DataOn(*crystal, withReflections)), panel(PanelOf(*data, window)) {}
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  TestWindow window;
  // Only a reference, because the window above owns the panel.
  WXDiffractionSingleCrystal& panel;
};

} // namespace

TEST_F(SingleCrystalEditorTest, ThePanelShowsRadiationCrystalLimitAndStatisticsBelowItsRedNameAndTwoMenus) {
  EditedData edited(false);
  auto& data = edited.data;
  WXDiffractionSingleCrystal& panel = edited.panel;
  EXPECT_EQ(&panel, data->GetWXObj());
  EXPECT_EQ("DiffractionDataSingleCrystal", panel.GetNameField()->GetLabelText());
  EXPECT_EQ(wxColour(255, 0, 0), panel.GetNameField()->GetLabelControl()->GetForegroundColour());
  EXPECT_EQ((std::vector<std::string>{"File", "Radiation"}), MenuTitles(panel));
  EXPECT_EQ((std::vector<std::string>{"Save HKL Iobs Icalc (text)", "Save HKL Fcalc (text)",
                                      "Simulation mode (generate HKL list)", "Import HKL Iobs", "Import HKL Iobs Sigma",
                                      "Import Jana M91"}),
            MenuItemTexts(panel, "File"));
  EXPECT_EQ(15u, MenuItemTexts(panel, "Radiation").size());

  // Menu bar, "Twinning correction", radiation row, crystal, limit, four statistics.
  const WXZynObjBasicList& widgets = panel.GetWidgetList();
  // One menu bar, one option, the radiation row, the crystal field and the limit make five, and
  // the four statistics bring it to nine. The indices used below rest on this order.
  ASSERT_EQ(9u, widgets.Count());
  // The radiation's own twin must be the very row shown in the panel, not a second row for the
  // same radiation. The cast brings both sides to the same pointer type.
  EXPECT_EQ(data->GetRadiation().GetWXObj(), static_cast<GuiTwin*>(widgets.Get(2)));
  EXPECT_NE(nullptr, dynamic_cast<WXRadiation*>(widgets.Get(2)));
  EXPECT_EQ(&panel.GetCrystalField(), widgets.Get(3));
  EXPECT_EQ("Small", panel.GetCrystalField().GetControlText());
  // Widths are read only after waiting events have been handled, so the layout has settled.
  PumpEvents();
  EXPECT_EQ("", FieldWidthFault(panel.GetCrystalField(), 300));
  EXPECT_EQ(FormatFixed(data->GetMaxSinThetaOvLambda()), Shown(panel, "Max Sin(theta)/lambda:"));
  // Each statistic is paired with the width its field must have; Chi^2 gets the widest one.
  const std::pair<const char*, int> statistics[] = {{"Chi^2", 100}, {"GoF", 70}, {"Rwp", 70}, {"Rp", 70}};
  for (const auto& [label, width] : statistics) {
    EXPECT_EQ("", FieldWidthFault(FieldOf(panel, label), width)) << label;
    EXPECT_EQ("0.000000", Shown(panel, label)) << label << ": data without observed intensities";
  }
}

TEST_F(SingleCrystalEditorTest, TheStatisticsAreTheLibrarysAndATypedValueThereReachesNoObject) {
  EditedData edited(true);
  auto& data = edited.data;
  WXDiffractionSingleCrystal& panel = edited.panel;
  // Taken from the data before anything is typed, so it serves both for the first display and to
  // show later that the typed value changed nothing.
  const float chi2 = data->GetChi2();
  EXPECT_EQ(FormatFixed(chi2), Shown(panel, "Chi^2"));
  // The fixture has three reflections, and the goodness of fit shown is chi squared divided by
  // that count.
  EXPECT_EQ(FormatFixed(chi2 / 3), Shown(panel, "GoF"));
  EXPECT_EQ(FormatFixed(data->GetRw()), Shown(panel, "Rwp"));
  EXPECT_EQ(FormatFixed(data->GetR()), Shown(panel, "Rp"));
  // Enter commits the text, so this is a complete edit. The field simply has no setter of the data
  // behind it.
  TypeAndEnter(panel, "Chi^2", "12345");
  EXPECT_EQ(chi2, data->GetChi2());
  panel.UpdateFromObject();
  EXPECT_EQ(FormatFixed(chi2), Shown(panel, "Chi^2")) << "the next update writes the computed value over it";
}

TEST_F(SingleCrystalEditorTest, AMaximumSinThetaOverLambdaTypedInItsFieldGivesTheStatisticsOfAFreshComputation) {
  EditedData edited(true);
  auto& data = edited.data;
  WXDiffractionSingleCrystal& panel = edited.panel;
  // Kept for the last check: without it the test would also pass if the limit had no effect on the
  // statistics.
  const std::string before = Shown(panel, "Chi^2");
  ASSERT_NE(nullptr, dynamic_cast<WXFieldBySetter*>(&FieldOf(panel, "Max Sin(theta)/lambda:")));
  // Between the lowest reflection's sin(theta)/lambda (0.08) and the others' (0.14 and 0.16).
  const float limit = 0.1f;
  // The limit is typed as "0.100000", which reads back as the same float, so the next line can ask
  // for equality.
  TypeAndEnter(panel, "Max Sin(theta)/lambda:", FormatFixed(limit));
  EXPECT_EQ(limit, data->GetMaxSinThetaOvLambda());

  // A second data set gets the same crystal, reflections and limit without ever having computed
  // statistics under another limit. If the edited data reused results from before the change, the
  // two would differ.
  auto fresh = DataOn(*edited.crystal);
  ImportFixture(*fresh);
  fresh->SetMaxSinThetaOvLambda(limit);
  // The panel is not asked to update: committing the field must refresh the statistics as well.
  EXPECT_EQ(FormatFixed(fresh->GetChi2()), Shown(panel, "Chi^2"));
  EXPECT_EQ(FormatFixed(fresh->GetRw()), Shown(panel, "Rwp"));
  EXPECT_NE(before, Shown(panel, "Chi^2")) << "the limit leaves reflections out";
}

// An edit committed in another editor (an atom's position) changes the
// structure the data are computed from: the statistics follow at once.
TEST_F(SingleCrystalEditorTest, AnEditOfTheCrystalCommittedElsewhereGivesTheStatisticsOfTheNewStructure) {
  EditedData edited(true);
  WXDiffractionSingleCrystal& panel = edited.panel;
  const std::string before = Shown(panel, "Chi^2");
  RefinablePar* x = edited.crystal->GetScatterer(0).GetPar("x");
  ASSERT_NE(nullptr, x);
  // The field stands directly in the window and not in the data's panel, so the panel can learn of
  // the edit only through what the commit sets off. The window owns the field.
  auto* field = new WXFieldRefPar(edited.window, "x", x);
  TypeInto(*field, "0.37");
  PressEnter(*field);
  // There is no update call in between, so the commit must reach a panel that shows another object
  // than the one edited.
  EXPECT_EQ(FormatFixed(edited.data->GetChi2()), Shown(panel, "Chi^2"));
  EXPECT_NE(before, Shown(panel, "Chi^2"));
}

TEST_F(SingleCrystalEditorTest, TheRadiationMenuSetsTubesLinesTypesAndATypedWavelength) {
  auto crystal = SmallCrystal("Small");
  struct Case {
    const char* item;
    std::vector<std::string> answers;
    // Does with the library's own calls what the menu item should do, so the table needs no
    // wavelengths or tube ratios.
    std::function<void(Radiation&)> expected;  // the same change made by the library
  };
  const Case cases[] = {
      {"X-Ray Tube Cu Ka12", {}, [](Radiation& r) { r.SetWavelength("Cu", 0.5f); }},
      {"X-Ray Tube Cu Ka1", {}, [](Radiation& r) { r.SetWavelength("CuA1", 0.5f); }},
      {"X-Ray Tube Mo Ka12", {}, [](Radiation& r) { r.SetWavelength("Mo", 0.5f); }},
      {"X-Ray Tube Cr Ka1", {}, [](Radiation& r) { r.SetWavelength("CrA1", 0.5f); }},
      {"Neutron", {}, [](Radiation& r) { r.SetRadiationType(Radiation::kNeutron); }},
      {"Monochromatic Wavelength", {"text 0.7"}, [](Radiation& r) { r.SetWavelength(0.7f); }},
      {"Monochromatic Wavelength", {"cancel"}, [](Radiation&) {}},
  };
  for (const Case& c : cases) {
    auto data = DataOn(*crystal);
    // The copy is taken before the command runs, so both radiations start equal and only the way
    // they are changed differs. For the cancelled prompt nothing is done to the copy, so the check
    // there is that the data's radiation stayed as it was.
    Radiation expected(data->GetRadiation());
    c.expected(expected);
    TestWindow window;
    WXDiffractionSingleCrystal& panel = PanelOf(*data, window);
    // Answers are queued before the command because the dialogs open while it runs. Items that set
    // a tube or the type ask nothing and get an empty list.
    ScriptAnswers(c.answers);
    const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, c.item); });
    const Radiation& radiation = data->GetRadiation();
    EXPECT_EQ(expected.GetRadiationType(), radiation.GetRadiationType()) << c.item;
    EXPECT_EQ(expected.GetSpectrumType(), radiation.GetSpectrumType()) << c.item;
    EXPECT_EQ(expected.GetWavelength()(0), radiation.GetWavelength()(0)) << c.item;
    EXPECT_EQ(expected.GetTubeAlpha2Alpha1Ratio(), radiation.GetTubeAlpha2Alpha1Ratio()) << c.item;
    // The row must follow as well: this reads the text on the screen, while the lines above read
    // the radiation.
    EXPECT_EQ(FormatFixed(expected.GetWavelength()(0)), Shown(panel, "Wavelength:")) << c.item;
    // Only the items that prompt have answers, so only for them is the dialog's title looked for,
    // in the cancelled case too.
    if (!c.answers.empty()) {
      EXPECT_NE(std::string::npos, trace.find("dialog: Enter new Wavelength (Angstroems)")) << trace;
    }
  }
}

TEST_F(SingleCrystalEditorTest, AUniqueSimulationToThirtyDegreesGivesTheLibrarysReflectionList) {
  auto crystal = SmallCrystal("Small");
  // Both answers to the second dialog are tried: entry 0 keeps all reflections and entry 1 only
  // the unique ones, which matches the flag passed to the library below.
  for (const bool unique : {true, false}) {
    auto data = DataOn(*crystal);
    TestWindow window;
    WXDiffractionSingleCrystal& panel = PanelOf(*data, window);
    ScriptAnswers({"text 30", unique ? "choice 1" : "choice 0"});
    const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, "Simulation mode (generate HKL list)"); });
    EXPECT_NE(std::string::npos, trace.find("dialog: Enter maximum Theta (degrees)"));
    EXPECT_NE(std::string::npos, trace.find("items: all reflections (keep Friedel&Bijvoet mates) | only unique reflections"));

    auto library = DataOn(*crystal);
    {
      Quiet quiet;
      // The user types degrees and the library takes radians: 30 becomes about 0.5236. The angle
      // is theta, as the dialog says, not two theta.
      library->GenHKLFullSpace(static_cast<float>(30 * kDegToRadDouble), unique);
    }
    // Without this check two empty lists would count as equal and the comparison would say
    // nothing.
    ASSERT_GT(library->GetReflectionCount(), 0);
    EXPECT_EQ(library->GetReflectionCount(), data->GetReflectionCount()) << "unique=" << unique;
  }
}

TEST_F(SingleCrystalEditorTest, ACancelledSimulationOrImportChangesNothing) {
  auto crystal = SmallCrystal("Small");
  // Each answer list ends in "cancel" at a different dialog: the first or second one of the
  // simulation, the file dialog of one import and the count dialog of the other.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Simulation mode (generate HKL list)", {"cancel"}},
      {"Simulation mode (generate HKL list)", {"text 30", "cancel"}},
      {"Import HKL Iobs", {"cancel"}},
      {"Import HKL Iobs Sigma", {"file " + DataPath("single/hkl_iobs_sigma.txt"), "cancel"}},
  };
  for (const auto& [item, answers] : cases) {
    auto data = DataOn(*crystal);
    TestWindow window;
    WXDiffractionSingleCrystal& panel = PanelOf(*data, window);
    ScriptAnswers(answers);
    ChooseMenuItem(panel, item);
    // The data start without reflections, so any that appear come from a command that went on
    // after the cancel.
    EXPECT_EQ(0, data->GetReflectionCount()) << item;
  }
}

TEST_F(SingleCrystalEditorTest, AnImportThatCannotBeDoneSaysWhyAndLeavesTheData) {
  auto crystal = SmallCrystal("Small");
  const std::string missing = UnreachablePath("reflections.txt");
  struct Case {
    const char* item;
    std::vector<std::string> answers;
    std::string inMessage;
  };
  // The first two name a file that cannot be opened. The next two give a count of 0 and a text
  // that is no number, both refused with the same "at least 1". The last asks for 5 reflections,
  // which the file cannot supply, so the message names the file. The closing "ok" answers the
  // message box.
  const Case cases[] = {
      {"Import HKL Iobs", {"file " + missing, "text 2", "ok"}, missing},
      {"Import HKL Iobs Sigma", {"file " + missing, "text 2", "ok"}, missing},
      {"Import HKL Iobs", {"file " + DataPath("single/hkl_iobs.txt"), "text 0", "ok"}, "at least 1"},
      {"Import HKL Iobs", {"file " + DataPath("single/hkl_iobs.txt"), "text none", "ok"}, "at least 1"},
      {"Import HKL Iobs", {"file " + DataPath("single/hkl_iobs.txt"), "text 5", "ok"}, "hkl_iobs.txt"},
  };
  for (const Case& c : cases) {
    auto data = DataOn(*crystal);
    // The data already hold three reflections, so a failed import that cleared or partly replaced
    // them would be noticed.
    ImportFixture(*data);
    const ZynVector<float> iobs = data->GetIobs();
    TestWindow window;
    WXDiffractionSingleCrystal& panel = PanelOf(*data, window);
    ScriptAnswers(c.answers);
    const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, c.item); });
    const std::vector<std::string> boxes = MessageBoxes(trace);
    // Exactly one box: the user is told once. The assertion also protects the access to boxes[0]
    // that follows.
    ASSERT_EQ(1u, boxes.size()) << c.item << "\n" << trace;
    EXPECT_NE(std::string::npos, boxes[0].find(c.inMessage)) << boxes[0];
    // Stops here if the count is wrong, since the loop below reads three intensities by index.
    ASSERT_EQ(3, data->GetReflectionCount()) << c.item << ": the data are as they were";
    for (long i = 0; i < 3; ++i) EXPECT_EQ(iobs(i), data->GetIobs()(i));
  }
}

TEST_F(SingleCrystalEditorTest, AnImportReadsTheChosenCountOfReflectionsAndTellsTheUser) {
  EditedData edited(false);
  auto& data = edited.data;
  WXDiffractionSingleCrystal& panel = edited.panel;
  // Must exist before the command runs, so that it can collect the message sent at the end of the
  // import.
  UserMessages messages;
  ScriptAnswers({"file " + DataPath("single/hkl_iobs.txt"), "text 2"});
  ChooseMenuItem(panel, "Import HKL Iobs");
  // The count comes from the second dialog's answer, so two reflections are read.
  EXPECT_EQ(2, data->GetReflectionCount());
  EXPECT_EQ(1u, messages.StartingWith("Imported HKLIobs").size());
}

TEST_F(SingleCrystalEditorTest, ASaveThatCannotOpenItsFileSaysSoWithTheFileName) {
  auto crystal = SmallCrystal("Small");
  auto data = DataOn(*crystal);
  ImportFixture(*data);
  const std::string unreachable = UnreachablePath("table.txt");
  for (const char* item : {"Save HKL Iobs Icalc (text)", "Save HKL Fcalc (text)"}) {
    // Each save gets a new window and panel on the same data. The previous window is gone by then,
    // so the data have one panel at a time.
    TestWindow window;
    WXDiffractionSingleCrystal& panel = PanelOf(*data, window);
    // The first answer goes to the file dialog and the "ok" closes the error box that follows.
    ScriptAnswers({"file " + unreachable, "ok"});
    const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, item); }));
    ASSERT_EQ(1u, boxes.size()) << item;
    EXPECT_NE(std::string::npos, boxes[0].find(unreachable)) << boxes[0];
  }
}

TEST_F(SingleCrystalEditorTest, BothSavesWriteTheLibrarysTables) {
  EditedData edited(true);
  auto& data = edited.data;
  WXDiffractionSingleCrystal& panel = edited.panel;
  // The answers are used in the order the dialogs open, so the first name belongs to the first
  // save below. Both are relative names, like those the library writes to further down.
  ScriptAnswers({"file iobs-icalc.txt", "file fcalc.txt"});
  StdoutOf([&]() {
    ChooseMenuItem(panel, "Save HKL Iobs Icalc (text)");
    ChooseMenuItem(panel, "Save HKL Fcalc (text)");
  });
  {
    // The library writes its own tables from the same data, which gives something to compare with
    // without keeping a reference file.
    Quiet quiet;
    data->WriteHklIobsIcalcFile("library-iobs-icalc.txt");
    // The stream closes at the end of this block. Reading the file before that could miss text
    // still in the stream's buffer.
    std::ofstream out("library-fcalc.txt");
    data->PrintFhklDetail(out);
  }
  EXPECT_EQ(ReadFile("library-iobs-icalc.txt"), ReadFile("iobs-icalc.txt"));
  EXPECT_EQ(ReadFile("library-fcalc.txt"), ReadFile("fcalc.txt"));
  // Two empty files would compare as equal, so this makes sure that a table was really written.
  EXPECT_FALSE(ReadFile("fcalc.txt").empty());
}

TEST_F(SingleCrystalEditorTest, DataWithoutACrystalRefuseWhatNeedsOneAndShowNoStatistics) {
  Quiet quiet;
  DiffractionDataSingleCrystal data;
  data.SetWavelength(1.5406f);
  TestWindow window;
  WXDiffractionSingleCrystal& panel = PanelOf(data, window);
  // With no crystal to name, the button shows "Crystal:" in place of a name.
  EXPECT_EQ("Crystal:", panel.GetCrystalField().GetControlText());
  EXPECT_EQ("0.000000", Shown(panel, "Chi^2"));
  // Simulation and import ask their questions first and refuse afterwards, so their "ok" for the
  // message box comes last. The Fcalc save refuses straight away and needs only the "ok".
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Simulation mode (generate HKL list)", {"text 30", "choice 1", "ok"}},
      {"Save HKL Fcalc (text)", {"ok"}},  // refused before the file is asked for
      {"Import HKL Iobs", {"file " + DataPath("single/hkl_iobs.txt"), "text 2", "ok"}},
  };
  for (const auto& [item, answers] : cases) {
    ScriptAnswers(answers);
    const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, item); }));
    ASSERT_EQ(1u, boxes.size()) << item;
    // A result of 0 from find() means that the message starts with this text, not merely that it
    // contains it.
    EXPECT_EQ(0u, boxes[0].find("Whooops: ")) << boxes[0];
    EXPECT_NE(std::string::npos, boxes[0].find("crystal")) << boxes[0];
  }
  // Checked once after all cases, as neither the refused simulation nor the refused import may
  // leave reflections behind.
  EXPECT_EQ(0, data.GetReflectionCount());
}

TEST_F(SingleCrystalEditorTest, ChoosingACrystalRebindsTheDataAndNamesItOnTheButton) {
  auto first = SmallCrystal("First");
  auto second = SmallCrystal("Second");
  auto data = DataOn(*first);
  TestWindow window;
  WXDiffractionSingleCrystal& panel = PanelOf(*data, window);
  // The chooser answers by position in the global crystal list, which may hold other crystals too,
  // so the position is looked up and not assumed to be 1.
  const long secondIndex = gCrystalList.Find(second.get());
  ASSERT_GE(secondIndex, 0);
  ScriptAnswers({"choice " + std::to_string(secondIndex)});
  const std::string trace = StdoutOf([&]() {
    // Builds the event a click on the crystal button would send. The button is the field's editing
    // control, and its handlers have run when ProcessEvent() returns, the dialog included.
    wxCommandEvent click(wxEVT_BUTTON, panel.GetCrystalField().GetEditingControl()->GetId());
    click.SetEventObject(panel.GetCrystalField().GetEditingControl());
    panel.GetCrystalField().GetEditingControl()->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_NE(std::string::npos, trace.find("dialog: Choose")) << trace;
  // Compares addresses, so the data must refer to the second crystal itself and not to an equal
  // copy.
  EXPECT_EQ(second.get(), &data->GetCrystal());
  EXPECT_EQ("Second", panel.GetCrystalField().GetControlText());
}
