/*
 * Tests an option with a fixed list of named choices, as an object declares it in its constructor.
 * Setting a choice moves the option's clock and, through it, the master clock of the object, but
 * only when the choice really changes. The same rules hold when the choice is read from XML, and a
 * bad value throws and leaves the old one in place.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinableObj.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;

namespace {
// A class declaring one option, with its strings in shared static storage.
class WithOption : public RefinableObj {
public:
  // The strings are static because the option refers to them and does not copy them. They must
  // outlive it, and instances of the class share them.
  WithOption() {
    static const std::string name("Temperature Schedule");
    static const std::string choices[] = {"Constant", "Boltzmann", "Smart"};
    mSchedule.Init(3, &name, choices);
    // Ties the option to the object: it can then be found by name in the option registry, and its
    // clock reaches the object's master clock.
    AddOption(&mSchedule);
  }
  RefObjOpt mSchedule;
};
} // namespace

TEST(RefObjOpt, InitAndChoiceTicks) {
  WithOption obj;
  EXPECT_EQ(0, obj.mSchedule.GetChoice());
  EXPECT_EQ(3, obj.mSchedule.GetChoiceCount());
  EXPECT_EQ("Smart", obj.mSchedule.GetChoiceName(2));
  RefObjOpt fresh;
  static const std::string n("n");
  static const std::string c[] = {"a", "b"};
  fresh.Init(2, &n, c);
  // Init alone does not tick, so an option whose choice was never set still reads 0.
  EXPECT_EQ(0u, fresh.GetClock().GetTick());

  const RefinableObjClock master = obj.GetMasterClock();
  const RefinableObjClock option = obj.mSchedule.GetClock();
  obj.mSchedule.SetChoice(1);
  EXPECT_TRUE(obj.mSchedule.GetClock() > option);
  EXPECT_TRUE(obj.GetMasterClock() > master);
  const RefinableObjClock master2 = obj.GetMasterClock();
  // The choice is already 1, so no clock may move; a tick would announce a change that did not
  // happen.
  obj.mSchedule.SetChoice(1);
  EXPECT_EQ(master2.GetTick(), obj.GetMasterClock().GetTick());
}

TEST(RefObjOpt, ChoiceOutsideRangeThrowsAndChangesNothing) {
  MarvaneTest::CoutCapture out;
  WithOption obj;
  obj.mSchedule.SetChoice(2);
  // Valid choices are 0 to 2, so the first two values lie just outside each end.
  for (long bad : {-1L, 3L, 100L}) {
    try {
      obj.mSchedule.SetChoice(bad);
      FAIL() << bad;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("Temperature Schedule")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find(std::to_string(bad))) << e.Message();
    }
    EXPECT_EQ(2, obj.mSchedule.GetChoice());
  }
}

TEST(RefObjOpt, SharedStrings) {
  WithOption a, b;
  // Compares addresses, not text: both objects must refer to the very same strings.
  EXPECT_EQ(&a.mSchedule.GetName(), &b.mSchedule.GetName());
  EXPECT_EQ(&a.mSchedule.GetChoiceName(1), &b.mSchedule.GetChoiceName(1));
}

TEST(RefObjOpt, XMLElementAndReading) {
  WithOption obj;
  obj.mSchedule.SetChoice(2);
  std::ostringstream os;
  obj.mSchedule.XMLOutput(os, 1);
  EXPECT_EQ("  <Option Name=\"Temperature Schedule\" Choice=\"2\" ChoiceName=\"Smart\"/>", os.str());

  WithOption other;
  // The index and the name disagree on purpose: choice 1 is Boltzmann.
  std::istringstream is("<Option Name=\"Temperature Schedule\" Choice=\"1\" ChoiceName=\"Constant\"/>");
  // Reads the tag from the stream. XMLInput then gets both the stream and the tag, and attribute 0
  // is the name used to find the option.
  XMLZynTag tag(is);
  other.mOptionRegistry.Get(tag.GetAttributeValue(0)).XMLInput(is, tag);
  EXPECT_EQ(1, other.mSchedule.GetChoice());  // the index wins over the name

  const RefinableObjClock before = other.mSchedule.GetClock();
  std::istringstream same("<Option Name=\"Temperature Schedule\" Choice=\"1\"/>");
  XMLZynTag sameTag(same);
  other.mSchedule.XMLInput(same, sameTag);
  EXPECT_EQ(before.GetTick(), other.mSchedule.GetClock().GetTick());

  MarvaneTest::CoutCapture out;
  // The first index is out of range, the second is not a number. Both must throw before the choice
  // changes.
  for (const char* bad : {"<Option Name=\"x\" Choice=\"7\"/>", "<Option Name=\"x\" Choice=\"two\"/>"}) {
    std::istringstream damaged(bad);
    XMLZynTag badTag(damaged);
    EXPECT_THROW(other.mSchedule.XMLInput(damaged, badTag), MarvaneException) << bad;
    EXPECT_EQ(1, other.mSchedule.GetChoice());
  }
}
