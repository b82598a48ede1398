// The Z-matrix panel and its rows: labels name the referenced atoms, the
// add-atom command asks for as many references as the row has and refuses
// repeated ones, relative limits must be positive, the Fenske-Hall import
// and export report files they cannot use, and "Convert to Molecule"
// replaces the scatterer only after its command has returned.
#include <gtest/gtest.h>

#include <wx/filedlg.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "editors/EditorTestSupport.h"
#include "gui/CommandScript.h"
#include "gui/WXFieldRefPar.h"
#include "gui/editors/EditorSupport.h"
#include "gui/editors/WXZScatterer.h"
#include "molecule/Molecule.h"
#include "refobj/Units.h"
#include "structure/ZScatterer.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using ZScattererEditorTest = GuiTest;

// A chain C1-C2-O3-C4 (plus a dummy X5 on C4) named "Chain" in the sample crystal.
ZScatterer& AddChain(Crystal& crystal, bool withDummy = false) {
  // The constructor takes the three angles in radians, while the panel shows them in degrees; the
  // tests read back 10, 20 and 30.
  auto* chain = new ZScatterer("Chain", &crystal, 0.5f, 0.5f, 0.5f, 10 * kDegToRadDouble, 20 * kDegToRadDouble, 30 * kDegToRadDouble);
  const ScatteringPower* si = &PowerNamed(crystal, "Si");
  const ScatteringPower* o = &PowerNamed(crystal, "O");
  // After the name and power come three pairs: bond atom and length, angle atom and angle,
  // dihedral atom and dihedral angle. Atoms are given as zero-based indices of earlier rows,
  // angles in radians. The first rows have too few predecessors and pass 0 for the pairs they do
  // not use.
  chain->AddAtom("C1", si, 0, 0, 0, 0, 0, 0);
  chain->AddAtom("C2", si, 0, 1.54f, 0, 0, 0, 0);
  chain->AddAtom("O3", o, 1, 1.43f, 0, 109.5f * kDegToRadDouble, 0, 0);
  // Indices 2, 1 and 0 mean that C4 is bonded to O3, with its angle over C2 and its dihedral over
  // C1. The row labels must show exactly these names.
  chain->AddAtom("C4", si, 2, 1.43f, 1, 109.5f * kDegToRadDouble, 0, 60 * kDegToRadDouble);
  // A null power makes the row a dummy. It becomes row 4 and refers to rows 3, 2 and 1.
  if (withDummy) chain->AddAtom("X5", nullptr, 3, 1.0f, 2, 100 * kDegToRadDouble, 1, 0);
  crystal.AddScatterer(chain);
  return *chain;
}

// The index counts from zero in the registry of atoms. The Z-matrix must already be shown, since
// the row's window is what gets cast.
WXZAtom& RowOf(ZScatterer& chain, int i) {
  auto* row = dynamic_cast<WXZAtom*>(chain.GetZAtomRegistry().Get(i).GetWXObj());
  EXPECT_NE(nullptr, row);
  return *row;
}

// The labels of a row's fields, left to right.
std::vector<std::string> RowLabels(WXZAtom& row) {
  std::vector<std::string> labels;
  // Widgets that are not fields are skipped, so label positions match widget positions only while
  // the widgets before them are all fields.
  for (unsigned i = 0; i < row.GetWidgetList().Count(); ++i)
    if (auto* field = dynamic_cast<WXField*>(row.GetWidgetList().Get(i))) labels.push_back(field->GetFieldName());
  return labels;
}

