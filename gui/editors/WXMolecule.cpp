/*
 * Keeps a molecule's panel in step with the molecule: atom rows in the panel itself, and rows of
 * bonds, bond angles and dihedral angles in list windows opened on demand. The menu commands
 * change the molecule, and SyncRows then drops and adds rows to match its lists, on the GUI
 * thread, under mRowsLock, and only while no optimization runs. A row is recorded both in a row
 * map and in mWidgets, so the two have to change together. A list window that goes away reports to
 * OnListWindowClosed, which empties that list's record before its rows are destroyed.
 */
#include "gui/editors/WXMolecule.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <unordered_set>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXRegistry.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/editors/EditorSupport.h"
#include "gui/editors/PickFromList.h"
#include "gui/editors/WXMolAtom.h"
#include "molecule/Molecule.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

// The ids have to stay above gFormulaItems: objects at namespace scope in one source file are
// initialised in the order they are written, and the table copies the ids' integer values.
const UniqueWindowId gFileMenuId;
const UniqueWindowId gFormulaMenuId;
const UniqueWindowId gOptimizeConformationId;
const UniqueWindowId gSetDeltaSigmaId;
const UniqueWindowId gAddAtomId;
const UniqueWindowId gAddBondId;
const UniqueWindowId gAddBondAngleId;
const UniqueWindowId gAddDihedralAngleId;
const UniqueWindowId gRigidifyId;
const UniqueWindowId gRemoveAtomId;
const UniqueWindowId gRemoveBondId;
const UniqueWindowId gRemoveBondAngleId;
const UniqueWindowId gRemoveDihedralAngleId;
const UniqueWindowId gShowBondListId;
const UniqueWindowId gShowBondAngleListId;
const UniqueWindowId gShowDihedralAngleListId;

constexpr double kDegreeToRadian = 0.017453292519943295;
// Both constants serve bonds and angles alike, so they count as Angstrom for a bond and as radians
// for an angle.
constexpr float kNewRestraintSigma = 0.01f;
constexpr float kNewRestraintDelta = 0.02f;
// Pixels per scroll step, in both directions.
constexpr int kListScrollUnit = 40;

// The "Formula" menu in order; a separator follows the items marked.
struct FormulaItem {
  int id;
  // In wx menu labels a single ampersand marks the shortcut letter, so a visible one is written
  // twice.
  const char* label;
  void (WXMolecule::*command)(wxCommandEvent&);
  bool separatorAfter;
};

// A new command takes an id above, a handler in the class and one entry here; AppendMenus creates
// the item and binds the handler from the entry.
const FormulaItem gFormulaItems[] = {
    {gOptimizeConformationId, "Optimize Starting Conformation", &WXMolecule::OnMenuOptimizeConformation, false},
    {gSetDeltaSigmaId, "Set Restraints delta && sigma for all bonds && angles", &WXMolecule::OnMenuSetDeltaSigma,
     true},
    {gAddAtomId, "Add an Atom", &WXMolecule::OnMenuAddAtom, false},
    {gAddBondId, "Add Bond Restraint", &WXMolecule::OnMenuAddBond, false},
    {gAddBondAngleId, "Add Bond Angle Restraint", &WXMolecule::OnMenuAddBondAngle, false},
    {gAddDihedralAngleId, "Add Dihedral Angle Restraint", &WXMolecule::OnMenuAddDihedralAngle, false},
    {gRigidifyId, "Rigidify with Dihedral Angles", &WXMolecule::OnMenuRigidify, true},
    {gRemoveAtomId, "Remove an Atom", &WXMolecule::OnMenuRemoveAtom, false},
    {gRemoveBondId, "Remove a Bond Restraint", &WXMolecule::OnMenuRemoveBond, false},
    {gRemoveBondAngleId, "Remove a Bond Angle Restraint", &WXMolecule::OnMenuRemoveBondAngle, false},
    {gRemoveDihedralAngleId, "Remove a Dihedral Angle Restraint", &WXMolecule::OnMenuRemoveDihedralAngle, true},
    {gShowBondListId, "Show Bond List", &WXMolecule::OnMenuShowBondList, false},
    {gShowBondAngleListId, "Show Bond Angle List", &WXMolecule::OnMenuShowBondAngleList, false},
    {gShowDihedralAngleListId, "Show Dihedral Angle List", &WXMolecule::OnMenuShowDihedralAngleList, false},
};

