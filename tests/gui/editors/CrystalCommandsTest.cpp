// The crystal editor's commands: adding atoms, molecules and polyhedra,
// removing and duplicating scatterers, adding and removing scattering powers
// (a power in use is refused), anti-bump distances, relative position
// limits, the CIF and text saves and the Fenske-Hall import.
#include <gtest/gtest.h>

#include <wx/filedlg.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "editors/EditorTestSupport.h"
#include "gui/CommandScript.h"
#include "gui/editors/WXScatterer.h"
#include "gui/editors/WXScatteringPower.h"
#include "molecule/MolAtom.h"
#include "molecule/Molecule.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerSphere.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using CrystalCommandsTest = GuiTest;

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, so
// a menu item such as "Add Square Plane" becomes "Add_Square_Plane". Two items that differ only in
// punctuation would come out alike, and names within one instantiation must stay unique.
std::string ParamName(std::string name) {
  // The characters are changed in place in the by-value copy. The cast matters because
  // std::isalnum is undefined for a negative char.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// A file that cannot be opened gives an empty string rather than an error. Callers therefore need
// a check that some expected text is present, since a check that text is absent would pass on a
// missing file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// ------------------------------------------------------------ adding scatterers

TEST_F(CrystalCommandsTest, AddAtomPutsAChangeMeAtomOfTheChosenPowerAtTheOrigin) {
  // The crystal is declared before the window, so the window and the editor in it are destroyed
  // first, while the crystal they show still exists. The tests below keep this order.
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The answers are queued before the command runs because the command opens its dialogs while
  // ChooseMenu is still executing. The number is a zero-based position in the crystal's list of
  // powers.
  RecordingDialogs& dialogs = RecordDialogs({"choice 1"});  // Si, O, Fe: O
  ChooseMenu("Quartzite", "Add Atom");
  EXPECT_EQ((std::vector<std::string>{"Choose an atom type (ScatteringPower):"}), dialogs.TextsOf("choice"));
  // The sample holds Si1 and O1 at positions 0 and 1, so the new atom must be at 2. ASSERT stops
  // the test here, because the next line would index past the end if nothing had been added.
  ASSERT_EQ(3, crystal->GetScattererCount());
  auto* atom = dynamic_cast<Atom*>(&crystal->GetScatterer(2));
  ASSERT_NE(nullptr, atom);
  EXPECT_EQ("Change Me!", atom->GetName());
  // Addresses are compared, not names: the atom must refer to the crystal's own power, and an
  // equal copy would fail.
  EXPECT_EQ(&PowerNamed(*crystal, "O"), atom->GetScatteringPower());
  EXPECT_EQ(0, atom->GetX());
  EXPECT_EQ(0, atom->GetY());
  EXPECT_EQ(0, atom->GetZ());
  EXPECT_EQ(1, atom->GetOccupancy());
  EXPECT_NE(nullptr, dynamic_cast<WXAtom*>(atom->GetWXObj()));

  // A second script covers the cancelled dialog. The count must stay at the 3 reached above, so a
  // half-made atom would show.
  RecordDialogs({"cancel"});
  ChooseMenu("Quartzite", "Add Atom");
  EXPECT_EQ(3, crystal->GetScattererCount());
}

// Running the command twice shows that equal names are accepted: the second molecule is neither
// renamed nor refused.
TEST_F(CrystalCommandsTest, AddMoleculeAddsAnEmptyMoleculeEachTime) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  ChooseMenu("Quartzite", "Add Molecule");
  ChooseMenu("Quartzite", "Add Molecule");
  EXPECT_EQ((std::vector<std::string>{"Si1", "O1", "Molecule", "Molecule"}), ScattererNames(*crystal));
  // Both molecules have the same name, so they are fetched by position, 2 and 3, behind the two
  // sample atoms.
  for (long i = 2; i < 4; ++i) {
    auto* molecule = dynamic_cast<Molecule*>(&crystal->GetScatterer(i));
    ASSERT_NE(nullptr, molecule);
    EXPECT_EQ(0u, molecule->GetAtomList().size());
    EXPECT_NE(nullptr, molecule->GetWXObj());
  }
}

