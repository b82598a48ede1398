// The core talks to its GUI twins only through the interfaces of GuiTwin.h;
// these fake twins record the calls the core makes, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinableObj.h"

using namespace Marvane;

namespace {
// Shared by both fakes and filled in call order. A test clears it just before the step it checks,
// so that calls made during set-up do not count.
std::vector<std::string> gCalls;

class FakePanel : public GuiTwin {
public:
  explicit FakePanel(RefinableObj& obj) : mObj(obj) {}
  ~FakePanel() override {
    gCalls.push_back("panel deleted");
    // Makes the object forget this twin. An object that outlives its twin would otherwise keep a
    // dangling pointer and delete it again.
    mObj.WXDetach();
  }
  void UpdateFromObject() override { gCalls.push_back("update " + mObj.GetName()); }
  bool Enable(bool enable) override {
    gCalls.push_back(std::string(enable ? "enable " : "disable ") + mObj.GetName());
    return true;
  }

private:
  RefinableObj& mObj;
};

class FakeField : public GuiTwin {
public:
  explicit FakeField(RefinablePar& par) : mPar(par) {}
  ~FakeField() override {
    gCalls.push_back("field deleted");
    mPar.WXDetach();
  }

private:
  RefinablePar& mPar;
};

// The factories are global to the process, so the destructor resets them to null. Otherwise later
// tests that expect no GUI would get fakes.
struct InstallFakes {
  InstallFakes() {
    gCalls.clear();
    TwinFactory<RefinableObj>::Install([](wxWindow*, RefinableObj& o) -> GuiTwin* { return new FakePanel(o); });
    TwinFactory<RefinablePar>::Install([](wxWindow*, RefinablePar& p) -> GuiTwin* { return new FakeField(p); });
  }
  ~InstallFakes() {
    TwinFactory<RefinableObj>::Install(nullptr);
    TwinFactory<RefinablePar>::Install(nullptr);
  }
};
} // namespace

TEST(GuiTwin, WithoutAGuiFactoriesReturnNull) {
  RefinableObj o;
  float v = 0;
  RefinablePar p("p", &v, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  EXPECT_EQ(nullptr, o.WXCreate(nullptr));
  EXPECT_EQ(nullptr, p.WXCreate(nullptr));
  // Entering and leaving must work with no twin attached, as in a program without a GUI.
  o.EnterOptimization(true, false);
  o.LeaveOptimization();
  o.UpdateDisplay();
  EXPECT_FALSE(o.IsInOptimization());
}

TEST(GuiTwin, OptimisationDisablesThenRefreshesAndEnables) {
  InstallFakes fakes;
  RefinableObj top, sub;
  top.SetName("top");
  sub.SetName("sub");
  top.AddSubObject(sub);
  top.WXCreate(nullptr);
  sub.WXCreate(nullptr);
  gCalls.clear();
  top.EnterOptimization(true, false);
  EXPECT_TRUE(top.IsInOptimization());
  EXPECT_TRUE(sub.IsInOptimization());
  top.LeaveOptimization();
  // Disabling and enabling reach the sub-object before its owner, while the refresh goes from the
  // owner down. The refresh comes before the enabling, so a panel shows the final values when it
  // can be used again.
  EXPECT_EQ((std::vector<std::string>{"disable sub", "disable top", "update top", "update sub", "enable sub",
                                      "enable top"}),
            gCalls);
}

TEST(GuiTwin, OwnersDeleteTheirTwinsAndTwinsDetach) {
  InstallFakes fakes;
  {
    RefinableObj o;
    ASSERT_NE(nullptr, o.WXCreate(nullptr));
    o.WXDelete();
    EXPECT_EQ(nullptr, o.GetWXObj());
    o.WXCreate(nullptr);
    // Drops the entry left by WXDelete, so that the one entry expected below comes from the
    // object's own destruction.
    gCalls.clear();
  }
  EXPECT_EQ(std::vector<std::string>{"panel deleted"}, gCalls);

  MarvaneTest::CoutCapture out;
  float v = 0;
  auto* par = new RefinablePar("p", &v, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  GuiTwin* field = par->WXCreate(nullptr);
  ASSERT_NE(nullptr, field);
  try {
    // A second twin is refused with an exception and the first one stays attached, as the check
    // after the handler shows.
    par->WXCreate(nullptr);
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_EQ("RefinablePar::WXCreate():p WXFieldRefPar already exists !", e.Message());
  }
  EXPECT_EQ(field, par->WXGet());
  delete field;  // the GUI destroys the field first: the parameter forgets it
  EXPECT_EQ(nullptr, par->WXGet());
  gCalls.clear();
  delete par;
  // The field logged its deletion before the clear. An entry here would mean that the parameter
  // deleted the same field a second time.
  EXPECT_TRUE(gCalls.empty());
}
