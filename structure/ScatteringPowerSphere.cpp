#include "structure/ScatteringPowerSphere.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "diffraction/ScatteringData.h"
#include "refobj/RefinablePar.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const char* const kElement = "ScatteringPowerSphere";
constexpr float kDefaultRadius = 3.56f;
constexpr float kDefaultBiso = 1.0f;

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
  SetColourRGB(0.2f, 0.2f, 0.2f);
  if (GetParCount() == 0) InitRefParList();
}

ZynVector<float> ScatteringPowerSphere::GetScatteringFactor(const ScatteringData& data) const {
  ZynVector<float> factors = data.GetSinThetaOverLambda();
  const float scale = float(6.283185307179586 * mRadius);
  float* values = factors.Data();
  for (long i = 0; i < factors.Size(); ++i) {
    const float x = scale * values[i];
    // The limit of sin(x)/x at x = 0, where the quotient itself is undefined.
    values[i] = x != 0 ? std::sin(x) / x : 1.f;
  }
  return factors;
}

float ScatteringPowerSphere::GetForwardScatteringFactor(int) const { return 1.0f; }

ZynVector<float> ScatteringPowerSphere::GetTemperatureFactor(const ScatteringData& data) const {
  ZynVector<float> factors = data.GetSinThetaOverLambda();
  float* values = factors.Data();
  for (long i = 0; i < factors.Size(); ++i) values[i] = std::exp(-mBiso * values[i] * values[i]);
  return factors;
}

ZynMatrix<float> ScatteringPowerSphere::GetResonantReal(const ScatteringData&) const { return Zero1x1(); }

ZynMatrix<float> ScatteringPowerSphere::GetResonantImag(const ScatteringData&) const { return Zero1x1(); }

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

void ScatteringPowerSphere::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLZynTag start(kElement, false, false);
  start.AddAttribute("Name", GetName());
  os << start << std::endl;
  for (const char* name : {"Radius", "Biso"}) {
    XMLIndent(os, indent + 1);
    GetPar(std::string(name))->XMLOutput(os, name, 0);
    os << std::endl;
  }
  XMLIndent(os, indent + 1);
  const float* rgb = GetColourRGB();
  os << XMLZynTag("RGBColour", false, false) << rgb[0] << " " << rgb[1] << " " << rgb[2]
     << XMLZynTag("RGBColour", true, false) << std::endl;
  XMLIndent(os, indent);
  os << XMLZynTag(kElement, true, false) << std::endl;
}

void ScatteringPowerSphere::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "Name") SetName(startTag.GetAttributeValue(i));
  Init(GetName(), kDefaultRadius, kDefaultBiso);
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kElement, tag)) {
    const std::string& name = tag.GetName();
    if (name == "RGBColour") {
      if (tag.IsEmptyTag()) continue;
      const float r = XMLReadFloat(is, name);
      const float g = XMLReadFloat(is, name);
      const float b = XMLReadFloat(is, name);
      SetColourRGB(r, g, b);
      XMLReadTag(is, name);  // its end tag
    } else if (name == "Par") {
      const std::string* parName = tag.FindAttribute("Name");
      RefinablePar* par = nullptr;
      if (parName != nullptr) {
        std::cout << tag << std::endl;
        if (*parName == "Radius" || *parName == "Biso") par = GetPar(*parName);
      }
      if (par != nullptr) par->XMLInput(is, tag);
      else XMLSkipElement(is, tag);
    } else {
      XMLSkipElement(is, tag);
    }
  }
  const std::string element = std::string(kElement) + " " + GetName();
  XMLCheckPositive(mRadius, "radius", element);
  XMLCheckRange(mBiso, 0, std::numeric_limits<float>::infinity(), "Biso", element);
}

GuiTwin* ScatteringPowerSphere::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<ScatteringPowerSphere>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
