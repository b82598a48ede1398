// The powder-pattern graph window: its first data, every kind of input
// compared with the graph model fed the same data and events, the status
// text, the labels item, "&Update", the painted curves, data handed over
// from a worker (merged into one redraw), and frames closed and reopened
// while a worker feeds the graph.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/statusbr.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "DiffractionTestSupport.h"
#include "GuiTestSupport.h"
#include "LayoutChecks.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/GuiDispatcher.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"
#include "view/ClassicNumbers.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WxText.h"
#include "refobj/Units.h"
#include "structure/Scatterer.h"

using namespace Marvane;
using namespace MarvaneTest;
using namespace DiffractionGuiTest;

namespace {

using PowderPatternGraphTest = GuiTest;

WXPowderPattern& PanelOf(PowderPattern& pattern, wxWindow* parent) { return CreateEditor<WXPowderPattern>(pattern, parent); }

// Opens the graph the way a user does, through the panel's menu. Events are pumped before the
// reference is handed back, so whatever opening the window queued has been handled when a test
// first looks at the graph.
WXPowderPatternGraph& OpenGraph(WXPowderPattern& panel) {
  ChooseMenuItem(panel, "Show Graph");
  EXPECT_NE(nullptr, panel.GetGraph());
  PumpEvents();
  return *panel.GetGraph();
}

// What the editor hands its graph: observed, calculated up to the maximum
// sin(theta)/lambda (the points used), sigma = sqrt(variance) (0 where negative).
void FeedLikeTheEditor(PowderPatternGraphModel& model, const PowderPattern& pattern) {
  // Recalculates first, so that the calculated points read below belong to the pattern's present
  // parameters. A caller that has just edited the pattern needs no calculation of its own.
  pattern.CalcPowderPattern();
  const ZynVector<float>& variance = pattern.GetPowderPatternVariance();
  ZynVector<float> sigma(variance.Size());
  for (long i = 0; i < variance.Size(); ++i) sigma(i) = variance(i) > 0 ? std::sqrt(variance(i)) : 0.f;
  // Sized to the points used and not to the whole pattern, because the model takes this length as
  // the number of calculated points.
  ZynVector<float> calculated(static_cast<long>(pattern.GetNbPointUsed()));
  for (long i = 0; i < calculated.Size(); ++i) calculated(i) = pattern.GetPowderPatternCalc()(i);
  model.SetPattern(pattern.GetPowderPatternObs(), calculated, pattern.Get2ThetaMin(), pattern.Get2ThetaStep(), sigma,
                   pattern.Get2ThetaRangeClock(), CollectReflectionLabels(pattern));
}

// Compares with exact equality, even where values are not whole numbers: both models get the same
// input in the same order, so no tolerance is needed. EXPECT instead of ASSERT lets one failure
// show all the fields that differ.
void ExpectSameView(const PowderGraphView& expected, const PowderGraphView& actual, const std::string& what) {
  EXPECT_EQ(expected.firstPoint, actual.firstPoint) << what;
  EXPECT_EQ(expected.lastPoint, actual.lastPoint) << what;
  EXPECT_EQ(expected.twoThetaMin, actual.twoThetaMin) << what;
  EXPECT_EQ(expected.twoThetaMax, actual.twoThetaMax) << what;
  EXPECT_EQ(expected.intensityMin, actual.intensityMin) << what;
  EXPECT_EQ(expected.intensityMax, actual.intensityMax) << what;
}

// Hands the event straight to the window's handlers, which run before this returns. The caller can
// therefore compare the graph's state at once, without pumping events.
void Send(wxWindow& window, wxEvent& event) {
  event.SetEventObject(&window);
  window.GetEventHandler()->ProcessEvent(event);
}

// The type says what happened and leftDown says how the button stands during it. A motion with
// true is part of a drag, a motion with false is plain pointing, and a release carries false.
void SendMouse(wxWindow& window, wxEventType type, int x, int y, bool leftDown) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, y));
  event.SetLeftDown(leftDown);
  Send(window, event);
}

// The model's counterpart of SendMouse: give both the same position and button state, or the two
// views drift apart.
GraphMouseEvent ModelMouse(GraphMouseEvent::Kind kind, int x, int y, bool leftDown) {
  GraphMouseEvent event{kind, x, y};
  event.leftIsDown = leftDown;
  return event;
}

