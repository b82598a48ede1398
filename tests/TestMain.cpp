// Test entry point: every test runs in a fresh temporary working directory, so
// files written by the library (exception saves, reports) never collide, and
// time stamps are in UTC.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace MarvaneTest {

namespace {
fs::path gOriginalDir;
fs::path gCurrentTestDir;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestDir() { return gCurrentTestDir.string(); }

class FreshDirectoryListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    char templ[] = "/tmp/marvane-test-XXXXXX";
    const char* made = mkdtemp(templ);
    if (made == nullptr) return;
    gCurrentTestDir = made;
    fs::current_path(gCurrentTestDir);
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    fs::current_path(gOriginalDir);
    std::error_code ec;
    if (info.result() == nullptr || info.result()->Passed()) fs::remove_all(gCurrentTestDir, ec);
  }
};

} // namespace MarvaneTest

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  testing::InitGoogleTest(&argc, argv);
  MarvaneTest::gOriginalDir = fs::current_path();
  testing::UnitTest::GetInstance()->listeners().Append(new MarvaneTest::FreshDirectoryListener);
  return RUN_ALL_TESTS();
}
