// Where the program's frames open and how large: wholly inside the work area
// of the display (the screen less the desktop's panels), large enough for
// what they show, and the frames a window opens beside that window rather
// than on top of it.
#pragma once

#include <wx/gdicmn.h>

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

// Places a new frame beside anchor (its right side, else its left, else
// over it) at anchor's top, moved as little as needed to lie wholly inside
// the work area; a frame already standing at that place pushes the new one
// a step down and to the right, so that one does not hide the other.
void PlaceBeside(wxTopLevelWindow& frame, const wxWindow& anchor);

} // namespace Marvane