// One menu item with the answers to its three dialogs and the molecule expected from them.
struct PolyhedronCase {
  const char* item;
  int central, corner;  // in the powers Si, O, Zr, Cu
  // Kept as text because it is typed into the dialog as it stands and also parsed for the expected
  // length.
  const char* distance;
  const char* name;
  // Corner atoms only; the central atom comes on top, so an octahedron with 6 corners has 7 atoms.
  std::size_t corners;
};

class PolyhedronTest : public GuiTest, public testing::WithParamInterface<PolyhedronCase> {};

// The test runs the menu item with two power choices and a bond length, then measures the molecule
// that results. It relies on the central atom being first in the atom list and the corners
// following it.
TEST_P(PolyhedronTest, APolyhedronIsNamedAfterItsPowersAndHasItsCornersAtTheDistance) {
  const PolyhedronCase& c = GetParam();
  Crystal crystal(10, 10, 10, "P1");
  crystal.SetName("Host");
  // The order of this list gives the case table its indices: Si is 0, O is 1, Zr is 2 and Cu is 3.
  // Reordering it would change what each case selects.
  for (const char* element : {"Si", "O", "Zr", "Cu"}) crystal.AddScatteringPower(new ScatteringPowerAtom(element, element));
  TestWindow window;
  ShowCrystal(crystal, window);
  // The answers follow the order in which the command asks: central power, corner power, then
  // distance.
  RecordingDialogs& dialogs =
      RecordDialogs({"choice " + std::to_string(c.central), "choice " + std::to_string(c.corner),
                     std::string("text ") + c.distance});
  ChooseMenu("Host", c.item);
  EXPECT_EQ((std::vector<std::string>{"Bond length"}), dialogs.TextsOf("text"));
  ASSERT_EQ(1, crystal.GetScattererCount());
  auto* molecule = dynamic_cast<Molecule*>(&crystal.GetScatterer(0));
  ASSERT_NE(nullptr, molecule);
  EXPECT_EQ(c.name, molecule->GetName());
  const auto& atoms = molecule->GetAtomList();
  // This also guards the reads of atoms[0] and atoms[1] below, which would be out of range for an
  // empty molecule.
  ASSERT_EQ(c.corners + 1, atoms.size());
  const float distance = static_cast<float>(std::atof(c.distance));
  // The tolerance is relative, so it grows with the bond: 0.001 for a length of 1 and 0.0021 for
  // 2.1.
  for (std::size_t i = 1; i < atoms.size(); ++i)  // the builders' corners are good to 0.1 %
    EXPECT_NEAR(distance, ComputeAtomDistance(*atoms[0], *atoms[i]), 1e-3 * distance) << atoms[i]->GetName();
  // The central atom carries the bare name of its power and the first corner adds a 1. For ZrO6
  // these are "Zr" and "O1", and for CuCu4 they are "Cu" and "Cu1".
  EXPECT_EQ(crystal.GetScatteringPowerRegistry().Get(c.central).GetName(), atoms[0]->GetName());
  EXPECT_EQ(crystal.GetScatteringPowerRegistry().Get(c.corner).GetName() + "1", atoms[1]->GetName());
  EXPECT_NE(nullptr, molecule->GetWXObj());
}

// The square plane takes Cu for both roles, which shows that centre and corners may share a power.
// ZrO8 and ZrO6 each occur twice with different shapes, so a molecule's name does not tell its
// geometry; the test checks names, counts and distances, not angles.
INSTANTIATE_TEST_SUITE_P(
    Items, PolyhedronTest,
    testing::Values(PolyhedronCase{"Add Tetrahedron", 0, 1, "1", "SiO4", 4},
                    PolyhedronCase{"Add Octahedron", 2, 1, "2.1", "ZrO6", 6},
                    PolyhedronCase{"Add Triangle Plane", 0, 1, "1.5", "SiO3", 3},
                    PolyhedronCase{"Add Square Plane", 3, 3, "1.9", "CuCu4", 4},
                    PolyhedronCase{"Add Cube", 2, 1, "2.5", "ZrO8", 8},
                    PolyhedronCase{"Add Antiprism Tetragonal", 2, 1, "2.2", "ZrO8", 8},
                    PolyhedronCase{"Add Prism Trigonal", 2, 1, "2.0", "ZrO6", 6},
                    PolyhedronCase{"Add Icosahedron", 2, 1, "1", "ZrO12", 12}),
    [](const testing::TestParamInfo<PolyhedronCase>& info) { return ParamName(info.param.item); });

