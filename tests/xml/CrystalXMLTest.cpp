/*
 * Checks that crystals survive the trip to XML text and back. Small cases parse one element with
 * ReadCrystal or write one with WriteCrystal, while whole-file cases go through
 * XMLTest::SaveToString and LoadFromString, which work on global lists such as gCrystalList. Names
 * in the text are turned into pointers while it is being read, so element order matters, and many
 * checks compare addresses rather than names. A scattering power name that cannot be resolved
 * throws MarvaneException, whereas unknown parameters and elements are passed over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "XMLTestSupport.h"
#include "molecule/Molecule.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using XMLTest::Quiet;

namespace {

using XMLTest::kRight;
using XMLTest::Rad;

// Reads one crystal element from text into a new crystal (owned by the caller).
Crystal* ReadCrystal(const std::string& text) {
  std::istringstream is(text);
  // Building the tag consumes the start tag with its attributes, leaving the stream at the first
  // child, where XMLInput carries on.
  XMLZynTag tag(is);
  auto* crystal = new Crystal();
  crystal->XMLInput(is, tag);
  return crystal;
}

std::string WriteCrystal(const Crystal& crystal, int level) {
  std::ostringstream os;
  crystal.XMLOutput(os, level);
  return os.str();
}

const std::string kLattice567 =
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"a\">5</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\">6</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"c\">7</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"alpha\">90</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"beta\">90</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"gamma\">90</Par>\n";
// The choice number has no common meaning across options: 0 is yes for the first and 1 is yes for
// the second. A blank line follows each option.
const std::string kDefaultOptions =
    "    <Option Name=\"Constrain Lattice to SpaceGroup Symmetry\" Choice=\"0\" ChoiceName=\"Yes (Default)\"/>\n\n"
    "    <Option Name=\"Use Dynamical Occupancy Correction\" Choice=\"1\" ChoiceName=\"Yes\"/>\n\n"
    "    <Option Name=\"Display Enantiomer\" Choice=\"0\" ChoiceName=\"No\"/>\n\n";

// The tests count entries of global lists from zero, so each one needs to start with nothing left
// over from the test before it.
class CrystalXML : public XMLTest::EmptyEnvironment {};

} // namespace

// Pins the file format character by character: lattice, options, scattering powers, scatterers,
// then anti-bump data. Powers have to come before atoms because an atom's ScattPow is looked up
// among the powers already read.
TEST_F(CrystalXML, WriterExactText) {
  Quiet quiet;
  auto* crystal = new Crystal(5, 6, 7, "P1");
  crystal->SetName("C1");
  auto* oxygen = new ScatteringPowerAtom("O", "O", 1.5f);
  crystal->AddScatteringPower(oxygen);
  crystal->AddScatterer(new Atom(0.25f, 0.5f, 0.125f, "O1", oxygen, 0.5f));
  crystal->AddBumpMergeDistance(*oxygen, *oxygen, 1.5f);
  crystal->SetAntiBumpScale(1.0f / 3);
  const std::string expected =
      "  <Crystal Name=\"C1\" SpaceGroup=\"P1\">\n" + kLattice567 + kDefaultOptions +
      "    <ScatteringPowerAtom Name=\"O\" Symbol=\"O\">\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">1.5</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"ML Error\">0</Par>\n"
      "      <RGBColour>1 0 0</RGBColour>\n"
      "    </ScatteringPowerAtom>\n"
      "\n"
      "    <Atom Name=\"O1\" ScattPow=\"O\">\n"
      "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.25</Par>\n"
      "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"y\">0.5</Par>\n"
      "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"z\">0.125</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.01\" Max=\"1\" Name=\"Occup\">0.5</Par>\n"
      "    </Atom>\n"
      "\n"
      "    <AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O\" AllowMerge=\"1\">1.5</AntiBumpDistance>\n"
      "    <AntiBumpScale>0.333333</AntiBumpScale>\n"
      "  </Crystal>\n";
  // A stream left in fixed notation by a report does not change the element.
  std::ostringstream os;
  // Taken over by the writer, these settings would turn 1.5 into 1.50 and 0.333333 into 0.33, so
  // it has to use its own format.
  os << std::fixed;
  os.precision(2);
  crystal->XMLOutput(os, 1);
  EXPECT_EQ(expected, os.str());
  // The caller's notation must be back in place once the element is written.
  EXPECT_TRUE(os.flags() & std::ios::fixed);
}

TEST_F(CrystalXML, EmptyCrystalWritesItsTwoEmptyLinesAndNoAntiBumpChildren) {
  Quiet quiet;
  auto* crystal = new Crystal(5, 6, 7, "P1");
  crystal->SetName("Empty");
  crystal->SetAntiBumpScale(2.5f);  // not written without pairs
  // The two empty lines are the ones that follow the scattering powers and the scatterers; they
  // are written even when those groups are empty.
  EXPECT_EQ("  <Crystal Name=\"Empty\" SpaceGroup=\"P1\">\n" + kLattice567 + kDefaultOptions + "\n\n  </Crystal>\n",
            WriteCrystal(*crystal, 1));
}

// Saves, deletes everything, loads and saves again. Equal texts alone would not reveal data that
// both saves leave out, so the loaded objects are also checked against the known values of the
// sample.
TEST_F(CrystalXML, SaveReloadSaveGivesTheSameFile) {
  XMLTest::BuildSampleCrystal();
  auto* optimizer = new MonteCarloObj(std::string("Search"));
  optimizer->AddRefinedObject(gCrystalList.Get(0));
  const std::string first = XMLTest::SaveToString();
  XMLTest::DeleteAllObjects();
  {
    Quiet quiet;
    XMLTest::LoadFromString(first);
  }
  ASSERT_EQ(1, gCrystalList.GetCount());
  const Crystal& crystal = gCrystalList.Get(0);
  EXPECT_EQ("Sample & <\"one\">", crystal.GetName());
  EXPECT_EQ("P 1 21/c 1", crystal.GetSpaceGroup().GetSymbol());
  EXPECT_NEAR(7.25f, crystal.GetPar("a")->GetValue(), 1e-5f);
  EXPECT_NEAR(6.5f, crystal.GetPar("a")->GetMin(), 1e-5f);
  EXPECT_NEAR(Rad(101.5), crystal.GetPar("beta")->GetValue(), 1e-5f);
  EXPECT_FALSE(crystal.GetPar("beta")->IsFixed());
  EXPECT_FALSE(crystal.IsUsingDynamicalOccupancyCorrection());
  EXPECT_TRUE(crystal.IsDisplayingEnantiomer());
  // Powers with their data and colours, in order.
  const auto& powers = crystal.GetScatteringPowerRegistry();
  ASSERT_EQ(3, powers.GetCount());
  // A dynamic_cast to a reference throws on the wrong type, so this also proves that the concrete
  // class was restored.
  const auto& ball = dynamic_cast<const ScatteringPowerSphere&>(powers.Get(2));
  EXPECT_EQ("C60 ball", ball.GetName());
  EXPECT_FLOAT_EQ(3.75f, ball.GetRadius());
  EXPECT_FLOAT_EQ(2.f, ball.GetBiso());
  const auto& iron = dynamic_cast<const ScatteringPowerAtom&>(powers.Get(1));
  EXPECT_EQ("Fe 1", iron.GetName());
  EXPECT_EQ("Fe3+", iron.GetSymbol());
  EXPECT_EQ(26, iron.GetAtomicNumber());
  EXPECT_FLOAT_EQ(0.5f, iron.GetBiso());
  EXPECT_FALSE(iron.GetPar("ML Error")->IsFixed());
  EXPECT_FLOAT_EQ(0.25f, iron.GetColourRGB()[0]);
  // One third returns as 0.333333, which is off by 3e-7 and too far for EXPECT_FLOAT_EQ.
  EXPECT_NEAR(1.0f / 3, iron.GetColourRGB()[2], 1e-6f);
  // Atoms bound to the new powers, with their parameter settings.
  ASSERT_EQ(6, crystal.GetScattererCount());
  const auto& zmatrix = dynamic_cast<const ZScatterer&>(crystal.GetScatterer(5));
  EXPECT_EQ("Z 1", zmatrix.GetName());
  ASSERT_EQ(5, zmatrix.GetAtomCount());
  EXPECT_EQ(1, zmatrix.GetDummyCount());
  EXPECT_EQ(1, zmatrix.GetPivotAtom());
  EXPECT_NEAR(Rad(300), zmatrix.GetPsi(), 1e-5f);
  EXPECT_EQ(2, zmatrix.GetRowAngleAtom(3));
  EXPECT_EQ(1, zmatrix.GetRowDihedralAtom(3));
  EXPECT_EQ(2, zmatrix.GetRowDihedralAtom(4));
  EXPECT_NEAR(Rad(260), zmatrix.GetRowDihedral(4), 1e-5f);
  // Comparing addresses shows that the row points at the crystal's own new power and not at a copy
  // with the same data.
  EXPECT_EQ(&powers.Get(1), zmatrix.GetZAtomRegistry().Get(0).GetScatteringPower());
  // A parameter can be looked up by the address of the value it controls; the position pointer
  // further down works the same way, with + 1 stepping from x to y.
  EXPECT_TRUE(zmatrix.GetPar(&zmatrix.GetZAtomRegistry().Get(2).GetBondLength())->IsFixed());
  EXPECT_EQ(&ball, dynamic_cast<const Atom&>(crystal.GetScatterer(3)).GetScatteringPower());
  const auto& molecule = dynamic_cast<const Molecule&>(crystal.GetScatterer(4));
  EXPECT_EQ("Mol 1", molecule.GetName());
  ASSERT_EQ(4u, molecule.GetAtomList().size());
  EXPECT_EQ(&powers.Get(1), molecule.GetAtomList()[1]->GetScatteringPower());
  EXPECT_EQ(1u, molecule.GetBondList().size());
  EXPECT_EQ(1u, molecule.GetBondAngleList().size());
  const auto& o1 = dynamic_cast<const Atom&>(crystal.GetScatterer(0));
  const auto& fe1 = dynamic_cast<const Atom&>(crystal.GetScatterer(2));
  EXPECT_EQ("O1", o1.GetName());
  EXPECT_EQ(&powers.Get(0), o1.GetScatteringPower());
  EXPECT_EQ(&powers.Get(1), fe1.GetScatteringPower());
  EXPECT_FLOAT_EQ(0.375f, o1.GetZ());
  EXPECT_FLOAT_EQ(0.75f, o1.GetOccupancy());
  EXPECT_TRUE(o1.GetPar(o1.GetPositionPointer())->IsFixed());
  EXPECT_TRUE(o1.GetPar(o1.GetPositionPointer() + 1)->IsLimited());
  EXPECT_NEAR(1.0f / 3, fe1.GetX(), 1e-6f);
  // Anti-bump pairs in order, with their flags and distances.
  const auto& pairs = crystal.GetBumpMergeList();
  ASSERT_EQ(4u, pairs.size());
  EXPECT_EQ(&ball, pairs[3].first.first);
  EXPECT_EQ(&powers.Get(0), pairs[0].first.first);
  EXPECT_EQ(&powers.Get(1), pairs[0].first.second);
  EXPECT_FALSE(pairs[0].second.mCanOverlap);
  // Distances are kept squared: 1.8 is held as 3.24.
  EXPECT_NEAR(1.8f * 1.8f, pairs[0].second.mDist2, 1e-4f);
  EXPECT_FALSE(pairs[1].second.mCanOverlap);
  EXPECT_TRUE(pairs[2].second.mCanOverlap);
  EXPECT_FLOAT_EQ(0.4f, crystal.GetAntiBumpScale());
  // The optimiser refines the reloaded crystal.
  ASSERT_EQ(1, gOptimizationObjList.GetCount());
  ASSERT_EQ(1, gOptimizationObjList.Get(0).GetRefinedObjects().GetCount());
  EXPECT_EQ(&crystal, &gOptimizationObjList.Get(0).GetRefinedObjects().Get(0));

  const std::string second = XMLTest::SaveToString();
  // The root element carries a date, which may differ between the two texts.
  EXPECT_EQ(XMLTest::WithoutDate(first), XMLTest::WithoutDate(second));
  // Ampersand, less-than and the double quote are escaped in the attribute; greater-than stays as
  // it is.
  EXPECT_NE(std::string::npos, first.find("Name=\"Sample &amp; &lt;&quot;one&quot;>\""));
}

// Loading adds to the global list instead of replacing its content, so two crystals may share a
// name and a search by name has to choose one.
TEST_F(CrystalXML, LoadingTwiceDoublesTheCrystalsAndTheLaterNamesakeWins) {
  XMLTest::BuildSampleCrystal();
  const std::string file = XMLTest::SaveToString();
  XMLTest::DeleteAllObjects();
  Quiet quiet;
  XMLTest::LoadFromString(file);
  XMLTest::LoadFromString(file);
  ASSERT_EQ(2, gCrystalList.GetCount());
  EXPECT_EQ(&gCrystalList.Get(1), &gCrystalList.Get(std::string("Sample & <\"one\">")));
  // The optimiser of a third file, naming the crystal, takes the newest one.
  const std::string optimizer =
      "<Marvane Date=\"x\">\n  <GlobalOptimObj Name=\"Opt\">\n"
      "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"Sample &amp; &lt;&quot;one&quot;>\"/>\n"
      "  </GlobalOptimObj>\n</Marvane>";
  // This text holds no crystal, so its reference can only be met from the objects of the earlier
  // loads.
  XMLTest::LoadFromString(optimizer);
  ASSERT_EQ(1, gOptimizationObjList.GetCount());
  EXPECT_EQ(&gCrystalList.Get(1), &gOptimizationObjList.Get(0).GetRefinedObjects().Get(0));
}

// A name is resolved once, when the element using it is read. A1 keeps the oxygen power although a
// second X follows, while A2 and the pair get the iron one.
TEST_F(CrystalXML, PowerNamesResolveToTheLatestPowerReadSoFar) {
  Quiet quiet;
  std::unique_ptr<Crystal> crystal(ReadCrystal(
      "<Crystal Name=\"K\" SpaceGroup=\"P1\">"
      "<ScatteringPowerAtom Name=\"X\" Symbol=\"O\"><Par Name=\"Biso\">1</Par></ScatteringPowerAtom>"
      "<Atom Name=\"A1\" ScattPow=\"X\"/>"
      "<ScatteringPowerAtom Name=\"X\" Symbol=\"Fe\"><Par Name=\"Biso\">2</Par></ScatteringPowerAtom>"
      "<Atom Name=\"A2\" ScattPow=\"X\"/>"
      "<AntiBumpDistance ScattPow1=\"X\" ScattPow2=\"X\">2</AntiBumpDistance>"
      "</Crystal>"));
  const auto& powers = crystal->GetScatteringPowerRegistry();
  ASSERT_EQ(2, powers.GetCount());
  EXPECT_EQ(&powers.Get(0), dynamic_cast<const Atom&>(crystal->GetScatterer(0)).GetScatteringPower());
  EXPECT_EQ(&powers.Get(1), dynamic_cast<const Atom&>(crystal->GetScatterer(1)).GetScatteringPower());
  EXPECT_FLOAT_EQ(2.f, powers.Get(1).GetBiso());
  EXPECT_EQ(&powers.Get(1), crystal->GetBumpMergeList().at(0).first.first);
}

// A missing ScattPow counts as an empty name, and either side of a pair can be at fault. An option
// fails on an unknown name, on choice 2, and on a choice that is not a number. In the first case
// atom A resolves, so the message has to name B, the element that failed.
TEST_F(CrystalXML, MissingNamesEndTheLoadNamingThem) {
  struct Case {
    const char* children;
    const char* message;
  };
  const Case cases[] = {
      {"<Atom Name=\"A\" ScattPow=\"O\"/><Atom Name=\"B\" ScattPow=\"Zz\"/>",
       "<Atom B> names scattering power 'Zz', which crystal 'K' does not hold at that point (file test input)"},
      {"<Atom Name=\"B\"/>", "<Atom B> names scattering power '', which crystal 'K'"},
      {"<AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"Q\">1</AntiBumpDistance>",
       "<AntiBumpDistance> names scattering power 'Q'"},
      {"<AntiBumpDistance ScattPow1=\"Q\" ScattPow2=\"O\">1</AntiBumpDistance>",
       "<AntiBumpDistance> names scattering power 'Q'"},
      {"<Option Name=\"No Such Option\" Choice=\"0\"/>",
       "<Option> names option 'No Such Option', which crystal 'K' does not have (file test input)"},
      {"<Option Name=\"Display Enantiomer\" Choice=\"2\"/>", "Display Enantiomer"},
      {"<Option Name=\"Display Enantiomer\" Choice=\"one\"/>", "Display Enantiomer"},
  };
  for (const Case& c : cases) {
    Quiet quiet;
    const std::string text = std::string("<Marvane><Crystal Name=\"K\" SpaceGroup=\"P1\">") +
                             "<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>" + c.children +
                             "</Crystal></Marvane>";
    try {
      XMLTest::LoadFromString(text);
      ADD_FAILURE() << "no exception for " << c.children;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << e.Message();
    }
    // The failed load takes its crystal away again.
    EXPECT_EQ(0, gCrystalList.GetCount()) << c.children;
    XMLTest::DeleteAllObjects();
  }
}

// An unknown parameter is reported on the output and its value dropped; an unknown element is
// skipped with its nested content. The valid parameter comes last to show that the stream is still
// in step after both.
TEST_F(CrystalXML, UnknownParametersAndElementsArePassedOver) {
  Quiet quiet;
  std::unique_ptr<Crystal> crystal(ReadCrystal(
      "<Crystal Name=\"K\" SpaceGroup=\"P1\">\n"
      "<Par Refined=\"1\" Name=\"delta\">3</Par>\n"
      "<Unknown Attr=\"1\"><Nested/>text</Unknown>\n"
      "<Par Refined=\"1\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\">12.5</Par>\n"
      "</Crystal>"));
  EXPECT_NE(std::string::npos, quiet.Output().find("RefinableObj::GetPar(name):Cannot find parameter :delta"));
  EXPECT_FLOAT_EQ(12.5f, crystal->GetPar("b")->GetValue());
  EXPECT_FALSE(crystal->GetPar("b")->IsFixed());
}

// Lengths 1, 2, 3 and three right angles, in radians, are what remains when the text gives no
// lattice; reading the space group changes none of them.
TEST_F(CrystalXML, SpaceGroupWithoutParametersGivesTheStartingCell) {
  Quiet quiet;
  std::unique_ptr<Crystal> crystal(ReadCrystal("<Crystal Name=\"K\" SpaceGroup=\"P -1\"></Crystal>"));
  EXPECT_EQ("K", crystal->GetName());
  EXPECT_EQ("P -1", crystal->GetSpaceGroup().GetSymbol());
  const float expected[6] = {1, 2, 3, kRight, kRight, kRight};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(expected[i], crystal->LatticePar(i)) << i;
}

TEST_F(CrystalXML, UnknownSpaceGroupSymbolIsALoadError) {
  Quiet quiet;
  try {
    XMLTest::LoadFromString("<Marvane><Crystal Name=\"K\" SpaceGroup=\"Q 9 9 9\"></Crystal></Marvane>");
    // FAIL returns from the test rather than throwing, so the catch below cannot swallow it.
    FAIL() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("\"Q 9 9 9\"")) << e.Message();
  }
}

// Without AllowMerge, a pair of one power with itself may merge and a pair of two powers may not.
// An explicit flag wins in both directions, even when it stands before the names that decide the
// default.
TEST_F(CrystalXML, AllowMergeFlagAndDefaults) {
  struct Case {
    const char* attributes;
    bool canOverlap;
  };
  const Case cases[] = {
      {"ScattPow1=\"A\" ScattPow2=\"A\"", true},
      {"ScattPow1=\"A\" ScattPow2=\"B\"", false},
      {"ScattPow1=\"A\" ScattPow2=\"A\" AllowMerge=\"0\"", false},
      {"AllowMerge=\"1\" ScattPow1=\"A\" ScattPow2=\"B\"", true},
  };
  for (const Case& c : cases) {
    Quiet quiet;
    std::unique_ptr<Crystal> crystal(ReadCrystal(
        std::string("<Crystal SpaceGroup=\"P1\">"
                    "<ScatteringPowerAtom Name=\"A\" Symbol=\"C\"></ScatteringPowerAtom>"
                    "<ScatteringPowerAtom Name=\"B\" Symbol=\"N\"></ScatteringPowerAtom>"
                    "<AntiBumpDistance ") +
        c.attributes + ">1.5</AntiBumpDistance></Crystal>"));
    ASSERT_EQ(1u, crystal->GetBumpMergeList().size()) << c.attributes;
    EXPECT_EQ(c.canOverlap, crystal->GetBumpMergeList()[0].second.mCanOverlap) << c.attributes;
    EXPECT_FLOAT_EQ(2.25f, crystal->GetBumpMergeList()[0].second.mDist2);
  }
}

// The writer omits the scale when there are no pairs, but the reader takes it anyway, and blanks
// around the number do no harm. A crystal element without attributes is accepted too.
TEST_F(CrystalXML, AntiBumpScaleIsReadWithoutPairs) {
  Quiet quiet;
  std::unique_ptr<Crystal> crystal(ReadCrystal("<Crystal><AntiBumpScale> 0.125 </AntiBumpScale></Crystal>"));
  EXPECT_FLOAT_EQ(0.125f, crystal->GetAntiBumpScale());
  EXPECT_TRUE(crystal->GetBumpMergeList().empty());
}

// XMLInput on a filled crystal starts over and does not add to what is there. Pairs refer to
// powers by address, so a pair that stayed behind would point to a removed power.
TEST_F(CrystalXML, ReadingAgainReplacesPowersScatterersAndPairs) {
  Crystal* crystal = XMLTest::BuildSampleCrystal();
  Quiet quiet;
  std::istringstream is(
      "<Crystal Name=\"Again\" SpaceGroup=\"P1\">"
      "<ScatteringPowerAtom Name=\"C\" Symbol=\"C\"></ScatteringPowerAtom>"
      "<Atom Name=\"C1\" ScattPow=\"C\"></Atom></Crystal>");
  XMLZynTag tag(is);
  // Counted before the read, as only the difference matters: three powers leave and one arrives,
  // hence 2 fewer.
  const long powersBefore = gGlobalScatteringPowerRegistry.GetCount();
  crystal->XMLInput(is, tag);
  EXPECT_EQ("Again", crystal->GetName());
  ASSERT_EQ(1, crystal->GetScatteringPowerRegistry().GetCount());
  EXPECT_EQ("C", crystal->GetScatteringPowerRegistry().Get(0).GetName());
  ASSERT_EQ(1, crystal->GetScattererCount());
  EXPECT_EQ("C1", crystal->GetScatterer(0).GetName());
  EXPECT_TRUE(crystal->GetBumpMergeList().empty());
  EXPECT_EQ(0.f, crystal->ComputeBumpMergeCost());
  EXPECT_EQ(powersBefore - 2, gGlobalScatteringPowerRegistry.GetCount());  // the three old ones are gone
}

// Values in the element replace the defaults one by one. A Biso of 7.5 lies above 5, the upper
// limit WriterExactText shows for a new power, and fits only the range 0 to 9 given here. The
// unknown attribute and parameter must not keep the colour after them from being read.
TEST_F(CrystalXML, PowerElementReadsColourAndParametersOverTheDefaults) {
  Quiet quiet;
  std::unique_ptr<Crystal> crystal(ReadCrystal(
      "<Crystal SpaceGroup=\"P1\">"
      "<ScatteringPowerAtom Name=\"S1\" Symbol=\"S\" Extra=\"ignored\">\n"
      "  <Par Refined=\"1\" Limited=\"1\" Min=\"0\" Max=\"9\" Name=\"Biso\">7.5</Par>\n"
      "  <Par Refined=\"1\" Name=\"ML Error\">0.25</Par>\n"
      "  <Par Refined=\"1\" Name=\"Other\">4</Par>\n"
      "  <RGBColour>0.1 0.2 0.3</RGBColour>\n"
      "</ScatteringPowerAtom></Crystal>"));
  const auto& power = dynamic_cast<const ScatteringPowerAtom&>(crystal->GetScatteringPowerRegistry().Get(0));
  EXPECT_EQ(16, power.GetAtomicNumber());
  EXPECT_FLOAT_EQ(7.5f, power.GetBiso());
  EXPECT_FALSE(power.GetPar(std::string("Biso"))->IsFixed());
  EXPECT_FLOAT_EQ(0.25f, power.GetMLError());
  EXPECT_FLOAT_EQ(0.2f, power.GetColourRGB()[1]);
  // Without a colour the element's default stands (sulfur is yellow).
  std::unique_ptr<Crystal> plain(ReadCrystal(
      "<Crystal SpaceGroup=\"P1\"><ScatteringPowerAtom Name=\"S1\" Symbol=\"S\"></ScatteringPowerAtom></Crystal>"));
  const float* yellow = plain->GetScatteringPowerRegistry().Get(0).GetColourRGB();
  EXPECT_FLOAT_EQ(1.f, yellow[0]);
  EXPECT_FLOAT_EQ(1.f, yellow[1]);
  EXPECT_FLOAT_EQ(0.f, yellow[2]);
}

TEST_F(CrystalXML, UnknownElementSymbolIsALoadError) {
  Quiet quiet;
  try {
    XMLTest::LoadFromString(
        "<Marvane><Crystal SpaceGroup=\"P1\"><ScatteringPowerAtom Name=\"U\" Symbol=\"Qq\"></ScatteringPowerAtom>"
        "</Crystal></Marvane>");
    FAIL() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("Qq")) << e.Message();
  }
  // The error strikes while the crystal is half read; neither the crystal nor a power may stay
  // registered.
  EXPECT_EQ(0, gCrystalList.GetCount());
  EXPECT_EQ(0, gGlobalScatteringPowerRegistry.GetCount());
}

// An atom made without arguments has no scattering power to name in ScattPow, so the writer leaves
// it out and a saved file does not bring it back.
TEST_F(CrystalXML, DummyAtomsAreNotWritten) {
  Quiet quiet;
  auto* crystal = new Crystal(5, 6, 7, "P1");
  auto* dummy = new Atom();
  dummy->SetName("D");
  crystal->AddScatterer(dummy);
  EXPECT_EQ(std::string::npos, WriteCrystal(*crystal, 1).find("<Atom"));
}

TEST_F(CrystalXML, OptionsAreAppliedAndFreeTheLatticeParameters) {
  Quiet quiet;
  std::unique_ptr<Crystal> crystal(ReadCrystal(
      "<Crystal SpaceGroup=\"P 4/m m m\">"
      "<Option Name=\"Constrain Lattice to SpaceGroup Symmetry\" Choice=\"1\" ChoiceName=\"Yes (Default)\"/>"
      "</Crystal>"));
  // The number decides: choice 1 is applied although the text beside it is the name of choice 0.
  EXPECT_EQ(1, crystal->GetOption(0).GetChoice());
  // Without the constraint every lattice parameter of the tetragonal cell is used.
  EXPECT_TRUE(crystal->GetPar("b")->IsUsed());
  EXPECT_TRUE(crystal->GetPar("gamma")->IsUsed());
  std::unique_ptr<Crystal> constrained(ReadCrystal("<Crystal SpaceGroup=\"P 4/m m m\"></Crystal>"));
  // In a tetragonal cell b equals a, so under the constraint b is no parameter of its own.
  EXPECT_FALSE(constrained->GetPar("b")->IsUsed());
}
