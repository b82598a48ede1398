// Checks of what a user sees of a window tree: every control inside the
// window that holds it, every text whole, and every widget as large as its
// controls need.
//
// The text checks ask GTK itself where it draws a text box's text (its text
// area and the laid-out line), so they measure what is on screen, not what
// the program meant to ask for. Each check returns one line per fault
// ("" when there is none), naming the window by its class and label.
#pragma once

#include <string>
#include <vector>

class wxFrame;
class wxWindow;
class wxTextCtrl;

namespace Marvane {
class WXField;
}

namespace MarvaneTest {

// Every shown window below root (root itself excluded, other top-level
// windows not followed) that does not lie inside its parent's client area
// (inside the scrolled area for a scrolled window) or lies over a shown
// sibling, and every shown widget of the program (a field, row or panel)
// that has shown controls but no width or no height.
std::vector<std::string> WindowsOutsideTheirParents(wxWindow& root);

// Every shown text box below root (root included) whose text GTK does not
// show whole, every shown button whose caption and every shown label whose
// text is wider than the control. The event loop must have run since the
// last change (PumpEvents), so that GTK has placed the texts.
std::vector<std::string> TextsNotShownWhole(wxWindow& root);

// Whether GTK shows the box's whole text (waiting, up to 2 s, for GTK to
// give a new box its place); false also when it cannot tell. why gets the
// numbers.
bool TextBoxShowsItsWholeText(wxTextCtrl& box, std::string* why = nullptr);

// "" when the field's control was made with the width given, is at least that
// wide and shows its whole text; else what is wrong.
std::string FieldWidthFault(const Marvane::WXField& field, int given);

// "" when every field of the frame's status bar shows its whole text (the
// bar draws a field's text 2 pixels in from its edges and not under the
// size grip, and cuts what does not fit); else what is cut.
std::string StatusTextFault(wxFrame& frame);

// Every shown widget of the program below root (root included) whose kept
// size, the best size it gives the sizer around it, is not what its own
// sizer needs for its controls now: a control inside was shown, hidden or
// resized and the widget was not laid out again (RelayoutFrom).
std::vector<std::string> WidgetsWithStaleSizes(wxWindow& root);

// The three checks, joined into one message ("" when all is well).
std::string LayoutFaults(wxWindow& root);

// The window's class and label, for messages.
std::string Describe(const wxWindow& window);

} // namespace MarvaneTest