// Lines and texts of a picture, as one comparable list (texts measured alike).
std::vector<std::string> PictureOf(PowderPatternGraphModel& model, int width, int height) {
  // A fixed size per character makes the layout independent of fonts: "theta" measures 30 by 10
  // pixels on any machine. Both pictures in a comparison must be made with this same measure.
  const TextMeasure measure = [](const std::string& text) { return TextExtent{6 * int(text.size()), 10}; };
  GraphPicture picture;
  EXPECT_TRUE(model.Draw(width, height, measure, picture));
  std::vector<std::string> items;
  // Each line becomes "pen:x1,y1,x2,y2" in drawing order, with the texts after all the lines. Two
  // pictures are thus equal only if the same items were drawn in the same order.
  for (const GraphLine& l : picture.lines)
    items.push_back(std::to_string(int(l.pen)) + ":" + std::to_string(l.x1) + "," + std::to_string(l.y1) + "," +
                    std::to_string(l.x2) + "," + std::to_string(l.y2));
  for (const GraphText& t : picture.texts) items.push_back(t.text + "@" + std::to_string(t.x) + "," + std::to_string(t.y));
  return items;
}

std::vector<std::string> PictureOf(const WXPowderPatternGraph& graph) {
  const wxSize size = graph.GetClientSize();
  // The other overload calls Draw and so takes a model it may change, while GetModel gives a const
  // one; hence the cast. The window's client size is used so that the picture has the layout of
  // the real window.
  return PictureOf(const_cast<PowderPatternGraphModel&>(graph.GetModel()), size.x, size.y);
}

// A pattern with a phase, its panel and its open graph, and a model fed
// the graph's first data.
struct OpenedGraph {
  // The members below are initialised in the order they are declared, and this body runs last, so
  // the reference is fed once the graph is open. Destruction goes the other way round: the window
  // goes before the pattern, and the pattern before the crystal it was built on. Keep that order
  // when adding members.
  OpenedGraph() { FeedLikeTheEditor(reference, *pattern); }
  std::unique_ptr<Crystal> crystal = SmallCrystal("Small");
  std::unique_ptr<PowderPattern> pattern = PatternOnCrystal(*crystal, "Graph pattern", 600);
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  WXPowderPatternGraph& graph = OpenGraph(panel);
  // Stays comparable with the graph only while a test gives it the same data and the same input,
  // in the same order, as the graph receives.
  PowderPatternGraphModel reference;
};

// Runs the event loop for a while: with a worker posting all along it is
// never idle, so PumpEvents would not return soon.
void PumpFor(std::chrono::milliseconds span) {
  // A steady clock keeps the span right even if the system time is changed meanwhile. The span is
  // a minimum, since the last pass may run a little past it.
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // deletes the frames closed meanwhile
    // Gives up the processor for a moment, so that the worker gets on and this loop does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

} // namespace

// Graph and reference received the same first data by separate ways, the editor and
// FeedLikeTheEditor. With 600 points the whole pattern means points 0 to 599.
TEST_F(PowderPatternGraphTest, TheFirstDataShowTheWholePatternAsTheModelFedTheEditorsDataDoes) {
  OpenedGraph opened;
  WXPowderPatternGraph& graph = opened.graph;
  PowderPatternGraphModel& reference = opened.reference;
  ExpectSameView(reference.View(), graph.GetModel().View(), "first data");
  EXPECT_EQ(0, graph.GetModel().View().firstPoint);
  EXPECT_EQ(599, graph.GetModel().View().lastPoint);
  const wxSize size = graph.GetClientSize();
  EXPECT_EQ(PictureOf(reference, size.x, size.y), PictureOf(graph)) << "the graph paints the model's picture";
}

