// The panel of a Z-matrix scatterer (WXZScatterer) and the row of one of its
// atoms (WXZAtom).
//
// WXZScatterer is the scatterer panel (position and occupancy) plus the
// three orientation angles and the panel of the scatterer's Z-atom registry,
// which holds one WXZAtom row per atom. Its menus read and write Fenske-Hall
// Z-matrix files, convert the scatterer into a molecule, fix, free,
// randomise and limit the parameters, add an atom and choose the pivot atom.
//
// "Convert to Molecule" replaces the scatterer in its crystal, which
// destroys this panel: the replacement runs after the menu command has
// returned (posted to the GUI thread), never inside the panel's own command.
#pragma once

#include "gui/WXWidgetRow.h"
#include "gui/WXZynObjBasic.h"
#include "gui/editors/WXScatterer.h"

namespace Marvane {

class ZAtom;
class ZScatterer;
template <class T>
class WXRegistry;

class WXZScatterer : public WXScatterer {
public:
  WXZScatterer(wxWindow* parent, ZScatterer* scatterer);
  ~WXZScatterer() override;

  void OnMenuImportZMatrix(wxCommandEvent& event);
  void OnMenuExportZMatrix(wxCommandEvent& event);
  // Posts the conversion; see ConvertToMolecule.
  void OnMenuConvertToMolecule(wxCommandEvent& event);
  // One handler for the three relative-limit commands, told apart by the id.
  void OnMenuSetRelativeLimits(wxCommandEvent& event);
  void OnMenuAddAtom(wxCommandEvent& event);
  void OnMenuChangePivotAtom(wxCommandEvent& event);

  // Replaces scatterer, in its crystal, by the molecule made from it (and so
  // destroys its panel). A Z-matrix without atoms, or one being optimised,
  // is refused with a message and stays.
  static void ConvertToMolecule(ZScatterer& scatterer);

private:
  ZScatterer* mZScatterer;
  WXRegistry<ZAtom>* mZAtomRegistryPanel = nullptr;
};

class WXZAtom : public WXWidgetRow {
public:
  WXZAtom(wxWindow* parent, ZAtom* atom);
  ~WXZAtom() override;

  void UpdateFromObject() override;
  // The children, then the atom's name and its power on the "Type:" button
  // ("Dummy" for an atom without one).
  void RefreshControls() override;
  // The chooser over the crystal's scattering powers; the row's occupancy
  // field follows when the atom stops being a dummy.
  void OnChooseScatteringPower(wxCommandEvent& event);

  WXFieldString& GetNameField() const { return *mNameField; }
  WXFieldChoice& GetTypeButton() const { return *mTypeChoice; }

private:
  void BuildParameterFields();
  void DestroyParameterFields();

  ZAtom* mAtom;
  WXFieldString* mNameField;
  WXFieldChoice* mTypeChoice;
  std::vector<WXZynObjBasic*> mParameterFields;
};

} // namespace Marvane
