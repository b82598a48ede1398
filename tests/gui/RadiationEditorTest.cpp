// The radiation row: its six fields, the updates from the GUI thread and from
// a worker, typed figures committed through the radiation's setters, and its
// life as the radiation's twin.
#include <gtest/gtest.h>

#include <thread>

#include "LayoutChecks.h"
#include "DiffractionTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/Radiation.h"
#include "gui/GuiDispatcher.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRadiation.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;
using namespace DiffractionGuiTest;

namespace {

using RadiationEditorTest = GuiTest;

// The parent window owns the row: when the window goes the row goes with it, so the returned
// reference must not be used after that. The tests declare the radiation before the window, so the
// row is destroyed while its radiation still exists.
WXRadiation& RowOf(Radiation& radiation, wxWindow* parent) { return CreateEditor<WXRadiation>(radiation, parent); }

} // namespace

TEST_F(RadiationEditorTest, TheRowShowsTypeSpectrumWavelengthPolarisationAndBothTubeFiguresInThatOrder) {
  Radiation radiation;
  // Naming a tube gives the tube spectrum, so the second field has "X-Ray Tube" to show and both
  // tube figures belong to the wavelength in use.
  radiation.SetWavelength("Cu", 0.5f);
  TestWindow window;
  WXRadiation& row = RowOf(radiation, window);
  EXPECT_EQ(&row, radiation.GetWXObj());
  const WXZynObjBasicList& fields = row.GetWidgetList();
  ASSERT_EQ(6u, fields.Count());
  // Labels and expected texts are matched by index, so a new or moved field has to be changed in
  // both arrays at the same place.
  const char* labels[] = {"Radiation", "Spectrum", "Wavelength:R", "Linear Polar Rate:", "Tube-DeltaLambda:",
                          "Tube-Alpha2/Alpha1:"};
  // The four figures are read back from the radiation and put in the fields' own format, so no
  // tube constants are repeated here.
  const std::string shown[] = {"X-Ray",
                               "X-Ray Tube",
                               FormatFixed(radiation.GetWavelength()(0)),
                               FormatFixed(radiation.GetLinearPolarRate()),
                               FormatFixed(radiation.GetTubeDeltaLambda()),
                               FormatFixed(radiation.GetTubeAlpha2Alpha1Ratio())};
  for (unsigned i = 0; i < 6; ++i) {
    auto* field = dynamic_cast<WXField*>(fields.Get(i));
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(labels[i], field->GetLabelText());
    EXPECT_EQ(shown[i], field->GetControlText()) << labels[i];
  }
  EXPECT_NE(nullptr, dynamic_cast<WXFieldOption*>(fields.Get(0)));
  EXPECT_NE(nullptr, dynamic_cast<WXFieldOption*>(fields.Get(1)));
  auto* wavelength = dynamic_cast<WXFieldRefPar*>(fields.Get(2));
  ASSERT_NE(nullptr, wavelength);
  // The parameter is looked up by the address of the wavelength's data. This shows the field works
  // on the radiation's own parameter, so its refine and limit boxes act on that parameter too.
  EXPECT_EQ(radiation.GetPar(radiation.GetWavelength().Data()), &wavelength->GetParameter());
  EXPECT_NE(nullptr, wavelength->GetRefineBox());
  EXPECT_NE(nullptr, wavelength->GetLimitBox());
  // Waiting events are handled first, so the widths are measured once the window has settled.
  PumpEvents();
  for (unsigned i = 2; i < 6; ++i)
    EXPECT_EQ("", FieldWidthFault(*dynamic_cast<WXField*>(fields.Get(i)), 50)) << labels[i];
}

