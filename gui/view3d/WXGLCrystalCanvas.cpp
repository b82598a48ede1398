/*
 * Shows one crystal and its Fourier map surfaces in an OpenGL canvas and handles the mouse, keys
 * and popup menu that change the view. Commands alter mState, the maps or the surfaces and then
 * ask for a repaint; drawing itself happens in Render, called from the paint event. The view owns
 * its maps in mMaps, and each entry of mSurfaces points into them and owns a display list. The GL
 * context is shared with other views, so it is made current before GL work and its state is set
 * anew before drawing. The owning crystal window may be gone, hence the null checks.
 */
#include "gui/view3d/WXGLCrystalCanvas.h"

#include <wx/busyinfo.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <map>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXField.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/editors/EditorSupport.h"
#include "gui/editors/WXCrystal.h"
#include "gui/view3d/SharedGLContext.h"
#include "gui/view3d/UserSelectBoundingBox.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"
#include "view/ContourSurfaceChoices.h"
#include "view/POVRayScene.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

// Tells the view's own redraw requests from other update-UI events: PostRedraw queues an event
// with this id and the constructor binds OnRedrawRequest to it alone.
const UniqueWindowId gRedrawId;
// One set of ids serves all views. That causes no mix-up, because each view binds the commands on
// itself and pops up its own menu.
UniqueWindowId gMenuIds[kViewMenuItemCount];

const char* const kBusyText = "Processing Fourier Map...";

// The menu's items: label at start, whether it belongs to the maps (those
// are disabled while the view holds none) and the command.
struct MenuItemEntry {
  ViewMenuItem item;
  const char* label;
  bool mapItem;
  void (WXGLCrystalCanvas::*command)(wxCommandEvent&);
};

// The order here is the order in the menu. Ids are looked up by the enumerator's value, not by the
// position in this table, so rows can move freely, but a new item needs kViewMenuItemCount raised.
// A Show/Hide label names what the next click does and so has to agree with the starting value of
// its flag in mState.
const MenuItemEntry kMenuItems[kViewMenuItemCount] = {
    {ViewMenuItem::Update, "&Update", false, &WXGLCrystalCanvas::OnMenuUpdate},
    {ViewMenuItem::ChangeDisplayLimits, "Change display &Limits", false, &WXGLCrystalCanvas::OnMenuChangeDisplayLimits},
    {ViewMenuItem::ShowHideCrystal, "Hide Crystal", false, &WXGLCrystalCanvas::OnMenuShowHideCrystal},
    {ViewMenuItem::ShowHideAtomLabels, "Hide Atom Labels", false, &WXGLCrystalCanvas::OnMenuShowHideAtomLabels},
    {ViewMenuItem::ShowHideCursor, "Show Cursor", false, &WXGLCrystalCanvas::OnMenuShowHideCursor},
    {ViewMenuItem::SetViewCentre, "Set view cntr and cursor pos.", false, &WXGLCrystalCanvas::OnMenuSetViewCentre},
    {ViewMenuItem::WritePOVRay, "Create POVRay file", false, &WXGLCrystalCanvas::OnMenuWritePOVRay},
    {ViewMenuItem::LoadGRDMap, "Load GRD Fourier Map", false, &WXGLCrystalCanvas::OnMenuLoadGRDMap},
    {ViewMenuItem::LoadDSN6Map, "Load DSN6 Fourier Map", false, &WXGLCrystalCanvas::OnMenuLoadDSN6Map},
    {ViewMenuItem::ChangeContourValue, "Change Contour Value", true, &WXGLCrystalCanvas::OnMenuChangeContourValue},
    {ViewMenuItem::AddContourValue, "Add Contour Value", true, &WXGLCrystalCanvas::OnMenuAddContourValue},
    {ViewMenuItem::ShowHideMaps, "Hide Fourier Map", true, &WXGLCrystalCanvas::OnMenuShowHideMaps},
    {ViewMenuItem::ChangeMapColour, "Change Fourier Color", true, &WXGLCrystalCanvas::OnMenuChangeMapColour},
    {ViewMenuItem::ToggleWireframe, "Toggle WireFrame/Filled", true, &WXGLCrystalCanvas::OnMenuToggleWireframe},
    {ViewMenuItem::UnloadMaps, "Unload Fourier Map(s)", true, &WXGLCrystalCanvas::OnMenuUnloadMaps},
    {ViewMenuItem::ChangeMapLimits, "Change Fourier Limits", true, &WXGLCrystalCanvas::OnMenuChangeMapLimits},
};

// The views alive now, each with a number of its own, so that a redraw
// asked for from another thread reaches only the view it was meant for
// (GUI thread only).
std::map<const WXGLCrystalCanvas*, std::uint64_t>& LiveViews() {
  // The constructor enters a view and the destructor removes it, so a pointer found here belongs
  // to a living view.
  static std::map<const WXGLCrystalCanvas*, std::uint64_t> views;
  return views;
}

