/*
 * Holds the settings of the beam and signals changes to them through clocks, so that dependent
 * calculations can tell when their results are stale. Both constructors go through InitOptions,
 * which ties the two options and the wavelength parameter to this object's own members. Setting
 * the wavelength ticks mWavelengthClock, a child of the master clock, while the setters of the
 * single figures go through SetFigure and tick the master clock directly. Naming a tube or a line
 * sets type, spectrum, wavelength and polarisation rate in one step.
 */
#include "diffraction/Radiation.h"

#include <iostream>

#include "diffraction/DiffractionParTypes.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "structure/ElementTables.h"

namespace Marvane {

namespace {
// Cobalt's lines are not in the tube table.
constexpr float kCoAlpha1 = 1.78901f;
constexpr float kCoAlpha2 = 1.79290f;

// A choice is an index into this array, so the order must match kNeutron = 0 and kXRay = 1, and
// the length must match the count given to Init.
const std::string* RadiationTypeNames() {
  static const std::string names[] = {"Neutron", "X-Ray"};
  return names;
}
const std::string* SpectrumNames() {
  static const std::string names[] = {"Monochromatic", "X-Ray Tube"};
  return names;
}
const std::string& RadiationTypeOptionName() {
  static const std::string name("Radiation");
  return name;
}
const std::string& SpectrumOptionName() {
  static const std::string name("Spectrum");
  return name;
}

void WarnUnknownTube(const std::string& name) {
  std::cout << "WARNING: could not interpret X-Ray tube name:" << name << std::endl
            << "         not modifying wavelength !" << std::endl;
}

// The wavelength of one tabulated line, false when it is unknown.
bool LookUpLine(const std::string& line, float& lambda) {
  const XRayTubeEntry* row = FindXRayTube(line.c_str());
  if (row == nullptr) return false;
  lambda = row->mWavelength;
  return true;
}
} // namespace

// The vector gets its single element before InitOptions, which takes that element's address.
Radiation::Radiation() : mWavelength(1) {
  mWavelength(0) = 1.0f;
  InitOptions();
  mRadiationType.SetChoice(kXRay);
  mSpectrum.SetChoice(kMonochromatic);
  GetMasterClock().AddChild(mWavelengthClock);
}

// The base is default-constructed and InitOptions registers this object's own members, because
// options and parameter refer to members by address. Only the values and settings then come from
// the source.
Radiation::Radiation(const Radiation& source)
    : RefinableObj(),
      mWavelength(source.mWavelength),
      mXRayTubeName(source.mXRayTubeName),
      mXRayTubeDeltaLambda(source.mXRayTubeDeltaLambda),
      mXRayTubeAlpha2Alpha1Ratio(source.mXRayTubeAlpha2Alpha1Ratio),
      mLinearPolarizationRate(source.mLinearPolarizationRate) {
  InitOptions();
  mRadiationType.SetChoice(source.GetRadiationType());
  mSpectrum.SetChoice(source.GetSpectrumType());
  // The parameter is found by the address of its value, so each object is asked with its own
  // mWavelength. Without this copy the new parameter would keep the defaults of InitOptions.
  const RefinablePar* wavelength = source.GetPar(source.mWavelength.Data());
  if (wavelength != nullptr) GetPar(mWavelength.Data())->CopySettingsFrom(*wavelength);
  mWavelengthClock.Tick();
  GetMasterClock().AddChild(mWavelengthClock);
}

Radiation::~Radiation() = default;

void Radiation::InitOptions() {
  mRadiationType.Init(2, &RadiationTypeOptionName(), RadiationTypeNames());
  mSpectrum.Init(2, &SpectrumOptionName(), SpectrumNames());
  AddOption(&mRadiationType);
  AddOption(&mSpectrum);
  RefinablePar par("Wavelength", mWavelength.Data(), 0.05f, 20.f, gParTypeWavelength, 0, true, true, true,
                   false, 1, 1);
  par.SetDerivativeStep(1e-4f);
  par.AttachClock(mWavelengthClock);
  AddPar(par);
}

const std::string& Radiation::GetClassName() const {
  static const std::string name("Radiation");
  return name;
}

void Radiation::SetRadiationType(long type) {
  mRadiationType.SetChoice(type);
  if (type == kNeutron) SetLinearPolarRate(0);
}

void Radiation::SetFigure(float& field, float value) {
  // An unchanged value leaves the clock alone, which spares dependents a needless recomputation.
  if (field == value) return;
  field = value;
  GetMasterClock().Tick();
}

void Radiation::SetTubeDeltaLambda(float delta) { SetFigure(mXRayTubeDeltaLambda, delta); }

void Radiation::SetTubeAlpha2Alpha1Ratio(float ratio) { SetFigure(mXRayTubeAlpha2Alpha1Ratio, ratio); }

void Radiation::SetLinearPolarRate(float rate) { SetFigure(mLinearPolarizationRate, rate); }

// Unlike SetFigure, this ticks even when lambda equals the current value.
void Radiation::SetWavelength(float lambda) {
  mWavelength.Resize(1);
  mWavelength(0) = lambda;
  mWavelengthClock.Tick();
}

void Radiation::SetWavelength(const std::string& name, float alpha2Alpha1Ratio) {
  // The look-up comes first: an unknown name leaves the radiation as it was.
  const bool isTube = name.size() < 3;
  float alpha1 = 0;
  float alpha2 = 0;
  if (isTube) {
    if (name == "Co") {
      alpha1 = kCoAlpha1;
      alpha2 = kCoAlpha2;
    } else if (!LookUpLine(name + "A1", alpha1) || !LookUpLine(name + "A2", alpha2)) {
      // Both lines of a tube must be found; one missing line rejects the whole name.
      WarnUnknownTube(name);
      return;
    }
  } else if (name == "CoA1") {
    alpha1 = kCoAlpha1;
  } else if (!LookUpLine(name, alpha1)) {
    WarnUnknownTube(name);
    return;
  }

  mXRayTubeName = name;
  mRadiationType.SetChoice(kXRay);
  mWavelength.Resize(1);
  mLinearPolarizationRate = 0;
  if (isTube) {
    mSpectrum.SetChoice(kXRayTube);
    mXRayTubeAlpha2Alpha1Ratio = alpha2Alpha1Ratio;
    // UpdateReflectionProfiles recovers both lines from the mean, this separation and the ratio,
    // so the three must stay consistent.
    mXRayTubeDeltaLambda = alpha2 - alpha1;
    const float r = mXRayTubeAlpha2Alpha1Ratio;
    // The mean weights alpha1 by 1 / (1 + r) and alpha2 by r / (1 + r). For Co with r = 0.5 it is
    // 1.78901 + 0.00389 / 3, about 1.79031.
    mWavelength(0) = alpha1 + mXRayTubeDeltaLambda * r / (1 + r);
  } else {
    // The ratio argument is ignored here, and the stored separation and ratio keep their earlier
    // values.
    mSpectrum.SetChoice(kMonochromatic);
    mWavelength(0) = alpha1;
  }
  mWavelengthClock.Tick();
}

void Radiation::Print() const {
  ConsoleText out;
  out << "Radiation: ";
  switch (GetRadiationType()) {
    case kNeutron: out << "Neutron,"; break;
    case kXRay: out << "X-Ray,"; break;
    case kElectron: out << "Electron,"; break;
    default: break;
  }
  out << "Wavelength= ";
  switch (GetSpectrumType()) {
    case 0: out << "monochromatic: " << mWavelength(0) << '\n'; break;
    case 1: out << "tube: " << mXRayTubeName << ", Alpha1/Alpha2= " << mXRayTubeAlpha2Alpha1Ratio << '\n'; break;
    case 2: out << "mad " << '\n'; break;
    case 3: out << "dafs " << '\n'; break;
    case 4: out << "laue " << '\n'; break;
    default: break;
  }
}

GuiTwin* Radiation::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<Radiation>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
