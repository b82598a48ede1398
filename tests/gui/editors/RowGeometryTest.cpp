// Where the rows of the editors lie: every control inside its row, every row
// inside the panel or list window that holds it, and every text shown whole,
// right after the rows are made, after an update, and after values, names
// and captions have grown longer than they were. And how the test commands
// find the rows' fields: each once, whatever its label.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LayoutChecks.h"
#include "gui/CommandScript.h"
#include "editors/EditorTestSupport.h"
#include "gallery/GalleryObject.h"
#include "gui/WXFieldRefPar.h"
#include "gui/editors/WXMolAtom.h"
#include "gui/editors/WXMolecule.h"
#include "gui/editors/WXZScatterer.h"
#include "molecule/Molecule.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"
#include "structure/ScatteringPowerSphere.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

// The sample crystal with a molecule "Chain" (four atoms, three bonds, two
// bond angles, one dihedral angle, all three lists open) and a Z-matrix
// "Zigzag" of four rows, shown in the crystal's editor; and the gallery's
// object (parameter rows and the plain one-value fields) in its panel.
class RowGeometryTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    dialogs = &RecordDialogs();  // an unexpected message box is recorded instead of waiting for a click
    crystal = SampleCrystal();
    auto* ball = new ScatteringPowerSphere;
    ball->Init("Ball", 0.77f, 1.0f);
    crystal->AddScatteringPower(ball);
    molecule = new Molecule(*crystal, "Chain");
    AddChain(*molecule, ball);
    crystal->AddScatterer(molecule);
    zmatrix = new ZScatterer("Zigzag", crystal.get(), 0.5f, 0.5f, 0.5f, 0, 0, 0);
    const ScatteringPower* si = &PowerNamed(*crystal, "Si");
    zmatrix->AddAtom("Si1", si, 0, 0, 0, 0, 0, 0);
    zmatrix->AddAtom("Si2", si, 0, 1.54f, 0, 0, 0, 0);
    zmatrix->AddAtom("Si3", si, 1, 1.43f, 0, 109.5f * kDegToRadDouble, 0, 0);
    zmatrix->AddAtom("Si4", si, 2, 1.43f, 1, 109.5f * kDegToRadDouble, 0, 60 * kDegToRadDouble);
    crystal->AddScatterer(zmatrix);

    window = std::make_unique<TestWindow>(wxSize(1500, 1000));
    crystalPanel = &ShowCrystal(*crystal, *window);
    moleculePanel = dynamic_cast<WXMolecule*>(molecule->GetWXObj());
    ASSERT_NE(nullptr, moleculePanel);
    ChooseMenu("Chain", "Show Bond List");
    ChooseMenu("Chain", "Show Bond Angle List");
    ChooseMenu("Chain", "Show Dihedral Angle List");

    galleryWindow = std::make_unique<TestWindow>(wxSize(900, 700));
    galleryPanel = new Gallery::WXGalleryObject(*galleryWindow, &gallery);
    gallery.AdoptTwin(galleryPanel);
    PumpEvents();
  }
  void TearDown() override {
    galleryWindow.reset();
    window.reset();
    GuiTest::TearDown();
  }

  // Longer numbers, names and captions everywhere, then the updates that show them.
  void GrowValues() {
    molecule->RenameAtom(*molecule->GetAtomList()[0], "C1_with_a_longer_name");
    molecule->GetAtomList()[1]->X() = -12345.678f;
    molecule->GetBondList()[0]->IdealLength() = 12345.678f;
    molecule->GetBondAngleList()[0]->Delta() = 100.f;  // shown as 5729.578 degrees
    molecule->GetDihedralAngleList()[0]->Sigma() = 1000.f;
    zmatrix->GetZAtomRegistry().Get(2).SetName("Si3_with_a_longer_name");
    zmatrix->GetZAtomRegistry().Get(2).GetBondLength() = 1234.5678f;
    RefinablePar& a = *crystal->GetPar("a");
    a.SetLimited(false);
    a.SetValue(1234.5678f);
    crystal->UpdateDisplay();
    molecule->UpdateDisplay();
    TypeAndEnter("Quartzite/SpaceGroup:", "P 1 21/c 1");

    gallery.mCount = 100000000;
    gallery.mPlain = -12345678.f;
    gallery.mNote = "a note much longer than its field was made";
    gallery.GetPar("Weight")->SetValue(0.123456f);
    galleryPanel->UpdateFromObject();
  }

  RecordingDialogs* dialogs = nullptr;
  std::unique_ptr<Crystal> crystal;
  Molecule* molecule = nullptr;
  ZScatterer* zmatrix = nullptr;
  SampleObject gallery;
  std::unique_ptr<TestWindow> window;
  std::unique_ptr<TestWindow> galleryWindow;
  WXCrystal* crystalPanel = nullptr;
  WXMolecule* moleculePanel = nullptr;
  Gallery::WXGalleryObject* galleryPanel = nullptr;
};

