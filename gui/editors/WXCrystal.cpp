/*
 * Builds a crystal's editor panel: cell, space group and registry fields, menu commands that
 * change the crystal or write it to a file, and the two OpenGL display lists an open 3-D view
 * draws. Many commands commit text still pending in a field, ask their questions and touch the
 * crystal once the last answer is in. UpdateFromObject brings changes back to the panel: it renews
 * the cost, then compiles the lists on the GUI thread or, on a worker, asks for that and waits.
 * The view, its frame and the hand-over's open state are set together and cleared together.
 */
#include "gui/editors/WXCrystal.h"

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <GL/gl.h>

#include <cmath>
#include <iostream>
#include <memory>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/editors/CrystalView.h"
#include "gui/editors/EditorSupport.h"
#include "molecule/Molecule.h"
#include "molecule/Polyhedron.h"
#include "molecule/ZScattererToMolecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/NumericHelpers.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"

namespace Marvane {
namespace {

// Menus and items, drawn in this order at start-up.
const UniqueWindowId gScatterersMenuId;
const UniqueWindowId gDisplayMenuId;
const UniqueWindowId gSaveAsTextId;
const UniqueWindowId gSaveAsCIFId;
const UniqueWindowId gAddAntibumpDistanceId;
const UniqueWindowId gSetRelativeXYZLimitsId;
const UniqueWindowId gAddAtomicPowerId;
const UniqueWindowId gAddSpherePowerId;
const UniqueWindowId gRemovePowerId;
const UniqueWindowId gAddAtomId;
const UniqueWindowId gAddMoleculeId;
const UniqueWindowId gImportFenskeHallId;
const UniqueWindowId gRemoveScattererId;
const UniqueWindowId gDuplicateScattererId;
const UniqueWindowId gShow3DViewId;
const UniqueWindowId gSpaceGroupFieldId;

using PolyhedronBuilder = Molecule* (*)(Crystal&, const std::string&, const ScatteringPower*, const ScatteringPower*,
                                        float);

// The eight polyhedron items of the "Scatterers" menu.
struct PolyhedronItem {
  const char* label;
  const char* centralMessage;
  const char* cornerMessage;
  const char* count;  // the end of the polyhedron's name
  PolyhedronBuilder build;
  UniqueWindowId id;
};

// One row drives the menu item, its binding and the building, so a new polyhedron needs nothing
// but a row here. The empty braces at the end of a row default-construct its UniqueWindowId, by
// which OnMenuAddScatterer finds the row again.
PolyhedronItem gPolyhedra[] = {
    {"Add Tetrahedron", "Central atom type (ScatteringPower):", "Corner atom type (ScatteringPower):", "4",
     &BuildTetrahedronMolecule, {}},
    {"Add Octahedron", "Central atom type (ScatteringPower):", "Corner atom type (ScatteringPower))", "6",
     &BuildOctahedronMolecule, {}},
    {"Add Triangle Plane", "Central atom type (ScatteringPower))", "Corner atom type (ScatteringPower))", "3",
     &BuildTriangleMolecule, {}},
    {"Add Square Plane", "Central atom type (ScatteringPower))", "Corner atom type (ScatteringPower))", "4",
     &BuildSquarePlaneMolecule, {}},
    {"Add Cube", "Central atom type (ScatteringPower):", "Corner atom type (ScatteringPower))", "8",
     &BuildCubeMolecule, {}},
    {"Add Antiprism Tetragonal", "Central atom type (ScatteringPower):", "Corner atom type (ScatteringPower))", "8",
     &BuildSquareAntiprismMolecule, {}},
    {"Add Prism Trigonal", "Central atom type (ScatteringPower))", "Corner atom type (ScatteringPower))", "6",
     &BuildTrigonalPrismMolecule, {}},
    {"Add Icosahedron", "Central atom type (ScatteringPower):", "Corner atom type (ScatteringPower):", "12",
     &BuildIcosahedronMolecule, {}},
};
constexpr int kPolyhedronCount = sizeof(gPolyhedra) / sizeof(gPolyhedra[0]);

// How long a worker waits for the GUI thread to compile the lists.
constexpr std::chrono::milliseconds kWorkerWaitBound(5000);


// What follows the last '/', '\\' or ':' of a path (the whole path when none).
std::string FileNameOfPath(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

} // namespace

// ------------------------------------------------------------ construction

WXCrystal::WXCrystal(wxWindow* parent, Crystal* crystal)
    : WXRefinableObj(parent, crystal), mCrystal(crystal), mListHandOver(std::make_shared<DisplayListHandOver>()) {
  ShowNameAsTopLevelObject();
  AppendMenus();

  // The cost is computed by the crystal; its field only shows it.
  auto* cost = new WXFieldPar<float>(this, "AntiBump", -1, const_cast<float*>(&mCrystal->GetLastAntiBumpCost()), 100);
  // Read-only because UpdateFromObject recomputes the cost: a typed number would be overwritten.
  // The const_cast above is there since the field class takes a pointer it could write through.
  static_cast<wxTextCtrl*>(cost->GetEditingControl())->SetEditable(false);
  auto* scale = new WXFieldPar<float>(this, "Scale", -1, &mCrystal->GetAntiBumpScaleForEditing(), 50);
  AddWidgetRow({cost, scale});

  const char* lattice[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  std::vector<WXZynObjBasic*> cell;
  for (const char* name : lattice) cell.push_back(MakeParameterField(this, *mCrystal, name, std::string(name) + ":"));
  AddWidgetRow(cell);

  // Edits of this field arrive in OnNameFieldChanged under gSpaceGroupFieldId, which tells them
  // from edits of the crystal's own name.
  mSpaceGroupField = new WXFieldName(this, "SpaceGroup:", this, gSpaceGroupFieldId, 50, true);
  AddWidget(mSpaceGroupField);

  // The cast gives null when the registry returns no panel or one of another class; the editor is
  // then built without that list.
  mPowerRegistryPanel = dynamic_cast<WXRegistry<ScatteringPower>*>(mCrystal->GetScatteringPowerRegistry().WXCreate(this));
  if (mPowerRegistryPanel != nullptr) AddWidget(mPowerRegistryPanel);
  mScattererRegistryPanel = dynamic_cast<WXRegistry<Scatterer>*>(mCrystal->GetScattererRegistry().WXCreate(this));
  if (mScattererRegistryPanel != nullptr) AddWidget(mScattererRegistryPanel);

  // Comes after the fields are made: RefreshControls uses mSpaceGroupField without testing it, so
  // a refresh must not run earlier.
  UpdateFromObject();
  Layout();
}

void WXCrystal::AppendMenus() {
  WXZynMenuBar& bar = *mMenuBar;
  bar.AppendMenu("File", kIdFirstMenu);
  bar.AppendMenuItem(kIdFirstMenu, gSaveAsTextId, "Save as text");
  bar.AppendMenuItem(kIdFirstMenu, gSaveAsCIFId, "Save as CIF");

  bar.AppendMenu("Parameters", kIdParametersMenu);
  bar.AppendMenuItem(kIdParametersMenu, gAddAntibumpDistanceId, "Add Antibump distance");
  bar.AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
  bar.AppendMenuItem(kIdParametersMenu, kIdUnfixAll, "Unfix all");
  bar.AppendMenuItem(kIdParametersMenu, kIdRandomize, "Randomize Configuration");
  bar.AppendMenuItem(kIdParametersMenu, gSetRelativeXYZLimitsId, "Set Relative Limits On All XYZ Parameters");

  bar.AppendMenu("Scatterers", gScatterersMenuId);
  bar.AppendMenuItem(gScatterersMenuId, gAddAtomicPowerId, "Add Atomic Scattering Power");
  bar.AppendMenuItem(gScatterersMenuId, gAddSpherePowerId, "Add Sphere Scattering Power");
  bar.AppendMenuItem(gScatterersMenuId, gRemovePowerId, "Remove Scattering Power");
  bar.FindMenu(gScatterersMenuId).AppendSeparator();
  bar.AppendMenuItem(gScatterersMenuId, gAddAtomId, "Add Atom");
  bar.AppendMenuItem(gScatterersMenuId, gAddMoleculeId, "Add Molecule");
  bar.AppendMenuItem(gScatterersMenuId, gImportFenskeHallId, "Import Molecule from Fenske-Hall Z-Matrix");
  bar.AppendMenuItem(gScatterersMenuId, gRemoveScattererId, "Remove Scatterer");
  bar.AppendMenuItem(gScatterersMenuId, gDuplicateScattererId, "Duplicate Scatterer");
  bar.FindMenu(gScatterersMenuId).AppendSeparator();
  for (const PolyhedronItem& item : gPolyhedra) bar.AppendMenuItem(gScatterersMenuId, item.id, item.label);

  bar.AppendMenu("Display", gDisplayMenuId);
  bar.AppendMenuItem(gDisplayMenuId, gShow3DViewId, "3D Display");

  // Fix all, Unfix all and Randomize are the refinable-object panel's own.
  BindMenuCommand(this, gSaveAsCIFId, &WXCrystal::OnMenuSaveAsCIF);
  BindMenuCommand(this, gSaveAsTextId, &WXCrystal::OnMenuSaveAsText);
  BindMenuCommand(this, gAddAntibumpDistanceId, &WXCrystal::OnMenuAddAntibumpDistance);
  BindMenuCommand(this, gSetRelativeXYZLimitsId, &WXCrystal::OnMenuSetRelativeXYZLimits);
  BindMenuCommand(this, gShow3DViewId, &WXCrystal::OnMenuShow3DView);
  BindMenuCommand(this, gAddAtomicPowerId, &WXCrystal::OnMenuAddAtomicScatteringPower);
  BindMenuCommand(this, gAddSpherePowerId, &WXCrystal::OnMenuAddSphereScatteringPower);
  BindMenuCommand(this, gRemovePowerId, &WXCrystal::OnMenuRemoveScatteringPower);
  BindMenuCommand(this, gAddAtomId, &WXCrystal::OnMenuAddScatterer);
  BindMenuCommand(this, gAddMoleculeId, &WXCrystal::OnMenuAddScatterer);
  // The atom, molecule and polyhedron items share one handler, which tells them apart by the id of
  // the event.
  for (const PolyhedronItem& item : gPolyhedra) BindMenuCommand(this, item.id, &WXCrystal::OnMenuAddScatterer);
  BindMenuCommand(this, gImportFenskeHallId, &WXCrystal::OnMenuImportFenskeHallZMatrix);
  BindMenuCommand(this, gRemoveScattererId, &WXCrystal::OnMenuRemoveScatterer);
  BindMenuCommand(this, gDuplicateScattererId, &WXCrystal::OnMenuDuplicateScatterer);
}

WXCrystal::~WXCrystal() {
  if (mView != nullptr) {
    // The lists live in the view's context: deleted while it can be made current.
    if (mStructureList != 0 && mListsContext == mView->GetGLContextSerial() && mView->ActivateGLContext()) {
      // List names are numbers that mean something only in their own context. Deleting them under
      // another one could remove lists that belong to somebody else, hence the comparison of
      // serials above.
      glDeleteLists(mStructureList, 1);
      glDeleteLists(mLabelsList, 1);
    }
    // Kept in a local because ForgetGLCanvas clears mViewFrame. The order matters: Destroy() may
    // delete the frame later, from the event loop, when this panel is gone. By then the close
    // handler must be unbound and the view's owner null, or either would call into a destroyed
    // editor.
    wxFrame* frame = mViewFrame;
    frame->Unbind(wxEVT_CLOSE_WINDOW, &WXCrystal::OnViewFrameClose, this);
    ForgetGLCanvas(mView);
    frame->Destroy();
  }
  // Runs whether or not a view was open, and a second time when ForgetGLCanvas has just done it.
  // It releases a worker that still waits for lists this panel will no longer compile.
  mListHandOver->ViewClosed();
}

// ------------------------------------------------------------ update protocol

void WXCrystal::UpdateFromObject() {
  try {
    mCrystal->ComputeBumpMergeCost();  // the "AntiBump" field shows the cost it stores
  } catch (const MarvaneException&) {
    // The structure cannot be evaluated now (its message is out): the field keeps the last cost.
  } catch (const ImpossibleConfiguration&) {
  }
  WXRefinableObj::UpdateFromObject();
  // The two threads part here. A worker does not touch the view; it stays in this call until its
  // request is served or the wait ends otherwise. The GUI thread compiles at once, and does
  // nothing when no view is open.
  if (!IsGuiThread()) RequestGLListsFromWorker();
  else if (mView != nullptr) RebuildGLLists(false, mView->GetAtomBox());
}

void WXCrystal::RefreshControls() {
  if (!CheckGuiThread("WXCrystal::RefreshControls")) return;
  mSpaceGroupField->SetText(mCrystal->GetSpaceGroup().GetSymbol());
  // mViewTitle holds the title last given to the frame, so the window is touched after a renaming
  // and not at each refresh.
  if (mViewFrame != nullptr && mViewTitle != mCrystal->GetName()) {
    mViewTitle = mCrystal->GetName();
    SetWindowTitle(*mViewFrame, mViewTitle);
  }
  WXRefinableObj::RefreshControls();
}

bool WXCrystal::OnNameFieldChanged(int fieldId) {
  // The base class is asked first and handles the fields it knows; true means the change is dealt
  // with. An id that neither class knows returns false.
  if (WXRefinableObj::OnNameFieldChanged(fieldId)) return true;
  if (fieldId != gSpaceGroupFieldId) return false;
  const std::string symbol = mSpaceGroupField->GetText();
  if (IsBlank(symbol)) {
    InformUser("An empty spacegroup symbol changes nothing: the space group stays " +
               mCrystal->GetSpaceGroup().GetSymbol());
  } else {
    try {
      // Init gets the present cell and name back, so the symbol is the one thing that changes. The
      // values come from the crystal and not from the fields on screen.
      mCrystal->Init(mCrystal->LatticePar(0), mCrystal->LatticePar(1), mCrystal->LatticePar(2),
                     mCrystal->LatticePar(3), mCrystal->LatticePar(4), mCrystal->LatticePar(5), symbol,
                     mCrystal->GetName());
    } catch (...) {
      ShowCaughtException(this);  // a cell the new symmetry makes degenerate: nothing changed
    }
  }
  UpdateFromObject();  // puts the crystal's symbol back into the field
  Layout();
  return true;
}

// ------------------------------------------------------------ display lists

WXCrystal::GLListsLock::GLListsLock(WXCrystal& panel) : mPanel(panel), mHeld(!panel.mListsLocked.exchange(true)) {}

// The lock never waits. exchange(true) returns the previous flag: false means this object took it,
// true that another holds it. The flag is cleared only by the object that took it, otherwise a
// failed attempt would open the lists while the holder still uses them.
WXCrystal::GLListsLock::~GLListsLock() {
  if (mHeld) mPanel.mListsLocked = false;
}

void WXCrystal::RebuildGLLists(bool onlyIndependentAtoms, const FractionalBox& box) {
  if (!IsGuiThread()) {
    RequestGLListsFromWorker();
    return;
  }
  // Text still being typed goes into the crystal first, so that the lists show it. The view is
  // tested after that step, because CompileGLLists uses mView without a test of its own.
  CommitPendingUserInput();
  if (mView != nullptr) CompileGLLists(onlyIndependentAtoms, box);
}

void WXCrystal::CompileGLLists(bool onlyIndependentAtoms, const FractionalBox& box) {
  // Taken before the drawing and handed to FinishCompile afterwards, so this compilation answers
  // for the requests known at its start. One filed during the drawing may stand for a change the
  // drawing has missed.
  const std::uint64_t served = mListHandOver->BeginCompile();
  bool compiled = false;
  if (mView->ActivateGLContext()) {
    GLListsLock lock(*this);
    if (lock.IsHeld()) {
      // New names are made for the first view and after a change of context. If the lists were
      // made in context 3 and the view now reports 4, both names are generated again; a view that
      // also reports 3 keeps them, and compiling replaces their contents.
      if (mStructureList == 0 || mListsContext != mView->GetGLContextSerial()) {
        // Names belong to a context: a view with a context of its own needs new ones.
        mStructureList = glGenLists(1);
        mLabelsList = glGenLists(1);
        mListsContext = mView->GetGLContextSerial();
      }
      // Both lists are compiled under one lock, so that a paint which takes the lock does not
      // combine a new structure with old labels. When the lock is taken elsewhere, this
      // compilation is skipped.
      CompileOneList(mStructureList, onlyIndependentAtoms, box, false);
      CompileOneList(mLabelsList, onlyIndependentAtoms, box, true);
      compiled = true;
    }
  }
  // A view that cannot draw yet serves the requests too: a worker must not
  // wait for a compilation that cannot happen.
  mListHandOver->FinishCompile(served);
  // Asked for after the lock has gone out of scope, so the paint can take it. Without new lists
  // there is nothing fresh to show, and no repaint is requested.
  if (compiled) mView->PostRedraw();
}

void WXCrystal::CompileOneList(unsigned list, bool onlyIndependentAtoms, const FractionalBox& box, bool names) {
  // GL_COMPILE records the calls without drawing them. The matrix push and pop are recorded as
  // well, so calling the list later leaves the view's matrix as it was.
  glNewList(list, GL_COMPILE);
  glPushMatrix();
  // An exception must not leave this function: glEndList would be skipped, and the GL calls that
  // follow would go on being recorded into this list.
  try {
    mCrystal->DrawOpenGL(onlyIndependentAtoms, box[0], box[1], box[2], box[3], box[4], box[5], names);
  } catch (...) {
    // The list keeps what was drawn before the structure failed; the GL state is restored below.
    std::cout << "WXCrystal: the drawing of " << mCrystal->GetName()
              << " is incomplete: " << MessageOfCaughtException() << std::endl;
  }
  glPopMatrix();
  glEndList();
}

void WXCrystal::RequestGLListsFromWorker() {
  // This copy keeps the hand-over alive through Wait, even if the panel that owns the other
  // reference is destroyed meanwhile.
  const std::shared_ptr<DisplayListHandOver> handOver = mListHandOver;
  const DisplayListHandOver::Ticket ticket = handOver->Request();
  if (!ticket) return;  // no view open
  WXCrystal* const panel = this;
  // The view and its box are read when the notice runs and not when it is posted, since the user
  // may close the view or change its limits in between. A ticket served in the meantime saves a
  // second compilation.
  GuiDispatcher::Instance().PostToWidget(*this, [panel, ticket]() {
    if (!panel->mListHandOver->IsServed(ticket) && panel->mView != nullptr)
      panel->RebuildGLLists(false, panel->mView->GetAtomBox());
  });
  const auto end =
      handOver->Wait(ticket, kWorkerWaitBound, []() { return !GuiDispatcher::Instance().IsStarted(); });
  // Of the ways the wait can end, this one alone is reported. A served request, a closed view or a
  // GUI that is shutting down lets the worker go on silently.
  if (end == DisplayListHandOver::WaitEnd::TimedOut)
    std::cout << "WXCrystal: the 3-D view of " << mCrystal->GetName()
              << " was not redrawn in time; the optimisation goes on" << std::endl;
}

// ------------------------------------------------------------ 3-D view

void WXCrystal::OnMenuShow3DView(wxCommandEvent&) {
  if (mView != nullptr) {
    BringToFront(*mViewFrame);  // asked for again: the open view comes to the front (a closed one is forgotten)
    return;
  }
  const std::string name = mCrystal->GetName();
  auto* frame = new wxFrame(this, wxID_ANY, ToWx(name), wxDefaultPosition, wxSize(400, 400), wxDEFAULT_FRAME_STYLE,
                            "frame");
  mViewTitle = name;
  SetWindowTitle(*frame, name);
  CrystalView* view = MakeCrystalView(*this, *frame);
  if (view == nullptr) {
    // The members are still unset here, so destroying the frame is all the undoing this case
    // needs.
    frame->Destroy();
    ShowRefusal(this, "This program has no 3D view");
    return;
  }
  frame->CreateStatusBar(1, wxSTB_SIZEGRIP, 0);
  SetStatusBarText(*frame, name);
  frame->Bind(wxEVT_CLOSE_WINDOW, &WXCrystal::OnViewFrameClose, this);
  // Set once the view exists and the close handler is bound; until then RebuildGLLists finds no
  // view and does nothing. ViewOpened() follows, because from there on a worker's request gets a
  // ticket and needs a view that can serve it.
  mView = view;
  mViewFrame = frame;
  mListHandOver->ViewOpened();
  PlaceBeside(*frame, *wxGetTopLevelParent(this));
  frame->Show();
  // Follows Show() because a view may be unable to make its context current before it is on
  // screen, and CompileGLLists would then produce no lists.
  RebuildGLLists(false, mView->GetAtomBox());
}

void WXCrystal::OnViewFrameClose(wxCloseEvent& event) {
  // The comparison keeps a late close of an earlier frame from detaching the view that is open
  // now.
  if (event.GetEventObject() == mViewFrame) ForgetGLCanvas(mView);
  event.Skip();  // the frame destroys itself, and the view with it
}

// Reached when the frame closes, from the editor's destructor and from the view's destructor.
// Whichever comes first does the work: afterwards mView is null and a repeated call returns at
// once. The list names and their context serial are kept, so that a later view sharing that
// context can compile into the same names.
void WXCrystal::ForgetGLCanvas(const CrystalView* view) {
  if (view == nullptr || view != mView) return;
  mView->DetachFromOwner();
  mView = nullptr;
  mViewFrame = nullptr;
  mViewTitle.clear();
  mListHandOver->ViewClosed();
}

// ------------------------------------------------------------ file commands

void WXCrystal::OnMenuSaveAsCIF(wxCommandEvent&) {
  CommitPendingUserInput();
  SaveToChosenFile(this, "*.cif", "WXCrystal::OnMenuSaveAsCIF()", [this](std::ostream& os) { mCrystal->WriteCIF(os); });
}

void WXCrystal::OnMenuSaveAsText(wxCommandEvent&) {
  CommitPendingUserInput();
  SaveToChosenFile(this, "*.txt", "WXCrystal::OnMenuSaveAsText()", [this](std::ostream& os) {
    mCrystal->Print(os);
    mCrystal->PrintMinimalDistanceTable(0.05f, os);
  });
}

void WXCrystal::OnMenuImportFenskeHallZMatrix(wxCommandEvent&) {
  std::string path;
  if (!Dialogs().AskFile(this, "Choose a file with a Fenske-Hall Z-matrix", "*.fhz",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, path))
    return;
  std::ifstream file = OpenFileForInput(path, "WXCrystal::OnMenuImportFenskeHallZMatrix()");
  // Read into a Z-matrix of this crystal that the crystal never holds; a file
  // that cannot be read throws before anything is added.
  const std::unique_ptr<ZScatterer> zmatrix(new ZScatterer(FileNameOfPath(path), mCrystal, 0, 0, 0, 0, 0, 0));
  zmatrix->ImportFenskeHallZMatrix(file, path);
  file.close();
  std::unique_ptr<Molecule> molecule(ConvertZScattererToMolecule(*zmatrix));
  if (molecule == nullptr) {
    ShowRefusal(this, "The Z-matrix of " + path + " has no atoms: no molecule is added");
    return;
  }
  // Until release() the unique_ptr frees the molecule on an early exit; here it passes to the
  // crystal. UpdateFromObject then renews the cost and an open view's lists.
  mCrystal->AddScatterer(molecule.release());
  UpdateFromObject();
}

// ------------------------------------------------------------ parameter commands

void WXCrystal::OnMenuAddAntibumpDistance(wxCommandEvent&) {
  CommitPendingUserInput();
  ObjRegistry<ScatteringPower>& powers = mCrystal->GetScatteringPowerRegistry();
  int index = -1;
  // The crystal stays untouched until both powers and the distance are known, so Cancel at any of
  // the three questions changes nothing. The same power may be picked twice, which sets the
  // distance between atoms of one type.
  const ScatteringPower* first = PickFromRegistry(powers, this, "Atom type (ScatteringPower) #1", index);
  if (first == nullptr) return;
  const ScatteringPower* second = PickFromRegistry(powers, this, "Atom type (ScatteringPower) #2", index);
  if (second == nullptr) return;
  double distance = 0;
  if (!AskNumber(this, "Antibump Distance", "Enter antibmup distance (<bond length) (Angstroems)", "1.2", distance))
    return;
  mCrystal->AddBumpMergeDistance(*first, *second, static_cast<float>(distance));
  mCrystal->UpdateDisplay();
}

void WXCrystal::OnMenuSetRelativeXYZLimits(wxCommandEvent&) {
  CommitPendingUserInput();
  double typed = 0;
  if (!AskNumber(this, "Relative limits", "Enter relative limits for x,y,z (Angstroems)", "0.5", typed)) return;
  // The sign is dropped, so -0.5 means the same as 0.5 and the lower limit cannot end up above the
  // upper one.
  const float distance = static_cast<float>(std::fabs(typed));
  const RefParType* axes[3] = {gParTypeTranslationX, gParTypeTranslationY, gParTypeTranslationZ};
  for (int i = 0; i < 3; ++i) {
    // Lattice parameters 0 to 2 are a, b and c, in step with the x, y and z types above. Dividing
    // turns Angstroems into fractions of the axis: 0.5 on an axis of 10 gives limits of -0.05 and
    // +0.05.
    const float length = mCrystal->LatticePar(i);
    mCrystal->SetRelativeLimits(axes[i], -distance / length, distance / length);
  }
}

// ------------------------------------------------------------ scattering powers

void WXCrystal::OnMenuAddAtomicScatteringPower(wxCommandEvent&) {
  mCrystal->AddScatteringPower(new ScatteringPowerAtom("Change me", "H", 1.0f));
  Layout();
}

void WXCrystal::OnMenuAddSphereScatteringPower(wxCommandEvent&) {
  mCrystal->AddScatteringPower(new ScatteringPowerSphere);
  Layout();
}

void WXCrystal::OnMenuRemoveScatteringPower(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  ScatteringPower* power =
      PickFromRegistry(mCrystal->GetScatteringPowerRegistry(), this, "Choose Scattering Power to remove:", index);
  if (power == nullptr) return;
  // Scatterers keep pointers to their powers: a power in use stays.
  std::string users;
  for (const Scatterer* scatterer : mCrystal->GetScattererRegistry()) {
    std::string user;
    // The scatterer fills in the name of the user it reports. The names are joined for the
    // message, so users "O1" and "O2" read "O1, O2", and an empty string afterwards means the
    // power is free.
    if (scatterer->UsesScatteringPower(*power, user)) users += (users.empty() ? "" : ", ") + user;
  }
  if (!users.empty()) {
    ShowRefusal(this, "The scattering power " + power->GetName() + " is still used by " + users +
                          ": it is not removed");
    return;
  }
  mCrystal->RemoveScatteringPower(power);
  {
    ConsoleText out;  // a run of another crystal may print meanwhile
    mCrystal->XMLOutput(out, 0);
  }
  Layout();
}

// ------------------------------------------------------------ scatterers

void WXCrystal::OnMenuAddScatterer(wxCommandEvent& event) {
  CommitPendingUserInput();
  const int id = event.GetId();
  Scatterer* scatterer = nullptr;
  if (id == gAddAtomId) {
    int index = -1;
    const ScatteringPower* power = PickFromRegistry(mCrystal->GetScatteringPowerRegistry(), this,
                                                    "Choose an atom type (ScatteringPower):", index);
    if (power == nullptr) return;
    scatterer = new Atom(0, 0, 0, "Change Me!", power);
  } else if (id == gAddMoleculeId) {
    scatterer = new Molecule(*mCrystal, "Molecule");
  } else {
    for (int item = 0; item < kPolyhedronCount; ++item)
      if (id == gPolyhedra[item].id) AddPolyhedron(item);
    // AddPolyhedron adds its own molecule or, after Cancel, none, so the common AddScatterer call
    // below must not run with the null pointer.
    return;
  }
  mCrystal->AddScatterer(scatterer);
  Layout();
}

void WXCrystal::AddPolyhedron(int item) {
  const PolyhedronItem& polyhedron = gPolyhedra[item];
  ObjRegistry<ScatteringPower>& powers = mCrystal->GetScatteringPowerRegistry();
  int index = -1;
  const ScatteringPower* central = PickFromRegistry(powers, this, polyhedron.centralMessage, index);
  if (central == nullptr) return;
  const ScatteringPower* corner = PickFromRegistry(powers, this, polyhedron.cornerMessage, index);
  if (corner == nullptr) return;
  double distance = 0;
  if (!AskNumber(this, "Bond length", "Enter bond length (Angstroems)", "1", distance)) return;
  // All corners would sit on the centre (or beyond it).
  if (!(distance > 0)) {
    // Zero and negative lengths end the command, while text that is no number is handed back for
    // correction inside AskNumber.
    ShowRefusal(this, "The bond length must be > 0 (Angstroems): no polyhedron is added");
    return;
  }
  // Powers named "Si" and "O" with the tetrahedron row, whose count is "4", give "SiO4".
  const std::string name = central->GetName() + corner->GetName() + polyhedron.count;
  std::unique_ptr<Molecule> molecule(
      polyhedron.build(*mCrystal, name, central, corner, static_cast<float>(distance)));
  {
    ConsoleText out;
    // Printed before release(), after which molecule is null.
    molecule->PrintRestraintReport(out);
  }
  mCrystal->AddScatterer(molecule.release());
  Layout();
}

void WXCrystal::OnMenuRemoveScatterer(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  Scatterer* scatterer =
      PickFromRegistry(mCrystal->GetScattererRegistry(), this, "Select the Scatterer to remove:", index);
  if (scatterer == nullptr) return;
  mCrystal->RemoveScatterer(scatterer);
  Layout();
  // Renews the cost and, with a view open, the lists, which were compiled while the removed
  // scatterer was still part of the crystal.
  UpdateFromObject();
}

void WXCrystal::OnMenuDuplicateScatterer(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  const Scatterer* source =
      PickFromRegistry(mCrystal->GetScattererRegistry(), this, "Select the Scatterer to duplicate:", index);
  if (source == nullptr) return;
  std::unique_ptr<Scatterer> copy(source->Clone());
  // Renamed before it is added, so the crystal receives the copy under its own name: "Ca1" gives
  // "Ca1(copy)". If naming or cloning throws, the unique_ptr frees what exists and the crystal is
  // unchanged.
  copy->SetName(source->GetName() + "(copy)");
  mCrystal->AddScatterer(copy.release());
  Layout();
}

} // namespace Marvane