// The 0.02 in this text repeats kNewRestraintDelta and the number offered by OnMenuSetDeltaSigma;
// a new default has to be changed in all three places.
const char* const kDeltaMessage =
    "The 'delta' value is the allowed range \n(without penalty) around the expected value.\n\nIt is by default "
    "equal to 0.02, in Angstroems for bond lengths,\nand in radians for angles (0.02rad = 1.15°)\n\nDO NOT TRY TO "
    "CHANGE THE DEFAULT VALUE\nUNLESS YOU REALLY KNOW WHAT YOU ARE DOING\nVesk has been optimized with the default "
    "values...";
const char* const kSigmaMessage =
    "The 'sigma' value is used to compute \npenalty)around the expected value\n\nIt is by default equal to 0.01, in "
    "Angstroems for bond angles,\nand in radians for angles (0.01rad = 0.57°)\n\nDO NOT TRY TO CHANGE THE DEFAULT "
    "VALUE\nUNLESS YOU REALLY KNOW WHAT YOU ARE DOING\nVesk has been optimized with the default values...";

// Indexed by the place of the atom being picked, so AskNewRestraint can ask for four atoms at
// most.
const char* const kAtomChoiceMessages[] = {"Choose the first Atom", "Choose the second Atom",
                                           "Choose the third Atom", "Choose the fourth Atom"};

// Compares addresses, not names: the picks A, B, A fail at i = 0, j = 2. An empty or single-atom
// list passes.
bool AllDifferent(const std::vector<MolAtom*>& atoms) {
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (std::size_t j = i + 1; j < atoms.size(); ++j)
      if (atoms[i] == atoms[j]) return false;
  return true;
}

// Atoms named C_0, C_1 and H_2 give "C_0-C_1-H_2"; the dash is added only once something stands
// before it.
std::string JoinedNames(const std::vector<MolAtom*>& atoms) {
  std::string names;
  for (const MolAtom* atom : atoms) names += (names.empty() ? "" : "-") + atom->GetName();
  return names;
}

// The length offered for a new bond: 1.5 A with a dummy atom, else 0.9 x
// the sum of the powers' radii.
double OfferedBondLength(const MolAtom& a, const MolAtom& b) {
  // The dummy test has to come first, since a dummy atom has no scattering power to take a radius
  // from. With radii of 0.77 and 0.32 the other branch gives 0.9 x 1.09 = 0.981.
  if (a.IsDummy() || b.IsDummy()) return 1.5;
  return 0.9 * (a.GetScatteringPower()->GetRadius() + b.GetScatteringPower()->GetRadius());
}

// True when the two atoms are, in either order, the pair (first, second).
bool IsPair(const MolAtom& first, const MolAtom& second, const MolAtom& a, const MolAtom& b) {
  return (&first == &a && &second == &b) || (&first == &b && &second == &a);
}

// True when a-b are consecutive atoms of the restraint (one arm of a bond
// angle, one of the three bonds of a dihedral angle).
bool HasConsecutivePair(const std::vector<MolAtom*>& atoms, const MolAtom& a, const MolAtom& b) {
  // Written as i + 1 < size() because size() - 1 would wrap round on an empty list. For the atoms
  // A, B, C it tests A-B and B-C; A-C, the two ends of the angle, does not count.
  for (std::size_t i = 0; i + 1 < atoms.size(); ++i)
    if (IsPair(*atoms[i], *atoms[i + 1], a, b)) return true;
  return false;
}

// Removes, with remove, every element of the molecule's list for which
// related holds, going on each time with the element that followed.
template <class Element, class Related, class Remove>
void RemoveWhere(const std::vector<Element*>& list, Related related, Remove remove) {
  // The list has to be the molecule's own and not a copy, because the iterator that remove returns
  // is used to go on in it. The end is read afresh on each turn, as a removal moves it. If the
  // first two of three elements match, both are removed without the iterator being advanced by
  // hand.
  for (auto it = list.begin(); it != list.end();) {
    if (related(**it)) it = remove(**it);
    else ++it;
  }
}