// Each step is applied once to the graph as a window event and once to the reference as a direct
// call, and the views are compared after each. Every step starts from the view the one before left
// behind, so a difference is reported at the step that caused it.
TEST_F(PowderPatternGraphTest, WheelKeysDoubleClickAndADragGiveTheViewOfTheModelAndAreTraced) {
  OpenedGraph opened;
  auto& pattern = opened.pattern;
  WXPowderPatternGraph& graph = opened.graph;
  PowderPatternGraphModel& reference = opened.reference;
  const wxSize size = graph.GetClientSize();
  ASSERT_GT(size.x, 150);
  ASSERT_GT(size.y, 150);
  // The model's mouse handling takes the conversion from 2theta to a point index as a function.
  // This one asks the live pattern.
  const auto lookup = [&](float t) { return pattern->Get2ThetaCorrPointIndex(t); };
  // Returns a function that sends the key when the step is run, not now. The codes are captured by
  // value because that function outlives this call. Arrow keys pass WXK_NONE as their character,
  // having none.
  const auto key = [&](int code, int unicode) {
    return [&graph, code, unicode]() {
      wxKeyEvent event(wxEVT_CHAR);
      event.m_keyCode = code;
      event.m_uniChar = unicode;
      Send(graph, event);
    };
  };
  // With a delta of 120, a rotation of 120 is one notch forward and 60 is half a notch. The step
  // "half a notch twice" sends 60 two times to the graph but a single 120 to the model, so it
  // passes only if partial rotations add up to a full notch.
  const auto wheel = [&graph](int rotation) {
    return [&graph, rotation]() {
      wxMouseEvent event(wxEVT_MOUSEWHEEL);
      event.m_wheelRotation = rotation;
      event.m_wheelDelta = 120;
      Send(graph, event);
    };
  };
  // Two opposite corners of the drag, in client pixels. In a window of 800 by 500 it would run
  // from (120, 60) to (760, 430).
  const int x1 = 120, y1 = 60, x2 = size.x - 40, y2 = size.y - 70;
  using Kind = GraphMouseEvent::Kind;
  struct Step {
    const char* name;
    std::function<void()> onGraph;
    std::function<void()> onModel;
  };
  // The order of the entries matters twice: each step builds on the previous view, and the checks
  // after the loop pick views by their place in this table.
  const Step steps[] = {
      {"+", key('+', '+'), [&]() { reference.HandleKey('+'); }},
      {"wheel forward", wheel(120), [&]() { reference.HandleWheel(120, 120); }},
      {"wheel back", wheel(-120), [&]() { reference.HandleWheel(-120, 120); }},
      {"half a notch twice", [&]() { wheel(60)(); wheel(60)(); }, [&]() { reference.HandleWheel(120, 120); }},
      {"-", key('-', '-'), [&]() { reference.HandleKey('-'); }},
      {"+ again", key('+', '+'), [&]() { reference.HandleKey('+'); }},
      {"right arrow", key(WXK_RIGHT, WXK_NONE), [&]() { reference.HandleKey(PowderPatternGraphModel::kKeyRight); }},
      {"left arrow", key(WXK_LEFT, WXK_NONE), [&]() { reference.HandleKey(PowderPatternGraphModel::kKeyLeft); }},
      {"*", key('*', '*'), [&]() { reference.HandleKey('*'); }},
      {"up arrow", key(WXK_UP, WXK_NONE), [&]() { reference.HandleKey(PowderPatternGraphModel::kKeyUp); }},
      {"/", key('/', '/'), [&]() { reference.HandleKey('/'); }},
      {"down arrow", key(WXK_DOWN, WXK_NONE), [&]() { reference.HandleKey(PowderPatternGraphModel::kKeyDown); }},
      {"double click",
       [&]() { SendMouse(graph, wxEVT_LEFT_DCLICK, x1, y1, false); },
       [&]() { reference.HandleMouse(ModelMouse(Kind::LeftDoubleClick, x1, y1, false), size.x, size.y, lookup); }},
      {"left drag",
       [&]() {
         // A drag as the window system reports it: press, a motion still at the start, a motion to
         // the far corner, then the release, by which time the button is no longer down.
         SendMouse(graph, wxEVT_LEFT_DOWN, x1, y1, true);
         SendMouse(graph, wxEVT_MOTION, x1, y1, true);
         SendMouse(graph, wxEVT_MOTION, x2, y2, true);
         SendMouse(graph, wxEVT_LEFT_UP, x2, y2, false);
       },
       [&]() {
         reference.HandleMouse(ModelMouse(Kind::LeftDown, x1, y1, true), size.x, size.y, lookup);
         reference.HandleMouse(ModelMouse(Kind::Motion, x1, y1, true), size.x, size.y, lookup);
         reference.HandleMouse(ModelMouse(Kind::Motion, x2, y2, true), size.x, size.y, lookup);
         reference.HandleMouse(ModelMouse(Kind::LeftUp, x2, y2, false), size.x, size.y, lookup);
       }},
  };
  std::vector<PowderGraphView> seen;
  for (const Step& step : steps) {
    const std::string trace = StdoutOf(step.onGraph);
    // Only the call matters here; capturing the output keeps the model's own text, if it writes
    // any, out of the test log.
    StdoutOf(step.onModel);
    ExpectSameView(reference.View(), graph.GetModel().View(), step.name);
    // DescribeView is asked after the step, so the trace must hold the view the step led to, not
    // the one it started from.
    EXPECT_NE(std::string::npos, trace.find("graph: " + graph.DescribeView())) << step.name << "\n" << trace;
    seen.push_back(graph.GetModel().View());
  }
  // The steps did move the view: "+" narrows it, the double click shows everything, the drag zooms.
  EXPECT_LT(seen[0].lastPoint - seen[0].firstPoint, 599);
  // Index 12 is the double click and 13 the drag, counting the table from 0. A step inserted
  // before them shifts both numbers.
  EXPECT_EQ(0, seen[12].firstPoint);
  EXPECT_EQ(599, seen[12].lastPoint);
  // The drag started from the whole pattern, so a zoom must leave a span below 599 points, and its
  // upper edge lies below the old top of the view.
  EXPECT_LT(seen[13].lastPoint - seen[13].firstPoint, 599);
  EXPECT_LT(seen[13].intensityMax, seen[12].intensityMax);
}

