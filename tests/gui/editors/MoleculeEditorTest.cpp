// The molecule panel, its atom and restraint rows and its "Formula"
// commands: rows kept in step with the molecule's lists, the three list
// windows, unique atom names, the restraint defaults and refusals, the
// removal of related restraints, and list windows closed while the crystal
// is being optimised.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editors/EditorTestSupport.h"
#include "gui/GuiDispatcher.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WxText.h"
#include "gui/editors/WXMolAtom.h"
#include "gui/editors/WXMolecule.h"
#include "molecule/Molecule.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/Units.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerSphere.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

// wxWidgets takes a single & in a label as a mnemonic mark, so a literal one is doubled. The menu
// test compares raw item labels and the menu command looks the item up by this text, so both need
// the doubled form.
const char kDeltaSigmaItem[] = "Set Restraints delta && sigma for all bonds && angles";

// A molecule "Chain" in the sample crystal, shown in the crystal's editor.
// With a chain, its atoms C1-C2-C3-C4 (power "Ball", radius 0.77), the
// bonds C1-C2, C2-C3, C3-C4, the bond angles C1-C2-C3, C2-C3-C4 and
// C1-C3-C2 (whose ends are C1 and C2) and the dihedral angles C1-C2-C3-C4,
// C4-C3-C2-C1 and C1-C3-C4-C2 (whose ends are C1 and C2).
class MoleculeEditorTest : public GuiTest {
protected:
  // The molecule is filled and handed to the crystal before the editor is built, so the panel
  // starts with its atoms in place. The fatal check at the end needs a function that returns void,
  // and it leaves only Show, not the test that called it.
  void Show(bool withChain) {
    auto* ball = new ScatteringPowerSphere;
    // The radius 0.77 is what the bond length offered by "Add Bond Restraint" is worked out from,
    // so changing it changes the 1.386 expected there.
    ball->Init("Ball", 0.77f, 1.0f);
    crystal->AddScatteringPower(ball);
    molecule = new Molecule(*crystal, "Chain");
    if (withChain) {
      const std::vector<MolAtom*> c = AddChain(*molecule, ball);
      // This angle tells ends from arms: C1 and C2 are its ends, but its arms are C1-C3 and C3-C2.
      // Removing the bond C1-C2 must therefore leave it, while removing C2-C3 takes it away.
      molecule->AddBondAngle(*c[0], *c[2], *c[1], 30 * kDegToRadDouble, 0.01f, 0.02f, false);
      // The same four atoms as in AddChain's dihedral angle, in reverse, so that a bond has to be
      // recognised whichever of its atoms comes first.
      molecule->AddDihedralAngle(*c[3], *c[2], *c[1], *c[0], 180 * kDegToRadDouble, 0.01f, 0.02f, false);
      // The neighbours here are C1-C3, C3-C4 and C4-C2. Of the chain's three bonds only C3-C4 is
      // among them, so this dihedral angle outlives the removal of the other two.
      molecule->AddDihedralAngle(*c[0], *c[2], *c[3], *c[1], 60 * kDegToRadDouble, 0.01f, 0.02f, false);
    }
    crystal->AddScatterer(molecule);
    window = std::make_unique<TestWindow>();
    ShowCrystal(*crystal, *window);
    // The panel is the twin the editor gave the molecule, so it can be fetched only after
    // ShowCrystal has run.
    panel = dynamic_cast<WXMolecule*>(molecule->GetWXObj());
    ASSERT_NE(nullptr, panel);
  }
  void OpenAllLists() {
    ChooseMenu("Chain", "Show Bond List");
    ChooseMenu("Chain", "Show Bond Angle List");
    ChooseMenu("Chain", "Show Dihedral Angle List");
  }
  // Every row kept by the panel belongs to an element of the molecule, is
  // that element's twin and is in the panel's child list; each kind has as
  // many rows as elements (restraints: while their list is open).
  void ExpectRowsInStep() {
    // Atom rows are expected at all times, hence the fixed true. A restraint list counts as open
    // while the panel has a frame for it.
    ExpectRows(panel->GetAtomRows(), molecule->GetAtomList(), true);
    ExpectRows(panel->GetBondRows(), molecule->GetBondList(), panel->GetBondListFrame() != nullptr);
    ExpectRows(panel->GetBondAngleRows(), molecule->GetBondAngleList(), panel->GetBondAngleListFrame() != nullptr);
    ExpectRows(panel->GetDihedralAngleRows(), molecule->GetDihedralAngleList(),
               panel->GetDihedralAngleListFrame() != nullptr);
  }
  template <class Element>
  void ExpectRows(const std::vector<WXZynObjBasic*>& rows, const std::vector<Element*>& elements, bool open) {
    // Equal counts, together with the search for each element's twin below, rule out a row left
    // over from a removed element. The check also stops this helper early, so a wrong count is not
    // followed by a failure per element.
    ASSERT_EQ(open ? elements.size() : 0u, rows.size());
    for (const Element* element : elements) {
      if (!open) {
        // With the list closed it is not enough that the panel holds no rows: an element still
        // pointing to a twin would point to a destroyed row.
        EXPECT_EQ(nullptr, element->GetWXObj()) << element->GetName();
        continue;
      }
      auto* row = dynamic_cast<WXZynObjBasic*>(element->GetWXObj());
      ASSERT_NE(nullptr, row) << element->GetName();
      EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), row)) << element->GetName();
      // The panel keeps its rows twice, in the vector for their kind and in the general child
      // list, and the two must agree.
      EXPECT_TRUE(panel->GetWidgetList().Contains(row)) << element->GetName();
    }
  }

  std::unique_ptr<Crystal> crystal = SampleCrystal();
  Molecule* molecule = nullptr;  // owned by the crystal
  // Members are destroyed in the reverse order of their declaration, so this has to stay declared
  // after the crystal.
  std::unique_ptr<TestWindow> window;  // goes before the crystal
  // Not owned here. It goes with the molecule, so it must not be used once the molecule has been
  // removed from the crystal.
  WXMolecule* panel = nullptr;
};

// Keeps the order of the list, so a comparison with the result checks the order of the elements as
// well as their names.
template <class Element>
std::vector<std::string> NamesOf(const std::vector<Element*>& elements) {
  std::vector<std::string> names;
  for (const Element* element : elements) names.push_back(element->GetName());
  return names;
}

// The titles of the shown top-level windows that start with prefix.
std::vector<std::string> FramesTitled(const std::string& prefix) {
  std::vector<std::string> titles;
  for (wxWindow* window : wxTopLevelWindows) {
    const std::string title = FromWx(window->GetLabel());
    // Searching backwards from position 0 can match only at the start, which makes this a plain
    // prefix test.
    if (title.rfind(prefix, 0) == 0) titles.push_back(title);
  }
  return titles;
}

// Gives access to the fields of the concrete row class from the general twin pointer. Pass it a
// twin only while the row exists, which for a restraint means while its list window is open.
template <class Row>
Row& RowOf(GuiTwin* twin) {
  auto* row = dynamic_cast<Row*>(twin);
  EXPECT_NE(nullptr, row);
  return *row;
}

// A click on a field's button, as the user's click arrives.
void Click(WXFieldChoice& button) {
  // The event carries the button's id and the button as its source, as a real click does. It is
  // processed before Click returns, so the answers to any dialog it opens must have been recorded
  // beforehand.
  wxCommandEvent click(wxEVT_BUTTON, button.GetFieldId());
  click.SetEventObject(&button);
  button.GetEventHandler()->ProcessEvent(click);
}

// ------------------------------------------------------------ the panel

