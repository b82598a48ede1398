// Radiation: the probe of one data set — neutron or X-ray, one monochromatic
// line or the two lines of an X-ray tube, the wavelength as a refinable
// parameter, the tube's line separation and alpha2/alpha1 ratio, and the
// linear polarisation rate of the incident beam.
#pragma once

#include <string>

#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class Radiation : public RefinableObj {
public:
  // Radiation types (choices of the "Radiation" option; electrons have no choice).
  static constexpr long kNeutron = 0;
  static constexpr long kXRay = 1;
  static constexpr long kElectron = 2;
  // Spectra (choices of the "Spectrum" option; the others are only printed).
  static constexpr long kMonochromatic = 0;
  static constexpr long kXRayTube = 1;

  // X-ray, monochromatic, 1 Angstrom, ratio 0.5; the "Wavelength" parameter is fixed.
  Radiation();
  // Takes the source's choices, wavelength, tube name and figures; own clocks,
  // options and "Wavelength" parameter.
  Radiation(const Radiation& source);
  ~Radiation() override;

  const std::string& GetClassName() const override;
  // One line on standard output.
  void Print() const override;
  GuiTwin* WXCreate(wxWindow* parent) override;

  long GetRadiationType() const { return mRadiationType.GetChoice(); }
  // Neutrons also clear the linear polarisation rate.
  void SetRadiationType(long type);
  long GetSpectrumType() const { return mSpectrum.GetChoice(); }
  RefObjOpt& GetRadiationTypeOption() { return mRadiationType; }
  RefObjOpt& GetSpectrumOption() { return mSpectrum; }

  const ZynVector<float>& GetWavelength() const { return mWavelength; }
  // A monochromatic wavelength in Angstrom; type, spectrum and tube name stay.
  void SetWavelength(float lambda);
  // A tube ("Cu": two lines, intensity-weighted mean) or one line ("CuA1").
  // An unknown name prints a warning and changes nothing.
  void SetWavelength(const std::string& name, float alpha2Alpha1Ratio = 0.5f);
  const RefinableObjClock& GetWavelengthClock() const { return mWavelengthClock; }

  const std::string& GetXRayTubeName() const { return mXRayTubeName; }
  // The tube's figures and the polarisation rate. A setter that changes the
  // value ticks the master clock, so every pattern, cost and statistic that
  // depends on this radiation is recomputed.
  float GetTubeDeltaLambda() const { return mXRayTubeDeltaLambda; }
  void SetTubeDeltaLambda(float delta);
  float GetTubeAlpha2Alpha1Ratio() const { return mXRayTubeAlpha2Alpha1Ratio; }
  void SetTubeAlpha2Alpha1Ratio(float ratio);
  float GetLinearPolarRate() const { return mLinearPolarizationRate; }
  void SetLinearPolarRate(float rate);

  // ---------------------------------------- XML element (xml/RadiationXML.cpp)
  // The "Radiation" child of a data object's element, at level indent. Its
  // end tag is left without a line end: the container ends that line.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag. The
  // tube name is applied first, so the children restore the saved figures.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;

private:
  // Registers both options and adds the "Wavelength" parameter.
  void InitOptions();
  // Stores value into field, ticking the master clock when it differs.
  void SetFigure(float& field, float value);

  RefObjOpt mRadiationType;
  RefObjOpt mSpectrum;
  ZynVector<float> mWavelength;
  std::string mXRayTubeName;
  float mXRayTubeDeltaLambda = 0;
  float mXRayTubeAlpha2Alpha1Ratio = 0.5f;
  RefinableObjClock mWavelengthClock;
  float mLinearPolarizationRate = 0;
};

} // namespace Marvane
