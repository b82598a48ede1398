// The "Radiation" element: the radiation of a single-crystal data set or of a
// powder pattern, written inside its owner's element.
#include <limits>

#include "diffraction/Radiation.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kRadiationElement("Radiation");

// A one-line child holding one number: <name>value</name>.
void WriteValueLine(std::ostream& os, const std::string& name, float value, int indent) {
  XMLWriteValueElement(os, indent, name, value);
  os << '\n';
}
} // namespace

// Only the two spectrum types tested here can be saved, and the test comes before any output. The
// element ends without a line break; the owner adds it, as PowderPattern::XMLOutput() does.
void Radiation::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  const long spectrum = GetSpectrumType();
  if (spectrum != kMonochromatic && spectrum != kXRayTube)
    throw MarvaneException("This radiation is not implemented !!");
  XMLZynTag tag(kRadiationElement, false, false);
  // The tube's name goes into the start tag, so XMLInput() has it before it reads any child.
  if (spectrum == kXRayTube) tag.AddAttribute("XRayTube", mXRayTubeName);
  XMLWriteTagLine(os, indent, tag);
  mRadiationType.XMLOutput(os, indent + 1);
  os << '\n';
  mSpectrum.XMLOutput(os, indent + 1);
  os << '\n';
  WriteValueLine(os, "LinearPolarRate", mLinearPolarizationRate, indent + 1);
  // The two line values are written for a tube spectrum only. A monochromatic one leaves them out,
  // and reading it back then keeps the values the object already had.
  if (spectrum == kXRayTube) {
    WriteValueLine(os, "XRayTubeDeltaLambda", mXRayTubeDeltaLambda, indent + 1);
    WriteValueLine(os, "XRayTubeAlpha2Alpha1Ratio", mXRayTubeAlpha2Alpha1Ratio, indent + 1);
  }
  // The parameter is found by the address of the first wavelength, the same key that XMLInput()
  // uses.
  GetPar(mWavelength.Data())->XMLOutput(os, "Wavelength", indent + 1);
  os << '\n';
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag;
}

// The tube attribute is applied first, so the children read afterwards can replace the values that
// SetWavelength() sets. An element with an empty tag stops after the attributes.
void Radiation::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "XRayTube") SetWavelength(startTag.GetAttributeValue(i), 0.5f);
  if (startTag.IsEmptyTag()) return;
  const std::pair<const char*, float*> pars[] = {{"Wavelength", mWavelength.Data()}};
  const std::pair<const char*, RefObjOpt*> options[] = {{"Radiation", &mRadiationType}, {"Spectrum", &mSpectrum}};
  XMLZynTag tag;
  while (XMLReadChildTag(is, kRadiationElement, tag)) {
    const std::string& name = tag.GetName();
    // Each table is searched only for its own tag name, so an "Option" called "Wavelength" cannot
    // match the parameter. A name in neither table falls through to the last branch.
    if (float* par = name == "Par" ? XMLFindNamedValue(tag, pars) : nullptr) {
      GetPar(par)->XMLInput(is, tag);
    } else if (RefObjOpt* option = name == "Option" ? XMLFindNamedValue(tag, options) : nullptr) {
      option->XMLInput(is, tag);
    } else if (name == "LinearPolarRate" || name == "XRayTubeDeltaLambda" || name == "XRayTubeAlpha2Alpha1Ratio") {
      // With no text there is nothing to store, and the member keeps its value.
      if (tag.IsEmptyTag()) continue;
      const float value = XMLReadFloat(is, name);
      // The end tag is consumed here for all three elements, before the checks. A value is stored
      // only after its check: a polarisation rate of 0.95 is kept, while 1.2 is refused and leaves
      // the old rate. The intensity ratio has no finite upper limit.
      XMLReadEndTag(is, name);
      // A polarisation rate is a fraction of the beam, the line ratio an intensity ratio.
      if (name == "LinearPolarRate") XMLCheckRange(value, 0, 1, "polarisation rate", name);
      else if (name == "XRayTubeAlpha2Alpha1Ratio")
        XMLCheckRange(value, 0, std::numeric_limits<float>::infinity(), "intensity ratio", name);
      if (name == "LinearPolarRate") mLinearPolarizationRate = value;
      else if (name == "XRayTubeDeltaLambda") mXRayTubeDeltaLambda = value;
      else mXRayTubeAlpha2Alpha1Ratio = value;
    } else {
      XMLSkipElement(is, tag);
    }
  }
}

} // namespace Marvane
