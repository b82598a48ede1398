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
std::string Write(const RefinablePar& par, int level) {
  std::ostringstream os;
  par.XMLOutput(os, level);
  return os.str();
}
void Read(RefinablePar& par, const std::string& text) {
  std::istringstream is(text);
  XMLZynTag tag(is);
  par.XMLInput(is, tag);
}
} // namespace

TEST(ParElement, AnglesAreWrittenInDegrees) {
  float angle = float(M_PI / 2);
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
  EXPECT_EQ(1.f, par.GetPeriod());
  EXPECT_NEAR(M_PI / 2 - 1, angle, 1e-6);  // wrapped once into the new period
}

TEST(ParElement, SixSignificantDigitsWhateverTheStreamState) {
  float value = 1234567;
  RefinablePar par("v", &value, 0, 1e7f, gParTypeRoot, 0, false, false, true, false, 1, 1);
  std::ostringstream os;
  os << std::fixed;
  os.precision(1);
  par.XMLOutput(os, 0);
  EXPECT_EQ("<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1e+07\" Name=\"v\">1.23457e+06</Par>", os.str());
  value = 0;
  Read(par, os.str());
  EXPECT_EQ(1234570.f, value);
}

TEST(ParElement, ValuesThatAreNotNumbersSurviveAReload) {
  for (float special : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
    float value = special;
    RefinablePar par("v", &value, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
    const std::string text = Write(par, 0);
    value = 0.5f;
    Read(par, text);
    if (std::isnan(special)) {
      EXPECT_TRUE(std::isnan(value)) << text;
    } else {
      EXPECT_EQ(special, value) << text;
    }
  }
}

TEST(ParElement, ObjectsWithoutAnElementWriteAndReadNothing) {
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
