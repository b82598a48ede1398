#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "xml/SaveAll.h"

using namespace Marvane;
namespace fs = std::filesystem;

TEST(SaveAllToXMLFile, EmptyEnvironment) {
  SaveAllToXMLFile("empty.xml");
  const std::string content = MarvaneTest::ReadFile("empty.xml");
  const std::regex expected("<Marvane Date=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[A-Z]+\">\n</Marvane>");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST(SaveAllToXMLFile, UnwritableTargetThrowsAndKeepsOldFile) {
  MarvaneTest::CoutCapture out;
  EXPECT_THROW(SaveAllToXMLFile("no/such/dir/out.xml"), MarvaneException);
  EXPECT_NE(std::string::npos, out.str().find("no/such/dir/out.xml"));
  fs::create_directory("target.xml");  // a directory cannot be replaced by the rename
  EXPECT_THROW(SaveAllToXMLFile("target.xml"), MarvaneException);
  EXPECT_TRUE(fs::is_directory("target.xml"));
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(std::string::npos, e.path().string().find(".tmp")) << e.path();
}

TEST(LoadAllFromXMLFile, MissingFileAndMissingRoot) {
  MarvaneTest::CoutCapture out;
  try {
    LoadAllFromXMLFile("absent.xml");
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("absent.xml"));
  }
  std::ofstream("noroot.xml") << "<Other a=\"1\"/>\n<Crystal>";
  EXPECT_THROW(LoadAllFromXMLFile("noroot.xml"), MarvaneException);
}

TEST(LoadAllFromXMLFile, ReadsItsOwnEmptyFileAndSkipsUnknownTags) {
  SaveAllToXMLFile("empty.xml");
  LoadAllFromXMLFile("empty.xml");
  std::ofstream("extra.xml") << "junk <Before/> <Marvane Date=\"x\">\n  <Unknown><Child/></Unknown>\n</Marvane>\n<After/>";
  LoadAllFromXMLFile("extra.xml");
}

TEST(LoadAllFromXMLFile, ATruncatedFileIsAnUnexpectedEndOfFileNamingTheFile) {
  const char* const cuts[] = {
      "<Marvane Date=\"x\">\n  <Unkn",                       // inside an unknown tag
      "<Marvane Date=\"x\">\n  <Unknown/>\n",                 // between elements, no root end tag
      "<Marvane Date=\"x\">",                                 // the root start tag alone
      "<Marvane Da",                                          // inside the root start tag
      "<Marvane Date=\"x\">\n  <GlobalOptimObj Name=\"Exa",    // inside an element's start tag
      "<Marvane Date=\"x\">\n</Marvane>\n<After",              // a partial tag after the root
      "<Marvane Date=\"x\">\n</Marv",                         // inside the root end tag
  };
  const long optimizersBefore = gOptimizationObjList.GetCount();
  for (const char* text : cuts) {
    std::ofstream("cut.xml") << text;
    MarvaneTest::Quiet quiet;
    try {
      LoadAllFromXMLFile("cut.xml");
      ADD_FAILURE() << "no exception for " << text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("unexpected end of file")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("(file cut.xml)")) << e.Message();
    }
  }
  // Nothing was built from a start tag cut short.
  EXPECT_EQ(optimizersBefore, gOptimizationObjList.GetCount());
}

TEST(LoadAllFromXMLFile, OptimizersRoundTrip) {
  const long before = gOptimizationObjList.GetCount();
  auto* mc = new MonteCarloObj(std::string("Search"));
  SaveAllToXMLFile("one.xml");
  const std::string first = MarvaneTest::ReadFile("one.xml");
  LoadAllFromXMLFile("one.xml");
  ASSERT_EQ(before + 2, gOptimizationObjList.GetCount());
  EXPECT_EQ("Search", gOptimizationObjList.Get(before + 1).GetName());
  delete &gOptimizationObjList.Get(before + 1);
  SaveAllToXMLFile("two.xml");
  const std::string second = MarvaneTest::ReadFile("two.xml");
  auto body = [](const std::string& s) { return s.substr(s.find('\n')); };  // all but the Date line
  EXPECT_EQ(body(first), body(second));
  delete mc;
}

namespace {
// A crystal whose element cannot be written: the save fails half-way.
class UnwritableCrystal : public Crystal {
public:
  UnwritableCrystal() : Crystal(5, 5, 5, "P1") {}
  void XMLOutput(std::ostream& os, int indent) const override {
    os << "  <Crystal Name=\"half";
    throw MarvaneException("UnwritableCrystal: cannot write");
  }
};
} // namespace

TEST(SaveAllToXMLFile, SavingOverTheLoadedFileAndAFailedSaveKeepTheFile) {
  MarvaneTest::CoutCapture out;
  auto* crystal = new Crystal(5, 6, 7, "P1");
  crystal->SetName("Kept");
  SaveAllToXMLFile("env.xml");
  LoadAllFromXMLFile("env.xml");  // now two crystals named Kept
  SaveAllToXMLFile("env.xml");
  const std::string two = MarvaneTest::ReadFile("env.xml");
  size_t count = 0;
  for (size_t at = two.find("<Crystal Name=\"Kept\""); at != std::string::npos;
       at = two.find("<Crystal Name=\"Kept\"", at + 1))
    ++count;
  EXPECT_EQ(2u, count);
  auto* broken = new UnwritableCrystal();
  EXPECT_THROW(SaveAllToXMLFile("env.xml"), MarvaneException);
  EXPECT_EQ(two, MarvaneTest::ReadFile("env.xml"));
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(std::string::npos, e.path().string().find(".tmp")) << e.path();
  delete broken;
  while (gCrystalList.GetCount() > 0) delete &gCrystalList.Get(gCrystalList.GetCount() - 1);
}