// The removal commands' step: the elements chosen from a copy of list,
// each removed in turn. False when none was chosen.
template <class Element, class Remove>
bool RemoveChosen(wxWindow* parent, const std::vector<Element*>& list, const std::string& message, Remove remove) {
  // The picker works on a copy, so the positions it shows stay fixed. The removals then walk the
  // separate list of chosen elements, and the molecule's list can shrink meanwhile without
  // upsetting the loop.
  const std::vector<Element*> copy = list;
  const std::list<Element*> chosen = PickManyFromList(copy, parent, message);
  for (Element* element : chosen) remove(*element);
  return !chosen.empty();
}

} // namespace

// ------------------------------------------------------------ WXMolScrolledWindow

WXMolScrolledWindow::WXMolScrolledWindow(wxWindow* frame, WXMolecule* owner)
    : wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL), mOwner(owner) {}

// This body runs before the wxWindow base destructor destroys the child rows, so the owner takes
// the rows out of its child list while they still exist.
WXMolScrolledWindow::~WXMolScrolledWindow() {
  if (mOwner != nullptr) mOwner->OnListWindowClosed(this);
}

// The owner refits the scroll area and the frame first, so that the base layout works with the new
// sizes. When the fitting itself causes another layout, mFittingList makes the owner's part return
// at once.
bool WXMolScrolledWindow::Layout() {
  if (mOwner != nullptr) mOwner->OnListRowsResized(this);
  return wxScrolledWindow::Layout();
}

// ------------------------------------------------------------ construction

WXMolecule::WXMolecule(wxWindow* parent, Molecule* molecule) : WXScatterer(parent, molecule), mMolecule(molecule) {
  AppendMenus();
  mAtomRowBox = new wxBoxSizer(wxVERTICAL);
  // The panel's inner sizer owns the box from here on. It has to exist before the first update,
  // which puts the atom rows into it.
  mInnerSizer->Add(mAtomRowBox, 0);
  // Creates the first atom rows. Inside a constructor the virtual call reaches this class's own
  // version.
  UpdateFromObject();
  Layout();
}

// Builds the menus in the order they appear on the bar. Only the Formula items are bound to
// handlers here.
void WXMolecule::AppendMenus() {
  WXZynMenuBar& bar = *mMenuBar;
  bar.AppendMenu("File", gFileMenuId);
  bar.AppendMenu("Parameters", kIdParametersMenu);
  bar.AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
  bar.AppendMenuItem(kIdParametersMenu, kIdUnfixAll, "Unfix all");
  bar.AppendMenuItem(kIdParametersMenu, kIdRandomize, "Randomize Configuration");
  bar.AppendMenu("Formula", gFormulaMenuId);
  for (const FormulaItem& item : gFormulaItems) {
    bar.AppendMenuItem(gFormulaMenuId, item.id, item.label);
    // AppendSeparator adds at the end of the menu, so it has to follow its item before the next
    // one is appended.
    if (item.separatorAfter) bar.FindMenu(gFormulaMenuId).AppendSeparator();
    BindMenuCommand(this, item.id, item.command);
  }
}

// The lists are taken down while the panel is still whole. The frames are children of the panel,
// and a list window destroyed later by the base class would call OnListWindowClosed on members
// already gone.
WXMolecule::~WXMolecule() {
  DestroyList(mBondList);
  DestroyList(mBondAngleList);
  DestroyList(mDihedralAngleList);
}

// Closes one list window together with its frame; a list that is not open is left alone.
template <class Element>
void WXMolecule::DestroyList(RestraintList<Element>& list) {
  if (list.window == nullptr) return;
  // Copied first, because destroying the window runs ForgetListOf, which sets list.frame to null.
  wxFrame* frame = list.frame;
  list.window->Destroy();  // a child window goes at once; its destructor closes the list
  // wx may delete a top-level frame only later, when the event loop is idle. By then it no longer
  // holds a list window that could call the owner.
  frame->Destroy();
}

// ------------------------------------------------------------ rows in step

template <class Element>
std::vector<WXZynObjBasic*> WXMolecule::WidgetsOf(const RowMap<Element>& rows) {
  // The widgets come in the order of the row map, which need not be the order of the molecule's
  // list or of the rows on screen.
  std::vector<WXZynObjBasic*> widgets;
  for (const auto& entry : rows) widgets.push_back(entry.second.widget);
  return widgets;
}

