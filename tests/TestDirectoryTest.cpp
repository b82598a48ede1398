// The working directory of a test (TestMain.cpp) is removed however the test
// ends. A probe test, registered only when kOutcomeVariable is set, writes a
// file into its directory, prints the directory and ends as asked; this
// program runs itself as the probe once per way of ending.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kOutcomeVariable[] = "MARVANE_PROBE_OUTCOME";
const std::string kDirectoryLabel = "probe directory: ";

class Probe : public testing::Test {
public:
  explicit Probe(std::string outcome) : mOutcome(std::move(outcome)) {}
  void TestBody() override {
    std::ofstream(MarvaneTest::TestDir() + "/left.txt") << "a file in the directory\n";
    std::cout << kDirectoryLabel << MarvaneTest::TestDir() << std::endl;
    if (mOutcome == "fail") ADD_FAILURE() << "failing as asked";
    if (mOutcome == "skip") GTEST_SKIP() << "skipping as asked";
    if (mOutcome == "abort") std::abort();
    if (mOutcome == "exit") std::_Exit(3);  // as the XML tests' watchdog ends a hung test
    if (mOutcome == "kill") std::raise(SIGKILL);
  }

private:
  std::string mOutcome;
};

const bool kProbeRegistered = [] {
  const char* outcome = std::getenv(kOutcomeVariable);
  if (outcome == nullptr) return false;
  testing::RegisterTest("TestDirectoryProbe", "EndsAsAsked", nullptr, nullptr, __FILE__, __LINE__,
                        [text = std::string(outcome)]() -> testing::Test* { return new Probe(text); });
  return true;
}();

// Runs this program as the probe; returns its output.
std::string RunProbe(const std::string& outcome) {
  return MarvaneTest::RunCommand(std::string(kOutcomeVariable) + "=" + outcome + " /proc/" + std::to_string(getpid()) +
                                 "/exe --gtest_filter=TestDirectoryProbe.*")
      .output;
}

// The clean-up after a process that died runs just after its end.
bool GoneWithin(const fs::path& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

} // namespace

TEST(TestDirectories, RemovedWhateverTheOutcome) {
  ASSERT_FALSE(kProbeRegistered);
  for (const std::string outcome : {"pass", "fail", "skip", "abort", "exit", "kill"}) {
    const std::string output = RunProbe(outcome);
    const size_t label = output.find(kDirectoryLabel);
    ASSERT_NE(std::string::npos, label) << outcome << ": " << output;
    const size_t start = label + kDirectoryLabel.size();
    const fs::path testDir = output.substr(start, output.find('\n', start) - start);
    // The probe's directory lies in one made for its whole process.
    const fs::path processDir = testDir.parent_path();
    EXPECT_EQ(0u, processDir.string().rfind("/tmp/marvane-test-", 0)) << outcome << ": " << testDir;
    for (const fs::path& made : {testDir, processDir})
      EXPECT_TRUE(GoneWithin(made, std::chrono::seconds(10))) << outcome << ": " << made << " is left";
  }
}
