// The "Molecule" element: its exact text, round trips, the placeholders of
// the reader, names after reading, and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "molecule/Molecule.h"
#include "molecule/MoleculeTestSupport.h"
#include "refobj/RefinablePar.h"

using namespace Marvane;
using MoleculeTest::CrystalWithPowers;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;
using MoleculeTest::ReadInto;
using MoleculeTest::ThrownMessage;
using MoleculeTest::XMLText;

namespace {

// Most tests here write a molecule with XMLText, read that text with ReadInto into a second
// molecule, and compare either the two texts or the objects. The target is usually created with an
// empty name, so the name it ends with can only come from the file. Damaged input goes through
// ThrownMessage, which hands back the exception's text for comparison, and the state left in the
// molecule is checked afterwards. GoogleTest builds a new fixture for each test, so no molecule is
// carried from one test to the next.
class MoleculeXML : public ::testing::Test {
protected:
  // Supplies the scattering powers that ScattPow names in the texts. A test holds several
  // molecules of it at once, such as source, copy and second copy, by reference.
  CrystalWithPowers world;
};

// The lines an untouched molecule writes between its start tag and its atoms, at indentation level
// 0. The comparison is exact, so the double space in "from  Bond" and the empty line after each
// group count. The position is refined and not limited, the occupancy the reverse.
const char* const kHeader =
    "  <Quaternion Q0=\"1\" Q1=\"0\" Q2=\"0\" Q3=\"0\" IsUnitQuaternion=\"1\"/>\n"
    "  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0</Par>\n"
    "  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"y\">0</Par>\n"
    "  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"z\">0</Par>\n"
    "  <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Occup\">1</Par>\n"
    "\n"
    "  <Option Name=\"Flexibility Model\" Choice=\"0\" ChoiceName=\"Automatic from  Bond and Angle Restraints "
    "(recommended)\"/>\n"
    "  <Option Name=\"Auto Optimize Starting Conformation\" Choice=\"0\" ChoiceName=\"Yes\"/>\n"
    "  <Option Name=\"Optimize Orientation\" Choice=\"0\" ChoiceName=\"Yes\"/>\n"
    "\n";

// The header is written even without atoms, and its last empty line then stands directly before
// the end tag.
TEST_F(MoleculeXML, EmptyMoleculeText) {
  Molecule& m = world.NewMolecule("M");
  EXPECT_EQ(XMLText(m), std::string("<Molecule Name=\"M\">\n") + kHeader + "</Molecule>\n");
}

// Covers each kind of child at level 1, where every line that is not empty gains two spaces.
TEST_F(MoleculeXML, FullMoleculeTextAtALevel) {
  Molecule& m = world.NewMolecule("Mol");
  MolAtom& c1 = m.AddAtom(1, 0, 0, world.carbon, "C1", false);
  // A null power makes a dummy atom, which is written without a ScattPow attribute. The value 1/3
  // shows the six significant digits of the text: 0.333333.
  MolAtom& d = m.AddAtom(0, 0.1f, 1.0f / 3, nullptr, "D", false);
  // The z of 0.00001 is expected as 1e-05, so small values go to scientific notation and not to
  // zero.
  MolAtom& o1 = m.AddAtom(-1.5f, 2, 0.00001f, world.oxygen, "O1", false);
  MolAtom& c2 = m.AddAtom(0, 0, 2, world.carbon, "C2", false);
  o1.SetOccupancy(0.5f);
  // The arguments run length, sigma, delta, while the file has Delta before Sigma: 0.01 and 0.05
  // here become Delta="0.05" Sigma="0.01". Swapping them in either place would go unnoticed if
  // both were equal, so they differ.
  m.AddBond(c1, d, 1.5f, 0.01f, 0.05f, 1, false);
  m.AddBond(d, o1, 1.25f, 0.02f, 0.1f, 2, false).SetFreeTorsion(true);
  // Ideal value, sigma and delta are all radians in memory and degrees in the text: a sigma of
  // 0.01 is written as 0.572958 and a delta of 0.05 as 2.86479.
  m.AddBondAngle(c1, d, o1, Rad(109.5), 0.01f, 0.05f, false);
  m.AddDihedralAngle(c1, d, o1, c2, Rad(-60), Rad(2), Rad(10), false);
  m.SetX(0.25f);
  m.SetY(0.5f);
  m.SetZ(0.75f);
  m.GetOption(1).SetChoice(1);
  const std::string expected =
      "  <Molecule Name=\"Mol\">\n"
      "    <Quaternion Q0=\"1\" Q1=\"0\" Q2=\"0\" Q3=\"0\" IsUnitQuaternion=\"1\"/>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.25</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"y\">0.5</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"z\">0.75</Par>\n"
      "    <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Occup\">1</Par>\n"
      "\n"
      "    <Option Name=\"Flexibility Model\" Choice=\"0\" ChoiceName=\"Automatic from  Bond and Angle Restraints "
      "(recommended)\"/>\n"
      "    <Option Name=\"Auto Optimize Starting Conformation\" Choice=\"1\" ChoiceName=\"No\"/>\n"
      "    <Option Name=\"Optimize Orientation\" Choice=\"0\" ChoiceName=\"Yes\"/>\n"
      "\n"
      "    <Atom Name=\"C1\" ScattPow=\"C\" x=\"1\" y=\"0\" z=\"0\" Occup=\"1\"/>\n"
      "    <Atom Name=\"D\" x=\"0\" y=\"0.1\" z=\"0.333333\" Occup=\"1\"/>\n"
      "    <Atom Name=\"O1\" ScattPow=\"O\" x=\"-1.5\" y=\"2\" z=\"1e-05\" Occup=\"0.5\"/>\n"
      "    <Atom Name=\"C2\" ScattPow=\"C\" x=\"0\" y=\"0\" z=\"2\" Occup=\"1\"/>\n"
      "    <Bond Atom1=\"C1\" Atom2=\"D\" Length=\"1.5\" Delta=\"0.05\" Sigma=\"0.01\" BondOrder=\"1\" "
      "FreeTorsion=\"0\"/>\n"
      "    <Bond Atom1=\"D\" Atom2=\"O1\" Length=\"1.25\" Delta=\"0.1\" Sigma=\"0.02\" BondOrder=\"2\" "
      "FreeTorsion=\"1\"/>\n"
      "    <BondAngle Atom1=\"C1\" Atom2=\"D\" Atom3=\"O1\" Angle=\"109.5\" Delta=\"2.86479\" Sigma=\"0.572958\"/>\n"
      "    <DihedralAngle Atom1=\"C1\" Atom2=\"D\" Atom3=\"O1\" Atom4=\"C2\" Angle=\"-60\" Delta=\"10\" "
      "Sigma=\"2\"/>\n"
      "  </Molecule>\n";
  EXPECT_EQ(XMLText(m, 1), expected);
}

// With the stream's own settings 1/3 would come out as 0.33. The writer has to use its own number
// format and then give the caller's precision of 2 back.
TEST_F(MoleculeXML, AStreamLeftInFixedNotationDoesNotChangeTheText) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(1.0f / 3, 0, 0, world.carbon, "C1", false);
  std::ostringstream os;
  os.setf(std::ios::fixed);
  os.precision(2);
  m.XMLOutput(os, 0);
  EXPECT_EQ(os.str(), XMLText(m));
  EXPECT_EQ(os.precision(), 2);
}