std::vector<WXZynObjBasic*> WXMolecule::GetAtomRows() const { return WidgetsOf(mAtomRows); }
// Restraint rows exist only while their list window is open, so these three return an empty vector
// for a closed list.
std::vector<WXZynObjBasic*> WXMolecule::GetBondRows() const { return WidgetsOf(mBondList.rows); }
std::vector<WXZynObjBasic*> WXMolecule::GetBondAngleRows() const { return WidgetsOf(mBondAngleList.rows); }
std::vector<WXZynObjBasic*> WXMolecule::GetDihedralAngleRows() const { return WidgetsOf(mDihedralAngleList.rows); }

// May be called from another thread: rows are windows, so they are created and dropped on the GUI
// thread only, and elsewhere just the base update runs. Changes skipped here or during an
// optimization are caught up by the next call that reaches SyncRows, which compares whole lists
// and not single changes.
void WXMolecule::UpdateFromObject() {
  std::lock_guard<std::recursive_mutex> lock(mRowsLock);
  if (IsGuiThread() && !mMolecule->IsInOptimization()) SyncRows();
  WXScatterer::UpdateFromObject();
}

// Syncs before the base refresh, so that rows of vanished elements have left the child list and
// new ones are in it.
void WXMolecule::RefreshControls() {
  if (!CheckGuiThread("WXMolecule::RefreshControls")) return;
  std::lock_guard<std::recursive_mutex> lock(mRowsLock);
  if (!mMolecule->IsInOptimization()) SyncRows();
  WXScatterer::RefreshControls();
}

// Brings the atom rows and the rows of the open lists in line with the molecule. The caller holds
// mRowsLock and is on the GUI thread.
void WXMolecule::SyncRows() {
  // A closed list has no window to be the parent of a row, so it is skipped in all the steps
  // below.
  const bool listOpen[3] = {mBondList.window != nullptr, mBondAngleList.window != nullptr,
                            mDihedralAngleList.window != nullptr};
  // Stale rows leave all the maps before any row is created. A new row may be allocated at the
  // address of a deleted one, and a later drop, which goes by address, would then take the new row
  // out of mWidgets.
  bool atomsChanged = DropStaleRows(mAtomRows, mMolecule->GetAtomList());
  bool bondsChanged = listOpen[0] && DropStaleRows(mBondList.rows, mMolecule->GetBondList());
  bool anglesChanged = listOpen[1] && DropStaleRows(mBondAngleList.rows, mMolecule->GetBondAngleList());
  bool dihedralsChanged =
      listOpen[2] && DropStaleRows(mDihedralAngleList.rows, mMolecule->GetDihedralAngleList());

  atomsChanged |= AddMissingRows(mAtomRows, mMolecule->GetAtomList(), this, mAtomRowBox);
  if (listOpen[0])
    bondsChanged |= AddMissingRows(mBondList.rows, mMolecule->GetBondList(), mBondList.window, mBondList.box);
  if (listOpen[1])
    anglesChanged |= AddMissingRows(mBondAngleList.rows, mMolecule->GetBondAngleList(), mBondAngleList.window,
                                    mBondAngleList.box);
  if (listOpen[2])
    dihedralsChanged |= AddMissingRows(mDihedralAngleList.rows, mMolecule->GetDihedralAngleList(),
                                       mDihedralAngleList.window, mDihedralAngleList.box);

  // Layout is done once per list after all its rows are in, and only where something changed, so a
  // plain refresh does not move a scrolled list back to its top.
  if (atomsChanged) Layout();
  if (bondsChanged) FitListWindow(mBondList, true);
  if (anglesChanged) FitListWindow(mBondAngleList, true);
  if (dihedralsChanged) FitListWindow(mDihedralAngleList, true);
}

