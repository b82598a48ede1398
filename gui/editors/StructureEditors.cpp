/*
 * Fills the twin factories with creators for the editors of crystals, scatterers, molecules and
 * scattering powers. InstallStructureEditors is the entry: it registers the test command, offers
 * one creator per type and points the library's text hook at the glyph-list drawing. It has to run
 * before other code fills the same factories, because whoever comes first keeps a slot.
 */
#include "gui/editors/StructureEditors.h"

#include "gui/CommandScript.h"
#include "gui/GuiTrace.h"
#include "gui/editors/CrystalView.h"
#include "gui/editors/WXCrystal.h"
#include "gui/editors/WXMolAtom.h"
#include "gui/editors/WXMolecule.h"
#include "gui/editors/WXScatterer.h"
#include "gui/editors/WXScatteringPower.h"
#include "gui/editors/WXZScatterer.h"
#include "molecule/Molecule.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

// As the base panels: a slot that holds a creator already keeps it.
template <class T>
void InstallIfEmpty(typename TwinFactory<T>::Function creator) {
  if (!TwinFactory<T>::IsInstalled()) TwinFactory<T>::Install(creator);
}

// The test command of the crystal editors (gui/CommandScript.h):
//   display-lists <crystal>   "display-lists: <crystal> compiled=<n> view=<0|1>": how
//                             often the editor compiled the 3-D view's lists, and
//                             whether a view is open
void RegisterTestCommands() {
  CommandScript::Instance().Register("display-lists", [](const CommandScript::Arguments& a) {
    std::string name;
    // The command arrives split into words, so a name with blanks is joined again with single
    // ones: "alpha" and "quartz" look for "alpha quartz".
    for (const std::string& word : a) name += (name.empty() ? "" : " ") + word;
    for (long i = 0; i < gCrystalList.GetCount(); ++i) {
      if (gCrystalList.Get(i).GetName() != name) continue;
      // A crystal without a panel gives a null pointer here, and so does a panel of another class;
      // both end in the CommandError below. With two crystals of one name the first decides, since
      // this branch either returns or throws.
      auto* panel = dynamic_cast<WXCrystal*>(gCrystalList.Get(i).GetWXObj());
      if (panel == nullptr) throw CommandError("the crystal " + name + " has no editor");
      WriteTestLine("display-lists", name + " compiled=" + FormatLong(panel->GetListHandOver().CompileCount()) +
                                         " view=" + (panel->GetGLCanvas() != nullptr ? "1" : "0"));
      return;
    }
    throw CommandError("no crystal " + name);
  });
}

} // namespace

void InstallStructureEditors() {
  RegisterTestCommands();
  InstallIfEmpty<Crystal>(
      [](wxWindow* parent, Crystal& crystal) -> GuiTwin* { return new WXCrystal(parent, &crystal); });
  InstallIfEmpty<Scatterer>(
      [](wxWindow* parent, Scatterer& scatterer) -> GuiTwin* { return new WXScatterer(parent, &scatterer); });
  InstallIfEmpty<Atom>([](wxWindow* parent, Atom& atom) -> GuiTwin* { return new WXAtom(parent, &atom); });
  InstallIfEmpty<ZScatterer>(
      [](wxWindow* parent, ZScatterer& scatterer) -> GuiTwin* { return new WXZScatterer(parent, &scatterer); });
  InstallIfEmpty<ZAtom>([](wxWindow* parent, ZAtom& atom) -> GuiTwin* { return new WXZAtom(parent, &atom); });
  // Molecules and their atoms, bonds and angles fill slots here too, so a creator offered later
  // through the same test is ignored for them.
  InstallIfEmpty<Molecule>(
      [](wxWindow* parent, Molecule& molecule) -> GuiTwin* { return new WXMolecule(parent, &molecule); });
  InstallIfEmpty<MolAtom>([](wxWindow* parent, MolAtom& atom) -> GuiTwin* { return new WXMolAtom(parent, &atom); });
  InstallIfEmpty<MolBond>([](wxWindow* parent, MolBond& bond) -> GuiTwin* { return new WXMolBond(parent, &bond); });
  InstallIfEmpty<MolBondAngle>(
      [](wxWindow* parent, MolBondAngle& angle) -> GuiTwin* { return new WXMolBondAngle(parent, &angle); });
  InstallIfEmpty<MolDihedralAngle>(
      [](wxWindow* parent, MolDihedralAngle& angle) -> GuiTwin* { return new WXMolDihedralAngle(parent, &angle); });
  InstallIfEmpty<ScatteringPowerAtom>([](wxWindow* parent, ScatteringPowerAtom& power) -> GuiTwin* {
    return new WXScatteringPowerAtom(parent, &power);
  });
  InstallIfEmpty<ScatteringPowerSphere>([](wxWindow* parent, ScatteringPowerSphere& power) -> GuiTwin* {
    return new WXScatteringPowerSphere(parent, &power);
  });
  // Set without a test, unlike the slots above: a hook installed earlier is replaced. Until a view
  // has glyph lists the function returns without drawing, so the hook may be installed before a
  // view exists.
  gDrawGLTextHook = &DrawGLTextWithGlyphLists;
}

} // namespace Marvane
