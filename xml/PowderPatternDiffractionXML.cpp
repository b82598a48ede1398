// The "PowderPatternCrystal" element: the crystalline phase of a powder
// pattern, written inside the pattern's element.
#include <utility>

#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kPhaseElement("PowderPatternCrystal");
} // namespace

// Requires a crystal and checks for it before any output. The crystal is saved only by name, so it
// has to be available under that name when XMLInput() looks it up.
void PowderPatternDiffraction::XMLOutput(std::ostream& os, int indent) const {
  if (!HasCrystal())
    throw MarvaneException("PowderPatternDiffraction::XMLOutput(): the crystalline phase \"" + GetName() +
                           "\" has no crystal and cannot be saved.");
  StreamFormatGuard guard(os);
  XMLZynTag tag(kPhaseElement, false, false);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Crystal", GetCrystal().GetName());
  tag.AddAttribute("IgnoreImagScattFact", GetIgnoreImagScattFact() ? "1" : "0");
  XMLWriteTagLine(os, indent, tag);
  mOptionProfileType.XMLOutput(os, indent + 1);
  os << '\n';
  // Ties each name in the file to the member that holds the value; GetPar() then finds the
  // parameter by that address. XMLInput() has the same table, and a name changed in only one of
  // them would no longer be read back.
  const std::pair<const char*, const float*> pars[] = {{"U", &mCagliotiU},         {"V", &mCagliotiV},
                                                       {"W", &mCagliotiW},         {"Eta0", &mPseudoVoigtEta0},
                                                       {"Eta1", &mPseudoVoigtEta1}, {"globalBiso", &mGlobalBiso}};
  for (const auto& p : pars) {
    // A value without a parameter is left out, and only its line break is written.
    if (const RefinablePar* par = GetPar(p.second)) par->XMLOutput(os, p.first, indent + 1);
    os << '\n';
  }
  // A texture with no phases writes no element at all.
  if (mTexture.GetPhaseCount() != 0) mTexture.XMLOutput(os, indent + 1);
  tag.SetIsEndTag(true);
  XMLWriteTagLine(os, indent, tag);
}

// Reads the attributes, which give the phase its crystal, then the children. The crystal is tested
// only at the end, so a phase that already had one passes even if the element names none.
void PowderPatternDiffraction::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    const std::string& name = startTag.GetAttributeName(i);
    const std::string& value = startTag.GetAttributeValue(i);
    // Attributes are applied in file order. XMLOutput() writes "Name" before "Crystal", so an
    // error in finding the crystal is labelled with the new name.
    if (name == "Name") SetName(value);
    else if (name == "Crystal") SetCrystal(XMLFindCrystal(value, XMLElementLabel(kPhaseElement, GetName())));
    else if (name == "IgnoreImagScattFact") SetIgnoreImagScattFact(XMLParseBool(value, name, kPhaseElement));
    // "NeedLorentzCorr", "NeedPolarCorr", "NeedSlitApertureCorr" and
    // "Polar_AFactor" of older files are accepted without effect, like any
    // other attribute.
  }
  if (!startTag.IsEmptyTag()) {
    const std::pair<const char*, float*> pars[] = {{"U", &mCagliotiU},         {"V", &mCagliotiV},
                                                   {"W", &mCagliotiW},         {"Eta0", &mPseudoVoigtEta0},
                                                   {"Eta1", &mPseudoVoigtEta1}, {"globalBiso", &mGlobalBiso}};
    XMLZynTag tag;
    while (XMLReadChildTag(is, kPhaseElement, tag)) {
      const std::string& name = tag.GetName();
      // Stays null for any tag other than "Par" and for a "Par" whose name is not in the table.
      // Such a "Par" fails the tests below as well and ends in the final branch, where it is
      // skipped.
      float* value = name == "Par" ? XMLFindNamedValue(tag, pars) : nullptr;
      if (value != nullptr) {
        GetPar(value)->XMLInput(is, tag);
      } else if (name == "Option") {
        // The option is looked up in this object's registry, and the label names the phase in
        // messages.
        XMLReadOption(is, tag, mOptionRegistry, XMLOptionAbsence(XMLElementLabel(kPhaseElement, GetName())));
      } else if (name == "TextureMarchDollase") {
        mTexture.XMLInput(is, tag);
      } else {
        XMLSkipElement(is, tag);  // also a "Par" of another name
      }
    }
  }
  // Such a phase could be neither computed nor saved again.
  if (!HasCrystal())
    throw MarvaneException("PowderPatternDiffraction::XMLInput(): the crystalline phase \"" + GetName() +
                           "\" names no crystal.");
  // Done once, after the crystal test, so a phase that is refused does not reach it.
  UpdateDisplay();
}

} // namespace Marvane
