/*
 * Builds the row of position and occupancy fields that scatterer panels share, and renews it when
 * the parameters behind it are replaced. Each field is bound to a parameter object, so a change of
 * scattering power runs in a fixed order: commit typed input, choose, destroy the fields,
 * re-initialise the atom, make new fields. ReplaceParameters keeps that order, and WXAtom passes
 * it the re-initialisation as a callable.
 */
#include "gui/editors/WXScatterer.h"

#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXRegistry.h"
#include "gui/editors/EditorSupport.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"

namespace Marvane {
namespace {

const UniqueWindowId gPowerButtonId;

const wxColour kScattererNameColour(0, 100, 0);

} // namespace

// ------------------------------------------------------------ WXScatterer

WXScatterer::WXScatterer(wxWindow* parent, Scatterer* scatterer)
    : WXRefinableObj(parent, scatterer), mEditedScatterer(scatterer) {
  mNameField->SetForegroundColour(kScattererNameColour);
  mEditedScatterer->RefinableObj::Print();  // the parameter list, once per panel
  mPositionFields = MakePositionFields();
  mPositionRow = AddWidgetRow(mPositionFields);
  UpdateFromObject();
  Layout();
}

WXScatterer::~WXScatterer() = default;

// Parameters are found by the address of the value they drive, so the position pointer must lead
// to x, y and z as consecutive floats. The order returned is the order in the row, from left to
// right.
std::vector<WXZynObjBasic*> WXScatterer::MakePositionFields() {
  const float* xyz = mEditedScatterer->GetPositionPointer();
  return {MakeParameterField(this, *mEditedScatterer, &xyz[0], "x:"),
          MakeParameterField(this, *mEditedScatterer, &xyz[1], "y:"),
          MakeParameterField(this, *mEditedScatterer, &xyz[2], "z:"),
          MakeParameterField(this, *mEditedScatterer, mEditedScatterer->GetOccupancyPointer(), "Occup:")};
}

void WXScatterer::ReplaceParameters(const std::function<void()>& replace) {
  if (!CheckGuiThread("WXScatterer::ReplaceParameters")) return;
  for (WXZynObjBasic* field : mPositionFields) DestroyChildWidget(field);
  mPositionFields.clear();
  // The rebuild sits in a destructor so that it runs both on normal return and while an exception
  // from replace unwinds. The object must therefore exist before replace() is called.
  struct Rebuild {
    WXScatterer& panel;
    ~Rebuild() {
      panel.mPositionFields = panel.MakePositionFields();
      for (WXZynObjBasic* field : panel.mPositionFields) {
        panel.mPositionRow->Add(field, 0, wxALIGN_CENTER, 0);
        panel.mWidgets.Append(field);
      }
      panel.UpdateFromObject();
      panel.Layout();
    }
  } rebuild{*this};
  replace();
}

// ------------------------------------------------------------ WXAtom

WXAtom::WXAtom(wxWindow* parent, Atom* atom) : WXScatterer(parent, atom), mAtom(atom) {
  mPowerChoice = new WXFieldChoice(this, gPowerButtonId, "Scattering Power:", 80);
  AddWidget(mPowerChoice);
  BindCommand(this, wxEVT_BUTTON, gPowerButtonId, &WXAtom::OnChooseScatteringPower);
  // The base constructor has already updated, but at that point virtual calls could not reach
  // WXAtom's RefreshControls and mPowerChoice did not exist. The update is repeated now that the
  // button is there.
  UpdateFromObject();
  Layout();
}

WXAtom::~WXAtom() = default;

void WXAtom::RefreshControls() {
  if (!CheckGuiThread("WXAtom::RefreshControls")) return;
  const ScatteringPower* power = mAtom->GetScatteringPower();
  mPowerChoice->SetChoiceText(power != nullptr ? power->GetName() : "Dummy");
  WXScatterer::RefreshControls();
}

void WXAtom::OnChooseScatteringPower(wxCommandEvent&) {
  // The fields are rebuilt below: what was typed into them goes in first.
  CommitPendingUserInput();
  int index = -1;
  ScatteringPower* power = PickFromRegistry(mAtom->GetCrystal().GetScatteringPowerRegistry(), this,
                                            "Choose a new Scattering Power", index);
  if (power == nullptr) return;
  // A dummy atom has occupancy 0; given a power it becomes a whole atom.
  const float occupancy = mAtom->IsDummy() ? 1.0f : mAtom->GetOccupancy();
  // Init replaces the parameter objects the position fields are bound to.
  ReplaceParameters(
      [&] { mAtom->Init(mAtom->GetX(), mAtom->GetY(), mAtom->GetZ(), mAtom->GetName(), power, occupancy); });
}

} // namespace Marvane
