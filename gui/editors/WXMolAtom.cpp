/*
 * Builds the editor rows of a molecule: one for an atom (name, scattering power, coordinates) and
 * one for each kind of restraint (atom buttons, ideal value, delta, sigma). A row's constructor
 * adds its controls, refreshes their text, then calls FinishRow to lay them out. Edits are written
 * straight into the atom or restraint; changed scattering powers, restraint values and restraint
 * atoms also tick a clock of the molecule. The restraint rows share their button and value
 * handling through WXMolRestraintRow, and supply Atoms and SetAtom, whose positions must agree
 * with the order of the buttons.
 */
#include "gui/editors/WXMolAtom.h"

#include <wx/stattext.h>

#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXRegistry.h"
#include "gui/editors/EditorSupport.h"
#include "gui/editors/PickFromList.h"
#include "molecule/Molecule.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

// Shared by every row of a class; a handler tells its buttons apart by the id.
const UniqueWindowId gAtomTypeButtonId;
const UniqueWindowId gAtomNameFieldId;
const UniqueWindowId gBondAtomButtonIds[2];
const UniqueWindowId gBondFreeTorsionBoxId;
const UniqueWindowId gBondAngleAtomButtonIds[3];
const UniqueWindowId gDihedralAngleAtomButtonIds[4];

// Display scale for the angle rows, whose values are held in radians: 2.0944 stored reads as about
// 120 degrees.
constexpr float kRadianToDegree = 57.29578f;
constexpr int kAtomButtonWidth = 60;
constexpr int kValueWidth = 50;

// N is deduced from the array, so the vector has exactly one id per button.
template <std::size_t N>
std::vector<int> IdsOf(const UniqueWindowId (&ids)[N]) {
  return std::vector<int>(std::begin(ids), std::end(ids));
}

// Puts the field's last accepted value back on screen and tells the user why
// the typed one was refused.
void RefuseTypedValue(WXField& field, const std::string& message) {
  // The restore must come first: the refresh then draws the accepted value, not the refused text.
  field.RestorePreviousValue();
  field.RefreshControls();
  ShowRefusal(&field, message);
}

// The atom's name, typed in place; a name another atom of the molecule
// bears is refused. The row pushes the current name in its refresh.
class WXFieldAtomName : public WXFieldText {
public:
  WXFieldAtomName(wxWindow* parent, MolAtom& atom, int id)
      : WXFieldText(parent, "", id, atom.GetName(), 80, true), mAtom(atom) {}
  // Empty because WXMolAtom::RefreshControls pushes the name. The field is also added unlisted, so
  // the group passes over mWidgets don't reach it.
  void UpdateFromObject() override {}
  void CommitUserInput() override {
    const std::string previous = mAtom.GetName();
    const std::string typed = TakeTypedText();
    Molecule& molecule = mAtom.GetMolecule();
    // A false result means that the name is taken: the atom is unchanged and only the typed text
    // has to be undone.
    if (molecule.RenameAtom(mAtom, typed)) {
      molecule.UpdateDisplay();  // the restraint rows name the atom too
      return;
    }
    RefuseTypedValue(*this, "The molecule " + molecule.GetName() + " already has an atom named " + typed +
                                ": the atom keeps its name " + previous);
  }

private:
  MolAtom& mAtom;
};

} // namespace

std::string RefusalOfRestraintDelta(double delta) {
  // An empty string means accepted. Zero passes; NaN fails the comparison and is refused, which a
  // test written as delta < 0 would let through.
  if (delta >= 0) return "";
  return "The 'delta' value cannot be negative (" + FormatFixed(static_cast<float>(delta)) + ")";
}

std::string RefusalOfRestraintSigma(double sigma) {
  // Stricter than delta: zero is refused as well, and so is NaN.
  if (sigma > 0) return "";
  return "The 'sigma' value must be above 0 (" + FormatFixed(static_cast<float>(sigma)) + ")";
}

// ------------------------------------------------------------ WXMoleculeRow

WXMoleculeRow::WXMoleculeRow(wxWindow* parent) : WXWidgetRow(parent) {}

