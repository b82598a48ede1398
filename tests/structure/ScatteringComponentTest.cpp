/*
 * Checks the plain component record and the list that holds it: growth, appending, copying, bounds
 * errors and printed output. MakeComponent fills a record with values derived from one number, and
 * ExpectZeroed states what an untouched record looks like. Console output is captured and compared
 * as whole text, so the tests fix the order and spacing of the printed fields. PointerText
 * supplies the pointer part, because its form depends on the standard library and its value
 * changes from run to run.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "structure/ScatteringComponent.h"
#include "structure/ScatteringPower.h"

using namespace Marvane;
using MarvaneTest::CoutCapture;

namespace {

// Expectations that do not stop the test are used, so one run reports each field that is not zero.
void ExpectZeroed(const ScatteringComponent& c) {
  EXPECT_EQ(c.mX, 0.f);
  EXPECT_EQ(c.mY, 0.f);
  EXPECT_EQ(c.mZ, 0.f);
  EXPECT_EQ(c.mOccupancy, 0.f);
  EXPECT_EQ(c.mpScatteringPower, nullptr);
  EXPECT_EQ(c.mOccupancyCorrection, 0.f);
}

// The coordinates are x, x + 0.25 and x + 0.5, so one argument identifies a component and a mix-up
// of fields shows.
ScatteringComponent MakeComponent(float x, const ScatteringPower* power = nullptr) {
  ScatteringComponent c;
  c.mX = x;
  c.mY = x + 0.25f;
  c.mZ = x + 0.5f;
  c.mOccupancy = 1.f;
  c.mpScatteringPower = power;
  c.mOccupancyCorrection = 0.5f;
  return c;
}

// The stored pointer value, which for a power is that of its ScatteringPower part.
std::string PointerText(const void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

TEST(ScatteringComponentListTest, SizedListHoldsZeroedComponents) {
  const ScatteringComponentList list(3);
  // The assertion stops the test here, because indexing a shorter list below would throw.
  ASSERT_EQ(list.GetComponentCount(), 3);
  for (long i = 0; i < 3; ++i) ExpectZeroed(list(i));
  EXPECT_EQ(ScatteringComponentList().GetComponentCount(), 0);
}

TEST(ScatteringComponentListTest, IncrementAppendsZeroedComponentAndResetEmpties) {
  ScatteringComponentList list;
  ++list;
  ASSERT_EQ(list.GetComponentCount(), 1);
  ExpectZeroed(list(0));
  // The first slot is filled before the list grows again, so the checks show that growth keeps old
  // entries and zeroes only the new one.
  list(0) = MakeComponent(0.1f);
  ++list;
  ASSERT_EQ(list.GetComponentCount(), 2);
  EXPECT_EQ(list(0).mX, 0.1f);
  ExpectZeroed(list(1));
  list.Reset();
  EXPECT_EQ(list.GetComponentCount(), 0);
  ++list;
  // Slot 0 held 0.1 before the reset, so stale values would be visible here.
  ExpectZeroed(list(0));  // a reused slot is zeroed again
}

TEST(ScatteringComponentListTest, AppendKeepsBothOrdersAndLeavesOtherUnchanged) {
  ScatteringComponentList list(1);
  list(0) = MakeComponent(0.1f);
  ScatteringComponentList other(2);
  other(0) = MakeComponent(0.2f);
  other(1) = MakeComponent(0.3f);
  list += other;
  ASSERT_EQ(list.GetComponentCount(), 3);
  EXPECT_EQ(list(0).mX, 0.1f);
  EXPECT_EQ(list(1).mX, 0.2f);
  EXPECT_EQ(list(2).mX, 0.3f);
  EXPECT_EQ(list(2).mZ, 0.8f);
  ASSERT_EQ(other.GetComponentCount(), 2);
  EXPECT_EQ(other(0).mX, 0.2f);
  EXPECT_EQ(other(1).mX, 0.3f);

  // The source is also the target here, so an append that read the growing length as it went would
  // not stop at the right place. The list must go from 3 to 6 components, with the second half
  // repeating the first.
  list += list;  // appending a list to itself doubles it
  ASSERT_EQ(list.GetComponentCount(), 6);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(list(i + 3).mX, list(i).mX);
}

TEST(ScatteringComponentListTest, CopyIsIndependent) {
  ScatteringComponentList list(2);
  list(1) = MakeComponent(0.7f);
  ScatteringComponentList copy(list);
  // Changed after the copy was made: a copy sharing storage would show 0 instead of 0.7.
  list(1).mX = 0.f;
  ASSERT_EQ(copy.GetComponentCount(), 2);
  EXPECT_EQ(copy(1).mX, 0.7f);
  EXPECT_EQ(copy(1).mOccupancyCorrection, 0.5f);
}

// Bounds messages of both overloads on a two-component list and an empty one.
TEST(ScatteringComponentListTest, OutOfRangeIndicesThrowWithTheirMessages) {
  // An index equal to the count is already out of range. Too large an index prints the list before
  // the exception, a negative one does not. The two overloads use different texts, which are
  // compared exactly, spacing included.
  const struct {
    long count;
    long index;
    bool constAccess;
    const char* message;
    bool printsList;
  } cases[] = {
      {2, 2, true, "ScatteringComponentList::operator()(i)::i>mNbComponent!!", true},
      {2, 2, false, "ScatteringComponentList::operator()&(i)::i>mNbComponent!!", true},
      {2, 7, false, "ScatteringComponentList::operator()&(i)::i>mNbComponent!!", true},
      {2, -1, true, "ScatteringComponentList::operator()&(i)::i<0!!", false},
      {2, -1, false, "ScatteringComponentList::operator()&(i):: i<0!!", false},
      {0, 0, true, "ScatteringComponentList::operator()(i)::i>mNbComponent!!", true},
      {0, 0, false, "ScatteringComponentList::operator()&(i)::i>mNbComponent!!", true},
      {0, -3, false, "ScatteringComponentList::operator()&(i):: i<0!!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " components, index " + std::to_string(c.index) +
                 (c.constAccess ? " const" : ""));
    ScatteringComponentList list(c.count);
    // Multiples of 0.125 are exact in binary, so they print in short form: component 1 appears as
    // 0.125 0.375 0.625.
    for (long i = 0; i < c.count; ++i) list(i) = MakeComponent(0.125f * float(i));
    // Capturing starts after the list is filled, so it holds only what the failing access prints.
    CoutCapture capture;
    try {
      // The cast selects the const overload; list itself is not const and would pick the other
      // one.
      if (c.constAccess) static_cast<const ScatteringComponentList&>(list)(c.index);
      else list(c.index);
      ADD_FAILURE() << "no exception";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    std::string listing;
    if (c.printsList) {
      listing = "Number of Scattering components:" + std::to_string(c.count) + "\n";
      for (long i = 0; i < c.count; ++i)
        listing += std::to_string(i) + ":" + (i == 0 ? "0 0.25 0.5 1 0.5 " : "0.125 0.375 0.625 1 0.5 ") +
                   PointerText(nullptr) + "\n";
    }
    // The listing comes before the exception's own output.
    EXPECT_EQ(capture.str().substr(0, listing.size()), listing);
    // For a negative index the expected listing is empty and the comparison above holds trivially,
    // so this line is what proves that no list was printed.
    EXPECT_EQ(capture.str().find("Number of Scattering components:") != std::string::npos, c.printsList);
    EXPECT_EQ(list.GetComponentCount(), c.count);
  }
}

TEST(ScatteringComponentTest, PrintWithAndWithoutPower) {
  const ScatteringPowerAtom power("Ox", "O", 1.f);
  CoutCapture capture;
  MakeComponent(0.5f).Print();
  // The order is x, y, z, occupancy, correction, pointer. Without a power the line ends there;
  // with one, its serial index and name follow.
  EXPECT_EQ(capture.str(), "0.5 0.75 1 1 0.5 " + PointerText(nullptr) + "\n");
  capture.clear();
  MakeComponent(0.5f, &power).Print();
  EXPECT_EQ(capture.str(), "0.5 0.75 1 1 0.5 " + PointerText(static_cast<const ScatteringPower*>(&power)) + " " +
                               std::to_string(power.GetSerialIndex()) + " Ox\n");
}

TEST(ScatteringComponentListTest, PrintListsEveryComponentInTheCurrentFormat) {
  const ScatteringPowerAtom power("Fe1", "Fe", 1.f);
  ScatteringComponentList list(2);
  list(0) = MakeComponent(0.5f, &power);
  list(1) = MakeComponent(0.125f);
  CoutCapture capture;
  list.Print();
  EXPECT_EQ(capture.str(), "Number of Scattering components:2\n0:0.5 0.75 1 1 0.5 " + PointerText(static_cast<const ScatteringPower*>(&power)) + " " +
                               std::to_string(power.GetSerialIndex()) + " Fe1\n1:0.125 0.375 0.625 1 0.5 " +
                               PointerText(nullptr) + "\n");
  capture.clear();
  // Print sets no format of its own, so changing the flags and precision of std::cout must change
  // its output.
  std::cout.setf(std::ios::fixed, std::ios::floatfield);
  std::cout.precision(2);
  list(1).Print();
  // std::cout is shared by all tests of the program, so its default notation and precision of 6
  // are put back.
  std::cout.unsetf(std::ios::floatfield);
  std::cout.precision(6);
  // Two decimals leave 0.125, 0.375 and 0.625 exactly halfway, and such ties go to the even digit:
  // 0.12, 0.38 and 0.62.
  EXPECT_EQ(capture.str(), "0.12 0.38 0.62 1.00 0.50 " + PointerText(nullptr) + "\n");
}

} // namespace
