// Loads that fail, into an environment that already holds objects: each is
// refused, removes every object it created and leaves the objects loaded
// before as they were (counts and contents), however often it is retried; its
// message names what is missing, the element that names it and the file, and
// the environment saved after the error is the one from before the load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DataObjectsTestSupport.h"
#include "XMLTestSupport.h"

using namespace Marvane;
namespace fs = std::filesystem;

namespace {

// What a load could change: the number of objects of every registry, and
// everything that a save writes of them.
struct Environment {
  std::vector<long> counts;
  std::string text;
  bool operator==(const Environment& other) const { return counts == other.counts && text == other.text; }
};

Environment TakeEnvironment() {
  return {{gCrystalList.GetCount(), gGlobalDiffractionDataSingleCrystalRegistry.GetCount(),
           gPowderPatternList.GetCount(), gPowderPatternComponentList.GetCount(), gOptimizationObjList.GetCount(),
           gGlobalTopRefinableObjRegistry.GetCount(), gGlobalRefinableObjRegistry.GetCount(),
           gGlobalScattererRegistry.GetCount(), gGlobalScatteringPowerRegistry.GetCount()},
          XMLTest::WithoutDate(XMLTest::SaveToString())};
}

std::vector<fs::path> EnvironmentFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind("Marvane", 0) == 0) files.push_back(entry.path());
  return files;
}

// A crystal, and elements after it that name what no file has loaded.
const std::string kCrystal = "<Marvane>\n<Crystal Name=\"C\" SpaceGroup=\"P1\">"
                             "<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
                             "<Atom Name=\"O1\" ScattPow=\"O\"></Atom></Crystal>\n";

class FailedLoad : public XMLTest::EmptyEnvironment {
protected:
  // The environment that the loads meet: every element kind, loaded from its file.
  void SetUp() override {
    XMLTest::EmptyEnvironment::SetUp();
    XMLTest::BuildEveryElementKind();
    mFile = XMLTest::SaveToString();
    XMLTest::DeleteAllObjects();
    XMLTest::Quiet quiet;
    XMLTest::LoadFromString(mFile);
  }
  std::string mFile;
};

} // namespace

TEST_F(FailedLoad, EveryRetryLeavesTheEnvironmentAsBefore) {
  struct Case {
    std::string label;
    std::string text;
    std::string message;
  };
  const std::string atomEnd = "</Atom>";
  const std::vector<Case> cases = {
      {"cut after a quarter", mFile.substr(0, mFile.size() / 4), "unexpected end of file"},
      {"cut in the middle", mFile.substr(0, mFile.size() / 2), "unexpected end of file"},
      {"cut before the optimiser", mFile.substr(0, mFile.find("<GlobalOptimObj")), "unexpected end of file"},
      {"an atom left open",
       mFile.substr(0, mFile.find(atomEnd)) + mFile.substr(mFile.find(atomEnd) + atomEnd.size()),
       "expected </Atom> to close <Atom>, found <Atom Name=\"O2\">"},
      {"a phase naming a crystal not loaded",
       kCrystal + "<PowderPattern Name=\"P\"><PowderPatternCrystal Name=\"Phase\" Crystal=\"Nope\">"
                  "</PowderPatternCrystal><PowderPatternComponent Name=\"Phase\"/></PowderPattern></Marvane>",
       "<PowderPatternCrystal Phase> names crystal 'Nope', which is not loaded"},
      {"single-crystal data naming a crystal not loaded",
       kCrystal + "<DiffractionDataSingleCrystal Name=\"D\" Crystal=\"Nope\"></DiffractionDataSingleCrystal></Marvane>",
       "<DiffractionDataSingleCrystal D> names crystal 'Nope', which is not loaded"},
      {"an optimiser refining an object not loaded",
       kCrystal + "<GlobalOptimObj Name=\"G\"><RefinedObject ObjectName=\"C\" ObjectType=\"Crystal\"/>"
                  "<RefinedObject ObjectName=\"Nope\" ObjectType=\"PowderPattern\"/></GlobalOptimObj></Marvane>",
       "<RefinedObject> names PowderPattern 'Nope', which is not loaded"},
      {"an atom naming a power its crystal does not hold",
       kCrystal + "<Crystal Name=\"D\" SpaceGroup=\"P1\"><Atom Name=\"X\" ScattPow=\"O\"></Atom></Crystal></Marvane>",
       "<Atom X> names scattering power 'O', which crystal 'D' does not hold"},
  };
  const Environment before = TakeEnvironment();
  gExceptionSaveInProgress = true;  // no environment file per try
  for (const Case& c : cases) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      XMLTest::Quiet quiet;
      try {
        XMLTest::LoadFromString(c.text);
        ADD_FAILURE() << c.label << ": loaded";
      } catch (const MarvaneException& e) {
        EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.label << ": " << e.Message();
        EXPECT_NE(std::string::npos, e.Message().find("(file test input)")) << c.label << ": " << e.Message();
      }
      EXPECT_TRUE(before == TakeEnvironment()) << c.label << ", attempt " << attempt;
    }
  }
  gExceptionSaveInProgress = false;
}

// The environment saved after the error is the one the failed load found:
// the user's work, not the half-built objects of the file.
TEST_F(FailedLoad, TheEnvironmentSavedAfterTheErrorIsTheOneBeforeTheLoad) {
  const std::string before = XMLTest::WithoutDate(XMLTest::SaveToString());
  ASSERT_TRUE(EnvironmentFiles().empty());
  XMLTest::Quiet quiet;
  EXPECT_THROW(XMLTest::LoadFromString(mFile.substr(0, mFile.size() / 2)), MarvaneException);
  const std::vector<fs::path> files = EnvironmentFiles();
  ASSERT_EQ(1u, files.size()) << quiet.Output();
  EXPECT_EQ(before, XMLTest::WithoutDate(MarvaneTest::ReadFile(files[0].string())));
  // A failed load into an empty environment leaves nothing to save.
  XMLTest::DeleteAllObjects();
  fs::remove(files[0]);
  EXPECT_THROW(XMLTest::LoadFromString(mFile.substr(0, mFile.size() / 2)), MarvaneException);
  EXPECT_TRUE(EnvironmentFiles().empty());
}
