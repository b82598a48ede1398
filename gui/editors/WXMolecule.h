// WXMolecule: the editor panel of one molecule, in its crystal's list of
// scatterers. Below what every scatterer panel shows (name, options,
// position, occupancy) it holds one row per atom (WXMolAtom.h); on request it
// opens three list windows, frames of their own, with one row per bond, bond
// angle or dihedral angle; its "Formula" menu builds and edits the molecule.
//
// Rows follow the molecule's lists, not its clocks: each update compares the
// lists with the rows shown, forgets the rows of elements that are gone
// (their element deleted them) and makes rows for new elements, appended, so
// a list shows the molecule's order at the time it was filled and later
// additions at its end. A closed list has no rows. Rows are made and dropped
// only on the GUI thread and never while the molecule is being optimised: an
// update from the optimisation thread only refreshes values and posts the
// panel a notice, whose refresh on the GUI thread then catches up.
//
// The optimisation thread walks the panel's child list, rows included, in
// its updates, while the user may close a list window on the GUI thread: the
// child list is changed and walked under one lock, and a closed list's rows
// leave it before they are destroyed.
#pragma once

#include <wx/frame.h>
#include <wx/scrolwin.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gui/editors/WXScatterer.h"

namespace Marvane {

class MolAtom;
class MolBond;
class MolBondAngle;
class MolDihedralAngle;
class Molecule;
class WXMolecule;

// The scrolled window of a restraint list's frame; the rows are its children.
// Its scroll bars and its frame follow the rows (a row that grew, a new row).
class WXMolScrolledWindow : public wxScrolledWindow, public WidgetHolder {
public:
  WXMolScrolledWindow(wxWindow* frame, WXMolecule* owner);
  // Tells the owner first, while the rows still exist.
  ~WXMolScrolledWindow() override;
  // The owner fits the list's scroll bars and frame to the rows, which are
  // then placed.
  bool Layout() override;
  void FollowHeldWidgets() override { Layout(); }

private:
  WXMolecule* mOwner;
};

class WXMolecule : public WXScatterer {
public:
  WXMolecule(wxWindow* parent, Molecule* molecule);
  // Closes the open list windows first (their frames are children of the panel).
  ~WXMolecule() override;

  // Any thread. On the GUI thread, unless the molecule is being optimised,
  // the rows are brought in step with the molecule first.
  void UpdateFromObject() override;
  // GUI thread: the rows in step (unless the molecule is being optimised),
  // then every field and row.
  void RefreshControls() override;
  // The list whose scrolled window this is is closed: its rows leave the
  // child list (they are destroyed with the window).
  void OnListWindowClosed(WXMolScrolledWindow* window);
  // The rows of that list window changed size: its scroll bars and frame follow.
  void OnListRowsResized(WXMolScrolledWindow* window);

  // The "Formula" commands.
  void OnMenuOptimizeConformation(wxCommandEvent& event);
  void OnMenuSetDeltaSigma(wxCommandEvent& event);
  void OnMenuAddAtom(wxCommandEvent& event);
  void OnMenuAddBond(wxCommandEvent& event);
  void OnMenuAddBondAngle(wxCommandEvent& event);
  void OnMenuAddDihedralAngle(wxCommandEvent& event);
  void OnMenuRigidify(wxCommandEvent& event);
  void OnMenuRemoveAtom(wxCommandEvent& event);
  void OnMenuRemoveBond(wxCommandEvent& event);
  void OnMenuRemoveBondAngle(wxCommandEvent& event);
  void OnMenuRemoveDihedralAngle(wxCommandEvent& event);
  void OnMenuShowBondList(wxCommandEvent& event);
  void OnMenuShowBondAngleList(wxCommandEvent& event);
  void OnMenuShowDihedralAngleList(wxCommandEvent& event);

  Molecule& GetMolecule() const { return *mMolecule; }
  // The open lists' frames (null while closed).
  wxFrame* GetBondListFrame() const { return mBondList.frame; }
  wxFrame* GetBondAngleListFrame() const { return mBondAngleList.frame; }
  wxFrame* GetDihedralAngleListFrame() const { return mDihedralAngleList.frame; }
  // The rows shown: atom rows, and the rows of each list (empty while closed).
  std::vector<WXZynObjBasic*> GetAtomRows() const;
  std::vector<WXZynObjBasic*> GetBondRows() const;
  std::vector<WXZynObjBasic*> GetBondAngleRows() const;
  std::vector<WXZynObjBasic*> GetDihedralAngleRows() const;

private:
  // The row shown for an element: the twin as the element knew it when the
  // row was made (compared, never followed, while the element may be gone)
  // and the widget.
  struct ShownRow {
    GuiTwin* twin;
    WXZynObjBasic* widget;
  };
  template <class Element>
  using RowMap = std::map<Element*, ShownRow>;
  template <class Element>
  struct RestraintList {
    RowMap<Element> rows;
    wxBoxSizer* box = nullptr;  // the window's sizer
    WXMolScrolledWindow* window = nullptr;
    wxFrame* frame = nullptr;
  };
  template <class Element>
  static std::vector<WXZynObjBasic*> WidgetsOf(const RowMap<Element>& rows);

  void AppendMenus();
  // Drops the rows of elements that are gone, makes the missing ones, lays
  // out what changed (GUI thread, the molecule not being optimised).
  void SyncRows();
  template <class Element>
  bool DropStaleRows(RowMap<Element>& rows, const std::vector<Element*>& elements);
  template <class Element>
  bool AddMissingRows(RowMap<Element>& rows, const std::vector<Element*>& elements, wxWindow* parent,
                      wxSizer* box);
  template <class Element>
  void ShowList(RestraintList<Element>& list, const std::string& titlePrefix);
  template <class Element>
  bool ForgetListOf(RestraintList<Element>& list, const WXMolScrolledWindow* window);
  template <class Element>
  void DestroyList(RestraintList<Element>& list);
  // The scroll bars fitted to the rows (toOrigin: the view back to the first
  // row), and the frame grown, within the screen, to show them all.
  template <class Element>
  void FitListWindow(RestraintList<Element>& list, bool toOrigin);

  // The steps the commands share (see WXMolecule.cpp).
  // The steps of the three add-restraint commands: count atoms chosen from
  // a copy of the atom list (refused with repeatedAtomsMessage when one
  // repeats), then the ideal value in a text-entry dialog that offers
  // offered ("": the bond length the two atoms' radii give). False when the
  // command ends there.
  bool AskNewRestraint(int count, const std::string& repeatedAtomsMessage, const std::string& prompt,
                       const std::string& title, const std::string& offered, std::vector<MolAtom*>& chosen,
                       double& value);
  std::string NextFreeAtomName(const std::string& powerName) const;
  void RemoveRelatedRestraints(const MolBond& bond);

  Molecule* mMolecule;
  wxBoxSizer* mAtomRowBox = nullptr;
  RowMap<MolAtom> mAtomRows;
  RestraintList<MolBond> mBondList;
  RestraintList<MolBondAngle> mBondAngleList;
  RestraintList<MolDihedralAngle> mDihedralAngleList;
  // Held while the child list is walked (any thread) or changed (GUI thread).
  mutable std::recursive_mutex mRowsLock;
  bool mFittingList = false;  // a list's fit resizes its frame, whose size event lays the list out

};

} // namespace Marvane
