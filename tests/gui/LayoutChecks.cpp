/*
 * Finds layout faults a user would see: windows outside their parent or over each other, texts cut
 * short, and widgets whose reported size no longer fits their controls. Three recursive walks over
 * the window tree each add descriptions to a list, and an empty list means no fault was found.
 * LayoutFaults joins the three lists into one text. The text checks compare the space GTK gave a
 * text with the size Pango laid it out at, through functions looked up at run time. Checking a
 * text box can run the event loop, so the toolkit must be started and the calls made from the GUI
 * thread.
 */
#include "LayoutChecks.h"

#include "GuiTestSupport.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/statusbr.h>

#include <dlfcn.h>

#include <sstream>

#include "gui/WXField.h"
#include "gui/WXZynObjBasic.h"
#include "gui/WxText.h"

namespace MarvaneTest {
namespace {

// The few GTK and Pango calls the text checks need, found in the toolkit
// the program already runs on (no GTK headers are needed to build the test).
struct Box {
  // GTK and Pango write through pointers to this struct, so the order and the int type of the
  // members must stay as they are.
  int x, y, width, height;  // GdkRectangle and PangoRectangle alike
};
// The signatures are written by hand and nothing checks them against the library: GObject pointers
// become void* and GType becomes unsigned long. Each member is looked up when the struct is built
// and is null if its function is not found.
struct GtkCalls {
  using TypeOf = unsigned long (*)();
  using IsA = int (*)(void*, unsigned long);
  using TextArea = void (*)(void*, Box*);
  using GetLayout = void* (*)(void*);
  using Offsets = void (*)(void*, int*, int*);
  using Extents = void (*)(void*, Box*, Box*);
  using Child = void* (*)(void*);
  using Allocated = int (*)(void*);

  TypeOf entryType = Find<TypeOf>("gtk_entry_get_type");
  TypeOf labelType = Find<TypeOf>("gtk_label_get_type");
  TypeOf binType = Find<TypeOf>("gtk_bin_get_type");
  IsA isA = Find<IsA>("g_type_check_instance_is_a");
  TextArea entryTextArea = Find<TextArea>("gtk_entry_get_text_area");
  GetLayout entryLayout = Find<GetLayout>("gtk_entry_get_layout");
  Offsets entryOffsets = Find<Offsets>("gtk_entry_get_layout_offsets");
  GetLayout labelLayout = Find<GetLayout>("gtk_label_get_layout");
  Extents pixelExtents = Find<Extents>("pango_layout_get_pixel_extents");
  Child binChild = Find<Child>("gtk_bin_get_child");
  Allocated allocatedWidth = Find<Allocated>("gtk_widget_get_allocated_width");
  Allocated allocatedHeight = Find<Allocated>("gtk_widget_get_allocated_height");