// A molecule whose values have at most six significant digits.
Molecule& SixDigitMolecule(CrystalWithPowers& world, const std::string& name) {
  // Six digits are what the text keeps, so these values come back from a file unchanged and exact
  // comparisons hold after a round trip. A length of 1/3 would return as 0.333333, a different
  // float. The restraint widths given in plain radians are the exception, since it is their
  // degrees that are rounded.
  Molecule& m = world.NewMolecule(name);
  MolAtom& a = m.AddAtom(0.1f, 1.23457f, -2.5f, world.carbon, "C1", false);
  MolAtom& b = m.AddAtom(1.4f, 0.2f, 0.3f, world.oxygen, "O1", false);
  MolAtom& c = m.AddAtom(2.0f, 1.0f, 0.5f, nullptr, "X", false);
  MolAtom& d = m.AddAtom(3.1f, 1.7f, -0.4f, world.carbon, "C2", false);
  d.SetOccupancy(0.333333f);
  m.AddBond(a, b, 1.43f, 0.02f, 0.04f, 1.5f, false);
  m.AddBond(b, c, 1.2f, 0.01f, 0.05f, 1, false).SetFreeTorsion(true);
  m.AddBondAngle(a, b, c, Rad(109.5), Rad(1.5), Rad(5), false);
  m.AddDihedralAngle(a, b, c, d, Rad(-123.456), 0.01f, 0.05f, false);
  m.SetX(0.123f);
  m.SetY(0.5f);
  m.SetZ(0.999f);
  m.SetOccupancy(0.8f);
  m.GetOption(0).SetChoice(1);
  return m;
}