TEST_F(PowderPatternGraphTest, APointerMovementShowsTwoThetaIntensityAndPointInTheFramesStatusBar) {
  OpenedGraph opened;
  auto& pattern = opened.pattern;
  WXPowderPatternGraph& graph = opened.graph;
  PowderPatternGraphModel& reference = opened.reference;
  const wxSize size = graph.GetClientSize();
  // The button is up, so this is pointing and not a drag.
  const std::string trace = StdoutOf([&]() { SendMouse(graph, wxEVT_MOTION, 200, 100, false); });
  const GraphMouseResponse expected = reference.HandleMouse(
      ModelMouse(GraphMouseEvent::Kind::Motion, 200, 100, false), size.x, size.y,
      [&](float t) { return pattern->Get2ThetaCorrPointIndex(t); });
  // Without this check two empty texts would compare equal and the test would prove nothing.
  ASSERT_FALSE(expected.statusText.empty());
  EXPECT_EQ(expected.statusText, FromWx(graph.GetFrame().GetStatusBar()->GetStatusText(0)));
  EXPECT_NE(std::string::npos, trace.find("status: " + expected.statusText)) << trace;
}

// A frame the user made narrow widens for the pointer's text, and again for
// each text longer than those before it (a larger intensity has more
// figures); a shorter text later leaves it as wide as it has become.
TEST_F(PowderPatternGraphTest, TheFrameWidensForEachStatusTextLongerThanTheOnesBefore) {
  // Built by hand instead of with OpenedGraph, because the huge intensity has to be in the pattern
  // before the graph takes its first data.
  std::unique_ptr<Crystal> crystal = SmallCrystal("Small");
  std::unique_ptr<PowderPattern> pattern = PatternOnCrystal(*crystal, "Graph pattern", 600);
  ZynVector<float> observed = pattern->GetPowderPatternObs();
  observed(300) = 1e20f;  // the top of the view: intensities of up to 21 figures under the pointer
  pattern->SetPowderPatternObs(observed);
  TestWindow window;
  WXPowderPatternGraph& graph = OpenGraph(PanelOf(*pattern, window));
  wxFrame& frame = graph.GetFrame();
  frame.SetSize(wxSize(300, frame.GetSize().y));
  // The window system may apply the new size later, so the test waits for it. The ASSERT after it
  // is needed because the wait can also end by running out of time.
  PumpUntil([&frame]() { return frame.GetSize().x == 300; }, 5);
  ASSERT_EQ(300, frame.GetSize().x);

  const wxSize client = graph.GetClientSize();
  struct Pointer {
    const char* where;
    int y;
    bool longer;  // than every text before
  };
  // Intensity grows upwards, so a pointer low in the window gives few figures and one near the top
  // gives many. The third entry repeats the first position, which makes its text shorter than the
  // longest so far.
  const Pointer pointers[] = {
      {"at the bottom of the view", client.y - 50, true},
      {"at the top of the view", 51, true},
      {"at the bottom again", client.y - 50, false},
  };
  // Starts at 0, so the first text counts as longer than all before it as long as it is not empty.
  std::size_t longest = 0;
  int width = frame.GetSize().x;
  for (const Pointer& pointer : pointers) {
    SendMouse(graph, wxEVT_MOTION, client.x / 2, pointer.y, false);
    const std::string text = FromWx(frame.GetStatusBar()->GetStatusText(0));
    // Checks the premise of the step before its result: if the text were not longer or shorter as
    // planned, the width checks below would mean nothing.
    ASSERT_EQ(pointer.longer, text.size() > longest) << pointer.where << ": " << text;
    longest = std::max(longest, text.size());
    // The window system gives the frame its new width when it gets to it.
    PumpUntil([&frame]() { return StatusTextFault(frame).empty(); }, 5);
    EXPECT_EQ("", StatusTextFault(frame)) << pointer.where << ": " << text;
    if (pointer.longer) EXPECT_GT(frame.GetSize().x, width) << pointer.where << ": " << text;
    else EXPECT_EQ(width, frame.GetSize().x) << pointer.where << ": " << text;
    // The next pointer is measured against this width, so a frame that shrank for a shorter text
    // would be noticed.
    width = frame.GetSize().x;
  }
}

