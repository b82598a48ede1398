// The panels of a crystal's scatterers: WXScatterer, the refinable-object
// panel plus one row with the fractional position and the occupancy (the
// base of the panels of every kind of scatterer), and WXAtom, which adds a
// button that shows the atom's scattering power and chooses another one.
//
// The position row is bound to the parameters that drive the scatterer's
// x, y, z and occupancy. A value without a parameter (the occupancy of a
// dummy atom) shows an empty read-only field instead. When the scatterer's
// parameter objects are replaced (an atom given another scattering power
// gets new ones), the panel builds the row again on the new parameters.
#pragma once

#include <functional>
#include <vector>

#include "gui/WXRefinableObj.h"

namespace Marvane {

class Atom;
class Scatterer;

class WXScatterer : public WXRefinableObj {
public:
  WXScatterer(wxWindow* parent, Scatterer* scatterer);
  ~WXScatterer() override;

  Scatterer& GetScatterer() const { return *mEditedScatterer; }

protected:
  // Runs replace, which replaces the scatterer's parameter objects, with the
  // position fields taken away first (a field must not outlive its
  // parameter); then builds them again, in the same row, on the new
  // parameters, also when replace throws (GUI thread).
  void ReplaceParameters(const std::function<void()>& replace);

private:
  std::vector<WXZynObjBasic*> MakePositionFields();

  Scatterer* mEditedScatterer;
  wxBoxSizer* mPositionRow = nullptr;
  std::vector<WXZynObjBasic*> mPositionFields;
};

class WXAtom : public WXScatterer {
public:
  WXAtom(wxWindow* parent, Atom* atom);
  ~WXAtom() override;

  // The name of the atom's scattering power ("Dummy" without one) on the
  // button, then the rest of the panel.
  void RefreshControls() override;
  // The chooser over the crystal's scattering powers; the atom is
  // re-initialised with the chosen one and the position row is rebuilt on
  // its new parameters.
  void OnChooseScatteringPower(wxCommandEvent& event);

  WXFieldChoice& GetPowerButton() const { return *mPowerChoice; }

private:
  Atom* mAtom;
  WXFieldChoice* mPowerChoice;
};

} // namespace Marvane