// Equal text alone would not show that the objects are right, so the test also looks at the atoms,
// the restraints and the components that the crystal uses.
TEST_F(MoleculeXML, RoundTripIsByteForByte) {
  Quiet quiet;
  Molecule& source = SixDigitMolecule(world, "Source");
  // Orientation through its parameters, as an optimisation leaves it.
  MoleculeTest::SetOrientation(source, Quaternion::RotationQuaternion(0.5f, 1, 1, 0));
  const std::string text = XMLText(source);
  Molecule& read = world.NewMolecule("");
  ReadInto(read, text);
  EXPECT_EQ(XMLText(read), text);
  // And once more.
  Molecule& again = world.NewMolecule("");
  // The second pass starts from the text of the molecule read, so a value that drifted a little on
  // each save would show here.
  ReadInto(again, XMLText(read));
  EXPECT_EQ(XMLText(again), text);
  EXPECT_EQ(read.GetName(), "Source");
  EXPECT_EQ(read.GetOption(0).GetChoice(), 1);
  EXPECT_TRUE(read.GetAtom(2).IsDummy());
  // The pointers are compared, not the names: the reader must find the crystal's own power by its
  // name and not make another one.
  EXPECT_EQ(read.GetAtom(1).GetScatteringPower(), world.oxygen);
  EXPECT_TRUE(read.GetBondList()[1]->IsFreeTorsion());
  // Exact equality is possible because 109.5 degrees fits in six digits and is turned into radians
  // in the same way as in the source.
  EXPECT_EQ(read.GetBondAngleList()[0]->IdealAngle(), Rad(109.5));
  // The crystal sees the molecule read as it saw the source.
  const ScatteringComponentList& a = read.GetScatteringComponentList();
  const ScatteringComponentList& b = source.GetScatteringComponentList();
  // Four atoms give four components, so the dummy atom X has one too, with the same null power in
  // both lists. The count is asserted first because the loop indexes both lists up to 4.
  ASSERT_EQ(a.GetComponentCount(), 4);
  for (long i = 0; i < 4; ++i) {
    EXPECT_NEAR(a(i).mX, b(i).mX, 1e-5);
    EXPECT_NEAR(a(i).mY, b(i).mY, 1e-5);
    EXPECT_NEAR(a(i).mZ, b(i).mZ, 1e-5);
    EXPECT_FLOAT_EQ(a(i).mOccupancy, b(i).mOccupancy);
    EXPECT_EQ(a(i).mpScatteringPower, b(i).mpScatteringPower);
  }
  // A sigma of 0.01 rad is 0.572958 degrees in the file: equal to six digits.
  EXPECT_NEAR(read.EvalLogLikelihood(), source.EvalLogLikelihood(), 1e-5 * source.EvalLogLikelihood());
}

// Components written as decimals seldom have a norm of exactly 1. If reading rescaled such a
// quaternion, a last digit could change and each save would differ from the one before, which a
// single orientation might not reveal.
TEST_F(MoleculeXML, EveryOrientationRoundTripsByteForByte) {
  Quiet quiet;
  for (int i = 0; i < 500; ++i) {
    Molecule& m = world.NewMolecule("M");
    m.AddAtom(1, 0.5f, 0, world.carbon, "C1", false);
    // The first argument grows with the square of i, from 0 to about 3063 at i = 499. The last one
    // runs from 0.3 to 4.3 and is never zero, so the last three are never all zero together.
    const Quaternion q = Quaternion::RotationQuaternion(0.0123f * i * i, std::sin(float(i)), std::cos(2.f * i),
                                                        0.3f + i % 5);
    MoleculeTest::SetOrientation(m, q);
    const std::string text = XMLText(m);
    Molecule& read = world.NewMolecule("");
    ReadInto(read, text);
    // An assertion that stops the test at the first orientation that differs, instead of reporting
    // up to 500 of them.
    ASSERT_EQ(XMLText(read), text) << "orientation " << i;
  }
  // A quaternion visibly off the unit sphere is still normalised.
  Molecule& off = world.NewMolecule("");
  ReadInto(off, "<Molecule Name=\"R\">\n<Quaternion Q0=\"0.6\" Q1=\"0\" Q2=\"0\" Q3=\"0.8001\" "
                "IsUnitQuaternion=\"1\"/>\n</Molecule>\n");
  // The squares add up to 1.00016, so Q0 must become about 0.599952. That is some 5e-5 away from
  // the 0.6 of the file, far more than the tolerance, so a quaternion left as read would fail.
  EXPECT_NEAR(off.GetOrientation().Q0(), 0.6 / std::sqrt(0.36 + 0.8001 * 0.8001), 1e-7);
}

