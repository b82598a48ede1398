/*
 * Builds a refinable object whose parameters point at its own member variables, and the panel that
 * edits those same variables. The constructor registers parameters, options and a sub-object; the
 * panel then walks the parameters to create their fields and adds plain fields by hand. Menu and
 * button events come back to handlers bound in the panel's constructor, which report through the
 * shared frame pointer, so that pointer has to be set before a menu choice can show anything.
 */
#include "GalleryObject.h"

#include <wx/frame.h>

#include "gui/DialogProvider.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WxText.h"
#include "refobj/MarvaneException.h"

using namespace Marvane;

namespace Gallery {
namespace {

wxFrame* gFrame = nullptr;

// Ids are drawn in order of declaration. The four menu items must stay together in this order,
// because one Bind covers them as a range; gThrowItem comes after it and has its own handler.
const UniqueWindowId gMenuOne, gMenuTwo, gMenuThree;
const UniqueWindowId gFirstOfOne, gSecondOfOne, gFirstOfTwo, gSecondOfTwo, gThrowItem;
const UniqueWindowId gShapeChoice;

const std::string kShapes[] = {"Sphere", "Cube", "Tetrahedron"};

} // namespace

void SetGalleryFrame(wxFrame* frame) { gFrame = frame; }
wxFrame* GetGalleryFrame() { return gFrame; }

GalleryObject::GalleryObject(const std::string& name) {
  SetName(name);
  AddPar(new RefinablePar("Length", &mLength, 0, 10, gParTypeRoot, 0, true, false, true, false, 1, 1));
  // Stored in radians up to a full turn; the scale is for display only, so 1.0 shows as about
  // 57.3.
  AddPar(new RefinablePar("Angle", &mAngle, 0, 6.2831855f, gParTypeRoot, 0, false, false, true, true, kRadToDeg,
                          6.2831855f));
  AddPar(new RefinablePar("Weight", &mWeight, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  AddPar(new RefinablePar("Hidden", &mHidden, 0, 10, gParTypeRoot, 0, false, false, false, false, 1, 1));
  // Static, so the addresses handed to Init stay valid after the constructor returns.
  static const std::string colourName("Colour");
  static const std::string colourChoices[3] = {"Red", "Green", "Blue"};
  mColour.Init(3, &colourName, colourChoices);
  AddOption(&mColour);
  static const std::string modeName("Mode");
  static const std::string modeChoices[2] = {"Fast", "Careful"};
  mMode.Init(2, &modeName, modeChoices);
  AddOption(&mMode);
  mPart.SetName("Part");
  // The parameter belongs to mPart, but its value lives in the enclosing object.
  mPart.AddPar(new RefinablePar("PartValue", &mPartValue, 0, 10, gParTypeRoot, 0, false, false, true, false, 1, 1));
  AddSubObject(mPart);
}

const std::string& GalleryObject::GetClassName() const {
  static const std::string name("GalleryObject");
  return name;
}

WXGalleryObject::WXGalleryObject(wxWindow* parent, GalleryObject* object) : WXRefinableObj(parent, object) {
  mNameField->SetForegroundColour(wxColour(255, 0, 0));

  mMenuBar->AppendMenu("One", gMenuOne);
  mMenuBar->AppendMenuItem(gMenuOne, gFirstOfOne, "First of One");
  mMenuBar->AppendMenuItem(gMenuOne, gSecondOfOne, "Second of One");
  mMenuBar->AppendMenu("Two", gMenuTwo);
  mMenuBar->AppendMenuItem(gMenuTwo, gFirstOfTwo, "First of Two");
  mMenuBar->AppendMenuItem(gMenuTwo, gSecondOfTwo, "Second of Two");
  mMenuBar->AppendMenu("Three", gMenuThree);
  mMenuBar->AppendMenuItem(gMenuThree, gThrowItem, "Throw an error");
  mMenuBar->AppendMenu("Parameters", kIdParametersMenu);
  mMenuBar->AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
  mMenuBar->AppendMenuItem(kIdParametersMenu, kIdUnfixAll, "Unfix all");
  mMenuBar->AppendMenuItem(kIdParametersMenu, kIdRandomize, "Randomize Configuration");

  for (long i = 0; i < object->GetParCount(); ++i) {
    GuiTwin* field = object->GetPar(i).WXCreate(this);
    AddWidget(dynamic_cast<WXZynObjBasic*>(field));
  }
  auto* plain = new WXFieldPar<float>(this, "Plain:", -1, &object->mPlain, 90);
  auto* degrees = new WXFieldPar<float>(this, "Degrees:", -1, &object->mDegrees, 90);
  degrees->SetDisplayScale(kRadToDeg);
  auto* count = new WXFieldPar<long>(this, "Count:", -1, &object->mCount, 90);
  auto* note = new WXFieldString(this, object->mNote, -1, 120);
  note->SetLabel("Note:");
  mShape = new WXFieldChoice(this, gShapeChoice, "Shape:", 120);
  // The list type is spelled out because the pointers have different types, from which a bare
  // braced list can't be deduced.
  for (WXZynObjBasic* widget : std::initializer_list<WXZynObjBasic*>{plain, degrees, count, note, mShape})
    AddWidget(widget);
  // The sub-object gets its own panel inside this one.
  AddWidget(dynamic_cast<WXZynObjBasic*>(object->mPart.WXCreate(this)));

  // Both ends of the id range are included.
  Bind(wxEVT_MENU, &WXGalleryObject::OnMenuItem, this, gFirstOfOne, gSecondOfTwo);
  Bind(wxEVT_MENU, &WXGalleryObject::OnThrow, this, gThrowItem);
  Bind(wxEVT_BUTTON, &WXGalleryObject::OnShapeButton, this, gShapeChoice);
  UpdateFromObject();
  Layout();
}

// The event carries only an id, so each menu is searched in turn: for gFirstOfTwo, "One" gives
// null and "Two" gives the item.
void WXGalleryObject::OnMenuItem(wxCommandEvent& event) {
  for (int i = 0; i < mMenuBar->GetMenuCount(); ++i)
    if (const wxMenuItem* item = mMenuBar->GetMenu(i)->FindItem(event.GetId())) {
      if (gFrame != nullptr)
        SetStatusBarText(*gFrame, "menu item reached the panel: " + FromWx(item->GetItemLabelText()));
      return;
    }
}

void WXGalleryObject::OnShapeButton(wxCommandEvent&) {
  // Typed text still pending in a field is committed before the dialog opens.
  CommitPendingUserInput();
  int choice = -1;
  const std::vector<std::string> shapes(std::begin(kShapes), std::end(kShapes));
  // The index refers to kShapes, so 2 gives "Tetrahedron". Cancel or a negative index leaves the
  // field as it was.
  if (Dialogs().AskSingleChoice(this, "Choose a shape:", "Choose", shapes, wxDefaultSize, choice) && choice >= 0)
    mShape->SetChoiceText(kShapes[choice]);
}

void WXGalleryObject::OnThrow(wxCommandEvent&) {
  throw MarvaneException("WXGalleryObject::OnThrow(): the gallery's error, on request");
}

} // namespace Gallery