TEST_F(MoleculeEditorTest, TheFormulaMenuHoldsTheFourteenCommandsInOrder) {
  Show(false);
  WXZynMenuBar& bar = *panel->GetMenuBar();
  std::vector<std::string> titles;
  for (int i = 0; i < bar.GetMenuCount(); ++i) titles.push_back(FromWx(bar.GetButton(i)->GetLabel()));
  EXPECT_EQ((std::vector<std::string>{"File", "Parameters", "Formula"}), titles);
  // Each pop-up menu starts with its title and a separator.
  const auto itemsOf = [&bar](int menu) {
    std::vector<std::string> items;
    for (wxMenuItem* item : bar.GetMenu(menu)->GetMenuItems())
      items.push_back(item->IsSeparator() ? "--" : FromWx(item->GetItemLabel()));
    // Drops the title and the separator, so a menu without commands gives an empty list, as "File"
    // does.
    return std::vector<std::string>(items.begin() + 2, items.end());
  };
  EXPECT_TRUE(itemsOf(0).empty());
  EXPECT_EQ((std::vector<std::string>{"Fix all", "Unfix all", "Randomize Configuration"}), itemsOf(1));
  // Fourteen commands in four groups, parted by three separators: seventeen entries in all.
  EXPECT_EQ((std::vector<std::string>{"Optimize Starting Conformation", kDeltaSigmaItem, "--", "Add an Atom",
                                      "Add Bond Restraint", "Add Bond Angle Restraint",
                                      "Add Dihedral Angle Restraint", "Rigidify with Dihedral Angles", "--",
                                      "Remove an Atom", "Remove a Bond Restraint", "Remove a Bond Angle Restraint",
                                      "Remove a Dihedral Angle Restraint", "--", "Show Bond List",
                                      "Show Bond Angle List", "Show Dihedral Angle List"}),
            itemsOf(2));
  std::vector<int> parameterIds;
  // The title has a negative id in wxWidgets, so the test on the id leaves only the three
  // commands.
  for (wxMenuItem* item : bar.GetMenu(1)->GetMenuItems())
    if (!item->IsSeparator() && item->GetId() >= 0) parameterIds.push_back(item->GetId());
  EXPECT_EQ((std::vector<int>{6004, 6005, 6006}), parameterIds);
  EXPECT_TRUE(panel->GetAtomRows().empty());
}

// Index 1 in the chooser is the power O, and each of the three commands takes one answer. The
// names must be "O_" and a number, and stay unique after a removal has left a gap.
TEST_F(MoleculeEditorTest, AddAnAtomNamesAtomsAfterThePowerAndNeverRepeatsAName) {
  Show(false);
  RecordingDialogs& dialogs = RecordDialogs({"choice 1", "choice 1", "choice 1"});
  for (int i = 0; i < 3; ++i) ChooseMenu("Chain", "Add an Atom");
  EXPECT_EQ((std::vector<std::string>{"Choose a new Scattering Power"}), std::vector<std::string>{dialogs.TextsOf("choice")[0]});
  EXPECT_EQ((std::vector<std::string>{"O_0", "O_1", "O_2"}), NamesOf(molecule->GetAtomList()));
  for (const MolAtom* atom : molecule->GetAtomList()) {
    EXPECT_EQ(&PowerNamed(*crystal, "O"), atom->GetScatteringPower());
    EXPECT_EQ(0, atom->GetX());
    EXPECT_EQ(0, atom->GetZ());
    EXPECT_EQ(atom->GetName(), RowOf<WXMolAtom>(atom->GetWXObj()).GetNameField().GetControlText());
  }
  ExpectRowsInStep();

  // A new script of answers: "choices 1" ticks O_1 in the removal list, and "choice 1" picks the
  // power O for the atom added afterwards.
  RecordingDialogs& removal = RecordDialogs({"choices 1", "choice 1"});
  ChooseMenu("Chain", "Remove an Atom");
  EXPECT_EQ("Choose the Atom(s) to be removed", removal.ShownOf("choices").at(0).text);
  EXPECT_EQ((std::vector<std::string>{"O_0", "O_1", "O_2"}), removal.ShownOf("choices").at(0).items);
  EXPECT_EQ((std::vector<std::string>{"O_0", "O_2"}), NamesOf(molecule->GetAtomList()));
  ExpectRowsInStep();
  ChooseMenu("Chain", "Add an Atom");
  // Two atoms are left, so a name made from the count alone would be O_2, which is taken. The
  // freed O_1 is not used again either: the new atom becomes O_3.
  EXPECT_EQ((std::vector<std::string>{"O_0", "O_2", "O_3"}), NamesOf(molecule->GetAtomList()));
  // An atom's coordinates are parameters named after it, so the new name has to be found among the
  // molecule's parameters too.
  EXPECT_GE(molecule->FindPar("O_3_x"), 0);
  ExpectRowsInStep();
}

// Refusal has two sides: the atom keeps its name, and the field goes back to showing it. The bond
// list is open so that the accepted name can be followed into a bond row.
TEST_F(MoleculeEditorTest, ATypedNameTakenByAnotherAtomIsRefused) {
  Show(true);
  ChooseMenu("Chain", "Show Bond List");
  RecordingDialogs& dialogs = RecordDialogs();
  WXMolAtom& row = RowOf<WXMolAtom>(molecule->GetAtom(1).GetWXObj());
  TypeInto(row.GetNameField(), "C3");
  PressEnter(row.GetNameField());
  EXPECT_EQ("C2", molecule->GetAtom(1).GetName());
  EXPECT_EQ("C2", row.GetNameField().GetControlText());
  ASSERT_EQ(1u, MessagesShown(dialogs).size());
  // Position 0 means the message starts with this caption. The size was checked just before, so
  // the first element exists.
  EXPECT_EQ(0u, MessagesShown(dialogs)[0].find("Whooops: ")) << MessagesShown(dialogs)[0];
  TypeInto(row.GetNameField(), "C9");
  PressEnter(row.GetNameField());
  EXPECT_EQ("C9", molecule->GetAtom(1).GetName());
  // A rename has to reach what is derived from the name: the parameter names, the name of the bond
  // and the button in the bond's row.
  EXPECT_GE(molecule->FindPar("C9_y"), 0);
  EXPECT_EQ("C1-C9", molecule->GetBondList()[0]->GetName());
  EXPECT_EQ("C9", RowOf<WXMolBond>(molecule->GetBondList()[0]->GetWXObj()).GetAtomButton(1).GetControlText());
  // Still the one message from the refused C3, so taking C9 said nothing.
  EXPECT_EQ(1u, MessagesShown(dialogs).size());
}

