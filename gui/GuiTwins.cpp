/*
 * Fills the twin factories with functions that build a panel or field for the library's objects,
 * parameters, options and registries. The specialised installers run first; the generic creators
 * then go through InstallIfEmpty, which fills only slots that are still free, so the order of
 * calls decides which editor a class gets.
 */
#include "gui/GuiTwins.h"

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "diffraction/Radiation.h"
#include "diffraction/TextureMarchDollase.h"
#include "gui/DiffractionEditors.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"
#include "gui/editors/StructureEditors.h"
#include "gui/view3d/Crystal3DView.h"
#include "molecule/Molecule.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"

namespace Marvane {
namespace {

// T and Twin have to be named at the call: the creator's type is nested in TwinFactory, from where
// the compiler cannot deduce them.
template <class T, class Twin>
void InstallIfEmpty(typename TwinFactory<T, Twin>::Function creator) {
  if (!TwinFactory<T, Twin>::IsInstalled()) TwinFactory<T, Twin>::Install(creator);
}

// The base panel for a refinable class without an editor of its own.
template <class T>
void InstallBasePanel() {
  InstallIfEmpty<T, GuiTwin>([](wxWindow* parent, T& object) -> GuiTwin* {
    // The panel works on the RefinableObj part of the object, so T has to derive from
    // RefinableObj.
    return new WXRefinableObj(parent, &static_cast<RefinableObj&>(object));
  });
}

// The slot is keyed on ObjRegistry<T> and RegistryTwin, apart from the GuiTwin slot of T: Crystal
// has one slot for its own panel and another for its registry's.
template <class T>
void InstallRegistryPanel() {
  InstallIfEmpty<ObjRegistry<T>, RegistryTwin>([](wxWindow* parent, ObjRegistry<T>& registry) -> RegistryTwin* {
    return new WXRegistry<T>(parent, &registry);
  });
}

} // namespace

void InstallGuiTwins() {
  // The editors first: the base panels never take a slot that holds a creator.
  InstallDiffractionEditors();
  InstallStructureEditors();
  InstallCrystal3DView();

  // Slots belong to exact types: filling the one of RefinableObj leaves that of Crystal empty,
  // which is why the classes are listed one by one.
  InstallBasePanel<RefinableObj>();
  InstallBasePanel<Crystal>();
  InstallBasePanel<Scatterer>();
  InstallBasePanel<Atom>();
  InstallBasePanel<ZScatterer>();
  InstallBasePanel<Molecule>();
  InstallBasePanel<ScatteringPowerAtom>();
  InstallBasePanel<ScatteringPowerSphere>();
  InstallBasePanel<PowderPattern>();
  InstallBasePanel<PowderPatternDiffraction>();
  InstallBasePanel<PowderPatternBackground>();
  InstallBasePanel<DiffractionDataSingleCrystal>();
  InstallBasePanel<Radiation>();

  InstallIfEmpty<RefinablePar, GuiTwin>([](wxWindow* parent, RefinablePar& par) -> GuiTwin* {
    return new WXFieldRefPar(parent, par.GetName(), &par, 50, true, true);
  });
  InstallIfEmpty<RefObjOpt, GuiTwin>(
      [](wxWindow* parent, RefObjOpt& option) -> GuiTwin* { return new WXFieldOption(parent, -1, &option); });

  InstallOptimizationObjPanels();

  InstallRegistryPanel<Crystal>();
  InstallRegistryPanel<PowderPattern>();
  InstallRegistryPanel<DiffractionDataSingleCrystal>();
  InstallRegistryPanel<OptimizationObj>();
  InstallRegistryPanel<ScatteringPower>();
  InstallRegistryPanel<Scatterer>();
  InstallRegistryPanel<PowderPatternComponent>();
  InstallRegistryPanel<ZAtom>();
  InstallRegistryPanel<TexturePhaseMarchDollase>();
}

} // namespace Marvane
