/*
 * Checks the XML of whole powder patterns and of their backgrounds: exact text, round trips, point
 * lists, excluded regions, and the link between a pattern and its components. A component is
 * written in two steps, first its own element and then a reference that attaches it by name with a
 * scale factor, and the reader depends on that order. Angles are in degrees in the files and in
 * radians in memory. Tests of a single object use the stream helpers, while tests of ownership
 * load a whole environment and then compare the global lists with what the patterns hold. Those
 * lists outlive a load, so they are emptied between loads that must not see each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "TestSupport.h"
#include "XMLTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternComponent.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/MarvaneException.h"
#include "xml/SaveAll.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using XMLTest::Quiet;
using XMLTest::Rad;
using MarvaneTest::Vec;

namespace {

// Points at 10, 20 and 30 degrees with intensities 100, 200, 300; only the second refined.
PowderPatternBackground* SampleBackground(const std::string& name) {
  // The object is made on the heap because most callers hand it to a pattern. The points come
  // before the flag, since the background has one parameter per point, numbered from 0.
  // Background_Point_1 is therefore the one at 20 degrees.
  auto* background = new PowderPatternBackground();
  background->SetName(name);
  background->SetInterpPoints(Vec({Rad(10), Rad(20), Rad(30)}), Vec({100, 200, 300}));
  background->GetPar("Background_Point_1")->SetFixed(false);
  return background;
}

// A template, so that the same helper serves backgrounds and patterns; it needs nothing but an
// XMLOutput taking a stream and a level.
template <class T>
std::string Write(const T& object, int level) {
  std::ostringstream os;
  object.XMLOutput(os, level);
  return os.str();
}

// Reads one element without a surrounding document. The tag constructor must run before XMLInput,
// as it moves the stream past the opening tag.
template <class T>
void Read(T& object, const std::string& text) {
  std::istringstream is(text);
  XMLZynTag tag(is);
  object.XMLInput(is, tag);
}

// LoadFromString gets a complete document, so the elements are wrapped in the root element here.
std::string WithRoot(const std::string& body) { return "<Marvane>\n" + body + "</Marvane>"; }

// The limits are 0.05 rad written in degrees: 0.05 times 57.29578 is 2.86479. The names in the
// file differ from those in memory, where the three parameters are 2Theta0, 2ThetaDispl and
// 2ThetaTransp.
const char kCorrections[] =
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-2.86479\" Max=\"2.86479\" Name=\"2ThetaZero\">0</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-2.86479\" Max=\"2.86479\" Name=\"2ThetaDisplacement\">0</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-2.86479\" Max=\"2.86479\" Name=\"2ThetaTransparency\">0</Par>\n"
    "    <Option Name=\"Use Integrated Profiles\" Choice=\"0\" ChoiceName=\"Yes (recommended)\"/>\n"
    "\n";

// The text of SampleBackground at level 2, used both as expected output and as input. The third
// column is 1 for a refined point, the opposite sense of IsFixed. A blank at the end of the point
// lines is part of the format.
const char kBackgroundAtLevel2[] =
    "    <PowderPatternBackground Name=\"Bg\">\n"
    "      <Option Name=\"Interpolation Model\" Choice=\"1\" ChoiceName=\"Spline\"/>\n"
    "      <TThetaIntensityList>\n"
    "        10 100 0 \n"
    "        20 200 1 \n"
    "        30 300 0 \n"
    "      </TThetaIntensityList>\n"
    "    </PowderPatternBackground>\n";

// A background element with these point lines (2theta in degrees, intensity, flag).
std::string BackgroundElement(const std::string& name, const std::string& lines) {
  return "<PowderPatternBackground Name=\"" + name + "\"><TThetaIntensityList>" + lines +
         "</TThetaIntensityList></PowderPatternBackground>\n";
}

// Leaves out the Scale attribute, in which case the component is attached with a scale factor of
// 1.
std::string Reference(const std::string& name) { return "<PowderPatternComponent Name=\"" + name + "\"/>\n"; }

class PowderXML : public XMLTest::EmptyEnvironment {};

} // namespace

// ------------------------------------------------------------------ background

TEST_F(PowderXML, BackgroundExactTextAndItsReading) {
  PowderPatternBackground* background = SampleBackground("Bg");
  EXPECT_EQ(kBackgroundAtLevel2, Write(*background, 2));

  PowderPatternBackground copy;
  Read(copy, kBackgroundAtLevel2);
  EXPECT_EQ("Bg", copy.GetName());
  ASSERT_EQ(3, copy.GetInterpPointCount());
  // The comparisons below are exact, so the product must be formed in the same way as the reader
  // forms it, with a float factor. The pattern's own angles are checked further down against a
  // double factor rounded once at the end, and the last bit may differ between the two.
  const float degree = float(M_PI / 180);
  EXPECT_EQ(10 * degree, copy.GetInterpPoints2Theta()(0));  // single-precision pi/180
  EXPECT_EQ(20 * degree, copy.GetInterpPoints2Theta()(1));
  EXPECT_EQ(30 * degree, copy.GetInterpPoints2Theta()(2));
  EXPECT_FLOAT_EQ(300, copy.GetInterpPointsIntensity()(2));
  ASSERT_EQ(3, copy.GetParCount());
  EXPECT_TRUE(copy.GetPar("Background_Point_0")->IsFixed());
  EXPECT_FALSE(copy.GetPar("Background_Point_1")->IsFixed());
  EXPECT_TRUE(copy.GetPar("Background_Point_2")->IsFixed());
  // The same constant serves as input and as expected output, so the refined flags and the spline
  // choice have to survive as well as the numbers.
  EXPECT_EQ(kBackgroundAtLevel2, Write(copy, 2));
}

TEST_F(PowderXML, BackgroundPointsAreSortedWithTheirRefinedFlags) {
  PowderPatternBackground background;
  // Line breaks do not matter: the numbers are taken in threes, here as (30, 300, 1), (10, 100, 0)
  // and (20, 200, 0). After sorting, the flag 1 must have moved with the 30 degree point to index
  // 2. Sorting angles and intensities alone would leave it at index 0.
  Read(background, BackgroundElement("B", "30 300 1 10 100 0\n20 200 0"));
  ASSERT_EQ(3, background.GetInterpPointCount());
  EXPECT_FLOAT_EQ(Rad(10), background.GetInterpPoints2Theta()(0));
  EXPECT_FLOAT_EQ(300, background.GetInterpPointsIntensity()(2));
  EXPECT_TRUE(background.GetPar("Background_Point_0")->IsFixed());
  EXPECT_TRUE(background.GetPar("Background_Point_1")->IsFixed());
  EXPECT_FALSE(background.GetPar("Background_Point_2")->IsFixed());
}

TEST_F(PowderXML, BackgroundOptionsAttributesAndParameters) {
  PowderPatternBackground linear;
  // The element names an existing parameter and asks for the value 7 and a refined state, and
  // neither is taken. Values and flags of the points come from the list.
  Read(linear, "<PowderPatternBackground Interpolation=\"Linear\"><TThetaIntensityList>1 1 0 2 2 0"
               "</TThetaIntensityList><Par Name=\"Background_Point_0\" Refined=\"1\">7</Par>"
               "</PowderPatternBackground>");
  EXPECT_EQ(PowderPatternBackground::kLinear, linear.GetInterpolationModelOption().GetChoice());
  EXPECT_FLOAT_EQ(1, linear.GetInterpPointsIntensity()(0));  // a "Par" changes nothing
  EXPECT_TRUE(linear.GetPar("Background_Point_0")->IsFixed());

  PowderPatternBackground overridden;
  // The attribute asks for Linear and the option inside the element for choice 1, which is Spline.
  // The option is read later and wins.
  Read(overridden, "<PowderPatternBackground Interpolation=\"Linear\"><TThetaIntensityList>1 1 0 2 2 0"
                   "</TThetaIntensityList><Option Name=\"Interpolation Model\" Choice=\"1\"/>"
                   "</PowderPatternBackground>");
  EXPECT_EQ(PowderPatternBackground::kSpline, overridden.GetInterpolationModelOption().GetChoice());
}

TEST_F(PowderXML, BackgroundOf250Points) {
  std::string lines;
  // The points run from 5 to 67.25 degrees in steps of 0.25, with odd ones refined. The last
  // index, 249, is odd, so the final check would notice a lost or shifted flag at the end of the
  // list.
  for (int i = 0; i < 250; ++i) lines += std::to_string(5 + 0.25 * i) + " " + std::to_string(i) + " " +
                                         std::to_string(i % 2) + "\n";
  PowderPatternBackground background;
  Read(background, BackgroundElement("B", lines));
  EXPECT_EQ(250, background.GetInterpPointCount());
  // The array must have the size of the list itself, without room left over from growing it while
  // reading.
  EXPECT_EQ(250, background.GetInterpPoints2Theta().Size());
  EXPECT_EQ(250, background.GetParCount());
  EXPECT_FALSE(background.GetPar("Background_Point_249")->IsFixed());
}

TEST_F(PowderXML, BackgroundWithFewerThanTwoPointsIsRefused) {
  // Writing: a fresh background alone is refused; inside a pattern it is left
  // out with a message, so saving the environment (and autosaves) still works
  // and the file reads back.
  auto* fresh = new PowderPatternBackground();
  fresh->SetName("Fresh");
  // On its own, the background has no pattern that could leave it out, so writing it throws. The
  // same object is then attached to a pattern, where the save must go through.
  EXPECT_THROW(Write(*fresh, 1), MarvaneException);
  auto* pattern = new PowderPattern();
  pattern->SetName("P");
  pattern->AddPowderPatternComponent(*fresh);
  {
    MarvaneTest::CoutCapture out;
    SaveAllToXMLFile("fresh.xml");
    EXPECT_NE(std::string::npos, out.str().find("background \"Fresh\" of pattern \"P\" has fewer than two points"))
        << out.str();
  }
  const std::string saved = MarvaneTest::ReadFile("fresh.xml");
  // Searching for the bare name covers the reference too. A reference without its element would
  // make the file unreadable.
  EXPECT_EQ(std::string::npos, saved.find("Fresh"));
  // Clears the global lists, so that the single pattern counted below can come from nowhere but
  // the file.
  XMLTest::DeleteAllObjects();
  {
    Quiet quiet;
    LoadAllFromXMLFile("fresh.xml");
  }
  ASSERT_EQ(1, gPowderPatternList.GetCount());
  EXPECT_EQ(0, gPowderPatternList.Get(0).GetComponentCount());

  // Reading.
  const char* const elements[] = {
      "<PowderPatternBackground Name=\"N\"></PowderPatternBackground>",
      "<PowderPatternBackground Name=\"N\"/>",
      "<PowderPatternBackground Name=\"N\"><TThetaIntensityList>\n</TThetaIntensityList></PowderPatternBackground>",
      "<PowderPatternBackground Name=\"N\"><TThetaIntensityList>10 5 1</TThetaIntensityList></PowderPatternBackground>",
  };
  // The four elements cover an absent list, a self-closed background, a list of blanks and a list
  // with one point. The background's name must appear in the message along with the rule it
  // breaks.
  for (const char* text : elements) {
    PowderPatternBackground background;
    try {
      Read(background, text);
      ADD_FAILURE() << text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("background \"N\" has")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("at least two points")) << e.Message();
    }
  }
}

// A flag other than 0 or 1, an incomplete triple, a word in place of a number and two equal angles
// are refused while the list is read. The last case has a valid list, so it gets as far as the
// missing end tag of the background.
TEST_F(PowderXML, DamagedBackgroundsThrow) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"<TThetaIntensityList>10 5 2 20 5 0</TThetaIntensityList>", "refined flag 2"},
      {"<TThetaIntensityList>10 5 1 20 5</TThetaIntensityList>", "number inside <TThetaIntensityList>"},
      {"<TThetaIntensityList>10 5 1 20 5 0", "end of file inside <TThetaIntensityList>"},
      {"<TThetaIntensityList>10 x 1</TThetaIntensityList>", "found \"x\""},
      {"<TThetaIntensityList>10 5 1 10 6 0</TThetaIntensityList>", "two points at the same 2theta"},
      {"<Option Name=\"Model\" Choice=\"0\"/>", "<Option> names option 'Model', which <PowderPatternBackground"},
      {"<TThetaIntensityList>10 5 1 20 5 0</TThetaIntensityList>", "end of file inside <PowderPatternBackground>"},
  };
  for (const auto& c : cases) {
    Quiet quiet;
    PowderPatternBackground background;
    try {
      // No closing tag is added, so a case that slipped through would end with a different message
      // from the one expected.
      Read(background, std::string("<PowderPatternBackground>") + c.body);
      ADD_FAILURE() << c.body;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.body << ": " << e.Message();
    }
  }
}

// ------------------------------------------------------------------ pattern

TEST_F(PowderXML, PatternExactText) {
  Quiet quiet;
  auto* crystal = new Crystal(5, 5, 5, "P1");
  crystal->SetName("C1");
  auto* pattern = new PowderPattern();
  pattern->SetName("P1");
  pattern->SetWavelength(1.5f);
  // Components are numbered in the order in which they are added, which makes the background 0 and
  // the phase 1. The scale factor set below for index 1 therefore shows up in the reference to Ph.
  pattern->AddPowderPatternComponent(*SampleBackground("Bg"));
  auto* phase = new PowderPatternDiffraction();
  phase->SetName("Ph");
  phase->SetCrystal(*crystal);
  pattern->AddPowderPatternComponent(*phase);
  pattern->SetScaleFactor(1, 1e-4f);
  // The step of 0.000349066 rad is 0.02 degrees. The weights are written as given and not worked
  // out from sigma: 1/12.25 matches a sigma of 3.5, but the second point has sigma 1.75 with
  // weight 0.25.
  pattern->SetObservedData(Rad(10), 0.000349066f, Vec({12, 3, 1e-5f}), Vec({3.5f, 1.75f, 1}),
                           Vec({1 / 12.25f, 0.25f, 2.5e6f}));
  pattern->AddExcluded2ThetaRegion(Rad(30), Rad(35));
  std::ostringstream os;
  // Fixed notation would print the scale 0.0001 as 0.000100 and spell out 2.5e+06, so this also
  // tests that the writer ignores the caller's format.
  os << std::fixed;
  pattern->XMLOutput(os, 1);
  // The order of the parts is a rule as well as a layout: the reader refuses a reference that
  // comes before the element of its component.
  const std::string expected =
      std::string("  <PowderPattern Name=\"P1\">\n") + kCorrections +
      "    <Radiation>\n"
      "      <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>\n"
      "      <Option Name=\"Spectrum\" Choice=\"0\" ChoiceName=\"Monochromatic\"/>\n"
      "      <LinearPolarRate>0</LinearPolarRate>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">1.5</Par>\n"
      "    </Radiation>\n"
      "    <MaxSinThetaOvLambda>10</MaxSinThetaOvLambda>\n"
      "\n" +
      kBackgroundAtLevel2 +
      "\n"
      "    <PowderPatternComponent Scale=\"1\" Name=\"Bg\"/>\n"
      "\n"
      "    <PowderPatternCrystal Name=\"Ph\" Crystal=\"C1\" IgnoreImagScattFact=\"1\">\n"
      "      <Option Name=\"Profile Type\" Choice=\"2\" ChoiceName=\"Pseudo-Voigt\"/>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"U\">0</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"V\">0</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"W\">0.0984842</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Eta0\">0.5</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"Eta1\">0</Par>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"globalBiso\">0</Par>\n"
      "    </PowderPatternCrystal>\n"
      "\n"
      "    <PowderPatternComponent Scale=\"0.0001\" Name=\"Ph\"/>\n"
      "\n"
      "    <IobsSigmaWeightList TThetaMin=\"10\" TThetaStep=\"0.02\">\n"
      "      12 3.5 0.0816327 \n"
      "      3 1.75 0.25 \n"
      "      1e-05 1 2.5e+06 \n"
      "    </IobsSigmaWeightList>\n"
      "    <Exclude2Theta>30 35</Exclude2Theta>\n"
      "  </PowderPattern>\n";
  EXPECT_EQ(expected, os.str());
}

TEST_F(PowderXML, PatternRoundTripKeepsPointsScalesOptionsAndRegions) {
  auto* pattern = new PowderPattern();
  pattern->SetName("P1");
  // A name in place of a number selects a tube spectrum, unlike the numeric wavelength of the
  // exact-text test, which is written as Monochromatic. The copy must get back kXRayTube.
  pattern->SetWavelength("Cu");
  // The choice differs from the 0 that a new pattern writes, so the check on the copy cannot pass
  // by default. The same holds for the refined flag of 2Theta0.
  pattern->GetIntegratedProfilesOption().SetChoice(1);
  pattern->SetMaxSinThetaOvLambda(0.35f);
  pattern->GetPar("2Theta0")->SetFixed(false);
  pattern->GetPar("2Theta0")->SetValue(Rad(0.05));
  pattern->AddPowderPatternComponent(*SampleBackground("Bg"));
  std::vector<float> obs;
  // The intensities cycle through 100 to 112, so neighbouring points differ. With 700 points the
  // list goes well past the size of 500 tested separately below.
  for (int i = 0; i < 700; ++i) obs.push_back(100 + i % 13);
  ZynVector<float> iobs = Vec(obs);
  pattern->Set2ThetaRange(Rad(5), Rad(0.05), 700);
  pattern->SetPowderPatternObs(iobs);
  pattern->AddExcluded2ThetaRegion(Rad(30), Rad(32));
  // Added after a region at higher angles, yet expected at index 0 of the copy: the regions are
  // kept in ascending order.
  pattern->AddExcluded2ThetaRegion(Rad(8), Rad(9));
  const std::string text = Write(*pattern, 1);

  PowderPattern copy;
  Read(copy, text);
  EXPECT_EQ("P1", copy.GetName());
  ASSERT_EQ(700u, copy.GetPointCount());
  EXPECT_EQ(700, copy.GetPowderPatternObs().Size());
  EXPECT_EQ(700, copy.GetPowderPatternWeight().Size());
  EXPECT_FLOAT_EQ(Rad(5), copy.Get2ThetaMin());
  EXPECT_FLOAT_EQ(Rad(0.05), copy.Get2ThetaStep());
  EXPECT_FLOAT_EQ(pattern->GetPowderPatternWeight()(699), copy.GetPowderPatternWeight()(699));
  EXPECT_EQ(1, copy.GetIntegratedProfilesOption().GetChoice());
  EXPECT_FLOAT_EQ(0.35f, copy.GetMaxSinThetaOvLambda());
  EXPECT_NEAR(Rad(0.05), copy.GetPar("2Theta0")->GetValue(), 1e-8);
  EXPECT_FALSE(copy.GetPar("2Theta0")->IsFixed());
  EXPECT_EQ(Radiation::kXRayTube, copy.GetRadiation().GetSpectrumType());
  ASSERT_EQ(1, copy.GetComponentCount());
  // The component has to belong to the copy and not to the pattern it was written from, although
  // both components have the same name.
  EXPECT_EQ(&copy, copy.GetComponent(0).GetParentPowderPattern());
  ASSERT_EQ(2, copy.GetExcludedRegionMin().Size());
  EXPECT_FLOAT_EQ(Rad(8), copy.GetExcludedRegionMin()(0));
  EXPECT_EQ(text, Write(copy, 1));
}

TEST_F(PowderXML, PointListsOfTheGrowthSizes) {
  // The counts include a single point, the values on both sides of 500, and 1000. The size of the
  // array must match the count in each case, and the last intensity must be count - 1, so neither
  // a missing final point nor leftover space goes unnoticed.
  for (int count : {1, 499, 500, 501, 1000}) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += std::to_string(i) + " 1 1\n";
    PowderPattern pattern;
    Read(pattern, "<PowderPattern><IobsSigmaWeightList TThetaMin=\"10\" TThetaStep=\"0.5\">" + lines +
                      "</IobsSigmaWeightList></PowderPattern>");
    EXPECT_EQ(unsigned(count), pattern.GetPointCount());
    EXPECT_EQ(count, pattern.GetPowderPatternObs().Size());
    EXPECT_FLOAT_EQ(float(count - 1), pattern.GetPowderPatternObs()(count - 1));
    // The degrees are multiplied in double precision and rounded to float once, which the exact
    // comparison relies on.
    EXPECT_EQ(float(10 * 0.017453292519943295), pattern.Get2ThetaMin());
  }
}

TEST_F(PowderXML, EmptyPointListPrintsItsMessageAndKeepsThePoints) {
  auto* pattern = new PowderPattern();
  pattern->SetName("Empty");
  const std::string text = Write(*pattern, 1);
  // A pattern without points still writes the list element, with zero for the start and the step,
  // so the reader must cope with an empty list.
  EXPECT_NE(std::string::npos, text.find("    <IobsSigmaWeightList TThetaMin=\"0\" TThetaStep=\"0\">\n"
                                         "    </IobsSigmaWeightList>\n"
                                         "  </PowderPattern>\n"));
  PowderPattern copy;
  MarvaneTest::CoutCapture out;
  // The list holds nothing but blanks and line breaks. That is reported on the output and not
  // thrown, and the start and step from the attributes are stored all the same: 12 and 0.1
  // degrees.
  Read(copy, "<PowderPattern><IobsSigmaWeightList TThetaMin=\"12\" TThetaStep=\"0.1\">\n  \n"
             "</IobsSigmaWeightList></PowderPattern>");
  EXPECT_NE(std::string::npos, out.str().find("PowderPattern::XMLInput(): no data point in the powder pattern !\n"));
  EXPECT_EQ(0u, copy.GetPointCount());
  EXPECT_FLOAT_EQ(Rad(12), copy.Get2ThetaMin());
  EXPECT_FLOAT_EQ(Rad(0.1), copy.Get2ThetaStep());
}

TEST_F(PowderXML, ExcludedRegionsAndCorrectionNames) {
  PowderPattern pattern;
  // The parameters are looked up by their names in the file. An element called 2Theta0 is skipped,
  // as the file calls that one 2ThetaZero, so its 0.5 goes nowhere. Where an element has two Name
  // attributes, the later one counts, and 0.125 reaches the transparency.
  Read(pattern, "<PowderPattern Name=\"P\">"
                "<Exclude2Theta>50 55</Exclude2Theta><Exclude2Theta>30 35</Exclude2Theta>"
                "<Par Name=\"2Theta0\">0.5</Par>"
                "<Par Name=\"2ThetaDisplacement\" Refined=\"1\">0.25</Par>"
                "<Par Name=\"Other\" Name=\"2ThetaTransparency\">0.125</Par>"
                "</PowderPattern>");
  ASSERT_EQ(2, pattern.GetExcludedRegionMin().Size());
  // The regions were read with 50 to 55 first. Sorting must move both ends together, so index 0
  // has to be 30 with 35.
  EXPECT_EQ(float(30 * 0.017453292519943295), pattern.GetExcludedRegionMin()(0));
  EXPECT_EQ(float(35 * 0.017453292519943295), pattern.GetExcludedRegionMax()(0));
  EXPECT_EQ(float(50 * 0.017453292519943295), pattern.GetExcludedRegionMin()(1));
  EXPECT_FLOAT_EQ(0, pattern.GetPar("2Theta0")->GetValue());  // the parameter's own name is not read
  EXPECT_NEAR(Rad(0.25), pattern.GetPar("2ThetaDispl")->GetValue(), 1e-8);
  EXPECT_FALSE(pattern.GetPar("2ThetaDispl")->IsFixed());
  EXPECT_NEAR(Rad(0.125), pattern.GetPar("2ThetaTransp")->GetValue(), 1e-8);
}

TEST_F(PowderXML, ReferencesAttachTheirOwnComponentWithItsScale) {
  // Both patterns get a background with the same name, so a search by name through the global list
  // alone could attach the wrong one. Each reference must find the component read inside its own
  // pattern.
  const std::string bg = BackgroundElement("Bg", "10 1 0 20 2 0");
  XMLTest::LoadFromString(WithRoot("<PowderPattern Name=\"A\">" + bg + Reference("Bg") + "</PowderPattern>\n" +
                          "<PowderPattern Name=\"B\">" + bg +
                          "<PowderPatternComponent Scale=\"2.5\" Name=\"Bg\"/></PowderPattern>\n"));
  ASSERT_EQ(2, gPowderPatternList.GetCount());
  PowderPattern& a = gPowderPatternList.Get(0);
  PowderPattern& b = gPowderPatternList.Get(1);
  ASSERT_EQ(1, a.GetComponentCount());
  ASSERT_EQ(1, b.GetComponentCount());
  EXPECT_NE(&a.GetComponent(0), &b.GetComponent(0));
  EXPECT_EQ(&a, a.GetComponent(0).GetParentPowderPattern());
  EXPECT_EQ(&b, b.GetComponent(0).GetParentPowderPattern());
  EXPECT_FLOAT_EQ(1.f, a.GetScaleFactor(0));
  EXPECT_FLOAT_EQ(2.5f, b.GetScaleFactor(0));
  // Two components for two patterns: attaching takes over the object that was read and makes no
  // further copy.
  EXPECT_EQ(2, gPowderPatternComponentList.GetCount());
}

TEST_F(PowderXML, ComponentsWithoutReferenceAreDropped) {
  MarvaneTest::CoutCapture out;
  // A component that was read but not referred to does not make the load fail. It is deleted with
  // a message, so it cannot stay in the global list without an owner.
  XMLTest::LoadFromString(WithRoot("<PowderPattern Name=\"A\">" + BackgroundElement("Kept", "10 1 0 20 2 0") +
                          BackgroundElement("Loose", "10 1 0 20 2 0") + Reference("Kept") + "</PowderPattern>"));
  EXPECT_EQ(1, gPowderPatternComponentList.GetCount());
  EXPECT_EQ("Kept", gPowderPatternComponentList.Get(0).GetName());
  EXPECT_NE(std::string::npos, out.str().find("the component Loose is attached to no powder pattern"));
}

TEST_F(PowderXML, ReferencesToAnythingButAnUnattachedComponentOfThePatternThrow) {
  const std::string bg = BackgroundElement("Bg", "10 1 0 20 2 0");
  const std::string cases[] = {
      // no such component
      "<PowderPattern Name=\"A\">" + bg + Reference("Other") + "</PowderPattern>",
      // the reference before its element
      "<PowderPattern Name=\"A\">" + Reference("Bg") + bg + "</PowderPattern>",
      // attached already
      "<PowderPattern Name=\"A\">" + bg + Reference("Bg") + Reference("Bg") + "</PowderPattern>",
      // owned by an earlier pattern
      "<PowderPattern Name=\"A\">" + bg + Reference("Bg") + "</PowderPattern><PowderPattern Name=\"B\">" +
          Reference("Bg") + "</PowderPattern>",
      // read by an earlier pattern and never attached
      "<PowderPattern Name=\"A\">" + bg + "</PowderPattern><PowderPattern Name=\"B\">" + Reference("Bg") +
          "</PowderPattern>",
  };
  // A reference may take a component only if it was read earlier in the same pattern and is still
  // unattached. The last two cases show that a component of pattern A is out of reach for pattern
  // B, whether or not A attached it.
  for (const std::string& text : cases) {
    Quiet quiet;
    try {
      XMLTest::LoadFromString(WithRoot(text));
      ADD_FAILURE() << text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("refers to the component \"")) << e.Message();
    }
    // Only components that a pattern owns are left.
    long owned = 0;
    // Compares what the remaining patterns hold with the global list. A larger list would mean
    // that the failed load left behind a component nobody owns.
    for (const PowderPattern* pattern : gPowderPatternList) owned += pattern->GetComponentCount();
    EXPECT_EQ(owned, gPowderPatternComponentList.GetCount()) << text;
    // The next case uses the same names, so whatever this one left must be gone before it is
    // loaded.
    XMLTest::DeleteAllObjects();
  }
}

TEST_F(PowderXML, TwentyFirstComponentIsRefused) {
  std::string body = "<PowderPattern Name=\"Full\">";
  // The loop includes 20, which makes 21 components from Bg0 to Bg20. The message must name Bg20,
  // so the twenty before it were attached without complaint.
  for (int i = 0; i <= 20; ++i) {
    const std::string name = "Bg" + std::to_string(i);
    body += BackgroundElement(name, "10 1 0 20 2 0") + Reference(name);
  }
  Quiet quiet;
  try {
    XMLTest::LoadFromString(WithRoot(body + "</PowderPattern>"));
    ADD_FAILURE() << "a 21st component was attached";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("already holds 20 components")) << e.Message();
    EXPECT_NE(std::string::npos, e.Message().find("Bg20")) << e.Message();
  }
  // The failed load takes the pattern and its components away.
  EXPECT_EQ(0, gPowderPatternList.GetCount());
  EXPECT_EQ(0, gPowderPatternComponentList.GetCount());
}

TEST_F(PowderXML, DamagedPatternsThrowNamingWhatWasRead) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"", "end of file inside <PowderPattern>"},
      {"<IobsSigmaWeightList>1 1 1 2 2", "end of file inside <IobsSigmaWeightList>"},
      {"<IobsSigmaWeightList>1 1 1 2 2</IobsSigmaWeightList>", "number inside <IobsSigmaWeightList>"},
      {"<IobsSigmaWeightList TThetaMin=\"1O\">1 1 1</IobsSigmaWeightList>", "TThetaMin=\"1O\""},
      {"<IobsSigmaWeightList TThetaStep=\"\">1 1 1</IobsSigmaWeightList>", "TThetaStep=\"\""},
      {"<Exclude2Theta>30</Exclude2Theta>", "number inside <Exclude2Theta>"},
      {"<Exclude2Theta>30 3x5</Exclude2Theta>", "found \"3x5\""},
      {"<MaxSinThetaOvLambda>", "end of file inside <MaxSinThetaOvLambda>"},
      {"<Option Name=\"Integrated\" Choice=\"1\"/>", "<Option> names option 'Integrated', which <PowderPattern P> does not have"},
      {"<PowderPatternComponent Scale=\"big\" Name=\"X\"/>", "Scale=\"big\""},
      {"<Radiation><Option Name=\"Spectrum\" Choice=\"3\"/>", "has no choice 3"},
      {"<PowderPatternBackground Name=\"B\"><TThetaIntensityList>1 1 1", "end of file inside <TThetaIntensityList>"},
  };
  // The pattern is left open after the damaged part, so an overlooked error would turn into an
  // end-of-file message. Numbers must be valid to their last character: "1O" ends in a letter and
  // "3x5" has one inside, and neither is cut down to its leading digit. The bad scale is reported
  // even though no component X exists.
  for (const auto& c : cases) {
    Quiet quiet;
    PowderPattern pattern;
    try {
      Read(pattern, std::string("<PowderPattern Name=\"P\">") + c.body);
      ADD_FAILURE() << c.body;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.body << ": " << e.Message();
    }
    EXPECT_EQ(0, pattern.GetComponentCount());
    // The last case fails in the middle of a background. The component made for it was not
    // attached to the pattern yet, so the reader has to delete it before the exception leaves.
    EXPECT_EQ(0, gPowderPatternComponentList.GetCount()) << c.body;
  }
}