TEST_F(MoleculeEditorTest, ShowBondListOpensOneFrameWhoseRowsFollowTheMolecule) {
  Show(true);
  ExpectRowsInStep();  // closed lists: no rows
  ChooseMenu("Chain", "Show Bond List");
  // Chosen a second time on purpose: the list is already open, and no second frame may appear.
  ChooseMenu("Chain", "Show Bond List");
  PumpEvents();
  EXPECT_EQ((std::vector<std::string>{"Bond List for: Chain"}), FramesTitled("Bond List for: "));
  ASSERT_NE(nullptr, panel->GetBondListFrame());
  // At least the size it opens with, and wide enough to show its rows.
  const wxSize frameSize = panel->GetBondListFrame()->GetSize();
  EXPECT_GE(frameSize.x, 250);
  EXPECT_GE(frameSize.y, 200);
  for (WXZynObjBasic* row : panel->GetBondRows())
    EXPECT_LE(row->GetRect().GetRight(), row->GetParent()->GetClientSize().x) << "a bond row reaches out of view";
  ExpectRowsInStep();
  const std::vector<WXZynObjBasic*> first = panel->GetBondRows();
  // The rows show the bonds in the molecule's order.
  for (std::size_t i = 0; i < 3; ++i) {
    // Each row is reached through its bond and not by its place in the panel's vector, so this
    // checks that the row shows the right bond's atoms.
    auto& row = RowOf<WXMolBond>(molecule->GetBondList()[i]->GetWXObj());
    EXPECT_EQ(molecule->GetBondList()[i]->GetAtom1().GetName(), row.GetAtomButton(0).GetControlText());
    EXPECT_EQ(molecule->GetBondList()[i]->GetAtom2().GetName(), row.GetAtomButton(1).GetControlText());
  }
  // Positions are relative to the parent, so a smaller y is higher up: the row of the first bond
  // must stand above that of the third. The size guard keeps a missing row from being reached
  // here.
  EXPECT_LT(first.size() > 1 ? molecule->GetBondList()[0]->GetWXObj()->GetWindow()->GetPosition().y : 0,
            molecule->GetBondList()[2]->GetWXObj()->GetWindow()->GetPosition().y);

  // Closing destroys the rows; the bonds stay, without a twin.
  panel->GetBondListFrame()->Close(true);
  // wxWidgets puts off deleting a destroyed top-level window until idle time, so events must be
  // pumped before looking for the frame.
  PumpEvents();
  EXPECT_EQ(nullptr, panel->GetBondListFrame());
  EXPECT_TRUE(FramesTitled("Bond List for: ").empty());
  ASSERT_EQ(3u, molecule->GetBondList().size());
  ExpectRowsInStep();
  // While closed, new bonds get no row.
  molecule->AddBond(molecule->GetAtom(0), molecule->GetAtom(3), 3.0f, 0.01f, 0.02f, 1, true);
  // The molecule now has four bonds, and with the list closed the helper wants no rows and no twin
  // on any of them.
  ExpectRowsInStep();
  // Opening the list again makes rows from the molecule's present bonds, so the one added while it
  // was closed gets its row too: four in all.
  ChooseMenu("Chain", "Show Bond List");
  ExpectRowsInStep();
  EXPECT_EQ(4u, panel->GetBondRows().size());
}

TEST_F(MoleculeEditorTest, RemovingAnAtomTakesItsRowsOutOfTheOpenLists) {
  Show(true);
  OpenAllLists();
  ExpectRowsInStep();
  // Taken after the lists are open, so that the restraint rows are counted along with the atom
  // rows.
  const unsigned childrenBefore = panel->GetWidgetList().Count();
  // Index 1 is C2. It belongs to each of the chain's angles and dihedral angles and to two of its
  // bonds, so the bond C3-C4 is the only restraint left.
  RecordDialogs({"choices 1"});
  ChooseMenu("Chain", "Remove an Atom");
  EXPECT_EQ((std::vector<std::string>{"C1", "C3", "C4"}), NamesOf(molecule->GetAtomList()));
  EXPECT_EQ((std::vector<std::string>{"C3-C4"}), NamesOf(molecule->GetBondList()));
  EXPECT_TRUE(molecule->GetBondAngleList().empty());
  EXPECT_TRUE(molecule->GetDihedralAngleList().empty());
  ExpectRowsInStep();
  // One atom row, two bond rows, three angle rows and three dihedral rows left the child list.
  EXPECT_EQ(childrenBefore - 9, panel->GetWidgetList().Count());
}

TEST_F(MoleculeEditorTest, DestroyingThePanelClosesItsLists) {
  Show(true);
  OpenAllLists();
  PumpEvents();
  // Checked while the panel is still there, so that finding no such titles later shows the windows
  // were closed and not that they had never opened.
  EXPECT_EQ(1u, FramesTitled("Dihedral Angles list for: Chain").size());
  EXPECT_EQ(1u, FramesTitled("Bond Angles list for: Chain").size());
  crystal->RemoveScatterer(molecule);  // deletes the molecule and its panel
  // The object is gone, so the pointer is cleared. The panel pointer is stale from here on as well
  // and is not used again.
  molecule = nullptr;
  PumpEvents();
  EXPECT_TRUE(FramesTitled("Bond List for: ").empty());
  EXPECT_TRUE(FramesTitled("Bond Angles list for: ").empty());
  EXPECT_TRUE(FramesTitled("Dihedral Angles list for: ").empty());
}

// ------------------------------------------------------------ removing bonds

struct RemoveBondCase {
  // Becomes the end of the test's name, for which GoogleTest takes only letters, digits and
  // underscores. It has to be unique within the list of cases.
  const char* name;
  const char* chosen;  // "choices ..." over C1-C2, C2-C3, C3-C4
  int reply;           // to "Delete related Restraints ?"
  std::vector<std::string> bonds, angles, dihedrals;  // left
};

class RemoveBondTest : public MoleculeEditorTest, public testing::WithParamInterface<RemoveBondCase> {};

// A bond is an arm of an angle or dihedral angle when its two atoms stand next to each other
// there, in either order. With Yes the restraints that have a removed bond as an arm go along with
// it, with No only the bonds go.
TEST_P(RemoveBondTest, RelatedAnglesGoOnlyWhenTheBondIsOneOfTheirArms) {
  const RemoveBondCase& c = GetParam();
  Show(true);
  OpenAllLists();
  RecordingDialogs& dialogs = RecordDialogs({c.chosen});
  // Set apart from the list of answers: the scripted answer goes to the chooser, this reply to the
  // Yes/No question that follows.
  dialogs.SetYesNoReply(c.reply);
  ChooseMenu("Chain", "Remove a Bond Restraint");
  EXPECT_EQ("Choose the Bond(s) to be removed", dialogs.ShownOf("choices").at(0).text);
  EXPECT_EQ((std::vector<std::string>{"C1-C2", "C2-C3", "C3-C4"}), dialogs.ShownOf("choices").at(0).items);
  // The question comes once for the whole command, also when two bonds are chosen.
  EXPECT_EQ((std::vector<std::string>{
                "Delete related Restraints ?: Remove Bond and Dihedral Angles involving the deleted Bond(s) (if any) ?"}),
            MessagesShown(dialogs));
  EXPECT_EQ(c.bonds, NamesOf(molecule->GetBondList()));
  EXPECT_EQ(c.angles, NamesOf(molecule->GetBondAngleList()));
  EXPECT_EQ(c.dihedrals, NamesOf(molecule->GetDihedralAngleList()));
  ExpectRowsInStep();
}

// Traced for "middle_with_yes": C2 and C3 are neighbours in C1-C2-C3, C2-C3-C4 and C1-C3-C2, so no
// angle is left, while C1-C3-C4-C2 stays because C2 stands beside C4 there. "two_with_yes" names
// its indices in falling order, and both must still mean places in the list as it was shown: C1-C2
// and C3-C4 go.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoveBondTest,
    testing::Values(RemoveBondCase{"first_with_yes",
                                   "choices 0",
                                   wxYES,
                                   {"C2-C3", "C3-C4"},
                                   {"C2-C3-C4", "C1-C3-C2"},
                                   {"C1-C3-C4-C2"}},
                    RemoveBondCase{"first_with_no",
                                   "choices 0",
                                   wxNO,
                                   {"C2-C3", "C3-C4"},
                                   {"C1-C2-C3", "C2-C3-C4", "C1-C3-C2"},
                                   {"C1-C2-C3-C4", "C4-C3-C2-C1", "C1-C3-C4-C2"}},
                    RemoveBondCase{"middle_with_yes", "choices 1", wxYES, {"C1-C2", "C3-C4"}, {}, {"C1-C3-C4-C2"}},
                    RemoveBondCase{"two_with_yes", "choices 2 0", wxYES, {"C2-C3"}, {"C1-C3-C2"}, {}},
                    // The question closed without an answer: nothing is removed.
                    RemoveBondCase{"first_closed",
                                   "choices 0",
                                   wxCANCEL,
                                   {"C1-C2", "C2-C3", "C3-C4"},
                                   {"C1-C2-C3", "C2-C3-C4", "C1-C3-C2"},
                                   {"C1-C2-C3-C4", "C4-C3-C2-C1", "C1-C3-C4-C2"}}),
    [](const testing::TestParamInfo<RemoveBondCase>& info) { return std::string(info.param.name); });