// Forgets the rows whose element is gone, without deleting a widget. A key may point to a deleted
// element, so its address is looked up in the current list first and GetWXObj is called only when
// it is found; the order of the two tests matters.
template <class Element>
bool WXMolecule::DropStaleRows(RowMap<Element>& rows, const std::vector<Element*>& elements) {
  const std::unordered_set<const Element*> present(elements.begin(), elements.end());
  bool changed = false;
  for (auto it = rows.begin(); it != rows.end();) {
    // Gone, or a new element at the address of one that is gone: its row
    // was deleted with the old element and left the child list then.
    const bool stale = present.count(it->first) == 0 || it->first->GetWXObj() != it->second.twin;
    if (!stale) {
      ++it;
      continue;
    }
    if (mWidgets.Contains(it->second.widget)) mWidgets.Erase(it->second.widget);
    it = rows.erase(it);
    changed = true;
  }
  return changed;
}

// Creates a row for each element without one. New rows go to the bottom of the box, wherever the
// element stands in the molecule's list.
template <class Element>
bool WXMolecule::AddMissingRows(RowMap<Element>& rows, const std::vector<Element*>& elements, wxWindow* parent,
                                wxSizer* box) {
  bool changed = false;
  for (Element* element : elements) {
    if (rows.count(element) != 0) continue;
    GuiTwin* twin = element->WXCreate(parent);
    auto* widget = dynamic_cast<WXZynObjBasic*>(twin);
    // Nothing is recorded for such an element, so the next sync tries it again.
    if (widget == nullptr) continue;  // no row maker installed
    box->Add(widget, 0);
    mWidgets.Append(widget);
    // Both pointers name the same row: twin is what DropStaleRows compares with the element's
    // GetWXObj, widget is the row as mWidgets and the sizer use it. A cast between base classes
    // can change the address, so one cannot stand in for the other.
    rows[element] = ShownRow{twin, widget};
    changed = true;
  }
  return changed;
}

template <class Element>
void WXMolecule::FitListWindow(RestraintList<Element>& list, bool toOrigin) {
  // Setting scrollbars and growing the frame can cause a layout, which comes back here through
  // OnListRowsResized. The flag, shared by the three lists, ends that recursion.
  if (mFittingList) return;
  mFittingList = true;
  // The view position in scroll units, handed on to SetScrollbars below. It stays 0, 0 after a
  // change of rows; when a row was merely resized, the user's position is kept.
  int x = 0, y = 0;
  if (toOrigin) list.window->Scroll(0, 0);
  else list.window->GetViewStart(&x, &y);
  // The size the rows need is compared with what the window already covers, the larger of its
  // client and virtual sizes, so the scrollbars are reset only on a difference. The division
  // rounds down and one unit is added to cover the remainder: 250 pixels give 6 + 1 = 7 units, or
  // 280 pixels.
  const wxSize minimum = list.box->GetMinSize();
  const wxSize client = list.window->GetClientSize();
  const wxSize virtualSize = list.window->GetVirtualSize();
  const wxSize shown(std::max(client.x, virtualSize.x), std::max(client.y, virtualSize.y));
  if (minimum != shown)
    list.window->SetScrollbars(kListScrollUnit, kListScrollUnit, minimum.x / kListScrollUnit + 1,
                               minimum.y / kListScrollUnit + 1, x, y);
  // The frame grows to show every row, as far as the screen allows (the
  // rest is reached by scrolling); it never shrinks below what the user gave it.
  GrowClientToShow(*list.frame, list.window->GetSize() - list.window->GetClientSize() + minimum);
  // The box is placed in window coordinates, so its origin has to move with the scrolling: two
  // units down, it starts at y = -80. It fills at least the client area even when the rows need
  // less.
  list.box->SetDimension(list.window->CalcScrolledPosition(wxPoint(0, 0)),
                         wxSize(std::max(minimum.x, list.window->GetClientSize().x),
                                std::max(minimum.y, list.window->GetClientSize().y)));
  list.window->Refresh();
  mFittingList = false;
}

// At most one test matches, as each open list has its own window. A window not yet recorded by
// ShowList matches none, so layouts during its creation do nothing here.
void WXMolecule::OnListRowsResized(WXMolScrolledWindow* window) {
  if (window == mBondList.window) FitListWindow(mBondList, false);
  if (window == mBondAngleList.window) FitListWindow(mBondAngleList, false);
  if (window == mDihedralAngleList.window) FitListWindow(mDihedralAngleList, false);
}

// ------------------------------------------------------------ list windows

