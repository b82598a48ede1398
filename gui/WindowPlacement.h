// Where the program's frames open and how large: wholly inside the work area
// of the display (the screen less the desktop's panels), large enough for
// what they show, and the frames a window opens beside that window rather
// than on top of it.
#pragma once

#include <wx/gdicmn.h>

#include <string>

class wxFrame;
class wxTopLevelWindow;
class wxWindow;

namespace Marvane {

// The work area of the display that shows window (of the first display when
// window is null or on none).
wxRect WorkAreaOf(const wxWindow* window);

// The largest client area a frame of that kind can have inside the work
// area: the work area less what the frame adds around its client area
// (borders, title bar, menu bar, status bar).
wxSize LargestClientSize(const wxTopLevelWindow& frame);

// Grows the frame's client area (never shrinks it) to at least wanted,
// within the work area, and keeps the frame inside it.
void GrowClientToShow(wxTopLevelWindow& frame, const wxSize& wanted);

// Moves the frame so that it lies wholly inside the work area (a frame
// larger than the work area is made to fit first).
void KeepInsideWorkArea(wxTopLevelWindow& frame);

// Places a new frame beside anchor at anchor's top: on its right, else on
// its left, else (no room on either side) against the edge of the work area
// on the roomier side, over anchor's edge; always wholly inside the work
// area. Frames already standing there push the new one below them while the
// work area has room, else a step down and to the right, so that one does
// not hide the other.
void PlaceBeside(wxTopLevelWindow& frame, const wxWindow& anchor);

// Shows a frame that is already open in front of the others (also when it
// was minimised or hidden behind another window), inside the work area.
void BringToFront(wxTopLevelWindow& frame);

// Grows the frame, within the work area, so that field 0 of its status bar
// (its only field) shows text whole.
void GrowToShowStatusText(wxFrame& frame, const std::string& text);

} // namespace Marvane
