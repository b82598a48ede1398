// The rows of a molecule's elements: one line of controls per atom
// (WXMolAtom, in the molecule's panel) and per bond, bond angle and dihedral
// angle (WXMolBond, WXMolBondAngle, WXMolDihedralAngle, in the restraint
// list windows of the panel, see WXMolecule.h).
//
// An element creates its row with its WXCreate and owns it: the element's
// destructor deletes the row, and a row destroyed otherwise (its list window
// closed, the panel gone) tells its element that it has no twin any more.
//
// An atom row shows the atom's name (typed names are refused when another
// atom of the molecule bears them: the saved restraints name their atoms),
// its scattering power on a "Type:" button ("Dummy" without one) and its
// Cartesian x, y, z in the molecule's frame. A restraint row shows its atoms
// on buttons that choose another atom of the molecule, and its ideal value,
// delta and sigma (Angstrom for bonds; angles shown and typed in degrees). A
// typed delta below 0 or sigma not above 0 is refused: a zero sigma makes
// the cost infinite.
//
// What a row changes reaches the molecule's cached results: a new power
// ticks the molecule's scatterer clock, a restraint's new atom or typed
// value its bond-list clock.
#pragma once

#include <wx/checkbox.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "gui/WXField.h"
#include "gui/WXWidgetRow.h"
#include "gui/WXZynObjBasic.h"

namespace Marvane {

class MolAtom;
class MolBond;
class MolBondAngle;
class MolDihedralAngle;
class MolRestraint;

// The refusal of a restraint's delta (below 0) or sigma (not above 0, or
// not a number); "" when the value is accepted.
std::string RefusalOfRestraintDelta(double delta);
std::string RefusalOfRestraintSigma(double sigma);

// What the four rows share besides a row's sizer, child list and layout:
// how controls are added and the row finished.
class WXMoleculeRow : public WXWidgetRow {
public:
  // The controls of the child list, in order.
  void UpdateFromObject() override;

protected:
  explicit WXMoleculeRow(wxWindow* parent);
  // Adds a control to the row, centred; a listed one also to the child list.
  void AddControl(wxWindow* control);
  void AddListedControl(WXZynObjBasic* control);
  // Makes the sizer the row's, then updates and lays out the row.
  void FinishRow();
};

class WXMolAtom : public WXMoleculeRow {
public:
  WXMolAtom(wxWindow* parent, MolAtom* atom);
  ~WXMolAtom() override;

  // The children, then the atom's name and its power on the "Type:" button.
  void RefreshControls() override;
  // The chooser over the crystal's scattering powers (a power cannot be
  // taken away here).
  void OnChangeScatteringPower(wxCommandEvent& event);

  MolAtom& GetAtom() const { return *mAtom; }
  WXFieldText& GetNameField() const { return *mNameField; }
  WXFieldChoice& GetTypeButton() const { return *mTypeButton; }

private:
  MolAtom* mAtom;
  WXFieldText* mNameField;
  WXFieldChoice* mTypeButton;
};

// What the three restraint rows share: the atom buttons, the three numbers
// and the change of an atom.
class WXMolRestraintRow : public WXMoleculeRow {
public:
  // Tells the restraint that it has no twin any more (when this row is it).
  ~WXMolRestraintRow() override;

  // The children, then the atoms' names on the buttons.
  void RefreshControls() override;
  // The chooser over the molecule's atoms for the button clicked; an atom
  // the restraint has at another place is refused.
  void OnChangeAtom(wxCommandEvent& event);

  int GetAtomButtonCount() const { return static_cast<int>(mAtomButtons.size()); }
  WXFieldChoice& GetAtomButton(int position) const { return *mAtomButtons[position]; }
  // 0: the ideal value, 1: delta, 2: sigma.
  WXFieldPar<float>& GetValueField(int i) const { return *mValueFields[i]; }

protected:
  WXMolRestraintRow(wxWindow* parent, MolRestraint& restraint, const std::string& differentAtomsMessage);
  // One button per label, with the ids given (one per position).
  void AddAtomButtons(const std::vector<std::string>& labels, const std::vector<int>& ids);
  // The ideal value (shown times displayScale), delta and sigma.
  void AddValueFields(const std::string& valueLabel, float& ideal, float displayScale);
  // The restraint's atoms in order, and the setter of one of them.
  virtual std::vector<MolAtom*> Atoms() const = 0;
  virtual void SetAtom(int position, MolAtom& atom) = 0;

private:
  void AddValueField(const std::string& label, float& value, float displayScale,
                     std::string (*refusalOf)(double));

  MolRestraint* mRestraint;
  std::string mDifferentAtomsMessage;
  std::vector<int> mAtomButtonIds;
  std::vector<WXFieldChoice*> mAtomButtons;
  std::vector<WXFieldPar<float>*> mValueFields;
};

class WXMolBond : public WXMolRestraintRow {
public:
  WXMolBond(wxWindow* parent, MolBond* bond);
  ~WXMolBond() override;
  // The free-torsion box, then the rest.
  void RefreshControls() override;
  void OnToggleFreeTorsion(wxCommandEvent& event);
  wxCheckBox& GetFreeTorsionBox() const { return *mFreeTorsionBox; }

protected:
  std::vector<MolAtom*> Atoms() const override;
  void SetAtom(int position, MolAtom& atom) override;

private:
  MolBond* mBond;
  wxCheckBox* mFreeTorsionBox;
};

class WXMolBondAngle : public WXMolRestraintRow {
public:
  WXMolBondAngle(wxWindow* parent, MolBondAngle* angle);
  ~WXMolBondAngle() override;

protected:
  std::vector<MolAtom*> Atoms() const override;
  void SetAtom(int position, MolAtom& atom) override;

private:
  MolBondAngle* mAngle;
};

class WXMolDihedralAngle : public WXMolRestraintRow {
public:
  WXMolDihedralAngle(wxWindow* parent, MolDihedralAngle* angle);
  ~WXMolDihedralAngle() override;

protected:
  std::vector<MolAtom*> Atoms() const override;
  void SetAtom(int position, MolAtom& atom) override;

private:
  MolDihedralAngle* mAngle;
};

} // namespace Marvane