// Numbers start at 1 and are not reused. The address alone would not do as identity, since a new
// view can be allocated where a deleted one was. There is no lock, so views have to be created on
// the GUI thread.
std::uint64_t NewViewSerial() {
  static std::uint64_t last = 0;
  return ++last;
}

// The toolkit's default pixel format: RGBA, double-buffered, a depth buffer.
const wxGLAttributes& ViewAttributes() {
  static wxGLAttributes attributes = [] {
    wxGLAttributes a;
    // EndList has to come last: it terminates the attribute list, which the canvas cannot use
    // unterminated.
    a.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    return a;
  }();
  return attributes;
}

// The busy-information window of the map commands (traced as "busy: <text>").
class BusyNotice {
public:
  // The window stays up for as long as the object lives, so the scope of a BusyNotice decides how
  // long the user sees it.
  BusyNotice() : mInfo(ToWx(kBusyText)) { TraceGui("busy", kBusyText); }

private:
  wxBusyInfo mInfo;
};

} // namespace

// ------------------------------------------------------------ construction

WXGLCrystalCanvas::WXGLCrystalCanvas(WXCrystal* owner, wxFrame* parent, int id, const wxPoint& position,
                                     const wxSize& size)
    : wxGLCanvas(parent, ViewAttributes(), id, position, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      CrystalView(*owner),
      mFrame(parent),
      mViewSerial(NewViewSerial()) {
  // This only stores numbers and makes no GL call, so it can run before the view has joined the
  // shared context.
  SetProjection(ProjectionCause::Resize);
  SharedGLContext::Join(*this);
  // From here on a redraw asked for by another thread can find this view.
  LiveViews()[this] = mViewSerial;
  BuildPopupMenu();
  Bind(wxEVT_SIZE, &WXGLCrystalCanvas::OnSize, this);
  Bind(wxEVT_PAINT, &WXGLCrystalCanvas::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});  // the paint covers everything
  // One handler takes all mouse events, because it must follow the pointer between clicks to know
  // where a drag starts.
  for (const wxEventType type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK,
        wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW,
        wxEVT_MOUSEWHEEL})
    Bind(wxEventTypeTag<wxMouseEvent>(type), &WXGLCrystalCanvas::OnMouseEvent, this);
  Bind(wxEVT_KEY_DOWN, &WXGLCrystalCanvas::OnKeyDown, this);
  Bind(wxEVT_CHAR, &WXGLCrystalCanvas::OnChar, this);
  Bind(wxEVT_KEY_UP, [](wxKeyEvent&) {});
  Bind(wxEVT_UPDATE_UI, &WXGLCrystalCanvas::OnRedrawRequest, this, gRedrawId);
  // Deferred to the event loop, so that it runs after construction is complete.
  CallAfter([this]() { SetFocus(); });  // the keys go to the view
}

void WXGLCrystalCanvas::BuildPopupMenu() {
  mPopupMenu = new wxMenu("Crystal");
  for (const MenuItemEntry& entry : kMenuItems) {
    // Divides the commands for the crystal and the view from those for the maps, which begin with
    // this item.
    if (entry.item == ViewMenuItem::LoadGRDMap) mPopupMenu->AppendSeparator();
    const int id = MenuItemId(entry.item);
    mPopupMenu->Append(id, ToWx(entry.label), "");
    // A new view holds no map; AttachFourierMap enables these items and unloading disables them
    // again.
    if (entry.mapItem) mPopupMenu->Enable(id, false);
    BindMenuCommand(this, id, entry.command);
  }
}

WXGLCrystalCanvas::~WXGLCrystalCanvas() {
  // Removed first, so that a redraw still waiting in the dispatcher no longer finds the view.
  LiveViews().erase(this);
  if (WXCrystal* owner = GetOwner()) owner->ForgetGLCanvas(this);
  // With other views left the context stays, so the lists are deleted in it;
  // the last view's context takes its lists with it.
  const bool current = SharedGLContext::ViewCount() > 1 &&
                       (SharedGLContext::MakeCurrent(*this) || SharedGLContext::MakeCurrentOnAnyView());
  // Has to precede Leave: deleting the lists needs the context that this view may be giving up.
  // With no context current the lists are abandoned instead of deleted.
  DeleteMapsAndSurfaces(current);
  SharedGLContext::Leave(*this);
  // A popup menu is not attached to a menu bar, so no window deletes it.
  delete mPopupMenu;
}

int WXGLCrystalCanvas::MenuItemId(ViewMenuItem item) { return gMenuIds[static_cast<int>(item)]; }

// ------------------------------------------------------------ CrystalView

bool WXGLCrystalCanvas::ActivateGLContext() { return SharedGLContext::MakeCurrent(*this); }

std::uint64_t WXGLCrystalCanvas::GetGLContextSerial() const { return SharedGLContext::Serial(); }

