// The GUI twins of the library, installed in the core's twin factories
// (refobj/GuiTwin.h) by StartGuiServices. After that every RefinableObj
// gets a WXRefinableObj panel (the base editor, until its class has an
// editor of its own), every RefinablePar made a field by WXCreate a
// WXFieldRefPar, every RefObjOpt a WXFieldOption, and the registries of the
// nine shown types a WXRegistry<T>; the structure editors come first
// (gui/editors/StructureEditors.h), the crystal editors open the 3-D view
// (gui/view3d/Crystal3DView.h) and the Monte-Carlo optimiser gets its
// editor, WXMonteCarloObj. A slot that already holds a creator (an
// editor installed earlier) is left alone; editors installed later replace
// the base panel. The batch program links none of this: its slots stay
// empty and no twin is ever made.
#pragma once

namespace Marvane {

void InstallGuiTwins();

} // namespace Marvane
