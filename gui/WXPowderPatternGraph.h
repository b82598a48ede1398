// The live plot of a powder pattern: one drawing window in a frame of its
// own, opened by the pattern editor's "Show Graph".
//
// The window only paints and forwards its events: the data, the view and
// what every mouse, wheel and key event does live in the toolkit-free model
// (view/PowderPatternGraphModel.h). The status bar of the frame shows 2theta,
// intensity and point index under the pointer; the right button opens a
// pop-up with "&Update" and "&Hide Labels" ("Show Labels" once hidden).
//
// Data from any thread. The editor hands new data over with SetPattern, also
// from the optimisation thread, which must never wait for a paint: the data
// are put into a delivery box (the newest replaces one not shown yet) and
// one redraw notice is posted to the GUI thread, where the box is emptied
// into the model and the window repainted. Many updates between two paints
// thus cost one paint. The editor holds its graph lock while it hands data
// over, and the graph's destructor tells the editor (under the same lock)
// before anything is freed, so no hand-over reaches a destroyed graph.
#pragma once

#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "view/PowderPatternGraphModel.h"

namespace Marvane {

class WXPowderPattern;

class WXPowderPatternGraph : public wxWindow {
public:
  WXPowderPatternGraph(wxFrame* frame, WXPowderPattern* owner);
  // Tells the owner first (it stops handing data over), then goes.
  ~WXPowderPatternGraph() override;

  // Any thread: new data (2theta in radians): observed and sigma per point,
  // and the calculated values of the first calculatedCount points, those
  // calculated (the graph draws no calculated curve beyond them). The data
  // are copied once, here. Never waits for a paint.
  void SetPattern(const ZynVector<float>& observed, const ZynVector<float>& calculated, long calculatedCount,
                  float firstTwoTheta, float twoThetaStep, const ZynVector<float>& sigma);
  // The same with every value of calculated.
  void SetPattern(const ZynVector<float>& observed, const ZynVector<float>& calculated, float firstTwoTheta,
                  float twoThetaStep, const ZynVector<float>& sigma) {
    SetPattern(observed, calculated, calculated.Size(), firstTwoTheta, twoThetaStep, sigma);
  }
  // GUI thread: moves the newest delivered data into the model and repaints.
  void ShowDeliveredData();

  const PowderPatternGraphModel& GetModel() const { return mModel; }
  wxMenu& GetPopupMenu() const { return *mPopupMenu; }
  wxFrame& GetFrame() const { return *mFrame; }
  // "first=.. last=.. 2theta=..->.. I=..->.. labels=on|off": the view, as traced.
  std::string DescribeView() const;

  // Paints the model's picture of the window's client size on dc (the paint
  // handler's, or a bitmap's in tests); false when the model was busy.
  bool Paint(wxDC& dc);

  static int UpdateItemId();
  static int LabelsItemId();

  // The event handlers (GUI thread).
  void OnPaint(wxPaintEvent& event);
  void OnMouseEvent(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnMenuUpdate(wxCommandEvent& event);
  void OnMenuToggleLabels(wxCommandEvent& event);

private:
  struct Delivery;
  // After an input that may have changed the view: repaint and trace it.
  void ViewChanged();

  WXPowderPattern* mOwner;
  wxFrame* mFrame;
  PowderPatternGraphModel mModel;
  wxMenu* mPopupMenu;
  // Partial wheel turns (smooth scrolling) add up to whole notches.
  int mWheelRotation = 0;
  // The length of the longest status text the frame was grown for.
  std::size_t mLongestStatusText = 0;

  std::mutex mDeliveryLock;
  std::unique_ptr<Delivery> mDelivery;  // the newest data not shown yet
  std::atomic<bool> mRedrawPosted{false};
};

} // namespace Marvane
