/*
 * Builds the diffraction branch of the parameter-type tree. The global pointers start out null,
 * and the constructor of one file-local static object fills them during static initialisation, at
 * the priority given by MARVANE_INIT_PARTYPES. Code that runs before that point would read null
 * pointers.
 */
#include "diffraction/DiffractionParTypes.h"

#include "refobj/InitPriority.h"

namespace Marvane {

// Null is a constant initialiser, so it is in place before any constructor runs and cannot
// overwrite what the constructor below assigns.
const RefParType* gParTypeScatteringData = nullptr;
const RefParType* gParTypeScaleFactor = nullptr;
const RefParType* gParTypeProfile = nullptr;
const RefParType* gParTypeProfileType = nullptr;
const RefParType* gParTypeProfileWidth = nullptr;
const RefParType* gParTypeProfileAsymmetry = nullptr;
const RefParType* gParTypeCorrection = nullptr;
const RefParType* gParTypeIntensities = nullptr;
const RefParType* gParTypeAbsorption = nullptr;
const RefParType* gParTypePolarization = nullptr;
const RefParType* gParTypeExtinction = nullptr;
const RefParType* gParTypeReflectionsPositions = nullptr;
const RefParType* gParTypeBackground = nullptr;
const RefParType* gParTypeRadiation = nullptr;
const RefParType* gParTypeWavelength = nullptr;

namespace {
struct DiffractionParTypesInit {
  DiffractionParTypesInit() {
    // Each call reads its parent pointer at once, so a parent's line must come before its
    // children's, and gParTypeRoot must already be set.
    gParTypeScatteringData = NewParType(gParTypeRoot, "Scattering Data");
    gParTypeScaleFactor = NewParType(gParTypeRoot, "Scale Factor");
    gParTypeProfile = NewParType(gParTypeScatteringData, "Profile");
    gParTypeProfileType = NewParType(gParTypeProfile, "Type");
    gParTypeProfileWidth = NewParType(gParTypeProfile, "Width");
    gParTypeProfileAsymmetry = NewParType(gParTypeProfile, "Asymmetry");
    gParTypeCorrection = NewParType(gParTypeScatteringData, "Correction");
    gParTypeIntensities = NewParType(gParTypeCorrection, "Intensities");
    // Ends up four levels below the root: Scattering Data, Correction, Intensities, Absorption.
    gParTypeAbsorption = NewParType(gParTypeIntensities, "Absorption");
    gParTypePolarization = NewParType(gParTypeIntensities, "Polarization");
    gParTypeExtinction = NewParType(gParTypeIntensities, "Extinction");
    gParTypeReflectionsPositions = NewParType(gParTypeCorrection, "Reflections Positions");
    gParTypeBackground = NewParType(gParTypeScatteringData, "Background");
    // Starts a branch of its own, so wavelength is not a descendant of Scattering Data.
    gParTypeRadiation = NewParType(gParTypeRoot, "Radiation");
    gParTypeWavelength = NewParType(gParTypeRadiation, "Wavelength");
  }
} sDiffractionParTypesInit MARVANE_INIT_PARTYPES;
} // namespace

} // namespace Marvane
