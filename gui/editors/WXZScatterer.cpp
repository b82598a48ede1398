/*
 * Edits a Z-matrix scatterer as a whole and, in WXZAtom, one row of it. The menu commands collect
 * and check every answer before they touch the scatterer, so a cancelled dialog leaves it as it
 * was. Lengths are handled in Angstroems throughout, while angles are typed in degrees and
 * converted to radians just before they are passed on. An atom's place in the registry decides
 * which references it has: the first has none, the second a bond, the third also an angle, later
 * ones also a dihedral angle. Conversion to a molecule ends the panel's life and is therefore
 * posted.
 */
#include "gui/editors/WXZScatterer.h"

#include <wx/filedlg.h>

#include <cmath>
#include <memory>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXRegistry.h"
#include "gui/editors/EditorSupport.h"
#include "molecule/Molecule.h"
#include "molecule/ZScattererToMolecule.h"
#include "refobj/Units.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

namespace Marvane {
namespace {

const UniqueWindowId gZAtomNameFieldId;
const UniqueWindowId gZAtomTypeButtonId;
const UniqueWindowId gAtomMenuId;
const UniqueWindowId gImportExportMenuId;
const UniqueWindowId gAddAtomId;
const UniqueWindowId gChangePivotAtomId;
const UniqueWindowId gLimitBondLengthsId;
const UniqueWindowId gLimitBondAnglesId;
const UniqueWindowId gLimitDihedralAnglesId;
const UniqueWindowId gImportZMatrixId;
const UniqueWindowId gExportZMatrixId;
const UniqueWindowId gConvertToMoleculeId;

const char* const kAngleLimitPrompt =
    "Enter maximum shift in Degrees\n The limits are taken symmetrically around current position:\n X0-l < X < X0+l ";

// The three relative-limit commands of the "Parameters" menu.
struct RelativeLimitItem {
  int id;
  const char* label;
  const char* title;
  const char* prompt;
  // Address of the global type pointer, not its value: it is followed only when a command runs, so
  // this table does not depend on the other source file's globals being initialised first.
  const RefParType* const* type;
  bool angle;  // typed in degrees
};

// The ids are copied into the table during static initialisation, so the table must stay below the
// UniqueWindowId objects it reads. The constructor makes the menu items from these entries and
// OnMenuSetRelativeLimits looks them up again by id.
const RelativeLimitItem gRelativeLimitItems[] = {
    {gLimitBondLengthsId, "Set limits (relative) on all bondlengths", "Set limits (relative) for bondlengths",
     "Enter maximum shift in Angstroems\n The limits are taken symmetrically around current position:\n "
     "X0-l < X < X0+l ",
     &gParTypeBondLengths, false},
    {gLimitBondAnglesId, "Set limits (relative) on all bond angles", "Set limits (relative) for bond angles",
     kAngleLimitPrompt, &gParTypeBondAngles, true},
    {gLimitDihedralAnglesId, "Set limits (relative) on all dihedral angles",
     "Set limits (relative) for dihedral angles", kAngleLimitPrompt, &gParTypeDihedralAngles, true},
};

} // namespace

// ------------------------------------------------------------ WXZScatterer

WXZScatterer::WXZScatterer(wxWindow* parent, ZScatterer* scatterer)
    : WXScatterer(parent, scatterer), mZScatterer(scatterer) {
  WXZynMenuBar& bar = *mMenuBar;
  bar.AppendMenu("Import/Export", gImportExportMenuId);
  bar.AppendMenuItem(gImportExportMenuId, gImportZMatrixId, "Import Fenske-Hall Zmatrix");
  bar.AppendMenuItem(gImportExportMenuId, gExportZMatrixId, "Save as Fenske-Hall Zmatrix");
  bar.AppendMenuItem(gImportExportMenuId, gConvertToMoleculeId, "Convert to Molecule");
  bar.AppendMenu("Parameters", kIdParametersMenu);
  bar.AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
  bar.AppendMenuItem(kIdParametersMenu, kIdUnfixAll, "Unfix all");
  bar.AppendMenuItem(kIdParametersMenu, kIdRandomize, "Randomize Configuration");
  for (const RelativeLimitItem& item : gRelativeLimitItems) {
    bar.AppendMenuItem(kIdParametersMenu, item.id, item.label);
    BindMenuCommand(this, item.id, &WXZScatterer::OnMenuSetRelativeLimits);
  }
  bar.AppendMenu("Atom", gAtomMenuId);
  bar.AppendMenuItem(gAtomMenuId, gAddAtomId, "Add an Atom");
  bar.AppendMenuItem(gAtomMenuId, gChangePivotAtomId, "Change Pivot Atom");
  BindMenuCommand(this, gImportZMatrixId, &WXZScatterer::OnMenuImportZMatrix);
  BindMenuCommand(this, gExportZMatrixId, &WXZScatterer::OnMenuExportZMatrix);
  BindMenuCommand(this, gConvertToMoleculeId, &WXZScatterer::OnMenuConvertToMolecule);
  BindMenuCommand(this, gAddAtomId, &WXZScatterer::OnMenuAddAtom);
  BindMenuCommand(this, gChangePivotAtomId, &WXZScatterer::OnMenuChangePivotAtom);

  mZScatterer->RefinableObj::Print();
  // Under the global scattering-power approximation the angles have no parameters.
  AddWidgetRow({MakeParameterField(this, *mZScatterer, "Phi", "Phi:"),
                MakeParameterField(this, *mZScatterer, "Chi", "Chi:"),
                MakeParameterField(this, *mZScatterer, "Psi", "Psi:")});
  // The cast gives null if the registry's widget is of another type; the panel is then built
  // without the list of atom rows.
  mZAtomRegistryPanel = dynamic_cast<WXRegistry<ZAtom>*>(mZScatterer->GetZAtomRegistry().WXCreate(this));
  if (mZAtomRegistryPanel != nullptr) AddWidget(mZAtomRegistryPanel);
  UpdateFromObject();
  Layout();
}

WXZScatterer::~WXZScatterer() = default;

void WXZScatterer::OnMenuImportZMatrix(wxCommandEvent&) {
  std::string path;
  if (!Dialogs().AskFile(this, "Choose a file", "*.fhz", wxFD_OPEN | wxFD_FILE_MUST_EXIST, path)) return;
  std::ifstream file = OpenFileForInput(path, "WXZScatterer::OnMenuImportZMatrix()");
  // The reader checks the whole file first: a damaged one changes nothing.
  mZScatterer->ImportFenskeHallZMatrix(file, path);
  UpdateFromObject();  // the new rows' limit boxes
}

void WXZScatterer::OnMenuExportZMatrix(wxCommandEvent&) {
  SaveToChosenFile(this, "*.fhz", "WXZScatterer::OnMenuExportZMatrix()",
                   [this](std::ostream& os) { mZScatterer->ExportFenskeHallZMatrix(os); });
}

void WXZScatterer::OnMenuConvertToMolecule(wxCommandEvent&) {
  // The conversion destroys this panel, whose menu command is still running:
  // it runs once the command has returned, if the panel (and so the
  // scatterer) still exists by then.
  ZScatterer* const scatterer = mZScatterer;
  // The lambda captures the scatterer and not this, because the panel is destroyed partway through
  // the conversion.
  GuiDispatcher::Instance().PostToWidget(*this, [scatterer]() { ConvertToMolecule(*scatterer); });
}

// Static because the panel is deleted inside it, so no member may be used afterwards. The
// optimisation test belongs here and not in the menu handler: an optimisation can start between
// the command and the posted call.
void WXZScatterer::ConvertToMolecule(ZScatterer& scatterer) {
  wxWindow* const panel = WindowOf(scatterer.GetWXObj());
  if (scatterer.IsInOptimization()) {
    ShowRefusal(panel, "The Z-matrix " + scatterer.GetName() + " is being optimised: it is not converted");
    return;
  }
  // Fetched before the removal, since the scatterer can no longer be asked for its crystal once it
  // is deleted.
  Crystal& crystal = scatterer.GetCrystal();
  // The molecule is made while its source still exists, and before anything is removed: if there
  // is nothing to convert, the crystal is unchanged. The unique_ptr owns the molecule until
  // release() hands it to the crystal.
  std::unique_ptr<Molecule> molecule(ConvertZScattererToMolecule(scatterer));
  if (molecule == nullptr) {
    ShowRefusal(panel, "The Z-matrix " + scatterer.GetName() + " has no atoms: there is nothing to convert");
    return;
  }
  crystal.RemoveScatterer(&scatterer);  // deletes the scatterer and its panel
  crystal.AddScatterer(molecule.release());
}

void WXZScatterer::OnMenuSetRelativeLimits(wxCommandEvent& event) {
  // The limits are centred on the current values, so a value still being typed has to be stored
  // first.
  CommitPendingUserInput();
  for (const RelativeLimitItem& item : gRelativeLimitItems) {
    if (item.id != event.GetId()) continue;
    double limit = 0;
    if (!AskNumber(this, item.prompt, item.title, ".1", limit)) return;
    // Written as a negation so that a NaN is refused along with zero and negative numbers.
    if (!(limit > 0)) {
      ShowRefusal(this, "Limit must be > 0 !");
      return;
    }
    // Typing 10 for an angle gives about 0.1745 radians, hence limits of -0.1745 and +0.1745
    // around each current value. A bond length limit stays as typed.
    if (item.angle) limit *= kDegToRadDouble;
    mZScatterer->SetRelativeLimits(*item.type, static_cast<float>(-limit), static_cast<float>(limit));
    return;
  }
}

void WXZScatterer::OnMenuAddAtom(wxCommandEvent&) {
  CommitPendingUserInput();
  // The number of atoms before the addition decides which references are asked for and which of
  // the checks below apply.
  const int count = mZScatterer->GetAtomCount();
  ObjRegistry<ZAtom>& atoms = mZScatterer->GetZAtomRegistry();
  int index = -1;
  const ScatteringPower* power = PickFromRegistry(mZScatterer->GetCrystal().GetScatteringPowerRegistry(), this,
                                                  "Choose an atom type (ScatteringPower):", index);
  if (power == nullptr) return;

  // The references a row has, in order: the bonded atom with the bond
  // length, the angle atom with the bond angle, the dihedral atom with the
  // dihedral angle. Values not asked for take the dialogs' defaults.
  struct Reference {
    const char* atomMessage;
    const char* prompt;
    const char* title;
    const char* initial;
    int atom;
    double value;
  } references[3] = {
      {"Choose the bonded atom", "Enter bond length (Angstroems)", "Bond length", "1.5", 0, 1.5},
      {"Angle Atom", "Enter bond angle (degrees)", "Bond Angle", "110", 0, 110},
      {"Dihedral angle Atom", "Enter dihedral angle (degrees)", "Dihedral Angle", "0", 0, 0},
  };
  for (int r = 0; r < ZScatterer::ReferenceCount(count); ++r) {
    Reference& reference = references[r];
    if (PickFromRegistry(atoms, this, reference.atomMessage, reference.atom) == nullptr) return;
    if (!AskNumber(this, reference.prompt, reference.title, reference.initial, reference.value)) return;
  }
  const int bond = references[0].atom, angle = references[1].atom, dihedral = references[2].atom;
  // The guards on count matter because references not asked for keep atom 0. With one atom
  // present, bond and angle are both 0 and must not be refused; with three, choosing atoms 0, 1
  // and 0 is refused because the dihedral atom repeats the bonded one.
  if ((count >= 2 && bond == angle) || (count >= 3 && (bond == dihedral || angle == dihedral))) {
    ShowRefusal(this, "Bond, angle an dihedral atoms *must* be different");
    return;
  }
  // A zero bond would put two atoms on one place, where no later row can be built.
  if (count >= 1 && !(references[0].value > 0)) {
    ShowRefusal(this, "The bond length must be > 0 (Angstroems)");
    return;
  }
  // A power named "C" in a scatterer with 4 components gives the name "C5".
  const std::string name = power->GetName() + std::to_string(mZScatterer->GetComponentCount() + 1);
  // The length goes in unchanged and the two angles in radians: the default 110 degrees becomes
  // about 1.92. The atom starts with full occupancy.
  mZScatterer->AddAtom(name, power, bond, static_cast<float>(references[0].value), angle,
                       static_cast<float>(references[1].value * kDegToRadDouble), dihedral,
                       static_cast<float>(references[2].value * kDegToRadDouble), 1.0f);
  UpdateFromObject();
}

void WXZScatterer::OnMenuChangePivotAtom(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  // The atom returned only tells whether a choice was made; the pivot is set by its index in the
  // registry.
  if (PickFromRegistry(mZScatterer->GetZAtomRegistry(), this, "Choose the new Pivot atom", index) == nullptr) return;
  mZScatterer->SetPivotAtom(index);
}

// ------------------------------------------------------------ WXZAtom

WXZAtom::WXZAtom(wxWindow* parent, ZAtom* atom)
    : WXWidgetRow(parent), mAtom(atom) {
  // This field is placed in the sizer but not added to mWidgets, which is why UpdateFromObject and
  // RefreshControls have to handle it separately.
  mNameField = new WXFieldString(this, mAtom->GetName(), gZAtomNameFieldId, 80, true);
  mSizer->Add(mNameField, 0, wxALIGN_CENTER, 0);
  mTypeChoice = new WXFieldChoice(this, gZAtomTypeButtonId, "Type:", 60);
  mSizer->Add(mTypeChoice, 0, wxALIGN_CENTER, 0);
  mWidgets.Append(mTypeChoice);
  BuildParameterFields();
  SetSizer(mSizer, true);
  BindCommand(this, wxEVT_BUTTON, gZAtomTypeButtonId, &WXZAtom::OnChooseScatteringPower);
  UpdateFromObject();
  Layout();
}

WXZAtom::~WXZAtom() {
  // The link is cut only if the atom still points to this row, so a row made for it in the
  // meantime stays attached. The atom must still exist when its row is destroyed.
  if (mAtom->GetWXObj() == this) mAtom->WXDetach();
}

// The first atom gets an occupancy field only, the third a bond, an angle and an occupancy, and
// from the fourth on all four fields appear. The labels take the reference atoms' names as they
// are at this moment. New fields go to the end of the sizer, behind the name and the type button,
// so a rebuilt row keeps its order.
void WXZAtom::BuildParameterFields() {
  ZScatterer& scatterer = mAtom->GetZScatterer();
  const ObjRegistry<ZAtom>& atoms = scatterer.GetZAtomRegistry();
  const long row = atoms.Find(mAtom);
  auto nameOf = [&atoms](int i) { return atoms.Get(i).GetName(); };
  if (row >= 1)
    mParameterFields.push_back(MakeParameterField(this, scatterer, &mAtom->GetBondLength(),
                                                  "Bond(w/" + nameOf(mAtom->GetBondAtom()) + ")"));
  if (row >= 2)
    mParameterFields.push_back(MakeParameterField(this, scatterer, &mAtom->GetAngle(),
                                                  "Angle(w/" + nameOf(mAtom->GetAngleAtom()) + ")"));
  if (row >= 3)
    mParameterFields.push_back(MakeParameterField(this, scatterer, &mAtom->GetDihedralAngle(),
                                                  "DihedralAngle(w/" + nameOf(mAtom->GetDihedralAtom()) + ")"));
  mParameterFields.push_back(MakeParameterField(this, scatterer, &mAtom->GetOccupancy(), "Occup."));
  for (WXZynObjBasic* field : mParameterFields) {
    mSizer->Add(field, 0, wxALIGN_CENTER, 0);
    mWidgets.Append(field);
  }
}

void WXZAtom::DestroyParameterFields() {
  for (WXZynObjBasic* field : mParameterFields) {
    // Each field leaves the widget list and the sizer before it is destroyed, so that no later
    // update or layout reaches it through them.
    mWidgets.Erase(field);
    mSizer->Detach(field);
    field->Destroy();
  }
  mParameterFields.clear();
}

void WXZAtom::UpdateFromObject() {
  mNameField->UpdateFromObject();
  mWidgets.UpdateAllFromObjects();
}

void WXZAtom::RefreshControls() {
  if (!CheckGuiThread("WXZAtom::RefreshControls")) return;
  mWidgets.RefreshAllControls();
  // The name is read from the atom at each refresh, so a rename made elsewhere appears here.
  mNameField->SetText(mAtom->GetName());
  mNameField->RefreshControls();
  const ScatteringPower* power = mAtom->GetScatteringPower();
  mTypeChoice->SetChoiceText(power != nullptr ? power->GetName() : "Dummy");
}

void WXZAtom::OnChooseScatteringPower(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  const ScatteringPower* power = PickFromRegistry(
      mAtom->GetZScatterer().GetCrystal().GetScatteringPowerRegistry(), this, "Choose a new Scattering Power", index);
  if (power == nullptr) return;
  // Must be read before the new power is set, after which the atom no longer shows that it was a
  // dummy. The opposite change cannot happen here, as a null choice has already ended the command.
  const bool wasDummy = mAtom->GetScatteringPower() == nullptr;
  mAtom->SetScatteringPower(power);
  // A dummy that became an atom may have got its occupancy parameter just now.
  if (wasDummy) {
    DestroyParameterFields();
    BuildParameterFields();
  }
  UpdateFromObject();
  // Called explicitly because the text of the type button is written only in RefreshControls, not
  // in UpdateFromObject.
  RefreshControls();
  Layout();
}

} // namespace Marvane
