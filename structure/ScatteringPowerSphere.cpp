/*
 * Computes the factors of a shell-shaped scatterer from its radius and Biso alone, without any
 * element table. The constructor goes through Init, which stores the values, ticks the power clock
 * and creates the parameters if there are none yet. The factor methods read both members afresh on
 * each call and do not look at the radiation type.
 */
#include "structure/ScatteringPowerSphere.h"

#include <cmath>
#include <iostream>

#include "diffraction/ScatteringData.h"
#include "refobj/RefinablePar.h"

namespace Marvane {

namespace {
const char* const kElement = "ScatteringPowerSphere";

ZynMatrix<float> Zero1x1() {
  ZynMatrix<float> matrix(1, 1);
  matrix(0, 0) = 0;
  return matrix;
}
} // namespace

ScatteringPowerSphere::ScatteringPowerSphere() {
  std::cout << "Creating scattering power for fullerene" << std::endl;
  Init("C60", kDefaultRadius, kDefaultBiso);
}

ScatteringPowerSphere::~ScatteringPowerSphere() = default;

const std::string& ScatteringPowerSphere::GetClassName() const {
  static const std::string name(kElement);
  return name;
}

void ScatteringPowerSphere::Init(const std::string& name, float radius, float biso) {
  SetName(name);
  mRadius = radius;
  mBiso = biso;
  mScatteringPowerClock.Tick();
  // Sets the RGB values directly; a later UpdateColourRGB would replace them with those of the
  // colour name.
  SetColourRGB(0.2f, 0.2f, 0.2f);
  // The count keeps a repeated Init from adding the parameters twice.
  if (GetParCount() == 0) InitRefParList();
}

ZynVector<float> ScatteringPowerSphere::GetScatteringFactor(const ScatteringData& data) const {
  ZynVector<float> factors = data.GetSinThetaOverLambda();
  // With the default radius of 3.56 the scale 2 pi R is about 22.37, so s = 0.1 gives x = 2.237
  // and a factor of about 0.35.
  const float scale = float(6.283185307179586 * mRadius);
  float* values = factors.Data();
  for (long i = 0; i < factors.Size(); ++i) {
    const float x = scale * values[i];
    // The limit of sin(x)/x at x = 0, where the quotient itself is undefined.
    values[i] = x != 0 ? std::sin(x) / x : 1.f;
  }
  return factors;
}

// Equals the x = 0 limit used in GetScatteringFactor, whatever the radius.
float ScatteringPowerSphere::GetForwardScatteringFactor(int) const { return 1.0f; }

ZynVector<float> ScatteringPowerSphere::GetTemperatureFactor(const ScatteringData& data) const {
  ZynVector<float> factors = data.GetSinThetaOverLambda();
  float* values = factors.Data();
  // The array holds s and not s^2, hence the two factors; the exponent is complete before the
  // element is overwritten.
  for (long i = 0; i < factors.Size(); ++i) values[i] = std::exp(-mBiso * values[i] * values[i]);
  return factors;
}

ZynMatrix<float> ScatteringPowerSphere::GetResonantReal(const ScatteringData&) const { return Zero1x1(); }

ZynMatrix<float> ScatteringPowerSphere::GetResonantImag(const ScatteringData&) const { return Zero1x1(); }

// Radius and Biso share the power clock, since a change of either alters the factors computed
// here.
void ScatteringPowerSphere::InitRefParList() {
  RefinablePar radius("Radius", &mRadius, 3.0f, 5.0f, gParTypeScatteringPower, 1, true, true, true, false, 1, 1);
  radius.SetDerivativeStep(0.001f);
  radius.SetMoveStep(0.1f);
  radius.AttachClock(mScatteringPowerClock);
  AddPar(radius);

  RefinablePar biso("Biso", &mBiso, 0.1f, 5.0f, gParTypeIsotropic, 0, true, true, true, false, 1, 1);
  biso.SetDerivativeStep(0.001f);
  biso.SetMoveStep(0.5f);
  biso.AttachClock(mScatteringPowerClock);
  AddPar(biso);
}

void ScatteringPowerSphere::Print() const {}

GuiTwin* ScatteringPowerSphere::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<ScatteringPowerSphere>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