TEST_F(ZScattererEditorTest, TheRowsNameTheirReferencedAtomsAndThePanelShowsTheAngles) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal, true);
  TestWindow window;
  ShowCrystal(*crystal, window);
  // Row 0 has no predecessor and so no geometry field. Each of the next three rows gains one more
  // reference, until row 3 has bond, angle and dihedral.
  EXPECT_EQ((std::vector<std::string>{"Type:", "Occup."}), RowLabels(RowOf(chain, 0)));
  EXPECT_EQ((std::vector<std::string>{"Type:", "Bond(w/C1)", "Occup."}), RowLabels(RowOf(chain, 1)));
  EXPECT_EQ((std::vector<std::string>{"Type:", "Bond(w/C2)", "Angle(w/C1)", "Occup."}), RowLabels(RowOf(chain, 2)));
  EXPECT_EQ((std::vector<std::string>{"Type:", "Bond(w/O3)", "Angle(w/C2)", "DihedralAngle(w/C1)", "Occup."}),
            RowLabels(RowOf(chain, 3)));
  EXPECT_EQ("O", RowOf(chain, 2).GetTypeButton().GetControlText());
  EXPECT_EQ("Dummy", RowOf(chain, 4).GetTypeButton().GetControlText());
  EXPECT_EQ("O3", RowOf(chain, 2).GetNameField().GetControlText());
  // Widget 1 is the bond field, because widget 0 is the type button.
  auto* bond = dynamic_cast<WXField*>(RowOf(chain, 3).GetWidgetList().Get(1));
  ASSERT_NE(nullptr, bond);
  // The shown text is parsed and compared with a tolerance, as the length is held as a float and
  // 1.43 has no exact binary form.
  EXPECT_NEAR(1.43, ParseLeadingDouble(bond->GetControlText()), 1e-5);
  EXPECT_NEAR(10, ParseLeadingDouble(ShownText("Chain/Phi:")), 1e-4);
  EXPECT_NEAR(20, ParseLeadingDouble(ShownText("Chain/Chi:")), 1e-4);
  EXPECT_NEAR(30, ParseLeadingDouble(ShownText("Chain/Psi:")), 1e-4);
  EXPECT_EQ("0.500000", ShownText("Chain/x:"));
}

TEST_F(ZScattererEditorTest, ARowsNameFieldRenamesItsAtom) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal);
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The row hands out its name field directly, so the text is typed into that object instead of
  // being sent to a field path.
  WXFieldString& name = RowOf(chain, 2).GetNameField();
  TypeInto(name, "O3a");
  PressEnter(name);
  EXPECT_EQ("O3a", chain.GetZAtomRegistry().Get(2).GetName());
}

TEST_F(ZScattererEditorTest, ADummyRowGivenAPowerGetsItsOccupancyField) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer* copy = &AddChain(*crystal, true);
  // A rebuilt parameter list gives no occupancy parameter to a dummy row.
  copy->UseGlobalScatteringPower(true);
  // Switching the global power on and off again forces the rebuild and leaves the setting as it
  // was before.
  copy->UseGlobalScatteringPower(false);
  // This confirms the starting condition: without it the test could pass with a row that had its
  // occupancy parameter all along.
  ASSERT_LT(copy->FindPar(&copy->GetZAtomRegistry().Get(4).GetOccupancy()), 0);
  TestWindow window;
  ShowCrystal(*crystal, window);
  WXZAtom& row = RowOf(*copy, 4);
  // The last widget is looked up at each call, not remembered, so the same lambda sees the field
  // that replaces the empty one.
  const auto isEmpty = [&row]() {
    return dynamic_cast<WXFieldEmpty*>(row.GetWidgetList().Get(row.GetWidgetList().Count() - 1)) != nullptr;
  };
  EXPECT_TRUE(isEmpty());
  RecordingDialogs& dialogs = RecordDialogs({"choice 1"});
  // The click is built by hand and sent to this row's own button. ProcessEvent handles it before
  // returning, so the dialogs and the power can be checked at once without pumping events.
  wxCommandEvent click(wxEVT_BUTTON, row.GetTypeButton().GetFieldId());
  click.SetEventObject(&row.GetTypeButton());
  row.GetTypeButton().GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ((std::vector<std::string>{"Choose a new Scattering Power"}), dialogs.TextsOf("choice"));
  EXPECT_EQ(&PowerNamed(*crystal, "O"), copy->GetZAtomRegistry().Get(4).GetScatteringPower());
  EXPECT_EQ("O", row.GetTypeButton().GetControlText());
  // The row reference is still used after the change of power: the row object stays and only its
  // occupancy widget is exchanged.
  EXPECT_FALSE(isEmpty());
  auto* occupancy = dynamic_cast<WXFieldRefPar*>(row.GetWidgetList().Get(row.GetWidgetList().Count() - 1));
  ASSERT_NE(nullptr, occupancy);
  // The field must edit the parameter that refers to this atom's occupancy, so the parameter
  // objects are compared and not their values.
  EXPECT_EQ(copy->GetPar(&copy->GetZAtomRegistry().Get(4).GetOccupancy()), &occupancy->GetParameter());
}

