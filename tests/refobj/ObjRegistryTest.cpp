/*
 * Tests a named list of object pointers: its clock, its look-ups, who deletes the objects and how
 * it feeds a GUI twin. Item supplies the names and widget calls that the registry template uses,
 * and FakeRegistryTwin owns the widgets it is handed and logs each hand-over. The registry
 * normally just refers to objects; DestroyAll is the call that deletes them. Item::destroyed, the
 * log and the twin factory are static state, so the tests that rely on them reset them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/ObjRegistry.h"

using namespace Marvane;

namespace {
struct Item {
  explicit Item(std::string n, std::string c = "Item") : name(std::move(n)), className(std::move(c)) {}
  virtual ~Item() { ++destroyed; }
  const std::string& GetName() const { return name; }
  const std::string& GetClassName() const { return className; }
  // Keeps a plain pointer and never deletes the widget, because the registry's twin takes it over.
  GuiTwin* WXCreate(wxWindow*) { return widget = new GuiTwin; }
  GuiTwin* GetWXObj() const { return widget; }
  std::string name, className;
  GuiTwin* widget = nullptr;
  static int destroyed;
};
int Item::destroyed = 0;

struct FakeRegistryTwin : RegistryTwin {
  explicit FakeRegistryTwin(ObjRegistry<Item>* r) : reg(r) {}
  ~FakeRegistryTwin() override {
    // Deletes the widgets that were never removed, then detaches so that the registry does not
    // keep a pointer to a deleted twin.
    for (GuiTwin* w : widgets) delete w;
    reg->WXDetach();
  }
  void AddWidget(GuiTwin* w) override { widgets.push_back(w); log.push_back("add"); }
  void RemoveWidget(GuiTwin* w) override {
    // Logged before the null test, so that a removal without a widget leaves a trace too. Going on
    // with null would erase at the end of the list, which is undefined.
    log.push_back(w ? "remove" : "remove-null");
    if (!w) return;
    widgets.erase(std::find(widgets.begin(), widgets.end(), w));
    delete w;
  }
  ObjRegistry<Item>* reg;
  std::vector<GuiTwin*> widgets;
  // Static, so that it can still be read when the twin is gone.
  static std::vector<std::string> log;
};
std::vector<std::string> FakeRegistryTwin::log;
} // namespace

TEST(ObjRegistry, ListClockTicksOnEveryChange) {
  ObjRegistry<Item> reg("L");
  Item a("A"), b("B");
  // Reads the clock anew at each call, so t can be compared with the state after a change.
  auto ticks = [&] { return reg.GetListClock().GetTick(); };
  uint64_t t = ticks();
  reg.Add(&a);
  EXPECT_GT(ticks(), t);
  t = ticks();
  reg.Add(&a);
  EXPECT_EQ(t, ticks()) << "a second Add of the same object";
  EXPECT_EQ(1, reg.GetCount());
  reg.Add(&b);
  t = ticks();
  reg.Remove(&a);
  EXPECT_GT(ticks(), t);
  t = ticks();
  reg.Remove(&a);
  EXPECT_EQ(t, ticks()) << "removing an absent object";
  reg.RemoveAll();
  EXPECT_GT(ticks(), t);
  t = ticks();
  reg.DestroyAll();
  EXPECT_GT(ticks(), t) << "DestroyAll ticks even on an empty list";
}

TEST(ObjRegistry, LookUpsAndPrint) {
  MarvaneTest::CoutCapture out;
  ObjRegistry<Item> reg("L");
  Item first("C1"), b("B", "Other"), second("C1");
  reg.Add(&first);
  reg.Add(&b);
  reg.Add(&second);
  // Of two objects with the same name the last one is found: C1 is at 0 and 2.
  EXPECT_EQ(2, reg.Find("C1"));
  EXPECT_EQ(&second, &reg.Get("C1"));
  EXPECT_EQ(1, reg.Find("B", "Other", false));
  EXPECT_EQ(0, reg.Find(&first));
  // The cast picks the look-up by pointer. That one answers -1 for an absent object and does not
  // throw.
  EXPECT_EQ(-1, reg.Find(static_cast<const Item*>(nullptr)));
  out.clear();
  // Name and class must both match, and B has the class Other. With true as last argument the
  // failure is printed and returned as -1; with false, as further down, it throws.
  EXPECT_EQ(-1, reg.Find("B", "Item", true));
  EXPECT_EQ("ObjRegistry<T>::Find(B,Item): Not found !!\nL :3 object registered:\n0(C1)\n1(B)\n2(C1)\n", out.str());
  out.clear();
  try {
    reg.Find("X");
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_EQ("ObjRegistry<T>::Find(X): Not found !!", e.Message());
  }
  // Position 0 means that the output begins with this text. The exception adds its own output
  // after it.
  EXPECT_EQ(0u, out.str().find("ObjRegistry<T>::Find(X): Not found !!\nL :3 object registered:\n0(C1)\n"));
  EXPECT_THROW(reg.Find("B", "Item", false), MarvaneException);

  reg.Remove(&first);
  // Removing an object closes the gap and keeps the order of the others.
  EXPECT_EQ(&b, &reg.Get(0));
  EXPECT_EQ(&second, &reg.Get(1));
}

// The quiet look-ups find the same last object as Find, and only say -1
// when there is none.
TEST(ObjRegistry, QuietLookUpsPrintNothing) {
  MarvaneTest::CoutCapture out;
  ObjRegistry<Item> reg("L");
  Item first("C1"), b("B", "Other"), second("C1");
  for (Item* item : {&first, &b, &second}) reg.Add(item);
  EXPECT_EQ(2, reg.LastIndexOf("C1"));
  EXPECT_EQ(1, reg.LastIndexOf("B"));
  EXPECT_EQ(-1, reg.LastIndexOf("X"));
  EXPECT_EQ(1, reg.LastIndexOf("B", "Other"));
  EXPECT_EQ(2, reg.LastIndexOf("C1", "Item"));
  EXPECT_EQ(-1, reg.LastIndexOf("B", "Item"));
  EXPECT_EQ(-1, reg.LastIndexOf("X", "Item"));
  EXPECT_EQ("", out.str());
}

TEST(ObjRegistry, PrintsTwoObjects) {
  MarvaneTest::CoutCapture out;
  ObjRegistry<Item> reg("L");
  Item a("A"), b("B");
  reg.Add(&a);
  reg.Add(&b);
  reg.Print();
  EXPECT_EQ("L :2 object registered:\n0(A)\n1(B)\n", out.str());
}

TEST(ObjRegistry, DestroyAllDeletesAndRegistryDestructionDoesNot) {
  // The counter is shared by all Items of the process, including those on the stack in other
  // tests, so it starts from zero here.
  Item::destroyed = 0;
  {
    ObjRegistry<Item> reg;
    reg.Add(new Item("a"));
    reg.Add(new Item("b"));
    reg.DestroyAll();
    EXPECT_EQ(0, reg.GetCount());
  }
  EXPECT_EQ(2, Item::destroyed);
  Item survivor("s");
  {
    ObjRegistry<Item> reg;
    reg.Add(&survivor);
  }
  EXPECT_EQ("s", survivor.GetName());
  // Still 2: the registry went away without deleting the object it listed.
  EXPECT_EQ(2, Item::destroyed);
}

TEST(ObjRegistry, TwinGetsOneWidgetPerObject) {
  TwinFactory<ObjRegistry<Item>, RegistryTwin>::Install(
      [](wxWindow*, ObjRegistry<Item>& r) -> RegistryTwin* { return new FakeRegistryTwin(&r); });
  FakeRegistryTwin::log.clear();
  {
    ObjRegistry<Item> reg("L");
    Item a("A"), b("B");
    reg.Add(&a);
    // The object added before the twin existed gets its widget here, which is the first "add" in
    // the log; later objects get theirs in Add.
    ASSERT_NE(nullptr, reg.WXCreate(nullptr));
    reg.Add(&b);
    auto* twin = static_cast<FakeRegistryTwin*>(reg.WXGet());
    EXPECT_EQ(2u, twin->widgets.size());
    reg.Remove(&a);
    Item noWidget("N");
    reg.Add(&noWidget);
    // Makes the object look as if it had no widget, so that Remove passes null. The twin still
    // holds the real widget and deletes it in its destructor.
    noWidget.widget = nullptr;
    reg.Remove(&noWidget);
    EXPECT_EQ((std::vector<std::string>{"add", "add", "remove", "add", "remove-null"}), FakeRegistryTwin::log);
    // b is declared after the registry and so destroyed first. Leaving it listed would give the
    // registry a dangling pointer.
    reg.Remove(&b);
  }
  TwinFactory<ObjRegistry<Item>, RegistryTwin>::Install(nullptr);
  ObjRegistry<Item> plain;
  EXPECT_EQ(nullptr, plain.WXCreate(nullptr));
}
