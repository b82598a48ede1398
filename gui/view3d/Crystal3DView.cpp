/*
 * Connects the 3-D canvas to the crystal editors and to the command script. InstallCrystal3DView
 * hands the editors a maker of canvases and registers three commands. Each command checks its
 * arguments, finds the open canvas through OpenViewOf, and then reports on it or acts on its popup
 * menu. Wrong usage, a missing view or an unusable menu item ends in a CommandError.
 */
#include "gui/view3d/Crystal3DView.h"

#include <wx/menu.h>

#include "gui/CommandScript.h"
#include "gui/GuiTrace.h"
#include "gui/WxText.h"
#include "gui/editors/StructureEditors.h"
#include "gui/editors/WXCrystal.h"
#include "gui/view3d/WXGLCrystalCanvas.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

using Arguments = CommandScript::Arguments;

WXGLCrystalCanvas& OpenViewOf(const std::string& crystal) {
  // The cast gives null both when the editor has no canvas and when its view is of another class,
  // so one test covers both.
  auto* view = dynamic_cast<WXGLCrystalCanvas*>(CrystalEditorNamed(crystal).GetGLCanvas());
  if (view == nullptr) throw CommandError("the crystal " + crystal + " has no 3D view open");
  return *view;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

void DescribeView(const Arguments& a) {
  if (a.size() != 1) throw CommandError("usage: view <crystal>");
  const WXGLCrystalCanvas& view = OpenViewOf(a[0]);
  const CrystalViewState& state = view.GetViewState();
  long wireframes = 0, triangles = 0;
  // Triangles are summed over filled and wireframe surfaces alike: a wireframe of 200 and a filled
  // surface of 300 report wireframe=1 triangles=500.
  for (const ContourSurface& surface : view.GetContourSurfaces()) {
    if (surface.list->IsWireframe()) ++wireframes;
    triangles += surface.list->GetTriangleCount();
  }
  WriteTestLine("view", a[0] + " distance=" + FormatGeneral(state.mViewDistance) +
                            " angle=" + FormatGeneral(view.GetProjectionFieldOfView()) +
                            " near=" + FormatGeneral(view.GetProjectionPlanes().nearPlane) +
                            " far=" + FormatGeneral(view.GetProjectionPlanes().farPlane) +
                            " crystal=" + Flag(state.mShowCrystal) + " labels=" + Flag(state.mShowAtomLabels) +
                            " cursor=" + Flag(state.mShowCursor) + " maps=" + Flag(state.mShowMaps) +
                            " surfaces=" + FormatLong(static_cast<long>(view.GetContourSurfaces().size())) +
                            " wireframe=" + FormatLong(wireframes) + " triangles=" + FormatLong(triangles));
}

void ListMenuItems(const Arguments& a) {
  if (a.size() != 1) throw CommandError("usage: view-items <crystal>");
  const wxMenu& menu = OpenViewOf(a[0]).GetPopupMenu();
  std::string text;
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    // GTK shows the menu's title as its first item.
    if (item->IsSeparator() || (item == menu.GetMenuItems().GetFirst()->GetData() && item->GetItemLabel() == menu.GetTitle()))
      continue;
    text += (text.empty() ? "" : " | ") + FromWx(item->GetItemLabel()) + "=" + Flag(item->IsEnabled());
  }
  WriteTestLine("view-items", text);
}

void ChooseMenuItem(const Arguments& a) {
  if (a.size() < 2) throw CommandError("usage: view-menu <crystal> <item>");
  WXGLCrystalCanvas& view = OpenViewOf(a[0]);
  std::string label;
  // An unquoted label arrives as several arguments, so they are joined again with single spaces:
  // "Show" and "Labels" become "Show Labels".
  for (std::size_t i = 1; i < a.size(); ++i) label += (i > 1 ? " " : "") + a[i];
  const int id = view.GetPopupMenu().FindItem(ToWx(label));
  if (id == wxNOT_FOUND) throw CommandError("the view's menu has no item " + label);
  if (!view.GetPopupMenu().IsEnabled(id)) throw CommandError("the item " + label + " is disabled");
  // The event runs the handler a user's choice would run. A hand-made event takes no notice of a
  // disabled item, hence the IsEnabled test before it.
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(&view);
  view.ProcessWindowEvent(event);
}

} // namespace

void InstallCrystal3DView() {
  InstallCrystalViewMaker([](WXCrystal& owner, wxFrame& frame) -> CrystalView* {
    return new WXGLCrystalCanvas(&owner, &frame);
  });
  CommandScript& script = CommandScript::Instance();
  script.Register("view", DescribeView);
  script.Register("view-items", ListMenuItems);
  script.Register("view-menu", ChooseMenuItem);
}

} // namespace Marvane
