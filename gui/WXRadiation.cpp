/*
 * Builds the row that edits a radiation and the menu that offers ready-made choices for it. The
 * row's option and wavelength fields are tied to the radiation's own objects, while the three
 * figures go through getter and setter pairs and then update the surrounding editor. The menu is
 * driven by one table: its rows supply the labels, and FindRadiationChoice turns a clicked id back
 * into the row's choice, which the caller applies to its data.
 */
#include "gui/WXRadiation.h"

#include "diffraction/Radiation.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldBySetter.h"

namespace Marvane {
namespace {

// One block of consecutive ids, shared by the menus of every data editor.
const UniqueWindowId gRadiationMenuIds[kRadiationMenuItemCount];

struct RadiationMenuEntry {
  // The kind decides which of the next fields counts: type for Kind::Type, lineName for
  // Kind::Line. The others hold fillers.
  const char* label;
  RadiationChoice::Kind kind;
  long type;
  const char* lineName;
};

using Kind = RadiationChoice::Kind;
// Row i belongs to id i of the block above, so moving a row also changes what an index given to
// RadiationMenuItemId stands for. A new row needs kRadiationMenuItemCount raised with it.
const RadiationMenuEntry kRadiationMenu[kRadiationMenuItemCount] = {
    {"Neutron", Kind::Type, 0, ""},
    {"X-Rays", Kind::Type, 1, ""},
    {"Monochromatic Wavelength", Kind::AskWavelength, 0, ""},
    {"X-Ray Tube Ag Ka12", Kind::Line, 0, "Ag"},
    {"X-Ray Tube Ag Ka1", Kind::Line, 0, "AgA1"},
    {"X-Ray Tube Mo Ka12", Kind::Line, 0, "Mo"},
    {"X-Ray Tube Mo Ka1", Kind::Line, 0, "MoA1"},
    {"X-Ray Tube Cu Ka12", Kind::Line, 0, "Cu"},
    {"X-Ray Tube Cu Ka1", Kind::Line, 0, "CuA1"},
    {"X-Ray Tube Fe Ka12", Kind::Line, 0, "Fe"},
    {"X-Ray Tube Fe Ka1", Kind::Line, 0, "FeA1"},
    {"X-Ray Tube Co Ka12", Kind::Line, 0, "Co"},
    {"X-Ray Tube Co Ka1", Kind::Line, 0, "CoA1"},
    {"X-Ray Tube Cr Ka12", Kind::Line, 0, "Cr"},
    {"X-Ray Tube Cr Ka1", Kind::Line, 0, "CrA1"},
};

constexpr int kFigureWidth = 50;

} // namespace

// ---------------------------------------------------------------- WXRadiation

WXRadiation::WXRadiation(wxWindow* parent, Radiation* radiation) : WXFieldRow(parent), mRadiation(radiation) {
  AddField(new WXFieldOption(this, -1, &radiation->GetRadiationTypeOption()));
  AddField(new WXFieldOption(this, -1, &radiation->GetSpectrumOption()));
  // The wavelength vector keeps its one element (and its address) whatever is chosen.
  if (RefinablePar* wavelength = radiation->GetPar(radiation->GetWavelength().Data()))
    AddField(new WXFieldRefPar(this, "Wavelength:", wavelength, kFigureWidth, true, true));

  struct Figure {
    const char* label;
    float (Radiation::*get)() const;
    void (Radiation::*set)(float);
  };
  const Figure figures[] = {{"Linear Polar Rate:", &Radiation::GetLinearPolarRate, &Radiation::SetLinearPolarRate},
                            {"Tube-DeltaLambda:", &Radiation::GetTubeDeltaLambda, &Radiation::SetTubeDeltaLambda},
                            {"Tube-Alpha2/Alpha1:", &Radiation::GetTubeAlpha2Alpha1Ratio,
                             &Radiation::SetTubeAlpha2Alpha1Ratio}};
  for (const Figure& figure : figures) {
    // The lambdas copy the two member pointers out of figure, because the array is local and gone
    // once the constructor returns, while the field calls them for as long as it lives.
    AddField(new WXFieldBySetter(
        this, figure.label, -1, [radiation, get = figure.get]() { return (radiation->*get)(); },
        [this, radiation, set = figure.set](float value) {
          (radiation->*set)(value);
          TellOwnerOfChange();
        },
        kFigureWidth));
  }

  UpdateFromObject();
  mSizer->Layout();
  mSizer->Fit(this);  // the row's natural size, for the owner's layout
}

WXRadiation::~WXRadiation() {
  // A row destroyed with its editor panel must not be deleted again by the radiation.
  if (mRadiation->GetWXObj() == static_cast<GuiTwin*>(this)) mRadiation->WXDetach();
}

void WXRadiation::TellOwnerOfChange() {
  // Starts at the parent so that the row does not find itself, and passes over plain windows in
  // between. The nearest editor panel is updated and the search ends there.
  for (wxWindow* up = GetParent(); up != nullptr; up = up->GetParent()) {
    if (WXZynObjBasic* owner = dynamic_cast<WXZynObjBasic*>(up)) {
      owner->UpdateFromObject();
      return;
    }
  }
  // Reached when no ancestor is an editor panel: the row then updates itself alone.
  UpdateFromObject();
}

// ---------------------------------------------------------------- the menu

int RadiationMenuItemId(int index) { return gRadiationMenuIds[index]; }

void AppendRadiationMenu(WXZynMenuBar& bar, int menuId) {
  bar.AppendMenu("Radiation", menuId);
  for (int i = 0; i < kRadiationMenuItemCount; ++i) bar.AppendMenuItem(menuId, gRadiationMenuIds[i], kRadiationMenu[i].label);
}

bool FindRadiationChoice(int itemId, RadiationChoice& choice) {
  for (int i = 0; i < kRadiationMenuItemCount; ++i) {
    if (gRadiationMenuIds[i] != itemId) continue;
    const RadiationMenuEntry& entry = kRadiationMenu[i];
    // The item at index 1 gives Kind::Type with type 1; the one at index 8 gives Kind::Line with
    // "CuA1". For an unknown id, choice is left untouched.
    choice = RadiationChoice{entry.kind, entry.type, entry.lineName};
    return true;
  }
  return false;
}

} // namespace Marvane
