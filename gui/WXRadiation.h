// The one-row editor of a Radiation, and the "Radiation" menu that the data
// editors share.
//
// WXRadiation shows, side by side: the radiation type and the spectrum
// (option fields), the "Wavelength" parameter, the linear polarisation rate
// and the two X-ray tube figures (the wavelength difference of the tube's
// lines and their intensity ratio). It is the radiation's GUI twin and a
// child of the data editor that owns the radiation, which appends it to its
// own child list, so the editor's updates pass through it. An update from
// the GUI thread shows at once; one from another thread posts the row's
// update notice, which the row handles itself.
//
// The three figures are committed through the radiation's setters, so the
// data computed from the radiation notice the change; after such a commit
// the data editor around the row is updated, and shows statistics computed
// with the new value.
#pragma once

#include <string>

#include "gui/DialogProvider.h"
#include "gui/DiffractionEditors.h"
#include "gui/WXFieldRefPar.h"
#include "view/ClassicNumbers.h"

namespace Marvane {

class Radiation;

class WXRadiation : public WXFieldRow {
public:
  WXRadiation(wxWindow* parent, Radiation* radiation);
  // The radiation forgets its twin (when it is this row).
  ~WXRadiation() override;

  Radiation& GetRadiation() const { return *mRadiation; }

private:
  // The data editor this row belongs to shows what depends on the radiation.
  void TellOwnerOfChange();

  Radiation* mRadiation;
};

// ---------------------------------------------------------------- the menu

// The fifteen items of the "Radiation" menu, in menu order: "Neutron",
// "X-Rays", "Monochromatic Wavelength", then "X-Ray Tube <anode> Ka12" and
// "... Ka1" for Ag, Mo, Cu, Fe, Co and Cr. Their ids are consecutive.
constexpr int kRadiationMenuItemCount = 15;
int RadiationMenuItemId(int index);
// Appends the menu (under menuId) with its items to a panel's menu bar.
void AppendRadiationMenu(WXZynMenuBar& bar, int menuId);

// What an item of the menu asks for.
struct RadiationChoice {
  enum class Kind { Type, AskWavelength, Line } kind;
  long type;             // Type: 0 neutron, 1 X-ray
  std::string lineName;  // Line: "Cu" (the tube, both lines) or "CuA1" (one line)
};
// The choice of the item with that id; false when the id is not an item's.
bool FindRadiationChoice(int itemId, RadiationChoice& choice);

// Applies the item with that id to a data object (powder pattern or
// single-crystal data) through its own setters; the tube items use the
// alpha2/alpha1 ratio 0.5. "Monochromatic Wavelength" asks for the
// wavelength first. False when nothing was done: not an item of the menu, or
// the wavelength dialog was cancelled.
template <class Data>
bool ApplyRadiationMenuItem(int itemId, Data& data, wxWindow* dialogParent) {
  RadiationChoice choice;
  if (!FindRadiationChoice(itemId, choice)) return false;
  switch (choice.kind) {
  case RadiationChoice::Kind::Type: data.SetRadiationType(choice.type); break;
  case RadiationChoice::Kind::Line: data.SetWavelength(choice.lineName, 0.5f); break;
  case RadiationChoice::Kind::AskWavelength: {
    std::string text = "1";
    if (!Dialogs().AskText(dialogParent, "new Wavelength)", "Enter new Wavelength (Angstroems)", text)) return false;
    data.SetWavelength(static_cast<float>(ParseLeadingDouble(text)));
    break;
  }
  }
  return true;
}

} // namespace Marvane
