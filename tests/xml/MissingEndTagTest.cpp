// A complete saved environment with one end tag taken out, for every end tag
// of every element kind in turn: the load is refused with a message naming
// the element whose end tag is missing, the tag found in its place and the
// file, or it gives objects identical to those of the intact file. A refused
// load leaves nothing behind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DataObjectsTestSupport.h"
#include "XMLTestSupport.h"

using namespace Marvane;

namespace {

// Where each end tag "</name>" of the text stands.
std::multimap<std::string, size_t> EndTags(const std::string& text) {
  std::multimap<std::string, size_t> tags;
  for (size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2)) {
    const size_t close = text.find('>', at);
    tags.emplace(text.substr(at + 2, close - at - 2), at);
  }
  return tags;
}

// The element kinds with an end tag that the writer produces for the
// environment of BuildEveryElementKind: all must be met.
const std::set<std::string> kKindsWritten = {
    "Marvane", "Crystal", "Par", "ScatteringPowerAtom", "RGBColour", "ScatteringPowerSphere", "Atom", "Molecule",
    "ZScatterer", "ZAtom", "AntiBumpDistance", "AntiBumpScale", "DiffractionDataSingleCrystal", "Radiation",
    "LinearPolarRate", "XRayTubeDeltaLambda", "XRayTubeAlpha2Alpha1Ratio", "MaxSinThetaOvLambda",
    "HKLIobsSigmaWeightList", "PowderPattern", "PowderPatternBackground", "TThetaIntensityList",
    "PowderPatternCrystal", "TextureMarchDollase", "TexturePhaseMarchDollase", "IobsSigmaWeightList", "Exclude2Theta",
    "GlobalOptimObj", "TempMaxMin", "MutationMaxMin"};

class MissingEndTag : public XMLTest::EmptyEnvironment {};

} // namespace

TEST_F(MissingEndTag, EveryEndTagOfEveryKindIsRefusedNamingTheElementOrChangesNothing) {
  XMLTest::BuildEveryElementKind();
  const std::string file = XMLTest::SaveToString();
  const std::string intact = XMLTest::WithoutDate(file);
  XMLTest::DeleteAllObjects();
  {
    XMLTest::Quiet quiet;
    XMLTest::LoadFromString(file);
    ASSERT_EQ(intact, XMLTest::WithoutDate(XMLTest::SaveToString())) << "the intact file reloads as it was";
    XMLTest::DeleteAllObjects();
  }
  const std::multimap<std::string, size_t> tags = EndTags(file);
  std::set<std::string> kinds;
  for (const auto& tag : tags) kinds.insert(tag.first);
  EXPECT_EQ(kKindsWritten, kinds);

  // Without crash saves: a refused load would write one file per case.
  gExceptionSaveInProgress = true;
  for (const auto& [kind, at] : tags) {
    const std::string endTag = "</" + kind + ">";
    const std::string label = endTag + " at " + std::to_string(at);
    const std::string damaged = file.substr(0, at) + file.substr(at + endTag.size());
    XMLTest::Quiet quiet;
    try {
      XMLTest::LoadFromString(damaged);
      EXPECT_EQ(intact, XMLTest::WithoutDate(XMLTest::SaveToString())) << label << " loads other objects";
    } catch (const MarvaneException& e) {
      const std::string& message = e.Message();
      EXPECT_NE(std::string::npos, message.find(endTag)) << label << ": " << message;
      // What came in the end tag's place, or the end of the file.
      const std::string found = kind == "Marvane" ? "end of file" : "found <";
      EXPECT_NE(std::string::npos, message.find(found)) << label << ": " << message;
      EXPECT_NE(std::string::npos, message.find("(file test input)")) << label << ": " << message;
      EXPECT_TRUE(EnvironmentIsEmpty()) << label << ": the refused load left objects behind";
    }
    XMLTest::DeleteAllObjects();
  }
  gExceptionSaveInProgress = false;
}

// The cases of the fault as it was met: the element after the one left open
// was taken as its end tag, and lost.
TEST_F(MissingEndTag, TheTagFoundInPlaceOfTheEndTagIsNamed) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string crystal = "<Marvane><Crystal Name=\"C\" SpaceGroup=\"P1\">";
  const std::string power = "<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>";
  const std::vector<Case> cases = {
      {crystal + "<Par Name=\"a\">5.6<Par Name=\"b\">7.1</Par></Crystal></Marvane>",
       "expected </Par> to close <Par a>, found <Par Name=\"b\">"},
      {crystal + power + "<Atom Name=\"A1\" ScattPow=\"O\"><Atom Name=\"A2\" ScattPow=\"O\"></Atom></Crystal></Marvane>",
       "expected </Atom> to close <Atom>, found <Atom Name=\"A2\">"},
      {crystal + "<AntiBumpScale>0.5</Crystal></Marvane>", "expected </AntiBumpScale> to close <AntiBumpScale>, found </Crystal>"},
      {crystal + "<Unknown><Inner></Unknown></Crystal></Marvane>", "expected </Inner> to close <Inner>, found </Unknown>"},
      {crystal + "<Par Name=\"a\">5.6</Par></Unknown></Crystal></Marvane>",
       "expected </Crystal> to close <Crystal>, found </Unknown>"},
      {"<Marvane><GlobalOptimObj Name=\"G\"><MutationMaxMin>8 0.1<RefinedObject ObjectName=\"C\"/>"
       "</GlobalOptimObj></Marvane>",
       "expected </MutationMaxMin> to close <MutationMaxMin>, found <RefinedObject/>"},
  };
  for (const Case& c : cases) {
    XMLTest::Quiet quiet;
    try {
      XMLTest::LoadFromString(c.text);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message + " (file test input)")) << c.text << ": " << e.Message();
    }
    EXPECT_TRUE(EnvironmentIsEmpty()) << c.text;
    XMLTest::DeleteAllObjects();
  }
}
