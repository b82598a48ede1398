// The "PowderPattern" element: a powder pattern with its radiation, its
// components (each element followed by a reference that attaches it), its
// observed points and its excluded regions.
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kPatternElement("PowderPattern");
const std::string kPointListElement("IobsSigmaWeightList");
const std::string kReferenceElement("PowderPatternComponent");
const std::string kExcludedElement("Exclude2Theta");


float DegreesToRadians(float degrees) { return static_cast<float>(degrees * kDegToRadDouble); }

// The components that the element has read and not attached yet. A reference
// attaches only one of these, so two patterns never share a component; those
// that no reference attaches are deleted with this list.
class PendingComponents {
public:
  void Add(std::unique_ptr<PowderPatternComponent> component) { mList.push_back(std::move(component)); }
  // The most recently read component of that name, or null.
  PowderPatternComponent* Find(const std::string& name) const {
    for (auto it = mList.rbegin(); it != mList.rend(); ++it)
      if ((*it)->GetName() == name) return it->get();
    return nullptr;
  }
  // The pattern owns it now.
  void Release(PowderPatternComponent* component) {
    for (auto it = mList.begin(); it != mList.end(); ++it)
      if (it->get() == component) {
        it->release();
        mList.erase(it);
        return;
      }
  }
  ~PendingComponents() {
    for (const auto& component : mList)
      std::cout << "PowderPattern::XMLInput(): the component " << component->GetName()
                << " is attached to no powder pattern and is dropped" << std::endl;
  }

private:
  std::vector<std::unique_ptr<PowderPatternComponent>> mList;
};

void ReadComponent(std::unique_ptr<PowderPatternComponent> component, std::istream& is, const XMLZynTag& tag,
                   PendingComponents& pending) {
  component->XMLInput(is, tag);
  pending.Add(std::move(component));
}

void AttachComponent(PowderPattern& pattern, const XMLZynTag& tag, PendingComponents& pending) {
  float scale = 1;
  std::string name;
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& attribute = tag.GetAttributeName(i);
    if (attribute == "Scale") scale = XMLParseAttribute<float>(tag.GetAttributeValue(i), attribute, kReferenceElement);
    else if (attribute == "Name") name = tag.GetAttributeValue(i);
  }
  PowderPatternComponent* component = pending.Find(name);
  if (component == nullptr)
    throw MarvaneException("PowderPattern::XMLInput(): the powder pattern \"" + pattern.GetName() +
                           "\" refers to the component \"" + name +
                           "\", which is not a component read inside this pattern and not yet attached.");
  // A 21st component is refused here and stays pending.
  pattern.AddPowderPatternComponent(*component);
  pending.Release(component);
  pattern.SetScaleFactor(pattern.GetComponentCount() - 1, scale);
}

void ReadPointList(PowderPattern& pattern, std::istream& is, const XMLZynTag& tag) {
  float twoThetaMin = pattern.Get2ThetaMin();
  float step = pattern.Get2ThetaStep();
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& attribute = tag.GetAttributeName(i);
    const std::string& value = tag.GetAttributeValue(i);
    if (attribute == "TThetaMin")
      twoThetaMin = DegreesToRadians(XMLParseAttribute<float>(value, attribute, kPointListElement));
    else if (attribute == "TThetaStep")
      step = DegreesToRadians(XMLParseAttribute<float>(value, attribute, kPointListElement));
  }
  std::vector<float> obs, sigma, weight;
  if (!tag.IsEmptyTag()) {
    while (!XMLAtTagOrEnd(is)) {
      obs.push_back(XMLReadFloat(is, kPointListElement));
      sigma.push_back(XMLReadFloat(is, kPointListElement));
      weight.push_back(XMLReadFloat(is, kPointListElement));
    }
    XMLReadEndTag(is, kPointListElement);
  }
  if (!obs.empty()) XMLCheckPositive(step, "2theta step", kPointListElement);
  if (obs.empty()) {
    // The grid keeps its point count; the first 2theta and the step are those read.
    std::cout << "PowderPattern::XMLInput(): no data point in the powder pattern !" << std::endl;
    pattern.Set2ThetaRange(twoThetaMin, step, pattern.GetPointCount());
    return;
  }
  pattern.SetObservedData(twoThetaMin, step, ToZynVector(obs), ToZynVector(sigma), ToZynVector(weight));
}
} // namespace

// ------------------------------------------------------------------ writing