void WXMoleculeRow::AddControl(wxWindow* control) { mSizer->Add(control, 0, wxALIGN_CENTER, 0); }

// Being in mWidgets is what makes a control take part in UpdateFromObject and RefreshControls; one
// added with AddControl alone must be refreshed by its row.
void WXMoleculeRow::AddListedControl(WXZynObjBasic* control) {
  AddControl(control);
  mWidgets.Append(control);
}

// Call it last in a row's constructor: controls added afterwards would miss this update and
// layout.
void WXMoleculeRow::FinishRow() {
  SetSizer(mSizer, true);
  UpdateFromObject();
  Layout();
}

void WXMoleculeRow::UpdateFromObject() { mWidgets.UpdateAllFromObjects(); }

// ------------------------------------------------------------ WXMolAtom

WXMolAtom::WXMolAtom(wxWindow* parent, MolAtom* atom) : WXMoleculeRow(parent), mAtom(atom) {
  mSizer->Add(new wxStaticText(this, wxID_ANY, "Atom"));
  mNameField = new WXFieldAtomName(this, *mAtom, gAtomNameFieldId);
  AddControl(mNameField);
  mTypeButton = new WXFieldChoice(this, gAtomTypeButtonId, "Type:", kAtomButtonWidth);
  AddListedControl(mTypeButton);
  Molecule& molecule = mAtom->GetMolecule();
  AddListedControl(MakeParameterField(this, molecule, &mAtom->X(), "x", kValueWidth, false));
  AddListedControl(MakeParameterField(this, molecule, &mAtom->Y(), "y", kValueWidth, false));
  AddListedControl(MakeParameterField(this, molecule, &mAtom->Z(), "z", kValueWidth, false));
  BindCommand(this, wxEVT_BUTTON, gAtomTypeButtonId, &WXMolAtom::OnChangeScatteringPower);
  RefreshControls();
  FinishRow();
}

WXMolAtom::~WXMolAtom() {
  // Detaches only while the atom still points at this row, so a row that has since taken its place
  // stays attached. The atom must still exist here.
  if (mAtom->GetWXObj() == this) mAtom->WXDetach();
}

void WXMolAtom::RefreshControls() {
  if (!CheckGuiThread("WXMolAtom::RefreshControls")) return;
  mWidgets.RefreshAllControls();
  mNameField->SetText(mAtom->GetName());
  mNameField->RefreshControls();
  const ScatteringPower* power = mAtom->GetScatteringPower();
  // The power is dereferenced only when the atom is not a dummy, so a dummy may have a null one.
  mTypeButton->SetChoiceText(mAtom->IsDummy() ? "Dummy" : power->GetName());
}

void WXMolAtom::OnChangeScatteringPower(wxCommandEvent&) {
  // Takes in a value still being typed before the list opens and the row is refreshed.
  CommitPendingUserInput();
  Molecule& molecule = mAtom->GetMolecule();
  int index = -1;
  const ScatteringPower* power = PickFromRegistry(molecule.GetCrystal().GetScatteringPowerRegistry(), this,
                                                  "Choose a new Scattering Power", index);
  if (power == nullptr) return;
  mAtom->SetScatteringPower(power);
  molecule.GetScattererClock().Tick();  // the components carry the power
  UpdateFromObject();
  RefreshControls();
}

// ------------------------------------------------------------ WXMolRestraintRow

WXMolRestraintRow::WXMolRestraintRow(wxWindow* parent, MolRestraint& restraint,
                                     const std::string& differentAtomsMessage)
    : WXMoleculeRow(parent), mRestraint(&restraint), mDifferentAtomsMessage(differentAtomsMessage) {}

WXMolRestraintRow::~WXMolRestraintRow() {
  if (mRestraint->GetWXObj() == this) mRestraint->WXDetach();
}

