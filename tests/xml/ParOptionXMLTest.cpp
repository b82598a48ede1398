// The "Par" and "Option" elements as the element readers meet them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "TestSupport.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinablePar.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;

namespace {
// The text depends on level: two spaces of indentation for each level, so level 1 starts the
// element after two blanks.
std::string Write(const RefinablePar& par, int level) {
  std::ostringstream os;
  par.XMLOutput(os, level);
  return os.str();
}
// The tag has to be built first, because its constructor takes the opening tag off the stream.
// XMLInput then continues from the same stream with the text and the end tag.
void Read(RefinablePar& par, const std::string& text) {
  std::istringstream is(text);
  XMLZynTag tag(is);
  par.XMLInput(is, tag);
}
} // namespace

TEST(ParElement, AnglesAreWrittenInDegrees) {
  float angle = float(M_PI / 2);
  // kRadToDeg is the factor between the value held in memory and the one in the file: a maximum of
  // 2 pi is written as 360 and a value of pi/2 as 90. Reading divides by it again, for the limits
  // as well as the value.
  RefinablePar par("Phi", &angle, 0, float(2 * M_PI), gParTypeRoot, 0, false, false, true, true, kRadToDeg,
                   float(2 * M_PI));
  EXPECT_EQ("  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Phi\">90</Par>", Write(par, 1));
  angle = 0;
  Read(par, "<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"360\" Name=\"Phi\">90</Par>");
  EXPECT_NEAR(M_PI / 2, angle, 1e-6);
  EXPECT_NEAR(2 * M_PI, par.GetMax(), 1e-5);
  // A Periodic attribute sets a period of 1 in internal units, even on an angle.
  Read(par, "<Par Periodic=\"1\" Name=\"Phi\">90</Par>");
  EXPECT_TRUE(par.IsPeriodic());
  // The constructor gave this parameter a period of 2 pi, which the attribute replaces by 1. The
  // text 90 becomes 1.5708 rad, and taking one period off leaves 0.5708.
  EXPECT_EQ(1.f, par.GetPeriod());
  EXPECT_NEAR(M_PI / 2 - 1, angle, 1e-6);  // wrapped once into the new period
}

TEST(ParElement, SixSignificantDigitsWhateverTheStreamState) {
  float value = 1234567;
  RefinablePar par("v", &value, 0, 1e7f, gParTypeRoot, 0, false, false, true, false, 1, 1);
  std::ostringstream os;
  // With these settings a plain insertion would give 1234567.0. The expected text shows that the
  // writer brings its own format, so a caller's stream state cannot change a saved file. The price
  // is precision: 1234567 comes back as 1234570.
  os << std::fixed;
  os.precision(1);
  par.XMLOutput(os, 0);
  EXPECT_EQ("<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1e+07\" Name=\"v\">1.23457e+06</Par>", os.str());
  value = 0;
  Read(par, os.str());
  EXPECT_EQ(1234570.f, value);
}

TEST(ParElement, NumbersThatAreNotFiniteOrBeyondAFloatAreRefused) {
  struct Case {
    const char* element;
    const char* message;
  };
  const Case cases[] = {
      {"<Par Name=\"v\">nan</Par>", "the number \"nan\" inside <Par v> is not a finite number"},
      {"<Par Name=\"v\">-nan</Par>", "the number \"-nan\" inside <Par v> is not a finite number"},
      {"<Par Name=\"v\">inf</Par>", "the number \"inf\" inside <Par v> is not a finite number"},
      {"<Par Name=\"v\">-Infinity</Par>", "the number \"-Infinity\" inside <Par v> is not a finite number"},
      {"<Par Name=\"v\">1e300</Par>", "the number \"1e300\" inside <Par v> is beyond the range"},
      {"<Par Name=\"v\">1e400</Par>", "the number \"1e400\" inside <Par v> is beyond the range"},
      {"<Par Name=\"v\" Min=\"nan\">0.5</Par>", "attribute Min=\"nan\" of <Par v> is not a finite number"},
      {"<Par Name=\"v\" Max=\"-inf\">0.5</Par>", "attribute Max=\"-inf\" of <Par v> is not a finite number"},
      {"<Par Name=\"v\" Max=\"4e38\">0.5</Par>", "attribute Max=\"4e38\" of <Par v> is beyond the range"},
  };
  for (const Case& c : cases) {
    // The starting value 0.25 differs from the 0.5 in the elements with a bad limit. If the value
    // were stored before the attributes had been checked, the comparison after the catch would
    // show it.
    float value = 0.25f;
    RefinablePar par("v", &value, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
    MarvaneTest::Quiet quiet;
    try {
      Read(par, c.element);
      ADD_FAILURE() << "no exception for " << c.element;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << e.Message();
    }
    EXPECT_EQ(0.25f, value) << c.element;  // nothing of the element was applied
  }
}

TEST(ParElement, NumbersBelowTheSmallestNormalFloatAreReadAsZero) {
  for (const char* text : {"1e-300", "-1e-300", "1e-40", "1.1e-38"}) {
    // Starting from 0.5 proves that a zero was really stored, and that a tiny number is not
    // refused as the oversized ones are. As a float, 1e-40 would still exist as a subnormal, yet
    // it becomes zero too.
    float value = 0.5f;
    RefinablePar par("v", &value, -1, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
    Read(par, std::string("<Par Name=\"v\">") + text + "</Par>");
    EXPECT_EQ(0.f, value) << text;
  }
  float value = 0;
  RefinablePar par("v", &value, -1, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  Read(par, "<Par Name=\"v\">1.2e-38</Par>");  // the smallest normal float is about 1.18e-38
  EXPECT_FLOAT_EQ(1.2e-38f, value);
}

TEST(ParElement, ObjectsWithoutAnElementWriteAndReadNothing) {
  // A plain RefinableObj takes the defaults of both methods. Had its XMLInput read up to the end
  // tag, the next tag would be Next instead of the closing Par.
  RefinableObj obj;
  std::ostringstream os;
  obj.XMLOutput(os, 3);
  EXPECT_EQ("", os.str());
  std::istringstream is("<Par Name=\"x\">1</Par><Next/>");
  XMLZynTag tag(is);
  obj.XMLInput(is, tag);
  // Nothing was consumed: the next tag is still the element's own end tag.
  const XMLZynTag next(is);
  EXPECT_EQ("Par", next.GetName());
  EXPECT_TRUE(next.IsEndTag());
}