TEST_F(MoleculeEditorTest, RemovingNothingAsksNothingMore) {
  Show(true);
  // One answer for each of the four commands. "choices" without an index accepts the chooser with
  // nothing ticked, which must end as quietly as a Cancel, before the question about related
  // restraints.
  RecordingDialogs& dialogs = RecordDialogs({"cancel", "choices", "cancel", "cancel"});
  ChooseMenu("Chain", "Remove a Bond Restraint");
  ChooseMenu("Chain", "Remove a Bond Restraint");
  ChooseMenu("Chain", "Remove a Bond Angle Restraint");
  ChooseMenu("Chain", "Remove a Dihedral Angle Restraint");
  EXPECT_TRUE(MessagesShown(dialogs).empty());
  EXPECT_EQ(3u, molecule->GetBondList().size());
  EXPECT_EQ(3u, molecule->GetBondAngleList().size());
  EXPECT_EQ(3u, molecule->GetDihedralAngleList().size());
  EXPECT_EQ((std::vector<std::string>{"Choose the Bond(s) to be removed", "Choose the Bond(s) to be removed",
                                      "Choose the Bond Angle(s) to be removed",
                                      "Choose the Dihedral Angle(s) to be removed"}),
            dialogs.TextsOf("choices"));
}

TEST_F(MoleculeEditorTest, AnglesAndDihedralsAreRemovedAsChosen) {
  Show(true);
  OpenAllLists();
  // Ticking 0 and 2 leaves only the middle angle. For the dihedral angles index 1 is the reversed
  // C4-C3-C2-C1, and C1-C2-C3-C4 over the same atoms must stay.
  RecordDialogs({"choices 0 2", "choices 1"});
  ChooseMenu("Chain", "Remove a Bond Angle Restraint");
  ChooseMenu("Chain", "Remove a Dihedral Angle Restraint");
  EXPECT_EQ((std::vector<std::string>{"C2-C3-C4"}), NamesOf(molecule->GetBondAngleList()));
  EXPECT_EQ((std::vector<std::string>{"C1-C2-C3-C4", "C1-C3-C4-C2"}), NamesOf(molecule->GetDihedralAngleList()));
  EXPECT_EQ(3u, molecule->GetBondList().size());
  ExpectRowsInStep();
}

// ------------------------------------------------------------ adding restraints

TEST_F(MoleculeEditorTest, AddBondOffersALengthFromTheRadiiAndRefusesOneAtomTwice) {
  Show(true);
  // An atom without a power, appended after C1 to C4, so it is index 4 in the choosers. It has no
  // radius to work a length out from.
  molecule->AddAtom(0, 0, 2, nullptr, "X", true);
  RecordingDialogs& dialogs =
      RecordDialogs({"choice 0", "choice 2", "ok", "choice 3", "choice 4", "text 1.1", "choice 1", "choice 1"});
  // Three runs share the answers: C1 and C3 with the offered length accepted, C4 and X with 1.1
  // typed, then C2 picked twice.
  ChooseMenu("Chain", "Add Bond Restraint");
  ChooseMenu("Chain", "Add Bond Restraint");
  ChooseMenu("Chain", "Add Bond Restraint");
  EXPECT_EQ((std::vector<std::string>{"Choose the first Atom", "Choose the second Atom", "Choose the first Atom",
                                      "Choose the second Atom", "Choose the first Atom", "Choose the second Atom"}),
            dialogs.TextsOf("choice"));
  const std::vector<RecordingDialogs::Shown> asked = dialogs.ShownOf("text");
  // The third run is refused before a length is asked for, hence two number dialogs for three
  // commands.
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ("Bond distance", asked[0].title);
  EXPECT_EQ("Enter bond distance (Angstroems) for C1-C3", asked[0].text);
  EXPECT_EQ("1.386", asked[0].initial);  // 0.9 x (0.77 + 0.77)
  EXPECT_EQ("Enter bond distance (Angstroems) for C4-X", asked[1].text);
  EXPECT_EQ("1.5", asked[1].initial);  // a dummy atom
  EXPECT_EQ((std::vector<std::string>{"Whooops: The two atoms must be different !"}), MessagesShown(dialogs));
  // Three bonds of the chain and two new ones. New bonds go to the end, so they are at 3 and 4.
  ASSERT_EQ(5u, molecule->GetBondList().size());
  const MolBond& offered = *molecule->GetBondList()[3];
  EXPECT_EQ("C1-C3", offered.GetName());
  EXPECT_FLOAT_EQ(1.386f, offered.IdealLength());
  EXPECT_FLOAT_EQ(0.01f, offered.Sigma());
  EXPECT_FLOAT_EQ(0.02f, offered.Delta());
  EXPECT_FLOAT_EQ(1.0f, offered.GetBondOrder());
  EXPECT_FLOAT_EQ(1.1f, molecule->GetBondList()[4]->IdealLength());
}

TEST_F(MoleculeEditorTest, AddBondAngleTakesDegreesAndEndsOnCancel) {
  Show(true);
  // The first command is cancelled at its third atom, the second picks C4, C2, C1 and accepts the
  // offer, and the third names C1 at both ends and is refused.
  RecordingDialogs& dialogs = RecordDialogs({"choice 0", "choice 1", "cancel", "choice 3", "choice 1", "choice 0",
                                             "ok", "choice 0", "choice 1", "choice 0"});
  ChooseMenu("Chain", "Add Bond Angle Restraint");
  EXPECT_EQ(3u, molecule->GetBondAngleList().size());
  ChooseMenu("Chain", "Add Bond Angle Restraint");
  ASSERT_EQ(4u, molecule->GetBondAngleList().size());
  const MolBondAngle& added = *molecule->GetBondAngleList()[3];
  EXPECT_EQ("C4-C2-C1", added.GetName());
  // The dialog speaks degrees and the restraint keeps radians: 109.5 x pi / 180 = 1.9111.
  EXPECT_NEAR(1.9111, added.IdealAngle(), 1e-4);
  EXPECT_FLOAT_EQ(0.01f, added.Sigma());
  EXPECT_FLOAT_EQ(0.02f, added.Delta());
  const RecordingDialogs::Shown asked = dialogs.ShownOf("text").at(0);
  EXPECT_EQ("Bond angle", asked.title);
  EXPECT_EQ("Enter bond angle (degrees) for C4-C2-C1", asked.text);
  EXPECT_EQ("109.5", asked.initial);
  ChooseMenu("Chain", "Add Bond Angle Restraint");
  EXPECT_EQ((std::vector<std::string>{"Whooops: The three atoms must be different !"}), MessagesShown(dialogs));
  EXPECT_EQ(4u, molecule->GetBondAngleList().size());
}

