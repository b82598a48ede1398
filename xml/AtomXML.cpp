// The "Atom" element: one atom of a crystal.
#include "refobj/vector/Format.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
// Serves as the tag written and as the element name whose end tag stops the child loop in
// XMLInput, so both directions change together.
const std::string kAtomElement("Atom");
const char* const kCoordinateNames[3] = {"x", "y", "z"};
} // namespace

// An atom without a scattering power writes nothing at all, since XMLInput needs a power it can
// look up.
void Atom::XMLOutput(std::ostream& os, int indent) const {
  if (mpScatteringPower == nullptr) return;
  StreamFormatGuard guard(os);
  XMLZynTag tag(kAtomElement, false, false);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("ScattPow", mpScatteringPower->GetName());
  XMLIndent(os, indent);
  os << tag << std::endl;
  for (int i = 0; i < 3; ++i) {
    // GetPar finds the parameter by the address of its value, so the name in the file comes from
    // kCoordinateNames and not from the parameter.
    if (const RefinablePar* par = GetPar(mXYZ.Data() + i)) par->XMLOutput(os, kCoordinateNames[i], indent + 1);
    os << std::endl;
  }
  if (const RefinablePar* par = GetPar(&mOccupancy)) par->XMLOutput(os, "Occup", indent + 1);
  os << std::endl;
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag << std::endl;
}

void Atom::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  std::string name = GetName(), powerName;
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    if (startTag.GetAttributeName(i) == "Name") name = startTag.GetAttributeValue(i);
    else if (startTag.GetAttributeName(i) == "ScattPow") powerName = startTag.GetAttributeValue(i);
  }
  SetName(name);
  // Also looked up without the attribute: the empty name then fails the look-up.
  const ScatteringPower& power = XMLFindScatteringPower(GetCrystal(), powerName, XMLElementLabel(kAtomElement, name));
  // Has to precede the children: it sets zero coordinates and occupancy 1, which the "Par"
  // elements then overwrite.
  Init(0, 0, 0, name, &power, 1.0f);
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kAtomElement, tag)) {
    const std::string* parName = tag.GetName() == "Par" ? tag.FindAttribute("Name") : nullptr;
    // Stays null for another element or an unknown name; such a child is skipped whole, which
    // leaves the stream at the next one.
    const float* value = nullptr;
    for (int i = 0; i < 3 && parName != nullptr; ++i)
      if (*parName == kCoordinateNames[i]) value = &mXYZ(i);
    if (parName != nullptr && *parName == "Occup") value = &mOccupancy;
    RefinablePar* par = value != nullptr ? GetPar(value) : nullptr;
    if (par != nullptr) par->XMLInput(is, tag);
    else XMLSkipElement(is, tag);
  }
  // Tested after the loop, because the occupancy may come in any position among the children.
  XMLCheckRange(mOccupancy, 0, 1, "occupancy", kAtomElement + " " + GetName());
  UpdateDisplay();
}

} // namespace Marvane