// The target is created without a name, so its parameters must be renamed once the Name attribute
// is known, and those of the atoms as they are read.
TEST_F(MoleculeXML, ParametersAfterReadingCarryTheConstructionNames) {
  Quiet quiet;
  const std::string text = XMLText(SixDigitMolecule(world, "Source"));
  Molecule& read = world.NewMolecule("");
  ReadInto(read, text);
  // The order is part of the check: eight parameters of the molecule itself, then x, y and z of
  // each atom in file order, so atom i starts at index 8 + 3i.
  const char* names[8 + 12] = {"Source_x", "Source_y", "Source_z", "Source_Occ", "SourceQ0", "SourceQ1", "SourceQ2",
                               "SourceQ3", "C1_x",     "C1_y",     "C1_z",       "O1_x",     "O1_y",     "O1_z",
                               "X_x",      "X_y",      "X_z",      "C2_x",       "C2_y",     "C2_z"};
  ASSERT_EQ(read.GetParCount(), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(read.GetPar(i).GetName(), names[i]);
    // If two parameters shared a name, the search could return only one index for both, and the
    // check would fail for the other.
    EXPECT_EQ(read.FindPar(names[i]), i);  // no duplicate names
  }
  // Index 18 is 8 + 3 * 3 + 1, the y of atom 3. The parameter must point into the atom itself, or
  // refining it would not move the atom.
  EXPECT_EQ(read.GetPar(18).GetPointer(), &read.GetAtom(3).Y());
  // The restraints were registered as costs.
  EXPECT_EQ(read.GetRestraintCount(), 4);
}

TEST_F(MoleculeXML, AnglesAreDegreesInTheFile) {
  Molecule& m = world.NewMolecule("M");
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(1, 0, 0, world.carbon, "B", false);
  MolAtom& c = m.AddAtom(1, 1, 0, world.carbon, "C", false);
  m.AddBondAngle(a, b, c, Rad(109.5), 0.01f, 0.05f, false);
  const std::string text = XMLText(m);
  EXPECT_NE(text.find("Angle=\"109.5\" Delta=\"2.86479\" Sigma=\"0.572958\""), std::string::npos) << text;
  Quiet quiet;
  Molecule& read = world.NewMolecule("");
  ReadInto(read, text);
  EXPECT_EQ(read.GetBondAngleList()[0]->IdealAngle(), Rad(109.5));
  // The delta needs a tolerance, unlike the angle: 2.86479 degrees is 0.05 rad rounded to six
  // digits, about 2e-8 off when turned back.
  EXPECT_NEAR(read.GetBondAngleList()[0]->Delta(), 0.05, 1e-7);
}

// The text of a molecule element with the given children.
std::string Element(const std::string& children) { return "<Molecule Name=\"R\">\n" + children + "</Molecule>\n"; }

// A and B have powers of the crystal, C is a dummy atom. Atom C shares its name with the power
// that A uses, so the two kinds of name must be looked up apart.
const char* const kThreeAtoms =
    "<Atom Name=\"A\" ScattPow=\"C\" x=\"0\" y=\"0\" z=\"0\" Occup=\"1\"/>\n"
    "<Atom Name=\"B\" ScattPow=\"O\" x=\"1.5\" y=\"0\" z=\"0\" Occup=\"1\"/>\n"
    "<Atom Name=\"C\" x=\"1.5\" y=\"1.5\" z=\"0\" Occup=\"1\"/>\n";

// A restraint that names no atom for a place keeps the molecule's atom of that position: the first
// for Atom1, the second for Atom2 and so on.
TEST_F(MoleculeXML, MissingAttributesKeepThePlaceholders) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("");
  // The unnamed atom comes first, so A, B and C are atoms 1, 2 and 3. The angle names only its
  // first atom and becomes C-A-B; the dihedral names only its last and becomes -A-B-A, starting
  // with the empty name and holding A twice.
  ReadInto(m, Element(std::string("<Atom/>\n") + kThreeAtoms +
                      "<Bond Atom2=\"C\"/>\n<BondAngle Atom1=\"C\"/>\n<DihedralAngle Atom4=\"A\"/>\n"));
  const MolAtom& placeholder = m.GetAtom(0);
  EXPECT_EQ(placeholder.GetName(), "");
  EXPECT_TRUE(placeholder.IsDummy());
  EXPECT_EQ(placeholder.GetOccupancy(), 1.f);
  const MolBond& bond = *m.GetBondList()[0];
  EXPECT_EQ(&bond.GetAtom1(), &m.GetAtom(0));
  EXPECT_EQ(&bond.GetAtom2(), &m.GetAtom(3));
  EXPECT_EQ(bond.GetIdealLength(), 1.5f);
  EXPECT_EQ(bond.Sigma(), 0.01f);
  EXPECT_EQ(bond.Delta(), 0.05f);
  EXPECT_EQ(bond.GetBondOrder(), 1.f);
  EXPECT_FALSE(bond.IsFreeTorsion());
  const MolBondAngle& angle = *m.GetBondAngleList()[0];
  EXPECT_EQ(angle.GetName(), "C-A-B");
  // The default is 1.5 radians. The conversion from degrees applies to an attribute that is
  // present, not to the placeholder value.
  EXPECT_EQ(angle.IdealAngle(), 1.5f);
  const MolDihedralAngle& dihedral = *m.GetDihedralAngleList()[0];
  EXPECT_EQ(dihedral.GetName(), "-A-B-A");
  EXPECT_EQ(dihedral.IdealAngle(), 1.5f);
  EXPECT_EQ(dihedral.Sigma(), 0.01f);
  EXPECT_EQ(dihedral.Delta(), 0.05f);
}

