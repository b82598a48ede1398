// The "Crystal" element: the crystal with everything it owns.
#include <cmath>
#include <limits>
#include <memory>

#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"
#include "molecule/Molecule.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kCrystalElement("Crystal");
const char* const kLatticeParNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
// The cell a crystal element starts from before its "Par" children set it.
constexpr float kRightAngle = 1.5707964f;

// A lattice length read from a file must describe a possible cell: the
// element may have lifted the limits that would have kept it so.
void CheckLatticeLengthRead(const Crystal& crystal, const std::string& name, const RefinablePar& par) {
  // Compares with a, b and c, the first three names, so an angle such as "alpha" passes through
  // untested. The index tells LatticeLengthProblem which axis is meant, and an empty text from it
  // means the length is acceptable.
  for (int i = 0; i < 3; ++i) {
    if (name != kLatticeParNames[i]) continue;
    const std::string problem = UnitCell::LatticeLengthProblem(i, par.GetValue());
    if (!problem.empty()) XMLThrowInputError("crystal \"" + crystal.GetName() + "\": " + problem);
  }
}
} // namespace

// ------------------------------------------------------------------ writing

void Crystal::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  XMLZynTag tag(kCrystalElement, false, false);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("SpaceGroup", GetSpaceGroup().GetSymbol());
  XMLIndent(os, indent);
  os << tag << std::endl;

  for (const char* name : kLatticeParNames) {
    if (const RefinablePar* par = GetPar(std::string(name))) par->XMLOutput(os, name, indent + 1);
    os << std::endl;
  }
  for (long i = 0; i < GetOptionCount(); ++i) {
    GetOption(i).XMLOutput(os, indent + 1);
    os << std::endl << std::endl;
  }
  // Powers come before the scatterers that name them.
  for (const ScatteringPower* power : mScatteringPowerRegistry) power->XMLOutput(os, indent + 1);
  os << std::endl;
  for (const Scatterer* scatterer : mScattererRegistry) scatterer->XMLOutput(os, indent + 1);
  os << std::endl;

  // Pairs follow the powers because XMLInput looks up both names as soon as it meets the element.
  for (const auto& pair : mAntiBumpPairs) {
    XMLZynTag distance("AntiBumpDistance", false, false);
    distance.AddAttribute("ScattPow1", pair.first.first->GetName());
    distance.AddAttribute("ScattPow2", pair.first.second->GetName());
    distance.AddAttribute("AllowMerge", pair.second.mCanOverlap ? "1" : "0");
    XMLIndent(os, indent + 1);
    // The member holds the squared distance while the file holds the distance itself: 6.25 in
    // memory is written as 2.5.
    os << distance << std::sqrt(double(pair.second.mDist2));
    distance.SetIsEndTag(true);
    os << distance << std::endl;
  }
  // The scale is written only along with pairs. When a file has no such element, the reading loop
  // leaves mAntiBumpScale as it stands.
  if (!mAntiBumpPairs.empty()) {
    XMLWriteValueElement(os, indent + 1, "AntiBumpScale", mAntiBumpScale);
    os << std::endl;
  }
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag << std::endl;
}

// ------------------------------------------------------------------ reading

void Crystal::RemoveAllScatterersAndPowers() {
  // Scatterers first: a power still in use cannot be removed.
  while (GetScattererCount() > 0) RemoveScatterer(&GetScatterer(GetScattererCount() - 1));
  // The count is asked for again on each pass, as every removal shortens the registry; taking the
  // last entry needs no index that could go stale.
  while (mScatteringPowerRegistry.GetCount() > 0)
    RemoveScatteringPower(&mScatteringPowerRegistry.Get(mScatteringPowerRegistry.GetCount() - 1));
  // The clock ticks only if pairs were really dropped, so clearing a crystal that has none does
  // not count as a change.
  if (!mAntiBumpPairs.empty()) {
    mAntiBumpPairs.clear();
    mAntiBumpPairClock.Tick();
  }
}

// The child is handed to the crystal only once it has read its whole
// element; one that fails is deleted.
void Crystal::ReadScatterer(std::unique_ptr<Scatterer> scatterer, std::istream& is, const XMLZynTag& tag) {
  // Set before reading, because Atom::XMLInput looks up its scattering power through GetCrystal().
  scatterer->SetCrystal(this);
  scatterer->XMLInput(is, tag);
  AddScatterer(scatterer.release());
}

// The power joins the registry after its whole element is read, and from then on later scatterers
// and distances can name it. Ownership passes to the crystal at the release, as in ReadScatterer.
void Crystal::ReadScatteringPower(std::unique_ptr<ScatteringPower> power, std::istream& is, const XMLZynTag& tag) {
  power->XMLInput(is, tag);
  AddScatteringPower(power.release());
}