// One way to leave the tetrahedron command without a result: the scripted answers and the message
// they must lead to.
struct RefusedPolyhedronCase {
  const char* name;
  // Given in the order of the dialogs. A shorter list means that the command has to end earlier.
  std::vector<std::string> answers;
  std::string refusal;  // the message box shown, "" for none
};

// Zero and negative lengths share this text, which is compared whole, so a change of wording in
// the command must be repeated here.
const char kNotPositive[] = "Whooops: The bond length must be > 0 (Angstroems): no polyhedron is added";
// A text that is no number is refused as it is typed; Cancel then ends the command.
const char kNoNumber[] =
    "Whooops: The text \"abc\" is not a number (written like 1.5 or 2e-3): type a number, or Cancel";

class RefusedPolyhedronTest : public GuiTest, public testing::WithParamInterface<RefusedPolyhedronCase> {};

// Each case plays its answers and then checks three things: the scatterers are the sample's own
// two, the script was used up, and the message box appeared exactly when one was expected.
TEST_P(RefusedPolyhedronTest, ACancelOrADistanceOfZeroOrLessAddsNothing) {
  const RefusedPolyhedronCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordingDialogs& dialogs = RecordDialogs(c.answers);
  ChooseMenu("Quartzite", "Add Tetrahedron");
  EXPECT_EQ((std::vector<std::string>{"Si1", "O1"}), ScattererNames(*crystal));
  // An answer left over would mean that the command gave up before the dialog the case is about,
  // and the unchanged crystal would then prove nothing.
  EXPECT_EQ(0u, dialogs.UnusedAnswerCount());
  // The count is asserted first because element 0 is read below. It also rejects a message after a
  // plain cancel.
  ASSERT_EQ(c.refusal.empty() ? 0u : 1u, MessagesShown(dialogs).size());
  if (!c.refusal.empty()) {
    EXPECT_EQ(c.refusal, MessagesShown(dialogs)[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedPolyhedronTest,
    testing::Values(RefusedPolyhedronCase{"cancel_central", {"cancel"}, ""},
                    RefusedPolyhedronCase{"cancel_corner", {"choice 0", "cancel"}, ""},
                    RefusedPolyhedronCase{"cancel_distance", {"choice 0", "choice 1", "cancel"}, ""},
                    RefusedPolyhedronCase{"zero", {"choice 0", "choice 1", "text 0"}, kNotPositive},
                    RefusedPolyhedronCase{"negative", {"choice 0", "choice 1", "text -1.5"}, kNotPositive},
                    RefusedPolyhedronCase{"no_number", {"choice 0", "choice 1", "text abc", "cancel"}, kNoNumber}),
    [](const testing::TestParamInfo<RefusedPolyhedronCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ removing and duplicating

TEST_F(CrystalCommandsTest, DuplicateScattererAddsANamedCopyAtTheEnd) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The index counts scatterers here, not powers: 0 is Si1 and 1 is O1.
  RecordingDialogs& dialogs = RecordDialogs({"choice 1"});
  ChooseMenu("Quartzite", "Duplicate Scatterer");
  EXPECT_EQ((std::vector<std::string>{"Select the Scatterer to duplicate:"}), dialogs.TextsOf("choice"));
  EXPECT_EQ((std::vector<std::string>{"Si1", "O1", "O1(copy)"}), ScattererNames(*crystal));
  // A dynamic_cast to a reference throws std::bad_cast on the wrong type, so a copy that is not an
  // Atom fails the test without a null check.
  const Atom& source = dynamic_cast<Atom&>(ScattererNamed(*crystal, "O1"));
  const Atom& copy = dynamic_cast<Atom&>(ScattererNamed(*crystal, "O1(copy)"));
  // Exact comparison is right here because a copied value passes through no arithmetic that could
  // round it.
  EXPECT_EQ(source.GetX(), copy.GetX());
  EXPECT_EQ(source.GetY(), copy.GetY());
  EXPECT_EQ(source.GetZ(), copy.GetZ());
  EXPECT_EQ(source.GetOccupancy(), copy.GetOccupancy());
  // The copy shares the power of its source by address; duplicating a scatterer must not duplicate
  // its power.
  EXPECT_EQ(source.GetScatteringPower(), copy.GetScatteringPower());
  EXPECT_NE(nullptr, dynamic_cast<WXAtom*>(copy.GetWXObj()));
}

TEST_F(CrystalCommandsTest, RemoveScattererDestroysTheChosenOneWithItsEditor) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  // Position 0 is Si1, so O1 must move up and remain as the sole scatterer.
  RecordDialogs({"choice 0"});
  ChooseMenu("Quartzite", "Remove Scatterer");
  EXPECT_EQ((std::vector<std::string>{"O1"}), ScattererNames(*crystal));
  // FindPanel reports an unknown panel by throwing, so the exception shows that the editor went
  // together with its atom.
  EXPECT_THROW(CommandScript::FindPanel("Si1"), CommandError);
  // With one scatterer left the command still asks, and cancelling must keep it.
  RecordDialogs({"cancel"});
  ChooseMenu("Quartzite", "Remove Scatterer");
  EXPECT_EQ((std::vector<std::string>{"O1"}), ScattererNames(*crystal));
}

TEST_F(CrystalCommandsTest, APowerThatScatterersUseIsNotRemovedAndTheMessageNamesThem) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  // A second user of O is added before the editor is shown, so that the message has two names to
  // list.
  crystal->AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "O2", &PowerNamed(*crystal, "O")));
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The XML taken before the command covers powers and scatterers together, so the comparison
  // afterwards would reveal a partial removal as well as a complete one.
  const std::string before = XMLOf(*crystal);
  RecordingDialogs& dialogs = RecordDialogs({"choice 1"});  // O
  ChooseMenu("Quartzite", "Remove Scattering Power");
  EXPECT_EQ(before, XMLOf(*crystal));
  ASSERT_EQ(1u, MessagesShown(dialogs).size());
  // The users are listed by class and name in crystal order, separated by commas.
  EXPECT_EQ("Whooops: The scattering power O is still used by Atom O1, Atom O2: it is not removed",
            MessagesShown(dialogs)[0]);
  // The atoms still show their power.
  EXPECT_EQ("O", dynamic_cast<WXAtom*>(ScattererNamed(*crystal, "O2").GetWXObj())->GetPowerButton().GetControlText());
}