// May be called from any thread while the view is alive. On the GUI thread it queues an event that
// leads to Refresh, so callers never paint from within their own code. On another thread it passes
// the request on and comes back here on the GUI thread.
void WXGLCrystalCanvas::PostRedraw() {
  if (IsGuiThread()) {
    wxQueueEvent(this, new wxUpdateUIEvent(gRedrawId));
    return;
  }
  // The lambda takes the pointer and the number by value and does not follow the pointer until the
  // lookup has succeeded.
  WXGLCrystalCanvas* const view = this;
  const std::uint64_t serial = mViewSerial;
  GuiDispatcher::Instance().RunOnGuiThread([view, serial]() {
    // Both must match. If view 3 was deleted and view 4 now lies at the same address, the pointer
    // is found but 4 differs from 3, and the request is dropped.
    const auto live = LiveViews().find(view);
    if (live != LiveViews().end() && live->second == serial) view->PostRedraw();
  });
}

// No background erase is asked for, since it would only cause flicker before the paint covers the
// whole area.
void WXGLCrystalCanvas::OnRedrawRequest(wxUpdateUIEvent&) { Refresh(false); }

// Null exactly when the owner is gone, so a non-null crystal also proves that GetOwner() can be
// used.
Crystal* WXGLCrystalCanvas::EditedCrystal() const {
  WXCrystal* owner = GetOwner();
  return owner != nullptr ? &owner->GetEditedCrystal() : nullptr;
}

// ------------------------------------------------------------ drawing

void WXGLCrystalCanvas::SetProjection(ProjectionCause cause) {
  // Only remembers the projection; ApplyGLState hands it to GL at the next paint or pointer
  // conversion. Changes to mState's field of view or distance therefore have no effect on the
  // projection until this is called, and the cause lets Planes choose the clipping planes.
  mProjectionFieldOfView = mState.mFieldOfView;
  mProjectionPlanes = mState.Planes(cause);
}

void WXGLCrystalCanvas::OnSize(wxSizeEvent& event) {
  SetProjection(ProjectionCause::Resize);
  Refresh(false);
  // Lets the toolkit's own size handling run as well.
  event.Skip();
}

