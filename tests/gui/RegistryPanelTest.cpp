// Registry panels follow their registries; the chooser returns the object
// picked, or null.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "GuiTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "diffraction/TextureMarchDollase.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXRegistry.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using RegistryPanelTest = GuiTest;

// The registry creates the panel through its general twin type; the cast gives back the type that
// knows crystals. The panel belongs to the parent window.
WXRegistry<Crystal>& PanelOf(ObjRegistry<Crystal>& registry, wxWindow* parent) {
  return *dynamic_cast<WXRegistry<Crystal>*>(registry.WXCreate(parent));
}

// The names of the object panels, top to bottom on the screen.
std::vector<std::string> ShownOrder(const WXRegistry<Crystal>& panel) {
  // Pairs sort by their first member, so putting the y position first orders the titles from top
  // to bottom. The order in the widget list is not used, because it could differ from what the
  // screen shows.
  std::vector<std::pair<int, std::string>> shown;
  for (unsigned i = 0; i < panel.GetWidgetList().Count(); ++i) {
    auto* widget = dynamic_cast<WXZynObj*>(panel.GetWidgetList().Get(i));
    shown.emplace_back(widget->GetPosition().y, widget->GetPanelTitle());
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> names;
  for (const auto& entry : shown) names.push_back(entry.second);
  return names;
}

std::unique_ptr<Crystal> NamedCrystal(const std::string& name) {
  // The crystal is named before it is handed over, so a panel made for it later has the name from
  // the start. The caller owns it; adding it to a registry does not change that.
  std::unique_ptr<Crystal> crystal(new Crystal);
  crystal->SetName(name);
  return crystal;
}

using Names = std::vector<std::string>;

} // namespace

TEST_F(RegistryPanelTest, APanelOfAnEmptyRegistryShowsOnlyItsCaption) {
  ObjRegistry<Crystal> registry("My crystals");
  TestWindow window;
  WXRegistry<Crystal>& panel = PanelOf(registry, window);
  EXPECT_EQ(&panel, registry.WXGet());
  EXPECT_EQ("My crystals", panel.GetPanelTitle());
  EXPECT_EQ(0u, panel.GetWidgetList().Count());
  wxStaticText* caption = nullptr;
  // The pointer is overwritten for each child, so it ends as the first static text found, or null
  // if there is none, which the assertion after the loop catches.
  for (wxWindow* child : panel.GetChildren())
    if ((caption = dynamic_cast<wxStaticText*>(child)) != nullptr) break;
  ASSERT_NE(nullptr, caption);
  EXPECT_EQ("My crystals", caption->GetLabel().ToStdString());
  EXPECT_EQ(wxColour(250, 250, 200), caption->GetBackgroundColour());
  EXPECT_EQ(wxColour(0, 0, 255), caption->GetForegroundColour());
}

TEST_F(RegistryPanelTest, AddRemoveAndAddAgainKeepTheOrderOnScreen) {
  auto a = NamedCrystal("A"), b = NamedCrystal("B"), c = NamedCrystal("C");
  ObjRegistry<Crystal> registry("crystals");
  // One crystal is added before the panel and two after it, so both ways for an object to reach
  // the panel are covered.
  registry.Add(a.get());  // registered before the panel exists
  TestWindow window;
  WXRegistry<Crystal>& panel = PanelOf(registry, window);
  registry.Add(b.get());
  registry.Add(c.get());
  registry.Add(b.get());  // registered already: no second panel
  EXPECT_EQ((Names{"A", "B", "C"}), ShownOrder(panel));
  ASSERT_NE(nullptr, dynamic_cast<WXRefinableObj*>(b->GetWXObj()));

  registry.Remove(b.get());
  // Removing an object from the registry destroys only its panel. The crystal itself lives on in
  // its unique_ptr and can be added again.
  EXPECT_EQ(nullptr, b->GetWXObj()) << "the removed object's panel is destroyed";
  EXPECT_NE(nullptr, a->GetWXObj());
  EXPECT_EQ((Names{"A", "C"}), ShownOrder(panel));

  registry.Add(b.get());
  // An object added again goes to the end and does not get its old place between A and C back.
  EXPECT_EQ((Names{"A", "C", "B"}), ShownOrder(panel));
  EXPECT_EQ(3u, panel.GetWidgetList().Count());
}

TEST_F(RegistryPanelTest, RemoveWidgetIgnoresNullAndWidgetsThePanelDoesNotShow) {
  auto a = NamedCrystal("A");
  auto stranger = NamedCrystal("stranger");
  ObjRegistry<Crystal> registry("crystals");
  registry.Add(a.get());
  TestWindow window;
  WXRegistry<Crystal>& panel = PanelOf(registry, window);
  // The foreign panel is made directly in the window for a crystal the registry does not hold, so
  // it is a real widget that this panel has never shown.
  GuiTwin* foreign = stranger->WXCreate(window);
  testing::internal::CaptureStdout();
  panel.RemoveWidget(nullptr);
  panel.RemoveWidget(foreign);
  const std::string out = testing::internal::GetCapturedStdout();
  // The message names the registry, "crystals", so the output tells which panel was asked.
  EXPECT_NE(std::string::npos, out.find("WXRegistry::RemoveWidget(): crystals does not show this widget")) << out;
  EXPECT_EQ(foreign, stranger->GetWXObj()) << "the foreign widget lives on";
  EXPECT_EQ(1u, panel.GetWidgetList().Count());
}