std::vector<wxWindow*> Windows(const std::vector<WXZynObjBasic*>& widgets) {
  return std::vector<wxWindow*>(widgets.begin(), widgets.end());
}

std::vector<wxWindow*> ZMatrixRows(ZScatterer& zmatrix) {
  std::vector<wxWindow*> rows;
  for (long i = 0; i < zmatrix.GetZAtomRegistry().GetCount(); ++i)
    rows.push_back(dynamic_cast<WXZAtom*>(zmatrix.GetZAtomRegistry().Get(i).GetWXObj()));
  return rows;
}

// The one-line widgets of a panel that are fields (parameter rows, options,
// the plain fields).
std::vector<wxWindow*> FieldsOf(const WXZynObj& panel, bool parameters) {
  std::vector<wxWindow*> fields;
  for (unsigned i = 0; i < panel.GetWidgetList().Count(); ++i) {
    WXZynObjBasic* widget = panel.GetWidgetList().Get(i);
    if (dynamic_cast<WXField*>(widget) == nullptr) continue;
    if ((dynamic_cast<WXFieldRefPar*>(widget) != nullptr) == parameters) fields.push_back(widget);
  }
  return fields;
}

// A row in its parent's client area (its scrolled area for a list window),
// with an area of its own.
std::string RowPlacementFault(wxWindow& row) {
  wxWindow& parent = *row.GetParent();
  wxRect area(wxPoint(0, 0), parent.GetClientSize());
  if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(&parent)) {
    const wxSize virtualSize = scrolled->GetVirtualSize();
    area = wxRect(scrolled->CalcScrolledPosition(wxPoint(0, 0)),
                  wxSize(std::max(area.width, virtualSize.x), std::max(area.height, virtualSize.y)));
  }
  const wxRect rect = row.GetRect();
  if (rect.width > 0 && rect.height > 0 && area.Contains(rect)) return "";
  return Describe(row) + " at (" + std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
         std::to_string(rect.width) + "x" + std::to_string(rect.height) + ") is not inside " + Describe(parent) +
         " (" + std::to_string(area.width) + "x" + std::to_string(area.height) + ")";
}

TEST_F(RowGeometryTest, EveryControlLiesInsideItsRowAndEveryRowInsideItsPanelAndNoTextIsCut) {
  struct RowKind {
    const char* name;
    std::function<std::vector<wxWindow*>()> rows;
    std::size_t count;
  };
  const RowKind kinds[] = {
      {"molecule atom rows", [&]() { return Windows(moleculePanel->GetAtomRows()); }, 4},
      {"bond rows", [&]() { return Windows(moleculePanel->GetBondRows()); }, 3},
      {"bond-angle rows", [&]() { return Windows(moleculePanel->GetBondAngleRows()); }, 2},
      {"dihedral-angle rows", [&]() { return Windows(moleculePanel->GetDihedralAngleRows()); }, 1},
      {"Z-matrix rows", [&]() { return ZMatrixRows(*zmatrix); }, 4},
      {"crystal parameter rows", [&]() { return FieldsOf(*crystalPanel, true); }, 6},
      {"gallery parameter rows", [&]() { return FieldsOf(*galleryPanel, true); }, 4},
      {"one-value fields", [&]() { return FieldsOf(*galleryPanel, false); }, 7},
  };
  struct Phase {
    const char* name;
    std::function<void()> act;
  };
  const Phase phases[] = {
      {"after creation", []() {}},
      {"after an update", [&]() {
         crystal->UpdateDisplay();
         galleryPanel->UpdateFromObject();
       }},
      {"after values grew", [&]() { GrowValues(); }},
      {"after an unused parameter came into use", [&]() {
         gallery.GetPar("Hidden")->SetUsed(true);
         galleryPanel->UpdateFromObject();
       }},
  };
  for (const Phase& phase : phases) {
    phase.act();
    PumpEvents();
    for (const RowKind& kind : kinds) {
      const std::vector<wxWindow*> rows = kind.rows();
      EXPECT_EQ(kind.count, rows.size()) << kind.name << " " << phase.name;
      for (wxWindow* row : rows) {
        ASSERT_NE(nullptr, row) << kind.name;
        if (!row->IsShown()) continue;  // an unused parameter
        EXPECT_EQ("", RowPlacementFault(*row)) << kind.name << " " << phase.name;
        EXPECT_EQ("", LayoutFaults(*row)) << kind.name << " " << phase.name << ": " << Describe(*row);
      }
    }
    // And the panels around the rows, up to the crystal's and the gallery's.
    EXPECT_EQ("", LayoutFaults(*crystalPanel)) << phase.name;
    EXPECT_EQ("", LayoutFaults(*galleryPanel)) << phase.name;
  }
  EXPECT_TRUE(MessagesShown(*dialogs).empty()) << MessagesShown(*dialogs).front();
}

