#include "gui/WindowPlacement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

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
  wxPoint wanted(beside.GetRight() + 1, beside.GetTop());
  if (wanted.x + size.x > area.GetRight() + 1) {
    const int left = beside.GetLeft() - size.x;
    wanted.x = left >= area.GetLeft() ? left : beside.GetLeft();
  }
  wxPoint position = InsideArea(area, size, wanted);
  for (int step = 0; step < 20 && AnotherFrameStandsAt(frame, position); ++step)
    position = InsideArea(area, size, position + wxPoint(kCascadeStep, kCascadeStep));
  frame.Move(position);
}

} // namespace Marvane