void WXMolecule::OnListWindowClosed(WXMolScrolledWindow* window) {
  // The same recursive lock as in the updates, so a thread that already holds it can pass through
  // here.
  std::lock_guard<std::recursive_mutex> lock(mRowsLock);
  ForgetListOf(mBondList, window);
  ForgetListOf(mBondAngleList, window);
  ForgetListOf(mDihedralAngleList, window);
}

// Resets one list's record if the window is its own. The rows leave mWidgets here but are not
// deleted: they are children of the window, which destroys them afterwards.
template <class Element>
bool WXMolecule::ForgetListOf(RestraintList<Element>& list, const WXMolScrolledWindow* window) {
  if (list.window != window) return false;
  for (const auto& entry : list.rows)
    if (mWidgets.Contains(entry.second.widget)) mWidgets.Erase(entry.second.widget);
  list.rows.clear();
  list.window = nullptr;
  list.box = nullptr;
  list.frame = nullptr;
  return true;
}

// Opens the list window, or does nothing when it is already open. The rows are not made here but
// by the update at the end.
template <class Element>
void WXMolecule::ShowList(RestraintList<Element>& list, const std::string& titlePrefix) {
  if (list.window != nullptr) return;
  const std::string title = titlePrefix + mMolecule->GetName();
  // The size is only a start; FitListWindow grows the frame once the rows are in.
  auto* frame = new wxFrame(this, wxID_ANY, ToWx(title), wxDefaultPosition, wxSize(250, 200));
  SetWindowTitle(*frame, title);
  PlaceBeside(*frame, *wxGetTopLevelParent(this));
  auto* window = new WXMolScrolledWindow(frame, this);
  auto* box = new wxBoxSizer(wxVERTICAL);
  // The window now owns the box, which is why ForgetListOf drops the pointer to it without
  // deleting it.
  window->SetSizer(box);
  {
    // All three are set before the next update, since SyncRows takes a non-null window as the sign
    // that the box and frame are usable too.
    std::lock_guard<std::recursive_mutex> lock(mRowsLock);
    list.frame = frame;
    list.window = window;
    list.box = box;
  }
  frame->Show();
  // Now that the list counts as open, this creates its rows. During an optimization the window
  // stays empty until a later update.
  UpdateFromObject();
}

void WXMolecule::OnMenuShowBondList(wxCommandEvent&) { ShowList(mBondList, "Bond List for: "); }
void WXMolecule::OnMenuShowBondAngleList(wxCommandEvent&) { ShowList(mBondAngleList, "Bond Angles list for: "); }
void WXMolecule::OnMenuShowDihedralAngleList(wxCommandEvent&) {
  ShowList(mDihedralAngleList, "Dihedral Angles list for: ");
}

// ------------------------------------------------------------ commands

void WXMolecule::OnMenuOptimizeConformation(wxCommandEvent&) {
  CommitPendingUserInput();
  // The second argument grows with the molecule: 12 atoms give 12.0.
  mMolecule->OptimizeConformation(100000, static_cast<float>(mMolecule->GetAtomList().size()));
  mMolecule->GetCrystal().UpdateDisplay();
}

// Asks for both numbers and checks them before any restraint is touched, so a cancelled or refused
// dialog leaves the molecule as it was.
void WXMolecule::OnMenuSetDeltaSigma(wxCommandEvent&) {
  CommitPendingUserInput();
  double typed = 0;
  if (!AskNumber(this, kDeltaMessage, "Choose 'delta' value", "0.02", typed)) return;
  const float delta = static_cast<float>(typed);
  if (!RefusalOfRestraintDelta(delta).empty()) {
    ShowRefusal(this, RefusalOfRestraintDelta(delta));
    return;
  }
  if (!AskNumber(this, kSigmaMessage, "Choose 'sigma' value", "0.01", typed)) return;
  // Narrowed before the check, so that the value tested is the one stored: a typed 1e-50 is above
  // 0 as a double but becomes 0 as a float, and is refused.
  const float sigma = static_cast<float>(typed);
  if (!RefusalOfRestraintSigma(sigma).empty()) {
    ShowRefusal(this, RefusalOfRestraintSigma(sigma));
    return;
  }
  auto set = [delta, sigma](MolRestraint* restraint) {
    restraint->Delta() = delta;
    restraint->Sigma() = sigma;
  };
  for (MolBond* bond : mMolecule->GetBondList()) set(bond);
  for (MolBondAngle* angle : mMolecule->GetBondAngleList()) set(angle);
  for (MolDihedralAngle* angle : mMolecule->GetDihedralAngleList()) set(angle);
  // The values were written straight through references, so the clock has to be ticked by hand for
  // the molecule's cached results to be seen as out of date.
  mMolecule->GetBondListClock().Tick();
  UpdateFromObject();
}