// Sets the complete state on each call rather than once, since the context is shared and another
// view may have left its own viewport, matrices or lights in it. The view's context must be
// current.
void WXGLCrystalCanvas::ApplyGLState() {
  // GL counts in pixels: a client area of 400 x 300 at a scale factor of 2 gives a viewport of 800
  // x 600.
  const wxSize size = GetClientSize() * GetContentScaleFactor();
  glViewport(0, 0, size.x, size.y);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A view without height would divide by zero in the aspect ratio; an empty view keeps the
  // identity projection.
  if (size.x > 0 && size.y > 0)
    gluPerspective(mProjectionFieldOfView, double(size.x) / size.y, mProjectionPlanes.nearPlane,
                   mProjectionPlanes.farPlane);
  // GL transforms a light's position by the modelview matrix in force when it is set. The identity
  // loaded here is what keeps the light fixed to the viewer while the crystal turns.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  // A directional light from the upper left front, fixed to the viewer.
  const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1}, diffuse[4] = {0.6f, 0.6f, 0.6f, 1},
                specular[4] = {0.2f, 0.2f, 0.2f, 1}, position[4] = {-10, 10, 10, 0};
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glEnable(GL_LIGHT1);
  glDisable(GL_LIGHT0);
  // Brings normals back to unit length after the modelview transformation, so lighting does not
  // depend on the lengths supplied.
  glEnable(GL_NORMALIZE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Draws one picture into the back buffer. False means it is not complete and must not be swapped
// in, so the previous picture stays on screen. The order is maps, structure, labels, cursor, with
// the depth test deciding what hides what.
bool WXGLCrystalCanvas::Render() {
  WXCrystal* owner = GetOwner();
  if (owner == nullptr || owner->AreGLListsLocked() || !ActivateGLContext()) return false;
  // Done at the first paint that has a context. The start orientation comes from a drag that does
  // not move, and the extra redraw is queued, so it does not re-enter Render.
  if (!mGLInitialised) {
    mGLInitialised = true;
    mState.mOrientation = TrackballRotation(0, 0, 0, 0);
    SetProjection(ProjectionCause::Resize);
    PostRedraw();
  }
  for (ContourSurface& surface : mSurfaces)
    if (surface.list->GetListId() == 0) RecompileSurface(surface);  // left over while the view was off screen
  ApplyGLState();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const RotationMatrix rotation = RotationMatrixFromQuaternion(mState.mOrientation);
  // GL applies the last matrix call to a vertex first: the view translation moves the point, the
  // rotation turns it, and the final shift pushes it away from the eye. With a view distance of 50
  // and nearer at 1, the shift along z is -49, one unit closer than the structure.
  const auto viewTransform = [this, &rotation](float left, float nearer, bool translated) {
    glLoadIdentity();
    glTranslatef(left, 0, nearer - mState.mViewDistance);
    glMultMatrixf(rotation.data());
    if (translated) glTranslatef(mState.mViewTranslation[0], mState.mViewTranslation[1], mState.mViewTranslation[2]);
  };
  viewTransform(0, 0, true);
  // Checked again because the lists may have become locked since the first test. The back buffer
  // is already cleared, but it is not swapped.
  if (owner->AreGLListsLocked()) return false;

  if (mState.mShowMaps) {
    // The surfaces are in absolute coordinates, the structure centred on the atom box.
    const Vector3 centre = mState.AtomBoxCentreCartesian(owner->GetEditedCrystal());
    // The shift applies to the surfaces alone; the pop brings back the view transform that the
    // structure list is drawn under.
    glPushMatrix();
    glTranslatef(-centre[0], -centre[1], -centre[2]);
    for (const ContourSurface& surface : mSurfaces) surface.list->DrawList();
    glPopMatrix();
  }
  if (mState.mShowCrystal) {
    {
      // The lock lives in this inner block, so it is released before the labels take theirs. If it
      // cannot be had, the structure is left out of this picture rather than drawn from a list in
      // the middle of a rebuild.
      WXCrystal::GLListsLock lists(*owner);
      if (lists.IsHeld() && lists.StructureList() != 0) glCallList(lists.StructureList());
    }
    // Nested on purpose of the flags: hiding the crystal hides its labels too, whatever
    // mShowAtomLabels says.
    if (mState.mShowAtomLabels) {
      // 0.3 A to the left of and 1 A nearer than the structure.
      viewTransform(-0.3f, 1, true);
      WXCrystal::GLListsLock lists(*owner);
      if (lists.IsHeld() && lists.LabelsList() != 0) glCallList(lists.LabelsList());
    }
  }
  if (mState.mShowCursor) DrawCursor(rotation);
  glFlush();
  ShowStatusText();
  return true;
}

// The view translation is left out, so the cross stays in the middle of the view while the crystal
// is moved. It does turn with the crystal, showing its Cartesian axes as three lines from -1 to 1,
// each 2 long.
void WXGLCrystalCanvas::DrawCursor(const RotationMatrix& rotation) {
  glLoadIdentity();
  glTranslatef(0, 0, -mState.mViewDistance);
  glMultMatrixf(rotation.data());
  // White whatever the light: the emission is undone afterwards, so the
  // next paint does not draw the structure glowing.
  glPushAttrib(GL_LIGHTING_BIT);
  const GLfloat none[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, none);
  glMaterialfv(GL_FRONT, GL_SPECULAR, none);
  glMaterialf(GL_FRONT, GL_SHININESS, 0);
  glMaterialfv(GL_FRONT, GL_EMISSION, white);
  glBegin(GL_LINES);
  glVertex3f(-1, 0, 0);
  glVertex3f(1, 0, 0);
  glVertex3f(0, -1, 0);
  glVertex3f(0, 1, 0);
  glVertex3f(0, 0, -1);
  glVertex3f(0, 0, 1);
  glEnd();
  glPopAttrib();
}

void WXGLCrystalCanvas::ShowStatusText() {
  const Crystal* crystal = EditedCrystal();
  if (crystal == nullptr) return;
  std::vector<const UnitCellMapImport*> maps;
  // Plain pointers for the length of this call; mMaps keeps the ownership.
  for (const auto& map : mMaps) maps.push_back(map.get());
  const std::string text = mState.StatusText(*crystal, maps);
  if (text == mStatusText) return;  // every paint would write (and trace) the same text
  mStatusText = text;
  SetStatusBarText(*mFrame, text);
  // The frame widens (within the screen) when the text, with its maps,
  // outgrows it; not from inside the paint that wrote it.
  CallAfter([this, text]() { GrowToShowStatusText(*mFrame, text); });
}

void WXGLCrystalCanvas::OnPaint(wxPaintEvent&) {
  // A paint handler has to create this object even when nothing gets drawn; otherwise the area
  // stays marked as needing a paint.
  wxPaintDC dc(this);
  if (Render()) SwapBuffers();
}

// Turns a pointer position into a point of the crystal. A pointer gives no depth, so the depth of
// the view's centre is used: the centre is projected to the window and the pointer is unprojected
// at the depth found. The incoming z is not read, and on failure all three arguments stay as they
// were.
bool WXGLCrystalCanvas::WindowToCrystal(float& x, float& y, float& z) {
  if (!ActivateGLContext()) return false;
  // The projection, viewport and matrices read back below must be this view's, not those of
  // whichever view drew last.
  ApplyGLState();
  glLoadIdentity();
  // The rotation is not part of this matrix; ModelPointFromUnprojected takes over from the
  // unrotated point.
  glTranslatef(0, 0, -mState.mViewDistance);
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble windowX, windowY, depth, modelX, modelY, modelZ;
  const double scale = GetContentScaleFactor();
  if (!gluProject(0, 0, 0, model, projection, viewport, &windowX, &windowY, &depth) ||
      !gluUnProject(x * scale, y * scale, depth, model, projection, viewport, &modelX, &modelY, &modelZ))
    return false;
  const Vector3 point = mState.ModelPointFromUnprojected({float(modelX), float(modelY), float(modelZ)});
  x = point[0];
  y = point[1];
  z = point[2];
  return true;
}

// ------------------------------------------------------------ mouse and keys

void WXGLCrystalCanvas::OnMouseEvent(wxMouseEvent& event) {
  // Returning here keeps the last position inside the view as the start of the next step.
  if (event.Leaving()) return;
  if (event.ButtonDown()) SetFocus();
  const wxPoint pointer = event.GetPosition();
  const float x0 = mLastPointer[0], y0 = mLastPointer[1], x1 = float(pointer.x), y1 = float(pointer.y);
  const wxSize size = GetClientSize();
  // Drag positions are handed on together with the window size, so an empty window is kept out.
  if (event.Dragging() && size.x > 0 && size.y > 0) {
    if (event.LeftIsDown()) {
      if (event.ShiftDown()) {
        float fromX = x0, fromY = y0, fromZ = 0, toX = x1, toY = y1, toZ = 0;
        // Both ends are converted under the same unchanged view and the pan is applied only if
        // both succeed, so a failed conversion skips this step and no half-converted values reach
        // mState.
        if (WindowToCrystal(fromX, fromY, fromZ) && WindowToCrystal(toX, toY, toZ))
          mState.PanBetween({fromX, fromY, fromZ}, {toX, toY, toZ});
      } else {
        mState.TurnByDrag(x0, y0, x1, y1, size.x, size.y);
      }
      Refresh(false);
    }
    if (event.MiddleIsDown()) {
      mState.ZoomByDrag(x0, y0, x1, y1, size.x, size.y);
      ActivateGLContext();
      // The zoom changed mState, and the stored projection must follow before the repaint.
      SetProjection(ProjectionCause::ZoomDrag);
      Refresh(false);
    }
  }
  // A right button held opens the menu, also during a drag (not on its release).
  if (event.RightDown() || (event.RightIsDown() && !event.RightUp() && event.GetEventType() != wxEVT_MOUSEWHEEL))
    PopupMenu(mPopupMenu, pointer);
  // Updated by plain motion and clicks too, so the first step of a drag starts where the pointer
  // was pressed and not where the previous drag ended.
  mLastPointer = {x1, y1};
}

// Common end of both key handlers. The stored projection is renewed only for keys whose response
// asks for it; a repaint follows in either case.
void WXGLCrystalCanvas::ApplyKey(ViewKey key) {
  if (mState.PressKey(key) == KeyResponse::ReprojectAndRepaint) {
    ActivateGLContext();
    SetProjection(ProjectionCause::ZoomKey);
  }
  Refresh(false);
}

// Letters, digits, the navigation keys and the keypad's + and -; any other
// key goes on to become a character ("+" typed as shift + "=" arrives only so).
void WXGLCrystalCanvas::OnKeyDown(wxKeyEvent& event) {
  std::optional<ViewKey> key;
  switch (event.GetKeyCode()) {
    case WXK_INSERT: case WXK_NUMPAD_INSERT: key = ViewKey::ShiftUp; break;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: key = ViewKey::ShiftDown; break;
    case WXK_END: case WXK_NUMPAD_END: key = ViewKey::ShiftRight; break;
    case WXK_HOME: case WXK_NUMPAD_HOME: key = ViewKey::ShiftLeft; break;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: key = ViewKey::ShiftNearer; break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: key = ViewKey::ShiftFarther; break;
    // The keypad's signs are consumed here without Skip, so no character event follows and one
    // press does not zoom twice.
    case WXK_NUMPAD_ADD: key = ViewKey::ZoomIn; break;
    case WXK_NUMPAD_SUBTRACT: key = ViewKey::ZoomOut; break;
    default:
      key = ViewKeyFromCharacter(event.GetKeyCode());
      if (key == ViewKey::ZoomIn || key == ViewKey::ZoomOut) key.reset();  // the character event's
  }
  if (!key) {
    // Without Skip the toolkit produces no character event, and OnChar would never see the key.
    event.Skip();
    return;
  }
  ApplyKey(*key);
}

// Receives only keys that OnKeyDown let pass, which includes the + and - of the main keyboard.
void WXGLCrystalCanvas::OnChar(wxKeyEvent& event) {
  if (const std::optional<ViewKey> key = ViewKeyFromCharacter(static_cast<int>(event.GetUnicodeKey()))) ApplyKey(*key);
}

// ------------------------------------------------------------ view commands

bool WXGLCrystalCanvas::RefusedDuringOptimisation(const std::string& action) {
  // True means the caller must stop, either after the refusal has been shown or, without a word,
  // when there is no crystal left. The action has to read as a command, since the message
  // continues with "once the optimization has ended".
  Crystal* crystal = EditedCrystal();
  if (crystal == nullptr) return true;
  const OptimizationObj* by = nullptr;
  // On a hit the search also fills in by, which the message needs for the name of the running
  // optimization.
  if (OptimizationRuns::Instance().FindObjectInRun({crystal}, &by) == nullptr) return false;
  ShowRefusal(this, "The crystal " + crystal->GetName() + " is being optimized (" + by->GetName() + "): " + action +
                        " once the optimization has ended");
  return true;
}

void WXGLCrystalCanvas::OnMenuUpdate(wxCommandEvent&) {
  if (RefusedDuringOptimisation("update the 3D view")) return;
  // The owner cannot be null here: without one the check above has already returned true.
  GetOwner()->RebuildGLLists(false, mState.mAtomBox);
}

void WXGLCrystalCanvas::OnMenuChangeDisplayLimits(wxCommandEvent&) {
  if (RefusedDuringOptimisation("change the display limits")) return;
  UserSelectBoundingBox dialog(this, "Set bounding box for display of\natoms (fractional coordinates)",
                               mState.mAtomBox);
  if (Dialogs().ShowDialog(dialog) != wxID_OK || !dialog.IsAccepted()) return;
  mState.mAtomBox = dialog.GetSelectedBox();
  // Looked up afresh, since the owner may have gone while the dialog was open.
  if (WXCrystal* owner = GetOwner()) owner->RebuildGLLists(false, mState.mAtomBox);
  // While no map box is set the surfaces are cut to the atom box, so new atom limits change their
  // extent as well.
  RecompileAllSurfaces(true);
  PostRedraw();
}

// Shared by the Show/Hide items; shown refers to the flag in mState that Render reads.
void WXGLCrystalCanvas::ToggleShown(bool& shown, ViewMenuItem item, const std::string& what) {
  // Must come before the flip, as LabelAfterToggle is given the old value. Clicking "Hide Crystal"
  // passes true, after which the flag becomes false and the item offers to show the crystal.
  mPopupMenu->SetLabel(MenuItemId(item), ToWx(LabelAfterToggle(shown, what)));
  shown = !shown;
  PostRedraw();
}

void WXGLCrystalCanvas::OnMenuShowHideCrystal(wxCommandEvent&) {
  ToggleShown(mState.mShowCrystal, ViewMenuItem::ShowHideCrystal, "Crystal");
}

void WXGLCrystalCanvas::OnMenuShowHideAtomLabels(wxCommandEvent&) {
  ToggleShown(mState.mShowAtomLabels, ViewMenuItem::ShowHideAtomLabels, "Atom Labels");
}

void WXGLCrystalCanvas::OnMenuShowHideCursor(wxCommandEvent&) {
  ToggleShown(mState.mShowCursor, ViewMenuItem::ShowHideCursor, "Cursor");
}

void WXGLCrystalCanvas::OnMenuSetViewCentre(wxCommandEvent&) {
  Crystal* crystal = EditedCrystal();
  if (crystal == nullptr) return;
  // The cursor takes the current view centre before the dialog opens and keeps it even if the
  // dialog is cancelled.
  mState.mCursorPosition = mState.ViewCentre(*crystal);
  const Vector3& cursor = mState.mCursorPosition;
  UserXYZBox dialog(this, "Set fractional coordinates for view\ncenter and cursor position", cursor[0], cursor[1],
                    cursor[2]);
  if (Dialogs().ShowDialog(dialog) != wxID_OK || !dialog.IsAccepted()) return;
  mState.CentreOn(*crystal, dialog.GetSelectedPosition());
  Refresh(false);
}

void WXGLCrystalCanvas::OnMenuWritePOVRay(wxCommandEvent&) {
  if (RefusedDuringOptimisation("write the POV-Ray file")) return;
  // Comes before the crystal is read for the file, so that input still pending in the fields can
  // be part of it.
  CommitPendingUserInput();
  std::string path;
  if (!Dialogs().AskFile(this, "Choose filename", "*.pov", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, path)) return;
  // Fetched only after the file dialog, during which the owner may have gone.
  Crystal* crystal = EditedCrystal();
  if (crystal == nullptr) return;
  std::vector<POVRayMapSurface> surfaces;
  for (const ContourSurface& surface : mSurfaces)
    surfaces.push_back({surface.map, surface.contour, surface.list->GetColour(), surface.list->IsWireframe()});
  std::unique_ptr<BusyNotice> busy;
  // The text speaks of Fourier maps, so the notice appears only when maps are shown.
  if (mState.mShowMaps) busy.reset(new BusyNotice);
  WritePOVRaySceneFile(path, *crystal, mState, surfaces);
}

// ------------------------------------------------------------ Fourier maps

void WXGLCrystalCanvas::RecompileSurface(ContourSurface& surface) {
  // Without a context nothing is compiled. A new surface then keeps list id 0, which GL never
  // gives to a real list, and Render compiles it at the next paint that has a context.
  if (ActivateGLContext()) surface.list->CompileList(*surface.map, *this, surface.contour);
}

void WXGLCrystalCanvas::RecompileAllSurfaces(bool withBusyNotice) {
  for (ContourSurface& surface : mSurfaces) {
    // Created and destroyed within each turn, so the notice is shown once per surface, and not at
    // all when there is none.
    std::unique_ptr<BusyNotice> busy;
    if (withBusyNotice) busy.reset(new BusyNotice);
    RecompileSurface(surface);
  }
}

void WXGLCrystalCanvas::EnableMapItems(bool enable) {
  for (const MenuItemEntry& entry : kMenuItems)
    if (entry.mapItem) mPopupMenu->Enable(MenuItemId(entry.item), enable);
}

// Takes whether a context is current, because destroying a list object with a live name makes a GL
// call. Without a context the names are dropped first, so the destructors have none to delete.
void WXGLCrystalCanvas::DeleteMapsAndSurfaces(bool contextCurrent) {
  for (ContourSurface& surface : mSurfaces)
    if (!contextCurrent) surface.list->AbandonList();
  // Surfaces go before maps, because each holds a plain pointer to a map that mMaps owns.
  mSurfaces.clear();
  mMaps.clear();
}

// Takes ownership of the map and shows it with one surface at its default contour value; null is
// ignored.
void WXGLCrystalCanvas::AttachFourierMap(UnitCellMapImport* map) {
  if (map == nullptr) return;
  mMaps.emplace_back(map);
  BusyNotice busy;
  // The red given here is a placeholder, replaced below before anything is drawn. The surface
  // starts as a wireframe.
  mSurfaces.push_back({map, DefaultContourValue(*map), std::make_unique<UnitCellMapGLList>(true, 1, 0, 0, 0.5f)});
  // Taken after the push, which may move the vector's elements and would leave an earlier
  // reference dangling.
  ContourSurface& surface = mSurfaces.back();
  // The new surface is already counted, so the first one attached asks for the colour of number 1.
  const SurfaceColour colour = AttachedSurfaceColour(mSurfaces.size());
  surface.list->SetColour(colour[0], colour[1], colour[2], colour[3]);
  RecompileSurface(surface);
  surface.list->SetName(map->GetName());
  EnableMapItems(true);
  PostRedraw();
}

void WXGLCrystalCanvas::LoadMap(bool grd) {
  std::string path;
  if (!Dialogs().AskFile(this, "Choose a file containing a Fourier Map",
                         grd ? "Fourier Map files (*.grd)|*.grd" : "Fourier Map files (*.DN6)|*.DN6",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, path))
    return;
  Crystal* crystal = EditedCrystal();
  if (crystal == nullptr) return;
  // Held by a smart pointer so that a failed read, reported by a result of 0, frees the map on
  // return.
  std::unique_ptr<UnitCellMapImport> map(new UnitCellMapImport(*crystal));
  if ((grd ? map->ReadGRDFile(path) : map->ReadDSN6File(path)) == 0) {
    Dialogs().ShowMessage(this, "Error reading Fourier file:" + path, "File error", wxOK);
    return;
  }
  // Ownership passes on here; from now on the view deletes the map.
  AttachFourierMap(map.release());
}

void WXGLCrystalCanvas::OnMenuLoadGRDMap(wxCommandEvent&) { LoadMap(true); }

void WXGLCrystalCanvas::OnMenuLoadDSN6Map(wxCommandEvent&) { LoadMap(false); }

// Gives an index into mSurfaces, or -1 when the user cancels. With fewer than two surfaces it
// gives 0 without asking, even when there are none, so callers must rule out the empty case first.
int WXGLCrystalCanvas::ChooseContourSurface() {
  if (mSurfaces.size() < 2) return 0;
  std::vector<std::string> lines;
  for (const ContourSurface& surface : mSurfaces)
    lines.push_back(ContourSurfaceChoiceLine(surface.list->GetName(), surface.contour, surface.list->GetColour()));
  int chosen = 0;
  if (!Dialogs().AskSingleChoice(this, "Choose displayed map", "Choose displayed map", lines, wxDefaultSize, chosen) ||
      chosen < 0 || chosen >= static_cast<int>(lines.size()))
    return -1;
  return chosen;
}

// The same convention for mMaps: 0 without a question below two maps, -1 on cancel, and an empty
// list left to the caller.
int WXGLCrystalCanvas::ChooseMap() {
  if (mMaps.size() < 2) return 0;
  std::vector<std::string> lines;
  for (const auto& map : mMaps) lines.push_back(map->GetName());
  int chosen = 0;
  if (!Dialogs().AskSingleChoice(this, "Choose map", "Choose map", lines, wxDefaultSize, chosen) || chosen < 0 ||
      chosen >= static_cast<int>(lines.size()))
    return -1;
  return chosen;
}

void WXGLCrystalCanvas::OnMenuChangeContourValue(wxCommandEvent&) {
  if (mSurfaces.empty()) return;
  const int chosen = ChooseContourSurface();
  if (chosen < 0) return;
  ContourSurface& surface = mSurfaces[static_cast<std::size_t>(chosen)];
  double contour = 0;
  if (!AskNumber(this, "New contour value", "New contour value", ContourValueText(surface.contour), contour)) return;
  // Created after the last question, so the notice does not stand beside an open dialog.
  BusyNotice busy;
  surface.contour = static_cast<float>(contour);
  RecompileSurface(surface);
  PostRedraw();
}

void WXGLCrystalCanvas::OnMenuAddContourValue(wxCommandEvent&) {
  if (mMaps.empty()) return;
  const int chosen = ChooseMap();
  if (chosen < 0) return;
  // The new surface shares this map with those already drawn from it, so one map can carry several
  // contour values, each with its own list.
  UnitCellMapImport* map = mMaps[static_cast<std::size_t>(chosen)].get();
  double typed = 0;
  if (!AskNumber(this, AddContourPrompt(*map), "Add contour value", ContourValueText(DefaultContourValue(*map)), typed))
    return;
  const float contour = static_cast<float>(typed);
  wxColour picked(255, 0, 0);
  // Both answers are in before anything is added, so cancelling here leaves the view unchanged.
  if (!Dialogs().AskColour(this, "Colour of the contour surface", picked)) return;
  BusyNotice busy;
  const SurfaceColour colour = ColourFromDialog(picked.Red(), picked.Green(), picked.Blue());
  mSurfaces.push_back(
      {map, contour, std::make_unique<UnitCellMapGLList>(true, colour[0], colour[1], colour[2], colour[3])});
  ContourSurface& surface = mSurfaces.back();
  surface.list->SetName(map->GetName());
  // If no context can be made current, the surface stays in mSurfaces uncompiled and is left to
  // Render.
  RecompileSurface(surface);
  PostRedraw();
}

void WXGLCrystalCanvas::OnMenuShowHideMaps(wxCommandEvent&) {
  ToggleShown(mState.mShowMaps, ViewMenuItem::ShowHideMaps, "Fourier Map");
}

void WXGLCrystalCanvas::OnMenuChangeMapColour(wxCommandEvent&) {
  if (mSurfaces.empty()) return;
  const int surface = ChooseContourSurface();
  if (surface < 0) return;
  UnitCellMapGLList& list = *mSurfaces[static_cast<std::size_t>(surface)].list;
  // The list keeps its colour as fractions, while the dialog works with whole numbers that fit an
  // unsigned char.
  const std::array<int, 3> shown = ColourForDialog(list.GetColour());
  wxColour chosen(static_cast<unsigned char>(shown[0]), static_cast<unsigned char>(shown[1]),
                  static_cast<unsigned char>(shown[2]));
  if (!Dialogs().AskColour(this, "Colour of the contour surface", chosen)) return;
  const SurfaceColour colour = ColourFromDialog(chosen.Red(), chosen.Green(), chosen.Blue());
  // The dialog returns no alpha; the fourth value comes from ColourFromDialog and not from the
  // colour the list had.
  list.SetColour(colour[0], colour[1], colour[2], colour[3]);
  PostRedraw();
}

void WXGLCrystalCanvas::OnMenuToggleWireframe(wxCommandEvent&) {
  // Each surface flips its own style, so surfaces in different styles stay different.
  for (ContourSurface& surface : mSurfaces) surface.list->ToggleWireframe();
  PostRedraw();
}

void WXGLCrystalCanvas::OnMenuUnloadMaps(wxCommandEvent&) {
  if (Dialogs().ShowMessage(this, "Are you sure you want to unload all Fourier Map Data?", "Unload Fourier Map",
                            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
    return;
  // The show/hide labels already name what their items do: they stay.
  DeleteMapsAndSurfaces(ActivateGLContext());
  // Keeps the map commands from being chosen while there is nothing for them to work on.
  EnableMapItems(false);
  mPopupMenu->SetLabel(MenuItemId(ViewMenuItem::ToggleWireframe), "Show Filled");
  PostRedraw();
}

void WXGLCrystalCanvas::OnMenuChangeMapLimits(wxCommandEvent&) {
  UserSelectBoundingBox dialog(this, "Set bounding box for display of\nFourier map (fractional coordinates)",
                               mState.MapBoxForDialog());
  if (Dialogs().ShowDialog(dialog) != wxID_OK || !dialog.IsAccepted()) return;
  // Once set, this box takes the place of the atom box for the surfaces, and later changes of the
  // atom limits no longer alter their extent.
  mState.mMapBox = dialog.GetSelectedBox();
  RecompileAllSurfaces(false);
  PostRedraw();
}

} // namespace Marvane
