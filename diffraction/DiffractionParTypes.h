// The parameter types of the diffraction classes: scattering data (profiles,
// corrections, background), scale factors and radiation. Built at start-up
// before any object exists and kept for the whole run.
#pragma once

#include "refobj/RefParType.h"

namespace Marvane {

extern const RefParType* gParTypeScatteringData;       // "Scattering Data", under the root
extern const RefParType* gParTypeScaleFactor;          // "Scale Factor", under the root
extern const RefParType* gParTypeProfile;              // "Profile", under "Scattering Data"
extern const RefParType* gParTypeProfileType;          // "Type", under "Profile"
extern const RefParType* gParTypeProfileWidth;         // "Width", under "Profile"
extern const RefParType* gParTypeProfileAsymmetry;     // "Asymmetry", under "Profile"
extern const RefParType* gParTypeCorrection;           // "Correction", under "Scattering Data"
extern const RefParType* gParTypeIntensities;          // "Intensities", under "Correction"
extern const RefParType* gParTypeAbsorption;           // "Absorption", under "Intensities"
extern const RefParType* gParTypePolarization;         // "Polarization", under "Intensities"
extern const RefParType* gParTypeExtinction;           // "Extinction", under "Intensities"
extern const RefParType* gParTypeReflectionsPositions; // "Reflections Positions", under "Correction"
extern const RefParType* gParTypeBackground;           // "Background", under "Scattering Data"
extern const RefParType* gParTypeRadiation;            // "Radiation", under the root
extern const RefParType* gParTypeWavelength;           // "Wavelength", under "Radiation"

} // namespace Marvane
