/*
 * Builds the two small input dialogs of the 3-D view and decides when each may close. A
 * constructor turns the current values into field texts, lays them out and binds its own OK
 * handler. OK and the toolkit's data transfer both end in CheckFields, which reads the texts back,
 * has them checked and stores the values only when they pass. The flag and the values are
 * therefore set together, and callers must look at the flag before using the values.
 */
#include "gui/view3d/UserSelectBoundingBox.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

#include "gui/DialogProvider.h"
#include "gui/WxText.h"

namespace Marvane {
namespace {

// LayOut never fits the window to its contents, so prompt, grid and buttons have to find room
// within this size.
const wxSize kDialogSize(250, 250);

wxTextCtrl* NewField(wxWindow* parent, const std::string& text) {
  return new wxTextCtrl(parent, wxID_ANY, ToWx(text));
}

// Takes plain text as NewField does, so that ToWx is the single conversion to toolkit strings
// here.
wxStaticText* NewLabel(wxWindow* parent, const std::string& text) {
  return new wxStaticText(parent, wxID_ANY, ToWx(text));
}

// Prompt, then the grid of labels and fields, then OK and Cancel, centred.
void LayOut(wxDialog& dialog, const std::string& prompt, wxFlexGridSizer* grid) {
  // The dialog takes over this sizer and the two nested in it through SetSizer and Add, and the
  // controls are its child windows, so nothing here is deleted by hand.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(10, 10);
  sizer->Add(NewLabel(&dialog, prompt), 0, wxALIGN_CENTER);
  sizer->Add(10, 10);
  sizer->Add(grid, 0, wxALIGN_CENTER);
  sizer->Add(20, 20);
  auto* buttons = new wxFlexGridSizer(1, 2, 10, 10);
  buttons->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALIGN_CENTER_VERTICAL);
  buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(buttons, 0, wxALIGN_CENTER);
  dialog.SetSizer(sizer);
  dialog.SetAutoLayout(true);
  dialog.Layout();
}

// N follows from the field array, 6 for the box and 3 for the position, and the texts keep the
// order of the fields.
template <std::size_t N>
std::array<std::string, N> TextsOf(const std::array<wxTextCtrl*, N>& fields) {
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) texts[i] = FromWx(fields[i]->GetValue());
  return texts;
}

// Whether the checked fields make the dialog's values; the first problem is
// shown in a message box on the dialog when asked for.
template <class Input>
bool Accepts(wxDialog& dialog, const Input& input, bool showProblem) {
  // Input needs accepted, message and caption members; both check results are used through this
  // one template.
  if (input.IsAccepted()) return true;
  if (showProblem) Dialogs().ShowMessage(&dialog, input.message, input.caption, wxOK);
  return false;
}

// The end of a dialog that accepted its input: modal or not (tests show it
// without the modal loop), with OK as its result.
template <class Dialog>
void CloseWithOk(Dialog& dialog) {
  // EndModal is valid only while a modal loop runs, so a dialog shown without one gets its return
  // code set and is hidden instead.
  if (dialog.IsModal()) {
    dialog.EndModal(wxID_OK);
  } else {
    dialog.SetReturnCode(wxID_OK);
    dialog.Hide();
  }
}

} // namespace

// ------------------------------------------------------------ UserSelectBoundingBox

UserSelectBoundingBox::UserSelectBoundingBox(wxWindow* parent, const std::string& prompt, float xmin, float xmax,
                                             float ymin, float ymax, float zmin, float zmax)
    : UserSelectBoundingBox(parent, prompt, FractionalBox{xmin, xmax, ymin, ymax, zmin, zmax}) {}

