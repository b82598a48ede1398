// The "DiffractionDataSingleCrystal" element: a single-crystal data set with
// its radiation and its reflection list.
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kDataElement("DiffractionDataSingleCrystal");
const std::string kListElement("HKLIobsSigmaWeightList");

// The entry of one observed vector, 0 where a vector is shorter than the list.
float EntryOrZero(const ZynVector<float>& v, long i) { return i < v.Size() ? v(i) : 0.f; }

// Groups of six values (h k l Iobs sigma weight) separated by any white
// space, up to the next tag; then the list's end tag.
void ReadReflectionList(std::istream& is, DiffractionDataSingleCrystal& data) {
  std::vector<long> h, k, l;
  std::vector<float> iobs, sigma, weight;
  while (!XMLAtTagOrEnd(is)) {
    h.push_back(XMLReadLong(is, kListElement));
    k.push_back(XMLReadLong(is, kListElement));
    l.push_back(XMLReadLong(is, kListElement));
    iobs.push_back(XMLReadFloat(is, kListElement));
    sigma.push_back(XMLReadFloat(is, kListElement));
    weight.push_back(XMLReadFloat(is, kListElement));
  }
  XMLReadEndTag(is, kListElement);
  // A list without reflections, which a data set without reflections
  // writes, leaves the data set without reflections.
  if (h.empty()) return;
  data.SetHklIobsSigma(ToZynVector(h), ToZynVector(k), ToZynVector(l), ToZynVector(iobs), ToZynVector(sigma));
  data.SetWeight(ToZynVector(weight));
  data.SortReflections(-1);
  data.CalcIcalc();
  data.FitScaleFactorForRw();
}
} // namespace

void DiffractionDataSingleCrystal::XMLOutput(std::ostream& os, int indent) const {
  if (!HasCrystal())
    throw MarvaneException("DiffractionDataSingleCrystal::XMLOutput(): the single-crystal data set \"" + GetName() +
                           "\" has no crystal and cannot be saved.");
  StreamFormatGuard guard(os);
  XMLZynTag tag(kDataElement, false, false);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Crystal", GetCrystal().GetName());
  XMLWriteTagLine(os, indent, tag);
  mRadiation.XMLOutput(os, indent + 1);
  os << '\n';
  GetPar(&mGlobalBiso)->XMLOutput(os, "globalBiso", indent + 1);
  os << '\n';
  mTwinningOption.XMLOutput(os, indent + 1);
  os << '\n';
  XMLWriteValueElement(os, indent + 1, "MaxSinThetaOvLambda", GetMaxSinThetaOvLambda());
  os << "\n\n";

  XMLZynTag list(kListElement, false, false);
  XMLWriteTagLine(os, indent + 1, list);
  for (long i = 0; i < mReflectionCount; ++i) {
    XMLIndent(os, indent + 2);
    os << mIntH(i) << ' ' << mIntK(i) << ' ' << mIntL(i) << ' ' << EntryOrZero(mObservedIntensity, i) << ' '
       << EntryOrZero(mSigma, i) << ' ' << EntryOrZero(mWeight, i) << " \n";
  }
  list.SetIsEndTag(true);
  XMLWriteTagLine(os, indent + 1, list);
  tag.SetIsEndTag(true);
  XMLWriteTagLine(os, indent, tag);
}

void DiffractionDataSingleCrystal::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    const std::string& name = startTag.GetAttributeName(i);
    const std::string& value = startTag.GetAttributeValue(i);
    if (name == "Name") SetName(value);
    else if (name == "Crystal") SetCrystal(XMLFindCrystal(value, XMLElementLabel(kDataElement, GetName())));
  }
  if (!startTag.IsEmptyTag()) {
    const std::pair<const char*, float*> pars[] = {{"globalBiso", &mGlobalBiso}};
    XMLZynTag tag;
    while (XMLReadChildTag(is, kDataElement, tag)) {
      const std::string& name = tag.GetName();
      float* par = name == "Par" ? XMLFindNamedValue(tag, pars) : nullptr;
      if (par != nullptr) {
        GetPar(par)->XMLInput(is, tag);
      } else if (name == "Option") {
        XMLReadOption(is, tag, mOptionRegistry, XMLOptionAbsence(XMLElementLabel(kDataElement, GetName())));
      } else if (name == "Radiation") {
        mRadiation.XMLInput(is, tag);
      } else if (name == "MaxSinThetaOvLambda") {
        if (tag.IsEmptyTag()) continue;
        const float limit = XMLReadFloat(is, name);
        // With no positive limit no reflection would be computed: a cost of 0.
        XMLCheckPositive(limit, "limit", name);
        SetMaxSinThetaOvLambda(limit);
        XMLReadEndTag(is, name);
      } else if (name == kListElement && !tag.IsEmptyTag()) {
        ReadReflectionList(is, *this);
      } else {
        XMLSkipElement(is, tag);
      }
    }
  }
  // Such a data set could be neither computed nor saved again.
  if (!HasCrystal())
    throw MarvaneException("DiffractionDataSingleCrystal::XMLInput(): the single-crystal data set \"" + GetName() +
                           "\" names no crystal.");
  UpdateDisplay();
}

} // namespace Marvane
