// Fenske-Hall Z-matrix files: import of the fixtures in tests/data/zmatrix,
// damaged files, export and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ZScattererTestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace ZMatrixTest;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;
using MarvaneTest::DataPath;

namespace {

// The expected messages are built with this same function, since errors quote the path exactly as
// it was passed in.
std::string Fixture(const std::string& name) { return DataPath("zmatrix/" + name); }

class FenskeHallTest : public testing::Test {
protected:
  void SetUp() override {
    // Each test gets a new crystal without scattering powers and an empty Z-matrix, both of which
    // the import checks rely on.
    crystal = MakeCrystal(10, 11, 12, "P1");
    Quiet quiet;
    s = AddZScatterer(*crystal, "Z", 0.5f, 0.5f, 0.5f);
  }

  // An exception from the import passes through to the test. Tests that examine the printed text
  // capture it themselves instead.
  void ImportQuietly(const std::string& fixture) {
    Quiet quiet;
    s->ImportFenskeHallZMatrixFile(Fixture(fixture));
  }

  // Names come in registry order, so comparing the list also checks the order in which powers were
  // created.
  std::vector<std::string> PowerNames() const {
    std::vector<std::string> names;
    for (const ScatteringPower* p : crystal->GetScatteringPowerRegistry()) names.push_back(p->GetName());
    return names;
  }

  std::unique_ptr<Crystal> crystal;
  ZScatterer* s = nullptr;
};

TEST_F(FenskeHallTest, ImportWithTitleEchoesRowsAndCreatesEachMissingPowerOnce) {
  MarvaneTest::CoutCapture out;
  s->ImportFenskeHallZMatrixFile(Fixture("ethanol.fhz"));
  const std::string text = out.str();
  // The rows are echoed before anything else is reported, so they must form the very start of the
  // output. Their references count from 1: "H 3 0.96 2 108 1 180" becomes a row with references 2,
  // 1 and 0.
  const std::string start =
      "ZScatterer::ImportFenskeHallZMatrix():getting rid of first line...\n"
      "C 0 0 0 0 0 0\n"
      "C 1 1.54 0 0 0 0\n"
      "O 2 1.43 1 109.5 0 0\n"
      "H 3 0.96 2 108 1 180\n"
      "H 1 1.09 2 110 3 -60\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  for (const char* symbol : {"C", "O", "H"}) {
    const std::string created = std::string("Scattering power") + symbol + "not found, creating it...\n";
    // The first and the last occurrence coincide only if the message appears once, although C and
    // H each occur in two rows.
    EXPECT_NE(text.find(created), std::string::npos) << symbol;
    EXPECT_EQ(text.find(created), text.rfind(created)) << symbol << " created twice";
  }
  // The confirmation uses zero-based references and radians, so 108 degrees shows as 1.88496 and
  // 180 as 3.14159.
  EXPECT_NE(text.find("Added atom:3 : 2 : 1 : 0 : 0.96 : 1.88496 : 3.14159\n"), std::string::npos);
  EXPECT_EQ(PowerNames(), (std::vector<std::string>{"C", "O", "H"}));

  ASSERT_EQ(s->GetAtomCount(), 5);
  // A name is the element symbol followed by the atom's position in the file, counted from 1 over
  // all elements.
  const char* names[5] = {"C1", "C2", "O3", "H4", "H5"};
  const char* symbols[5] = {"C", "C", "O", "H", "H"};
  for (int i = 0; i < 5; ++i) {
    const ZAtom& row = s->GetZAtomRegistry().Get(i);
    EXPECT_EQ(row.GetName(), names[i]);
    ASSERT_NE(row.GetScatteringPower(), nullptr);
    EXPECT_EQ(row.GetScatteringPower()->GetSymbol(), symbols[i]);
    EXPECT_EQ(row.GetOccupancy(), 1.0f);
  }
  EXPECT_EQ(s->GetRowBondAtom(3), 2);
  EXPECT_EQ(s->GetRowAngleAtom(3), 1);
  EXPECT_EQ(s->GetRowDihedralAtom(3), 0);
  EXPECT_EQ(s->GetRowBondAtom(4), 0);
  EXPECT_EQ(s->GetRowDihedralAtom(4), 2);
  EXPECT_FLOAT_EQ(s->GetRowAngle(2), float(109.5 * 0.017453292519943295));
  // A negative dihedral keeps its sign and is not brought into the range from 0 to 360 degrees.
  // The expected value is computed in double and narrowed once.
  EXPECT_FLOAT_EQ(s->GetRowDihedral(4), float(-60 * 0.017453292519943295));

