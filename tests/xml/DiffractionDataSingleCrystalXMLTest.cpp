/*
 * Checks how a single-crystal data set is written as an XML element and read back: the exact text,
 * the order and scaling of the reflections, the link to its crystal, and the messages for damaged
 * input. Reading finds the crystal by the name in the Crystal attribute, so a test builds its
 * crystal before it reads. Expected text is put together from shared constants and compared
 * character by character, so a change of spacing or attribute order in the writer shows up here.
 * Objects are created with new and, with one exception, left to the environment to delete.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "XMLTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "refobj/MarvaneException.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using XMLTest::Quiet;
using MarvaneTest::Vec;

namespace {

// A cubic P1 crystal "C1" (a = 5) with one iron atom off the origin.
Crystal* SmallCrystal() {
  // The caller gets a pointer but does not delete the crystal. Calling this twice gives two
  // crystals that are both named "C1", which one test below relies on.
  Quiet quiet;
  auto* crystal = new Crystal(5, 5, 5, "P1");
  crystal->SetName("C1");
  auto* iron = new ScatteringPowerAtom("Fe", "Fe", 0.5f);
  // The atom on the next line refers to the same scattering power, so the crystal is given it
  // first.
  crystal->AddScatteringPower(iron);
  crystal->AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "Fe1", iron, 1));
  return crystal;
}

// The level sets the indentation: at level 1 the element starts after two spaces and its children
// after four, as in the expected text. An exception from the writer passes through to the test.
std::string Write(const DiffractionDataSingleCrystal& data, int level) {
  std::ostringstream os;
  data.XMLOutput(os, level);
  return os.str();
}

// Reads one element into a new data set (registered; deleted with the environment).
DiffractionDataSingleCrystal* Read(const std::string& text) {
  std::istringstream is(text);
  // The tag takes the opening tag off the stream, and XMLInput continues from there on the same
  // stream; the two must therefore run in this order.
  XMLZynTag tag(is);
  auto* data = new DiffractionDataSingleCrystal();
  // If this throws, the caller never receives the pointer, and the data set stays registered until
  // the environment is cleared.
  data->XMLInput(is, tag);
  return data;
}

// The radiation block of a data set whose radiation has not been changed: monochromatic X-rays,
// wavelength 1, no polarisation.
const std::string kRadiation1A =
    "    <Radiation>\n"
    "      <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>\n"
    "      <Option Name=\"Spectrum\" Choice=\"0\" ChoiceName=\"Monochromatic\"/>\n"
    "      <LinearPolarRate>0</LinearPolarRate>\n"
    "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">1</Par>\n"
    "    </Radiation>\n";

// The element as written for data set D1 of C1 with the given reflection lines.
std::string Element(const std::string& lines) {
  // Each reflection line passed in must bring its own six spaces, the blank after the last number
  // and the line break. An empty string leaves the start and end tags of the list on two
  // successive lines.
  return "  <DiffractionDataSingleCrystal Name=\"D1\" Crystal=\"C1\">\n" + kRadiation1A +
         "    <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"globalBiso\">0</Par>\n"
         "    <Option Name=\"Twinning correction\" Choice=\"0\" ChoiceName=\"None\"/>\n"
         "    <MaxSinThetaOvLambda>10</MaxSinThetaOvLambda>\n"
         "\n"
         "    <HKLIobsSigmaWeightList>\n" +
         lines +
         "    </HKLIobsSigmaWeightList>\n"
         "  </DiffractionDataSingleCrystal>\n";
}

class SingleCrystalXML : public XMLTest::EmptyEnvironment {};

} // namespace

TEST_F(SingleCrystalXML, WriterExactText) {
  Crystal* crystal = SmallCrystal();
  Quiet quiet;
  auto* data = new DiffractionDataSingleCrystal(*crystal);
  data->SetName("D1");
  data->SetHklIobsSigma(Vec<long>({1, 0}), Vec<long>({0, -1}), Vec<long>({0, 1}), Vec<float>({100, 50.5f}),
                        Vec<float>({10, 7}));
  // The weights are 1/sigma^2 for the sigmas 10 and 7. The second, 1/49, is written with six
  // significant digits as 0.0204082.
  data->SetWeight(Vec<float>({0.01f, 1.f / 49}));
  std::ostringstream os;
  // If the writer took over this notation, 100 would come out as 1.000000e+02 and the comparison
  // would fail.
  os << std::scientific;  // left by a report: the element keeps the default notation
  data->XMLOutput(os, 1);
  EXPECT_EQ(Element("      1 0 0 100 10 0.01 \n"
                    "      0 -1 1 50.5 7 0.0204082 \n"),
            os.str());
}

TEST_F(SingleCrystalXML, EmptyListIsWrittenAsTwoTagsAndReadBackEmpty) {
  Crystal* crystal = SmallCrystal();
  Quiet quiet;
  auto* data = new DiffractionDataSingleCrystal(*crystal);
  data->SetName("D1");
  const std::string text = Write(*data, 1);
  EXPECT_EQ(Element(""), text);
  const DiffractionDataSingleCrystal* copy = Read(text);
  EXPECT_EQ(0, copy->GetReflectionCount());
  // Compares addresses, not text: the names are the same object only if the copy refers to this
  // very crystal.
  EXPECT_EQ(&crystal->GetName(), &copy->GetCrystal().GetName());
  EXPECT_EQ(text, Write(*copy, 1));
}

namespace {
// The hook is a plain function without state of its own, so the text is kept here. Each message
// replaces the one before, and a test sees the last.
std::string gLastUserMessage;
void KeepUserMessage(const std::string& text) { gLastUserMessage = text; }
} // namespace

TEST_F(SingleCrystalXML, ReadingSortsScalesAndKeepsTheWeights) {
  Crystal* crystal = SmallCrystal();
  Quiet quiet;
  gUserMessageHook = KeepUserMessage;  // Quiet puts the hook back
  // Out of order, with (000) between them, the lines split and joined at will.
  DiffractionDataSingleCrystal* data = Read(
      "<DiffractionDataSingleCrystal Name=\"D1\" Crystal=\"C1\">\n"
      "<Radiation><Par Name=\"Wavelength\">1.25</Par></Radiation>\n"
      "<Par Name=\"globalBiso\">0.5</Par>\n"
      "<Par Name=\"Global Biso\">0.75</Par>\n"
      "<MaxSinThetaOvLambda>0.4</MaxSinThetaOvLambda>\n"
      "<HKLIobsSigmaWeightList>2 0 0 10 1 0.125\n"
      "0 0 0 5 1 1 1\n0\n0 40 2 0.333333 0 1 1 20 3 0.5</HKLIobsSigmaWeightList>\n"
      "</DiffractionDataSingleCrystal>");
  EXPECT_EQ("Changed HKL list, with 4 reflections", gLastUserMessage);  // before (000) is dropped
  // Numbers are taken in groups of six whatever the line breaks, which gives (200), (000), (100)
  // and (011). Dropping (000) leaves three.
  ASSERT_EQ(3, data->GetReflectionCount());
  EXPECT_FLOAT_EQ(1.25f, data->GetWavelength()(0));
  EXPECT_FLOAT_EQ(0.5f, data->GetGlobalBiso());  // "Global Biso" is not the file's name
  EXPECT_FLOAT_EQ(0.4f, data->GetMaxSinThetaOvLambda());
  // The order is that of rising sin(theta)/lambda: with a = 5, (100) lies at 0.1, (011) at about
  // 0.141 and (200) at 0.2, all below the limit of 0.4. Intensities and weights must have moved
  // along with their indices.
  const long expectedH[] = {1, 0, 2}, expectedK[] = {0, 1, 0}, expectedL[] = {0, 1, 0};
  const float expectedIobs[] = {40, 20, 10}, expectedWeight[] = {0.333333f, 0.5f, 0.125f};
  for (long i = 0; i < 3; ++i) {
    EXPECT_EQ(expectedH[i], data->GetIntH()(i));
    EXPECT_EQ(expectedK[i], data->GetIntK()(i));
    EXPECT_EQ(expectedL[i], data->GetIntL()(i));
    EXPECT_FLOAT_EQ(expectedIobs[i], data->GetIobs()(i));
    EXPECT_FLOAT_EQ(expectedWeight[i], data->GetWeight()(i));
  }
  // The scale is the Rw fit over the calculated intensities of the file's order.
  const ZynVector<float>& fsq = data->GetFhklSquared();
  // The least-squares scale, sum(w*F2*Iobs) / sum(w*F2*F2), is summed in double and compared with
  // a relative tolerance, as its size depends on the scattering factors.
  double num = 0, den = 0;
  for (long i = 0; i < 3; ++i) {
    num += double(expectedWeight[i]) * fsq(i) * expectedIobs[i];
    den += double(expectedWeight[i]) * fsq(i) * fsq(i);
  }
  EXPECT_NEAR(num / den, data->GetScaleFactor(), 1e-5 * num / den);
  EXPECT_NEAR(data->GetScaleFactor() * fsq(0), data->GetIcalc()(0), 1e-4f * data->GetIcalc()(0));
  EXPECT_EQ(&crystal->GetName(), &data->GetCrystal().GetName());

  // Writing uses the sorted order and no longer contains (000), so the text differs from the one
  // read although the values are the same.
  const std::string text = Write(*data, 1);
  EXPECT_NE(std::string::npos, text.find("      1 0 0 40 2 0.333333 \n"
                                         "      0 1 1 20 3 0.5 \n"
                                         "      2 0 0 10 1 0.125 \n"
                                         "    </HKLIobsSigmaWeightList>"))
      << text;
}

TEST_F(SingleCrystalXML, HundredReflectionsAndTheTwinningOption) {
  SmallCrystal();
  Quiet quiet;
  std::string lines;
  // Since i = 7k + h, no two reflections share their indices, and l = 1 rules out (000); all 100
  // must therefore survive the reading.
  for (int i = 1; i <= 100; ++i) lines += std::to_string(i % 7) + " " + std::to_string(i / 7) + " 1 " +
                                          std::to_string(i) + " 1 1\n";
  const std::string text =
      "<DiffractionDataSingleCrystal Name=\"D1\" Crystal=\"C1\">"
      "<Option Name=\"Twinning correction\" Choice=\"1\"/>"
      "<HKLIobsSigmaWeightList>" + lines + "</HKLIobsSigmaWeightList></DiffractionDataSingleCrystal>";
  const DiffractionDataSingleCrystal* data = Read(text);
  EXPECT_EQ(100, data->GetReflectionCount());
  EXPECT_EQ(1, data->GetTwinningCorrection());
  float sum = 0;
  for (long i = 0; i < 100; ++i) sum += data->GetIobs()(i);
  // The intensities are 1 to 100, whose sum 100 * 101 / 2 = 5050 does not depend on the sorting
  // and is exact in float.
  EXPECT_FLOAT_EQ(5050.f, sum);
}

TEST_F(SingleCrystalXML, LaterCrystalOfTheSameNameIsTaken) {
  SmallCrystal();
  Crystal* second = SmallCrystal();
  Quiet quiet;
  const DiffractionDataSingleCrystal* data =
      Read("<DiffractionDataSingleCrystal Crystal=\"C1\"></DiffractionDataSingleCrystal>");
  // Both crystals have the name "C1", so comparing text would prove nothing; the address tells
  // them apart.
  EXPECT_EQ(&second->GetName(), &data->GetCrystal().GetName());
}

TEST_F(SingleCrystalXML, DataSetWithoutCrystalIsRefusedOnWritingAndReading) {
  Quiet quiet;
  auto* data = new DiffractionDataSingleCrystal();
  data->SetName("Orphan");
  try {
    // The writer has to refuse, because an element without the Crystal attribute could not be read
    // again, as the second half of the test shows.
    Write(*data, 1);
    ADD_FAILURE() << "written without a crystal";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("\"Orphan\" has no crystal")) << e.Message();
  }
  delete data;
  try {
    Read("<DiffractionDataSingleCrystal Name=\"NoLink\"><MaxSinThetaOvLambda>1</MaxSinThetaOvLambda>"
         "</DiffractionDataSingleCrystal>");
    ADD_FAILURE() << "read without a crystal";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("\"NoLink\" names no crystal")) << e.Message();
  }
  // The refused Read above leaves its data set registered. It has to go before the loop, which
  // expects an empty registry after each load.
  XMLTest::DeleteAllObjects();
  // Load-all refuses such an element before it creates a data set, so that
  // nothing is left that could not be saved again.
  SmallCrystal();
  const struct {
    const char* element;
    const char* message;
  } cases[] = {
      {"<DiffractionDataSingleCrystal Name=\"NoLink\"></DiffractionDataSingleCrystal>", "\"NoLink\" names no crystal"},
      {"<DiffractionDataSingleCrystal Name=\"D\" Crystal=\"C2\"></DiffractionDataSingleCrystal>",
       "<DiffractionDataSingleCrystal D> names crystal 'C2', which is not loaded (file test input)"},
  };
  for (const auto& c : cases) {
    try {
      XMLTest::LoadFromString(std::string("<Marvane>") + c.element + "</Marvane>");
      ADD_FAILURE() << c.element;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << e.Message();
    }
    // Checked after each case, so a data set left by the first refusal is not blamed on the
    // second.
    EXPECT_EQ(0, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  }
}

TEST_F(SingleCrystalXML, DamagedListsAndChildrenThrowNamingWhatWasRead) {
  SmallCrystal();
  // No case closes the outer element. A body that is accepted, such as the complete list or the
  // empty one, therefore ends with the message for <DiffractionDataSingleCrystal>, while a faulty
  // one must fail earlier and name its own element or word.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"<HKLIobsSigmaWeightList>1 0 0 5 1", "end of file inside <HKLIobsSigmaWeightList>"},
      {"<HKLIobsSigmaWeightList>1 0 0 5 1 1", "end of file inside <HKLIobsSigmaWeightList>"},
      {"<HKLIobsSigmaWeightList>1 0 0 5 1 1 </HKLIobsSigmaWeightList>", "end of file inside <DiffractionDataSingleCrystal>"},
      {"<HKLIobsSigmaWeightList>1 0 0 5 1</HKLIobsSigmaWeightList>", "expected a number inside <HKLIobsSigmaWeightList>"},
      {"<HKLIobsSigmaWeightList>1 0.5 0 5 1 1</HKLIobsSigmaWeightList>", "found \"0.5\""},
      {"<HKLIobsSigmaWeightList>1 0 0 five 1 1</HKLIobsSigmaWeightList>", "found \"five\""},
      {"<MaxSinThetaOvLambda>x</MaxSinThetaOvLambda>", "<MaxSinThetaOvLambda>, found \"x\""},
      {"<Option Name=\"Twinning\" Choice=\"1\"/>", "<Option> names option 'Twinning', which <DiffractionDataSingleCrystal"},
      {"<Radiation>", "end of file inside <Radiation>"},
      {"", "end of file inside <DiffractionDataSingleCrystal>"},
  };
  for (const auto& c : cases) {
    Quiet quiet;
    try {
      // The environment is not cleared between the cases, because each of them needs the crystal
      // "C1" built above.
      Read(std::string("<DiffractionDataSingleCrystal Name=\"D\" Crystal=\"C1\">") + c.body);
      ADD_FAILURE() << "no exception for " << c.body;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.body << ": " << e.Message();
    }
  }
}
