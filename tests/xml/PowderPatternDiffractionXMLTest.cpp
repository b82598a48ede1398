/*
 * Checks how a crystalline phase of a powder pattern is written to XML, read back and refused when
 * damaged. A phase refers to its crystal by name, so the tests register a crystal in the global
 * list before they read an element that names it. Text goes through two small helpers for a phase
 * on its own, or through the whole-environment save and load when ownership inside a pattern
 * matters. The global object lists are shared state, which is why one test empties them halfway
 * before it counts what is left.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "XMLTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using XMLTest::Quiet;

namespace {

// The crystal is allocated on the heap and can be found through gCrystalList by its name, so
// callers may ignore the returned pointer. Two crystals may carry the same name.
Crystal* NamedCrystal(const std::string& name) {
  Quiet quiet;
  auto* crystal = new Crystal(4, 5, 6, "P 1 21 1");
  crystal->SetName(name);
  return crystal;
}

std::string Write(const PowderPatternDiffraction& phase, int level) {
  std::ostringstream os;
  phase.XMLOutput(os, level);
  return os.str();
}

// Building the tag consumes the opening tag, whose attributes XMLInput then gets through the tag
// object. The rest of the element is read from the stream.
void Read(PowderPatternDiffraction& phase, const std::string& text) {
  std::istringstream is(text);
  XMLZynTag tag(is);
  phase.XMLInput(is, tag);
}

// What an untouched phase writes between its own tags when the phase is at level 1. Widths are in
// square degrees: 0.0984842 times (pi/180) squared is 3e-5 in internal units. The last parameter
// is called globalBiso here, but GetPar knows it as "Global Biso".
const char kDefaultProfile[] =
    "    <Option Name=\"Profile Type\" Choice=\"2\" ChoiceName=\"Pseudo-Voigt\"/>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"U\">0</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"V\">0</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"W\">0.0984842</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Eta0\">0.5</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"Eta1\">0</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"globalBiso\">0</Par>\n";

class PhaseXML : public XMLTest::EmptyEnvironment {};

} // namespace

TEST_F(PhaseXML, WriterExactTextWithoutAndWithTexture) {
  NamedCrystal("C1");
  PowderPatternDiffraction phase;
  phase.SetName("Phase 1");
  phase.SetCrystal(gCrystalList.Get("C1"));
  std::ostringstream os;
  // A scientific stream would turn 0.5 into 5.000000e-01 if the writer used the caller's format.
  os << std::scientific;
  phase.XMLOutput(os, 1);
  EXPECT_EQ(std::string("  <PowderPatternCrystal Name=\"Phase 1\" Crystal=\"C1\" IgnoreImagScattFact=\"1\">\n") +
                kDefaultProfile + "  </PowderPatternCrystal>\n",
            os.str());

  Quiet quiet;
  phase.SetIgnoreImagScattFact(false);
  phase.GetTexture().AddPhase(0.5f, 0.8f, 0, 0, 1);
  const std::string text = Write(phase, 1);
  EXPECT_EQ(0u, text.find("  <PowderPatternCrystal Name=\"Phase 1\" Crystal=\"C1\" IgnoreImagScattFact=\"0\">\n"));
  const std::string texture = "    <TextureMarchDollase>\n      <TexturePhaseMarchDollase>\n";
  const size_t at = text.find(texture);
  ASSERT_NE(std::string::npos, at) << text;
  // Takes what lies between the end of the first line and the texture element. It must be exactly
  // the profile block, so the texture comes after the parameters and nothing stands between them.
  EXPECT_EQ(std::string(kDefaultProfile), text.substr(text.find('\n') + 1, at - text.find('\n') - 1));
  EXPECT_NE(std::string::npos, text.find("Name=\"MarchCoeff\">0.8</Par>\n"));
  // The first match of the two closing lines must start at the text size minus their length. That
  // places them at the very end and shows that they occur once.
  EXPECT_EQ(text.size() - std::string("    </TextureMarchDollase>\n  </PowderPatternCrystal>\n").size(),
            text.find("    </TextureMarchDollase>\n  </PowderPatternCrystal>\n"));
}

TEST_F(PhaseXML, RoundTripRestoresProfileTemperatureFactorAndTexture) {
  NamedCrystal("C1");
  Quiet quiet;
  PowderPatternDiffraction phase;
  phase.SetName("Ph");
  phase.SetCrystal(gCrystalList.Get("C1"));
  // The widths are passed in the order W, U, V, followed by Eta0 and Eta1, whereas the file lists
  // U, V, W. The getters checked below would reveal a mix-up, since the five numbers differ.
  phase.SetProfileParameters(PowderPatternDiffraction::kGaussian, 4e-5f, 1e-6f, -2e-6f, 0.25f, 0.125f);
  phase.GetPar("Global Biso")->SetValue(0.375f);
  phase.GetPar("W")->SetFixed(false);
  phase.GetTexture().AddPhase(0.5f, 0.8f, 1, 0, 1);
  phase.GetTexture().AddPhase(0.25f, 1.5f, 0, 1, 0);
  const std::string text = Write(phase, 2);

  PowderPatternDiffraction copy;
  // The crystal must still be registered at this point, because the file holds just its name. The
  // copy ends up pointing to the same object and not to a second crystal.
  Read(copy, text);
  EXPECT_EQ("Ph", copy.GetName());
  EXPECT_EQ(&gCrystalList.Get("C1"), &copy.GetCrystal());
  EXPECT_EQ(PowderPatternDiffraction::kGaussian, copy.GetProfileType());
  // Six significant digits of square degrees.
  EXPECT_NEAR(4e-5f, copy.GetW(), 4e-5f * 1e-5f);
  // Rounding to six digits costs at most 5 parts in a million, so the relative tolerance of 1e-5
  // leaves a margin of two. For W, 4e-5 becomes 0.131312 in the file.
  EXPECT_NEAR(1e-6f, copy.GetU(), 1e-6f * 1e-5f);
  EXPECT_NEAR(-2e-6f, copy.GetV(), 2e-6f * 1e-5f);
  EXPECT_FLOAT_EQ(0.25f, copy.GetEta0());
  EXPECT_FLOAT_EQ(0.125f, copy.GetEta1());
  EXPECT_FLOAT_EQ(0.375f, copy.GetGlobalBiso());
  EXPECT_FALSE(copy.GetPar("W")->IsFixed());
  ASSERT_EQ(2, copy.GetTexture().GetPhaseCount());
  EXPECT_FLOAT_EQ(1.5f, copy.GetTexture().GetMarchCoefficient(1));
  // Writing the copy gives the same text again, so the rounding happens once and repeated saving
  // does not drift.
  EXPECT_EQ(text, Write(copy, 2));
}

TEST_F(PhaseXML, OlderAttributesAndTheImaginaryFlag) {
  NamedCrystal("C1");
  // A second crystal with the same name makes the lookup ambiguous on purpose; the last check of
  // the test settles which one is taken.
  Crystal* later = NamedCrystal("C1");
  PowderPatternDiffraction plain, older, absent;
  Read(plain, "<PowderPatternCrystal Name=\"A\" Crystal=\"C1\" IgnoreImagScattFact=\"0\"></PowderPatternCrystal>");
  Read(older, "<PowderPatternCrystal Name=\"A\" Crystal=\"C1\" IgnoreImagScattFact=\"0\" NeedLorentzCorr=\"1\" "
              "NeedPolarCorr=\"0\" Polar_AFactor=\"0.8\" NeedSlitApertureCorr=\"1\"></PowderPatternCrystal>");
  Read(absent, "<PowderPatternCrystal Crystal=\"C1\"/>");
  EXPECT_FALSE(plain.GetIgnoreImagScattFact());
  EXPECT_FALSE(older.GetIgnoreImagScattFact());
  EXPECT_TRUE(absent.GetIgnoreImagScattFact());
  // Equal text means that the correction attributes are accepted but neither change the phase nor
  // return when it is saved. Without the imaginary flag, the phase keeps its default of true.
  EXPECT_EQ(Write(plain, 1), Write(older, 1));
  EXPECT_EQ(later, &plain.GetCrystal());  // the crystal registered last
}

TEST_F(PhaseXML, PhaseWithoutCrystalIsRefusedOnWritingAndReading) {
  Quiet quiet;
  {
    PowderPatternDiffraction phase;
    phase.SetName("Lonely");
    try {
      Write(phase, 1);
      ADD_FAILURE() << "written without a crystal";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("\"Lonely\" has no crystal")) << e.Message();
    }
  }
  // A pattern whose phase lost its crystal cannot be saved either.
  Crystal* crystal = NamedCrystal("Gone");
  auto* pattern = new PowderPattern();
  auto* attached = new PowderPatternDiffraction();
  attached->SetName("Orphaned");
  attached->SetCrystal(*crystal);
  pattern->AddPowderPatternComponent(*attached);
  // Deleting the crystal while the phase still uses it leaves the phase without one, and the save
  // below reports that instead of following a dangling pointer.
  delete crystal;
  try {
    XMLTest::SaveToString();
    ADD_FAILURE() << "saved a phase without crystal";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("\"Orphaned\" has no crystal")) << e.Message();
  }
  // The pattern and its phase survive the failed save. They have to go here, or the zero counts at
  // the end of the test would include them.
  XMLTest::DeleteAllObjects();

  {
    PowderPatternDiffraction unread;
    try {
      Read(unread, "<PowderPatternCrystal Name=\"NoLink\"><Par Name=\"W\">0.1</Par></PowderPatternCrystal>");
      ADD_FAILURE() << "read without a crystal";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("\"NoLink\" names no crystal")) << e.Message();
    }
  }
  // Inside a pattern the failed phase goes, and the failed load takes the pattern away too.
  try {
    // The exception ends the load, so the reference that follows the phase has nothing to attach.
    // Both lists being empty afterwards shows that neither the half-read phase nor its pattern
    // stays registered.
    XMLTest::LoadFromString("<Marvane><PowderPattern Name=\"P\"><PowderPatternCrystal Name=\"NoLink\">"
                            "</PowderPatternCrystal><PowderPatternComponent Name=\"NoLink\"/></PowderPattern>"
                            "</Marvane>");
    ADD_FAILURE() << "loaded";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("names no crystal")) << e.Message();
  }
  EXPECT_EQ(0, gPowderPatternList.GetCount());
  EXPECT_EQ(0, gPowderPatternComponentList.GetCount());
}

// The elements are left open on purpose. If a reader overlooked the damage, it would run on to the
// end of the text and complain about that instead, so matching the specific message proves where
// reading stopped.
TEST_F(PhaseXML, DamagedPhasesThrowNamingWhatWasRead) {
  NamedCrystal("C1");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"<PowderPatternCrystal Crystal=\"C1\">", "end of file inside <PowderPatternCrystal>"},
      {"<PowderPatternCrystal Crystal=\"C2\">", "<PowderPatternCrystal> names crystal 'C2', which is not loaded"},
      {"<PowderPatternCrystal Crystal=\"C1\" IgnoreImagScattFact=\"yes\">", "IgnoreImagScattFact=\"yes\""},
      {"<PowderPatternCrystal Crystal=\"C1\"><Par Name=\"W\">wide</Par>", "found \"wide\""},
      {"<PowderPatternCrystal Crystal=\"C1\"><Option Name=\"Profile\" Choice=\"0\"/>", "<Option> names option 'Profile', which <PowderPatternCrystal> does not have"},
      {"<PowderPatternCrystal Crystal=\"C1\"><Option Name=\"Profile Type\" Choice=\"3\"/>", "has no choice 3"},
      {"<PowderPatternCrystal Crystal=\"C1\"><TextureMarchDollase><TexturePhaseMarchDollase>",
       "end of file inside <TexturePhaseMarchDollase>"},
  };
  for (const auto& c : cases) {
    Quiet quiet;
    PowderPatternDiffraction phase;
    try {
      Read(phase, c.text);
      ADD_FAILURE() << c.text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.text << ": " << e.Message();
    }
  }
}
