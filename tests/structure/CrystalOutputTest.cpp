/*
 * Checks the text a Crystal writes in three forms: the CIF, the POV-Ray scene and the table of
 * minimal distances. The tests build small crystals with the shared support helpers, write them
 * out, and compare the text with expected strings, either whole or at the lines that matter. A
 * second group of CIF tests writes to disk and runs the external reader gemmi on the result, so
 * the syntax is judged by a program other than the writer. Scattering powers are created before
 * the atoms that point to them, and the expected rows follow the order of the setup calls, so
 * reordering those calls changes the expected text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CrystalTestSupport.h"
#include "refobj/vector/Format.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"

using namespace Marvane;
using CrystalTest::AddAtom;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using MarvaneTest::CommandResult;
using MarvaneTest::CoutCapture;
using MarvaneTest::RunCommand;

namespace {

// Splitting with getline keeps an empty line in the middle as "", so a test can check where a
// block ends, while the final newline adds no extra entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ------------------------------------------------------------------------- CIF

// The crystal of the CIF layout test: Fe1, O1 0.3 A from Fe1 (excluded),
// O2 on an inversion centre, and a dummy.
std::unique_ptr<Crystal> CIFCrystal() {
  auto crystal = MakeCrystal(10, 11, 12, "P 21/c", "Test Crystal");
  // Iron is added before oxygen, and the type loop expected in kCIFHead lists them in that order.
  // The last argument is Biso, from which the expected Uiso values 0.0127 and 0.0317 follow.
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe", 1.0f);
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O", 2.5f);
  AddAtom(*crystal, "Fe1", iron, 0.1f, 0.2f, 0.3f);
  AddAtom(*crystal, "O1", oxygen, 0.13f, 0.2f, 0.3f);
  // The last argument is the occupancy. Inversion takes (1/2, 1/2, 1/2) to (-1/2, -1/2, -1/2), the
  // same point one cell away, so the four operations give only two distinct positions. That is why
  // the correction block reports 0.5000 for this atom, while its site row shows the 0.5000 given
  // here and not the product 0.25.
  AddAtom(*crystal, "O2", oxygen, 0.5f, 0.5f, 0.5f, 0.5f);
  AddAtom(*crystal, "D", nullptr, 0.25f, 0.25f, 0.25f);
  return crystal;
}

// Everything up to the optional correction block, shared by the two layout tests. The dummy has no
// row at all, and the overlapping O1 appears only behind a "#", where a CIF reader skips it. Uiso
// is Biso / (8 pi^2): 1.0 / 78.957 = 0.0127 for Fe and 2.5 / 78.957 = 0.0317 for O. The
// comparisons are exact, so the blanks at the ends of the cell lines count too.
const char* const kCIFHead =
    "data_Test_Crystal\n"
    "\n"
    "_computing_structure_solution     'VESK https://vesk.example.org'\n"
    "\n"
    "loop_\n"
    "    _atom_type_symbol\n"
    "    _atom_type_description\n"
    "    _atom_type_scat_source\n"
    "    Fe Fe 'International Tables for Crystallography (Vol. IV)'\n"
    "    O O 'International Tables for Crystallography (Vol. IV)'\n"
    "\n"
    "_symmetry_space_group_name_H-M    'P 1 21/c 1'\n"
    "_symmetry_space_group_name_Hall   '-P 2ybc'\n"
    "\n"
    "loop_\n"
    "    _symmetry_equiv_pos_as_xyz\n"
    "    'x,y,z'\n"
    "    '-x,y+1/2,-z+1/2'\n"
    "    '-x,-y,-z'\n"
    "    'x,-y+1/2,z+1/2'\n"
    "\n"
    "_cell_length_a    10.00000 \n"
    "_cell_length_b    11.00000 \n"
    "_cell_length_c    12.00000 \n"
    "_cell_angle_alpha  90.000 \n"
    "_cell_angle_beta   90.000 \n"
    "_cell_angle_gamma  90.000 \n"
    "\n"
    "loop_\n"
    "    _atom_site_type_symbol\n"
    "    _atom_site_label\n"
    "    _atom_site_fract_x\n"
    "    _atom_site_fract_y\n"
    "    _atom_site_fract_z\n"
    "    _atom_site_U_iso_or_equiv\n"
    "    _atom_site_occupancy\n"
    "    _atom_site_adp_type\n"
    "    Fe       Fe1         0.1000   0.2000   0.3000      0.0127  1.0000  Uiso\n"
    "    O        O2          0.5000   0.5000   0.5000      0.0317  0.5000  Uiso\n"
    "\n"
    "# The following atoms have been excluded by Vesk because they are\n"
    "# almost fully overlapping with another atom (d<0.5A)\n"
    "#    O        O1          0.1300   0.2000   0.3000      0.0317  1.0000  Uiso\n"
    "\n";

// Compares the whole file, character by character. The correction list covers all four atoms,
// including the excluded O1 and the dummy, which have no readable row in the site loop.
TEST(CrystalCIFTest, LayoutWithCorrections) {
  auto crystal = CIFCrystal();
  std::ostringstream os;
  // The capture must exist before WriteCIF runs, because the writer also prints the block name to
  // standard output when it joins a blank. "Test Crystal" has one blank, hence one line.
  CoutCapture out;
  crystal->WriteCIF(os);
  EXPECT_EQ(out.str(), "Test_Crystal\n");
  const std::string expected = std::string(kCIFHead) +
                               "#  Dynamical occupancy corrections found by Marvane:\n"
                               "#  values below 1. (100%) indicate a correction,\n"
                               "#  which means either that the atom is on a special position,\n"
                               "#  or that it is overlapping with another identical atom.\n"
                               "#   Fe1              : 1.0000 \n"
                               "#   O1               : 1.0000 \n"
                               "#   O2               : 0.5000 \n"
                               "#   D                : 1.0000 \n"
                               "#\n";
  EXPECT_EQ(os.str(), expected);
}

TEST(CrystalCIFTest, WithoutCorrectionTheFileEndsAfterTheExcludedBlock) {
  auto crystal = CIFCrystal();
  // The test above leaves this option alone and gets the correction block. With the option at 0
  // the output must equal kCIFHead exactly, so not even the heading of that block may remain.
  crystal->SetUseDynamicalOccupancyCorrection(0);
  std::ostringstream os;
  CoutCapture out;
  crystal->WriteCIF(os);
  EXPECT_EQ(os.str(), kCIFHead);
}

// The order of the two steps shows in the result. The first 32 characters are 9 + 1 + 10 + 1 + 11,
// ending at "ABCD", so the third blank, at index 32, is cut off and never replaced. The two blanks
// left are joined one at a time and the name is printed after each, which explains the half-joined
// first line.
TEST(CrystalCIFTest, BlockNameIsCutTo32CharactersBeforeBlanksAreJoined) {
  auto crystal = MakeCrystal(5, 5, 5, "P1", "abcdefghi jklmnopqrs tuvwxyzABCD EFGHIJ");
  ASSERT_EQ(crystal->GetName().size(), 39u);
  std::ostringstream os;
  CoutCapture out;
  crystal->WriteCIF(os);
  EXPECT_EQ(out.str(),
            "abcdefghi_jklmnopqrs tuvwxyzABCD\n"
            "abcdefghi_jklmnopqrs_tuvwxyzABCD\n");
  EXPECT_EQ(Lines(os.str())[0], "data_abcdefghi_jklmnopqrs_tuvwxyzABCD");
}

TEST(CrystalCIFTest, LabelsAndTypesAreWrittenWholeAndAsOneWord) {
  auto crystal = MakeCrystal(10, 10, 10, "P1", "long");
  // The power has a name that differs from its element symbol. The type column uses the name with
  // its blanks joined, and the symbol "Fe" goes into the description column.
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Iron type one", "Fe");
  AddAtom(*crystal, "VeryLongLabel123", iron, 0.1f, 0.2f, 0.3f);
  AddAtom(*crystal, "Fe 2", iron, 0.6f, 0.2f, 0.3f);
  std::ostringstream os;
  crystal->WriteCIF(os);
  const std::string text = os.str();
  EXPECT_NE(text.find("    Iron_type_one Fe 'International Tables for Crystallography (Vol. IV)'\n"),
            std::string::npos)
      << text;
  // Sixteen characters overflow the label column. The label must push the numbers to the right and
  // not be cut, and blanks must still separate it from x. The short "Fe_2" below is padded
  // instead, so x starts 12 characters after the start of the label.
  EXPECT_NE(text.find("    Iron_type_one VeryLongLabel123  0.1000 "), std::string::npos) << text;
  EXPECT_NE(text.find("    Iron_type_one Fe_2        0.6000 "), std::string::npos) << text;
  // The correction list has to use the same joined label as the site loop, or its entries could
  // not be matched to the rows.
  EXPECT_NE(text.find("#   Fe_2             : 1.0000 \n"), std::string::npos) << text;
}

TEST(CrystalCIFTest, UisoFromBiso) {
  struct Case {
    float biso;
    const char* uiso;
  };
  // Uiso = Biso / (8 pi^2), with 8 pi^2 = 78.957, so 7.8957 gives 0.1000. Zero must come out as a
  // plain 0.0000.
  for (const Case& c : {Case{1.0f, "    0.0127 "}, Case{0.0f, "    0.0000 "}, Case{7.8957f, "    0.1000 "}}) {
    auto crystal = MakeCrystal(10, 10, 10, "P1", "u");
    AddAtom(*crystal, "A", AddPower(*crystal, "X", "C", c.biso), 0.1f, 0.2f, 0.3f);
    std::ostringstream os;
    crystal->WriteCIF(os);
    // The search text runs from the z coordinate to the end of the row, which ties the value to
    // the Uiso column. A bare "0.1000" would also match the x coordinate.
    EXPECT_NE(os.str().find(" 0.3000  " + std::string(c.uiso) + " 1.0000  Uiso\n"), std::string::npos) << os.str();
  }
}

TEST(CrystalCIFTest, UntabulatedHallSymbolWritesItsOperations) {
  // The Hall symbol moves the origin, which takes the group out of the tabulated settings. The
  // assertion below guards this, since with a tabulated setting the "?" would not be tested.
  auto crystal = MakeCrystal(6, 7, 8, "P 2 2 (1 0 0)", "shifted");
  ASSERT_EQ(crystal->GetSpaceGroup().GetNumber(), 0) << "the test needs a setting that is not tabulated";
  std::ostringstream os;
  crystal->WriteCIF(os);
  const std::string text = os.str();
  const std::string expected =
      "_symmetry_space_group_name_H-M    ?\n"
      "_symmetry_space_group_name_Hall   'P 2 2 (1 0 0)'\n"
      "\n"
      "loop_\n"
      "    _symmetry_equiv_pos_as_xyz\n";
  // An assertion that stops the test, because the substr below needs a valid position to cut from.
  ASSERT_NE(text.find(expected), std::string::npos) << text;
  // The four operations of 222 with the origin moved by 1/12 along a.
  const std::vector<std::string> lines = Lines(text.substr(text.find(expected) + expected.size()));
  // A set makes the order of the operations irrelevant. An operation that reverses x gains twice
  // the shift, 2 * 1/12 = 1/6, while "x,-y,-z" keeps x and so has no translation.
  const std::set<std::string> ops(lines.begin(), lines.begin() + 4);
  EXPECT_EQ(ops, (std::set<std::string>{"    'x,y,z'", "    '-x+1/6,-y,z'", "    'x,-y,-z'", "    '-x+1/6,y,-z'"}));
  // The blank line ends the loop, so there are exactly four operations and not just at least four.
  EXPECT_EQ(lines[4], "");
}

// In an obtuse cell the nearest image of a difference with opposite signs
// along a and c is the longer one: the exclusion must use the true distance.
TEST(CrystalCIFTest, OverlapExclusionUsesTheNearestImageInObliqueCells) {
  struct Case {
    float dx, dz;  // fractional offset of the second atom
    bool excluded;
  };
  // a = c = 10 A, beta = 120 deg: (0.04, 0, 0.04) is 0.4 A, (0.04, 0, -0.04) 0.69 A.
  const Case cases[] = {{0.04f, 0.04f, true}, {0.04f, -0.04f, false}, {-0.04f, 0.04f, false}, {-0.03f, -0.03f, true}};
  // With cos 120 = -0.5 and both offsets 0.4 A, equal signs give d^2 = 0.16 + 0.16 - 0.16, so d =
  // 0.4 A and the atom is excluded below the 0.5 A limit. Opposite signs give d^2 = 0.48, so d =
  // 0.69 A and the atom stays. In a right-angled cell both would be 0.57 A, and the sign would not
  // matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dz));
    auto crystal = MakeCrystal(10, 10, 10, CrystalTest::Rad(90), CrystalTest::Rad(120), CrystalTest::Rad(90), "P 1");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    // The first atom sits close to the cell faces, so several offsets carry the second one across:
    // 0.98 + 0.04 = 1.02 in z, and 0.02 - 0.04 = -0.02 in x. The distance then has to be taken to
    // the periodic image.
    AddAtom(*crystal, "O1", o, 0.02f, 0.5f, 0.98f);
    AddAtom(*crystal, "O2", o, 0.02f + c.dx, 0.5f, 0.98f + c.dz);
    std::ostringstream os;
    crystal->WriteCIF(os);
    // Four blanks after the "#" mark a row of the exclusion list. The lines of the correction list
    // have three, so they cannot match by mistake.
    const bool excluded = os.str().find("#    O        O2 ") != std::string::npos;
    EXPECT_EQ(excluded, c.excluded) << os.str();
  }
}

// --------------------------------------------------- the CIF through a CIF reader

bool HaveGemmi() { return RunCommand("command -v gemmi").status == 0; }

// A macro and not a function, because FAIL() returns from the function it stands in. Inside a
// helper it would leave only the helper and the test would run on. A missing reader therefore
// counts as a failure, not as a skipped test.
#define REQUIRE_GEMMI()                                                                                   \
  if (!HaveGemmi()) {                                                                                     \
    FAIL() << "the CIF reader 'gemmi' is not in PATH: install the Debian package gemmi (scripts/setup)"; \
  }

// The stream is local, so it is flushed and closed on return and the reader started afterwards
// sees the complete file. An existing file of that name is overwritten, which lets the loops below
// reuse one name for all their cases. The returned name goes straight into the command lines.
std::string WriteCIFFile(const Crystal& crystal, const std::string& file) {
  std::ofstream out(file);
  crystal.WriteCIF(out);
  return file;
}

// Splits at any run of white space, newlines included, so a listing can be compared without regard
// to its column spacing. It counts rows correctly only where a value holds no blank, as with the
// operations in x,y,z form.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(CrystalCIFReaderTest, GemmiReadsTheAtomSites) {
  REQUIRE_GEMMI();
  auto crystal = CIFCrystal();
  const std::string file = WriteCIFFile(*crystal, "test.cif");
  const CommandResult valid = RunCommand("gemmi validate " + file);
  EXPECT_EQ(valid.status, 0) << valid.output;
  // The tag given last is the one searched for, and its value comes first in each row. The -a tags
  // follow in their order, so a row reads type, label, x, occupancy. O1 and the dummy must not
  // show up.
  const CommandResult sites = RunCommand("gemmi grep -b -d ' ' -a _atom_site_label -a _atom_site_fract_x -a "
                                  "_atom_site_occupancy _atom_site_type_symbol " + file);
  ASSERT_EQ(sites.status, 0) << sites.output;
  EXPECT_EQ(Words(sites.output), (std::vector<std::string>{"Fe", "Fe1", "0.1000", "1.0000", "O", "O2", "0.5000",
                                                           "0.5000"}));
  const CommandResult cell = RunCommand("gemmi grep -b -d ' ' -a _cell_length_b -a _cell_angle_beta _cell_length_a " + file);
  EXPECT_EQ(Words(cell.output), (std::vector<std::string>{"10.00000", "11.00000", "90.000"})) << cell.output;
  const CommandResult hall = RunCommand("gemmi grep -b _symmetry_space_group_name_Hall " + file);
  // Compared as a whole, since the Hall symbol contains a blank and Words would split it.
  EXPECT_EQ(hall.output, "-P 2ybc\n");
}

TEST(CrystalCIFReaderTest, AwkwardNamesStillParse) {
  REQUIRE_GEMMI();
  // The names are chosen to collide with CIF syntax: a leading "_" starts a tag, "#" a comment,
  // "data_" a block and "loop_" a loop, and a quote can open a string. Written bare, such names
  // would change how the file is parsed. The crystal's own name is empty, so the block name is
  // covered as well.
  auto crystal = MakeCrystal(6, 7, 8, "P 2 2 (1 0 0)", "");
  const ScatteringPowerAtom* a = AddPower(*crystal, "_tag like", "Fe");
  const ScatteringPowerAtom* b = AddPower(*crystal, "#comment", "O");
  const ScatteringPowerAtom* c = AddPower(*crystal, "data_x", "C");
  AddAtom(*crystal, "O1'", a, 0.1f, 0.2f, 0.3f);
  AddAtom(*crystal, "loop_", b, 0.6f, 0.2f, 0.3f);
  AddAtom(*crystal, "", c, 0.3f, 0.7f, 0.3f);
  AddAtom(*crystal, "two words", c, 0.3f, 0.2f, 0.8f);
  const std::string file = WriteCIFFile(*crystal, "awkward.cif");
  const CommandResult valid = RunCommand("gemmi validate " + file);
  EXPECT_EQ(valid.status, 0) << valid.output << MarvaneTest::ReadFile(file);
  const CommandResult labels = RunCommand("gemmi grep -b -d ' ' -a _atom_site_label _atom_site_type_symbol " + file);
  // The empty label is written as "?", which the reader leaves out of its listing.
  EXPECT_EQ(Words(labels.output), (std::vector<std::string>{"_tag_like", "O1'", "#comment", "loop_", "data_x",
                                                            "data_x", "two_words"}))
      << labels.output;
  const CommandResult ops = RunCommand("gemmi grep -b _symmetry_equiv_pos_as_xyz " + file);
  EXPECT_EQ(Words(ops.output).size(), 4u) << ops.output;
}

// A loop without rows is not valid CIF (a reader stops there): a crystal
// without powers, or without an atom that scatters, leaves out the loop that
// would be empty and the rest of the file still reads.
TEST(CrystalCIFReaderTest, LoopsWithoutRowsAreLeftOut) {
  REQUIRE_GEMMI();
  struct Case {
    const char* name;
    bool power, dummy, atom;
    // The numbers of rows expected in the type loop and the site loop. A dummy has no scattering
    // power and adds to neither.
    int typeRows, siteRows;
  };
  const Case cases[] = {
      {"empty crystal", false, false, false, 0, 0},
      {"dummy atom only", false, true, false, 0, 0},
      {"power without atoms", true, false, false, 1, 0},
      {"power and atom", true, true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto crystal = MakeCrystal(6, 7, 8, "P 21/c", "loops");
    const ScatteringPowerAtom* power = c.power ? AddPower(*crystal, "Fe", "Fe") : nullptr;
    if (c.dummy) AddAtom(*crystal, "D", nullptr, 0.2f, 0.2f, 0.2f);
    if (c.atom) AddAtom(*crystal, "Fe1", power, 0.1f, 0.2f, 0.3f);
    const std::string file = WriteCIFFile(*crystal, "loops.cif");
    const std::string text = MarvaneTest::ReadFile(file);
    const CommandResult valid = RunCommand("gemmi validate " + file);
    EXPECT_EQ(valid.status, 0) << valid.output << text;
    // The cell and the operations are read back because they must survive whichever loops are left
    // out around them.
    const CommandResult cell = RunCommand("gemmi grep -b -d ' ' -a _cell_length_b _cell_length_a " + file);
    EXPECT_EQ(Words(cell.output), (std::vector<std::string>{"6.00000", "7.00000"})) << cell.output;
    const CommandResult ops = RunCommand("gemmi grep -b _symmetry_equiv_pos_as_xyz " + file);
    EXPECT_EQ(Words(ops.output).size(), 4u) << ops.output;
    // Looks for the tag in the raw text as well, since a listing without rows would look the same
    // whether the loop was left out or written empty.
    EXPECT_EQ(text.find("_atom_type_symbol") != std::string::npos, c.typeRows > 0) << text;
    EXPECT_EQ(text.find("_atom_site_label") != std::string::npos, c.siteRows > 0) << text;
    const CommandResult types = RunCommand("gemmi grep -b _atom_type_symbol " + file);
    EXPECT_EQ(int(Words(types.output).size()), c.typeRows) << types.output;
    const CommandResult sites = RunCommand("gemmi grep -b _atom_site_label " + file);
    EXPECT_EQ(int(Words(sites.output).size()), c.siteRows) << sites.output;
  }
}

// The H-M text names the same setting as the Hall symbol, origin choice and
// rhombohedral axes included, and the operations are always there.
TEST(CrystalCIFReaderTest, GemmiFindsTheHallSymbolFromTheHermannMauguinText) {
  REQUIRE_GEMMI();
  struct Case {
    const char* symbol;
    const char* hermannMauguin;
    int operations;
  };
  // The counts show which setting was really written. "R -3" without a suffix means the hexagonal
  // axes, whose centring triples the 6 operations of the rhombohedral cell to 18, and C centring
  // doubles the 4 of 2/c to 8.
  const Case cases[] = {
      {"F d -3 m :2", "F d -3 m :2", 192}, {"F d -3 m :1", "F d -3 m :1", 192}, {"R -3 :R", "R -3 :R", 6},
      {"R -3", "R -3 :H", 18},             {"P n n n :2", "P n n n :2", 8},    {"P n c b :1", "P n c b :1", 8},
      {"P 21/c", "P 1 21/c 1", 4},         {"C 2/c", "C 1 2/c 1", 8},          {"P 63/m", "P 63/m", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    auto crystal = MakeCrystal(10, 10, 10, c.symbol, "sg");
    AddAtom(*crystal, "O1", AddPower(*crystal, "O", "O"), 0.1f, 0.2f, 0.3f);
    const std::string file = WriteCIFFile(*crystal, "sg.cif");
    const CommandResult hm = RunCommand("gemmi grep -b _symmetry_space_group_name_H-M " + file);
    // Stops the test on a mismatch, because the lookup below depends on this text.
    ASSERT_EQ(hm.output, std::string(c.hermannMauguin) + "\n");
    const CommandResult hall = RunCommand("gemmi grep -b _symmetry_space_group_name_Hall " + file);
    const CommandResult lookUp = RunCommand("gemmi sg '" + std::string(c.hermannMauguin) + "'");
    // The Hall text read from the file still ends with its newline, so the match must reach the
    // end of the line in the lookup. A symbol that is only the beginning of a longer one fails.
    EXPECT_NE(lookUp.output.find("Hall symbol: " + hall.output), std::string::npos) << lookUp.output << hall.output;
    const CommandResult ops = RunCommand("gemmi grep -b _symmetry_equiv_pos_as_xyz " + file);
    EXPECT_EQ(int(Words(ops.output).size()), c.operations) << ops.output;
  }
}

// --------------------------------------------------------------------- POV-Ray

POVRayViewOptions Box() {
  POVRayViewOptions options;
  options.mXMin = options.mYMin = options.mZMin = -0.1f;
  options.mXMax = options.mYMax = options.mZMax = 1.1f;
  return options;
}

// FracToOrth overwrites its arguments, which is why the coordinates are taken by value and then
// printed. A new stream gives default number formatting, so whole values appear as "10" and not
// "10.000".
std::string Orth(const Crystal& crystal, float x, float y, float z) {
  crystal.FracToOrth(x, y, z);
  std::ostringstream os;
  os << x << "," << y << "," << z;
  return os.str();
}

TEST(CrystalPOVRayTest, SceneLayout) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  iron->SetColourRGB(1, 0.5f, 0.25f);
  oxygen->SetColourRGB(0.125f, 0, 1);
  std::ostringstream os;
  os << FormatFloat(1, 10, 3);  // a format left behind must not change the scene
  // Keeps the text already on the stream, so the final comparison also shows that the scene is
  // appended after it.
  const std::string before = os.str();
  crystal->WritePOVRay(os, Box());
  std::string expected =
      "/////////////////////// MACROS////////////////////\n"
      "#macro MarvaneAtom(atomx,atomy,atomz,atomr,atomc)   sphere\n"
      "   { <atomx,atomy,atomz>,atomr/3.0\n"
      "      finish {ambient 0.5 diffuse 0.4 phong 1 specular 0.2 roughness 0.02 metallic reflection 0.0}\n"
      "      pigment { colour atomc }\n"
      "      no_shadow\n"
      "   }\n"
      "#end\n"
      "\n"
      "#macro MarvaneBond(x1,y1,z1,x2,y2,z2,bondradius,bondColour)\n"
      "   cylinder\n"
      "   {  <x1,y1,z1>,\n"
      "      <x2,y2,z2>,\n"
      "      bondradius\n"
      "      finish {ambient 0.5 diffuse 0.4 phong 1 specular 0.2 roughness 0.02 metallic reflection 0.0}\n"
      "      pigment { colour bondColour}\n"
      "      no_shadow\n"
      "   }\n"
      "#end\n"
      "\n"
      "//////////// Crystal Unit Cell /////////////////\n"
      "   //box{ <0,0,0>, <" + Orth(*crystal, 1, 1, 1) + ">\n"
      "   //      pigment {colour rgbf<1,1,1,0.9>}\n"
      "   //      hollow\n"
      "   //}\n"
      "\n";
  // Each row holds the two ends of an edge and differs in exactly one coordinate. The order is
  // part of the expected text: three edges from the origin, three from the opposite corner, then
  // the six that join them.
  const int edges[12][6] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {1, 1, 1, 0, 1, 1},
                            {1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0}, {1, 0, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1},
                            {0, 1, 0, 1, 1, 0}, {0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1}};
  for (const auto& e : edges)
    expected += "    MarvaneBond(" + Orth(*crystal, e[0], e[1], e[2]) + "," + Orth(*crystal, e[3], e[4], e[5]) +
                ",0.02,rgb<1.0,1.0,1.0>)\n";
  expected +=
      "\n"
      "/////////////// GLOBAL DECLARATIONS FOR ATOMS & BONDS ///////\n"
      "// Atom colours\n"
      "   #declare colour_Fe= rgb <1,0.5,0.25>;\n"
      "   #declare colour_O= rgb <0.125,0,1>;\n"
      "// Bond colours\n"
      "   #declare colour_freebond   = rgb <0.7,0.7,0.7>;\n"
      "   #declare colour_nonfreebond= rgb <0.3,0.3,0.3>;\n"
      "\n"
      "/////////////// SCATTERERS ///////\n";
  // The expected coordinates come from the same cell through Orth, so an error in the cell would
  // appear on both sides and cancel out. The check against "10," below ties them to a known
  // length.
  EXPECT_EQ(os.str(), before + expected);
  // The box corner is (10, 11, 12) up to the cell's rounding.
  EXPECT_EQ(Orth(*crystal, 1, 0, 0).substr(0, 3), "10,");
}

TEST(CrystalPOVRayTest, ScatterersFollowTheDeclarations) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", oxygen, 0.5f, 0.5f, 0.5f);
  AddAtom(*crystal, "D", nullptr, 0.5f, 0.5f, 0.5f);
  AddAtom(*crystal, "O2", oxygen, 0.25f, 0.5f, 0.5f);
  std::ostringstream os;
  crystal->WritePOVRay(os, Box());
  const std::string text = os.str();
  const std::string tail = text.substr(text.find("/////////////// SCATTERERS ///////\n"));
  const std::vector<std::string> lines = Lines(tail);
  // One heading and two lines for each of the two real atoms. The dummy leaves neither a
  // description nor a sphere.
  ASSERT_EQ(lines.size(), 5u) << tail;
  EXPECT_EQ(lines[1], "// Description of Atom :O1");
  // A search limited to position 0 is a test for the beginning of the line. The centre is (0.5 *
  // 10, 0.5 * 11, 0.5 * 12) = (5, 5.5, 6). The radius that follows is left open.
  EXPECT_EQ(lines[2].rfind("   MarvaneAtom(5,5.5,6,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "// Description of Atom :O2");
  EXPECT_EQ(lines[4].rfind("   MarvaneAtom(2.5,5.5,6,", 0), 0u) << lines[4];
  EXPECT_EQ(lines[4].substr(lines[4].size() - 10), ",colour_O)");
}

TEST(CrystalPOVRayTest, ColourIdentifiersAreValidUniqueAndUsedAsDeclared) {
  auto crystal = MakeCrystal(10, 10, 10, "P1");
  // Characters that an identifier cannot hold are dropped, which makes different names equal:
  // "Fe3+" and "Fe3-" both become Fe3, so the second gets "_2". The last name then collides with
  // that generated one and becomes "Fe3_2_2". "freebond" would clash with the scene's own bond
  // colour, and an empty name leaves just the prefix.
  const char* names[] = {"Fe3+", "Fe3-", "O 1", "O1", "freebond", "", "Fe3_2"};
  std::vector<const ScatteringPowerAtom*> powers;
  for (const char* name : names) powers.push_back(AddPower(*crystal, name, "Fe"));
  for (size_t i = 0; i < powers.size(); ++i)
    AddAtom(*crystal, "A" + std::to_string(i), powers[i], 0.1f * float(i + 1), 0.5f, 0.5f);
  std::ostringstream os;
  crystal->WritePOVRay(os, Box());
  const std::string text = os.str();

  const std::regex declaration(R"(^   #declare ([A-Za-z_][A-Za-z0-9_]*) *= rgb <[^>]*>;$)");
  // Captures what follows the last comma, the colour argument of the sphere.
  const std::regex use(R"(^   MarvaneAtom\([^,]+,[^,]+,[^,]+,[^,]+,([^)]*)\)$)");
  std::vector<std::string> declared;
  std::vector<std::string> used;
  for (const std::string& line : Lines(text)) {
    std::smatch m;
    // A declaration that does not fit the pattern is reported at once, with its line. Otherwise it
    // would only be missing from the list.
    if (std::regex_match(line, m, declaration)) declared.push_back(m[1]);
    else if (line.find("#declare") != std::string::npos) ADD_FAILURE() << "malformed: " << line;
    if (std::regex_match(line, m, use)) used.push_back(m[1]);
  }
  EXPECT_EQ(declared, (std::vector<std::string>{"colour_Fe3", "colour_Fe3_2", "colour_O1", "colour_O1_2",
                                                "colour_freebond_2", "colour_", "colour_Fe3_2_2", "colour_freebond",
                                                "colour_nonfreebond"}));
  EXPECT_EQ(std::set<std::string>(declared.begin(), declared.end()).size(), declared.size());
  // Needed before the loop, which indexes used by power. Atom i was given power i, so the two
  // lists run in parallel, and the two bond colours at the end of declared are not reached.
  ASSERT_EQ(used.size(), powers.size());
  for (size_t i = 0; i < powers.size(); ++i) {
    EXPECT_EQ(used[i], declared[i]);
    EXPECT_EQ(crystal->GetPOVRayColour(*powers[i]), declared[i]);
  }
  // A power the crystal does not own still gets a colour that parses.
  ScatteringPowerAtom stranger("S", "S");
  stranger.SetColourRGB(1, 1, 0);
  EXPECT_EQ(crystal->GetPOVRayColour(stranger), "rgb <1,1,0>");
}

TEST(CrystalPOVRayTest, EmptyCrystalWritesMacrosCellAndColours) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  AddPower(*crystal, "A", "C");
  AddPower(*crystal, "B", "N");
  std::ostringstream os;
  crystal->WritePOVRay(os, Box());
  const std::string text = os.str();
  int declares = 0, bonds = 0;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("   #declare colour_", 0) == 0) ++declares;
    if (line.rfind("    MarvaneBond(", 0) == 0) ++bonds;
  }
  EXPECT_EQ(declares, 4);  // two powers and the two bond colours
  EXPECT_EQ(bonds, 12);
  // The heading with its newline is 35 characters long, so nothing may follow it when there are no
  // atoms.
  EXPECT_EQ(text.substr(text.size() - 35), "/////////////// SCATTERERS ///////\n");
}

// ------------------------------------------------------- minimal-distance table

TEST(CrystalMinimalDistanceTableTest, OneAtom) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  AddAtom(*crystal, "O1", AddPower(*crystal, "O", "O"), 0.1f, 0.2f, 0.3f);
  std::ostringstream os;
  crystal->PrintMinimalDistanceTable(0.05f, os);
  // The distance of an atom to itself is 0.000, and not the 10 A to its nearest copy in the next
  // cell.
  EXPECT_EQ(os.str(),
            "Table of minimal distances between all components (atoms)\n"
            "               O1     \n"
            "O1             0.000 \n");
}

TEST(CrystalMinimalDistanceTableTest, ThreeComponents) {
  // A 16.384 A cell: 0.001 A per fixed-point step. The later atoms lie at
  // lower coordinates, so each row sees the earlier atoms at positive steps.
  auto crystal = MakeCrystal(16.384f, 16.384f, 16.384f, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  // A power of two, so the offsets and coordinates below are exact in float and no rounding can
  // disturb the third decimal.
  const float step = 1 / 16384.f;
  AddAtom(*crystal, "O1", o, 0.5f, 0.5f, 0.5f);
  AddAtom(*crystal, "O2", o, 0.5f - 3000 * step, 0.5f, 0.5f);                   // 3 A from O1
  // The offsets of 3 A along x and 4 A along y form a 3-4-5 triangle. Both are less than half the
  // cell, 8.192 A, so the direct distance is also the shortest among the periodic images.
  AddAtom(*crystal, "LongName9", o, 0.5f - 3000 * step, 0.5f - 4000 * step, 0.5f);  // 4 A from O2, 5 from O1
  std::ostringstream os;
  crystal->PrintMinimalDistanceTable(0.05f, os);
  // The column heading cuts a name to 7 characters, while the row heading shows all 9 of
  // "LongName9". The table is written in full, so each distance has to appear the same on both
  // sides of the diagonal.
  EXPECT_EQ(os.str(),
            "Table of minimal distances between all components (atoms)\n"
            "               O1     O2     LongNam\n"
            "O1             0.000  3.000  5.000 \n"
            "O2             3.000  0.000  4.000 \n"
            "LongName9      5.000  4.000  0.000 \n");
}

} // namespace