  // The geometry measured back from the coordinates.
  EXPECT_NEAR(Distance(RowPosition(*s, 2), RowPosition(*s, 1)), 1.43, 1e-5);
  EXPECT_NEAR(Angle(RowPosition(*s, 3), RowPosition(*s, 2), RowPosition(*s, 1)), 108 * M_PI / 180, 1e-5);
  // A dihedral of 180 degrees may be measured as plus or minus pi, so only its size is compared.
  EXPECT_NEAR(std::fabs(Dihedral(RowPosition(*s, 3), RowPosition(*s, 2), RowPosition(*s, 1), RowPosition(*s, 0))),
              M_PI, 1e-4);
  EXPECT_NEAR(Dihedral(RowPosition(*s, 4), RowPosition(*s, 0), RowPosition(*s, 1), RowPosition(*s, 2)),
              -60 * M_PI / 180, 1e-4);
}

TEST_F(FenskeHallTest, ImportLimitsTheInternalCoordinatesAroundTheirValues) {
  ImportQuietly("ethanol.fhz");
  const RefinablePar* length = s->GetPar("Length1-0");
  EXPECT_TRUE(length->IsLimited());
  // A length gets 0.03 on either side, so 1.54 may vary from 1.51 to 1.57.
  EXPECT_NEAR(length->GetMin(), 1.51f, 1e-6);
  EXPECT_NEAR(length->GetMax(), 1.57f, 1e-6);
  const RefinablePar* angle = s->GetPar("Angle2-1-0");
  EXPECT_TRUE(angle->IsLimited());
  // Angles get 0.01 radian on either side, which is 0.5729578 degrees in the display unit.
  EXPECT_NEAR(angle->GetDisplayMin(), 109.5f - 0.5729578f, 2e-4);
  EXPECT_NEAR(angle->GetDisplayMax(), 109.5f + 0.5729578f, 2e-4);
  for (const char* name : {"Dihed3-2-1-0", "Dihed4-0-1-2"}) {
    const RefinablePar* dihedral = s->GetPar(name);
    EXPECT_TRUE(dihedral->IsLimited()) << name;
    EXPECT_NEAR(dihedral->GetMax() - dihedral->GetValue(), 0.01f, 1e-6) << name;
    EXPECT_NEAR(dihedral->GetValue() - dihedral->GetMin(), 0.01f, 1e-6) << name;
  }
}

