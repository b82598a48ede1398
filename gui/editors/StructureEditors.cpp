#include "gui/editors/StructureEditors.h"

#include "gui/editors/CrystalView.h"
#include "gui/editors/WXCrystal.h"
#include "gui/editors/WXScatterer.h"
#include "gui/editors/WXScatteringPower.h"
#include "gui/editors/WXZScatterer.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"

namespace Marvane {
namespace {

// As the base panels: a slot that holds a creator already keeps it.
template <class T>
void InstallIfEmpty(typename TwinFactory<T>::Function creator) {
  if (!TwinFactory<T>::IsInstalled()) TwinFactory<T>::Install(creator);
}

} // namespace

void InstallStructureEditors() {
  InstallIfEmpty<Crystal>(
      [](wxWindow* parent, Crystal& crystal) -> GuiTwin* { return new WXCrystal(parent, &crystal); });
  InstallIfEmpty<Scatterer>(
      [](wxWindow* parent, Scatterer& scatterer) -> GuiTwin* { return new WXScatterer(parent, &scatterer); });
  InstallIfEmpty<Atom>([](wxWindow* parent, Atom& atom) -> GuiTwin* { return new WXAtom(parent, &atom); });
  InstallIfEmpty<ZScatterer>(
      [](wxWindow* parent, ZScatterer& scatterer) -> GuiTwin* { return new WXZScatterer(parent, &scatterer); });
  InstallIfEmpty<ZAtom>([](wxWindow* parent, ZAtom& atom) -> GuiTwin* { return new WXZAtom(parent, &atom); });
  InstallIfEmpty<ScatteringPowerAtom>([](wxWindow* parent, ScatteringPowerAtom& power) -> GuiTwin* {
    return new WXScatteringPowerAtom(parent, &power);
  });
  InstallIfEmpty<ScatteringPowerSphere>([](wxWindow* parent, ScatteringPowerSphere& power) -> GuiTwin* {
    return new WXScatteringPowerSphere(parent, &power);
  });
  gDrawGLTextHook = &DrawGLTextWithGlyphLists;
}

} // namespace Marvane
