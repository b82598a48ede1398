/*
 * Keeps a page's scroll bars matched to its one panel: Layout and FollowHeldWidgets both end in
 * FitScrollBars, which resets them only when the panel's size has changed.
 */
#include "gui/main/WXZynScrolledWindow.h"

#include "gui/WXZynObj.h"

namespace Marvane {

WXZynScrolledWindow::WXZynScrolledWindow(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL) {}

bool WXZynScrolledWindow::Layout() {
  if (mChild == nullptr) return true;
  // Any layout of any panel on the page brings the view back to the top.
  Scroll(0, 0);
  FitScrollBars(true);
  return true;
}

void WXZynScrolledWindow::FollowHeldWidgets() {
  if (mChild != nullptr) FitScrollBars(false);
}

void WXZynScrolledWindow::FitScrollBars(bool toOrigin) {
  const wxSize size = mChild->GetSize();
  if (size.x != mChildWidth || size.y != mChildHeight) {
    int x = 0, y = 0;
    if (!toOrigin) GetViewStart(&x, &y);
    // A panel 410 pixels wide gets 410 / 40 + 1 = 11 units; the extra one covers the remainder.
    SetScrollbars(kPixelsPerScrollUnit, kPixelsPerScrollUnit, size.x / kPixelsPerScrollUnit + 1,
                  size.y / kPixelsPerScrollUnit + 1, x, y);
  }
  mChildWidth = size.x;
  mChildHeight = size.y;
}

} // namespace Marvane