std::string WXMolecule::NextFreeAtomName(const std::string& powerName) const {
  // The atom count names the new atom; after removals that name may be
  // taken, and atoms are told apart by name in the saved restraints.
  for (std::size_t n = mMolecule->GetAtomList().size();; ++n) {
    // With C_0, C_1 and C_2, removing C_1 leaves two atoms; C_2 is tried first and found taken, so
    // the new atom becomes C_3. The loop ends because only finitely many names are in use.
    const std::string name = powerName + "_" + std::to_string(n);
    if (mMolecule->FindLastAtomNamed(name) < 0) return name;
  }
}

void WXMolecule::OnMenuAddAtom(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  const ScatteringPower* power = PickFromRegistry(mMolecule->GetCrystal().GetScatteringPowerRegistry(), this,
                                                  "Choose a new Scattering Power", index);
  if (power == nullptr) return;
  // The new atom starts at 0, 0, 0 and is meant to be moved through the coordinates in its row.
  mMolecule->AddAtom(0, 0, 0, power, NextFreeAtomName(power->GetName()), true);
}

// Asks for count atoms one after the other, then for the value. The atoms stay in the order
// picked, which decides which are neighbours in the restraint. On false, chosen may be partly
// filled, so callers return without using it.
bool WXMolecule::AskNewRestraint(int count, const std::string& repeatedAtomsMessage, const std::string& prompt,
                                 const std::string& title, const std::string& offered,
                                 std::vector<MolAtom*>& chosen, double& value) {
  const std::vector<MolAtom*> atoms = mMolecule->GetAtomList();
  chosen.clear();
  for (int i = 0; i < count; ++i) {
    int index = -1;
    MolAtom* atom = PickFromList(atoms, this, kAtomChoiceMessages[i], index);
    if (atom == nullptr) return false;
    chosen.push_back(atom);
  }
  // Repeats are looked for only after the last pick, so a repeated atom ends the whole command and
  // not just that step.
  if (!AllDifferent(chosen)) {
    ShowRefusal(this, repeatedAtomsMessage);
    return false;
  }
  // Without an offered text the start value is a bond length worked out from the first two atoms;
  // the angle commands pass their own number.
  const std::string initial = offered.empty() ? FormatGeneral(OfferedBondLength(*chosen[0], *chosen[1])) : offered;
  return AskNumber(this, prompt + JoinedNames(chosen), title, initial, value);
}

void WXMolecule::OnMenuAddBond(wxCommandEvent&) {
  CommitPendingUserInput();
  std::vector<MolAtom*> atoms;
  double length = 0;
  if (!AskNewRestraint(2, "The two atoms must be different !", "Enter bond distance (Angstroems) for ",
                       "Bond distance", "", atoms, length))
    return;
  // Sigma comes before delta in this and the other Add calls. Both are floats, so a swap would
  // compile unnoticed.
  mMolecule->AddBond(*atoms[0], *atoms[1], static_cast<float>(length), kNewRestraintSigma, kNewRestraintDelta, 1,
                     true);
}

void WXMolecule::OnMenuAddBondAngle(wxCommandEvent&) {
  CommitPendingUserInput();
  std::vector<MolAtom*> atoms;
  double angle = 0;
  if (!AskNewRestraint(3, "The three atoms must be different !", "Enter bond angle (degrees) for ", "Bond angle",
                       "109.5", atoms, angle))
    return;
  // Typed in degrees, stored in radians: the offered 109.5 becomes about 1.911.
  mMolecule->AddBondAngle(*atoms[0], *atoms[1], *atoms[2], static_cast<float>(angle * kDegreeToRadian),
                          kNewRestraintSigma, kNewRestraintDelta, true);
}