TEST_F(RadiationEditorTest, AnUpdateOnTheGuiThreadShowsAtOnceAndOneFromAWorkerOnlyOnceTheGuiThreadHandledIt) {
  Radiation radiation;
  TestWindow window;
  WXRadiation& row = RowOf(radiation, window);
  radiation.SetWavelength(0.7f);
  radiation.UpdateDisplay();
  // The field is found as "Wavelength:", without the "R" that its label text has in the test
  // above.
  EXPECT_EQ("0.700000", Shown(row, "Wavelength:"));

  // The dispatcher is one shared instance whose count may already be above zero, so only the
  // difference counts.
  const long before = GuiDispatcher::Instance().QueuedNoticeCount();
  std::thread worker([&]() {
    radiation.SetRadiationType(Radiation::kNeutron);
    radiation.SetWavelength(1.2f);
    radiation.UpdateDisplay();
  });
  // Joining before the checks means the worker no longer touches the radiation while it is read
  // here. No events are handled between the start of the worker and PumpEvents(), so its notices
  // are still waiting.
  worker.join();
  // The worker makes three calls and the test does not fix how many notices they post, only that
  // there is at least one.
  EXPECT_GT(GuiDispatcher::Instance().QueuedNoticeCount(), before);
  EXPECT_EQ("0.700000", Shown(row, "Wavelength:")) << "no control changes off the GUI thread";
  EXPECT_EQ("X-Ray", Shown(row, "Radiation"));
  PumpEvents();
  EXPECT_EQ("1.200000", Shown(row, "Wavelength:"));
  EXPECT_EQ("Neutron", Shown(row, "Radiation"));
}

TEST_F(RadiationEditorTest, ATypedFigureReachesTheRadiationThroughItsSetterWhenTheFieldCommits) {
  // Pairs a field's label with the getter that must return the committed figure, so one loop body
  // serves all three fields.
  struct Case {
    const char* label;
    float (Radiation::*get)() const;
  };
  const Case cases[] = {{"Linear Polar Rate:", &Radiation::GetLinearPolarRate},
                        {"Tube-DeltaLambda:", &Radiation::GetTubeDeltaLambda},
                        {"Tube-Alpha2/Alpha1:", &Radiation::GetTubeAlpha2Alpha1Ratio}};
  // Each case gets its own radiation and window, so a figure committed in one cannot influence the
  // next.
  for (const Case& c : cases) {
    Radiation radiation;
    radiation.SetWavelength("Cu", 0.5f);
    TestWindow window;
    WXRadiation& row = RowOf(radiation, window);
    ASSERT_NE(nullptr, dynamic_cast<WXFieldBySetter*>(&FieldOf(row, c.label)));
    const float before = (radiation.*c.get)();
    // The blanks around the number must not stop it from being read. 0.375 is 3/8, which a float
    // holds exactly, so the comparison after the commit can ask for equality.
    TypeInto(FieldOf(row, c.label), " 0.375 ");
    EXPECT_EQ(before, (radiation.*c.get)()) << c.label << ": nothing before the commit";
    PressEnter(FieldOf(row, c.label));
    EXPECT_EQ(0.375f, (radiation.*c.get)()) << c.label;
    // The control held " 0.375 " and now holds "0.375000", so the commit also rewrites the text
    // from the value.
    EXPECT_EQ("0.375000", Shown(row, c.label)) << c.label << ": the value read, in the field's format";
  }
}

TEST_F(RadiationEditorTest, ChoosingTheTypeInTheFirstFieldSetsTheOptionAndEveryFieldStaysShown) {
  Radiation radiation;
  TestWindow window;
  WXRadiation& row = RowOf(radiation, window);
  wxChoice* choice = dynamic_cast<wxChoice*>(FieldOf(row, "Radiation").GetEditingControl());
  ASSERT_NE(nullptr, choice);
  // In wxWidgets SetSelection() sends no event, so the event a user's choice would cause is built
  // and sent by hand. Entry 0 is the neutron type.
  choice->SetSelection(0);
  wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
  chosen.SetInt(0);
  chosen.SetEventObject(choice);
  // ProcessEvent() runs the handlers before it returns, so the option can be checked without
  // pumping events.
  choice->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(Radiation::kNeutron, radiation.GetRadiationType());
  // The tube fields stay visible for neutrons too: the row does not hide fields by radiation type.
  for (unsigned i = 0; i < row.GetWidgetList().Count(); ++i) EXPECT_TRUE(row.GetWidgetList().Get(i)->IsShown());
}

TEST_F(RadiationEditorTest, ARowDestroyedWithItsWindowIsForgottenByTheRadiation) {
  Radiation radiation;
  {
    // The inner block ends the window's life while the radiation lives on, which is the order the
    // check after it needs.
    TestWindow window;
    RowOf(radiation, window);
    ASSERT_NE(nullptr, radiation.GetWXObj());
  }
  EXPECT_EQ(nullptr, radiation.GetWXObj()) << "else the radiation would delete the row a second time";
}