// ------------------------------------------------------------ adding atoms

struct AddAtomCase {
  const char* name;
  int rowsBefore;
  std::vector<std::string> answers;  // after the power (Fe)
  std::vector<std::string> asked;    // the choosers' messages after the power's
  bool added;
  const char* refusal;  // the message shown, "" for none
};

class AddZAtomTest : public GuiTest, public testing::WithParamInterface<AddAtomCase> {};

TEST_P(AddZAtomTest, TheRowAsksForItsReferencesAndRefusesRepeatedOnes) {
  const AddAtomCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  auto* zmatrix = new ZScatterer("Z", crystal.get());
  const char* names[] = {"A1", "A2", "A3", "A4"};
  // The columns are bond, angle and dihedral atom. The fourth row, {2, 1, 0}, is bonded to A3 with
  // its angle over A2 and its dihedral over A1. Unused references of the first rows stay 0.
  const int references[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
  for (int i = 0; i < c.rowsBefore; ++i)
    zmatrix->AddAtom(names[i], &PowerNamed(*crystal, "Si"), references[i][0], 1.5f, references[i][1],
                     110 * kDegToRadDouble, references[i][2], 0);
  crystal->AddScatterer(zmatrix);
  TestWindow window;
  ShowCrystal(*crystal, window);
  // Every case begins by choosing Fe, the third power, so the case table lists only what follows.
  std::vector<std::string> answers{"choice 2"};
  answers.insert(answers.end(), c.answers.begin(), c.answers.end());
  RecordingDialogs& dialogs = RecordDialogs(answers);
  ChooseMenu("Z", "Add an Atom");
  // No answer may be left over. Together with the list of choosers this shows that the row asked
  // for as many references as it has, and no more.
  EXPECT_EQ(0u, dialogs.UnusedAnswerCount());
  std::vector<std::string> asked{"Choose an atom type (ScatteringPower):"};
  asked.insert(asked.end(), c.asked.begin(), c.asked.end());
  EXPECT_EQ(asked, dialogs.TextsOf("choice"));
  // An empty refusal text means that no message may appear. This covers a cancelled dialog too,
  // which adds nothing and stays silent.
  if (*c.refusal) {
    EXPECT_EQ((std::vector<std::string>{std::string("Whooops: ") + c.refusal}), MessagesShown(dialogs));
  } else {
    EXPECT_TRUE(MessagesShown(dialogs).empty());
  }
  if (!c.added) {
    EXPECT_EQ(c.rowsBefore, zmatrix->GetAtomCount());
    return;
  }
  ASSERT_EQ(c.rowsBefore + 1, zmatrix->GetAtomCount());
  const ZAtom& atom = zmatrix->GetZAtomRegistry().Get(c.rowsBefore);
  // The name is made of the power's name and the new count of atoms: with three rows before it,
  // the fourth atom is called Fe4.
  EXPECT_EQ("Fe" + std::to_string(c.rowsBefore + 1), atom.GetName());
  EXPECT_EQ(&PowerNamed(*crystal, "Fe"), atom.GetScatteringPower());
  // The events have not been pumped here, so the new atom must have its row as soon as the command
  // returns.
  EXPECT_NE(nullptr, dynamic_cast<WXZAtom*>(atom.GetWXObj()));
}

// Row choices count from zero and "ok" accepts the offered number. In the cases with a repeated
// atom all answers are still consumed: the refusal comes after the last dialog, not at the
// repeated choice. A bond length of 0 is refused as well, since it must be above zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddZAtomTest,
    testing::Values(
        AddAtomCase{"first_asks_only_for_the_power", 0, {}, {}, true, ""},
        AddAtomCase{"second_asks_for_a_bond", 1, {"choice 0", "text 1.9"}, {"Choose the bonded atom"}, true, ""},
        AddAtomCase{"third_asks_for_an_angle", 2, {"choice 1", "ok", "choice 0", "ok"},
                    {"Choose the bonded atom", "Angle Atom"}, true, ""},
        AddAtomCase{"fourth_asks_for_a_dihedral", 3, {"choice 2", "ok", "choice 1", "ok", "choice 0", "text 180"},
                    {"Choose the bonded atom", "Angle Atom", "Dihedral angle Atom"}, true, ""},
        AddAtomCase{"third_with_bond_atom_as_angle_atom", 2, {"choice 1", "ok", "choice 1", "ok"},
                    {"Choose the bonded atom", "Angle Atom"}, false, "Bond, angle an dihedral atoms *must* be different"},
        AddAtomCase{"fourth_with_dihedral_atom_as_bond_atom", 3,
                    {"choice 2", "ok", "choice 1", "ok", "choice 2", "ok"},
                    {"Choose the bonded atom", "Angle Atom", "Dihedral angle Atom"}, false,
                    "Bond, angle an dihedral atoms *must* be different"},
        AddAtomCase{"second_with_a_zero_bond", 1, {"choice 0", "text 0"}, {"Choose the bonded atom"}, false,
                    "The bond length must be > 0 (Angstroems)"},
        AddAtomCase{"cancelled_at_the_angle", 2, {"choice 1", "ok", "cancel"}, {"Choose the bonded atom", "Angle Atom"},
                    false, ""}),
    [](const testing::TestParamInfo<AddAtomCase>& info) { return std::string(info.param.name); });