void WXMolecule::OnMenuAddDihedralAngle(wxCommandEvent&) {
  CommitPendingUserInput();
  std::vector<MolAtom*> atoms;
  double angle = 0;
  // The dialog's caption is the bond angle's.
  if (!AskNewRestraint(4, "The atoms must be different !", "Enter dihedral angle (degrees) for ", "Bond angle",
                       "180", atoms, angle))
    return;
  // The four atoms go in as picked, so the middle two form the central bond. The offered 180
  // degrees becomes about 3.1416.
  mMolecule->AddDihedralAngle(*atoms[0], *atoms[1], *atoms[2], *atoms[3],
                              static_cast<float>(angle * kDegreeToRadian), kNewRestraintSigma, kNewRestraintDelta,
                              true);
}

void WXMolecule::OnMenuRigidify(wxCommandEvent&) {
  const int answer = Dialogs().ShowMessage(
      this,
      "This will add all possible dihedral angles,\nin practice making the Molecule rigid\n\nAre you sure you want "
      "to proceed ?",
      "Warning !", wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
  // Only an explicit yes goes on; a closed dialog counts as no, which is also the default button.
  if (answer == wxYES) mMolecule->AddAllDihedralAngles();
}

void WXMolecule::OnMenuRemoveAtom(wxCommandEvent&) {
  if (RemoveChosen(this, mMolecule->GetAtomList(), "Choose the Atom(s) to be removed",
                   [this](MolAtom& atom) { mMolecule->RemoveAtom(atom); }))
    UpdateFromObject();
}

// Removes the angles and dihedral angles that run along the bond. For a bond A-B, the angle C-A-B
// goes, while A-C-B stays because A and B are not neighbours in it.
void WXMolecule::RemoveRelatedRestraints(const MolBond& bond) {
  const MolAtom& a = bond.GetAtom1();
  const MolAtom& b = bond.GetAtom2();
  RemoveWhere(
      mMolecule->GetBondAngleList(),
      [&](const MolBondAngle& angle) { return HasConsecutivePair(angle.GetAtomList(), a, b); },
      [this](const MolBondAngle& angle) { return mMolecule->RemoveBondAngle(angle); });
  RemoveWhere(
      mMolecule->GetDihedralAngleList(),
      [&](const MolDihedralAngle& angle) { return HasConsecutivePair(angle.GetAtomList(), a, b); },
      [this](const MolDihedralAngle& angle) { return mMolecule->RemoveDihedralAngle(angle); });
}

void WXMolecule::OnMenuRemoveBond(wxCommandEvent&) {
  const std::vector<MolBond*> bonds = mMolecule->GetBondList();
  const std::list<MolBond*> chosen = PickManyFromList(bonds, this, "Choose the Bond(s) to be removed");
  if (chosen.empty()) return;
  const int answer = Dialogs().ShowMessage(
      this, "Remove Bond and Dihedral Angles involving the deleted Bond(s) (if any) ?", "Delete related Restraints ?",
      wxYES_NO);
  if (answer != wxYES && answer != wxNO) return;  // the question was closed: nothing is removed
  const bool related = answer == wxYES;
  // The related restraints go first, because finding them needs the bond's two atoms and the bond
  // must not be read once it has been removed.
  for (MolBond* bond : chosen) {
    if (related) RemoveRelatedRestraints(*bond);
    mMolecule->RemoveBond(*bond);
  }
  UpdateFromObject();
}

void WXMolecule::OnMenuRemoveBondAngle(wxCommandEvent&) {
  // The lambda returns nothing, unlike those in RemoveRelatedRestraints: RemoveChosen walks its
  // own list and needs no iterator back. A cancelled choice skips the update.
  if (RemoveChosen(this, mMolecule->GetBondAngleList(), "Choose the Bond Angle(s) to be removed",
                   [this](MolBondAngle& angle) { mMolecule->RemoveBondAngle(angle); }))
    UpdateFromObject();
}

void WXMolecule::OnMenuRemoveDihedralAngle(wxCommandEvent&) {
  if (RemoveChosen(this, mMolecule->GetDihedralAngleList(), "Choose the Dihedral Angle(s) to be removed",
                   [this](MolDihedralAngle& angle) { mMolecule->RemoveDihedralAngle(angle); }))
    UpdateFromObject();
}

} // namespace Marvane
