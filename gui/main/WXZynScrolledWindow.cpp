#include "gui/main/WXZynScrolledWindow.h"

#include "gui/WXZynObj.h"

namespace Marvane {

WXZynScrolledWindow::WXZynScrolledWindow(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL) {}

bool WXZynScrolledWindow::Layout() {
  if (mChild == nullptr) return true;
  const wxSize size = mChild->GetSize();
  // Any layout of any panel on the page brings the view back to the top.
  Scroll(0, 0);
  if (size.x != mChildWidth || size.y != mChildHeight)
    SetScrollbars(kPixelsPerScrollUnit, kPixelsPerScrollUnit, size.x / kPixelsPerScrollUnit + 1,
                  size.y / kPixelsPerScrollUnit + 1, 0, 0);
  mChildWidth = size.x;
  mChildHeight = size.y;
  return true;
}

} // namespace Marvane
