// The "ZScatterer" element and its "ZAtom" rows.
#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
const std::string kZScattererElement("ZScatterer");
const std::string kZAtomElement("ZAtom");

// Writes the "Par" element of the owner's parameter that drives value. The
// global approximation removes the orientation and row parameters, but the
// values still describe the scatterer: they are then written by a fixed,
// unlimited stand-in in the same units, so the file reads back whole.
void WriteValuePar(std::ostream& os, const RefinableObj& owner, const float& value, const std::string& xmlName,
                   bool isAngle, int indent) {
  const long i = owner.FindPar(&value);
  if (i >= 0) {
    owner.GetPar(i).XMLOutput(os, xmlName, indent);
  } else {
    const RefinablePar standIn(xmlName, const_cast<float*>(&value), 0, isAngle ? kTwoPi : 1, gParTypeRoot, 0, false,
                               true, true, false, isAngle ? kRadToDeg : 1, 1);
    standIn.XMLOutput(os, indent);
  }
  os << std::endl;
}

// Lets the owner's parameter that drives value read a "Par" element; a
// value without a parameter is left as it is, its element passed over.
void ReadValuePar(std::istream& is, const XMLZynTag& tag, RefinableObj& owner, const float& value,
                  RefinablePar::ValueOutsideLimits outside = RefinablePar::ValueOutsideLimits::Clamp) {
  const long i = owner.FindPar(&value);
  if (i >= 0) owner.GetPar(i).XMLInput(is, tag, outside);
  else XMLSkipElement(is, tag);
}

// The row called name among the scatterer's rows, for the element that names it.
int FindRowNamed(const ObjRegistry<ZAtom>& rows, const std::string& name, const std::string& element,
                 const std::string& absence) {
  const long i = rows.LastIndexOf(name);
  if (i < 0) XMLThrowMissing("row", name, element, absence);
  return static_cast<int>(i);
}

// The placeholder references of a new row n: valid ones (earlier, distinct
// rows), replaced by those of the row's element.
int PlaceholderReference(int row, int k) { return ZScatterer::ReferenceCount(row) > k ? row - 1 - k : 0; }
} // namespace

// ---------------------------------------------------------------------- rows

void ZAtom::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  const ObjRegistry<ZAtom>& rows = mpOwner->GetZAtomRegistry();
  XMLZynTag tag(kZAtomElement, false, false);
  tag.AddAttribute("Name", mName);
  if (mpScatteringPower != nullptr) tag.AddAttribute("ScattPow", mpScatteringPower->GetName());
  tag.AddAttribute("BondAtom", rows.Get(mBondAtom).GetName());
  tag.AddAttribute("AngleAtom", rows.Get(mAngleAtom).GetName());
  tag.AddAttribute("DihedAtom", rows.Get(mDihedralAtom).GetName());
  XMLIndent(os, indent);
  os << tag << std::endl;
  WriteValuePar(os, *mpOwner, mBondLength, "BondLength", false, indent + 1);
  WriteValuePar(os, *mpOwner, mAngle, "Angle", true, indent + 1);
  WriteValuePar(os, *mpOwner, mDihedralAngle, "DihedAng", true, indent + 1);
  WriteValuePar(os, *mpOwner, mOccupancy, "Occup", false, indent + 1);
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag << std::endl;
}

void ZAtom::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  const ObjRegistry<ZAtom>& rows = mpOwner->GetZAtomRegistry();
  const int row = static_cast<int>(rows.Find(this));
  // A row refers to rows before it; only a row that has no earlier row of
  // that name refers to itself (the first rows' unused references do).
  auto referencedRow = [&](const std::string& name) -> int {
    for (int i = row - 1; i >= 0; --i)
      if (rows.Get(i).GetName() == name) return i;
    return FindRowNamed(rows, name, XMLElementLabel(kZAtomElement, mName), "which is not among the rows read so far");
  };
  int references[3] = {mBondAtom, mAngleAtom, mDihedralAtom};
  const char* const referenceNames[3] = {"BondAtom", "AngleAtom", "DihedAtom"};
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i) {
    const std::string& name = startTag.GetAttributeName(i);
    const std::string& value = startTag.GetAttributeValue(i);
    if (name == "Name") {
      SetName(value);
    } else if (name == "ScattPow") {
      // The scatterer's reader gave the row this power already; setting it
      // again would recount every row's component, once per row read.
      const ScatteringPower* power =
          &XMLFindScatteringPower(mpOwner->GetCrystal(), value, XMLElementLabel(kZAtomElement, mName));
      if (power != mpScatteringPower) SetScatteringPower(power);
    } else {
      for (int k = 0; k < 3; ++k)
        if (name == referenceNames[k]) references[k] = referencedRow(value);
    }
  }
  // Validates the references and renames the Length, Angle and Dihed parameters after them.
  mpOwner->SetRowReferences(row, references[0], references[1], references[2]);
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kZAtomElement, tag)) {
    const std::string* parName = tag.GetName() == "Par" ? tag.FindAttribute("Name") : nullptr;
    if (parName == nullptr) {
      XMLSkipElement(is, tag);
      continue;
    }
    // A saved bond is read as it is: files hold bonds to hydrogen below the
    // 1 A floor of their saved limits, which then widen.
    if (*parName == "BondLength")
      ReadValuePar(is, tag, *mpOwner, mBondLength, RefinablePar::ValueOutsideLimits::WidenLimits);
    else if (*parName == "Angle") ReadValuePar(is, tag, *mpOwner, mAngle);
    else if (*parName == "DihedAng") ReadValuePar(is, tag, *mpOwner, mDihedralAngle);
    else if (*parName == "Occup") ReadValuePar(is, tag, *mpOwner, mOccupancy);
    else XMLSkipElement(is, tag);
  }
  XMLCheckRange(mOccupancy, 0, 1, "occupancy", kZAtomElement + " " + mName);
}