  template <class F>
  static F Find(const char* name) {
    // Searches the libraries already loaded into the process, so the calls reach the same GTK that
    // drew the widgets. A GTK without the GtkBin functions, such as GTK 4, leaves those pointers
    // null.
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  }
  bool Complete() const {
    return entryType && labelType && binType && isA && entryTextArea && entryLayout && entryOffsets && labelLayout &&
           pixelExtents && binChild && allocatedWidth && allocatedHeight;
  }
  // Also true for types derived from the one asked for. A null widget is answered without calling
  // GTK.
  bool Is(void* widget, TypeOf type) const { return widget != nullptr && isA(widget, type()) != 0; }
};

const GtkCalls& Gtk() {
  // Built at the first call and kept, so the look-ups are done once.
  static const GtkCalls calls;
  return calls;
}

std::string Numbers(const char* what, int have, int need) {
  std::ostringstream text;
  // For example, "width", 40 and 52 give "width 40 < 52".
  text << what << " " << have << " < " << need;
  return text.str();
}

// A GtkLabel (a static text, or a button's caption) shows its whole text
// when it was given at least the size of its laid-out text.
bool LabelShowsItsWholeText(void* label, std::string& why) {
  const GtkCalls& gtk = Gtk();
  Box ink{}, logical{};
  // The logical box is the one compared, since it covers the full line height and the spacing,
  // where the ink box covers only the drawn marks.
  gtk.pixelExtents(gtk.labelLayout(label), &ink, &logical);
  const int width = gtk.allocatedWidth(label), height = gtk.allocatedHeight(label);
  if (width >= logical.width && height >= logical.height) return true;
  // When both are too small, only the width is named.
  why = width < logical.width ? Numbers("width", width, logical.width) : Numbers("height", height, logical.height);
  return false;
}

// A frame places its status bar and tool bar outside its client area, so testing them against that
// area would report faults that are none.
bool IsTopLevelOrBar(const wxWindow& window) {
  if (window.IsTopLevel()) return true;
  const wxFrame* frame = dynamic_cast<const wxFrame*>(window.GetParent());
  return frame != nullptr && (&window == static_cast<const wxWindow*>(frame->GetStatusBar()) ||
                              &window == static_cast<const wxWindow*>(frame->GetToolBar()));
}

// The area a child may occupy, in the parent's client coordinates as the
// children's positions are given.
wxRect AreaForChildren(wxWindow& parent) {
  const wxSize client = parent.GetClientSize();
  if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(&parent)) {
    const wxSize virtualSize = scrolled->GetVirtualSize();
    // Children of a scrolled window move with its contents. Scrolled down by 100 pixels, the
    // origin is (0,-100), and with a virtual height of 800 the area runs from -100 to 700. The
    // larger of the two sizes is taken because the virtual size can be smaller than the window.
    const wxPoint origin = scrolled->CalcScrolledPosition(wxPoint(0, 0));
    return wxRect(origin, wxSize(std::max(client.x, virtualSize.x), std::max(client.y, virtualSize.y)));
  }
  return wxRect(wxPoint(0, 0), client);
}

std::string RectText(const wxRect& r) {
  std::ostringstream text;
  text << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
  return text.str();
}

// The window and the windows around it, up to its frame, have an area.
bool HasRoom(const wxWindow& window) {
  // Stops below the top-level window, whose own size is not tested. A width or height of 1 counts
  // as no room, as a widget not yet laid out can have that size.
  for (const wxWindow* w = &window; w != nullptr && !w->IsTopLevel(); w = w->GetParent())
    if (w->GetSize().x <= 1 || w->GetSize().y <= 1) return false;
  return true;
}

bool HasShownChildren(const wxWindow& window) {
  for (const wxWindow* child : window.GetChildren())
    if (child->IsShown() && !child->IsTopLevel()) return true;
  return false;
}

// Tests the children against the parent and then goes down into each child it tested. The root's
// own place is not tested, and a child that is skipped is not searched further.
void CollectOutside(wxWindow& parent, std::vector<std::string>& faults) {
  const wxRect area = AreaForChildren(parent);
  std::vector<const wxWindow*> placed;  // the shown children with an area, for the overlap test
  for (wxWindow* child : parent.GetChildren()) {
    if (!child->IsShown() || IsTopLevelOrBar(*child)) continue;
    const wxRect rect = child->GetRect();
    const bool empty = rect.width <= 0 || rect.height <= 0;
    if (empty && !HasShownChildren(*child)) continue;  // nothing to show (an empty menu bar)
    // A widget of this class with shown children but no area is reported once, for that alone, and
    // not for its place as well.
    if (empty && dynamic_cast<Marvane::WXZynObjBasic*>(child) != nullptr)
      faults.push_back(Describe(*child) + " has no area: " + RectText(rect));
    else if (!area.Contains(rect))
      faults.push_back(Describe(*child) + " " + RectText(rect) + " lies outside " + Describe(parent) + " " +
                       RectText(area));
    if (!empty) {
      // Compared with the earlier siblings only, so a pair is reported once. Rectangles that
      // merely touch do not intersect: one at x 0 with width 10 covers 0 to 9, and its neighbour
      // may start at 10.
      for (const wxWindow* other : placed)
        if (other->GetRect().Intersects(rect))
          faults.push_back(Describe(*child) + " " + RectText(rect) + " lies over " + Describe(*other) + " " +
                           RectText(other->GetRect()));
      placed.push_back(child);
    }
    CollectOutside(*child, faults);
  }
}

void CollectCutTexts(wxWindow& window, std::vector<std::string>& faults) {
  const GtkCalls& gtk = Gtk();
  std::string why;
  void* handle = window.GetHandle();
  // The text box goes first and takes its own path, because its text can be scrolled while a
  // label's cannot.
  if (auto* box = dynamic_cast<wxTextCtrl*>(&window)) {
    if (!TextBoxShowsItsWholeText(*box, &why)) faults.push_back(Describe(window) + ": " + why);
  } else if (dynamic_cast<wxButton*>(&window) != nullptr && gtk.Is(handle, gtk.binType)) {
    // The caption is a widget of its own inside the button, and its space is what counts, since
    // the button's size includes the border. A button whose child is not a label, such as one with
    // a picture, is not checked.
    void* caption = gtk.binChild(handle);
    if (gtk.Is(caption, gtk.labelType) && !LabelShowsItsWholeText(caption, why))
      faults.push_back(Describe(window) + ": " + why);
  } else if (dynamic_cast<wxStaticText*>(&window) != nullptr && gtk.Is(handle, gtk.labelType)) {
    if (!LabelShowsItsWholeText(handle, why)) faults.push_back(Describe(window) + ": " + why);
  }
  for (wxWindow* child : window.GetChildren())
    if (child->IsShown() && !child->IsTopLevel()) CollectCutTexts(*child, faults);
}

std::string SizeText(const wxSize& size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }

// GetBestSize may answer from a remembered value, while the sizer works out its minimum from the
// controls as they are now. The two differ when a control has grown or shrunk and the widget was
// not told to forget its old size.
void CollectStaleSizes(wxWindow& window, std::vector<std::string>& faults) {
  if (wxSizer* sizer = window.GetSizer(); sizer != nullptr && dynamic_cast<Marvane::WXZynObjBasic*>(&window)) {
    const wxSize kept = window.GetBestSize();
    // The sizer's minimum is a client size, so borders are added before the comparison.
    const wxSize needed = window.ClientToWindowSize(sizer->GetMinSize());
    if (kept != needed)
      faults.push_back(Describe(window) + " keeps the size " + SizeText(kept) + ", its controls need " +
                       SizeText(needed));
  }
  for (wxWindow* child : window.GetChildren())
    if (child->IsShown() && !child->IsTopLevel()) CollectStaleSizes(*child, faults);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends with a newline and an empty list gives an empty text, so LayoutFaults returns
  // "" when nothing was found.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

} // namespace

std::string Describe(const wxWindow& window) {
  std::string label = Marvane::FromWx(window.GetLabel());
  // A text box is better recognised by its contents than by its label, giving for instance
  // wxTextCtrl "12".
  if (auto* box = dynamic_cast<const wxTextCtrl*>(&window)) label = Marvane::FromWx(box->GetValue());
  return Marvane::FromWx(window.GetClassInfo()->GetClassName()) + " \"" + label + "\"";
}

std::vector<std::string> WindowsOutsideTheirParents(wxWindow& root) {
  std::vector<std::string> faults;
  CollectOutside(root, faults);
  return faults;
}

// Gives false also when the question cannot be answered, with the cause in the reason. The
// caller's string is overwritten in either case, and is emptied when the whole text shows.
bool TextBoxShowsItsWholeText(wxTextCtrl& box, std::string* why) {
  const GtkCalls& gtk = Gtk();
  void* entry = box.GetHandle();
  std::string reason;
  bool whole = false;
  if (!gtk.Complete()) {
    reason = "the GTK calls were not found";
  } else if (!gtk.Is(entry, gtk.entryType)) {
    // A multi-line box is not a GtkEntry and so ends here.
    reason = "not a GTK entry";
  } else if (!HasRoom(box)) {
    // Asked before the wait below, so a box that cannot get an area does not cost two seconds.
    reason = "the box, or a window around it, was given no room";
  } else {
    Box area{}, ink{}, logical{};
    // GTK gives a new box its place at its next frame: wait for that.
    PumpUntil([&]() {
      gtk.entryTextArea(entry, &area);
      return area.width > 1;
    }, 2);
    gtk.entryTextArea(entry, &area);
    gtk.pixelExtents(gtk.entryLayout(entry), &ink, &logical);
    int x = 0, y = 0;
    gtk.entryOffsets(entry, &x, &y);  // where the line starts: left of the area when scrolled
    // With an area at x 5 and 60 wide, a line starting at 5 may be up to 60 wide. At 70 it is cut
    // on the right, "text area width 60 < 70"; starting at -10 its beginning is hidden, "starts at
    // -10 < 5".
    if (area.width <= 1) reason = "no text area yet";
    else if (x < area.x) reason = Numbers("the text is scrolled: starts at", x, area.x);
    else if (x + logical.width > area.x + area.width)
      reason = Numbers("text area width", area.x + area.width - x, logical.width);
    else whole = true;
  }
  if (why != nullptr) *why = reason;
  return whole;
}

// Returns the first fault found, or "" for none. The width the field was made with must match
// exactly, while the control may be wider than that but not narrower.
std::string FieldWidthFault(const Marvane::WXField& field, int given) {
  wxWindow* control = field.GetEditingControl();
  if (control == nullptr) return "the field " + field.GetFieldName() + " has no control";
  if (field.GetGivenWidth() != given)
    return "the field " + field.GetFieldName() + " was made " + std::to_string(field.GetGivenWidth()) +
           " wide, not " + std::to_string(given);
  if (control->GetSize().x < given)
    return "the field " + field.GetFieldName() + " is " + std::to_string(control->GetSize().x) +
           " wide, narrower than " + std::to_string(given);
  const std::vector<std::string> cut = TextsNotShownWhole(*control);
  return cut.empty() ? "" : cut.front();
}

std::string StatusTextFault(wxFrame& frame) {
  wxStatusBar* bar = frame.GetStatusBar();
  if (bar == nullptr) return "no status bar";
  std::string faults;
  for (int i = 0; i < bar->GetFieldsCount(); ++i) {
    wxRect field;
    if (!bar->GetFieldRect(i, field)) return "no rectangle for field " + std::to_string(i);
    // Two pixels are kept free on each side, so a field 100 wide has room for 96. With a size grip
    // and a bar 22 high, the last field loses another 20, leaving 76.
    int room = field.width - 2 * 2;
    if (i == bar->GetFieldsCount() - 1 && bar->HasFlag(wxSTB_SIZEGRIP))
      room -= bar->GetClientSize().y - 2;  // the grip is as wide as the bar is high, less 2
    const wxString text = bar->GetStatusText(i);
    // Measured with the bar's own font, so the result follows the font set for it.
    const int width = bar->GetTextExtent(text).x;
    if (width > room)
      faults += "field " + std::to_string(i) + " \"" + Marvane::FromWx(text) + "\": " + Numbers("room", room, width) + "\n";
  }
  return faults;
}

// The root's own text is checked too, so a single control can be passed, as FieldWidthFault does.
std::vector<std::string> TextsNotShownWhole(wxWindow& root) {
  std::vector<std::string> faults;
  CollectCutTexts(root, faults);
  return faults;
}

std::vector<std::string> WidgetsWithStaleSizes(wxWindow& root) {
  std::vector<std::string> faults;
  CollectStaleSizes(root, faults);
  return faults;
}

// The same window can appear more than once, as the three checks look for different faults.
std::string LayoutFaults(wxWindow& root) {
  return Joined(WindowsOutsideTheirParents(root)) + Joined(TextsNotShownWhole(root)) +
         Joined(WidgetsWithStaleSizes(root));
}

} // namespace MarvaneTest