TEST_F(RegistryPanelTest, AnObjectPanelDeletedByItsObjectLeavesTheRegistryPanel) {
  auto a = NamedCrystal("A"), b = NamedCrystal("B");
  ObjRegistry<Crystal> registry("crystals");
  registry.Add(a.get());
  registry.Add(b.get());
  TestWindow window;
  WXRegistry<Crystal>& panel = PanelOf(registry, window);
  // Only the panel is deleted here; b is still in the registry. The registry panel must therefore
  // drop its entry for a widget that went away without a Remove().
  b->WXDelete();  // as a destroyed object deletes its twin
  EXPECT_EQ(1u, panel.GetWidgetList().Count());
  // Both calls walk over the remaining widgets, so an entry left behind for b's deleted panel
  // would be used here.
  panel.UpdateFromObject();  // reaches the survivor only
  panel.RefreshControls();
  // Takes b out before DestroyAll(), so that b is not deleted there and its unique_ptr can still
  // do it.
  registry.Remove(b.get());  // the object has no twin left: nothing to remove
  EXPECT_EQ(1u, panel.GetWidgetList().Count());
  registry.DestroyAll();
  // DestroyAll() has already deleted the crystal, so the unique_ptr must give up its pointer or it
  // would delete it again at the end of the test.
  a.release();  // deleted by DestroyAll, with its panel
  EXPECT_EQ(0u, panel.GetWidgetList().Count());
}

TEST_F(RegistryPanelTest, ARegistryAndItsPanelForgetEachOtherWhicheverGoesFirst) {
  TestWindow window;
  {
    ObjRegistry<Crystal> registry("short-lived");
    PanelOf(registry, window);
  }  // the registry deletes its panel
  // The window is still open, so a panel the registry had failed to delete would be found among
  // the page's children.
  for (wxWindow* child : window.Page()->GetChildren()) EXPECT_EQ(nullptr, dynamic_cast<WXZynObj*>(child));
  ObjRegistry<Crystal> registry("long-lived");
  {
    TestWindow shortWindow;
    // The reverse order: the panel dies with its window first, and the registry must then hold
    // null and not a pointer to a destroyed panel.
    PanelOf(registry, shortWindow);
  }  // the window takes the panel with it
  EXPECT_EQ(nullptr, registry.WXGet());
}

// An empty fixture that exists only to take a type parameter, so that one test body runs for each
// registry type in the list below.
template <class T>
class NineRegistryPanels : public GuiTest {};
using ShownTypes = testing::Types<Crystal, PowderPattern, DiffractionDataSingleCrystal, OptimizationObj,
                                  ScatteringPower, Scatterer, PowderPatternComponent, ZAtom, TexturePhaseMarchDollase>;
TYPED_TEST_SUITE(NineRegistryPanels, ShownTypes);

TYPED_TEST(NineRegistryPanels, TheRegistryGetsItsPanelFromTheInstalledFactory) {
  ObjRegistry<TypeParam> registry("the registry");
  TestWindow window;
  RegistryTwin* twin = registry.WXCreate(window);
  // The panel is requested through the registry's general interface, so this cast shows that the
  // panel made is the one for this very type.
  auto* panel = dynamic_cast<WXRegistry<TypeParam>*>(twin);
  ASSERT_NE(nullptr, panel);
  EXPECT_EQ("the registry", panel->GetPanelTitle());
  EXPECT_EQ(panel, twin->GetWindow());
  // Calls RemoveWidget() with null for every listed type, which also makes the compiler build that
  // method for each of them.
  panel->RemoveWidget(nullptr);
}

TEST_F(RegistryPanelTest, TheChooserListsClassAndNameInOrderAndReturnsThePickOrNull) {
  // Two crystals share the name B, so their entries read the same and only the position in the
  // list can tell which one was picked.
  auto a = NamedCrystal("A"), b = NamedCrystal("B"), twin = NamedCrystal("B");
  ObjRegistry<Crystal> registry("crystals");
  for (Crystal* c : {a.get(), b.get(), twin.get()}) registry.Add(c);
  TestWindow window;
  struct Case {
    const char* answer;
    Crystal* picked;
    int index;  // starts at -7
  };
  // A pick returns the object and writes its position: "choice 1" gives b and 1, "choice 2" the
  // other B and 2. Without a pick the result is null and the index keeps the caller's value, also
  // when the dialog is closed with "ok" while nothing is selected.
  const Case cases[] = {{"choice 1", b.get(), 1}, {"choice 2", twin.get(), 2}, {"cancel", nullptr, -7},
                        {"choice -1", nullptr, -7}, {"ok", nullptr, -7}};
  for (const Case& c : cases) {
    ScriptAnswers({c.answer});
    // Starts at a value that is no position in the list, so an index that was written can be told
    // from one left alone.
    int index = -7;
    testing::internal::CaptureStdout();
    Crystal* picked = PickFromRegistry(registry, window, "Choose a Crystal Structure:", index);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.picked, picked) << c.answer;
    EXPECT_EQ(c.index, index) << c.answer;
    EXPECT_NE(std::string::npos, out.find("dialog: Choose\nitems: Crystal:A | Crystal:B | Crystal:B\n")) << out;
  }
  // The entries are made anew for each dialog, so a name changed after registration must appear
  // the next time.
  b->SetName("Renamed");
  ScriptAnswers({"cancel"});
  int index = 0;
  testing::internal::CaptureStdout();
  PickFromRegistry(registry, window, "Choose a Crystal Structure:", index);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("items: Crystal:A | Crystal:Renamed |"));
}

TEST_F(RegistryPanelTest, OkOnAnEmptyChooserReturnsNull) {
  ObjRegistry<Crystal> empty("none");
  TestWindow window;
  for (const char* answer : {"ok", "choice -1"}) {
    ScriptAnswers({answer});
    // An empty list offers nothing to select, so even "ok" gives null, and the 3 must come back
    // unchanged.
    int index = 3;
    EXPECT_EQ(nullptr, PickFromRegistry(empty, window, "Choose:", index)) << answer;
    EXPECT_EQ(3, index);
  }
}