TEST_F(MoleculeEditorTest, AddDihedralAngleRefusesRepeatedAtoms) {
  Show(true);
  // The first four picks have C3 in second and fourth place, so the command ends in a refusal. The
  // next four are C4, C3, C2, C1, and the angle typed for them is negative.
  RecordingDialogs& dialogs = RecordDialogs({"choice 3", "choice 2", "choice 1", "choice 2", "choice 3",
                                             "choice 2", "choice 1", "choice 0", "text -60"});
  ChooseMenu("Chain", "Add Dihedral Angle Restraint");
  EXPECT_EQ((std::vector<std::string>{"Whooops: The atoms must be different !"}), MessagesShown(dialogs));
  EXPECT_EQ(3u, molecule->GetDihedralAngleList().size());
  ChooseMenu("Chain", "Add Dihedral Angle Restraint");
  // The chain already has a C4-C3-C2-C1, and a second restraint on the same atoms is still added.
  // Only an atom repeated within one restraint is refused.
  ASSERT_EQ(4u, molecule->GetDihedralAngleList().size());
  const MolDihedralAngle& added = *molecule->GetDihedralAngleList()[3];
  EXPECT_EQ("C4-C3-C2-C1", added.GetName());
  EXPECT_NEAR(-60 * kDegToRadDouble, added.IdealAngle(), 1e-5);
  // The first number dialog of this test belongs to the second command, as the refused one never
  // got as far as the angle.
  const RecordingDialogs::Shown asked = dialogs.ShownOf("text").at(0);
  EXPECT_EQ("Bond angle", asked.title);
  EXPECT_EQ("Enter dihedral angle (degrees) for C4-C3-C2-C1", asked.text);
  EXPECT_EQ("180", asked.initial);
}

TEST_F(MoleculeEditorTest, RestraintCommandsOnAMoleculeWithoutAtomsEndAtTheFirstChooser) {
  Show(false);
  // With no atoms there is nothing to pick even when the chooser is accepted. One chooser for each
  // command shows that none went on to a second atom.
  RecordingDialogs& dialogs = RecordDialogs({"ok", "ok", "ok"});
  ChooseMenu("Chain", "Add Bond Restraint");
  ChooseMenu("Chain", "Add Bond Angle Restraint");
  ChooseMenu("Chain", "Add Dihedral Angle Restraint");
  EXPECT_EQ(3u, dialogs.ShownOf("choice").size());
  EXPECT_TRUE(dialogs.ShownOf("text").empty());
  EXPECT_TRUE(molecule->GetBondList().empty());
}

TEST_F(MoleculeEditorTest, RigidifyAsksFirstAndFillsTheOpenDihedralList) {
  Show(true);
  // Walks a copy of the list, since each removal changes the molecule's own list. Starting from
  // none, any dihedral angle found later comes from the command.
  for (const MolDihedralAngle* angle : std::vector<MolDihedralAngle*>(molecule->GetDihedralAngleList()))
    molecule->RemoveDihedralAngle(*angle);
  ChooseMenu("Chain", "Show Dihedral Angle List");
  RecordingDialogs& dialogs = RecordDialogs();
  dialogs.SetYesNoReply(wxNO);
  ChooseMenu("Chain", "Rigidify with Dihedral Angles");
  EXPECT_EQ((std::vector<std::string>{"Warning !: This will add all possible dihedral angles,\nin practice making the "
                                      "Molecule rigid\n\nAre you sure you want to proceed ?"}),
            MessagesShown(dialogs));
  EXPECT_TRUE(molecule->GetDihedralAngleList().empty());
  // The same recorder is kept and only its reply changes. Its messages were compared before this
  // point, since the second question would be added to them.
  dialogs.SetYesNoReply(wxYES);
  ChooseMenu("Chain", "Rigidify with Dihedral Angles");
  EXPECT_FALSE(molecule->GetDihedralAngleList().empty());
  // The dihedral list has been open throughout, so each angle the command added must have been
  // given its row.
  ExpectRowsInStep();
}

// ------------------------------------------------------------ delta and sigma

struct DeltaSigmaCase {
  const char* name;
  std::vector<std::string> answers;
  bool applied;
  const char* refusal;  // "" for none
};

class DeltaSigmaTest : public MoleculeEditorTest, public testing::WithParamInterface<DeltaSigmaCase> {};

// Both values are asked for before either is applied, so a refusal or a Cancel at sigma must also
// leave delta as it was. Bonds, bond angles and dihedral angles are all checked.
TEST_P(DeltaSigmaTest, OneDeltaAndSigmaForEveryRestraint) {
  const DeltaSigmaCase& c = GetParam();
  Show(true);
  OpenAllLists();
  // The clock is read before the command. It must have moved on when the values were applied, and
  // stand still after a refusal or a Cancel.
  const std::uint64_t before = molecule->GetBondListClock().GetTick();
  RecordingDialogs& dialogs = RecordDialogs(c.answers);
  ChooseMenu("Chain", kDeltaSigmaItem);
  std::vector<const MolRestraint*> restraints(molecule->GetBondList().begin(), molecule->GetBondList().end());
  restraints.insert(restraints.end(), molecule->GetBondAngleList().begin(), molecule->GetBondAngleList().end());
  restraints.insert(restraints.end(), molecule->GetDihedralAngleList().begin(),
                    molecule->GetDihedralAngleList().end());
  for (const MolRestraint* restraint : restraints) {
    EXPECT_FLOAT_EQ(c.applied ? 0.05f : 0.02f, restraint->Delta());
    EXPECT_FLOAT_EQ(c.applied ? 0.03f : 0.01f, restraint->Sigma());
  }
  // The command sets delta and sigma only, so the bond order keeps the 1 it was added with.
  for (const MolBond* bond : molecule->GetBondList()) EXPECT_FLOAT_EQ(1.0f, bond->GetBondOrder());
  EXPECT_EQ(c.applied, molecule->GetBondListClock().GetTick() > before);
  if (c.applied) {
    // The rows show the new values, angles in degrees.
    auto& bondRow = RowOf<WXMolBond>(molecule->GetBondList()[0]->GetWXObj());
    EXPECT_EQ("0.050000", bondRow.GetValueField(1).GetControlText());
    auto& angleRow = RowOf<WXMolBondAngle>(molecule->GetBondAngleList()[0]->GetWXObj());
    // In a row, field 1 is delta and field 2 is sigma. The restraint keeps 0.03 rad, and the
    // angle's row shows it as about 1.7189 degrees.
    EXPECT_NEAR(0.03 / kDegToRadDouble, ParseLeadingDouble(angleRow.GetValueField(2).GetControlText()), 1e-4);
  }
  if (*c.refusal == 0) {
    EXPECT_TRUE(MessagesShown(dialogs).empty());
  } else {
    ASSERT_EQ(1u, MessagesShown(dialogs).size());
    // Only the start of the message is compared, so the words after it can change without breaking
    // the test.
    EXPECT_EQ(0u, MessagesShown(dialogs)[0].find(std::string("Whooops: ") + c.refusal)) << MessagesShown(dialogs)[0];
  }
}

// A text that is not a number is asked for again, so that case needs a Cancel to end. A number out
// of range ends the command after its message, so the zero and negative cases have no further
// answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeltaSigmaTest,
    testing::Values(DeltaSigmaCase{"applied", {"text 0.05", "text 0.03"}, true, ""},
                    DeltaSigmaCase{"zero_sigma", {"text 0.05", "text 0"}, false, "The 'sigma' value must be above 0"},
                    DeltaSigmaCase{"no_number_for_sigma", {"text 0.05", "text none", "cancel"}, false,
                                   "The text \"none\" is not a number"},
                    DeltaSigmaCase{"negative_delta", {"text -0.1"}, false, "The 'delta' value cannot be negative"},
                    DeltaSigmaCase{"cancel_at_sigma", {"text 0.05", "cancel"}, false, ""},
                    DeltaSigmaCase{"cancel_at_delta", {"cancel"}, false, ""}),
    [](const testing::TestParamInfo<DeltaSigmaCase>& info) { return std::string(info.param.name); });