TEST_F(ZScattererEditorTest, TheNewRowHoldsTheTypedLengthAndAnglesInRadians) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal);
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The script runs in dialog order: power O, bond to row 3 (C4) with 1.25, angle over row 2 (O3)
  // with 120, dihedral over row 1 (C2) with -60.
  RecordingDialogs& dialogs =
      RecordDialogs({"choice 1", "choice 3", "text 1.25", "choice 2", "text 120", "choice 1", "text -60"});
  ChooseMenu("Chain", "Add an Atom");
  EXPECT_EQ((std::vector<std::string>{"Enter bond length (Angstroems)", "Enter bond angle (degrees)",
                                      "Enter dihedral angle (degrees)"}),
            dialogs.TextsOf("text"));
  ASSERT_EQ(5, chain.GetAtomCount());
  const ZAtom& atom = chain.GetZAtomRegistry().Get(4);
  EXPECT_EQ("O5", atom.GetName());  // four components before it
  EXPECT_EQ(3, atom.GetBondAtom());
  EXPECT_EQ(2, atom.GetAngleAtom());
  EXPECT_EQ(1, atom.GetDihedralAtom());
  EXPECT_FLOAT_EQ(1.25f, atom.GetBondLength());
  EXPECT_NEAR(120 * kDegToRadDouble, atom.GetAngle(), 1e-6);
  // Both angles are reduced by whole turns before they are compared, because -60 and 300 degrees
  // are the same dihedral and either may be stored.
  EXPECT_NEAR(std::remainder(-60 * kDegToRadDouble, 2 * M_PI), std::remainder(atom.GetDihedralAngle(), 2 * M_PI), 1e-6);
  EXPECT_EQ((std::vector<std::string>{"Type:", "Bond(w/C4)", "Angle(w/O3)", "DihedralAngle(w/C2)", "Occup."}),
            RowLabels(RowOf(chain, 4)));
}

// ------------------------------------------------------------ limits and pivot

struct LimitCase {
  const char* item;
  const char* typed;
  const RefParType* const* type;
  double expected;  // internal units; 0: refused
  bool isNumber = true;  // false: refused as typed, then the dialog is cancelled
};

