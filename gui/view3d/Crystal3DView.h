// The 3-D view in a GUI program: InstallCrystal3DView (called by
// InstallGuiTwins) makes WXGLCrystalCanvas the view the crystal editors'
// "3D Display" opens and registers the view's test commands
// (gui/CommandScript.h; <crystal> is one word or "quoted"):
//   view <crystal>              "view: <crystal> distance=<d> angle=<a> near=<n>
//                               far=<f> crystal=<0|1> labels=<0|1> cursor=<0|1>
//                               maps=<0|1> surfaces=<n> wireframe=<n>
//                               triangles=<n>": the open view's state, its
//                               projection and its contour surfaces (how many
//                               are drawn as wireframes, their triangles)
//   view-items <crystal>        "view-items: <label>=<0|1> | ...": the items of
//                               the view's "Crystal" menu and whether each is enabled
//   view-menu <crystal> <item>  chooses an enabled item of that menu
#pragma once

namespace Marvane {

void InstallCrystal3DView();

} // namespace Marvane
