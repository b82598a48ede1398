// The sphere scattering power: defaults, parameters, factors, and its XML element.
#include "structure/ScatteringPowerSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "diffraction/ScatteringDataTestSupport.h"
#include "refobj/MarvaneException.h"
#include "structure/CrystalTestSupport.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using namespace SfTest;

namespace {

// The constructor prints a line; the capture lasts only for this function, so the caller's own
// captures stay free of it.
std::unique_ptr<ScatteringPowerSphere> QuietSphere() {
  MarvaneTest::CoutCapture quiet;
  return std::make_unique<ScatteringPowerSphere>();
}

// Reads one sphere element from text (its start tag first), with the console captured.
std::string ReadInto(ScatteringPowerSphere& sphere, const std::string& text) {
  std::istringstream in(text);
  MarvaneTest::CoutCapture out;
  // The start tag is consumed here, since XMLInput expects the stream to stand just behind it.
  XMLZynTag start(in);
  sphere.XMLInput(in, start);
  return out.str();
}

} // namespace

TEST(ScatteringPowerSphere, ANewSphereIsAGreyC60ShellWithTwoFixedParameters) {
  // Declared outside the block so that the sphere outlives the capture, which ends before the
  // other checks.
  std::unique_ptr<ScatteringPowerSphere> sphere;
  {
    MarvaneTest::CoutCapture out;
    sphere = std::make_unique<ScatteringPowerSphere>();
    EXPECT_EQ("Creating scattering power for fullerene\n", out.str());
  }
  EXPECT_EQ("C60", sphere->GetName());
  EXPECT_EQ("ScatteringPowerSphere", sphere->GetClassName());
  EXPECT_FLOAT_EQ(3.56f, sphere->GetRadius());
  EXPECT_FLOAT_EQ(1.0f, sphere->GetBiso());
  EXPECT_FLOAT_EQ(0.2f, sphere->GetColourRGB()[0]);
  EXPECT_FLOAT_EQ(0.2f, sphere->GetColourRGB()[1]);
  EXPECT_FLOAT_EQ(0.2f, sphere->GetColourRGB()[2]);
  // The colour name is still White although the RGB values are grey: the two are set separately
  // for a new sphere.
  EXPECT_EQ("White", sphere->GetColourName());
  ASSERT_EQ(2, sphere->GetParCount());
  EXPECT_EQ("Radius", sphere->GetPar(0).GetName());
  EXPECT_EQ("Biso", sphere->GetPar(1).GetName());
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(sphere->GetPar(i).IsFixed());
    EXPECT_TRUE(sphere->GetPar(i).IsLimited());
  }
  EXPECT_EQ(3.f, sphere->GetPar(0).GetMin());
  EXPECT_EQ(5.f, sphere->GetPar(0).GetMax());
  EXPECT_EQ(gParTypeScatteringPower, sphere->GetPar(0).GetType());
  EXPECT_EQ(gParTypeIsotropic, sphere->GetPar(1).GetType());
  // The registry holds base pointers, hence the cast. A count of exactly 1 also rules out a double
  // registration.
  EXPECT_EQ(1, std::count(gGlobalScatteringPowerRegistry.begin(), gGlobalScatteringPowerRegistry.end(),
                          static_cast<ScatteringPower*>(sphere.get())));
  // The parameters drive the values; Init keeps the parameters.
  sphere->GetPar("Radius")->SetValue(4.f);
  // The radius reads the value just set through its parameter, so the two share one value.
  EXPECT_FLOAT_EQ(4.f, sphere->GetRadius());
  // Init on a finished sphere must update the existing parameters. Adding them again would raise
  // the count to 4.
  sphere->Init("C70", 4.5f, 2.f);
  EXPECT_EQ("C70", sphere->GetName());
  EXPECT_EQ(2, sphere->GetParCount());
  EXPECT_FLOAT_EQ(4.5f, sphere->GetPar("Radius")->GetValue());
  EXPECT_FLOAT_EQ(2.f, sphere->GetPar("Biso")->GetValue());
  MarvaneTest::CoutCapture out;
  sphere->Print();
  // Print writes nothing for this kind of power.
  EXPECT_EQ("", out.str());
}

