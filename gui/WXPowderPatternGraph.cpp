/*
 * Brings pattern data and user input to the plot model and paints the picture the model returns.
 * Data enter through SetPattern, wait in mDelivery under mDeliveryLock and reach the model in
 * ShowDeliveredData on the GUI thread, with mRedrawPosted merging the notices of a burst. The
 * mouse, wheel and key handlers translate toolkit events into model calls and ask for a repaint
 * through ViewChanged. The pop-up's update command takes the longer way through the owning editor,
 * which hands its data back to the graph.
 */
#include "gui/WXPowderPatternGraph.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <utility>

#include "diffraction/PowderPattern.h"
#include "gui/DiffractionEditors.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXPowderPattern.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

const UniqueWindowId gUpdateItemId;
const UniqueWindowId gLabelsItemId;

using Kind = GraphMouseEvent::Kind;

// The model's kind of a toolkit mouse event.
Kind KindOf(const wxMouseEvent& event) {
  // The toolkit's event types are variables set at run time, not constants, so a switch cannot be
  // used. Of the twelve types the constructor binds, eleven are tested here and the twelfth,
  // movement, is the fallback.
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) return Kind::LeftDown;
  if (type == wxEVT_LEFT_UP) return Kind::LeftUp;
  if (type == wxEVT_LEFT_DCLICK) return Kind::LeftDoubleClick;
  if (type == wxEVT_MIDDLE_DOWN) return Kind::MiddleDown;
  if (type == wxEVT_MIDDLE_UP) return Kind::MiddleUp;
  if (type == wxEVT_MIDDLE_DCLICK) return Kind::MiddleDoubleClick;
  if (type == wxEVT_RIGHT_DOWN) return Kind::RightDown;
  if (type == wxEVT_RIGHT_UP) return Kind::RightUp;
  if (type == wxEVT_RIGHT_DCLICK) return Kind::RightDoubleClick;
  if (type == wxEVT_ENTER_WINDOW) return Kind::EnterWindow;
  if (type == wxEVT_LEAVE_WINDOW) return Kind::LeaveWindow;
  return Kind::Motion;
}

const wxPen& PenOf(GraphPen pen) {
  switch (pen) {
  case GraphPen::LightGrey: return *wxLIGHT_GREY_PEN;
  case GraphPen::Black: return *wxBLACK_PEN;
  case GraphPen::Cyan: return *wxCYAN_PEN;
  case GraphPen::Red: return *wxRED_PEN;
  }
  return *wxBLACK_PEN;
}

} // namespace

// Data handed over by SetPattern, waiting for the GUI thread.
struct WXPowderPatternGraph::Delivery {
  ZynVector<float> observed;
  // May be shorter than observed: it holds the calculated points alone.
  ZynVector<float> calculated;
  ZynVector<float> sigma;
  float firstTwoTheta;
  float twoThetaStep;
  RefinableObjClock gridClock;  // the tick of the pattern's grid when the data were taken
  // Collected on the delivering thread, so that the labels belong to the same state of the pattern
  // as the curves.
  ReflectionLabelLists labels;
};

int WXPowderPatternGraph::UpdateItemId() { return gUpdateItemId; }
int WXPowderPatternGraph::LabelsItemId() { return gLabelsItemId; }

WXPowderPatternGraph::WXPowderPatternGraph(wxFrame* frame, WXPowderPattern* owner)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      mOwner(owner),
      mFrame(frame),
      mPopupMenu(new wxMenu(PowderPatternGraphModel::kPopupMenuTitle)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);  // the paint handler clears the window itself
  mPopupMenu->Append(gUpdateItemId, PowderPatternGraphModel::kUpdateItemText, "");
  mPopupMenu->Append(gLabelsItemId, PowderPatternGraphModel::kLabelsItemInitialText, "");

  Bind(wxEVT_PAINT, &WXPowderPatternGraph::OnPaint, this);
  const wxEventTypeTag<wxMouseEvent> mouseEvents[] = {
      wxEVT_LEFT_DOWN,     wxEVT_LEFT_UP,    wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN,   wxEVT_MIDDLE_UP,
      wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,    wxEVT_RIGHT_DCLICK,  wxEVT_MOTION,
      wxEVT_ENTER_WINDOW,  wxEVT_LEAVE_WINDOW};
  for (const auto& type : mouseEvents) Bind(type, &WXPowderPatternGraph::OnMouseEvent, this);
  Bind(wxEVT_MOUSEWHEEL, &WXPowderPatternGraph::OnMouseWheel, this);
  Bind(wxEVT_KEY_DOWN, &WXPowderPatternGraph::OnKeyDown, this);
  Bind(wxEVT_CHAR, &WXPowderPatternGraph::OnChar, this);
  Bind(wxEVT_MENU, &WXPowderPatternGraph::OnMenuUpdate, this, gUpdateItemId);
  Bind(wxEVT_MENU, &WXPowderPatternGraph::OnMenuToggleLabels, this, gLabelsItemId);

  mOwner->UpdateFromObject();  // the owner does not know this graph yet: nothing is handed over
}