class ZLimitTest : public GuiTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(ZLimitTest, RelativeLimitsArePositiveAndAnglesAreTypedInDegrees) {
  const LimitCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal);
  TestWindow window;
  ShowCrystal(*crystal, window);
  std::vector<std::string> answers{std::string("text ") + c.typed};
  // Text that is no number makes the dialog ask again, so this case needs a second answer to end
  // it.
  if (!c.isNumber) answers.push_back("cancel");
  RecordingDialogs& dialogs = RecordDialogs(answers);
  ChooseMenu("Chain", c.item);
  long limited = 0;
  for (long i = 0; i < chain.GetParCount(); ++i) {
    const RefinablePar& par = chain.GetPar(i);
    // Parameters of other types and those not in use are passed over; the command is expected to
    // limit only the remaining ones.
    if (!par.GetType()->IsInBranchOf(*c.type) || !par.IsUsed()) continue;
    // A refused limit has no range to compare, so these cases are judged by their message alone.
    if (c.expected == 0) continue;
    ++limited;
    EXPECT_TRUE(par.IsLimited()) << par.GetName();
    // The limits are relative to the present value: 0.05 on a bond of 1.54 gives 1.49 to 1.59. For
    // angles the typed degrees are expected in radians, so 5 becomes about 0.0873 on either side.
    EXPECT_NEAR(par.GetValue() - c.expected, par.GetMin(), 1e-5) << par.GetName();
    EXPECT_NEAR(par.GetValue() + c.expected, par.GetMax(), 1e-5) << par.GetName();
  }
  if (!c.isNumber) {
    EXPECT_EQ((std::vector<std::string>{"Whooops: The text \"" + std::string(c.typed) +
                                        "\" is not a number (written like 1.5 or 2e-3): type a number, or Cancel"}),
              MessagesShown(dialogs));
  } else if (c.expected == 0) {
    EXPECT_EQ((std::vector<std::string>{"Whooops: Limit must be > 0 !"}), MessagesShown(dialogs));
  } else {
    // Without this count the loop could match no parameter at all and the test would pass without
    // checking a limit.
    EXPECT_GT(limited, 0);
    EXPECT_TRUE(MessagesShown(dialogs).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, ZLimitTest,
    testing::Values(LimitCase{"Set limits (relative) on all bondlengths", "0.05", &gParTypeBondLengths, 0.05},
                    LimitCase{"Set limits (relative) on all bond angles", "5", &gParTypeBondAngles, 5 * kDegToRadDouble},
                    LimitCase{"Set limits (relative) on all dihedral angles", "2.5", &gParTypeDihedralAngles,
                              2.5 * kDegToRadDouble},
                    LimitCase{"Set limits (relative) on all bondlengths", "0", &gParTypeBondLengths, 0},
                    LimitCase{"Set limits (relative) on all bond angles", "-3", &gParTypeBondAngles, 0},
                    LimitCase{"Set limits (relative) on all dihedral angles", "none", &gParTypeDihedralAngles, 0, false}),
    [](const testing::TestParamInfo<LimitCase>& info) {
      // The first 28 characters are common to all items and are cut off. The typed text is
      // appended because items occur twice, and characters not allowed in a test name become
      // underscores: bond lengths with 0.05 give "_bondlengths_0_05".
      std::string name = std::string(info.param.item).substr(28) + "_" + info.param.typed;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(ZScattererEditorTest, ChangePivotAtomPlacesTheChosenRowAtThePosition) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal);
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordDialogs({"choice 2"});
  ChooseMenu("Chain", "Change Pivot Atom");
  EXPECT_EQ(2, chain.GetPivotAtom());
  // These are the fractional coordinates given to the chain in AddChain. They are converted
  // because the atom positions below are orthogonal; after the change row 2 must lie exactly
  // there.
  float x = 0.5f, y = 0.5f, z = 0.5f;
  crystal->FracToOrth(x, y, z);
  EXPECT_NEAR(x, chain.GetAtomOrthX(2), 1e-4);
  EXPECT_NEAR(y, chain.GetAtomOrthY(2), 1e-4);
  EXPECT_NEAR(z, chain.GetAtomOrthZ(2), 1e-4);
}

// ------------------------------------------------------------ files

std::string DataFile(const std::string& name) { return std::string(MARVANE_TEST_DATA_DIR) + "/zmatrix/" + name; }

TEST_F(ZScattererEditorTest, ImportReadsAFileIntoAnEmptyZMatrix) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  crystal->AddScatterer(new ZScatterer("Empty", crystal.get()));
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordingDialogs& dialogs = RecordDialogs({"file " + DataFile("ethanol.fhz")});
  ChooseMenu("Empty", "Import Fenske-Hall Zmatrix");
  // The style must require an existing file, so a mistyped name is already caught by the dialog.
  EXPECT_EQ(wxFD_OPEN | wxFD_FILE_MUST_EXIST, dialogs.ShownOf("file").at(0).style);
  auto& zmatrix = dynamic_cast<ZScatterer&>(ScattererNamed(*crystal, "Empty"));
  ASSERT_EQ(5, zmatrix.GetAtomCount());
  // The fourth row is the first with all three references, so its labels show that the file's
  // references were resolved to the right atoms.
  EXPECT_EQ((std::vector<std::string>{"Type:", "Bond(w/O3)", "Angle(w/C2)", "DihedralAngle(w/C1)", "Occup."}),
            RowLabels(RowOf(zmatrix, 3)));
  EXPECT_TRUE(MessagesShown(dialogs).empty());
}