TEST_F(CrystalCommandsTest, AnUnusedPowerIsRemovedWithItsEditor) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordingDialogs& dialogs = RecordDialogs({"choice 2"});  // Fe
  // ChooseMenu returns what the command wrote to standard output, which the last check of this
  // test searches.
  const std::string printed = ChooseMenu("Quartzite", "Remove Scattering Power");
  EXPECT_TRUE(MessagesShown(dialogs).empty());
  EXPECT_EQ(2, crystal->GetScatteringPowerRegistry().GetCount());
  // A result of -1 means that the name is no longer registered. The count alone would not tell
  // which of the three powers was removed.
  EXPECT_EQ(-1, crystal->GetScatteringPowerRegistry().Find("Fe", "ScatteringPowerAtom", true));
  EXPECT_NE(std::string::npos, printed.find("<Crystal")) << "the crystal's XML goes to standard output";
}

// ------------------------------------------------------------ scattering powers

TEST_F(CrystalCommandsTest, AddedPowersGetTheirDefaultsAndTheirEditors) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  ChooseMenu("Quartzite", "Add Atomic Scattering Power");
  ChooseMenu("Quartzite", "Add Sphere Scattering Power");
  // A reference, not a copy, so it reflects the two powers the commands have just added.
  ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
  // Three sample powers and two new ones. The new ones are appended in command order, which puts
  // the atomic power at 3 and the sphere at 4.
  ASSERT_EQ(5, powers.GetCount());
  auto* atomic = dynamic_cast<ScatteringPowerAtom*>(&powers.Get(3));
  ASSERT_NE(nullptr, atomic);
  // The spelling differs from the "Change Me!" that a new atom gets, in the capital letter and in
  // the exclamation mark.
  EXPECT_EQ("Change me", atomic->GetName());
  EXPECT_EQ("H", atomic->GetSymbol());
  EXPECT_EQ(1.0f, atomic->GetBiso());
  EXPECT_NE(nullptr, dynamic_cast<WXScatteringPowerAtom*>(atomic->GetWXObj()));
  auto* sphere = dynamic_cast<ScatteringPowerSphere*>(&powers.Get(4));
  ASSERT_NE(nullptr, sphere);
  EXPECT_EQ("C60", sphere->GetName());
  EXPECT_NE(nullptr, dynamic_cast<WXScatteringPowerSphere*>(sphere->GetWXObj()));
}

