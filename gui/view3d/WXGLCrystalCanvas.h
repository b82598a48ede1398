// WXGLCrystalCanvas: the interactive OpenGL view of one crystal, inside the
// 400 x 400 frame its crystal editor (WXCrystal) opens for "3D Display".
//
// It draws the editor's two display lists (the structure and its labels),
// the contour surfaces of the Fourier maps loaded into it, and a cursor
// cross, from the view state of view/CrystalViewState.h (orientation,
// distance, translation, field of view, boxes, flags). The left mouse button
// turns the crystal with the trackball, shift + left pans it, the middle
// button zooms; "+" and "-" zoom, 8/2/4/6 (R/C/D/F) turn, Insert/Delete,
// End/Home and Page Down/Page Up move the model along its axes. The right
// button opens the "Crystal" menu: the view commands, the Fourier-map
// commands and "Create POVRay file". After each paint the frame's status
// bar shows the fractional point at the centre of the view and the density
// of each map there.
//
// The view owns its maps and their contour surfaces. All views draw with one
// shared GL context (SharedGLContext.h). "&Update", "Change display &Limits"
// and "Create POVRay file" read the crystal, so they are refused while an
// optimisation moves it (the view follows the run through the editor's
// hand-over meanwhile).
//
// GUI thread only, except PostRedraw (any thread) and GetAtomBox (read
// without a lock, as the editor's update does).
#pragma once

#include <wx/glcanvas.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gui/editors/CrystalView.h"
#include "gui/view3d/UnitCellMapGLList.h"
#include "view/CrystalViewState.h"

class wxFrame;
class wxMenu;

namespace Marvane {

class Crystal;
class UnitCellMapImport;

// One contour surface: its map (one of the view's), value and display list.
struct ContourSurface {
  UnitCellMapImport* map;
  float contour;
  std::unique_ptr<UnitCellMapGLList> list;
};

// The items of the "Crystal" menu, in menu order.
enum class ViewMenuItem {
  Update,
  ChangeDisplayLimits,
  ShowHideCrystal,
  ShowHideAtomLabels,
  ShowHideCursor,
  SetViewCentre,
  WritePOVRay,
  LoadGRDMap,
  LoadDSN6Map,
  ChangeContourValue,
  AddContourValue,
  ShowHideMaps,
  ChangeMapColour,
  ToggleWireframe,
  UnloadMaps,
  ChangeMapLimits,
};
constexpr int kViewMenuItemCount = 16;

class WXGLCrystalCanvas : public wxGLCanvas, public CrystalView {
public:
  WXGLCrystalCanvas(WXCrystal* owner, wxFrame* parent, int id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
  // Deletes the maps, their surfaces and the menu; the base tells the owner
  // to forget the view.
  ~WXGLCrystalCanvas() override;

  // CrystalView.
  wxWindow* GetViewWindow() override { return this; }
  bool ActivateGLContext() override;
  std::uint64_t GetGLContextSerial() const override;
  FractionalBox GetAtomBox() const override { return mState.mAtomBox; }
  void PostRedraw() override;

  FractionalBox GetMapBox() const { return mState.mMapBox; }
  const CrystalViewState& GetViewState() const { return mState; }
  // The projection the view draws with: vertical angle and clipping planes.
  float GetProjectionFieldOfView() const { return mProjectionFieldOfView; }
  ProjectionPlanes GetProjectionPlanes() const { return mProjectionPlanes; }
  // The text the status bar got from the last paint.
  const std::string& GetStatusText() const { return mStatusText; }

  // A window point (pixels, y downward) to the model point under it in the
  // plane through the centre of rotation; z is output only. False, with
  // nothing changed, while the view is not on screen.
  bool WindowToCrystal(float& x, float& y, float& z);

  // Draws the view into the back buffer (no swap): false when nothing could
  // be drawn (no context on screen, the owner gone, the lists being compiled).
  bool Render();

  // Takes a map read successfully and gives it its first contour surface.
  void AttachFourierMap(UnitCellMapImport* map);
  const std::vector<std::unique_ptr<UnitCellMapImport>>& GetMaps() const { return mMaps; }
  const std::vector<ContourSurface>& GetContourSurfaces() const { return mSurfaces; }
  // The surface or map the user picks (0 without asking when there are
  // fewer than two); -1 when the chooser is cancelled or closed without OK,
  // and the command then changes nothing.
  int ChooseContourSurface();
  int ChooseMap();

  wxMenu& GetPopupMenu() const { return *mPopupMenu; }
  static int MenuItemId(ViewMenuItem item);

  // The popup menu's commands.
  void OnMenuUpdate(wxCommandEvent& event);
  void OnMenuChangeDisplayLimits(wxCommandEvent& event);
  void OnMenuShowHideCrystal(wxCommandEvent& event);
  void OnMenuShowHideAtomLabels(wxCommandEvent& event);
  void OnMenuShowHideCursor(wxCommandEvent& event);
  void OnMenuSetViewCentre(wxCommandEvent& event);
  void OnMenuWritePOVRay(wxCommandEvent& event);
  void OnMenuLoadGRDMap(wxCommandEvent& event);
  void OnMenuLoadDSN6Map(wxCommandEvent& event);
  void OnMenuChangeContourValue(wxCommandEvent& event);
  void OnMenuAddContourValue(wxCommandEvent& event);
  void OnMenuShowHideMaps(wxCommandEvent& event);
  void OnMenuChangeMapColour(wxCommandEvent& event);
  void OnMenuToggleWireframe(wxCommandEvent& event);
  void OnMenuUnloadMaps(wxCommandEvent& event);
  void OnMenuChangeMapLimits(wxCommandEvent& event);

private:
  void BuildPopupMenu();
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnMouseEvent(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnRedrawRequest(wxUpdateUIEvent& event);

  // The projection for the cause, kept until the next one.
  void SetProjection(ProjectionCause cause);
  // Viewport, projection and the lights and modes every paint relies on
  // (the context is shared, so another view may have changed them).
  void ApplyGLState();
  void DrawCursor(const RotationMatrix& rotation);
  void ShowStatusText();
  void ApplyKey(ViewKey key);

  Crystal* EditedCrystal() const;
  // True (after a message) while an optimisation moves the crystal.
  bool RefusedDuringOptimisation(const std::string& action);
  // The item's label follows the flag it toggles.
  void ToggleShown(bool& shown, ViewMenuItem item, const std::string& what);
  void LoadMap(bool grd);
  void RecompileSurface(ContourSurface& surface);
  void RecompileAllSurfaces(bool withBusyNotice);
  void EnableMapItems(bool enable);
  void DeleteMapsAndSurfaces(bool contextCurrent);

  wxFrame* mFrame;
  CrystalViewState mState;
  bool mGLInitialised = false;
  std::array<float, 2> mLastPointer{0, 0};
  float mProjectionFieldOfView;
  ProjectionPlanes mProjectionPlanes;
  wxMenu* mPopupMenu = nullptr;
  std::vector<std::unique_ptr<UnitCellMapImport>> mMaps;
  std::vector<ContourSurface> mSurfaces;
  std::string mStatusText;
  std::uint64_t mViewSerial;
};

} // namespace Marvane
