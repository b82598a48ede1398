// The panels of a crystal's scattering powers: WXScatteringPowerAtom (an
// element: its symbol and Biso) and WXScatteringPowerSphere (a uniform
// spherical shell: its radius and Biso). Both have a "Colour" menu whose
// "Set RGB Colour" asks for the three components of the drawing colour.
//
// Building a panel changes nothing in the power: a power keeps the values it
// was loaded with ("ML Error" included).
#pragma once

#include "gui/WXRefinableObj.h"

namespace Marvane {

class ScatteringPower;
class ScatteringPowerAtom;
class ScatteringPowerSphere;

class WXScatteringPowerAtom : public WXRefinableObj {
public:
  WXScatteringPowerAtom(wxWindow* parent, ScatteringPowerAtom* power);
  ~WXScatteringPowerAtom() override;

  // The power's symbol into "Symbol:", then the rest.
  void RefreshControls() override;
  // 6009 renames the power; the "Symbol:" field re-initialises it for the
  // element typed, keeping its name and Biso. A text that names no element
  // is refused with a message and the symbol stays.
  bool OnNameFieldChanged(int fieldId) override;
  void OnMenuSetRGBColour(wxCommandEvent& event);

  WXFieldName& GetSymbolField() const { return *mSymbolField; }

private:
  ScatteringPowerAtom* mPower;
  WXFieldName* mSymbolField;
};

class WXScatteringPowerSphere : public WXRefinableObj {
public:
  WXScatteringPowerSphere(wxWindow* parent, ScatteringPowerSphere* power);
  ~WXScatteringPowerSphere() override;

  void OnMenuSetRGBColour(wxCommandEvent& event);

private:
  ScatteringPowerSphere* mPower;
};

// The three dialogs "Red", "Green" and "Blue" (the current value with "%g"
// as the text); the colour is stored only when all three end with OK, and
// stored as typed (no range check).
void AskScatteringPowerColour(wxWindow* parent, ScatteringPower& power);

} // namespace Marvane
