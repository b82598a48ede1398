// The "ScatteringPowerSphere" element: the sphere's name, radius, Biso and
// colour.
#include <iostream>
#include <limits>

#include "refobj/RefinablePar.h"
#include "structure/ScatteringPowerSphere.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const char* const kElement = "ScatteringPowerSphere";
} // namespace

// Each parameter is looked up by the same name that is written as its Name attribute, and XMLInput
// uses that name to find it again.
void ScatteringPowerSphere::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLZynTag start(kElement, false, false);
  start.AddAttribute("Name", GetName());
  os << start << std::endl;
  for (const char* name : {"Radius", "Biso"}) {
    XMLIndent(os, indent + 1);
    // The indentation is already written, hence the 0 here; passing indent + 1 would indent the
    // line twice.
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

// Takes the name first, then resets radius and Biso to their defaults through Init, so a parameter
// that the element omits ends with its default and not with an earlier value.
void ScatteringPowerSphere::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "Name") SetName(startTag.GetAttributeValue(i));
  Init(GetName(), kDefaultRadius, kDefaultBiso);
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kElement, tag)) {
    const std::string& name = tag.GetName();
    if (name == "RGBColour") {
      // An empty colour element holds no numbers and has no end tag; reading them would run into
      // the next element.
      if (tag.IsEmptyTag()) continue;
      const float red = XMLReadFloat(is, name);
      const float green = XMLReadFloat(is, name);
      const float blue = XMLReadFloat(is, name);
      SetColourRGB(red, green, blue);
      XMLReadEndTag(is, name);
    } else if (name == "Par") {
      const std::string* parName = tag.FindAttribute("Name");
      RefinablePar* par = nullptr;
      if (parName != nullptr) {
        std::cout << tag << std::endl;
        // For other names par stays null, and the element is skipped below.
        if (*parName == "Radius" || *parName == "Biso") par = GetPar(*parName);
      }
      if (par != nullptr) par->XMLInput(is, tag);
      else XMLSkipElement(is, tag);
    } else {
      XMLSkipElement(is, tag);
    }
  }
  // The label is built after the name is set, so a range message names the sphere as the file
  // does.
  const std::string element = std::string(kElement) + " " + GetName();
  // The two limits differ at zero: a radius of 0 is refused, a Biso of 0 is accepted.
  XMLCheckPositive(mRadius, "radius", element);
  XMLCheckRange(mBiso, 0, std::numeric_limits<float>::infinity(), "Biso", element);
}

} // namespace Marvane