TEST(ScatteringPowerSphere, FactorsOfAThinShell) {
  auto sphere = QuietSphere();
  for (int type : {kRadiationNeutron, kRadiationXRay, kRadiationElectron})
    EXPECT_EQ(1.0f, sphere->GetForwardScatteringFactor(type));
  auto crystal = CrystalTest::MakeCrystal(5, 5, 5, "P 1");
  TestData data;
  data.SetCrystal(*crystal);
  // The second entry has s = 0, where sin(x)/x would be 0/0, so it checks that this case gets its
  // value without the division.
  SetList(data, {{1, 0, 0}, {0, 0, 0}, {2, 1, 0}});
  const ZynVector<float> f = sphere->GetScatteringFactor(data);
  // R = 3.56, s = 0.1: x = 2.2368, sin(x)/x = 0.3515.
  EXPECT_NEAR(0.3515f, f(0), 1e-4f);
  EXPECT_EQ(1.f, f(1)) << "the limit at s = 0";
  const double x = 2 * M_PI * 3.56 * data.GetSinThetaOverLambda()(2);
  EXPECT_NEAR(std::sin(x) / x, f(2), 1e-6);
  data.Rad().SetRadiationType(Radiation::kNeutron);
  // f was calculated before the switch to neutrons, so this compares the results for two
  // radiations.
  EXPECT_FLOAT_EQ(f(0), sphere->GetScatteringFactor(data)(0)) << "the same for every radiation";
  const ZynVector<float> t = sphere->GetTemperatureFactor(data);
  // Biso is 1 and s is 0.1, so the exponent is -0.01 and the factor about 0.990.
  EXPECT_NEAR(std::exp(-1.0 * 0.01), t(0), 1e-6);
  EXPECT_EQ(0.f, sphere->GetResonantReal(data)(0, 0));
  EXPECT_EQ(0.f, sphere->GetResonantImag(data)(0, 0));
}

TEST(ScatteringPowerSphere, XMLElementIsWrittenOneItemPerLine) {
  auto sphere = QuietSphere();
  sphere->Init("Ball", 4.2f, 2.0f);
  sphere->SetColourRGB(1, 0, 0);
  std::ostringstream os;
  // The second argument is the indentation level: 1 shifts the element by two spaces and its
  // children by four.
  sphere->XMLOutput(os, 1);
  // The text is compared as a whole, which fixes the attribute order, the parameter order and the
  // number format. The colour is written as RGB values, not as a name.
  EXPECT_EQ(
      "  <ScatteringPowerSphere Name=\"Ball\">\n"
      "    <Par Refined=\"0\" Limited=\"1\" Min=\"3\" Max=\"5\" Name=\"Radius\">4.2</Par>\n"
      "    <Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">2</Par>\n"
      "    <RGBColour>1 0 0</RGBColour>\n"
      "  </ScatteringPowerSphere>\n",
      os.str());
}

TEST(ScatteringPowerSphere, XMLElementReadsBackAndEchoesItsParameters) {
  auto written = QuietSphere();
  written->Init("Ball", 4.2f, 2.0f);
  written->SetColourRGB(1, 0, 0);
  // Freeing one of the two parameters gives the round trip both states of the Refined attribute; a
  // new sphere has both fixed.
  written->GetPar("Radius")->SetFixed(false);
  std::ostringstream os;
  written->XMLOutput(os, 0);

  // A new sphere starts with radius 3.56, Biso 1 and grey, so the written values can only come
  // from the XML.
  auto read = QuietSphere();
  const std::string console = ReadInto(*read, os.str());
  EXPECT_EQ("Ball", read->GetName());
  EXPECT_FLOAT_EQ(4.2f, read->GetRadius());
  EXPECT_FLOAT_EQ(2.0f, read->GetBiso());
  EXPECT_EQ(1.f, read->GetColourRGB()[0]);
  EXPECT_EQ(0.f, read->GetColourRGB()[1]);
  EXPECT_EQ(0.f, read->GetColourRGB()[2]);
  EXPECT_FALSE(read->GetPar("Radius")->IsFixed());
  EXPECT_TRUE(read->GetPar("Biso")->IsFixed());
  // Reading echoes the start tag of each parameter but not its value, its end tag or the colour.
  EXPECT_EQ(
      "<Par Refined=\"1\" Limited=\"1\" Min=\"3\" Max=\"5\" Name=\"Radius\">\n"
      "<Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">\n",
      console);
}

