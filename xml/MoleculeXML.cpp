// The "Molecule" element and its children "Quaternion", "Atom", "Bond",
// "BondAngle" and "DihedralAngle". Numbers are written in the stream's
// general notation at the stream's precision (six digits in files), angles
// in degrees; every child is an empty element on its own line, read from its
// tag alone.
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <utility>

#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "xml/XMLReading.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

namespace {
// How far from 1 the norm of a unit quaternion written with six
// significant digits can be.
constexpr double kUnitNormTolerance = 1e-5;

// value in general notation at the precision of the stream it goes to.
template <class T>
std::string Number(const std::ostream& os, T value) {
  // Attributes are strings, so their digits are settled here, before the tag reaches the stream.
  // The precision that Molecule::WriteElement sets takes effect through this call: at six digits
  // 1.23456789 becomes 1.23457.
  return DefaultFormat(value, os.precision());
}

float ParseFloat(const std::string& value, const std::string& attribute, const std::string& element) {
  return XMLParseAttribute<float>(value, attribute, element);
}

// Degrees in the file, radians in memory.
float ParseAngle(const std::string& value, const std::string& attribute, const std::string& element) {
  // Parsed and multiplied in double and narrowed once at the end, so the result is rounded to
  // float a single time: "180" gives 3.1415927.
  return float(XMLParseAttribute<double>(value, attribute, element) * kDegToRadDouble);
}

// C1, C2 and C3 give "C1-C2-C3"; the separator goes before each name but the first, and an empty
// list gives an empty text.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) joined += (i > 0 ? "-" : "") + names[i];
  return joined;
}

// The atom names a restraint tag gives ("Atom1", "Atom2", ...; the last of
// each wins), the defaults where the tag gives none; given marks the names
// the tag gives.
std::vector<std::string> TagAtomNames(const XMLZynTag& tag, std::vector<std::string> names,
                                      std::vector<bool>& given) {
  // One flag for each expected name, whatever the caller's vector held before. Attributes count
  // from 1 and the vector from 0, so "Atom2" fills names[1]; an "Atom3" on a bond, which has two
  // names, matches nothing and is ignored.
  given.assign(names.size(), false);
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i)
    for (size_t k = 0; k < names.size(); ++k)
      if (tag.GetAttributeName(i) == "Atom" + std::to_string(k + 1)) {
        names[k] = tag.GetAttributeValue(i);
        given[k] = true;
      }
  return names;
}

// The names a restraint tag gives, the current atoms' names where it gives none.
std::vector<std::string> RestraintAtomNames(const XMLZynTag& tag, const std::vector<MolAtom*>& current,
                                            std::vector<bool>& given) {
  // The current names serve as defaults for the description in error messages; the atoms
  // themselves are not looked up again by them.
  std::vector<std::string> names;
  for (const MolAtom* atom : current) names.push_back(atom->GetName());
  return TagAtomNames(tag, std::move(names), given);
}

// "Molecule::XMLInput(): the Bond C1-C2 of molecule M".
std::string DescribeRestraint(const std::string& element, const std::vector<std::string>& names,
                              const Molecule& molecule) {
  return "Molecule::XMLInput(): the " + element + " " + JoinNames(names) + " of molecule " + molecule.GetName();
}

// The restraint's atoms after reading tag: those it names, resolved as the
// file means them; throws naming the restraint and the atom when one is
// unknown.
std::vector<MolAtom*> ResolveRestraintAtoms(const XMLZynTag& tag, Molecule& molecule,
                                            const std::vector<MolAtom*>& current, std::string& description) {
  // The description is filled in before any look-up, because the exception below uses it and the
  // callers pass it on to CheckRestraintSigma. The result has as many atoms as current, in the
  // same order.
  std::vector<bool> given;
  const std::vector<std::string> names = RestraintAtomNames(tag, current, given);
  description = DescribeRestraint(tag.GetName(), names, molecule);
  std::vector<MolAtom*> atoms = current;
  for (size_t k = 0; k < atoms.size(); ++k) {
    // An atom the tag leaves out keeps its pointer. Looking it up by its present name could find a
    // different atom, since ReadAtomElement may have renamed a duplicate and the file's names then
    // differ from the present ones.
    if (!given[k]) continue;
    atoms[k] = molecule.FindAtomForRestraint(names[k]);
    if (atoms[k] == nullptr)
      throw MarvaneException(description + " names the atom " + names[k] + ", which the molecule does not hold");
  }
  return atoms;
}