// The title rule: a file is read from its first line exactly when that line starts with a digit.
TEST_F(FenskeHallTest, FixturesOfEveryShapeAreRead) {
  struct Case {
    // The title flag says whether the reader is expected to announce that it drops the first line.
    const char* file;
    bool title;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"notitle.fhz", false, {"N1", "C2", "C3", "O4"}},
      {"longtitle.fhz", true, {"C1", "Cl2", "Cl3"}},
      {"spacetitle.fhz", true, {"C1", "O2"}},
      {"water-crlf.fhz", true, {"O1", "H2", "H3"}},
      {"twoatoms.fhz", true, {"C1", "O2"}},
      {"oneatom.fhz", true, {"Fe1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // An import needs an empty Z-matrix, so each file gets its own scatterer, and its own crystal
    // so that no powers carry over from the previous case.
    auto t = MakeCrystal(10, 11, 12, "P1");
    Quiet quiet;
    ZScatterer* z = AddZScatterer(*t, "T");
    z->ImportFenskeHallZMatrixFile(Fixture(c.file));
    EXPECT_EQ(quiet.Output().find("getting rid of first line") != std::string::npos, c.title);
    ASSERT_EQ(z->GetAtomCount(), int(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(z->GetZAtomRegistry().Get(long(i)).GetName(), c.rows[i]);
  }
}

TEST_F(FenskeHallTest, LineEndingsAndShortFilesKeepTheirValues) {
  ImportQuietly("water-crlf.fhz");
  EXPECT_FLOAT_EQ(s->GetRowBondLength(2), 0.96f);
  // The angle is the last field of its line, the place where a carriage return left over from the
  // line ending would spoil the number.
  EXPECT_FLOAT_EQ(s->GetRowAngle(2), float(104.5 * 0.017453292519943295));
  EXPECT_NEAR(Angle(RowPosition(*s, 1), RowPosition(*s, 0), RowPosition(*s, 2)), 104.5 * M_PI / 180, 1e-5);
}

TEST_F(FenskeHallTest, AnExistingPowerOfTheSymbolIsUsedAndDummiesStayDummies) {
  ScatteringPowerAtom* carbon = AddPower(*crystal, "C", "C");
  MarvaneTest::CoutCapture out;
  s->ImportFenskeHallZMatrixFile(Fixture("dummies.fhz"));
  // The message must be absent for carbon, which was already there, and present for oxygen, which
  // was not.
  EXPECT_EQ(out.str().find("Scattering powerCnot found"), std::string::npos);
  EXPECT_NE(out.str().find("Scattering powerOnot found, creating it...\n"), std::string::npos);
  EXPECT_EQ(PowerNames(), (std::vector<std::string>{"C", "O"}));
  ASSERT_EQ(s->GetAtomCount(), 5);
  // The row must point to the very power added above, not to a second one with the same symbol.
  EXPECT_EQ(s->GetZAtomRegistry().Get(0).GetScatteringPower(), carbon);
  EXPECT_EQ(s->GetZAtomRegistry().Get(1).GetScatteringPower(), nullptr);
  EXPECT_EQ(s->GetZAtomRegistry().Get(4).GetScatteringPower(), nullptr);
  // Dummies count as rows but not as components, so five rows with two dummies leave three
  // components.
  EXPECT_EQ(s->GetDummyCount(), 2);
  EXPECT_EQ(s->GetComponentCount(), 3);
}

// One damaged input and the message it gives.
struct DamagedCase {
  std::string text;
  std::string message;  // after "ZScatterer::ImportFenskeHallZMatrix(): inline"
};

TEST_F(FenskeHallTest, DamagedInputIsRefusedWithItsLineAndChangesNothing) {
  const DamagedCase cases[] = {
      {"", " is empty"},
      {"Title only\n", ", line 1: the file ends before the atom count"},
      {"3\n", ", line 1: the file ends before atom 1 of the 3 it announces"},
      {"2 3\nC 1\nO 1 1.1\n", ", line 1: expected the atom count alone, found \"2 3\""},
      {"0\n", ", line 1: the atom count 0 is not at least 1"},
      {"Title\n-2\nC 1\n", ", line 2: the atom count -2 is not at least 1"},
      // A leading minus sign is no digit: that line is taken for the title.
      {"-2\nC 1\n", ", line 2: expected the atom count alone, found \"C 1\""},
      {"99999999999\n", ", line 1: the atom count \"99999999999\" is not an integer"},
      {"2\nC\nO 1 1.1\n", ", line 2: atom 1 needs 2 fields, found 1 in \"C\""},
      {"2\nC 1.5\nO 1 1.1\n", ", line 2: the number after the first symbol \"1.5\" is not an integer"},
      {"2\nC 1\nO 1 1.1 5\n", ", line 3: atom 2 needs 3 fields, found 4 in \"O 1 1.1 5\""},
      {"2\nC 1\nO 1.0 1.1\n", ", line 3: the bond atom \"1.0\" is not an integer"},
      {"2\nC 1\nO 0 1.1\n", ", line 3: the bond atom 0 of atom 2 is not one of the atoms before it (1 to 1)"},
      {"2\nC 1\nO 1 -1.1\n", ", line 3: the bond length -1.1 of atom 2 is not positive"},
      {"2\nC 1\nO 1 nan\n", ", line 3: the bond length \"nan\" is not a number"},
      {"2\nC 1\nO 1 1e99\n", ", line 3: the bond length \"1e99\" is not a number"},
      {"3\nC 1\nO 1 1.1\nN 1 1.2 1 100\n", ", line 4: the bond atom and the angle atom of atom 3 are the same atom 1"},
      {"3\nC 1\nO 1 1.1\nN 2 1.2 1 1OO\n", ", line 4: the bond angle \"1OO\" is not a number"},
      {"4\nC 1\nO 1 1.1\nN 1 1.2 2 100\nH 3 1 2 100 3 50\n",
       ", line 5: the dihedral atom 3 of atom 4 is also its bond or angle atom"},
      {"4\nC 1\nO 1 1.1\nN 1 1.2 2 100\nH 3 1 2 100 4 50\n",
       ", line 5: the dihedral atom 4 of atom 4 is not one of the atoms before it (1 to 3)"},
      {"4\nC 1\nO 1 1.1\n\nN 1 1.2 2 100\n", ", line 5: the file ends before atom 4 of the 4 it announces"},
      {"2\nC 1\nQq 1 1.1\n", ", line 3: \"Qq\" is not a known element"},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The counts are taken before each attempt because a refused import must leave no trace. The
    // unknown element case is the strictest: a valid carbon row precedes the error, so a power
    // created while still reading would show up here.
    const long pars = s->GetParCount();
    const long powers = crystal->GetScatteringPowerRegistry().GetCount();
    std::istringstream in(c.text);
    Quiet quiet;
    try {
      s->ImportFenskeHallZMatrix(in, "inline");
      // This records a failure without leaving the test, so the checks below and the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(e.Message(), "ZScatterer::ImportFenskeHallZMatrix(): inline" + c.message);
    }
    EXPECT_EQ(s->GetAtomCount(), 0);
    EXPECT_EQ(s->GetParCount(), pars);
    EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetCount(), powers);
  }
}

TEST_F(FenskeHallTest, DamagedFixturesNameTheFileAndTheLine) {
  const std::pair<const char*, std::string> cases[] = {
      {"truncated.fhz", ", line 5: the file ends before atom 4 of the 5 it announces"},
      {"badnumber.fhz", ", line 5: the bond length \"1.4x\" is not a number"},
      {"forwardref.fhz", ", line 6: the bond atom 4 of atom 4 is not one of the atoms before it (1 to 3)"},
      {"unknownelement.fhz", ", line 4: \"Qq\" is not a known element"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    Quiet quiet;
    try {
      s->ImportFenskeHallZMatrixFile(Fixture(file));
      ADD_FAILURE() << "accepted";
    } catch (const MarvaneException& e) {
      // For a file, the message carries the full path in the place where the stream import puts
      // the name it was given.
      EXPECT_EQ(e.Message(), "ZScatterer::ImportFenskeHallZMatrix(): " + Fixture(file) + message);
    }
    EXPECT_EQ(s->GetAtomCount(), 0);
    // The crystal started without powers, so even rows read correctly before the damage must not
    // have added any.
    EXPECT_TRUE(PowerNames().empty());
  }
  Quiet quiet;
  // A file that cannot be opened is reported without a line number, and the path comes at the end
  // of the message.
  try {
    s->ImportFenskeHallZMatrixFile(Fixture("missing.fhz"));
    ADD_FAILURE() << "accepted";
  } catch (const MarvaneException& e) {
    EXPECT_EQ(e.Message(), "ZScatterer::ImportFenskeHallZMatrix(): cannot open the file " + Fixture("missing.fhz"));
  }
}

TEST_F(FenskeHallTest, ImportStartsAGroupAndRefusesToAppend) {
  ImportQuietly("notitle.fhz");
  // The refused second import is compared with the state after the first one, so the four atoms
  // and their parameters must survive it.
  const long pars = s->GetParCount();
  Quiet quiet;
  try {
    s->ImportFenskeHallZMatrixFile(Fixture("ethanol.fhz"));
    ADD_FAILURE() << "accepted";
  } catch (const MarvaneException& e) {
    EXPECT_EQ(e.Message(), "ZScatterer::ImportFenskeHallZMatrix(): Z already has 4 atoms; the first atoms of " +
                               Fixture("ethanol.fhz") +
                               " have no reference atoms among them, so it can only be read into an empty Z-matrix");
  }
  EXPECT_EQ(s->GetAtomCount(), 4);
  EXPECT_EQ(s->GetParCount(), pars);

  // A scatterer that uses the global approximation refuses the import even though it has no atoms
  // yet.
  ZScatterer* global = AddZScatterer(*crystal, "G");
  global->UseGlobalScatteringPower(true);
  EXPECT_THROW(global->ImportFenskeHallZMatrixFile(Fixture("notitle.fhz")), MarvaneException);
  EXPECT_EQ(global->GetAtomCount(), 0);
}

// Rows of a scatterer built in code: a power named otherwise than its
// element, a dummy row, lengths and angles that need rounding.
void AddExportRows(ZScatterer& z, const ScatteringPower* carbon, const ScatteringPower* oxygen) {
  // References are zero-based here and must point to earlier rows. In the exported text they
  // appear one higher, so the fourth row's 2, 1 and 0 are written as 3, 2 and 1.
  Quiet quiet;
  z.AddAtom("first", carbon, 0, 0, 0, 0, 0, 0);
  z.AddAtom("second", oxygen, 0, 1.2345678f, 0, 0, 0, 0);
  z.AddAtom("dummy", nullptr, 1, 1.0f, 0, Rad(100), 0, 0);
  z.AddAtom("fourth", carbon, 2, 1.5f, 1, Rad(109.5), 0, Rad(-60));
  z.AddAtom("fifth", oxygen, 3, 1.33f, 1, Rad(97.25), 2, Rad(123.456789));
}

TEST_F(FenskeHallTest, ExportWritesElementSymbolsInTheDefaultFormat) {
  // The powers are named differently from their elements, so writing the name instead of the
  // symbol would show in the output.
  const ScatteringPowerAtom* carbon = AddPower(*crystal, "Carbon", "C");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "Oxy", "O");
  AddExportRows(*s, carbon, oxygen);
  std::ostringstream out;
  // These settings would turn 1.2345678 into 1.23. The export has to write six significant digits,
  // 1.23457, whatever the stream was set to, and then put the caller's settings back.
  out.setf(std::ios::fixed | std::ios::showpoint);
  out.precision(2);
  s->ExportFenskeHallZMatrix(out);
  EXPECT_EQ(out.str(),
            "5\n"
            "C 1\n"
            "O 1 1.23457\n"
            "X 2 1 1 100\n"
            "C 3 1.5 2 109.5 1 -60\n"
            "O 4 1.33 2 97.25 3 123.457\n");
  // The caller's stream settings are left as they were.
  EXPECT_TRUE(out.flags() & std::ios::fixed);
  EXPECT_EQ(out.precision(), 2);

  std::ostringstream empty;
  Quiet quiet;
  // A Z-matrix without rows writes nothing at all, not even a count of 0, which the import would
  // refuse.
  AddZScatterer(*crystal, "Empty")->ExportFenskeHallZMatrix(empty);
  EXPECT_EQ(empty.str(), "");
}

TEST_F(FenskeHallTest, ExportThenImportGivesTheSameElementsAndGeometry) {
  const ScatteringPowerAtom* carbon = AddPower(*crystal, "Carbon", "C");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "Oxy", "O");
  AddExportRows(*s, carbon, oxygen);
  std::stringstream file;
  s->ExportFenskeHallZMatrix(file);

  // A second crystal has no powers yet, so the import has to create them from the symbols in the
  // text rather than find the originals.
  auto other = MakeCrystal(10, 11, 12, "P1");
  Quiet quiet;
  ZScatterer* back = AddZScatterer(*other, "Back", 0.5f, 0.5f, 0.5f);
  back->ImportFenskeHallZMatrix(file, "exported");
  // The export starts with the atom count, a digit, so its first line must not be taken for a
  // title.
  EXPECT_EQ(quiet.Output().find("getting rid of first line"), std::string::npos);
  ASSERT_EQ(back->GetAtomCount(), 5);
  // Row names are not part of the format. "first" comes back as C1, made from the symbol and the
  // position.
  const char* names[5] = {"C1", "O2", "X3", "C4", "O5"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ZAtom& mine = s->GetZAtomRegistry().Get(i);
    const ZAtom& theirs = back->GetZAtomRegistry().Get(i);
    EXPECT_EQ(theirs.GetName(), names[i]);
    EXPECT_EQ(theirs.GetOccupancy(), 1.0f);
    if (mine.GetScatteringPower() == nullptr) {
      EXPECT_EQ(theirs.GetScatteringPower(), nullptr);
    } else {
      ASSERT_NE(theirs.GetScatteringPower(), nullptr);
      // The cast gives access to the atomic number, which shows that the symbol was resolved to
      // the same element and not merely copied as text.
      const auto* power = dynamic_cast<const ScatteringPowerAtom*>(theirs.GetScatteringPower());
      ASSERT_NE(power, nullptr);
      EXPECT_EQ(power->GetSymbol(), mine.GetScatteringPower()->GetSymbol());
      EXPECT_EQ(power->GetAtomicNumber(),
                dynamic_cast<const ScatteringPowerAtom*>(mine.GetScatteringPower())->GetAtomicNumber());
    }
    // The references a row has come back; the others are 0 on both sides.
    EXPECT_EQ(theirs.GetBondAtom(), mine.GetBondAtom());
    EXPECT_EQ(theirs.GetAngleAtom(), mine.GetAngleAtom());
    EXPECT_EQ(theirs.GetDihedralAtom(), mine.GetDihedralAtom());
    // Six significant digits limit the relative error to about 5e-6, so the tolerance scales with
    // the length. For angles, 123.456789 degrees written as 123.457 is off by about 4e-6 radian,
    // within the fixed 1e-5.
    EXPECT_NEAR(theirs.GetBondLength(), mine.GetBondLength(), 1e-5 * mine.GetBondLength());
    EXPECT_NEAR(theirs.GetAngle(), mine.GetAngle(), 1e-5);
    EXPECT_NEAR(AngleDifference(theirs.GetDihedralAngle(), mine.GetDihedralAngle()), 0, 1e-5);
  }
  // Positions are compared relative to row 0, which removes the placement in the cell. The
  // orientation is not removed, so both scatterers must be created with the same one.
  for (int i = 0; i < 5; ++i)
    EXPECT_LT(Distance(Sub(RowPosition(*back, i), RowPosition(*back, 0)), Sub(RowPosition(*s, i), RowPosition(*s, 0))),
              1e-4);
}

} // namespace
