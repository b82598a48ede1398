// The "GlobalOptimObj" element: a Monte-Carlo optimiser's options, its
// temperature and amplitude ranges and the objects it refines.
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/vector/Format.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

// Writes the element in a fixed layout: name, options, the two ranges, then one reference for each
// refined object. The refined objects are not saved here, only their class and name, so XMLInput()
// can resolve them only if they are registered before this element is read.
void MonteCarloObj::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  XMLIndent(os, indent);
  XMLZynTag start("GlobalOptimObj", false, false);
  start.AddAttribute("Name", mName);
  os << start << std::endl;
  mAlgorithmOption.XMLOutput(os, indent + 1);
  os << std::endl;
  mTemperatureScheduleOption.XMLOutput(os, indent + 1);
  os << std::endl;
  mAutoSaveOption.XMLOutput(os, indent + 1);
  os << std::endl;
  XMLIndent(os, indent + 1);
  // The maximum goes first. XMLInput() tells the two numbers apart by position alone, so the order
  // here and there must stay the same; the same holds for "MutationMaxMin".
  os << XMLZynTag("TempMaxMin", false, false) << mTemperatureMax.load() << " " << mTemperatureMin.load()
     << XMLZynTag("TempMaxMin", true, false) << std::endl;
  mAmplitudeScheduleOption.XMLOutput(os, indent + 1);
  os << std::endl;
  XMLIndent(os, indent + 1);
  os << XMLZynTag("MutationMaxMin", false, false) << mMutationAmplitudeMax.load() << " "
     << mMutationAmplitudeMin.load() << XMLZynTag("MutationMaxMin", true, false) << std::endl;
  for (const RefinableObj* obj : mRefinedObjects) {
    XMLIndent(os, indent + 1);
    // An empty tag: the two attributes are the whole reference, and FindRefinedObject() looks them
    // up again under the same names.
    XMLZynTag refinedObjectTag("RefinedObject", false, true);
    refinedObjectTag.AddAttribute("ObjectType", obj->GetClassName());
    refinedObjectTag.AddAttribute("ObjectName", obj->GetName());
    os << refinedObjectTag << std::endl;
  }
  XMLIndent(os, indent);
  os << XMLZynTag("GlobalOptimObj", true, false) << std::endl;
}

namespace {
// The object that a "RefinedObject" element names by its name and kind, the
// last registered of them.
RefinableObj& FindRefinedObject(const XMLZynTag& tag) {
  // A missing attribute does not stop the lookup; it is searched as an empty string. Without a
  // type, the error message says "object" in its place.
  const std::string* objectName = tag.FindAttribute("ObjectName");
  const std::string* objectType = tag.FindAttribute("ObjectType");
  const std::string name = objectName != nullptr ? *objectName : std::string();
  const std::string type = objectType != nullptr ? *objectType : std::string();
  const long i = gGlobalRefinableObjRegistry.LastIndexOf(name, type);
  // A negative index means that nothing matched, so this has to come before Get(), which is given
  // the index as it is.
  if (i < 0) XMLThrowMissing(type.empty() ? std::string("object") : type, name, "RefinedObject", "which is not loaded");
  return gGlobalRefinableObjRegistry.Get(i);
}
} // namespace

// Handles the children in whatever order they come. Each branch has to consume its element up to
// the end, or the next XMLReadChildTag() would start inside it. Values are stored as they are
// read, so an exception leaves the earlier ones in place, and a range that the element lacks keeps
// its former values.
void MonteCarloObj::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  static const std::string kElement("GlobalOptimObj");
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "Name") SetName(startTag.GetAttributeValue(i));
  // Throws, naming the element, when the input ends before the end tag.
  XMLZynTag tag;
  while (XMLReadChildTag(is, kElement, tag)) {
    const std::string& name = tag.GetName();
    if (name == "Option") {
      // The four options share the tag "Option", so they are told apart by their own names; an
      // option with another name is skipped.
      const std::pair<const std::string&, RefObjOpt*> options[] = {
          {mAlgorithmOption.GetName(), &mAlgorithmOption},
          {mTemperatureScheduleOption.GetName(), &mTemperatureScheduleOption},
          {mAmplitudeScheduleOption.GetName(), &mAmplitudeScheduleOption},
          {mAutoSaveOption.GetName(), &mAutoSaveOption}};
      if (RefObjOpt* selected = XMLFindNamedValue(tag, options)) selected->XMLInput(is, tag);
      else XMLSkipElement(is, tag);
    } else if (name == "TempMaxMin" || name == "MutationMaxMin") {
      // An empty tag has no text and no end tag, so reading on would take numbers from whatever
      // follows it.
      if (tag.IsEmptyTag()) continue;  // no values
      const float maximum = XMLReadFloat(is, name);
      const float minimum = XMLReadFloat(is, name);
      const std::string what = name == "TempMaxMin" ? "temperature" : "amplitude";
      // Both numbers are checked before either is stored, so a refused pair changes neither bound.
      // For "10 0.1" the maximum is 10 and the minimum 0.1; "10 0" is refused because of its
      // second number.
      XMLCheckPositive(maximum, "largest " + what, name);
      XMLCheckPositive(minimum, "smallest " + what, name);
      if (name == "TempMaxMin") {
        mTemperatureMax = maximum;
        mTemperatureMin = minimum;
      } else {
        mMutationAmplitudeMax = maximum;
        mMutationAmplitudeMin = minimum;
      }
      XMLReadEndTag(is, name);
    } else if (name == "RefinedObject") {
      AddRefinedObject(FindRefinedObject(tag));
      XMLSkipElement(is, tag);
    } else {
      XMLSkipElement(is, tag);
    }
  }
  UpdateDisplay();
}

} // namespace Marvane
