// The "Option" element: an option's name and its choice.
#include "refobj/RefObjOpt.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

void RefObjOpt::XMLOutput(std::ostream& os, int indent) const {
  XMLZynTag tag("Option", false, true);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Choice", std::to_string(mChoice));
  tag.AddAttribute("ChoiceName", GetChoiceName(mChoice));
  XMLIndent(os, indent);
  os << tag;
}

void RefObjOpt::XMLInput(std::istream& is, const XMLZynTag& tag) {
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i)
    if (tag.GetAttributeName(i) == "Choice")
      SetChoice(XMLParseAttribute<long>(tag.GetAttributeValue(i), "Choice", "Option " + GetName()));
  XMLSkipElement(is, tag);  // content only a damaged file holds
}

} // namespace Marvane
