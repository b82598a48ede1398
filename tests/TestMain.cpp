// Test entry point: every test runs in a fresh temporary working directory, so
// files written by the library (exception saves, reports) never collide, and
// time stamps are in UTC. The directories are removed whatever the outcome.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace MarvaneTest {

namespace {
fs::path gOriginalDir;
fs::path gProcessDir;  // holds the directory of each test this process runs
fs::path gCurrentTestDir;

// Starts a child process that removes directory once this process has ended,
// however it ends: a crash, a sanitizer's report or a watchdog's _Exit skip
// every clean-up of the process itself. The child waits for the end of a pipe
// whose only write end this process holds (close-on-exec, so programs the
// tests start do not keep it open). Called before any thread exists.
void RemoveWhenProcessEnds(const fs::path& directory) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[1]);
    // Interrupting the run stops the tests, not their clean-up; and CTest
    // does not wait for output from this child.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    const int nothing = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(nothing, fd);
    char byte;
    for (ssize_t n; (n = read(ends[0], &byte, 1)) != 0;)
      if (n < 0 && errno != EINTR) break;
    std::error_code ec;
    fs::remove_all(directory, ec);
    _exit(0);
  }
  close(ends[0]);
  if (pid < 0) close(ends[1]);
}
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestDir() { return gCurrentTestDir.string(); }

CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class FreshDirectoryListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    gCurrentTestDir.clear();
    std::string pattern = (gProcessDir / "test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) return;
    gCurrentTestDir = made;
    fs::current_path(gCurrentTestDir);
  }
  // Passed, failed or skipped alike.
  void OnTestEnd(const testing::TestInfo&) override {
    fs::current_path(gOriginalDir);
    std::error_code ec;
    fs::remove_all(gCurrentTestDir, ec);
  }
};

} // namespace MarvaneTest

int main(int argc, char** argv) {
  using namespace MarvaneTest;
  setenv("TZ", "UTC", 1);
  tzset();
  testing::InitGoogleTest(&argc, argv);
  gOriginalDir = fs::current_path();
  char processDir[] = "/tmp/marvane-test-XXXXXX";
  if (mkdtemp(processDir) == nullptr) {
    std::cerr << "cannot create a temporary directory in /tmp" << std::endl;
    return 1;
  }
  gProcessDir = processDir;
  RemoveWhenProcessEnds(gProcessDir);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectoryListener);
  const int status = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(gProcessDir, ec);
  return status;
}