// Replaces the content: old scatterers, powers and pairs go first, then the start tag's attributes
// apply, then the children in file order. Each child takes effect at once, so a power must stand
// before whatever names it.
void Crystal::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  RemoveAllScatterersAndPowers();
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    const std::string& name = startTag.GetAttributeName(i);
    const std::string& value = startTag.GetAttributeValue(i);
    if (name == "Name") {
      SetName(value);
    } else if (name == "SpaceGroup") {
      // GetName() hands on the name known so far, so "Name" and "SpaceGroup" may come in either
      // order: a name read later is set by its own branch.
      Init(1, 2, 3, kRightAngle, kRightAngle, kRightAngle, value, GetName());
      // The group keeps its previous symbol when it cannot read this one.
      if (GetSpaceGroup().GetSymbol() != value)
        throw MarvaneException("Crystal::XMLInput(): crystal \"" + GetName() +
                               "\": cannot understand the space group symbol \"" + value + "\"");
    }
  }
  // An empty tag has no children and no end tag; entering the loop would read elements that belong
  // to the parent.
  if (startTag.IsEmptyTag()) {
    UpdateDisplay();
    return;
  }

  XMLZynTag tag;
  while (XMLReadChildTag(is, kCrystalElement, tag)) {
    const std::string& name = tag.GetName();
    if (name == "Par") {
      const std::string* parName = tag.FindAttribute("Name");
      // An unknown name is reported by GetPar; the element is then passed over.
      RefinablePar* par = parName != nullptr ? GetPar(*parName) : nullptr;
      // Null stands for a missing "Name" attribute as well as for a name the crystal does not
      // know.
      if (par == nullptr) {
        XMLSkipElement(is, tag);
        continue;
      }
      par->XMLInput(is, tag);
      // Runs right after the one parameter is read, so an impossible length stops the reading
      // before the next child is looked at.
      CheckLatticeLengthRead(*this, *parName, *par);
    } else if (name == "Option") {
      XMLReadOption(is, tag, mOptionRegistry, "which crystal '" + GetName() + "' does not have");
      // The constrain option decides which lattice parameters are free.
      UnitCell::InitRefParList();
    } else if (name == "AntiBumpDistance") {
      // Records whether the attribute was there at all, since "0" and no attribute differ: without
      // it the shorter AddBumpMergeDistance call is used, which leaves the choice to that method.
      bool hasAllowMerge = false, allowMerge = false;
      std::string first, second;
      for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
        const std::string& attribute = tag.GetAttributeName(i);
        const std::string& value = tag.GetAttributeValue(i);
        if (attribute == "AllowMerge") {
          allowMerge = XMLParseBool(value, attribute, name);
          hasAllowMerge = true;
        } else if (attribute == "ScattPow1") {
          first = value;
        } else if (attribute == "ScattPow2") {
          second = value;
        }
      }
      // The text is the plain distance, as XMLOutput writes it, not its square. The value and the
      // end tag are consumed before the powers are looked up.
      const float distance = XMLReadFloat(is, name);
      XMLCheckRange(distance, 0, std::numeric_limits<float>::infinity(), "distance", name);
      XMLReadEndTag(is, name);
      const ScatteringPower& power2 = XMLFindScatteringPower(*this, second, name);
      const ScatteringPower& power1 = XMLFindScatteringPower(*this, first, name);
      if (hasAllowMerge)
        AddBumpMergeDistance(power1, power2, distance, allowMerge);
      else
        AddBumpMergeDistance(power1, power2, distance);
    } else if (name == "AntiBumpScale") {
      const float scale = XMLReadFloat(is, name);
      XMLCheckRange(scale, 0, std::numeric_limits<float>::infinity(), "scale", name);
      // Assigned after the range check, so a refused scale does not replace the present one.
      mAntiBumpScale = scale;
      XMLReadEndTag(is, name);
    } else if (name == "Atom") {
      ReadScatterer(std::make_unique<Atom>(), is, tag);
    } else if (name == "ScatteringPowerAtom") {
      ReadScatteringPower(std::make_unique<ScatteringPowerAtom>(), is, tag);
    } else if (name == "ScatteringPowerSphere") {
      ReadScatteringPower(std::make_unique<ScatteringPowerSphere>(), is, tag);
    } else if (name == "ZScatterer") {
      // The name and the six zeros are start values for XMLInput to replace. This constructor and
      // Molecule's take the crystal directly; ReadScatterer sets it again for all scatterers
      // alike.
      ReadScatterer(std::make_unique<ZScatterer>(std::string(), this, 0, 0, 0, 0, 0, 0), is, tag);
    } else if (name == "Molecule") {
      ReadScatterer(std::make_unique<Molecule>(*this, std::string()), is, tag);
    } else {
      // An unknown element is passed over with its content, so its inner tags are not mistaken for
      // children of the crystal.
      XMLSkipElement(is, tag);
    }
  }
  // One refresh after all the children, when the cell, powers and scatterers belong together.
  UpdateDisplay();
}

} // namespace Marvane
