/*
 * Writes Z-matrix scatterers with XMLOutput, reads them with XMLInput and compares rows,
 * references, parameters and text. The fixture supplies a crystal that already holds the
 * scattering powers, since rows name their power and the reader looks it up there. Rows also name
 * each other, so their order in the text decides which index a reference gets. Reading takes two
 * steps on one stream: the start tag is parsed first, then handed to XMLInput, which continues
 * behind it. Faulty text ends in an exception, with the rows read so far still in the scatterer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "XMLTestSupport.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using XMLTest::Quiet;
using XMLTest::Rad;

namespace {

// A P1 crystal with the powers "C" and "O".
class ZScattererXML : public XMLTest::EmptyEnvironment {
protected:
  void SetUp() override {
    // The base class clears the environment, so this has to come before the crystal is made.
    XMLTest::EmptyEnvironment::SetUp();
    Quiet quiet;
    mCrystal = new Crystal(8, 9, 10, "P1");
    mCarbon = new ScatteringPowerAtom("C", "C", 1.0f);
    mOxygen = new ScatteringPowerAtom("O", "O", 1.5f);
    mCrystal->AddScatteringPower(mCarbon);
    mCrystal->AddScatteringPower(mOxygen);
  }

  // A scatterer built for the crystal, as the crystal's reader builds it,
  // that has read text (its start tag first).
  std::unique_ptr<ZScatterer> Read(const std::string& text) {
    Quiet quiet;
    std::istringstream is(text);
    XMLZynTag tag(is);
    // The empty name and zero values are there to be overwritten: whatever a test finds afterwards
    // was read from the text or is a default.
    auto scatterer = std::make_unique<ZScatterer>(std::string(), mCrystal, 0, 0, 0, 0, 0, 0);
    scatterer->XMLInput(is, tag);
    return scatterer;
  }
  // Reads text and returns the message of the exception it must throw.
  std::string ReadError(const std::string& text, std::unique_ptr<ZScatterer>& scatterer) {
    Quiet quiet;
    std::istringstream is(text);
    XMLZynTag tag(is);
    // Assigned before the try, so that after an exception the caller still holds the partly read
    // scatterer and can count its rows.
    scatterer = std::make_unique<ZScatterer>(std::string(), mCrystal, 0, 0, 0, 0, 0, 0);
    try {
      scatterer->XMLInput(is, tag);
    } catch (const MarvaneException& e) {
      return e.Message();
    }
    // Contains none of the expected message pieces, so a read that wrongly succeeds fails the
    // caller's search.
    return "no exception";
  }
  // The level sets the indentation, two blanks for each step: level 1 puts the scatterer at two
  // blanks, its rows at four and their parameters at six.
  static std::string Write(const ZScatterer& scatterer, int level) {
    std::ostringstream os;
    scatterer.XMLOutput(os, level);
    return os.str();
  }

  // The fixture does not delete these; clearing up is left to the inherited TearDown. Scatterers
  // local to a test body are destroyed before that runs, while the crystal they were built with
  // still exists.
  Crystal* mCrystal = nullptr;
  ScatteringPowerAtom* mCarbon = nullptr;
  ScatteringPowerAtom* mOxygen = nullptr;
};

// The parameters that follow BondLength in both rows of the exact-text test. The indentation is
// fixed at six blanks, so it fits output at level 1 only.
const std::string kRowPars =
    "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Angle\">0</Par>\n"
    "      <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"DihedAng\">0</Par>\n"
    "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Occup\">1</Par>\n";

} // namespace

TEST_F(ZScattererXML, WriterExactText) {
  Quiet quiet;
  // Angles go in as radians and are written in degrees, so Rad(30) appears as 30.
  ZScatterer scatterer("Z", mCrystal, 0.25f, 0.5f, 0.75f, Rad(30), 0, 0);
  scatterer.AddAtom("C0", mCarbon, 0, 0, 0, 0, 0, 0);
  // A null power makes a dummy row, written without a ScattPow attribute. The lower limit of the
  // bond length depends on the length given: row 0 with length 0 gets Min 0, this row with 1.5
  // gets Min 1.
  scatterer.AddAtom("D1", nullptr, 0, 1.5f, 0, 0, 0, 0);
  const std::string expected =
      "  <ZScatterer Name=\"Z\">\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.25</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"y\">0.5</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"z\">0.75</Par>\n"
      "    <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Occup\">1</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Phi\">30</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Chi\">0</Par>\n"
      "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Psi\">0</Par>\n"
      "    <ZAtom Name=\"C0\" ScattPow=\"C\" BondAtom=\"C0\" AngleAtom=\"C0\" DihedAtom=\"C0\">\n"
      "      <Par Refined=\"1\" Limited=\"1\" Min=\"0\" Max=\"5\" Name=\"BondLength\">0</Par>\n" +
      kRowPars +
      "    </ZAtom>\n"
      "    <ZAtom Name=\"D1\" BondAtom=\"C0\" AngleAtom=\"C0\" DihedAtom=\"C0\">\n"
      "      <Par Refined=\"1\" Limited=\"1\" Min=\"1\" Max=\"5\" Name=\"BondLength\">1.5</Par>\n" +
      kRowPars +
      "    </ZAtom>\n"
      "    <PivotAtom Name=\"C0\"/>\n"
      "  </ZScatterer>\n";
  EXPECT_EQ(expected, Write(scatterer, 1));
}

TEST_F(ZScattererXML, EmptyMatrixHasNoPivotAndReadsBackEmpty) {
  Quiet quiet;
  ZScatterer empty("E", mCrystal, 0.5f, 0, 0, 0, 0, 0);
  // The pivot is saved by row name, and without rows there is no name to write; the index then
  // stays 0 on reading.
  const std::string text = Write(empty, 0);
  EXPECT_EQ(std::string::npos, text.find("PivotAtom"));
  const auto back = Read(text);
  EXPECT_EQ("E", back->GetName());
  EXPECT_EQ(0, back->GetAtomCount());
  EXPECT_EQ(0, back->GetPivotAtom());
  EXPECT_FLOAT_EQ(0.5f, back->GetX());
  EXPECT_EQ(text, Write(*back, 0));
}

TEST_F(ZScattererXML, RowsReadBackWithPowersReferencesAndValues) {
  Quiet quiet;
  ZScatterer scatterer("Z", mCrystal, 0.1f, 0.2f, 0.3f, Rad(10), Rad(20), Rad(40));
  // Row 0 has no bond; its unused length is within the parameter's limits,
  // which reading applies.
  scatterer.AddAtom("C0", mCarbon, 0, 1.0f, 0, 0, 0, 0);
  scatterer.AddAtom("X1", nullptr, 0, 1.5f, 0, 0, 0, 0);
  scatterer.AddAtom("O2", mOxygen, 1, 1.25f, 0, Rad(100), 0, 0, 0.5f);
  // Each reference row is followed by its value: bonded to row 2 at 1.4, at 110 degrees with row
  // 1, and with a dihedral of 250 degrees against row 0.
  scatterer.AddAtom("C3", mCarbon, 2, 1.4f, 1, Rad(110), 0, Rad(250));
  scatterer.SetPivotAtom(2);
  const std::string text = Write(scatterer, 0);
  const auto back = Read(text);
  ASSERT_EQ(4, back->GetAtomCount());
  EXPECT_EQ(1, back->GetDummyCount());
  EXPECT_EQ(nullptr, back->GetZAtomRegistry().Get(1).GetScatteringPower());
  EXPECT_EQ(mOxygen, back->GetZAtomRegistry().Get(2).GetScatteringPower());
  // Three of the four rows have a power and count as components. The dummy still takes up row 1,
  // so references to rows 2 and 3 do not shift.
  EXPECT_EQ(3, back->GetComponentCount());
  EXPECT_EQ(2, back->GetPivotAtom());
  EXPECT_EQ(1, back->GetRowBondAtom(2));
  EXPECT_EQ(2, back->GetRowBondAtom(3));
  EXPECT_EQ(1, back->GetRowAngleAtom(3));
  EXPECT_EQ(0, back->GetRowDihedralAtom(3));
  EXPECT_FLOAT_EQ(0.5f, back->GetZAtomRegistry().Get(2).GetOccupancy());
  EXPECT_NEAR(Rad(250), back->GetRowDihedral(3), 1e-5f);
  EXPECT_NEAR(Rad(40), back->GetPsi(), 1e-5f);
  // The row parameters carry the names of the references read.
  const ZAtom& row3 = back->GetZAtomRegistry().Get(3);
  // The numbers are row indices: row 3 has bond atom 2, angle atom 1 and dihedral atom 0, which
  // gives "Dihed3-2-1-0" for the full chain.
  EXPECT_EQ("Length3-2", back->GetPar(&row3.GetBondLength())->GetName());
  EXPECT_EQ("Angle3-2-1", back->GetPar(&row3.GetAngle())->GetName());
  EXPECT_EQ("Dihed3-2-1-0", back->GetPar(&row3.GetDihedralAngle())->GetName());
  EXPECT_EQ("Occupancy3", back->GetPar(&row3.GetOccupancy())->GetName());
  // The same coordinates as the original.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(scatterer.GetAtomOrthX(i), back->GetAtomOrthX(i), 1e-4f) << i;
    EXPECT_NEAR(scatterer.GetAtomOrthZ(i), back->GetAtomOrthZ(i), 1e-4f) << i;
  }
  // Comparing the text also covers the limits and the refined flags, which the checks above leave
  // out.
  EXPECT_EQ(text, Write(*back, 0));
}

TEST_F(ZScattererXML, RowWithoutParametersKeepsThePlaceholderValues) {
  const auto back = Read(
      "<ZScatterer Name=\"Z\">"
      "<ZAtom Name=\"A\" ScattPow=\"C\" BondAtom=\"A\" AngleAtom=\"A\" DihedAtom=\"A\"></ZAtom>"
      "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"A\" AngleAtom=\"A\" DihedAtom=\"A\"></ZAtom>"
      "</ZScatterer>");
  ASSERT_EQ(2, back->GetAtomCount());
  const ZAtom& row = back->GetZAtomRegistry().Get(1);
  // With no Par to read, a row keeps its starting values: length and angle 0, but dihedral and
  // occupancy 1.
  EXPECT_EQ(0.f, row.GetBondLength());
  EXPECT_EQ(0.f, row.GetAngle());
  EXPECT_EQ(1.0f, row.GetDihedralAngle());
  EXPECT_EQ(1.0f, row.GetOccupancy());
  EXPECT_EQ(0, back->GetPivotAtom());
}

TEST_F(ZScattererXML, NamesResolveToTheLatestEarlierRow) {
  // Rows P, A, B, A, D. Row 3 is named A and names A as its bond atom: that
  // is row 1, the latest row before it of that name, not row 3 itself. Row 4
  // names A after row 3 was read: row 3.
  const auto back = Read(
      "<ZScatterer Name=\"Z\">"
      "<ZAtom Name=\"P\" ScattPow=\"C\" BondAtom=\"P\" AngleAtom=\"P\" DihedAtom=\"P\"/>"
      "<ZAtom Name=\"A\" ScattPow=\"C\" BondAtom=\"P\" AngleAtom=\"P\" DihedAtom=\"P\"/>"
      "<ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"A\" AngleAtom=\"P\" DihedAtom=\"P\"/>"
      "<ZAtom Name=\"A\" ScattPow=\"O\" BondAtom=\"A\" AngleAtom=\"B\" DihedAtom=\"P\"/>"
      "<ZAtom Name=\"D\" ScattPow=\"O\" BondAtom=\"A\" AngleAtom=\"B\" DihedAtom=\"P\"/>"
      "<PivotAtom Name=\"A\"/>"
      "</ZScatterer>");
  ASSERT_EQ(5, back->GetAtomCount());
  // When row 2 was read, row 1 was the only A. The A that follows later does not change a
  // reference already resolved.
  EXPECT_EQ(1, back->GetRowBondAtom(2));
  EXPECT_EQ(1, back->GetRowBondAtom(3));
  EXPECT_EQ(2, back->GetRowAngleAtom(3));
  EXPECT_EQ(3, back->GetRowBondAtom(4));
  EXPECT_EQ(0, back->GetRowDihedralAtom(4));
  EXPECT_EQ(3, back->GetPivotAtom());  // the last row of the name among all rows
}

TEST_F(ZScattererXML, FaultsEndTheReadNamingTheCause) {
  struct Case {
    const char* rows;
    const char* message;
    // Rows in the scatterer when reading stopped. A row is appended before its references are
    // resolved, so one with a bad reference counts (2 in the first case), while one with an
    // unknown power does not (1 in the second).
    int rowsLeft;
  };
  const Case cases[] = {
      // A reference to a row that comes later.
      {"<ZAtom Name=\"A\" ScattPow=\"C\"/><ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"L\"/>"
       "<ZAtom Name=\"L\" ScattPow=\"C\" BondAtom=\"A\"/>",
       "<ZAtom B> names row 'L', which is not among the rows read so far", 2},
      // An unknown power stops before the row is appended.
      {"<ZAtom Name=\"A\" ScattPow=\"C\"/><ZAtom Name=\"B\" ScattPow=\"Zz\" BondAtom=\"A\"/>",
       "<ZAtom B> names scattering power 'Zz', which crystal", 1},
      // Bond and angle atom the same row.
      {"<ZAtom Name=\"A\" ScattPow=\"C\"/><ZAtom Name=\"B\" ScattPow=\"C\" BondAtom=\"A\"/>"
       "<ZAtom Name=\"C\" ScattPow=\"C\" BondAtom=\"A\" AngleAtom=\"A\"/>",
       "are the same row", 3},
      {"<PivotAtom Name=\"Nobody\"/>", "<PivotAtom> names row 'Nobody', which is not a row of <ZScatterer Z>", 0},
      {"<ZAtom Name=\"A\" ScattPow=\"C\"><Par Name=\"BondLength\">1.5", "unexpected end of file", 1},
      {"<ZAtom Name=\"A\" ScattPow=\"C\"><Par Name=\"Angle\">wide</Par></ZAtom>", "wide", 1},
      {"<Par Name=\"Phi\">30</Par>", "<ZScatterer>", 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZScatterer> scatterer;
    // No closing tag is added, so the last case, whose Par is valid, runs into the end of the
    // input inside the scatterer.
    const std::string message = ReadError(std::string("<ZScatterer Name=\"Z\">") + c.rows, scatterer);
    EXPECT_NE(std::string::npos, message.find(c.message)) << c.rows << ": " << message;
    EXPECT_EQ(c.rowsLeft, scatterer->GetAtomCount()) << c.rows;
  }
}

TEST_F(ZScattererXML, UnknownParametersAndElementsArePassedOver) {
  const auto back = Read(
      "<ZScatterer Name=\"Z\"><Par Name=\"Omega\">5</Par><Other><Par Name=\"x\">0.5</Par></Other>"
      "<ZAtom Name=\"A\" ScattPow=\"C\" Colour=\"red\"><Par Name=\"Length\">3</Par><Note/></ZAtom>"
      "</ZScatterer>");
  // An unknown element is passed over whole, the "Par" inside it too.
  EXPECT_FLOAT_EQ(0.f, back->GetX());
  ASSERT_EQ(1, back->GetAtomCount());
  // The row's parameter is called "BondLength", so the 3 given under "Length" is ignored and the
  // starting value 0 stays.
  EXPECT_EQ(0.f, back->GetZAtomRegistry().Get(0).GetBondLength());
}

TEST_F(ZScattererXML, GlobalApproximationStillWritesEveryValue) {
  Quiet quiet;
  ZScatterer scatterer("G", mCrystal, 0.1f, 0.2f, 0.3f, Rad(10), Rad(20), Rad(40));
  scatterer.AddAtom("C0", mCarbon, 0, 0, 0, 0, 0, 0);
  scatterer.AddAtom("O1", mOxygen, 0, 1.25f, 0, 0, 0, 0);
  scatterer.AddAtom("O2", mOxygen, 0, 1.25f, 1, Rad(120), 0, 0, 0.75f);
  const std::string plain = Write(scatterer, 0);
  scatterer.UseGlobalScatteringPower(true);
  const std::string global = Write(scatterer, 0);
  EXPECT_NE(std::string::npos, global.find("Name=\"Phi\">10</Par>")) << global;
  EXPECT_NE(std::string::npos, global.find("Name=\"Angle\">120</Par>")) << global;
  EXPECT_NE(std::string::npos, global.find("Name=\"Occup\">0.75</Par>")) << global;
  const auto back = Read(global);
  // The approximation is not restored from the text: the scatterer read back works with its
  // individual rows.
  EXPECT_FALSE(back->IsUsingGlobalScatteringPower());
  ASSERT_EQ(3, back->GetAtomCount());
  for (int i = 0; i < 3; ++i) {
    // Lengths are written as they are and must match exactly; angles pass through degrees and may
    // differ in the last digits.
    EXPECT_EQ(scatterer.GetRowBondLength(i), back->GetRowBondLength(i)) << i;
    EXPECT_NEAR(scatterer.GetRowAngle(i), back->GetRowAngle(i), 1e-6f) << i;
  }
  EXPECT_NEAR(Rad(20), back->GetChi(), 1e-6f);
  // Only the settings of the parameters that the approximation removed differ.
  EXPECT_NE(plain, global);
  // Finds "Phi", steps back to the line break before it and cuts there. What remains is the start
  // tag and the x, y, z and Occup lines, which must not depend on the approximation.
  auto beforePhi = [](const std::string& text) { return text.substr(0, text.rfind('\n', text.find("\"Phi\""))); };
  EXPECT_EQ(beforePhi(plain), beforePhi(global));
}

// Water's O-H bonds of 0.96 A read back as written, also from a file whose
// saved limits still start at 1 A: those widen to hold the value.
TEST_F(ZScattererXML, ShortBondsReadBackUnchanged) {
  Quiet quiet;
  ZScatterer water("W", mCrystal, 0.1f, 0.2f, 0.3f, 0, 0, 0);
  water.AddAtom("O", mOxygen, 0, 0, 0, 0, 0, 0);
  water.AddAtom("H1", mCarbon, 0, 0.96f, 0, 0, 0, 0);
  water.AddAtom("H2", mCarbon, 0, 0.96f, 1, Rad(104.5f), 0, 0);
  const std::string text = Write(water, 0);
  std::string oldText = text;
  // 0.864 is nine tenths of the bond length 0.96. The search text is 11 characters long, and its
  // replacement does not contain it, so the loop comes to an end.
  for (size_t at; (at = oldText.find("Min=\"0.864\"")) != std::string::npos;) oldText.replace(at, 11, "Min=\"1\"");
  // If no limit had been replaced, the second case below would only repeat the first without
  // anyone noticing.
  ASSERT_NE(oldText, text) << text;
  struct Case {
    const char* what;
    const std::string& file;
  };
  for (const Case& c : {Case{"as written", text}, Case{"old limits", oldText}}) {
    SCOPED_TRACE(c.what);
    const auto back = Read(c.file);
    for (int row = 1; row < 3; ++row) {
      // Compared exactly: a saved minimum of 1 applied as it stands would turn 0.96 into 1.
      EXPECT_EQ(back->GetRowBondLength(row), 0.96f) << row;
      const RefinablePar& par = *back->GetPar(&back->GetZAtomRegistry().Get(row).GetBondLength());
      EXPECT_LE(par.GetMin(), 0.96f);
    }
  }
}