WXPowderPatternGraph::~WXPowderPatternGraph() {
  // Must come before anything is freed: until the owner has dropped its pointer, another thread
  // may still be inside SetPattern.
  mOwner->NotifyGraphDeleted(this);
  // The menu is popped up and never attached to a menu bar, so no window deletes it for us.
  delete mPopupMenu;
}

// ---------------------------------------------------------------- data

void WXPowderPatternGraph::SetPattern(const ZynVector<float>& observed, const ZynVector<float>& calculated,
                                      long calculatedCount, float firstTwoTheta, float twoThetaStep,
                                      const ZynVector<float>& sigma) {
  // The copies and labels are made before the lock is taken. The lock then covers little more than
  // a pointer move, and neither thread waits for the other's long work.
  auto delivery = std::make_unique<Delivery>();
  delivery->observed = observed;
  // Keeps the copy inside the source array: with 1000 values, a count of 1200 copies 1000 and a
  // count of -5 copies none.
  const long calculatedPoints = std::clamp(calculatedCount, 0L, calculated.Size());
  delivery->calculated.Resize(calculatedPoints);
  std::copy(calculated.Data(), calculated.Data() + calculatedPoints, delivery->calculated.Data());
  delivery->sigma = sigma;
  delivery->firstTwoTheta = firstTwoTheta;
  delivery->twoThetaStep = twoThetaStep;
  const PowderPattern& pattern = mOwner->GetPowderPattern();
  delivery->gridClock = pattern.Get2ThetaRangeClock();
  delivery->labels = CollectReflectionLabels(pattern);
  {
    std::lock_guard<std::mutex> lock(mDeliveryLock);
    mDelivery = std::move(delivery);  // replaces data not shown yet
  }
  if (IsGuiThread()) {
    ShowDeliveredData();
    return;
  }
  // One notice at a time: the data delivered until it is handled go with it.
  if (!mRedrawPosted.exchange(true)) {
    // The notice captures the editor and not this graph, which may be closed before the notice is
    // handled. Capturing mOwner directly would capture this.
    WXPowderPattern* owner = mOwner;
    GuiDispatcher::Instance().PostToWidget(*owner, [owner]() { owner->ShowGraphData(); });
  }
}

void WXPowderPatternGraph::ShowDeliveredData() {
  if (!CheckGuiThread("WXPowderPatternGraph::ShowDeliveredData")) return;
  // The flag must be cleared before the box is emptied. In the other order, data delivered between
  // the two steps would find the flag still set, post no notice and stay unseen until the next
  // delivery.
  mRedrawPosted = false;  // data delivered from now on need a notice of their own
  std::unique_ptr<Delivery> delivery;
  {
    std::lock_guard<std::mutex> lock(mDeliveryLock);
    delivery = std::move(mDelivery);
  }
  // The box is empty when an earlier call has already shown the data, for instance one made
  // directly on the GUI thread while a notice was waiting. The model then keeps what it has and
  // the window is just repainted.
  if (delivery != nullptr)
    mModel.SetPattern(delivery->observed, delivery->calculated, delivery->firstTwoTheta, delivery->twoThetaStep,
                      delivery->sigma, delivery->gridClock, std::move(delivery->labels));
  Refresh(false);
}

std::string WXPowderPatternGraph::DescribeView() const {
  const PowderGraphView v = mModel.View();
  return "first=" + FormatLong(v.firstPoint) + " last=" + FormatLong(v.lastPoint) + " 2theta=" +
         FormatFixed(v.twoThetaMin) + "->" + FormatFixed(v.twoThetaMax) + " I=" + FormatFixed(v.intensityMin) + "->" +
         FormatFixed(v.intensityMax) + " labels=" + (mModel.ShowsLabels() ? "on" : "off");
}

void WXPowderPatternGraph::ViewChanged() {
  Refresh(false);
  TraceGui("graph", DescribeView());
}

// ---------------------------------------------------------------- painting

void WXPowderPatternGraph::OnPaint(wxPaintEvent&) {
  // The paint dc has to be created even if nothing gets drawn: on some platforms it is what marks
  // the window as repainted, and without it paint events would keep coming.
  wxPaintDC dc(this);
  Paint(dc);
}

bool WXPowderPatternGraph::Paint(wxDC& dc) {
  const wxSize size = GetClientSize();
  // The model knows no toolkit, so it measures its texts through this callback, with the font of
  // the dc they will be drawn on.
  const TextMeasure measure = [&dc](const std::string& text) {
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(ToWx(text), &width, &height);
    return TextExtent{width, height};
  };
  GraphPicture picture;
  // Returns before the dc is cleared, so a busy model does not blank the picture.
  if (!mModel.Draw(size.x, size.y, measure, picture)) return false;  // busy: a redraw follows
  dc.DestroyClippingRegion();
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  for (const GraphLine& line : picture.lines) {
    dc.SetPen(PenOf(line.pen));
    dc.DrawLine(line.x1, line.y1, line.x2, line.y2);
  }
  dc.SetTextForeground(*wxBLACK);
  // Texts come after the lines so that labels lie on top of the curves.
  for (const GraphText& text : picture.texts) dc.DrawText(ToWx(text.text), text.x, text.y);
  return true;
}