// Two powers chosen by position, the distance answer, and the pair that the crystal must then
// hold.
struct AntiBumpCase {
  const char* name;
  int first, second;
  const char* distance;  // "ok": the dialog's own text
  // In Angstrom, although the crystal stores the square. For "ok" this is the text the dialog
  // offers by itself, 1.2.
  float expectedDistance;
  bool canOverlap;
};

class AntiBumpTest : public GuiTest, public testing::WithParamInterface<AntiBumpCase> {};

// The command asks for two powers and a distance. Choosing one power twice must give a pair that
// can overlap, and two different powers a pair that cannot.
TEST_P(AntiBumpTest, EachCommandAddsOnePairThatMayMergeOnlyForOnePower) {
  const AntiBumpCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  // "ok" accepts the dialog as it opens, while another value is typed first, as in "text 3.1". The
  // conversion to std::string makes the comparison one of characters; two const char pointers
  // would be compared by address.
  const std::string distance = std::string(c.distance) == "ok" ? "ok" : std::string("text ") + c.distance;
  RecordingDialogs& dialogs =
      RecordDialogs({"choice " + std::to_string(c.first), "choice " + std::to_string(c.second), distance});
  ChooseMenu("Quartzite", "Add Antibump distance");
  EXPECT_EQ((std::vector<std::string>{"Atom type (ScatteringPower) #1", "Atom type (ScatteringPower) #2"}),
            dialogs.TextsOf("choice"));
  const Crystal::BumpMergeList& pairs = crystal->GetBumpMergeList();
  // The sample starts without pairs, so the one found is the one just added, and element 0 may be
  // read.
  ASSERT_EQ(1u, pairs.size());
  const ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
  // The pair keeps the order of the two choices. With 0 and 1 chosen, Si comes first and O second.
  EXPECT_EQ(&powers.Get(c.first), pairs[0].first.first);
  EXPECT_EQ(&powers.Get(c.second), pairs[0].first.second);
  // The stored value is a squared distance: 1.2 gives 1.44 and 3.1 gives 9.61.
  EXPECT_NEAR(c.expectedDistance * c.expectedDistance, pairs[0].second.mDist2, 1e-5);
  EXPECT_EQ(c.canOverlap, pairs[0].second.mCanOverlap);
  // The update recomputed the cost the "AntiBump" field shows.
  EXPECT_EQ(FormatFixed(crystal->GetLastAntiBumpCost()), ShownText("Quartzite/AntiBump"));
}

// Choice 1 taken twice pairs O with itself, the case that may merge. Choices 0 and 1 pair Si with
// O.
INSTANTIATE_TEST_SUITE_P(Pairs, AntiBumpTest,
                         testing::Values(AntiBumpCase{"same_power", 1, 1, "ok", 1.2f, true},
                                         AntiBumpCase{"two_powers", 0, 1, "3.1", 3.1f, false}),
                         [](const testing::TestParamInfo<AntiBumpCase>& info) { return std::string(info.param.name); });

