// The "Par" element: a parameter's flags, limits and value.
#include <optional>

#include "refobj/RefinablePar.h"
#include "refobj/vector/Format.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

void RefinablePar::XMLOutput(std::ostream& os, const std::string& name, int indent) const {
  XMLZynTag tag("Par", false, false);
  tag.AddAttribute("Refined", mIsFixed ? "0" : "1");
  tag.AddAttribute("Limited", mIsLimited ? "1" : "0");
  tag.AddAttribute("Min", DefaultFormat(GetDisplayMin()));
  tag.AddAttribute("Max", DefaultFormat(GetDisplayMax()));
  tag.AddAttribute("Name", name);
  XMLIndent(os, indent);
  // Default notation whatever a report left on the stream.
  os << tag << DefaultFormat(GetDisplayValue());
  tag.SetIsEndTag(true);
  os << tag;
}

void RefinablePar::XMLOutput(std::ostream& os, int indent) const { XMLOutput(os, mName, indent); }

void RefinablePar::XMLInput(std::istream& is, const XMLZynTag& tag, ValueOutsideLimits outside) {
  const std::string element = "Par " + mName;
  // Everything is read before anything is applied, so an element that fails
  // leaves the parameter as it was.
  std::optional<bool> refined, limited, periodic;
  std::optional<float> min, max;
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& name = tag.GetAttributeName(i);
    const std::string& value = tag.GetAttributeValue(i);
    if (name == "Refined") refined = XMLParseBool(value, name, element);
    else if (name == "Limited") limited = XMLParseBool(value, name, element);
    else if (name == "Min") min = XMLParseAttribute<float>(value, name, element);
    else if (name == "Max") max = XMLParseAttribute<float>(value, name, element);
    else if (name == "Periodic") periodic = XMLParseBool(value, name, element);
  }
  std::optional<float> displayValue;
  if (!tag.IsEmptyTag()) {
    displayValue = XMLReadFloat(is, element);
    XMLReadEndTag(is, "Par", element);
  }
  if (refined) SetFixed(!*refined);
  if (limited) SetLimited(*limited);
  if (min) SetDisplayMin(*min);
  if (max) SetDisplayMax(*max);
  if (periodic) SetPeriodic(*periodic, 1);
  if (!displayValue) return;
  // The value meets the limits and flags of its own element.
  const float value = *displayValue;
  if (outside == ValueOutsideLimits::WidenLimits && IsLimited() && !IsPeriodic()) {
    if (value < GetDisplayMin()) SetDisplayMin(value);
    if (value > GetDisplayMax()) SetDisplayMax(value);
  }
  SetDisplayValue(value);
}

} // namespace Marvane