TEST_F(PowderPatternGraphTest, TheLabelsItemHidesAndShowsTheLabelsAndSaysWhatItWillDoNext) {
  OpenedGraph opened;
  WXPowderPatternGraph& graph = opened.graph;
  wxMenu& popup = graph.GetPopupMenu();
  EXPECT_EQ("&Update", FromWx(popup.GetLabel(WXPowderPatternGraph::UpdateItemId())));
  EXPECT_EQ("&Hide Labels", FromWx(popup.GetLabel(WXPowderPatternGraph::LabelsItemId())));
  // Each pair holds the state after one click and the text the item then carries, which names the
  // next action. The labels start out shown, so three clicks give off, on, off.
  const std::pair<bool, const char*> expected[] = {{false, "Show Labels"}, {true, "Hide Labels"}, {false, "Show Labels"}};
  for (const auto& [shown, text] : expected) {
    wxCommandEvent chosen(wxEVT_MENU, WXPowderPatternGraph::LabelsItemId());
    const std::string trace = StdoutOf([&]() { Send(graph, chosen); });
    EXPECT_EQ(shown, graph.GetModel().ShowsLabels());
    EXPECT_EQ(text, FromWx(popup.GetLabel(WXPowderPatternGraph::LabelsItemId())));
    EXPECT_NE(std::string::npos, trace.find(std::string("labels=") + (shown ? "on" : "off"))) << trace;
  }
}