TEST_F(CrystalCommandsTest, RelativeLimitsHoldEveryPositionWithinTheDistanceInAngstrom) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();  // a = 10, b = 11, c = 12
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordDialogs({"text -0.5"});  // the sign does not count
  ChooseMenu("Quartzite", "Set Relative Limits On All XYZ Parameters");
  // The limits are typed in Angstrom but the positions are fractions of the cell, so each axis
  // divides by its own edge: 0.5 becomes 0.05 along a, about 0.0455 along b and about 0.0417 along
  // c.
  const float lengths[3] = {10, 11, 12};
  for (const char* name : {"Si1", "O1"}) {
    Scatterer& atom = ScattererNamed(*crystal, name);
    // GetPar finds a parameter by the address of its value, so x, y and z are reached by stepping
    // this pointer through three consecutive floats.
    const float* xyz = atom.GetPositionPointer();
    for (int axis = 0; axis < 3; ++axis) {
      const RefinablePar& par = *atom.GetPar(xyz + axis);
      EXPECT_TRUE(par.IsLimited()) << name << axis;
      EXPECT_NEAR(xyz[axis] - 0.5f / lengths[axis], par.GetMin(), 1e-6) << name << axis;
      EXPECT_NEAR(xyz[axis] + 0.5f / lengths[axis], par.GetMax(), 1e-6) << name << axis;
    }
  }
  // A fixed check beside the computed ones: Si1 has x = 0.25, and 0.25 minus and plus 0.05 gives
  // 0.20 and 0.30. It would catch a mistake in the formula the loop repeats.
  const RefinablePar& x = *ScattererNamed(*crystal, "Si1").GetPar(ScattererNamed(*crystal, "Si1").GetPositionPointer());
  EXPECT_NEAR(0.20f, x.GetMin(), 1e-6);
  EXPECT_NEAR(0.30f, x.GetMax(), 1e-6);
}

// ------------------------------------------------------------ files

struct SaveCase {
  const char* item;
  const char* wildcard;
  const char* firstWords;  // what the file starts with
};

class SaveTest : public GuiTest, public testing::WithParamInterface<SaveCase> {};

// The save runs twice: first over an existing file, which must be replaced without a message, then
// into a folder that does not exist, which must produce one.
TEST_P(SaveTest, TheSaveAsksBeforeReplacingAFileAndSaysWhenItCannotWrite) {
  const SaveCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  {
    // The enclosing block closes the stream, so the old text is on disk before the command opens
    // the same file.
    std::ofstream old("crystal.out");
    old << "an older file\n";
  }
  RecordingDialogs& dialogs = RecordDialogs({"file crystal.out"});
  ChooseMenu("Quartzite", c.item);
  ASSERT_EQ(1u, dialogs.ShownOf("file").size());
  // The scripted dialog only supplies a path, so the question before overwriting is checked
  // through the style flags the command passes.
  EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, dialogs.ShownOf("file").at(0).style);
  EXPECT_EQ(c.wildcard, dialogs.ShownOf("file").at(0).wildcard);
  const std::string written = ReadFile("crystal.out");
  // Finding none of the old text shows that the file was replaced and not appended to.
  EXPECT_EQ(std::string::npos, written.find("an older file"));
  // The text may stand at any place in the file. This check also keeps the previous one
  // meaningful, since an unreadable file would come back empty.
  EXPECT_NE(std::string::npos, written.find(c.firstWords)) << written.substr(0, 200);
  EXPECT_TRUE(MessagesShown(dialogs).empty());

  // A new script gives a separate record of messages, so the one counted below belongs to the
  // failed save.
  RecordingDialogs& failing = RecordDialogs({"file no-such-folder/crystal.out"});
  ChooseMenu("Quartzite", c.item);
  ASSERT_EQ(1u, MessagesShown(failing).size());
  EXPECT_NE(std::string::npos, MessagesShown(failing)[0].find("Error opening file for output:no-such-folder/crystal.out"))
      << MessagesShown(failing)[0];
}