// Index i means the same atom position in labels, ids, mAtomButtons and Atoms(). There must be at
// least as many ids as labels.
void WXMolRestraintRow::AddAtomButtons(const std::vector<std::string>& labels, const std::vector<int>& ids) {
  mAtomButtonIds = ids;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* button = new WXFieldChoice(this, ids[i], labels[i], kAtomButtonWidth);
    mAtomButtons.push_back(button);
    AddListedControl(button);
    BindCommand(this, wxEVT_BUTTON, ids[i], &WXMolRestraintRow::OnChangeAtom);
  }
}

// The three values share one display scale, so an angle's delta and sigma are shown in degrees
// too. The ideal value has no refusal check.
void WXMolRestraintRow::AddValueFields(const std::string& valueLabel, float& ideal, float displayScale) {
  AddValueField(valueLabel, ideal, displayScale, nullptr);
  AddValueField(",delta=", mRestraint->Delta(), displayScale, &RefusalOfRestraintDelta);
  AddValueField(",sigma=", mRestraint->Sigma(), displayScale, &RefusalOfRestraintSigma);
}

void WXMolRestraintRow::AddValueField(const std::string& label, float& value, float displayScale,
                                      std::string (*refusalOf)(double)) {
  // The setter needs its field to report a refusal, but the field does not exist yet. It keeps
  // this index instead, which is the place push_back gives the field below; mValueFields must
  // therefore never be reordered.
  const std::size_t index = mValueFields.size();
  float* const bound = &value;
  Molecule* const molecule = &mRestraint->GetMolecule();
  auto set = [this, index, bound, molecule, refusalOf](float typed) {
    // An unchanged value returns before the tick, so merely leaving a field does not invalidate
    // the cached cost.
    if (typed == *bound) return;
    const std::string refusal = refusalOf != nullptr ? refusalOf(typed) : "";
    // For a bond, a delta of -0.5 ends here: the field shows its old value again, and neither the
    // restraint nor the clock is touched.
    if (!refusal.empty()) {
      RefuseTypedValue(*mValueFields[index], refusal);
      return;
    }
    *bound = typed;
    molecule->GetBondListClock().Tick();  // the cached restraint cost follows
  };
  auto* field = new WXFieldPar<float>(this, label, -1, [bound]() { return *bound; }, set, kValueWidth);
  field->SetDisplayScale(displayScale);
  mValueFields.push_back(field);
  AddListedControl(field);
}

void WXMolRestraintRow::RefreshControls() {
  if (!CheckGuiThread("WXMolRestraintRow::RefreshControls")) return;
  mWidgets.RefreshAllControls();
  const std::vector<MolAtom*> atoms = Atoms();
  // Stops at the shorter of the two lists, so a mismatch leaves buttons unchanged instead of
  // reading past the end.
  for (std::size_t i = 0; i < mAtomButtons.size() && i < atoms.size(); ++i)
    mAtomButtons[i]->SetChoiceText(atoms[i]->GetName());
}

void WXMolRestraintRow::OnChangeAtom(wxCommandEvent& event) {
  CommitPendingUserInput();
  // The button's id gives the atom's position: the second button of an angle row gives 1. An
  // unknown id leaves -1 and the event is ignored.
  int position = -1;
  for (std::size_t i = 0; i < mAtomButtonIds.size(); ++i)
    if (mAtomButtonIds[i] == event.GetId()) position = static_cast<int>(i);
  if (position < 0) return;
  Molecule& molecule = mRestraint->GetMolecule();
  int index = -1;
  MolAtom* chosen = PickFromList(molecule.GetAtomList(), this, "Choose a new Atom", index);
  if (chosen == nullptr) return;
  const std::vector<MolAtom*> atoms = Atoms();
  // An atom may appear only once in a restraint. With atoms A, B, C and position 1, choosing C is
  // refused, choosing B again changes nothing, and choosing D replaces B. Two atoms thus cannot be
  // swapped directly; one must first be replaced by a third.
  bool elsewhere = false;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (static_cast<int>(i) != position && atoms[i] == chosen) elsewhere = true;
  if (elsewhere) {
    ShowRefusal(this, mDifferentAtomsMessage);
  } else if (atoms[position] != chosen) {
    SetAtom(position, *chosen);
    molecule.GetBondListClock().Tick();  // the connectivity and the restraint cost follow
  }
  UpdateFromObject();
  RefreshControls();
}