// A parameter named Q0 must not overwrite the orientation, while the one named x beside it is
// taken. The flag decides about the scale: the same Q0 of 2 becomes 1 with IsUnitQuaternion="1"
// and stays 2 with "0", also when written again.
TEST_F(MoleculeXML, OrientationComesFromTheQuaternionElementOnly) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("");
  ReadInto(m, Element("<Quaternion Q0=\"2\" Q1=\"0\" Q2=\"0\" Q3=\"0\" IsUnitQuaternion=\"1\"/>\n"
                      "<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"Q0\">0.25</Par>\n"
                      "<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.375</Par>\n"));
  EXPECT_EQ(m.GetOrientation().Q0(), 1.f);
  EXPECT_EQ(m.GetX(), 0.375f);
  Molecule& scaled = world.NewMolecule("");
  ReadInto(scaled, Element("<Quaternion Q0=\"2\" Q1=\"0\" Q2=\"0\" Q3=\"0\" IsUnitQuaternion=\"0\"/>\n"));
  EXPECT_EQ(scaled.GetOrientation().Q0(), 2.f);
  EXPECT_FALSE(scaled.GetOrientation().IsUnitQuaternion());
  EXPECT_NE(XMLText(scaled).find("<Quaternion Q0=\"2\" Q1=\"0\" Q2=\"0\" Q3=\"0\" IsUnitQuaternion=\"0\"/>"),
            std::string::npos);
}

TEST_F(MoleculeXML, UnknownElementsArePassedOver) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("");
  // The atoms Z and Y sit inside elements that the reader does not know and must not be added, nor
  // may the Name of the group replace R. The bond at the end is read only if the skipping stopped
  // at the right end tags.
  ReadInto(m, Element(std::string(kThreeAtoms) +
                      "<Ring Atoms=\"A B C\"/>\n"
                      "<Comment>some <b>text</b> and a <Atom Name=\"Z\"/> inside</Comment>\n"
                      "<Group Name=\"Nested\"><Atom Name=\"Y\"/></Group>\n"
                      "<Bond Atom1=\"A\" Atom2=\"B\"/>\n"));
  EXPECT_EQ(m.GetAtomList().size(), 3u);
  EXPECT_EQ(m.GetBondList().size(), 1u);
  EXPECT_EQ(m.GetName(), "R");
}

// Atom names must be unique in memory, but restraints in the file still use the names as written
// there. The reader therefore has to resolve them against the file's names, where the latest atom
// of a name wins.
TEST_F(MoleculeXML, NamesakesInAFileAreRenamedAndRestraintsFollowTheFile) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("");
  ReadInto(m, Element("<Atom Name=\"C1\" x=\"0\" y=\"0\" z=\"0\"/>\n"
                      "<Atom Name=\"O\" x=\"1\" y=\"0\" z=\"0\"/>\n"
                      "<Atom Name=\"C1\" x=\"2\" y=\"0\" z=\"0\"/>\n"
                      "<Bond Atom1=\"O\" Atom2=\"C1\"/>\n"));
  EXPECT_EQ(m.GetAtom(2).GetName(), "C1_2");
  EXPECT_NE(quiet.Output().find("already has an atom named C1, the atom read next is named C1_2"), std::string::npos);
  // The file's C1 at the bond is the later atom.
  EXPECT_EQ(&m.GetBondList()[0]->GetAtom2(), &m.GetAtom(2));
  // Index 14 is 8 + 3 * 2, the x of atom 2: its parameters take the new name, not the one in the
  // file.
  EXPECT_EQ(m.GetPar(14).GetName(), "C1_2_x");
  // Saved and read again, nothing moves any more.
  const std::string text = XMLText(m);
  EXPECT_NE(text.find("<Bond Atom1=\"O\" Atom2=\"C1_2\""), std::string::npos);
  Molecule& again = world.NewMolecule("");
  ReadInto(again, text);
  EXPECT_EQ(XMLText(again), text);
}

