#include "structure/ScatteringPowerSphere.h"

#include <cmath>
#include <iostream>

#include "diffraction/ScatteringData.h"
#include "refobj/RefinablePar.h"

namespace Marvane {

namespace {
const char* const kElement = "ScatteringPowerSphere";

ZynMatrix<float> Zero1x1() {
  ZynMatrix<float> m(1, 1);
  m(0, 0) = 0;
  return m;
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
  mClockScatteringPower.Tick();
  SetColourRGB(0.2f, 0.2f, 0.2f);
  if (GetParCount() == 0) InitRefParList();
}

ZynVector<float> ScatteringPowerSphere::GetScatteringFactor(const ScatteringData& data) const {
  ZynVector<float> f = data.GetSinThetaOverLambda();
  const float scale = float(6.283185307179586 * mRadius);
  float* v = f.Data();
  for (long i = 0; i < f.Size(); ++i) {
    const float x = scale * v[i];
    // The limit of sin(x)/x at x = 0, where the quotient itself is undefined.
    v[i] = x != 0 ? std::sin(x) / x : 1.f;
  }
  return f;
}

float ScatteringPowerSphere::GetForwardScatteringFactor(int) const { return 1.0f; }

ZynVector<float> ScatteringPowerSphere::GetTemperatureFactor(const ScatteringData& data) const {
  ZynVector<float> t = data.GetSinThetaOverLambda();
  float* v = t.Data();
  for (long i = 0; i < t.Size(); ++i) v[i] = std::exp(-mBiso * v[i] * v[i]);
  return t;
}

ZynMatrix<float> ScatteringPowerSphere::GetResonantReal(const ScatteringData&) const { return Zero1x1(); }

ZynMatrix<float> ScatteringPowerSphere::GetResonantImag(const ScatteringData&) const { return Zero1x1(); }

void ScatteringPowerSphere::InitRefParList() {
  RefinablePar radius("Radius", &mRadius, 3.0f, 5.0f, gParTypeScatteringPower, 1, true, true, true, false, 1, 1);
  radius.SetDerivativeStep(0.001f);
  radius.SetMoveStep(0.1f);
  radius.AttachClock(mClockScatteringPower);
  AddPar(radius);

  RefinablePar biso("Biso", &mBiso, 0.1f, 5.0f, gParTypeIsotropic, 0, true, true, true, false, 1, 1);
  biso.SetDerivativeStep(0.001f);
  biso.SetMoveStep(0.5f);
  biso.AttachClock(mClockScatteringPower);
  AddPar(biso);
}

void ScatteringPowerSphere::Print() const {}

GuiTwin* ScatteringPowerSphere::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<ScatteringPowerSphere>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
