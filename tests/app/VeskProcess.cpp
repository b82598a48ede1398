#include "VeskProcess.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace MarvaneTest {

namespace {
std::string ReadAll(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Runs child in a forked process with its output captured.
VeskResult RunCaptured(const std::function<void()>& child, const Environment& environment = {}) {
  VeskResult result;
  const int outFd = memfd_create("vesk-stdout", 0);
  const int errFd = memfd_create("vesk-stderr", 0);
  if (outFd < 0 || errFd < 0) return result;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);  // nothing buffered is written twice

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& variable : environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
    alarm(120);
    child();
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  close(outFd);
  close(errFd);
  return result;
}

} // namespace

VeskResult RunVesk(const std::vector<std::string>& args, const Environment& environment) {
  std::string path = MARVANE_VESK_PATH;
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunCaptured([&] { execv(path.c_str(), argv.data()); }, environment);
}

VeskResult RunInChildProcess(const std::function<int()>& body) {
  return RunCaptured([&] {
    const int status = body();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
  });
}

int CountOccurrences(const std::string& s, const std::string& text) {
  int count = 0;
  for (std::size_t pos = s.find(text); pos != std::string::npos; pos = s.find(text, pos + text.size())) ++count;
  return count;
}

int CountLinesStartingWith(const std::string& s, const std::string& prefix) {
  std::istringstream in(s);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) ++count;
  return count;
}

} // namespace MarvaneTest