// ------------------------------------------------------------ WXMolBond

WXMolBond::WXMolBond(wxWindow* parent, MolBond* bond)
    : WXMolRestraintRow(parent, *bond, "The two atoms must be different !"), mBond(bond) {
  // A plain wxCheckBox cannot join mWidgets, so RefreshControls sets it by hand.
  mFreeTorsionBox = new wxCheckBox(this, gBondFreeTorsionBoxId, "");
  AddControl(mFreeTorsionBox);
  AddAtomButtons({"Bond:", "-"}, IdsOf(gBondAtomButtonIds));
  AddValueFields("Length:", mBond->IdealLength(), 1);
  Bind(wxEVT_CHECKBOX, &WXMolBond::OnToggleFreeTorsion, this, gBondFreeTorsionBoxId);
  RefreshControls();
  FinishRow();
}

WXMolBond::~WXMolBond() = default;

void WXMolBond::RefreshControls() {
  if (!CheckGuiThread("WXMolBond::RefreshControls")) return;
  // SetValue sends no checkbox event, so refreshing does not run OnToggleFreeTorsion.
  mFreeTorsionBox->SetValue(mBond->IsFreeTorsion());
  WXMolRestraintRow::RefreshControls();
}

void WXMolBond::OnToggleFreeTorsion(wxCommandEvent& event) { mBond->SetFreeTorsion(event.IsChecked()); }

// Same order as SetAtom: position 0 is atom 1, position 1 is atom 2.
std::vector<MolAtom*> WXMolBond::Atoms() const { return {&mBond->GetAtom1(), &mBond->GetAtom2()}; }

void WXMolBond::SetAtom(int position, MolAtom& atom) {
  if (position == 0) mBond->SetAtom1(atom);
  else mBond->SetAtom2(atom);
}

// ------------------------------------------------------------ WXMolBondAngle

WXMolBondAngle::WXMolBondAngle(wxWindow* parent, MolBondAngle* angle)
    : WXMolRestraintRow(parent, *angle, "The three atoms must be different !"), mAngle(angle) {
  AddAtomButtons({"Bond Angle:", "-", "-"}, IdsOf(gBondAngleAtomButtonIds));
  AddValueFields("Angle:", mAngle->IdealAngle(), kRadianToDegree);
  RefreshControls();
  FinishRow();
}

WXMolBondAngle::~WXMolBondAngle() = default;

// The list must follow the button order, because OnChangeAtom compares it by position with the
// clicked button.
std::vector<MolAtom*> WXMolBondAngle::Atoms() const { return mAngle->GetAtomList(); }

void WXMolBondAngle::SetAtom(int position, MolAtom& atom) {
  if (position == 0) mAngle->SetAtom1(atom);
  else if (position == 1) mAngle->SetAtom2(atom);
  else mAngle->SetAtom3(atom);
}

// ------------------------------------------------------------ WXMolDihedralAngle

WXMolDihedralAngle::WXMolDihedralAngle(wxWindow* parent, MolDihedralAngle* angle)
    : WXMolRestraintRow(parent, *angle, "The four atoms must be different !"), mAngle(angle) {
  AddAtomButtons({"Dihedral Angle:", "-", "-", "-"}, IdsOf(gDihedralAngleAtomButtonIds));
  AddValueFields("Angle:", mAngle->IdealAngle(), kRadianToDegree);
  RefreshControls();
  FinishRow();
}

WXMolDihedralAngle::~WXMolDihedralAngle() = default;

std::vector<MolAtom*> WXMolDihedralAngle::Atoms() const { return mAngle->GetAtomList(); }

// Positions come from the four button ids, so the last branch stands for position 3.
void WXMolDihedralAngle::SetAtom(int position, MolAtom& atom) {
  if (position == 0) mAngle->SetAtom1(atom);
  else if (position == 1) mAngle->SetAtom2(atom);
  else if (position == 2) mAngle->SetAtom3(atom);
  else mAngle->SetAtom4(atom);
}

} // namespace Marvane