TEST_F(MoleculeEditorTest, TheDeltaAndSigmaDialogsShowTheDegreeSign) {
  Show(true);
  // Accepting both dialogs as they open sends back the values offered, 0.02 and 0.01, which are
  // also those the chain was built with.
  RecordingDialogs& dialogs = RecordDialogs({"ok", "ok"});
  ChooseMenu("Chain", kDeltaSigmaItem);
  const std::vector<RecordingDialogs::Shown> asked = dialogs.ShownOf("text");
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ("Choose 'delta' value", asked[0].title);
  EXPECT_EQ("0.02", asked[0].initial);
  EXPECT_EQ("Choose 'sigma' value", asked[1].title);
  EXPECT_EQ("0.01", asked[1].initial);
  // The degree sign is built from its code point, so the check does not depend on the encoding of
  // this source file. A text converted wrongly on its way to the dialog would not contain it.
  EXPECT_NE(wxNOT_FOUND, ToWx(asked[0].text).Find(wxString(wxUniChar(0xB0)) + ")")) << asked[0].text;
  EXPECT_NE(wxNOT_FOUND, ToWx(asked[1].text).Find("(0.01rad = 0.57" + wxString(wxUniChar(0xB0)) + ")"));
  // The defaults accepted: nothing refused, the values as before.
  EXPECT_TRUE(MessagesShown(dialogs).empty());
  EXPECT_FLOAT_EQ(0.01f, molecule->GetBondList()[0]->Sigma());
}

// ------------------------------------------------------------ rows

TEST_F(MoleculeEditorTest, AnAtomRowShowsDummyUntilAPowerIsChosen) {
  Show(true);
  MolAtom& dummy = molecule->AddAtom(1, 2, 3, nullptr, "X", true);
  WXMolAtom& row = RowOf<WXMolAtom>(dummy.GetWXObj());
  EXPECT_EQ("Dummy", row.GetTypeButton().GetControlText());
  std::vector<std::string> labels;
  for (unsigned i = 0; i < row.GetWidgetList().Count(); ++i)
    labels.push_back(dynamic_cast<WXField&>(*row.GetWidgetList().Get(i)).GetFieldName());
  // The name field is not in the row's child list. The type button comes first, then the
  // coordinates, so index 1 is x and index 2 is y, which is 2 for this atom.
  EXPECT_EQ((std::vector<std::string>{"Type:", "x", "y", "z"}), labels);
  EXPECT_EQ("2.000000", dynamic_cast<WXField&>(*row.GetWidgetList().Get(2)).GetControlText());
  RecordingDialogs& dialogs = RecordDialogs({"choice 2"});
  Click(row.GetTypeButton());
  EXPECT_EQ("Choose a new Scattering Power", dialogs.ShownOf("choice").at(0).text);
  // The choice has to reach the atom itself as well as the text on the button.
  EXPECT_EQ(&PowerNamed(*crystal, "Fe"), dummy.GetScatteringPower());
  EXPECT_EQ("Fe", row.GetTypeButton().GetControlText());
}

TEST_F(MoleculeEditorTest, ARestraintRowRefusesAnAtomItHasElsewhere) {
  Show(true);
  OpenAllLists();
  MolBond& bond = *molecule->GetBondList()[0];  // C1-C2
  auto& bondRow = RowOf<WXMolBond>(bond.GetWXObj());
  // Answers for three clicks. C2 is already the other end and is refused, C1 is the atom already
  // in that place and changes nothing without a message, and C3 is taken.
  RecordingDialogs& dialogs = RecordDialogs({"choice 1", "choice 0", "choice 2"});
  Click(bondRow.GetAtomButton(0));  // C2 is the other end
  EXPECT_EQ((std::vector<std::string>{"Whooops: The two atoms must be different !"}), MessagesShown(dialogs));
  EXPECT_EQ("C1-C2", bond.GetName());
  Click(bondRow.GetAtomButton(0));  // the atom it has there
  EXPECT_EQ("C1-C2", bond.GetName());
  Click(bondRow.GetAtomButton(1));
  EXPECT_EQ("C1-C3", bond.GetName());
  EXPECT_EQ("C3", bondRow.GetAtomButton(1).GetControlText());
  EXPECT_EQ("Choose a new Atom", dialogs.ShownOf("choice").at(0).text);
  EXPECT_EQ(1u, MessagesShown(dialogs).size());

  MolBondAngle& angle = *molecule->GetBondAngleList()[0];  // C1-C2-C3
  // Index 2 is C3, which is already the third atom of this angle, so it cannot become the first
  // and the name stays.
  RecordDialogs({"choice 2"});
  Click(RowOf<WXMolBondAngle>(angle.GetWXObj()).GetAtomButton(0));
  EXPECT_EQ("C1-C2-C3", angle.GetName());

  MolDihedralAngle& dihedral = *molecule->GetDihedralAngleList()[0];  // C1-C2-C3-C4
  auto& dihedralRow = RowOf<WXMolDihedralAngle>(dihedral.GetWXObj());
  RecordingDialogs& more = RecordDialogs({"choice 0", "ok"});
  Click(dihedralRow.GetAtomButton(3));
  EXPECT_EQ((std::vector<std::string>{"Whooops: The four atoms must be different !"}), MessagesShown(more));
  molecule->AddAtom(0, 1, 1, &PowerNamed(*crystal, "O"), "O9", true);
  // The new atom was appended after C1 to C4, so it is index 4. It is not yet in the dihedral
  // angle and is therefore accepted as its fourth atom.
  RecordDialogs({"choice 4"});
  Click(dihedralRow.GetAtomButton(3));
  EXPECT_EQ("C1-C2-C3-O9", dihedral.GetName());
  EXPECT_EQ("O9", dihedralRow.GetAtomButton(3).GetControlText());
}

TEST_F(MoleculeEditorTest, AnglesAreShownAndTypedInDegrees) {
  Show(true);
  ChooseMenu("Chain", "Show Dihedral Angle List");
  MolDihedralAngle& dihedral = *molecule->GetDihedralAngleList()[0];
  auto& row = RowOf<WXMolDihedralAngle>(dihedral.GetWXObj());
  EXPECT_EQ("180.000000", row.GetValueField(0).GetControlText());
  EXPECT_EQ("Angle:", row.GetValueField(0).GetFieldName());
  TypeInto(row.GetValueField(0), "120");
  PressEnter(row.GetValueField(0));
  // The 120 typed is in degrees, and 57.29578 is the number of degrees in a radian, so about
  // 2.0944 is stored.
  EXPECT_FLOAT_EQ(120 / 57.29578f, dihedral.IdealAngle());
}

struct TypedValueCase {
  const char* name;
  int field;  // 1: delta, 2: sigma
  const char* typed;
  // The value expected after Enter, which for a refused text is the starting value: 0.02 for
  // delta, 0.01 for sigma.
  float stored;
};

class TypedValueTest : public MoleculeEditorTest, public testing::WithParamInterface<TypedValueCase> {};