// The ideal value, delta and sigma of an angle restraint tag, in radians.
void ParseAngleValues(const XMLZynTag& tag, float& angle, float& delta, float& sigma) {
  // A value whose attribute is missing stays as the caller passed it, so the caller must fill in
  // all three beforehand. Delta and Sigma are angles too and are converted like the ideal value.
  const std::string& element = tag.GetName();
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& name = tag.GetAttributeName(i);
    const std::string& value = tag.GetAttributeValue(i);
    if (name == "Angle") angle = ParseAngle(value, name, element);
    else if (name == "Delta") delta = ParseAngle(value, name, element);
    else if (name == "Sigma") sigma = ParseAngle(value, name, element);
  }
}

// The inverse of ParseAngleValues: 1.5 radians are written as 85.9437 at six digits. The product
// is a double, so the stream's precision sets the rounding of the text.
void AddAngleAttributes(std::ostream& os, XMLZynTag& tag, float angle, float delta, float sigma) {
  tag.AddAttribute("Angle", Number(os, angle * kRadToDegDouble));
  tag.AddAttribute("Delta", Number(os, delta * kRadToDegDouble));
  tag.AddAttribute("Sigma", Number(os, sigma * kRadToDegDouble));
}
} // namespace

// ------------------------------------------------------------------ quaternion

void Quaternion::XMLOutput(std::ostream& os, int indent) const {
  // The components go out as they are held, without being normalised; IsUnitQuaternion tells
  // XMLInput whether it may normalise what it reads.
  XMLZynTag tag("Quaternion", false, true);
  tag.AddAttribute("Q0", Number(os, mQ0));
  tag.AddAttribute("Q1", Number(os, mQ1));
  tag.AddAttribute("Q2", Number(os, mQ2));
  tag.AddAttribute("Q3", Number(os, mQ3));
  tag.AddAttribute("IsUnitQuaternion", mIsUnit ? "1" : "0");
  XMLWriteTagLine(os, indent, tag);
}

void Quaternion::XMLInput(std::istream& is, const XMLZynTag& tag) {
  static const std::string kElement("Quaternion");
  // Works on a copy: components the tag does not give keep their values, and a value that cannot
  // be parsed leaves this quaternion as it was.
  Quaternion read = *this;
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& name = tag.GetAttributeName(i);
    const std::string& value = tag.GetAttributeValue(i);
    if (name == "Q0") read.mQ0 = ParseFloat(value, name, kElement);
    else if (name == "Q1") read.mQ1 = ParseFloat(value, name, kElement);
    else if (name == "Q2") read.mQ2 = ParseFloat(value, name, kElement);
    else if (name == "Q3") read.mQ3 = ParseFloat(value, name, kElement);
    else if (name == "IsUnitQuaternion") read.mIsUnit = XMLParseBool(value, name, kElement);
  }
  // Six-digit text leaves a unit quaternion within about 1e-6 of norm 1;
  // normalising that again could change its last written digit, so only a
  // quaternion that is visibly off the unit sphere is normalised.
  if (read.mIsUnit) {
    // Squared and summed in double, so the sum adds no float rounding of its own to a comparison
    // as fine as the tolerance.
    const double norm = std::sqrt(double(read.mQ0) * read.mQ0 + double(read.mQ1) * read.mQ1 +
                                  double(read.mQ2) * read.mQ2 + double(read.mQ3) * read.mQ3);
    // Components 0.707107, 0.707107, 0, 0 have the norm 1.0000003 and stay as written; 1, 1, 0, 0
    // have 1.41421 and are normalised. The negated test also sends a norm that is not a number to
    // Normalize, where a plain "greater than" would let it pass.
    if (!(std::fabs(norm - 1) <= kUnitNormTolerance)) read.Normalize();
  }
  *this = read;
  XMLSkipElement(is, tag);
}

// ------------------------------------------------------------------------ atom