// The item is the menu entry to choose, and intoChain selects the filled chain instead of the
// empty Z-matrix. The message is only a fragment that must occur in the text shown.
struct BadZFileCase {
  const char* name;
  const char* item;
  const char* path;  // relative to the data folder, or the work directory
  bool intoChain;
  const char* message;
};

class BadZFileTest : public GuiTest, public testing::WithParamInterface<BadZFileCase> {};

TEST_P(BadZFileTest, AFileThatCannotBeUsedIsReportedAndTheZMatrixStays) {
  const BadZFileCase& c = GetParam();
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal);
  crystal->AddScatterer(new ZScatterer("Empty", crystal.get()));
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The whole crystal is written out before the command, so even a partly read file or a change to
  // another scatterer would show as a difference.
  const std::string before = XMLOf(*crystal);
  // A leading slash is only a marker: it is removed and the rest is taken relative to the work
  // directory, so "/no-such-folder/chain.fhz" becomes "no-such-folder/chain.fhz". Other names are
  // looked up in the data folder.
  const std::string path = std::string(c.path).find('/') == 0 ? std::string(c.path).substr(1) : DataFile(c.path);
  RecordingDialogs& dialogs = RecordDialogs({"file " + path});
  ChooseMenu(c.intoChain ? chain.GetName() : "Empty", c.item);
  EXPECT_EQ(before, XMLOf(*crystal));
  // The count is asserted first, because the next check reads element 0.
  ASSERT_EQ(1u, MessagesShown(dialogs).size());
  EXPECT_NE(std::string::npos, MessagesShown(dialogs)[0].find(c.message)) << MessagesShown(dialogs)[0];
}

// The full Z-matrix is refused although its file is good: the chain is built without the dummy
// here, hence the 4 atoms in the message. For the damaged file it is enough that the message names
// it.
INSTANTIATE_TEST_SUITE_P(
    Files, BadZFileTest,
    testing::Values(
        BadZFileCase{"missing", "Import Fenske-Hall Zmatrix", "no-such.fhz", false,
                     "WXZScatterer::OnMenuImportZMatrix() : Error opening file for input:"},
        BadZFileCase{"damaged", "Import Fenske-Hall Zmatrix", "badnumber.fhz", false, "badnumber.fhz"},
        BadZFileCase{"into_a_full_zmatrix", "Import Fenske-Hall Zmatrix", "ethanol.fhz", true, "already has 4 atoms"},
        BadZFileCase{"unwritable", "Save as Fenske-Hall Zmatrix", "/no-such-folder/chain.fhz", true,
                     "WXZScatterer::OnMenuExportZMatrix() : Error opening file for output:no-such-folder/chain.fhz"}),
    [](const testing::TestParamInfo<BadZFileCase>& info) { return std::string(info.param.name); });

TEST_F(ZScattererEditorTest, SaveAsksBeforeReplacingAFileAndWritesTheZMatrix) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal);
  TestWindow window;
  ShowCrystal(*crystal, window);
  {
    // The inner block closes the old file before the command writes to the same path. Its content
    // also lets the comparison detect an append or a skipped write.
    std::ofstream old("chain.fhz");
    old << "older\n";
  }
  RecordingDialogs& dialogs = RecordDialogs({"file chain.fhz"});
  ChooseMenu("Chain", "Save as Fenske-Hall Zmatrix");
  // The scripted dialog does not ask about the existing file itself, so the test checks that the
  // style requests the prompt.
  EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, dialogs.ShownOf("file").at(0).style);
  EXPECT_EQ("*.fhz", dialogs.ShownOf("file").at(0).wildcard);
  std::ostringstream expected;
  // The expected text comes from the chain's own export, so the test checks that the command
  // writes just that and does not fix the format.
  chain.ExportFenskeHallZMatrix(expected);
  std::ifstream file("chain.fhz");
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(expected.str(), written.str());
}

