// A page of the main window's notebook: a scrolled window that shows one
// registry panel. Every layout of the panel ends here (WXZynObj::Layout
// travels up to its parent), and the page then scrolls back to its top-left
// corner and, when the panel's size changed, fits its scroll bars to it:
// 40 pixels a unit, size / 40 + 1 units each way. When a widget on the page
// only grew or shrank (a longer value shown), the scroll bars follow and the
// view stays where the user left it.
#pragma once

#include <wx/scrolwin.h>

#include "gui/WXZynObjBasic.h"

namespace Marvane {

class WXZynObj;

class WXZynScrolledWindow : public wxScrolledWindow, public WidgetHolder {
public:
  static constexpr int kPixelsPerScrollUnit = 40;

  explicit WXZynScrolledWindow(wxWindow* parent);

  // The panel shown on the page (not owned: it is a child window).
  void SetChild(WXZynObj* child) { mChild = child; }
  WXZynObj* GetChild() const { return mChild; }
  bool Layout() override;
  // The scroll bars fitted to the panel's size, the view kept.
  void FollowHeldWidgets() override;

private:
  void FitScrollBars(bool toOrigin);

  WXZynObj* mChild = nullptr;
  int mChildWidth = -1;   // at the last Layout
  int mChildHeight = -1;
};

} // namespace Marvane