TEST_F(PowderPatternGraphTest, UpdateFeedsTheGraphTheCurrentPatternButIsRefusedDuringAnOptimisation) {
  OpenedGraph opened;
  auto& pattern = opened.pattern;
  WXPowderPatternGraph& graph = opened.graph;
  PowderPatternGraphModel& reference = opened.reference;  // fed the same data in the same order
  auto changed = PatternOnCrystal(*opened.crystal, "Graph pattern", 600, 40);
  // Kept as the yardstick for the whole test: the picture must still equal it after the pattern
  // changed and after the refused update, and must differ from it at the end.
  const std::vector<std::string> first = PictureOf(graph);
  {
    Quiet quiet;
    pattern->SetPowderPatternObs(changed->GetPowderPatternObs());  // same grid, other intensities
  }
  EXPECT_EQ(first, PictureOf(graph)) << "nothing is shown before an update";

  {
    Quiet quiet;
    pattern->EnterOptimization();
  }
  // The answer has to be waiting before the menu event is sent, since the refusal brings up a
  // message box while that event is being handled.
  ScriptAnswers({"ok"});
  wxCommandEvent update(wxEVT_MENU, WXPowderPatternGraph::UpdateItemId());
  const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { Send(graph, update); }));
  ASSERT_EQ(1u, boxes.size());
  // A find result of 0 means that the message begins with this text, not merely that it contains
  // it.
  EXPECT_EQ(0u, boxes[0].find("Whooops: ")) << boxes[0];
  EXPECT_EQ(first, PictureOf(graph));
  pattern->LeaveOptimization();  // ends with a display update
  // Handles what leaving the optimisation queued, so that the second "&Update" is sent to a graph
  // at rest.
  PumpEvents();

  wxCommandEvent again(wxEVT_MENU, WXPowderPatternGraph::UpdateItemId());
  StdoutOf([&]() { Send(graph, again); });
  FeedLikeTheEditor(reference, *pattern);
  const wxSize size = graph.GetClientSize();
  EXPECT_EQ(PictureOf(reference, size.x, size.y), PictureOf(graph));
  // Shows that the new intensities really give another picture; otherwise the comparison before it
  // could pass without any update.
  EXPECT_NE(first, PictureOf(graph));
}

// Between runs an edit committed anywhere (the pattern's own corrections, a
// position of the crystal's atoms in a field of its own) refreshes the open
// graph and the agreement factors at once, as "&Update" would.
TEST_F(PowderPatternGraphTest, AnEditCommittedOutsideARunRefreshesTheGraphAndTheStatistics) {
  OpenedGraph opened;
  PowderPattern& pattern = *opened.pattern;
  WXPowderPatternGraph& graph = opened.graph;
  RefinablePar* x = opened.crystal->GetScatterer(0).GetPar("x");
  ASSERT_NE(nullptr, x);
  // The parent window owns the field and deletes it with its other children, so the test must not
  // delete it.
  auto* xField = new WXFieldRefPar(opened.window, "x", x);
  // Two ways into the same refresh: a field of the pattern's own panel, and a separate field bound
  // to an atom's parameter, which the pattern's panel does not contain.
  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"2theta zero", [&]() { TypeAndEnter(opened.panel, "2theta zero:", "-0.06"); }},
      {"an atom's x", [&]() {
         TypeInto(*xField, "0.37");
         PressEnter(*xField);
       }},
  };
  for (const auto& edit : edits) {
    // Taken anew for each edit, so the second edit must change the picture and Chi^2 relative to
    // the state after the first.
    const std::vector<std::string> before = PictureOf(graph);
    const std::string chi2Before = Shown(opened.panel, "Chi^2");
    edit.edit();
    PumpEvents();
    FeedLikeTheEditor(opened.reference, pattern);  // the same data in the same order: the same view
    const wxSize size = graph.GetClientSize();
    EXPECT_EQ(PictureOf(opened.reference, size.x, size.y), PictureOf(graph))
        << edit.what << ": the graph shows the pattern now";
    EXPECT_NE(before, PictureOf(graph)) << edit.what;
    EXPECT_NE(chi2Before, Shown(opened.panel, "Chi^2")) << edit.what;
    // The shown text is rounded, so the tolerance is relative with a small fixed part for values
    // near zero. For a Chi^2 of 2000 it comes to 0.002001.
    EXPECT_NEAR(pattern.GetChi2(), ParseLeadingDouble(Shown(opened.panel, "Chi^2")), 1e-6 * pattern.GetChi2() + 1e-6)
        << edit.what;
  }
}

// "Simulation mode" replaces the points: an open graph shows the new ones.
TEST_F(PowderPatternGraphTest, AfterASimulationAnOpenGraphShowsTheNewPoints) {
  OpenedGraph opened;
  ASSERT_EQ(600, opened.graph.GetModel().PointCount());
  // One answer for each dialog, used in the order given: two confirmations, then the number 300
  // typed as text.
  ScriptAnswers({"ok", "ok", "text 300"});
  StdoutOf([&]() { ChooseMenuItem(opened.panel, "Simulation mode (no obs. spectrum)"); });
  PumpEvents();
  EXPECT_EQ(300, opened.graph.GetModel().PointCount());
  EXPECT_EQ(0, opened.graph.GetModel().View().firstPoint);
  EXPECT_EQ(299, opened.graph.GetModel().View().lastPoint) << "the view of the new grid";
}