// ------------------------------------------------------------ conversion

TEST_F(ZScattererEditorTest, ConvertToMoleculeReplacesTheZMatrixOnceTheCommandHasReturned) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  ZScatterer& chain = AddChain(*crystal, true);
  TestWindow window;
  ShowCrystal(*crystal, window);
  // The positions have to be copied now, because the chain can no longer be asked once it has been
  // replaced.
  std::vector<std::array<float, 3>> places;
  for (int i = 0; i < chain.GetAtomCount(); ++i)
    places.push_back({chain.GetAtomOrthX(i), chain.GetAtomOrthY(i), chain.GetAtomOrthZ(i)});
  ChooseMenu("Chain", "Convert to Molecule");
  // The command has returned: its panel and the scatterer are still there.
  EXPECT_EQ((std::vector<std::string>{"Si1", "O1", "Chain"}), ScattererNames(*crystal));
  // The menu command runs inside the panel of the scatterer it replaces. Deleting that scatterer
  // during the command would destroy the window whose handler is still running, so the same object
  // must be found here.
  EXPECT_EQ(&chain, &ScattererNamed(*crystal, "Chain"));
  EXPECT_NE(nullptr, dynamic_cast<WXZScatterer*>(chain.GetWXObj()));
  // The replacement happens while these events are handled. From here on the chain reference must
  // not be used; the scatterer is looked up again by name.
  PumpEvents();
  EXPECT_EQ((std::vector<std::string>{"Si1", "O1", "Chain"}), ScattererNames(*crystal));
  auto* molecule = dynamic_cast<Molecule*>(&ScattererNamed(*crystal, "Chain"));
  ASSERT_NE(nullptr, molecule);
  // Equal sizes are required before the fifth atom is read below. The dummy X5 counts too, so it
  // must be carried over and not dropped.
  ASSERT_EQ(places.size(), molecule->GetAtomList().size());
  EXPECT_TRUE(molecule->GetAtomList()[4]->IsDummy());
  EXPECT_NE(nullptr, molecule->GetWXObj());
  // The molecule's first atom is where the first row was (up to whole cells).
  const ScatteringComponentList& components = molecule->GetScatteringComponentList();
  float x = components(0).mX, y = components(0).mY, z = components(0).mZ;
  crystal->FracToOrth(x, y, z);
  float fx = places[0][0], fy = places[0][1], fz = places[0][2];
  // The stored position is orthogonal, whereas the component list holds fractions of the cell, so
  // it is converted before the two are compared.
  crystal->OrthToFrac(fx, fy, fz);
  // The remainder by 1 drops whole cells: 0.98 and -0.02 differ by 1, which leaves 0.
  EXPECT_NEAR(0, std::remainder(components(0).mX - fx, 1.0f), 1e-4);
  EXPECT_NEAR(0, std::remainder(components(0).mY - fy, 1.0f), 1e-4);
  EXPECT_NEAR(0, std::remainder(components(0).mZ - fz, 1.0f), 1e-4);
}

TEST_F(ZScattererEditorTest, AnEmptyZMatrixIsNotConverted) {
  std::unique_ptr<Crystal> crystal = SampleCrystal();
  crystal->AddScatterer(new ZScatterer("Empty", crystal.get()));
  TestWindow window;
  ShowCrystal(*crystal, window);
  RecordingDialogs& dialogs = RecordDialogs({});
  ChooseMenu("Empty", "Convert to Molecule");
  // Since a conversion takes effect only when events are handled, they are pumped before checking
  // that the Z-matrix is still there; otherwise a late replacement would go unnoticed.
  PumpEvents();
  EXPECT_NE(nullptr, dynamic_cast<ZScatterer*>(&ScattererNamed(*crystal, "Empty")));
  EXPECT_EQ((std::vector<std::string>{"Whooops: The Z-matrix Empty has no atoms: there is nothing to convert"}),
            MessagesShown(dialogs));
}

} // namespace