// A control shown or hidden inside a row without the row being laid out
// again leaves the row's kept size behind (the toolkit is not told by a
// Show): the layout checks find it, and RelayoutFrom mends it.
TEST_F(RowGeometryTest, AControlShownOrHiddenWithoutALayoutIsFound) {
  struct RowKind {
    const char* name;
    wxWindow* row;
  };
  const RowKind kinds[] = {
      {"molecule atom row", moleculePanel->GetAtomRows().front()},
      {"bond row", moleculePanel->GetBondRows().front()},
      {"Z-matrix row", ZMatrixRows(*zmatrix).back()},
      {"crystal parameter row", FieldsOf(*crystalPanel, true).front()},
  };
  for (const RowKind& kind : kinds) {
    ASSERT_EQ("", LayoutFaults(*kind.row)) << kind.name;
    wxWindow& control = *kind.row->GetChildren().back();
    for (const bool shown : {false, true}) {
      const std::string what = std::string(kind.name) + (shown ? ", a control shown again" : ", a control hidden");
      control.Show(shown);
      PumpEvents();
      EXPECT_NE("", LayoutFaults(*kind.row)) << what << " without a layout";
      RelayoutFrom(*kind.row);
      PumpEvents();
      EXPECT_EQ("", LayoutFaults(*kind.row)) << what << ", then laid out";
    }
  }
}

TEST_F(RowGeometryTest, EachListWindowShowsItsRowsAndItsFrameIsWideEnoughForThem) {
  struct List {
    const char* name;
    wxFrame* frame;
    std::vector<WXZynObjBasic*> rows;
  };
  const List lists[] = {
      {"bonds", moleculePanel->GetBondListFrame(), moleculePanel->GetBondRows()},
      {"bond angles", moleculePanel->GetBondAngleListFrame(), moleculePanel->GetBondAngleRows()},
      {"dihedral angles", moleculePanel->GetDihedralAngleListFrame(), moleculePanel->GetDihedralAngleRows()},
  };
  for (const List& list : lists) {
    ASSERT_NE(nullptr, list.frame) << list.name;
    ASSERT_FALSE(list.rows.empty()) << list.name;
    wxWindow& scrolled = *list.rows.front()->GetParent();
    for (WXZynObjBasic* row : list.rows) {
      // Every row within the part of the list on screen: the frame opened
      // wide and high enough for its rows.
      const wxRect onScreen(wxPoint(0, 0), scrolled.GetClientSize());
      EXPECT_TRUE(onScreen.Contains(row->GetRect()))
          << list.name << ": " << Describe(*row) << " is not in view of its "
          << scrolled.GetClientSize().x << "x" << scrolled.GetClientSize().y << " list";
    }
  }
}

TEST_F(RowGeometryTest, TheTestCommandsFindEachFieldOnceWhateverItsLabel) {
  // Each field of the list frames once (a frame a panel opens is one of the
  // program's frames, not a second copy of the panel's windows).
  const std::vector<WXField*> fields = CommandScript::AllFields();
  for (WXField* field : fields)
    EXPECT_EQ(1, std::count(fields.begin(), fields.end(), field)) << field->GetFieldName();
  for (WXZynObjBasic* row : moleculePanel->GetDihedralAngleRows())
    for (wxWindow* child : row->GetChildren())
      if (auto* field = dynamic_cast<WXField*>(child)) {
        EXPECT_EQ(1, std::count(fields.begin(), fields.end(), field)) << field->GetFieldName();
      }
  EXPECT_EQ("C1", FieldOf("Chain/Dihedral Angle:").GetControlText());
  // Labels that hold a "/", alone or after the title of a panel around them.
  WXField& bond = FieldOf("Zigzag/Bond(w/Si1)");
  EXPECT_EQ(zmatrix->GetZAtomRegistry().Get(1).GetWXObj(), dynamic_cast<GuiTwin*>(bond.GetParent()));
  EXPECT_EQ(&bond, &FieldOf("Bond(w/Si1)"));
  EXPECT_EQ(&FieldOf("Angle(w/Si2)"), &FieldOf("List of ZAtoms/Angle(w/Si2)"));
  RunTestCommand("type \"Zigzag/Bond(w/Si1)\" 1.6");
  RunTestCommand("enter \"Zigzag/Bond(w/Si1)\"");
  EXPECT_FLOAT_EQ(1.6f, zmatrix->GetZAtomRegistry().Get(1).GetBondLength());
}

} // namespace
