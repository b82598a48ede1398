// The two number dialogs of the 3-D view: UserSelectBoundingBox asks for a
// box of fractional coordinates (minimum and maximum along a, b and c: the
// display limits of the atoms and of the Fourier maps), UserXYZBox for one
// fractional position (the view centre and cursor).
//
// The caller passes its prompt and the current values, shows the dialog
// through the dialog provider and reads the values only when the dialog
// ended with OK and accepted its input (IsAccepted). OK checks the fields
// (view/ViewLimitInput.h); the first problem is shown in a message box and
// the dialog stays open. Cancel ends it with nothing read.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <string>

#include "view/ViewLimitInput.h"

class wxTextCtrl;

namespace Marvane {

class UserSelectBoundingBox : public wxDialog {
public:
  UserSelectBoundingBox(wxWindow* parent, const std::string& prompt, float xmin, float xmax, float ymin, float ymax,
                        float zmin, float zmax);
  UserSelectBoundingBox(wxWindow* parent, const std::string& prompt, const FractionalBox& box);

  // The OK button: ends the dialog with OK when the six fields make a box.
  void ValidateAndClose(wxCommandEvent& event);
  // The same check without ending the dialog (what an OK without the
  // button, such as a scripted answer, accepts); false when it fails.
  bool TransferDataFromWindow() override;
  bool IsAccepted() const { return mAccepted; }
  // The accepted box (each minimum below its maximum).
  FractionalBox GetSelectedBox() const { return mBox; }
  // The six fields, xmin, xmax, ymin, ymax, zmin, zmax (tests type into them).
  wxTextCtrl* GetField(int index) const { return mFields[static_cast<std::size_t>(index)]; }

private:
  // Checks the fields; the first problem goes into a message box.
  bool CheckFields(bool showProblem);

  std::array<wxTextCtrl*, 6> mFields{};
  FractionalBox mBox{};
  bool mAccepted = false;
};

class UserXYZBox : public wxDialog {
public:
  UserXYZBox(wxWindow* parent, const std::string& prompt, float x, float y, float z);

  void ValidateAndClose(wxCommandEvent& event);
  bool TransferDataFromWindow() override;
  bool IsAccepted() const { return mAccepted; }
  FractionalPosition GetSelectedPosition() const { return mPosition; }
  wxTextCtrl* GetField(int index) const { return mFields[static_cast<std::size_t>(index)]; }

private:
  bool CheckFields(bool showProblem);

  std::array<wxTextCtrl*, 3> mFields{};
  FractionalPosition mPosition{};
  bool mAccepted = false;
};

} // namespace Marvane