void MolAtom::XMLOutput(std::ostream& os, int indent) const {
  XMLZynTag tag("Atom", false, true);
  tag.AddAttribute("Name", mName);
  // A dummy atom has no power to name. Leaving the attribute out is enough to read it back as one,
  // because ReadAtomElement starts each atom with a null power.
  if (!IsDummy()) tag.AddAttribute("ScattPow", mpScatteringPower->GetName());
  tag.AddAttribute("x", Number(os, mX));
  tag.AddAttribute("y", Number(os, mY));
  tag.AddAttribute("z", Number(os, mZ));
  tag.AddAttribute("Occup", Number(os, mOccupancy));
  XMLWriteTagLine(os, indent, tag);
}

void MolAtom::XMLInput(std::istream& is, const XMLZynTag& tag) {
  static const std::string kElement("Atom");
  // All values are gathered in locals and assigned together after the range check, so an exception
  // from parsing, from the power look-up or from the check leaves the atom unchanged.
  std::string name = mName;
  const ScatteringPower* power = mpScatteringPower;
  float x = mX, y = mY, z = mZ, occupancy = mOccupancy;
  // Attributes are taken in the order of the tag, and a failed power look-up is labelled with the
  // name read so far. XMLOutput writes "Name" first, which lets that label carry the new name.
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& attribute = tag.GetAttributeName(i);
    const std::string& value = tag.GetAttributeValue(i);
    if (attribute == "Name") name = value;
    else if (attribute == "ScattPow")
      power = &XMLFindScatteringPower(mpMolecule->GetCrystal(), value, XMLElementLabel(kElement, name));
    else if (attribute == "x") x = ParseFloat(value, attribute, kElement);
    else if (attribute == "y") y = ParseFloat(value, attribute, kElement);
    else if (attribute == "z") z = ParseFloat(value, attribute, kElement);
    else if (attribute == "Occup") occupancy = ParseFloat(value, attribute, kElement);
  }
  XMLCheckRange(occupancy, 0, 1, "occupancy", kElement + " " + name);
  mName = name;
  mpScatteringPower = power;
  mX = x;
  mY = y;
  mZ = z;
  mOccupancy = occupancy;
  XMLSkipElement(is, tag);
}

// ------------------------------------------------------------------ restraints

void MolBond::XMLOutput(std::ostream& os, int indent) const {
  // The atoms are written by name, which is why ReadAtomElement keeps names unique within the
  // molecule. Length, Delta and Sigma go out without conversion, unlike those of the angle
  // restraints.
  XMLZynTag tag("Bond", false, true);
  tag.AddAttribute("Atom1", mpAtom1->GetName());
  tag.AddAttribute("Atom2", mpAtom2->GetName());
  tag.AddAttribute("Length", Number(os, mLengthIdeal));
  tag.AddAttribute("Delta", Number(os, mDelta));
  tag.AddAttribute("Sigma", Number(os, mSigma));
  tag.AddAttribute("BondOrder", Number(os, mBondOrder));
  tag.AddAttribute("FreeTorsion", mIsFreeTorsion ? "1" : "0");
  XMLWriteTagLine(os, indent, tag);
}

void MolBond::XMLInput(std::istream& is, const XMLZynTag& tag) {
  static const std::string kElement("Bond");
  std::string description;
  // The bond's present atoms are the defaults; for a bond just made by ReadRestraintElement they
  // are placeholders. An unknown atom throws here, before anything has changed.
  const std::vector<MolAtom*> atoms = ResolveRestraintAtoms(tag, *mpMolecule, {mpAtom1, mpAtom2}, description);
  float length = mLengthIdeal, delta = mDelta, sigma = mSigma, order = mBondOrder;
  bool freeTorsion = mIsFreeTorsion;
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    const std::string& name = tag.GetAttributeName(i);
    const std::string& value = tag.GetAttributeValue(i);
    if (name == "Length") length = ParseFloat(value, name, kElement);
    else if (name == "Delta") delta = ParseFloat(value, name, kElement);
    else if (name == "Sigma") sigma = ParseFloat(value, name, kElement);
    else if (name == "BondOrder") order = ParseFloat(value, name, kElement);
    else if (name == "FreeTorsion") freeTorsion = XMLParseBool(value, name, kElement);
  }
  // Checked on the final value, whether the tag gave it or the bond already had it. The members
  // are assigned after this point, so a refused sigma leaves the atoms and values of the bond as
  // they were.
  CheckRestraintSigma(sigma, description);
  mpAtom1 = atoms[0];
  mpAtom2 = atoms[1];
  mLengthIdeal = length;
  mDelta = delta;
  mSigma = sigma;
  mBondOrder = order;
  mIsFreeTorsion = freeTorsion;
  XMLSkipElement(is, tag);
}