// ---------------------------------------------------------------- input

void WXPowderPatternGraph::OnMouseEvent(wxMouseEvent& event) {
  GraphMouseEvent mouse{KindOf(event), event.GetX(), event.GetY(), event.LeftIsDown(), event.MiddleIsDown(),
                        event.RightIsDown()};
  if (mouse.kind == Kind::LeftDown || mouse.kind == Kind::RightDown) SetFocus();  // keys come here after a click
  const wxSize size = GetClientSize();
  const PowderPattern& pattern = mOwner->GetPowderPattern();
  // The model gets the conversion from 2theta to a point index as a callback, so the pattern
  // itself answers it when the event is handled.
  const GraphMouseResponse response =
      mModel.HandleMouse(mouse, size.x, size.y, [&pattern](float twoTheta) { return pattern.Get2ThetaCorrPointIndex(twoTheta); });
  if (!response.statusText.empty()) {
    SetStatusBarText(*mFrame, response.statusText, 0);
    // The frame is measured once per text longer than those before (a
    // pattern of larger figures than the frame was made for), not at every
    // movement of the pointer.
    if (response.statusText.size() > mLongestStatusText) {
      mLongestStatusText = response.statusText.size();
      GrowToShowStatusText(*mFrame, response.statusText);
    }
  }
  if (response.redraw) ViewChanged();
  // Comes last because PopupMenu does not return until the menu is closed; the status text and the
  // repaint request should not wait for that.
  if (response.showPopupMenu) PopupMenu(mPopupMenu, response.popupX, response.popupY);
  event.Skip();  // the toolkit's own handling (focus, capture) goes on
}

void WXPowderPatternGraph::OnMouseWheel(wxMouseEvent& event) {
  // A wheel that reports no notch size is taken to have 120 units per notch, which also keeps the
  // loop below from running forever on zero.
  const int notch = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
  mWheelRotation += event.GetWheelRotation();
  bool moved = false;
  // Whole notches are taken off one by one and the remainder is kept with its sign. With a notch
  // of 120, three turns of 50 add up to 150: one step, 30 left over. A single turn of -250 gives
  // two steps back and leaves -10.
  while (mWheelRotation >= notch || mWheelRotation <= -notch) {
    const int turn = mWheelRotation >= notch ? notch : -notch;
    mModel.HandleWheel(turn, notch);
    mWheelRotation -= turn;
    moved = true;
  }
  if (moved) ViewChanged();
}

void WXPowderPatternGraph::OnKeyDown(wxKeyEvent& event) {
  // The keypad's "+" and "-" give no character event of their own.
  switch (event.GetKeyCode()) {
  case WXK_NUMPAD_ADD: mModel.HandleKey('+'); break;
  case WXK_NUMPAD_SUBTRACT: mModel.HandleKey('-'); break;
  // Skipping is what lets the toolkit go on to produce the character event that OnChar handles.
  // Returning here avoids a repaint for a key not yet acted on.
  default: event.Skip(); return;  // the character event follows
  }
  ViewChanged();
}

void WXPowderPatternGraph::OnChar(wxKeyEvent& event) {
  // Keys without a character, such as the arrows, have WXK_NONE here and fall back to their key
  // code; the switch then replaces the arrows' codes with the model's own.
  int key = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
  switch (event.GetKeyCode()) {
  case WXK_LEFT: key = PowderPatternGraphModel::kKeyLeft; break;
  case WXK_RIGHT: key = PowderPatternGraphModel::kKeyRight; break;
  case WXK_UP: key = PowderPatternGraphModel::kKeyUp; break;
  case WXK_DOWN: key = PowderPatternGraphModel::kKeyDown; break;
  default: break;
  }
  mModel.HandleKey(key);
  ViewChanged();
}

void WXPowderPatternGraph::OnMenuUpdate(wxCommandEvent&) {
  // Tested before the general case, so that a pattern which is itself being optimised gets the
  // more exact message.
  if (mOwner->GetPowderPattern().IsInOptimization()) {
    ShowRefusal(this, "The powder pattern is being optimised: its graph follows the optimisation by itself.");
    return;
  }
  if (!MayComputeOnThisThread(mOwner->GetPowderPattern())) {
    ShowRefusal(this, "An optimization is running: the graph shows the pattern again once it has ended.");
    return;
  }
  mOwner->UpdateFromObject();
}

void WXPowderPatternGraph::OnMenuToggleLabels(wxCommandEvent&) {
  // The model flips its state and returns the caption the menu item should now carry, so the two
  // cannot drift apart.
  const std::string text = mModel.ToggleLabels();
  mPopupMenu->SetLabel(gLabelsItemId, ToWx(text));
  ViewChanged();
}

} // namespace Marvane
