/*
 * Checks the XML form of a Radiation in both directions. Write and Read wrap XMLOutput and
 * XMLInput over string streams, so a test can compare whole elements as text, feed one object's
 * output to another, or parse hand-written elements that the writer would not produce. The
 * expected texts are literal, so a change in indentation, attribute order, element order or number
 * formatting makes them fail. Each test builds its own Radiation objects and shares only the
 * constant start tag of the wavelength parameter.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "XMLTestSupport.h"
#include "diffraction/Radiation.h"
#include "refobj/MarvaneException.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;

namespace {

// Each level indents by two spaces: at level 2 the Radiation tag stands after four and its
// children after six. No newline follows the end tag.
std::string Write(const Radiation& radiation, int level) {
  std::ostringstream os;
  radiation.XMLOutput(os, level);
  return os.str();
}

// Reads one element (its start tag included) into radiation; returns what follows it.
std::string Read(Radiation& radiation, const std::string& text) {
  std::istringstream is(text);
  // Building the tag consumes the start tag from the stream, so XMLInput gets the attributes
  // through tag and reads on from the first child.
  XMLZynTag tag(is);
  radiation.XMLInput(is, tag);
  std::string rest;
  // The texts hold no NUL, so this delimiter takes everything left, newlines included; rest stays
  // empty when nothing follows the element.
  std::getline(is, rest, '\0');
  return rest;
}

// Refined="0" stands for a fixed wavelength, so this tag matches only objects whose wavelength was
// not freed.
const char kWavelengthPar[] = "<Par Refined=\"0\" Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">";

} // namespace

TEST(RadiationXML, MonochromaticElementsHaveNoTubeItemsWhateverTheType) {
  // No type is set here: the expected text relies on a new Radiation being monochromatic X-ray.
  Radiation xray;
  xray.SetWavelength(0.7f);
  xray.SetLinearPolarRate(0.95f);
  EXPECT_EQ(std::string("    <Radiation>\n"
                        "      <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>\n"
                        "      <Option Name=\"Spectrum\" Choice=\"0\" ChoiceName=\"Monochromatic\"/>\n"
                        "      <LinearPolarRate>0.95</LinearPolarRate>\n"
                        "      ") +
                kWavelengthPar + "0.7</Par>\n    </Radiation>",
            Write(xray, 2));

  Radiation neutron;
  neutron.SetRadiationType(Radiation::kNeutron);
  neutron.SetWavelength(1.5f);
  EXPECT_EQ(std::string("<Radiation>\n"
                        "  <Option Name=\"Radiation\" Choice=\"0\" ChoiceName=\"Neutron\"/>\n"
                        "  <Option Name=\"Spectrum\" Choice=\"0\" ChoiceName=\"Monochromatic\"/>\n"
                        "  <LinearPolarRate>0</LinearPolarRate>\n"
                        "  ") +
                kWavelengthPar + "1.5</Par>\n</Radiation>",
            Write(neutron, 0));
}

TEST(RadiationXML, TubeElementCarriesTheTubeNameAndBothTubeFigures) {
  Radiation tube;
  // The string overload selects a tube by name, while the float overload sets just a number. The
  // ratio 0.5 expected below comes with the name.
  tube.SetWavelength("Cu");
  tube.SetLinearPolarRate(0.5f);
  // The separation is the float difference 1.54439f - 1.54056f; the
  // wavelength 1.54056 + 0.00383 x 0.5 / 1.5.
  EXPECT_EQ(std::string("  <Radiation XRayTube=\"Cu\">\n"
                        "    <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>\n"
                        "    <Option Name=\"Spectrum\" Choice=\"1\" ChoiceName=\"X-Ray Tube\"/>\n"
                        "    <LinearPolarRate>0.5</LinearPolarRate>\n"
                        "    <XRayTubeDeltaLambda>0.00382996</XRayTubeDeltaLambda>\n"
                        "    <XRayTubeAlpha2Alpha1Ratio>0.5</XRayTubeAlpha2Alpha1Ratio>\n"
                        "    ") +
                kWavelengthPar + "1.54184</Par>\n  </Radiation>",
            Write(tube, 1));
}

TEST(RadiationXML, TubeRoundTripRestoresTheSavedFiguresNotTheTableOnes) {
  Radiation tube;
  tube.SetWavelength("Mo", 0.45f);
  tube.SetLinearPolarRate(0.25f);
  tube.SetTubeDeltaLambda(0.005f);     // not what the table gives
  tube.SetTubeAlpha2Alpha1Ratio(0.4f);  // not the 0.5 the reader starts from
  tube.SetWavelength(0.75f);           // nor the tube's mean
  // A new wavelength is fixed, so freeing it shows that the Refined flag travels through the text
  // too.
  tube.GetPar("Wavelength")->SetFixed(false);
  const std::string text = Write(tube, 1);

  Radiation copy;
  // An empty remainder means the reader stopped exactly behind the end tag.
  EXPECT_EQ("", Read(copy, text));
  EXPECT_EQ(Radiation::kXRay, copy.GetRadiationType());
  EXPECT_EQ(Radiation::kXRayTube, copy.GetSpectrumType());
  EXPECT_EQ("Mo", copy.GetXRayTubeName());
  EXPECT_FLOAT_EQ(0.25f, copy.GetLinearPolarRate());
  EXPECT_FLOAT_EQ(0.005f, copy.GetTubeDeltaLambda());
  EXPECT_FLOAT_EQ(0.4f, copy.GetTubeAlpha2Alpha1Ratio());
  EXPECT_FLOAT_EQ(0.75f, copy.GetWavelength()(0));
  EXPECT_FALSE(copy.GetPar("Wavelength")->IsFixed());
  // Comparing the texts also covers what the getters above leave out, such as the limits. Both are
  // written at level 1, otherwise the indentation would differ.
  EXPECT_EQ(text, Write(copy, 1));
}

TEST(RadiationXML, TubeNameAloneSetsATubeWithRatioHalfAndNoPolarisation) {
  Radiation radiation;
  // Neutron and 0.8 are deliberately unlike the expected results, so the checks pass only if the
  // tube name replaces both.
  radiation.SetRadiationType(Radiation::kNeutron);
  radiation.SetLinearPolarRate(0.8f);
  Read(radiation, "<Radiation XRayTube=\"Cu\"></Radiation>");
  EXPECT_EQ(Radiation::kXRay, radiation.GetRadiationType());
  EXPECT_EQ(Radiation::kXRayTube, radiation.GetSpectrumType());
  EXPECT_FLOAT_EQ(0.5f, radiation.GetTubeAlpha2Alpha1Ratio());
  EXPECT_FLOAT_EQ(0.f, radiation.GetLinearPolarRate());
  // 1.54056 + 0.00383 x 0.5 / 1.5 = 1.541837, the mean weighted by the ratio.
  EXPECT_NEAR(1.541837f, radiation.GetWavelength()(0), 1e-6f);
}

TEST(RadiationXML, OtherParametersAndUnknownChildrenLeaveTheWavelength) {
  Radiation radiation;
  // CuA1 names a single line, hence the monochromatic spectrum. Had Lambda been taken for the
  // wavelength, the value would be 2 and the parameter free.
  const std::string rest =
      Read(radiation,
           "<Radiation XRayTube=\"CuA1\">\n"
           "  <Par Refined=\"1\" Limited=\"1\" Min=\"0\" Max=\"9\" Name=\"Lambda\">2</Par>\n"
           "  <Option Name=\"Other\" Choice=\"0\"/>\n"
           "  <Unknown>3</Unknown>\n"
           "</Radiation>tail");
  EXPECT_EQ("tail", rest);
  EXPECT_EQ(Radiation::kMonochromatic, radiation.GetSpectrumType());
  EXPECT_FLOAT_EQ(1.54056f, radiation.GetWavelength()(0));
  EXPECT_TRUE(radiation.GetPar("Wavelength")->IsFixed());
}

TEST(RadiationXML, UnknownTubeWarnsAndTheSavedWavelengthStillApplies) {
  Radiation radiation;
  // The capture must exist before Read, which prints the warning while parsing.
  MarvaneTest::CoutCapture out;
  Read(radiation, std::string("<Radiation XRayTube=\"Zz\">") + kWavelengthPar + "1.25</Par></Radiation>");
  EXPECT_NE(std::string::npos, out.str().find("WARNING: could not interpret X-Ray tube name:Zz\n"
                                              "         not modifying wavelength !"));
  EXPECT_FLOAT_EQ(1.25f, radiation.GetWavelength()(0));
}

TEST(RadiationXML, TruncatedOrDamagedElementsThrowNamingTheElement) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages are matched as substrings. An end of file is charged to the innermost open element:
  // once LinearPolarRate is closed, Radiation is the one named.
  const Case cases[] = {
      {"<Radiation>", "end of file inside <Radiation>"},
      {"<Radiation><LinearPolarRate>", "end of file inside <LinearPolarRate>"},
      {"<Radiation><LinearPolarRate>0.5", "end of file inside <LinearPolarRate>"},
      {"<Radiation><LinearPolarRate>0.5</LinearPolarRate>", "end of file inside <Radiation>"},
      {"<Radiation><LinearPolarRate>half</LinearPolarRate></Radiation>", "<LinearPolarRate>, found \"half\""},
      {"<Radiation><XRayTubeDeltaLambda></XRayTubeDeltaLambda></Radiation>", "number inside <XRayTubeDeltaLambda>"},
      {"<Radiation><Option Name=\"Spectrum\" Choice=\"7\"/></Radiation>", "has no choice 7"},
      {"<Radiation><Option Name=\"Radiation\" Choice=\"x\"/></Radiation>", "Choice=\"x\""},
      {"<Radiation><Par Name=\"Wavelength\">", "<Par Wavelength>"},
  };
  for (const Case& c : cases) {
    XMLTest::Quiet quiet;
    // A fresh object per case keeps a half-read element from influencing the next one.
    Radiation radiation;
    try {
      Read(radiation, c.text);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.text << ": " << e.Message();
    }
  }
}