// ---------------------------------------------------------------- scatterer

void ZScatterer::XMLOutput(std::ostream& os, int indent) const {
  StreamFormatGuard guard(os);
  XMLZynTag tag(kZScattererElement, false, false);
  tag.AddAttribute("Name", GetName());
  XMLIndent(os, indent);
  os << tag << std::endl;
  const char* const coordinates[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) WriteValuePar(os, *this, mXYZ.Data()[i], coordinates[i], false, indent + 1);
  WriteValuePar(os, *this, mOccupancy, "Occup", false, indent + 1);
  WriteValuePar(os, *this, mPhi, "Phi", true, indent + 1);
  WriteValuePar(os, *this, mChi, "Chi", true, indent + 1);
  WriteValuePar(os, *this, mPsi, "Psi", true, indent + 1);
  for (const ZAtom* row : mZAtomRegistry) row->XMLOutput(os, indent + 1);
  if (mRowCount > 0) {
    XMLZynTag pivot("PivotAtom", false, true);
    pivot.AddAttribute("Name", mZAtomRegistry.Get(mPivotAtom).GetName());
    XMLIndent(os, indent + 1);
    os << pivot << std::endl;
  }
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag << std::endl;
}

void ZScatterer::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "Name") SetName(startTag.GetAttributeValue(i));
  if (startTag.IsEmptyTag()) return;
  XMLZynTag tag;
  while (XMLReadChildTag(is, kZScattererElement, tag)) {
    const std::string& name = tag.GetName();
    if (name == "Par") {
      const std::pair<const char*, float*> values[] = {{"x", &mXYZ(0)}, {"y", &mXYZ(1)}, {"z", &mXYZ(2)},
                                                       {"Occup", &mOccupancy}, {"Phi", &mPhi}, {"Chi", &mChi},
                                                       {"Psi", &mPsi}};
      if (const float* value = XMLFindNamedValue(tag, values)) ReadValuePar(is, tag, *this, *value);
      else XMLSkipElement(is, tag);
    } else if (name == kZAtomElement) {
      // The power comes first: a row with one gets a component, one without counts as a dummy.
      const std::string* powerName = tag.FindAttribute("ScattPow");
      const std::string* rowName = tag.FindAttribute("Name");
      const ScatteringPower* power =
          powerName != nullptr ? &XMLFindScatteringPower(GetCrystal(), *powerName,
                                                         XMLElementLabel(kZAtomElement, rowName ? *rowName : ""))
                               : nullptr;
      const int n = mRowCount;
      AddAtom("", power, PlaceholderReference(n, 0), 0, PlaceholderReference(n, 1), 0, PlaceholderReference(n, 2),
              1.0f, 1.0f);
      mZAtomRegistry.Get(n).XMLInput(is, tag);
    } else if (name == "PivotAtom") {
      const std::string* pivotName = tag.FindAttribute("Name");
      SetPivotAtom(FindRowNamed(mZAtomRegistry, pivotName != nullptr ? *pivotName : std::string(), "PivotAtom",
                                "which is not a row of <" + XMLElementLabel(kZScattererElement, GetName()) + ">"));
      XMLSkipElement(is, tag);
    } else {
      XMLSkipElement(is, tag);
    }
  }
  XMLCheckRange(mOccupancy, 0, 1, "occupancy", kZScattererElement + " " + GetName());
}

} // namespace Marvane
