/*
 * Checks that constructing a MarvaneException already prints its message and, when some object
 * exists, saves the environment to a file in the current directory. The saved files are found by
 * listing that directory, so the tests rely on starting where no such file lies yet. A global flag
 * suppresses the save, and a replaceable global hook carries user messages; the tests that change
 * them put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"

using namespace Marvane;
namespace fs = std::filesystem;

namespace {
std::vector<std::string> SavedFiles() {
  std::vector<std::string> names;
  // A result of 0 from rfind with start 0 means that the name begins with the prefix. The order of
  // the names is that of the directory listing and is not sorted.
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    if (e.path().filename().string().rfind("Marvane", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}
} // namespace

TEST(MarvaneException, PrintsMessageAndSavesEnvironment) {
  // Must stay alive while the exception is constructed: with no object there is nothing to save.
  // Its name is looked for in the file below.
  const MonteCarloObj something(std::string("Something to save"));
  MarvaneTest::CoutCapture out;
  const MarvaneException e("abc");
  EXPECT_EQ("abc", e.Message());
  // The file name holds the date and time down to the second, so digits are matched by pattern.
  const std::regex expected(
      "LibZyn \\+\\+ exception thrown!!\n  Message: abc\n"
      "Attempting to save Marvane environment to file:Marvane\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.xml\n");
  EXPECT_TRUE(std::regex_match(out.str(), expected)) << out.str();
  const auto files = SavedFiles();
  ASSERT_EQ(1u, files.size());
  const std::string content = MarvaneTest::ReadFile(files[0]);
  EXPECT_EQ(0u, content.find("<Marvane Date=\""));
  EXPECT_NE(std::string::npos, content.find("</Marvane>"));
  EXPECT_NE(std::string::npos, content.find("Something to save"));
}

TEST(MarvaneException, NothingIsSavedWhenNoObjectExists) {
  MarvaneTest::CoutCapture out;
  const MarvaneException e("before anything was loaded");
  EXPECT_EQ("LibZyn ++ exception thrown!!\n  Message: before anything was loaded\n", out.str());
  EXPECT_TRUE(SavedFiles().empty());
}

TEST(MarvaneException, SecondExceptionInOneSecondKeepsTheFirstFile) {
  const MonteCarloObj something(std::string("Something to save"));
  MarvaneTest::CoutCapture out;
  { MarvaneException a("first"); }
  { MarvaneException b("second"); }
  const auto files = SavedFiles();
  // Both saves are kept: either two seconds apart, or the second got a "-1" suffix.
  EXPECT_EQ(2u, files.size());
}

TEST(MarvaneException, ExceptionDuringSaveOnlyPrints) {
  const MonteCarloObj something(std::string("Something to save"));
  MarvaneTest::CoutCapture out;
  // Imitates an exception that arises while a save is already running. Such a nested one must not
  // start another save, which could fail again and recurse.
  gExceptionSaveInProgress = true;
  { MarvaneException inner("nested"); }
  gExceptionSaveInProgress = false;
  EXPECT_EQ("LibZyn ++ exception thrown!!\n  Message: nested\n", out.str());
  EXPECT_TRUE(SavedFiles().empty());
}

TEST(MarvaneException, FailedSaveIsReported) {
  const MonteCarloObj something(std::string("Something to save"));
  fs::create_directory("ro");
  fs::current_path("ro");
  // Without the write permission no file can be created here, while the directory can still be
  // entered and listed.
  fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
  MarvaneTest::CoutCapture out;
  bool caught = false;
  try {
    throw MarvaneException("outer");
  } catch (const MarvaneException& e) {
    // The failed save must not replace the exception being thrown: the handler still gets the
    // outer message.
    caught = e.Message() == "outer";
  }
  // Put back before the skip below, because GTEST_SKIP returns from the test and would leave the
  // process in the locked directory.
  fs::permissions(".", fs::perms::owner_all);
  fs::current_path("..");
  if (geteuid() == 0) GTEST_SKIP() << "root can write into read-only directories";
  EXPECT_TRUE(caught);
  EXPECT_NE(std::string::npos, out.str().find("Sorry, failed to save Marvane environment\n"));
}

TEST(UserMessageHook, DefaultWritesToConsoleAndIsReplaceable) {
  {
    MarvaneTest::CoutCapture out;
    InformUser("abc");
    EXPECT_EQ("abc\n", out.str());
  }
  // Static, so that the lambda can write to it without a capture.
  static std::string received;
  const UserMessageHook old = gUserMessageHook;
  gUserMessageHook = [](const std::string& text) { received = text; };
  InformUser("to the status bar");
  gUserMessageHook = old;
  EXPECT_EQ("to the status bar", received);
}
