// The "ScatteringPowerAtom" element: one atom type of a crystal.
#include <limits>

#include "refobj/vector/Format.h"
#include "structure/ScatteringPower.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kPowerElement("ScatteringPowerAtom");
const std::string kColourElement("RGBColour");
const std::string kMLErrorName("ML Error");
} // namespace

// Writes what XMLInput reads back: Biso and ML error as Par elements told apart by their Name,
// then the colour as three numbers separated by spaces.
void ScatteringPowerAtom::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  XMLZynTag tag(kPowerElement, false, false);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Symbol", mSymbol);
  XMLIndent(os, indent);
  os << tag << std::endl;
  // A power that is not isotropic gets no Biso element; its line then holds only the indentation.
  const RefinablePar* biso = mIsIsotropic ? GetPar(&mBiso) : nullptr;
  if (biso != nullptr) biso->XMLOutput(os, "Biso", indent + 1);
  else XMLIndent(os, indent + 1);
  os << std::endl;
  if (const RefinablePar* mlError = GetPar(kMLErrorName)) mlError->XMLOutput(os, kMLErrorName, indent + 1);
  os << std::endl;
  XMLIndent(os, indent + 1);
  XMLZynTag colour(kColourElement, false, false);
  os << colour << mColourRGB[0] << " " << mColourRGB[1] << " " << mColourRGB[2];
  colour.SetIsEndTag(true);
  os << colour << std::endl;
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag << std::endl;
}

// Collects name and symbol before calling Init, which takes both at once, so the attributes may
// come in either order and a missing one keeps its current value. Children are then matched by
// name, in whatever order they come.
void ScatteringPowerAtom::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  std::string name = GetName(), symbol = mSymbol;
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    if (startTag.GetAttributeName(i) == "Name") name = startTag.GetAttributeValue(i);
    else if (startTag.GetAttributeName(i) == "Symbol") symbol = startTag.GetAttributeValue(i);
  }
  // Resets colour and ML error and loads the element's data; the file's values follow.
  Init(name, symbol, mBiso);
  // An empty tag has no end tag, so reading on would consume the elements after it.
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kPowerElement, tag)) {
    const std::string& element = tag.GetName();
    if (element == kColourElement && !tag.IsEmptyTag()) {
      const float red = XMLReadFloat(is, kColourElement);
      const float green = XMLReadFloat(is, kColourElement);
      const float blue = XMLReadFloat(is, kColourElement);
      // Set only once all three numbers are read, so a bad one throws with the colour still as
      // Init left it.
      SetColourRGB(red, green, blue);
      XMLReadEndTag(is, kColourElement);
      continue;
    }
    const std::string* parName = element == "Par" ? tag.FindAttribute("Name") : nullptr;
    RefinablePar* par = nullptr;
    if (parName != nullptr && *parName == "Biso") par = GetPar(&mBiso);
    else if (parName != nullptr && *parName == kMLErrorName) par = GetPar(kMLErrorName);
    // A null par means another element, a Par without a Name or one with an unknown Name; it is
    // passed over with all its content.
    if (par != nullptr) par->XMLInput(is, tag);
    else XMLSkipElement(is, tag);
  }
  // Checked after the loop, once the file's value is in place: 0 passes, while -0.5 throws with
  // "the Biso -0.5 of <ScatteringPowerAtom O1> is below 0" for a power named O1.
  XMLCheckRange(mBiso, 0, std::numeric_limits<float>::infinity(), "Biso", kPowerElement + " " + GetName());
  UpdateDisplay();
}

} // namespace Marvane
