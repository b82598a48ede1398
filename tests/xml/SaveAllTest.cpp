#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/optim/OptimizationObj.h"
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
  // A truncated file ends the load at the end of the input.
  std::ofstream("cut.xml") << "<Marvane Date=\"x\">\n  <Unkn";
  LoadAllFromXMLFile("cut.xml");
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