TEST(ScatteringPowerSphere, ReadingResetsToDefaultsAndSkipsWhatItDoesNotKnow) {
  auto sphere = QuietSphere();
  // None of these values is a default, so anything left over from before the reading would show.
  sphere->Init("Old", 4.8f, 3.0f);
  sphere->SetColourRGB(0, 1, 0);
  // The text has unknown attributes, an unknown element with another one nested in it, a parameter
  // of an unknown name and one without a name. None of them may stop the reading or change a
  // value.
  const std::string text =
      "<ScatteringPowerSphere Name=\"Fresh\" Symbol=\"X\" Other=\"y\">\n"
      "  <Comment>anything <b>nested</b></Comment>\n"
      "  <Par Name=\"Unknown\">7</Par>\n"
      "  <Par>1</Par>\n"
      "</ScatteringPowerSphere>\n"
      "<After/>";
  // ReadInto is not used here because the stream is still needed after the element.
  std::istringstream in(text);
  MarvaneTest::CoutCapture out;
  XMLZynTag start(in);
  sphere->XMLInput(in, start);
  EXPECT_EQ("Fresh", sphere->GetName());
  // The text gives no radius, so the value must be the default 3.56 and not the earlier 4.8.
  EXPECT_FLOAT_EQ(3.56f, sphere->GetRadius());
  EXPECT_FLOAT_EQ(1.0f, sphere->GetBiso());
  EXPECT_FLOAT_EQ(0.2f, sphere->GetColourRGB()[1]);
  XMLZynTag next(in);
  EXPECT_EQ("After", next.GetName()) << "the reader stops at its own end tag";
}

TEST(ScatteringPowerSphere, ATruncatedElementThrowsInsteadOfLooping) {
  // The input ends inside a parameter value, inside the colour, and before any child. Each case
  // meets the end of the stream at a different point of the reading.
  for (const char* text : {"<ScatteringPowerSphere Name=\"A\">\n  <Par Name=\"Radius\">4",
                           "<ScatteringPowerSphere Name=\"A\">\n  <RGBColour>1 0",
                           "<ScatteringPowerSphere Name=\"A\">\n"}) {
    SCOPED_TRACE(text);
    auto sphere = QuietSphere();
    EXPECT_THROW(ReadInto(*sphere, text), MarvaneException);
  }
}

TEST(ScatteringPowerSphere, AnAtomPlacedWithASphereScattersLikeTheShell) {
  auto crystal = CrystalTest::MakeCrystal(12, 13, 14, "P 1");
  ScatteringPowerSphere* sphere;
  {
    MarvaneTest::CoutCapture quiet;
    // Created with new and not deleted in this test; the pointer is handed to the crystal below.
    sphere = new ScatteringPowerSphere();
  }
  crystal->AddScatteringPower(sphere);
  {
    CrystalTest::Quiet quiet;
    CrystalTest::AddAtom(*crystal, "Ball", sphere, 0.1f, 0.2f, 0.3f);
  }
  TestData data;
  data.SetCrystal(*crystal);
  SetList(data, {{1, 0, 0}, {1, 2, 3}, {3, -2, 4}});
  const ZynVector<float>& f2 = data.GetFhklSquared();
  const ZynVector<float>& s = data.GetSinThetaOverLambda();
  for (long i = 0; i < 3; ++i) {
    const double x = 2 * M_PI * 3.56 * s(i);
    // With a single atom in P 1 the position only changes the phase, which drops out of the
    // squared modulus. What remains is the shell factor times the temperature factor, squared in
    // the comparison.
    const double amplitude = std::sin(x) / x * std::exp(-1.0 * s(i) * s(i));
    EXPECT_NEAR(amplitude * amplitude, f2(i), 1e-5) << i;
  }
}