UserSelectBoundingBox::UserSelectBoundingBox(wxWindow* parent, const std::string& prompt, const FractionalBox& box)
    : wxDialog(parent, wxID_ANY, "Set bounding box", wxDefaultPosition, kDialogSize, wxDEFAULT_DIALOG_STYLE) {
  // The texts come in the order xmin, xmax, ymin, ymax, zmin, zmax, which the index below must
  // follow.
  const std::array<std::string, 6> texts = BoundingBoxFieldTexts(box);
  auto* grid = new wxFlexGridSizer(4, 3, 10, 10);
  // The empty label fills the corner cell; without it both headings would move one column to the
  // left.
  grid->Add(NewLabel(this, ""));
  grid->Add(NewLabel(this, "minimum"), 0, wxALIGN_CENTER);
  grid->Add(NewLabel(this, "maximum"), 0, wxALIGN_CENTER);
  const char* const axes[3] = {"a", "b", "c"};
  for (int axis = 0; axis < 3; ++axis) {
    grid->Add(NewLabel(this, axes[axis]), 0, wxALIGN_CENTER_VERTICAL);
    for (int end = 0; end < 2; ++end) {
      // Two fields per axis: the maximum along b is axis 1, end 1, so index 3.
      const std::size_t index = static_cast<std::size_t>(2 * axis + end);
      mFields[index] = NewField(this, texts[index]);
      grid->Add(mFields[index], 0, wxALIGN_CENTER_VERTICAL);
    }
  }
  LayOut(*this, prompt, grid);
  // The handler does not skip the event, so the dialog's standard OK handling does not close it
  // when the check fails.
  Bind(wxEVT_BUTTON, &UserSelectBoundingBox::ValidateAndClose, this, wxID_OK);
}

// mAccepted is renewed on each call, so a failed check after a successful one withdraws the
// acceptance; mBox then still holds the earlier box.
bool UserSelectBoundingBox::CheckFields(bool showProblem) {
  const BoundingBoxInput input = CheckBoundingBoxFields(TextsOf(mFields));
  mAccepted = Accepts(*this, input, showProblem);
  if (mAccepted) mBox = input.box;
  return mAccepted;
}

void UserSelectBoundingBox::ValidateAndClose(wxCommandEvent&) {
  if (CheckFields(true)) CloseWithOk(*this);
}

// Quiet variant: a problem yields false and no message box, so a scripted answer is not held up by
// a second dialog.
bool UserSelectBoundingBox::TransferDataFromWindow() { return CheckFields(false); }

// ------------------------------------------------------------ UserXYZBox

UserXYZBox::UserXYZBox(wxWindow* parent, const std::string& prompt, float x, float y, float z)
    : wxDialog(parent, wxID_ANY, "Set position", wxDefaultPosition, kDialogSize, wxDEFAULT_DIALOG_STYLE) {
  const std::array<std::string, 3> texts = PositionFieldTexts({x, y, z});
  auto* grid = new wxFlexGridSizer(3, 2, 10, 10);
  const char* const axes[3] = {"x", "y", "z"};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    grid->Add(NewLabel(this, axes[axis]), 0, wxALIGN_CENTER_VERTICAL);
    // Row and field share the index, so mFields holds x, y, z in the order the check expects.
    mFields[axis] = NewField(this, texts[axis]);
    grid->Add(mFields[axis], 0, wxALIGN_CENTER_VERTICAL);
  }
  LayOut(*this, prompt, grid);
  Bind(wxEVT_BUTTON, &UserXYZBox::ValidateAndClose, this, wxID_OK);
}

// Works as the box dialog's check does: the position is replaced only by accepted input.
bool UserXYZBox::CheckFields(bool showProblem) {
  const PositionInput input = CheckPositionFields(TextsOf(mFields));
  mAccepted = Accepts(*this, input, showProblem);
  if (mAccepted) mPosition = input.position;
  return mAccepted;
}

void UserXYZBox::ValidateAndClose(wxCommandEvent&) {
  if (CheckFields(true)) CloseWithOk(*this);
}

bool UserXYZBox::TransferDataFromWindow() { return CheckFields(false); }

} // namespace Marvane