TEST_P(TypedValueTest, ARowRefusesANegativeDeltaAndASigmaNotAboveZero) {
  const TypedValueCase& c = GetParam();
  Show(true);
  ChooseMenu("Chain", "Show Bond List");
  MolBond& bond = *molecule->GetBondList()[1];
  auto& row = RowOf<WXMolBond>(bond.GetWXObj());
  RecordingDialogs& dialogs = RecordDialogs();
  TypeInto(row.GetValueField(c.field), c.typed);
  PressEnter(row.GetValueField(c.field));
  // A stored value equal to the starting one is taken as the mark of a refusal and calls for one
  // message. A new case therefore must not type the starting value itself, as it would be accepted
  // without one.
  const float before = c.field == 1 ? 0.02f : 0.01f;
  EXPECT_FLOAT_EQ(c.stored, c.field == 1 ? bond.Delta() : bond.Sigma());
  EXPECT_EQ(c.stored == before ? 1u : 0u, MessagesShown(dialogs).size());
  // A refused value is put back on screen.
  if (c.stored == before) {
    EXPECT_EQ(FormatFixed(before), row.GetValueField(c.field).GetControlText());
  }
  // Whatever was typed, the molecule's cost must remain a finite number, also with a delta of 0.
  EXPECT_TRUE(std::isfinite(molecule->EvalLogLikelihood()));
}

