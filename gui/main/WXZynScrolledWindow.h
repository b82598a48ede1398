// A page of the main window's notebook: a scrolled window that shows one
// registry panel. Every layout of the panel ends here (WXZynObj::Layout
// travels up to its parent), and the page then scrolls back to its top-left
// corner and, when the panel's size changed, fits its scroll bars to it:
// 40 pixels a unit, size / 40 + 1 units each way.
#pragma once

#include <wx/scrolwin.h>

namespace Marvane {

class WXZynObj;

class WXZynScrolledWindow : public wxScrolledWindow {
public:
  static constexpr int kPixelsPerScrollUnit = 40;

  explicit WXZynScrolledWindow(wxWindow* parent);

  // The panel shown on the page (not owned: it is a child window).
  void SetChild(WXZynObj* child) { mChild = child; }
  WXZynObj* GetChild() const { return mChild; }
  bool Layout() override;

private:
  WXZynObj* mChild = nullptr;
  int mChildWidth = -1;   // at the last Layout
  int mChildHeight = -1;
};

} // namespace Marvane