void PowderPattern::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  XMLZynTag tag(kPatternElement, false, false);
  tag.AddAttribute("Name", GetName());
  XMLWriteTagLine(os, indent, tag);
  const std::pair<const char*, const float*> corrections[] = {{"2ThetaZero", &m2ThetaZero},
                                                              {"2ThetaDisplacement", &m2ThetaDisplacement},
                                                              {"2ThetaTransparency", &m2ThetaTransparency}};
  for (const auto& c : corrections) {
    if (const RefinablePar* par = GetPar(c.second)) par->XMLOutput(os, c.first, indent + 1);
    os << '\n';
  }
  for (long i = 0; i < GetOptionCount(); ++i) {
    GetOption(i).XMLOutput(os, indent + 1);
    os << "\n\n";
  }
  mRadiation.XMLOutput(os, indent + 1);
  os << '\n';
  XMLWriteValueElement(os, indent + 1, "MaxSinThetaOvLambda", mMaxSinThetaOvLambda);
  os << "\n\n";

  for (long i = 0; i < GetComponentCount(); ++i) {
    const PowderPatternComponent& component = GetComponent(i);
    // A background without its two interpolation points cannot be read back;
    // leave it out (it adds nothing yet) rather than fail the whole save,
    // which would also stop autosaves and the save after an error.
    const auto* background = dynamic_cast<const PowderPatternBackground*>(&component);
    if (background != nullptr && background->GetInterpPointCount() < 2) {
      std::cout << "PowderPattern::XMLOutput(): background \"" << background->GetName() << "\" of pattern \""
                << GetName() << "\" has fewer than two points and is not saved" << std::endl;
      continue;
    }
    component.XMLOutput(os, indent + 1);
    XMLZynTag reference(kReferenceElement, false, true);
    reference.AddAttribute("Scale", DefaultFormat(mScaleFactor(i)));
    reference.AddAttribute("Name", component.GetName());
    os << '\n';
    XMLIndent(os, indent + 1);
    os << reference << "\n\n";
  }

  XMLZynTag list(kPointListElement, false, false);
  list.AddAttribute("TThetaMin", DefaultFormat(double(m2ThetaMin) * kRadToDegDouble));
  list.AddAttribute("TThetaStep", DefaultFormat(double(m2ThetaStep) * kRadToDegDouble));
  XMLWriteTagLine(os, indent + 1, list);
  // Only observed data that cover the grid are written: the reader takes
  // the point count from the lines.
  const long points = static_cast<long>(mPointCount);
  if (mObservedIntensity.Size() == points && mSigma.Size() == points && mWeight.Size() == points) {
    for (long i = 0; i < points; ++i) {
      XMLIndent(os, indent + 2);
      os << mObservedIntensity(i) << ' ' << mSigma(i) << ' ' << mWeight(i) << " \n";
    }
  }
  list.SetIsEndTag(true);
  XMLWriteTagLine(os, indent + 1, list);

  for (long i = 0; i < mExcludedRegionMin.Size(); ++i) {
    XMLZynTag region(kExcludedElement, false, false);
    XMLIndent(os, indent + 1);
    os << region << double(mExcludedRegionMin(i)) * kRadToDegDouble << ' '
       << double(mExcludedRegionMax(i)) * kRadToDegDouble;
    region.SetIsEndTag(true);
    os << region << '\n';
  }
  tag.SetIsEndTag(true);
  XMLWriteTagLine(os, indent, tag);
}

// ------------------------------------------------------------------ reading

void PowderPattern::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "Name") SetName(startTag.GetAttributeValue(i));
  if (startTag.IsEmptyTag()) {
    UpdateDisplay();
    return;
  }
  PendingComponents pending;
  // The excluded regions are added together at the end of the element.
  std::vector<float> excludedMin, excludedMax;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kPatternElement, tag)) {
    const std::string& name = tag.GetName();
    if (name == "Radiation") {
      mRadiation.XMLInput(is, tag);
    } else if (name == "MaxSinThetaOvLambda") {
      if (tag.IsEmptyTag()) continue;
      const float limit = XMLReadFloat(is, name);
      // With no positive limit no point or reflection would be computed: a cost of 0.
      XMLCheckPositive(limit, "limit", name);
      SetMaxSinThetaOvLambda(limit);
      XMLReadEndTag(is, name);
    } else if (name == "Par") {
      const std::pair<const char*, float*> corrections[] = {{"2ThetaZero", &m2ThetaZero},
                                                            {"2ThetaDisplacement", &m2ThetaDisplacement},
                                                            {"2ThetaTransparency", &m2ThetaTransparency}};
      // Another name is passed over.
      if (float* value = XMLFindNamedValue(tag, corrections)) GetPar(value)->XMLInput(is, tag);
      else XMLSkipElement(is, tag);
    } else if (name == "Option") {
      XMLReadOption(is, tag, mOptionRegistry, XMLOptionAbsence(XMLElementLabel(kPatternElement, GetName())));
    } else if (name == "PowderPatternBackground") {
      ReadComponent(std::make_unique<PowderPatternBackground>(), is, tag, pending);
    } else if (name == "PowderPatternCrystal") {
      ReadComponent(std::make_unique<PowderPatternDiffraction>(), is, tag, pending);
    } else if (name == kReferenceElement) {
      AttachComponent(*this, tag, pending);
      XMLSkipElement(is, tag);
    } else if (name == kExcludedElement && !tag.IsEmptyTag()) {
      const float min = XMLReadFloat(is, name);
      const float max = XMLReadFloat(is, name);
      XMLReadEndTag(is, name);
      excludedMin.push_back(DegreesToRadians(min));
      excludedMax.push_back(DegreesToRadians(max));
    } else if (name == kPointListElement) {
      ReadPointList(*this, is, tag);
    } else {
      XMLSkipElement(is, tag);
    }
  }
  if (!excludedMin.empty()) AddExcluded2ThetaRegions(excludedMin, excludedMax);
  UpdateDisplay();
}

} // namespace Marvane
