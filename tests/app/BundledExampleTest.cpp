// The bundled example: it is what the generator writes, and a short batch run
// of vesk on it lowers the cost by orders of magnitude.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "TestSupport.h"
#include "VeskProcess.h"

namespace {
const std::string kExample = std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml";

// Everything but the first line (the root tag with its Date).
std::string WithoutDate(const std::string& file) { return file.substr(file.find('\n')); }

std::vector<double> NumbersAfter(const std::string& text, const std::string& label) {
  std::vector<double> values;
  const std::regex number(label + "([-+0-9.eE]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    values.push_back(std::stod((*it)[1]));
  return values;
}
} // namespace

TEST(BundledExample, IsWhatTheGeneratorWrites) {
  const std::string generator = std::string(MARVANE_BINARY_DIR) + "/tests/make_powder_example";
  ASSERT_EQ(0, std::system((generator + " regenerated.xml > generator.log").c_str()));
  const std::string committed = MarvaneTest::ReadFile(kExample);
  ASSERT_FALSE(committed.empty()) << kExample;
  EXPECT_TRUE(WithoutDate(committed) == WithoutDate(MarvaneTest::ReadFile("regenerated.xml")))
      << "regenerate it with: build/tests/make_powder_example examples/powder/example.xml";
}

TEST(BundledExample, ShortBatchRunSolvesIt) {
  const MarvaneTest::VeskResult r = MarvaneTest::RunVesk({"-i", kExample, "--nogui", "-n", "100000", "-o", "out.xml"});
  ASSERT_EQ(0, r.exitStatus) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(std::string::npos, r.out.find("End of Vesk execution. Bye !"));
  const std::vector<double> best = NumbersAfter(r.out, "NEW Best Cost=");
  const std::vector<double> overall = NumbersAfter(r.out, "Overall cost:");
  ASSERT_FALSE(best.empty());
  ASSERT_FALSE(overall.empty());
  // The scrambled start costs about 1e6; the solved structure a few thousand.
  EXPECT_LT(overall.front(), best.front() / 50) << "first best " << best.front();
  EXPECT_NE(std::string::npos, MarvaneTest::ReadFile("out.xml").find("<Crystal Name=\"Example\""));
}
