/*
 * Instantiates the registry panel for nine element types and the registry picker for five, so that
 * their code is generated here. The includes supply the complete element types that the template
 * bodies may need. A further element type needs its header and its own line below.
 */
#include "gui/WXRegistry.h"

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "diffraction/TextureMarchDollase.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Marvane {

template class WXRegistry<Crystal>;
template class WXRegistry<PowderPattern>;
template class WXRegistry<DiffractionDataSingleCrystal>;
template class WXRegistry<OptimizationObj>;
template class WXRegistry<ScatteringPower>;
template class WXRegistry<Scatterer>;
template class WXRegistry<PowderPatternComponent>;
template class WXRegistry<ZAtom>;
template class WXRegistry<TexturePhaseMarchDollase>;

// The picker's element type is deduced from the registry passed in: the phase editor's call with
// gCrystalList uses the Crystal version.
template RefinableObj* PickFromRegistry(ObjRegistry<RefinableObj>&, wxWindow*, const std::string&, int&);
template Crystal* PickFromRegistry(ObjRegistry<Crystal>&, wxWindow*, const std::string&, int&);
template Scatterer* PickFromRegistry(ObjRegistry<Scatterer>&, wxWindow*, const std::string&, int&);
template ScatteringPower* PickFromRegistry(ObjRegistry<ScatteringPower>&, wxWindow*, const std::string&, int&);
template ZAtom* PickFromRegistry(ObjRegistry<ZAtom>&, wxWindow*, const std::string&, int&);

} // namespace Marvane