// Beyond the maximum sin(theta)/lambda nothing is calculated: the red curve
// stops at the last point used, instead of dropping to a calculated zero.
TEST_F(PowderPatternGraphTest, TheCalculatedCurveStopsWhereTheCalculationStops) {
  OpenedGraph opened;
  TypeAndEnter(opened.panel, "Max Sin(theta)/lambda:", "0.15");
  PumpEvents();
  const long used = static_cast<long>(opened.pattern->GetNbPointUsed());
  // The limit must fall well inside the pattern, more than 10 points from either end. Otherwise a
  // curve that ignored it could hardly be told from one that stops.
  ASSERT_GT(used, 10);
  ASSERT_LT(used, 600 - 10);
  const PowderPatternGraphModel& model = opened.graph.GetModel();
  EXPECT_EQ(used, model.CalculatedPointCount());
  const TextMeasure measure = [](const std::string& text) { return TextExtent{6 * int(text.size()), 10}; };
  GraphPicture picture;
  const wxSize size = opened.graph.GetClientSize();
  ASSERT_TRUE(const_cast<PowderPatternGraphModel&>(model).Draw(size.x, size.y, measure, picture));
  const PowderGraphView view = model.View();
  long red = 0, cyan = 0;
  for (const GraphLine& line : picture.lines) {
    if (line.pen == GraphPen::Red) {
      ++red;
      // No red line may end to the right of the last point used, which a drop to zero after it
      // would do.
      EXPECT_LE(line.x2, view.PointToScreenX(used - 1));
    }
    cyan += line.pen == GraphPen::Cyan;
  }
  // A curve through n points has n - 1 lines: 600 observed points give 599 cyan ones, and the
  // points used give one red line fewer than their number. This holds because the view still shows
  // the whole pattern.
  EXPECT_EQ(used - 1, red);
  EXPECT_EQ(599, cyan);
}

TEST_F(PowderPatternGraphTest, ThePaintedGraphHasACyanObservedAndARedCalculatedCurveOnWhite) {
  OpenedGraph opened;
  WXPowderPatternGraph& graph = opened.graph;
  const wxSize size = graph.GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  {
    // The inner block ends the life of the device context before the bitmap is converted, as a
    // bitmap must not be read while a wxMemoryDC still has it selected.
    wxMemoryDC dc(bitmap);
    ASSERT_TRUE(graph.Paint(dc));
  }
  const wxImage image = bitmap.ConvertToImage();
  long cyan = 0, red = 0, white = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
      // Only the exact colours are counted, so a pixel blended with its neighbours adds to none of
      // the three sums.
      cyan += r == 0 && g == 255 && b == 255;
      red += r == 255 && g == 0 && b == 0;
      white += r == 255 && g == 255 && b == 255;
    }
  const long pixels = long(size.x) * size.y;
  // A curve that crosses the window colours about one pixel or more in each column. Asking for
  // half the width leaves room for margins and for places where one curve covers the other.
  EXPECT_GT(cyan, size.x / 2) << "the observed curve crosses the window";
  EXPECT_GT(red, size.x / 2) << "so does the calculated one";
  EXPECT_GT(white, pixels / 2);
}