// The two limits differ: 0 is a valid delta but not a valid sigma. A text that is no number is
// refused with one message as well and leaves the value alone.
INSTANTIATE_TEST_SUITE_P(Values, TypedValueTest,
                         testing::Values(TypedValueCase{"delta_zero", 1, "0", 0.0f},
                                         TypedValueCase{"delta_negative", 1, "-0.1", 0.02f},
                                         TypedValueCase{"sigma_positive", 2, "0.5", 0.5f},
                                         TypedValueCase{"sigma_zero", 2, "0", 0.01f},
                                         TypedValueCase{"sigma_negative", 2, "-1", 0.01f},
                                         TypedValueCase{"sigma_no_number", 2, "x", 0.01f}),
                         [](const testing::TestParamInfo<TypedValueCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(MoleculeEditorTest, TheFreeTorsionBoxSetsTheFlagAndTicksTheBondListOnce) {
  Show(true);
  ChooseMenu("Chain", "Show Bond List");
  MolBond& bond = *molecule->GetBondList()[1];
  wxCheckBox& box = RowOf<WXMolBond>(bond.GetWXObj()).GetFreeTorsionBox();
  ASSERT_FALSE(bond.IsFreeTorsion());
  // Ticked first and then cleared, so that both directions are seen to reach the bond and to move
  // the clock on.
  for (bool state : {true, false}) {
    const std::uint64_t before = molecule->GetBondListClock().GetTick();
    // Setting a wxCheckBox from code sends no event, so the click's event is made by hand below,
    // with the new state as its integer.
    box.SetValue(state);
    wxCommandEvent toggle(wxEVT_CHECKBOX, box.GetId());
    toggle.SetEventObject(&box);
    toggle.SetInt(state ? 1 : 0);
    box.GetEventHandler()->ProcessEvent(toggle);
    EXPECT_EQ(state, bond.IsFreeTorsion());
    EXPECT_GT(molecule->GetBondListClock().GetTick(), before);
  }
}

// The molecule keeps its restraint cost and its components until a clock
// says they changed: what the rows change must tick one.
TEST_F(MoleculeEditorTest, EditsInRowsReachTheCachedCostAndComponents) {
  Show(true);
  ChooseMenu("Chain", "Show Bond List");
  // Adds up the cost from the restraints themselves, past the total kept by the molecule, so a
  // total that was not brought up to date shows as a difference.
  const auto freshCost = [this]() {
    float cost = 0;
    for (const MolBond* bond : molecule->GetBondList()) cost += bond->EvalLogLikelihood();
    for (const MolBondAngle* angle : molecule->GetBondAngleList()) cost += angle->EvalLogLikelihood();
    for (const MolDihedralAngle* angle : molecule->GetDihedralAngleList()) cost += angle->EvalLogLikelihood();
    return cost;
  };
  // Also makes the molecule work out and keep its cost before the edits. Without this the later
  // checks could pass on a first calculation.
  EXPECT_FLOAT_EQ(freshCost(), molecule->EvalLogLikelihood());
  auto& row = RowOf<WXMolBond>(molecule->GetBondList()[0]->GetWXObj());
  TypeInto(row.GetValueField(0), "3.5");
  PressEnter(row.GetValueField(0));
  EXPECT_FLOAT_EQ(3.5f, molecule->GetBondList()[0]->IdealLength());
  EXPECT_FLOAT_EQ(freshCost(), molecule->EvalLogLikelihood());
  // Index 3 is C4. Moving the end of the bond changes which distance is measured, so the kept cost
  // has to be renewed although the ideal length stays at 3.5.
  RecordDialogs({"choice 3"});
  Click(row.GetAtomButton(1));
  EXPECT_EQ("C1-C4", molecule->GetBondList()[0]->GetName());
  EXPECT_FLOAT_EQ(freshCost(), molecule->EvalLogLikelihood());

  // Component 2 belongs to C3. Reading it before the change gets the list built, so the last check
  // shows that choosing another power renews it.
  ASSERT_EQ(&PowerNamed(*crystal, "Ball"), molecule->GetScatteringComponentList()(2).mpScatteringPower);
  RecordDialogs({"choice 2"});
  Click(RowOf<WXMolAtom>(molecule->GetAtom(2).GetWXObj()).GetTypeButton());
  EXPECT_EQ(&PowerNamed(*crystal, "Fe"), molecule->GetScatteringComponentList()(2).mpScatteringPower);
}

// ------------------------------------------------------------ typed text and destroyed rows

TEST_F(MoleculeEditorTest, ARowDestroyedWithUncommittedTextLeavesNoPendingField) {
  Show(true);
  ChooseMenu("Chain", "Show Bond List");
  auto& bondRow = RowOf<WXMolBond>(molecule->GetBondList()[0]->GetWXObj());
  // Typed without Enter, so the text waits in the field and the field is registered as the pending
  // one. Destroying the row has to clear that entry, or a later commit would reach a field that is
  // gone.
  TypeInto(bondRow.GetValueField(2), "0.7");
  ASSERT_EQ(&bondRow.GetValueField(2), GetPendingInputField());
  panel->GetBondListFrame()->Close(true);
  PumpEvents();
  EXPECT_EQ(nullptr, GetPendingInputField());
  // With nothing pending this must do nothing: the 0.7 is lost with its row and sigma stays at
  // 0.01.
  CommitPendingUserInput();
  EXPECT_FLOAT_EQ(0.01f, molecule->GetBondList()[0]->Sigma());

  // The same for an atom row removed by a command that commits nothing first.
  WXMolAtom& atomRow = RowOf<WXMolAtom>(molecule->GetAtom(3).GetWXObj());
  TypeInto(atomRow.GetNameField(), "C7");
  ASSERT_EQ(&atomRow.GetNameField(), GetPendingInputField());
  // Index 3 is C4, the very atom whose row holds the uncommitted name.
  RecordDialogs({"choices 3"});
  ChooseMenu("Chain", "Remove an Atom");
  EXPECT_EQ(nullptr, GetPendingInputField());
  EXPECT_EQ((std::vector<std::string>{"C1", "C2", "C3"}), NamesOf(molecule->GetAtomList()));
}

// ------------------------------------------------------------ threads and optimisations

TEST_F(MoleculeEditorTest, RowsAreMadeOnlyOnTheGuiThreadAndOutsideOptimisations) {
  Show(true);
  ChooseMenu("Chain", "Show Bond List");
  // An update from another thread refreshes values only; the GUI thread's
  // refresh of its notice makes the new rows.
  molecule->AddAtom(0, 0, 3, &PowerNamed(*crystal, "O"), "O5", false);
  // Atom 3 is C4 and atom 4 is the O5 just added, so one atom row and one bond row are now
  // missing.
  molecule->AddBond(molecule->GetAtom(3), molecule->GetAtom(4), 1.4f, 0.01f, 0.02f, 1, false);
  // The thread is joined before the counts are read, so its update is over by then. Seeing four
  // and three rows shows that it made none itself.
  std::thread([this]() { panel->UpdateFromObject(); }).join();
  EXPECT_EQ(4u, panel->GetAtomRows().size());
  EXPECT_EQ(3u, panel->GetBondRows().size());
  PumpEvents();
  ExpectRowsInStep();

  // While the molecule is being optimised not even the GUI thread makes rows.
  molecule->EnterOptimization();
  molecule->AddAtom(0, 1, 3, &PowerNamed(*crystal, "O"), "O6", false);
  panel->UpdateFromObject();
  std::thread([this]() { panel->UpdateFromObject(); }).join();
  PumpEvents();
  // Six atoms and still five rows, after an update from each thread and after the notices were
  // handled.
  EXPECT_EQ(5u, panel->GetAtomRows().size());
  molecule->LeaveOptimization();
  // Leaving the optimisation is followed by an update on the GUI thread, and that is what makes
  // the row for O6.
  panel->UpdateFromObject();
  ExpectRowsInStep();
  EXPECT_EQ(6u, panel->GetAtomRows().size());
}

TEST_F(MoleculeEditorTest, OptimizeStartingConformationBringsTheRestraintsNearTheirValues) {
  Show(false);
  const ScatteringPower* o = &PowerNamed(*crystal, "O");
  // The start is far off on purpose: both bonds are 3 long against 1.5, which is 150 times their
  // sigma of 0.01, and the angle is 90 degrees instead of 120.
  MolAtom& a = molecule->AddAtom(0, 0, 0, o, "A", false);
  MolAtom& b = molecule->AddAtom(3, 0, 0, o, "B", false);
  MolAtom& c = molecule->AddAtom(3, 3, 0, o, "C", false);
  molecule->AddBond(a, b, 1.5f, 0.01f, 0.02f, 1, false);
  molecule->AddBond(b, c, 1.5f, 0.01f, 0.02f, 1, false);
  molecule->AddBondAngle(a, b, c, 120 * kDegToRadDouble, 0.01f, 0.02f, true);
  ASSERT_GT(molecule->EvalLogLikelihood(), 10000);
  // The command returns only after the optimisation has ended, so the results can be read straight
  // away.
  ChooseMenu("Chain", "Optimize Starting Conformation");  // its progress is captured
  EXPECT_LT(molecule->EvalLogLikelihood(), 3.0f);  // the run may stop below the atom count
  EXPECT_NEAR(1.5f, ComputeAtomDistance(a, b), 0.05f);
  EXPECT_NEAR(1.5f, ComputeAtomDistance(b, c), 0.05f);
  // The flag must be cleared at the end, since a molecule marked as being optimised gets no new
  // rows.
  EXPECT_FALSE(molecule->IsInOptimization());
  // The rows show where the atoms went.
  WXMolAtom& row = RowOf<WXMolAtom>(b.GetWXObj());
  // Child 1 of an atom row is its x field. The tolerance leaves room for the six decimals shown.
  EXPECT_NEAR(b.GetX(), ParseLeadingDouble(dynamic_cast<WXField&>(*row.GetWidgetList().Get(1)).GetControlText()),
              1e-5);
}

// Closing the list windows while the crystal is optimised on the worker,
// whose updates walk the rows: the rows leave the panel first and nothing
// is reached after it is gone (the sanitizer build checks this).
TEST_F(MoleculeEditorTest, ListWindowsClosedDuringAnOptimisationOfTheCrystal) {
  Show(true);
  OpenAllLists();
  MonteCarloObj optimiser("Runner");
  optimiser.AddRefinedObject(*crystal);
  TestWindow optimiserWindow(wxSize(400, 300));  // goes before the optimiser
  auto* optimiserPanel = dynamic_cast<WXMonteCarloObj*>(optimiser.WXCreate(optimiserWindow));
  ASSERT_NE(nullptr, optimiserPanel);
  // Declared after the optimiser and its window, so it is destroyed before them, also when a fatal
  // check leaves the test early. It stops the runs and pumps events until none is left, so the
  // worker does not outlive what it updates.
  struct RunsEndFirst {
    ~RunsEndFirst() {
      OptimizationRuns::Instance().RequestStopAll();
      PumpUntil([] { return !OptimizationRuns::Instance().AnyRunning(); });
    }
  } runsEndFirst;
  // So many trials that the run goes on until it is stopped, and the windows are closed while it
  // works.
  TypeInto(optimiserPanel->GetTrialCountField(), "100000000");
  // Takes in what the run prints. Until the capture is ended no menu command may be used, because
  // RunTestCommand starts a capture of its own.
  testing::internal::CaptureStdout();
  wxCommandEvent run(wxEVT_MENU, WXOptimizationObj::RunItemId());
  run.SetEventObject(optimiserPanel->GetMenuBar());
  optimiserPanel->GetMenuBar()->GetEventHandler()->ProcessEvent(run);
  // Waits for both signs: the optimiser running, and the molecule inside the crystal marked as
  // being optimised.
  ASSERT_TRUE(PumpUntil([&] { return optimiser.IsRunning() && molecule->IsInOptimization(); }));
  const long notices = GuiDispatcher::Instance().QueuedNoticeCount();
  // The growing number of queued notices shows that the worker is really updating the panels
  // before the first window is closed.
  ASSERT_TRUE(PumpUntil([&] { return GuiDispatcher::Instance().QueuedNoticeCount() > notices + 5; }))
      << "the worker updates the panels";
  const unsigned atomRows = panel->GetAtomRows().size();
  // The three pointers are fetched before the first window is closed, and each frame is closed
  // once.
  for (wxFrame* frame : {panel->GetBondListFrame(), panel->GetBondAngleListFrame(), panel->GetDihedralAngleListFrame()}) {
    frame->Close(true);
    const long seen = GuiDispatcher::Instance().QueuedNoticeCount();
    // Lets the worker make a few more updates with this list gone before the next is closed. The
    // result is not checked, so a slow worker does not fail the test here.
    PumpUntil([&] { return GuiDispatcher::Instance().QueuedNoticeCount() > seen + 3; }, 5);
  }
  EXPECT_EQ(nullptr, panel->GetBondListFrame());
  EXPECT_EQ(nullptr, panel->GetDihedralAngleListFrame());
  EXPECT_TRUE(panel->GetBondRows().empty());
  EXPECT_TRUE(panel->GetDihedralAngleRows().empty());
  // Closing the lists must not touch the atom rows, which live in the panel itself.
  EXPECT_EQ(atomRows, panel->GetAtomRows().size());
  // Opening a list is refused while the panel is held disabled by the run.
  EXPECT_FALSE(panel->IsThisEnabled());
  OptimizationRuns::Instance().RequestStopAll();
  // A stop is only requested, so events are pumped until no run is left. The output and the
  // molecule's state are looked at after that.
  ASSERT_TRUE(PumpUntil([] { return !OptimizationRuns::Instance().AnyRunning(); }));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(molecule->IsInOptimization());
  // The lists are closed now, so this also checks that no restraint is left with a twin after the
  // run.
  ExpectRowsInStep();
}

} // namespace