// The element ends with its start tag, so XMLInput must not touch the stream. If it looked for
// children, it would take the atom that follows as its own.
TEST_F(MoleculeXML, AnEmptyStartTagReadsNothingMore) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("");
  std::istringstream is("<Molecule Name=\"E\"/><Atom Name=\"After\"/>");
  const XMLZynTag start = XMLReadTag(is, "test");
  m.XMLInput(is, start);
  EXPECT_EQ(m.GetName(), "E");
  EXPECT_TRUE(m.GetAtomList().empty());
  EXPECT_EQ(XMLReadTag(is, "test").GetName(), "Atom");
}

// ---------------------------------------------------------------- damaged input

struct DamagedCase {
  // Labels the failures, and the value "truncated" also selects how the text is put together in
  // the loop.
  const char* what;
  // Goes between the start and end tags of a molecule named R, which is why the messages speak of
  // molecule R.
  std::string children;
  const char* message;  // the exception's message, or a part of it
};

TEST_F(MoleculeXML, DamagedElementsAreRefusedWithAMessage) {
  // In the expected messages a question mark stands for an atom that the element does not name.
  // The number of atoms held is checked as well as the names: a bond A-A is refused with one atom
  // in the molecule although A exists.
  const DamagedCase cases[] = {
      {"unknown atom in a bond", std::string(kThreeAtoms) + "<Bond Atom1=\"A\" Atom2=\"Q\"/>\n",
       "Molecule::XMLInput(): the Bond A-Q of molecule R names the atom Q, which the molecule does not hold"},
      {"unknown atom in an angle", std::string(kThreeAtoms) + "<BondAngle Atom1=\"A\" Atom2=\"B\" Atom3=\"Zz\"/>\n",
       "Molecule::XMLInput(): the BondAngle A-B-Zz of molecule R names the atom Zz, which the molecule does not hold"},
      {"unknown atom in a dihedral",
       std::string(kThreeAtoms) +
           "<Atom Name=\"D\"/>\n<DihedralAngle Atom1=\"Nope\" Atom2=\"B\" Atom3=\"C\" Atom4=\"D\"/>\n",
       "Molecule::XMLInput(): the DihedralAngle Nope-B-C-D of molecule R names the atom Nope, which the molecule does "
       "not hold"},
      {"bond before two atoms", "<Atom Name=\"A\"/>\n<Bond Atom1=\"A\" Atom2=\"B\"/>\n",
       "Molecule::XMLInput(): the Bond A-B of molecule R comes before the molecule holds 2 atoms (it names the atom B, "
       "which is not there yet)"},
      {"angle before three atoms", "<Atom Name=\"A\"/>\n<Atom Name=\"B\"/>\n<BondAngle Atom1=\"A\" Atom2=\"B\"/>\n",
       "Molecule::XMLInput(): the BondAngle A-B-? of molecule R comes before the molecule holds 3 atoms"},
      {"bond on one atom only", "<Atom Name=\"A\"/>\n<Bond Atom1=\"A\" Atom2=\"A\"/>\n",
       "Molecule::XMLInput(): the Bond A-A of molecule R comes before the molecule holds 2 atoms"},
      {"dihedral before four atoms", std::string(kThreeAtoms) + "<DihedralAngle/>\n",
       "Molecule::XMLInput(): the DihedralAngle ?-?-?-? of molecule R comes before the molecule holds 4 atoms"},
      {"zero sigma", std::string(kThreeAtoms) + "<Bond Atom1=\"A\" Atom2=\"B\" Sigma=\"0\"/>\n",
       "Molecule::XMLInput(): the Bond A-B of molecule R: sigma must be above 0, not 0"},
      {"negative angle sigma",
       std::string(kThreeAtoms) + "<BondAngle Atom1=\"A\" Atom2=\"B\" Atom3=\"C\" Sigma=\"-1\"/>\n",
       "Molecule::XMLInput(): the BondAngle A-B-C of molecule R: sigma must be above 0"},
      {"truncated", std::string(kThreeAtoms) + "<Bond Atom1=\"A\" Atom2=\"B\"/>\n<Bond Atom1=\"A\"",
       "XML input: unexpected end of file inside <Molecule>"},
      {"unknown power", "<Atom Name=\"A\" ScattPow=\"Fe\"/>\n", "<Atom A> names scattering power 'Fe', which crystal"},
      {"unknown option", "<Option Name=\"Colour\" Choice=\"1\"/>\n",
       "<Option> names option 'Colour', which <Molecule R> does not have"},
      {"option choice out of range", "<Option Name=\"Optimize Orientation\" Choice=\"7\"/>\n",
       "has no choice 7"},
      {"bad coordinate", "<Atom Name=\"A\" x=\"north\"/>\n", "attribute x=\"north\" of <Atom> is not a valid number"},
      {"bad quaternion", "<Quaternion Q0=\"one\"/>\n", "attribute Q0=\"one\" of <Quaternion> is not a valid number"},
      {"bad parameter value", "<Par Name=\"y\">abc</Par>\n", "XML input: expected a number inside <Par"},
  };
  for (const DamagedCase& c : cases) {
    Quiet quiet;
    Molecule& m = world.NewMolecule("");
    std::string message;
    // The truncated text gets no end tag. With one appended, the input would go on after the cut,
    // and the end of the file would no longer fall inside the element.
    const std::string text = c.what == std::string("truncated") ? "<Molecule Name=\"R\">\n" + c.children
                                                                : Element(c.children);
    // If nothing is thrown there is no message holding the expected part, so an input that is
    // wrongly accepted fails at the next check.
    message = ThrownMessage([&] { ReadInto(m, text); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // What was read stays consistent: every restraint on the molecule's own
    // atoms, one component per atom, parameters named after the scheme.
    EXPECT_EQ(m.GetComponentCount(), m.GetScatteringComponentList().GetComponentCount()) << c.what;
    // Holds for an atom that failed as well: it must take its three parameters with it. After
    // three good atoms the count is 8 + 9 = 17.
    EXPECT_EQ(m.GetParCount(), 8 + 3 * m.GetComponentCount()) << c.what;
    // A restraint that was refused must be gone from the list of its kind and from the registered
    // costs alike, or the two counts would part.
    EXPECT_EQ(m.GetRestraintCount(),
              long(m.GetBondList().size() + m.GetBondAngleList().size() + m.GetDihedralAngleList().size()))
        << c.what;
    for (const MolBond* bond : m.GetBondList()) {
      EXPECT_GE(m.GetAtomIndex(bond->GetAtom1()), 0) << c.what;
      EXPECT_GE(m.GetAtomIndex(bond->GetAtom2()), 0) << c.what;
    }
    for (long i = 0; i < m.GetParCount(); ++i) EXPECT_EQ(m.FindPar(m.GetPar(i).GetName()), i) << c.what;
  }
}

// The elements before the faulty one stay, and only the one that failed is taken back.
TEST_F(MoleculeXML, AFailedRestraintLeavesNoPlaceholderBehind) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("");
  const std::string message =
      ThrownMessage([&] { ReadInto(m, Element(std::string(kThreeAtoms) + "<Bond Atom1=\"A\" Atom2=\"Q\"/>\n")); });
  ASSERT_NE(message, "");
  EXPECT_EQ(m.GetAtomList().size(), 3u);
  EXPECT_TRUE(m.GetBondList().empty());
  EXPECT_EQ(m.GetRestraintCount(), 0);
  Molecule& other = world.NewMolecule("");
  ASSERT_NE(ThrownMessage([&] { ReadInto(other, Element("<Atom Name=\"A\"/>\n<Atom Name=\"B\" ScattPow=\"Fe\"/>\n")); }),
            "");
  EXPECT_EQ(other.GetAtomList().size(), 1u);
  // 8 + 3 * 1: the parameters of atom A remain, those of the refused atom B do not.
  EXPECT_EQ(other.GetParCount(), 11);
}

TEST_F(MoleculeXML, ARestraintElementReadAloneChangesNothingOnFailure) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("M");
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(1, 0, 0, world.carbon, "B", false);
  MolBond& bond = m.AddBond(a, b, 1.1f, 0.01f, 0.05f, 1, false);
  // The faulty sigma comes last, after a valid atom and a valid length. A reader that stored each
  // attribute as it met it would have changed both before it failed, so all values have to be
  // checked before any is stored.
  std::istringstream is("<Bond Atom1=\"B\" Length=\"2\" Sigma=\"0\"/>");
  const XMLZynTag tag = XMLReadTag(is, "test");
  EXPECT_NE(ThrownMessage([&] { bond.XMLInput(is, tag); }), "");
  EXPECT_EQ(&bond.GetAtom1(), &a);
  EXPECT_EQ(bond.GetIdealLength(), 1.1f);
  EXPECT_EQ(bond.Sigma(), 0.01f);
  // Outside a molecule element the names are the atoms' own.
  std::istringstream good("<Bond Atom1=\"B\" Atom2=\"A\" Length=\"2\" FreeTorsion=\"1\"/>");
  const XMLZynTag goodTag = XMLReadTag(good, "test");
  // A copy, not a reference: a reference would follow the molecule's clock, and the comparison at
  // the end would hold whatever happened.
  const RefinableObjClock bonds = m.GetBondListClock();
  bond.XMLInput(good, goodTag);
  EXPECT_EQ(&bond.GetAtom1(), &b);
  EXPECT_EQ(&bond.GetAtom2(), &a);
  EXPECT_EQ(bond.GetIdealLength(), 2.f);
  EXPECT_TRUE(bond.IsFreeTorsion());
  // Stored directly, without the tick of SetFreeTorsion.
  EXPECT_EQ(m.GetBondListClock().GetTick(), bonds.GetTick());
}