// The length of the atom list decides the attributes: a bond angle with three atoms gives "Atom1"
// to "Atom3", a dihedral angle with four goes on to "Atom4". Their order is the order of the list
// and must be kept, as the middle atoms define the angle.
void MolAngleRestraint::WriteElement(std::ostream& os, int indent, const std::string& element) const {
  XMLZynTag tag(element, false, true);
  for (size_t k = 0; k < mAtomList.size(); ++k)
    tag.AddAttribute("Atom" + std::to_string(k + 1), mAtomList[k]->GetName());
  AddAngleAttributes(os, tag, mAngleIdeal, mDelta, mSigma);
  XMLWriteTagLine(os, indent, tag);
}

// Shared by both kinds of angle; the tag's own name tells them apart in messages. It takes no
// stream, so the callers must pass over the element themselves afterwards. As in
// MolBond::XMLInput, the members change only after the atoms, values and sigma have been accepted.
void MolAngleRestraint::ReadElement(const XMLZynTag& tag) {
  std::string description;
  const std::vector<MolAtom*> atoms = ResolveRestraintAtoms(tag, *mpMolecule, mAtomList, description);
  float angle = mAngleIdeal, delta = mDelta, sigma = mSigma;
  ParseAngleValues(tag, angle, delta, sigma);
  CheckRestraintSigma(sigma, description);
  mAtomList = atoms;
  mAngleIdeal = angle;
  mDelta = delta;
  mSigma = sigma;
}

void MolBondAngle::XMLOutput(std::ostream& os, int indent) const { WriteElement(os, indent, "BondAngle"); }

void MolBondAngle::XMLInput(std::istream& is, const XMLZynTag& tag) {
  ReadElement(tag);
  XMLSkipElement(is, tag);
}

void MolDihedralAngle::XMLOutput(std::ostream& os, int indent) const { WriteElement(os, indent, "DihedralAngle"); }

void MolDihedralAngle::XMLInput(std::istream& is, const XMLZynTag& tag) {
  ReadElement(tag);
  XMLSkipElement(is, tag);
}

// -------------------------------------------------------------------- molecule

void Molecule::XMLOutput(std::ostream& os, int indent) const { WriteElement(os, indent, 6); }

// The digits set on the stream reach every child through Number, so one argument decides the
// rounding of the whole element. The guard must be in place before the precision is changed.
void Molecule::WriteElement(std::ostream& os, int indent, int digits) const {
  StreamFormatGuard guard(os);
  os.precision(digits);
  XMLZynTag start("Molecule", false, false);
  start.AddAttribute("Name", GetName());
  XMLWriteTagLine(os, indent, start);
  mOrientation.XMLOutput(os, indent + 1);
  const float* position = GetPositionPointer();
  // GetPar looks parameters up by the address of the value, so values[i] and names[i] must stay in
  // step. The short names are given explicitly because the parameters themselves are named after
  // the molecule's scheme.
  const float* values[4] = {position, position + 1, position + 2, &mOccupancy};
  const char* names[4] = {"x", "y", "z", "Occup"};
  for (int i = 0; i < 4; ++i) {
    GetPar(values[i])->XMLOutput(os, names[i], indent + 1);
    os << std::endl;
  }
  os << std::endl;
  for (long i = 0; i < GetOptionCount(); ++i) {
    GetOption(i).XMLOutput(os, indent + 1);
    os << std::endl;
  }
  os << std::endl;
  // Atoms go before the restraints, because ReadRestraintElement resolves atom names at once and
  // refuses a restraint while the molecule holds too few atoms.
  for (const MolAtom* atom : mAtomList) atom->XMLOutput(os, indent + 1);
  for (const MolBond* bond : mBondList) bond->XMLOutput(os, indent + 1);
  for (const MolBondAngle* angle : mBondAngleList) angle->XMLOutput(os, indent + 1);
  for (const MolDihedralAngle* angle : mDihedralAngleList) angle->XMLOutput(os, indent + 1);
  start.SetIsEndTag(true);
  XMLWriteTagLine(os, indent, start);
}

