/*
 * Shows and edits scattering powers, either an element or a sphere, through fields bound to the
 * power's named parameters. Typing a symbol is the one edit that re-initialises a power: it
 * arrives in OnNameFieldChanged, is checked against the element tables, and only then reaches
 * Init. The colour command of both panels ends in one shared function, which works on the base
 * class and so needs nothing from either panel but a parent window.
 */
#include "gui/editors/WXScatteringPower.h"

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/editors/EditorSupport.h"
#include "structure/ElementTables.h"
#include "structure/ScatteringPower.h"
#include "structure/ScatteringPowerSphere.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

const UniqueWindowId gAtomColourMenuId;
const UniqueWindowId gAtomSetColourId;
const UniqueWindowId gSymbolFieldId;
const UniqueWindowId gSphereColourMenuId;
const UniqueWindowId gSphereSetColourId;

const wxColour kPowerNameColour(0, 200, 0);

void AppendColourMenu(WXZynMenuBar& bar, int menuId, int itemId) {
  bar.AppendMenu("Colour", menuId);
  bar.AppendMenuItem(menuId, itemId, "Set RGB Colour");
}

// The element tables hold the data that re-initialising a power for symbol needs.
bool IsKnownElementSymbol(const std::string& symbol) {
  // Both tables must have the symbol: an element found in the first but without an entry in the
  // second is refused too.
  return FindElement(symbol.c_str(), 0) != nullptr && FindFiveGaussian(symbol.c_str(), 0) != nullptr;
}

} // namespace

void AskScatteringPowerColour(wxWindow* parent, ScatteringPower& power) {
  const float* current = power.GetColourRGB();
  const char* prompts[3] = {"Red", "Green", "Blue"};
  const char* titles[3] = {"Enter Red component (0.<r<1.)", "Enter Green component (0.<g<1.)",
                           "Enter Blue component (0.<b<1.)"};
  // The answers are gathered here and not written to the power one by one. Cancelling at "Blue"
  // after typing 0.5 for "Red" returns before SetColourRGB, so no half-changed colour is left.
  double rgb[3];
  for (int i = 0; i < 3; ++i)
    if (!AskNumber(parent, prompts[i], titles[i], FormatGeneral(current[i]), rgb[i])) return;
  power.SetColourRGB(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]));
}

// ------------------------------------------------------------ WXScatteringPowerAtom

WXScatteringPowerAtom::WXScatteringPowerAtom(wxWindow* parent, ScatteringPowerAtom* power)
    : WXRefinableObj(parent, power), mPower(power) {
  mNameField->SetForegroundColour(kPowerNameColour);
  AppendColourMenu(*mMenuBar, gAtomColourMenuId, gAtomSetColourId);
  mSymbolField = new WXFieldName(this, "Symbol:", this, gSymbolFieldId, 50, true);
  AddWidgetRow({mSymbolField, MakeParameterField(this, *mPower, "Biso", "Biso:")});
  BindMenuCommand(this, gAtomSetColourId, &WXScatteringPowerAtom::OnMenuSetRGBColour);
  UpdateFromObject();
  Layout();
}

WXScatteringPowerAtom::~WXScatteringPowerAtom() = default;

void WXScatteringPowerAtom::RefreshControls() {
  if (!CheckGuiThread("WXScatteringPowerAtom::RefreshControls")) return;
  mSymbolField->SetText(mPower->GetSymbol());
  WXRefinableObj::RefreshControls();
}

// Returns true when the field was dealt with, even if the text was refused, and false for an id
// that is neither the base class's nor the symbol's. The base class is asked first, so the power's
// own name never reaches the symbol check.
bool WXScatteringPowerAtom::OnNameFieldChanged(int fieldId) {
  if (WXRefinableObj::OnNameFieldChanged(fieldId)) return true;
  if (fieldId != gSymbolFieldId) return false;
  const std::string symbol = mSymbolField->GetText();
  if (IsKnownElementSymbol(symbol)) {
    mPower->Init(mPower->GetName(), symbol, mPower->GetBiso());
  } else {
    ShowRefusal(this, "No element is known by the symbol \"" + symbol + "\": the scattering power " +
                          mPower->GetName() + " keeps the symbol " + mPower->GetSymbol());
  }
  // Runs after a refusal as well, since the field then still holds the rejected text while the
  // power has kept its old symbol.
  UpdateFromObject();
  return true;
}

void WXScatteringPowerAtom::OnMenuSetRGBColour(wxCommandEvent&) { AskScatteringPowerColour(this, *mPower); }

// ------------------------------------------------------------ WXScatteringPowerSphere

WXScatteringPowerSphere::WXScatteringPowerSphere(wxWindow* parent, ScatteringPowerSphere* power)
    : WXRefinableObj(parent, power), mPower(power) {
  mNameField->SetForegroundColour(kPowerNameColour);
  AppendColourMenu(*mMenuBar, gSphereColourMenuId, gSphereSetColourId);
  AddWidget(MakeParameterField(this, *mPower, "Radius", "Radius:"));
  AddWidget(MakeParameterField(this, *mPower, "Biso", "Biso:"));
  BindMenuCommand(this, gSphereSetColourId, &WXScatteringPowerSphere::OnMenuSetRGBColour);
  UpdateFromObject();
  Layout();
}

WXScatteringPowerSphere::~WXScatteringPowerSphere() = default;

void WXScatteringPowerSphere::OnMenuSetRGBColour(wxCommandEvent&) { AskScatteringPowerColour(this, *mPower); }

} // namespace Marvane