// The readers that take an element from its tag alone pass over the rest of
// it themselves (content only a damaged file holds), so their callers read
// on from the next element.
TEST_F(MoleculeXML, TagOnlyReadersPassOverTheirElement) {
  Quiet quiet;
  Molecule& m = MoleculeTest::BranchedChain(world, "M");
  const std::vector<MolAtom*>& atoms = m.GetAtomList();
  // Added here so that there is a dihedral angle to read into. It uses atom 5, so the chain must
  // have at least six atoms.
  MolDihedralAngle& dihedral = m.AddDihedralAngle(*atoms[0], *atoms[1], *atoms[2], *atoms[5], Rad(60), 0.01f, 0.05f,
                                                  false);
  Quaternion orientation;
  RefObjOpt& option = m.GetOption(1);
  // Each element is given as an open start tag only; the loop adds the content and the matching
  // end tag.
  const struct {
    std::string element;
    std::function<void(std::istream&, const XMLZynTag&)> read;
  } cases[] = {
      {"<Quaternion Q0=\"1\" Q1=\"0\" Q2=\"0\" Q3=\"0\">",
       [&](std::istream& is, const XMLZynTag& tag) { orientation.XMLInput(is, tag); }},
      {"<Atom Name=\"A0\" x=\"0.5\">", [&](std::istream& is, const XMLZynTag& tag) { atoms[0]->XMLInput(is, tag); }},
      {"<Bond Atom1=\"A0\" Atom2=\"A1\">",
       [&](std::istream& is, const XMLZynTag& tag) { m.GetBondList()[0]->XMLInput(is, tag); }},
      {"<BondAngle Atom1=\"A0\" Atom2=\"A1\" Atom3=\"A2\">",
       [&](std::istream& is, const XMLZynTag& tag) { m.GetBondAngleList()[0]->XMLInput(is, tag); }},
      {"<DihedralAngle Atom1=\"A0\" Atom2=\"A1\" Atom3=\"A2\" Atom4=\"A5\">",
       [&](std::istream& is, const XMLZynTag& tag) { dihedral.XMLInput(is, tag); }},
      {"<Option Name=\"x\" Choice=\"1\">", [&](std::istream& is, const XMLZynTag& tag) { option.XMLInput(is, tag); }},
  };
  for (const auto& c : cases) {
    // The name lies between the "<" and the first space: for "<Bond Atom1=..." the space is at
    // position 5, which leaves the four letters "Bond".
    const std::string name = c.element.substr(1, c.element.find(' ') - 1);
    std::istringstream is(c.element + "text<Inner>1</Inner></" + name + "><Next/>");
    const XMLZynTag tag = XMLReadTag(is, "test");
    c.read(is, tag);
    // A reader that stopped right after the start tag would leave Inner as the next tag, and one
    // that went too far would have swallowed Next.
    EXPECT_EQ("Next", XMLReadTag(is, "test").GetName()) << c.element;
  }
  EXPECT_EQ(0.5f, atoms[0]->GetX());
  // Passing over the content must not lose the attributes. The option takes its choice although
  // the element is named x, so matching the name is not done by the option's own reader.
  EXPECT_EQ(1, option.GetChoice());
}

// Each of these characters could end an attribute or a tag early if written as it is. The bond is
// part of the test because it finds its atoms by name, which works only if names in restraints are
// treated like those of the atoms.
TEST_F(MoleculeXML, SpecialCharactersInNamesSurvive) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("A&B \"quoted\" <m>");
  m.AddAtom(0, 0, 0, world.carbon, "C<1>", false);
  m.AddAtom(1, 0, 0, world.carbon, "O&2", false);
  m.AddBond(m.GetAtom(0), m.GetAtom(1), 1, 0.01f, 0.05f, 1, false);
  const std::string text = XMLText(m);
  Molecule& read = world.NewMolecule("");
  ReadInto(read, text);
  EXPECT_EQ(read.GetName(), "A&B \"quoted\" <m>");
  EXPECT_EQ(read.GetBondList()[0]->GetName(), "C<1>-O&2");
  EXPECT_EQ(XMLText(read), text);
}

} // namespace