TEST_F(PowderPatternGraphTest, DataHandedOverByAWorkerWhileTheGuiIsBusyCostOneRedrawAndTheNewestIsShown) {
  OpenedGraph opened;
  auto& pattern = opened.pattern;
  WXPowderPatternGraph& graph = opened.graph;
  PowderPatternGraphModel& reference = opened.reference;
  const std::vector<std::string> before = PictureOf(graph);
  // The dispatcher's counter runs on across uses, so the test compares with its value from before
  // the hand-overs.
  const long notices = GuiDispatcher::Instance().QueuedNoticeCount();
  const long count = pattern->GetPowderPatternObs().Size();
  // Makes data that tell the hand-overs apart: point 7 holds 3 in the first one and 102 in the
  // hundredth.
  const auto observed = [count](int k) {
    ZynVector<float> v(count);
    for (long i = 0; i < count; ++i) v(i) = float(k) + float(i % 5);
    return v;
  };
  ZynVector<float> zero(count);
  zero = 0.f;
  std::thread worker([&]() {
    for (int k = 1; k <= 100; ++k)
      graph.SetPattern(observed(k), zero, pattern->Get2ThetaMin(), pattern->Get2ThetaStep(), zero);
  });
  // The GUI thread waits here without pumping events, which is what makes it busy: the redraw
  // notice stays queued until PumpEvents below.
  worker.join();
  EXPECT_EQ(notices + 1, GuiDispatcher::Instance().QueuedNoticeCount()) << "one redraw notice for a hundred hand-overs";
  EXPECT_EQ(before, PictureOf(graph)) << "the worker changed nothing the GUI shows";
  PumpEvents();
  // The reference gets only the hundredth data set, so equal pictures mean that the 99 before it
  // left no mark on the view.
  reference.SetPattern(observed(100), zero, pattern->Get2ThetaMin(), pattern->Get2ThetaStep(), zero,
                       pattern->Get2ThetaRangeClock(), CollectReflectionLabels(*pattern));
  const wxSize size = graph.GetClientSize();
  EXPECT_EQ(PictureOf(reference, size.x, size.y), PictureOf(graph));
}

TEST_F(PowderPatternGraphTest, ClosingAndReopeningTheGraphTwentyTimesWhileAWorkerFeedsItIsSafe) {
  auto crystal = SmallCrystal("Small");
  // A short pattern (few reflections): the worker updates it often, also in a sanitizer build.
  const long points = 150;
  auto pattern = PatternOnCrystal(*crystal, "Graph pattern", points);
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  Scatterer& atom = crystal->GetScatterer(0);
  // These three are shared between the threads, hence atomic: the test sets stop, and the worker
  // sets started and counts the updates.
  std::atomic<bool> stop{false};
  std::atomic<long> updates{0};
  std::atomic<bool> started{false};
  std::thread worker([&]() {
    Quiet quiet;
    pattern->EnterOptimization();
    started = true;
    for (long k = 0; !stop; ++k) {
      // Moves the atom through 0.1 to 0.199 in steps of 0.001 and begins again, so that
      // consecutive updates never carry the same structure.
      atom.SetX(0.1f + 0.001f * float(k % 100));
      pattern->UpdateDisplay();
      ++updates;
      // Some thousand new best configurations a second: far more than a run
      // finds, yet time for the GUI thread to see its event queue empty.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    pattern->LeaveOptimization();
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int round = 0; round < 20; ++round) {
    ChooseMenuItem(panel, "Show Graph");
    WXPowderPatternGraph* graph = panel.GetGraph();
    ASSERT_NE(nullptr, graph) << round;
    // Until the worker's data reached this graph (or a second has passed).
    const auto until = std::chrono::steady_clock::now() + ScaledWait(2);
    // The graph's model changes only when the GUI thread handles events, so the wait has to pump
    // them; a plain sleep would see 0 points until the time ran out.
    while (graph->GetModel().PointCount() == 0 && std::chrono::steady_clock::now() < until)
      PumpFor(std::chrono::milliseconds(5));
    EXPECT_EQ(points, graph->GetModel().PointCount()) << round;
    // A forced close cannot be vetoed. The frame is destroyed later, in idle time, so events are
    // pumped before the panel is asked whether it has let go of the graph.
    graph->GetFrame().Close(true);
    PumpFor(std::chrono::milliseconds(20));
    ASSERT_EQ(nullptr, panel.GetGraph()) << round;
  }
  // Read before the worker is told to stop, so that only updates made during the twenty rounds
  // count.
  const long fed = updates;
  stop = true;
  worker.join();
  // PumpEvents can return now, since nobody posts any more. It also handles what the worker left
  // queued, before the panel's state is checked.
  PumpEvents();
  EXPECT_GT(fed, 20) << "the worker ran all along";
  EXPECT_TRUE(panel.IsEnabled());
}
