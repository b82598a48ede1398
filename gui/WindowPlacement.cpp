#include "gui/WindowPlacement.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "gui/WxText.h"

namespace Marvane {
namespace {

constexpr int kCascadeStep = 30;  // pixels right and down per frame already there

// The frame's outer size for a client area of client.
wxSize OuterSizeFor(const wxTopLevelWindow& frame, const wxSize& client) {
  return client + (frame.GetSize() - frame.GetClientSize());
}

// The position nearest to wanted at which a frame of size lies inside area.
wxPoint InsideArea(const wxRect& area, const wxSize& size, const wxPoint& wanted) {
  const int x = std::max(area.GetLeft(), std::min(wanted.x, area.GetRight() + 1 - size.x));
  const int y = std::max(area.GetTop(), std::min(wanted.y, area.GetBottom() + 1 - size.y));
  return wxPoint(x, y);
}

bool AnotherFrameStandsAt(const wxTopLevelWindow& frame, const wxPoint& position) {
  for (const wxWindow* other : wxTopLevelWindows)
    if (other != &frame && other->IsShown() && other->GetPosition() == position) return true;
  return false;
}

// A shown frame other than frame and anchor that the rectangle would cover.
const wxWindow* FrameCovered(const wxTopLevelWindow& frame, const wxWindow& anchor, const wxRect& rect) {
  for (const wxWindow* other : wxTopLevelWindows)
    if (other != &frame && other != &anchor && other->IsShown() && other->GetScreenRect().Intersects(rect))
      return other;
  return nullptr;
}

} // namespace

wxRect WorkAreaOf(const wxWindow* window) {
  const int index = window != nullptr ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
  return display.GetClientArea();
}

wxSize LargestClientSize(const wxTopLevelWindow& frame) {
  const wxSize frameExtra = frame.GetSize() - frame.GetClientSize();
  const wxSize area = WorkAreaOf(&frame).GetSize();
  return wxSize(std::max(1, area.x - frameExtra.x), std::max(1, area.y - frameExtra.y));
}

void GrowClientToShow(wxTopLevelWindow& frame, const wxSize& wanted) {
  wxSize client = frame.GetClientSize();
  client.IncTo(wanted);
  client.DecTo(LargestClientSize(frame));
  client.IncTo(frame.GetClientSize());  // never smaller than it was
  if (client != frame.GetClientSize()) frame.SetClientSize(client);
  KeepInsideWorkArea(frame);
}

void KeepInsideWorkArea(wxTopLevelWindow& frame) {
  const wxRect area = WorkAreaOf(&frame);
  wxSize size = frame.GetSize();
  if (size.x > area.width || size.y > area.height) {
    size.DecTo(area.GetSize());
    frame.SetSize(size);
  }
  const wxPoint inside = InsideArea(area, size, frame.GetPosition());
  if (inside != frame.GetPosition()) frame.Move(inside);
}

void PlaceBeside(wxTopLevelWindow& frame, const wxWindow& anchor) {
  const wxRect area = WorkAreaOf(&anchor);
  const wxRect beside = anchor.GetScreenRect();
  const wxSize size = OuterSizeFor(frame, frame.GetClientSize());
  const int roomRight = area.GetRight() - beside.GetRight(), roomLeft = beside.GetLeft() - area.GetLeft();
  wxPoint wanted(beside.GetRight() + 1, beside.GetTop());
  if (size.x > roomRight) {
    // No room on the right: on the left, else against the edge with more
    // room, covering as little of anchor as the screen allows.
    if (size.x <= roomLeft) wanted.x = beside.GetLeft() - size.x;
    else wanted.x = roomRight >= roomLeft ? area.GetRight() + 1 - size.x : area.GetLeft();
  }
  wxPoint position = InsideArea(area, size, wanted);
  // Below the frames already opened there (the lists of one molecule, say),
  // while the screen has room; else a step down and right of the one there.
  wxPoint below = position;
  while (const wxWindow* covered = FrameCovered(frame, anchor, wxRect(below, size))) {
    below.y = covered->GetScreenRect().GetBottom() + 1;
    if (below.y + size.y > area.GetBottom() + 1) break;
  }
  if (below.y + size.y <= area.GetBottom() + 1) {
    position = below;
  } else {
    for (int step = 0; step < 20 && AnotherFrameStandsAt(frame, position); ++step)
      position = InsideArea(area, size, position + wxPoint(kCascadeStep, kCascadeStep));
  }
  frame.Move(position);
}

void BringToFront(wxTopLevelWindow& frame) {
  if (frame.IsIconized()) frame.Iconize(false);
  frame.Show();
  KeepInsideWorkArea(frame);
  frame.Raise();
}

void GrowToShowStatusText(wxFrame& frame, const std::string& text) {
  const wxStatusBar* bar = frame.GetStatusBar();
  if (bar == nullptr) return;
  // The text, the field's margins on both sides of it, and the size grip
  // with the bar's borders (measured from the bar's font: the bar may not
  // be placed yet when a new frame asks).
  const int needed = bar->GetTextExtent(ToWx(text)).x + 2 * bar->GetCharWidth() + 2 * bar->GetCharHeight();
  const wxSize client = frame.GetClientSize();
  if (needed > client.x) GrowClientToShow(frame, wxSize(needed, client.y));
}

} // namespace Marvane
