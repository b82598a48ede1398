// ScatteringPowerSphere: a thin spherical shell of uniform scattering density,
// the orientation average of a rotationally disordered cage molecule such as
// C60. An atom placed with it scatters like the shell: f = sin(x)/x with
// x = 2 pi R sin(theta)/lambda, for every radiation type.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "structure/ScatteringPower.h"

namespace Marvane {

class XMLZynTag;

// A non-virtual ScatteringPower base keeps RefinableObj the single virtual base.
class ScatteringPowerSphere : public ScatteringPower {
public:
  // Prints "Creating scattering power for fullerene", then Init("C60", 3.56, 1.0).
  ScatteringPowerSphere();
  ScatteringPowerSphere(const ScatteringPowerSphere&) = delete;
  ~ScatteringPowerSphere() override;

  const std::string& GetClassName() const override;

  // Name, radius (Angstrom) and Biso (Angstrom^2); the colour becomes
  // (0.2, 0.2, 0.2). Creates the "Radius" and "Biso" parameters the first time.
  using ScatteringPower::Init;
  void Init(const std::string& name, float radius, float biso);

  ZynVector<float> GetScatteringFactor(const ScatteringData& data) const override;
  // 1 for every radiation type.
  float GetForwardScatteringFactor(int radiationType) const override;
  // exp(-Biso s^2).
  ZynVector<float> GetTemperatureFactor(const ScatteringData& data) const override;
  // No resonant scattering: 1 x 1 matrices holding 0.
  ZynMatrix<float> GetResonantReal(const ScatteringData& data) const override;
  ZynMatrix<float> GetResonantImag(const ScatteringData& data) const override;
  float GetRadius() const override { return mRadius; }
  // "Radius" (3 to 5 Angstrom) and "Biso" (0.1 to 5), both fixed.
  void InitRefParList() override;

  // Writes nothing.
  void Print() const override;
  // The "ScatteringPowerSphere" element: its name, the "Radius" and "Biso"
  // parameters and the RGB colour, one item per line.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element whose start tag was just read, up to its end tag. The
  // radius, Biso and colour are reset to their defaults first; an input that
  // ends before the end tag throws MarvaneException.
  void XMLInput(std::istream& is, const XMLZynTag& startTag) override;
  GuiTwin* WXCreate(wxWindow* parent) override;

private:
  // What a new sphere, and an element read back, start from.
  static constexpr float kDefaultRadius = 3.56f;
  static constexpr float kDefaultBiso = 1.0f;
  // The sphere's Biso is the ScatteringPower Biso (one value, read by
  // GetBiso, the reports and the temperature factor alike).
  float mRadius = kDefaultRadius;
};

} // namespace Marvane
