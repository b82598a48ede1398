// WXCrystal: the editor panel of one crystal. It shows the crystal's name,
// options, lattice parameters (angles in degrees), anti-bump cost and scale
// and space group, then the panels of its scattering powers and of its
// scatterers; its menus add, remove and duplicate scatterers and powers,
// save the crystal as CIF or text, set anti-bump distances and position
// limits, import a molecule from a Fenske-Hall Z-matrix and open the 3-D
// view.
//
// The panel owns the two display lists a 3-D view draws, the structure and
// its labels, compiled only on the GUI thread from the crystal's own OpenGL
// drawing. How a view and the panel meet, and how an optimisation worker
// hands a rebuild over to the GUI thread, is described in CrystalView.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/WXRefinableObj.h"
#include "view/DisplayListHandOver.h"
#include "view/FractionalBox.h"

class wxCloseEvent;
class wxFrame;

namespace Marvane {

class Crystal;
class CrystalView;
class Scatterer;
class ScatteringPower;
template <class T>
class WXRegistry;

class WXCrystal : public WXRefinableObj {
public:
  WXCrystal(wxWindow* parent, Crystal* crystal);
  // Closes an open view first (its frame is a child of this panel).
  ~WXCrystal() override;

  // Any thread: recomputes the anti-bump cost, caches the fields and, with a
  // view open, has the lists rebuilt (on another thread: waits for the GUI
  // thread to rebuild them).
  void UpdateFromObject() override;
  // The space-group symbol into its field, the crystal's name into the
  // view's title, then the rest.
  void RefreshControls() override;
  // 6009 renames the crystal; "SpaceGroup:" re-initialises it with the
  // typed symbol and its current lattice and name (an empty text keeps the
  // group and says so; a symbol the space-group kit cannot read keeps it too).
  bool OnNameFieldChanged(int fieldId) override;

  // Recompiles both display lists for the fractional box: at once on the GUI
  // thread; from any other thread the request is handed over (CrystalView.h)
  // and the view's own box is used. Nothing without an open view.
  void RebuildGLLists(bool onlyIndependentAtoms, const FractionalBox& box);

  // Held while the lists are compiled or drawn (GUI thread). Taking it fails
  // only while a compilation of this panel is under way: a paint then draws nothing.
  class GLListsLock {
  public:
    explicit GLListsLock(WXCrystal& panel);
    ~GLListsLock();
    GLListsLock(const GLListsLock&) = delete;
    GLListsLock& operator=(const GLListsLock&) = delete;
    bool IsHeld() const { return mHeld; }
    // 0 before the first compilation.
    unsigned StructureList() const { return mPanel.mStructureList; }
    unsigned LabelsList() const { return mPanel.mLabelsList; }

  private:
    WXCrystal& mPanel;
    bool mHeld;
  };
  bool AreGLListsLocked() const { return mListsLocked; }

  // "3D Display": opens the view (nothing when one is open already).
  void OnMenuShow3DView(wxCommandEvent& event);
  // The open view, or null.
  CrystalView* GetGLCanvas() const { return mView; }
  wxFrame* GetViewFrame() const { return mViewFrame; }
  // Forgets view when it is the open one (its frame is closing, or the view
  // is destroyed); a worker waiting for the lists then goes on.
  void ForgetGLCanvas(const CrystalView* view);
  Crystal& GetEditedCrystal() const { return *mCrystal; }
  const DisplayListHandOver& GetListHandOver() const { return *mListHandOver; }

  // Commands of the "File", "Parameters" and "Scatterers" menus.
  void OnMenuSaveAsCIF(wxCommandEvent& event);
  void OnMenuSaveAsText(wxCommandEvent& event);
  void OnMenuAddAntibumpDistance(wxCommandEvent& event);
  void OnMenuSetRelativeXYZLimits(wxCommandEvent& event);
  void OnMenuAddAtomicScatteringPower(wxCommandEvent& event);
  void OnMenuAddSphereScatteringPower(wxCommandEvent& event);
  void OnMenuRemoveScatteringPower(wxCommandEvent& event);
  // "Add Atom", "Add Molecule" and the eight polyhedra, told apart by the id.
  void OnMenuAddScatterer(wxCommandEvent& event);
  void OnMenuImportFenskeHallZMatrix(wxCommandEvent& event);
  void OnMenuRemoveScatterer(wxCommandEvent& event);
  void OnMenuDuplicateScatterer(wxCommandEvent& event);

private:
  void AppendMenus();
  void AddPolyhedron(int item);
  // GUI thread, with the view open.
  void CompileGLLists(bool onlyIndependentAtoms, const FractionalBox& box);
  void CompileOneList(unsigned list, bool onlyIndependentAtoms, const FractionalBox& box, bool names);
  // Another thread: files the request, posts it to this panel and waits.
  void RequestGLListsFromWorker();
  void OnViewFrameClose(wxCloseEvent& event);

  Crystal* mCrystal;
  WXFieldName* mSpaceGroupField = nullptr;
  WXRegistry<ScatteringPower>* mPowerRegistryPanel = nullptr;
  WXRegistry<Scatterer>* mScattererRegistryPanel = nullptr;
  unsigned mStructureList = 0;
  unsigned mLabelsList = 0;
  std::uint64_t mListsContext = 0;  // the GL context serial the two names belong to
  std::atomic<bool> mListsLocked{false};
  CrystalView* mView = nullptr;     // belongs to its frame
  wxFrame* mViewFrame = nullptr;
  std::string mViewTitle;
  // Shared with a waiting worker, which must find it even if the panel went.
  std::shared_ptr<DisplayListHandOver> mListHandOver;
};

} // namespace Marvane