// The items become the test names "Save_as_CIF" and "Save_as_text".
INSTANTIATE_TEST_SUITE_P(Saves, SaveTest,
                         testing::Values(SaveCase{"Save as CIF", "*.cif", "data_"},
                                         SaveCase{"Save as text", "*.txt",
                                                  "Table of minimal distances between all components"}),
                         [](const testing::TestParamInfo<SaveCase>& info) { return ParamName(info.param.item); });

TEST_F(CrystalCommandsTest, TheTextSaveHoldsTheReportAndThenTheDistanceTable) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordDialogs({"file report.txt"});
  ChooseMenu("Quartzite", "Save as text");
  // The expected text is made by the model's own print methods after the save, and the files must
  // agree character for character. The report comes first, and the argument 0.05 has to match the
  // one the command uses, or the tables could differ.
  std::ostringstream expected;
  crystal->Print(expected);
  crystal->PrintMinimalDistanceTable(0.05f, expected);
  EXPECT_EQ(expected.str(), ReadFile("report.txt"));
}

// The sample has two scatterers and three powers. After the import it has three and five, so two
// powers were new.
TEST_F(CrystalCommandsTest, AFenskeHallImportAddsAMoleculeNamedByTheFile) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  const std::string path = std::string(MARVANE_TEST_DATA_DIR) + "/zmatrix/ethanol.fhz";
  RecordingDialogs& dialogs = RecordDialogs({"file " + path});
  ChooseMenu("Quartzite", "Import Molecule from Fenske-Hall Z-Matrix");
  EXPECT_EQ(wxFD_OPEN | wxFD_FILE_MUST_EXIST, dialogs.ShownOf("file").at(0).style);
  ASSERT_EQ(3, crystal->GetScattererCount());
  auto* molecule = dynamic_cast<Molecule*>(&crystal->GetScatterer(2));
  ASSERT_NE(nullptr, molecule);
  // The name is the file name with its extension but without the folders in front.
  EXPECT_EQ("ethanol.fhz", molecule->GetName());
  EXPECT_EQ(5u, molecule->GetAtomList().size());
  // The powers the file names and the crystal lacked were created (O was there).
  EXPECT_EQ(5, crystal->GetScatteringPowerRegistry().GetCount());
  EXPECT_NE(nullptr, molecule->GetWXObj());
  EXPECT_TRUE(MessagesShown(dialogs).empty());
}

// An input that the import must reject, with a piece of the message it must give.
struct BadImportCase {
  const char* name;
  const char* file;  // under the test data folder
  const char* message;
};

class BadImportTest : public GuiTest, public testing::WithParamInterface<BadImportCase> {};

// The failure may come at opening the file or while reading it, and in both cases the crystal must
// be left as if the command had never run.
TEST_P(BadImportTest, AFileThatCannotBeReadIsReportedAndTheCrystalStaysAsItWas) {
  const BadImportCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  TestWindow window;
  ShowCrystal(*crystal, window);
  // Powers are part of this XML too, so powers created before the import failed would make the
  // comparison below fail.
  const std::string before = XMLOf(*crystal);
  const std::string path = std::string(MARVANE_TEST_DATA_DIR) + "/zmatrix/" + c.file;
  RecordingDialogs& dialogs = RecordDialogs({"file " + path});
  ChooseMenu("Quartzite", "Import Molecule from Fenske-Hall Z-Matrix");
  EXPECT_EQ(before, XMLOf(*crystal));
  ASSERT_EQ(1u, MessagesShown(dialogs).size());
  EXPECT_NE(std::string::npos, MessagesShown(dialogs)[0].find(c.message)) << MessagesShown(dialogs)[0];
}

// The truncated file is expected to be named in its message, without fixing the rest of the
// wording.
INSTANTIATE_TEST_SUITE_P(
    Files, BadImportTest,
    testing::Values(BadImportCase{"missing", "no-such.fhz",
                                  "WXCrystal::OnMenuImportFenskeHallZMatrix() : Error opening file for input:"},
                    BadImportCase{"truncated", "truncated.fhz", "truncated.fhz"},
                    BadImportCase{"unknown_element", "unknownelement.fhz", "is not a known element"}),
    [](const testing::TestParamInfo<BadImportCase>& info) { return std::string(info.param.name); });

} // namespace
