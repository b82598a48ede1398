// The "TextureMarchDollase" element and its "TexturePhaseMarchDollase"
// children, one per texture phase.
#include "diffraction/TextureMarchDollase.h"
#include "refobj/RefinablePar.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kTextureElement = "TextureMarchDollase";
const std::string kPhaseElement = "TexturePhaseMarchDollase";
} // namespace

// The phase holds plain floats, while the parameters that wrap them belong to the owner, so each
// one is found there by the address of its float. The names in this table must match those
// compared in XMLInput, or a saved value would be skipped on loading.
void TexturePhaseMarchDollase::XMLOutput(std::ostream& os, int indent) const {
  XMLWriteTagLine(os, indent, XMLZynTag(kPhaseElement, false, false));
  const std::pair<const char*, const float*> pars[] = {
      {"Fraction", &mFraction}, {"MarchCoeff", &mMarchCoefficient}, {"H", &mH}, {"K", &mK}, {"L", &mL}};
  for (const auto& p : pars) {
    mpOwner->GetPar(p.second)->XMLOutput(os, p.first, indent + 1);
    os << '\n';
  }
  XMLWriteTagLine(os, indent, XMLZynTag(kPhaseElement, true, false));
}

// Translates a Par's Name into the address of a member and lets the owner's parameter for it read
// the element. Pars may come in any order, and a missing one leaves its member unchanged.
void TexturePhaseMarchDollase::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kPhaseElement, tag)) {
    float* value = nullptr;
    if (tag.GetName() == "Par") {
      const std::string* name = tag.FindAttribute("Name");
      if (name == nullptr) value = nullptr;
      else if (*name == "Fraction") value = &mFraction;
      else if (*name == "MarchCoeff") value = &mMarchCoefficient;
      else if (*name == "H") value = &mH;
      else if (*name == "K") value = &mK;
      else if (*name == "L") value = &mL;
    }
    // A null value covers both a child that is not a Par and a Par whose Name is missing or
    // unknown.
    if (value != nullptr) mpOwner->ParOf(value).XMLInput(is, tag);
    else XMLSkipElement(is, tag);
  }
}

void TextureMarchDollase::XMLOutput(std::ostream& os, int indent) const {
  XMLWriteTagLine(os, indent, XMLZynTag(kTextureElement, false, false));
  for (const TexturePhaseMarchDollase* phase : mPhaseRegistry) phase->XMLOutput(os, indent + 1);
  XMLWriteTagLine(os, indent, XMLZynTag(kTextureElement, true, false));
}

// Adds the phases of the file to those already present. If reading or checking throws, the phases
// added by this call are removed from the end: with 2 before and a failure in the second new one,
// the count goes from 4 back to 2.
void TextureMarchDollase::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  if (startTag.IsEmptyTag()) return;
  const long before = GetPhaseCount();
  try {
    XMLZynTag tag;
    while (XMLReadChildTag(is, kTextureElement, tag)) {
      if (tag.GetName() != kPhaseElement) {
        XMLSkipElement(is, tag);
        continue;
      }
      // The phase must exist before its element is read, since its XMLInput looks up parameters in
      // this owner. These starting values stay for whatever the element omits.
      AddPhase(0, 1, 1, 0, 0);
      TexturePhaseMarchDollase& phase = mPhaseRegistry.Get(GetPhaseCount() - 1);
      phase.XMLInput(is, tag);
      // Checked inside the try block, so a refused phase is removed as well.
      CheckPhase(phase, "TextureMarchDollase::XMLInput()");
    }
  } catch (...) {
    while (GetPhaseCount() > before) RemoveLastPhase();
    throw;
  }
}

} // namespace Marvane