namespace {
// Keeps the file's atom names for the restraints while an element is read,
// and leaves the parameters named after the scheme however reading ends.
class ReadingScope {
public:
  // Names left from an earlier element are cleared at the start, so a restraint cannot be tied to
  // an atom through an old entry.
  ReadingScope(bool& reading, std::map<std::string, MolAtom*>& names, std::function<void()> atEnd)
      : mReading(reading), mNames(names), mAtEnd(std::move(atEnd)) {
    mReading = true;
    mNames.clear();
  }
  // Runs on normal exit and while an exception passes. The flag is lowered and the names are
  // dropped before the callback, which therefore sees the molecule outside the reading state. The
  // callback must not throw: an exception leaving a destructor ends the program.
  ~ReadingScope() {
    mReading = false;
    mNames.clear();
    mAtEnd();
  }
  // A copy would run the end action twice and lower the flag while the other scope is still
  // reading.
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

private:
  // These refer to the caller's own variables, so the scope must not outlive them; in XMLInput
  // they are members of the molecule being read.
  bool& mReading;
  std::map<std::string, MolAtom*>& mNames;
  std::function<void()> mAtEnd;
};
} // namespace

// Atoms and restraints are added to those the molecule already holds; nothing is removed first.
// Crystal::XMLInput passes a newly made molecule.
void Molecule::XMLInput(std::istream& is, const XMLZynTag& startTag) {
  static const std::string kElement("Molecule");
  for (unsigned i = 0; i < startTag.GetAttributeCount(); ++i)
    if (startTag.GetAttributeName(i) == "Name") SetName(startTag.GetAttributeValue(i));
  {
    // Tied to the inner block, so the parameters have their scheme names again before the
    // occupancy check and UpdateDisplay run.
    ReadingScope scope(mIsReadingElement, mAtomNamesInFile, [this] { NameParametersAfterScheme(); });
    // Throws, naming the element, when the input ends before the end tag.
    XMLZynTag tag;
    // The empty-tag test comes first, so for an empty element nothing is read from the stream; the
    // next tag there belongs to the parent.
    while (!startTag.IsEmptyTag() && XMLReadChildTag(is, kElement, tag)) {
      const std::string& name = tag.GetName();
      // Each of these is read from its tag alone; its reader passes over any content.
      if (name == "Quaternion") {
        mOrientation.XMLInput(is, tag);
        // The quaternion does not know the molecule's clock, so the change of orientation has to
        // be recorded here.
        mOrientationClock.Tick();
      } else if (name == "Atom") {
        ReadAtomElement(is, tag);
      } else if (name == "Bond" || name == "BondAngle" || name == "DihedralAngle") {
        ReadRestraintElement(is, tag);
      } else if (name == "Option") {
        XMLReadOption(is, tag, mOptionRegistry, XMLOptionAbsence(XMLElementLabel(kElement, GetName())));
      } else if (name == "Par") {
        RefinablePar* par = nullptr;
        // Entry k of selectors belongs to entry k of values: "Occup" is index 3 and leads to
        // mOccupancy. Going through the address makes the match independent of the parameter's
        // present name.
        const std::string selectors[4] = {"x", "y", "z", "Occup"};
        float* values[4] = {&mXYZ(0), &mXYZ(1), &mXYZ(2), &mOccupancy};
        for (unsigned i = 0; i < tag.GetAttributeCount() && par == nullptr; ++i) {
          if (tag.GetAttributeName(i) != "Name") continue;
          for (int k = 0; k < 4; ++k)
            if (tag.GetAttributeValue(i) == selectors[k]) par = GetPar(values[k]);
        }
        if (par != nullptr) par->XMLInput(is, tag);
        else XMLSkipElement(is, tag);  // the orientation comes from the Quaternion element only
      } else {
        XMLSkipElement(is, tag);
      }
    }
  }
  // Done after the children, as "Occup" may be among them in any position; an occupancy the
  // element did not give is tested as well.
  XMLCheckRange(mOccupancy, 0, 1, "occupancy", kElement + " " + GetName());
  UpdateDisplay();
}

// The atom is appended before it is read because MolAtom::XMLInput reaches the crystal's
// scattering powers through its molecule. If reading fails the atom is taken out again and the
// exception goes on, so no half-read atom stays behind.
void Molecule::ReadAtomElement(std::istream& is, const XMLZynTag& tag) {
  MolAtom& atom = AppendAtom(0, 0, 0, nullptr, "");
  try {
    atom.XMLInput(is, tag);
  } catch (...) {
    RemoveAtom(atom);
    throw;
  }
  const std::string asRead = atom.GetName();
  // The atom is already in the list under this name, so it is passed along to keep it from
  // counting as its own duplicate.
  const std::string unique = UniqueAtomName(asRead, &atom);
  if (unique != asRead) {
    std::cout << "Molecule::XMLInput(): molecule " << GetName() << " already has an atom named " << asRead
              << ", the atom read next is named " << unique << std::endl;
    // Changes the atom's name alone; the parameters get their names when the ReadingScope ends.
    atom.GetName() = unique;
  }
  // Filed under the name in the file, not the unique one, because restraints use the file's names.
  // With two atoms "C1" the entry moves to the second, so the order of the elements matters.
  mAtomNamesInFile[asRead] = &atom;
}

// Makes the restraint first and then lets its XMLInput replace the placeholders. If that throws,
// the new restraint is removed and the same exception is passed on.
void Molecule::ReadRestraintElement(std::istream& is, const XMLZynTag& tag) {
  const std::string& element = tag.GetName();
  // The last case stands for "DihedralAngle": XMLInput calls this for three element names, and a
  // fourth would be taken for a dihedral angle unless it is added here and below.
  const size_t needed = element == "Bond" ? 2 : element == "BondAngle" ? 3 : 4;
  // The placeholders use the first two, three or four entries of mAtomList, so that many must
  // exist before they are indexed. A dihedral angle in a molecule with three atoms ends here.
  if (mAtomList.size() < needed) {
    std::vector<bool> given;
    // There are no current atoms to supply defaults yet, so a name the tag omits shows as "?": a
    // bond giving just "Atom1" as C1 is described as "Bond C1-?".
    const std::vector<std::string> names = TagAtomNames(tag, std::vector<std::string>(needed, "?"), given);
    std::string missing;
    // Stops at the first given name that cannot be found, so the message names one atom at most.
    for (size_t k = 0; k < needed && missing.empty(); ++k)
      if (given[k] && FindAtomForRestraint(names[k]) == nullptr)
        missing = " (it names the atom " + names[k] + ", which is not there yet)";
    throw MarvaneException(DescribeRestraint(element, names, *this) + " comes before the molecule holds " +
                           std::to_string(needed) + " atoms" + missing);
  }
  // Placeholders on the first atoms, replaced by what the tag gives.
  if (element == "Bond") {
    // The numbers matter beyond the placeholder atoms: a value whose attribute the tag omits keeps
    // the one given here, such as a Delta of 0.01 or a bond order of 1.
    MolBond& bond = AddBond(*mAtomList[0], *mAtomList[1], 1.5f, 0.01f, 0.05f, 1.f, false);
    try {
      bond.XMLInput(is, tag);
    } catch (...) {
      RemoveBond(bond);
      throw;
    }
  } else if (element == "BondAngle") {
    // These defaults are already in radians, as the members are, and do not pass through
    // ParseAngle: an angle the tag omits stays at 1.5, about 85.9 degrees.
    MolBondAngle& angle = AddBondAngle(*mAtomList[0], *mAtomList[1], *mAtomList[2], 1.5f, 0.01f, 0.05f, false);
    try {
      angle.XMLInput(is, tag);
    } catch (...) {
      RemoveBondAngle(angle);
      throw;
    }
  } else {
    // Same defaults in radians as for the bond angle, with a fourth atom; the size test above
    // guarantees that mAtomList[3] exists.
    MolDihedralAngle& angle =
        AddDihedralAngle(*mAtomList[0], *mAtomList[1], *mAtomList[2], *mAtomList[3], 1.5f, 0.01f, 0.05f, false);
    try {
      angle.XMLInput(is, tag);
    } catch (...) {
      RemoveDihedralAngle(angle);
      throw;
    }
  }
}

} // namespace Marvane
