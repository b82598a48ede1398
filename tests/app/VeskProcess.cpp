/*
 * Forks a child whose standard output and error go to two in-memory files, then watches it by
 * process id. StartCaptured does the fork for both the vesk runs and RunInChildProcess, and hands
 * the process id and both descriptors to a VeskChild, which owns them from then on. Ended is the
 * central check: it collects the child's status once and remembers it for Wait, Signal,
 * WaitForOutput and the destructor.
 */
#include "VeskProcess.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace MarvaneTest {

namespace {
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads by explicit offset because the child's descriptor, made by dup2, shares its file position
// with this one: a plain read would move the place where the child writes next.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t n; (n = pread(fd, buffer, sizeof(buffer), at)) > 0; at += n)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Starts child in a forked process with its output captured.
VeskChild StartCaptured(const std::function<void()>& child, const ChildOptions& options) {
  // Unlike a pipe, a memory file does not fill up and block a child whose output nobody reads
  // until the end.
  const int outFd = memfd_create("vesk-stdout", 0);
  const int errFd = memfd_create("vesk-stderr", 0);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);  // nothing buffered is written twice

  const pid_t pid = outFd < 0 || errFd < 0 ? -1 : fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& variable : options.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
    // The test process may block or ignore signals that vesk is to receive.
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored signals survive execv, so they must be reset here, before vesk
    // starts.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGALRM}) signal(s, SIG_DFL);
    if (options.setUp) options.setUp();
    // A pending alarm also survives execv, so it limits vesk itself.
    alarm(static_cast<unsigned>(options.timeoutSeconds * TestTimeFactor()));
    child();
    // Reached only when child returns, which for vesk means that execv failed.
    _exit(127);
  }
  return VeskChild(pid, outFd, errFd);
}

// The pointers refer to the caller's strings, which must outlive the vector and stay unmodified.
std::vector<char*> ArgumentVector(std::string& path, std::vector<std::string>& copies) {
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

VeskChild StartVeskWith(const std::vector<std::string>& args, const ChildOptions& options) {
  std::string path = MARVANE_VESK_PATH;
  std::vector<std::string> copies(args);
  std::vector<char*> argv = ArgumentVector(path, copies);
  return StartCaptured([&] { execv(path.c_str(), argv.data()); }, options);
}

constexpr double kWaitForever = 1e9;  // the child's own alarm ends it first
} // namespace

VeskChild::VeskChild(pid_t pid, int outFd, int errFd) : mPid(pid), mOutFd(outFd), mErrFd(errFd), mStart(Now()) {}

VeskChild::VeskChild(VeskChild&& other) noexcept
    : mPid(other.mPid), mOutFd(other.mOutFd), mErrFd(other.mErrFd), mStart(other.mStart), mEnded(other.mEnded),
      mStatus(other.mStatus) {
  // The emptied source then neither kills the child nor closes the descriptors in its destructor.
  other.mPid = -1;
  other.mOutFd = other.mErrFd = -1;
}

VeskChild::~VeskChild() {
  if (mPid > 0 && !Ended()) {
    kill(mPid, SIGKILL);
    waitpid(mPid, &mStatus, 0);
  }
  if (mOutFd >= 0) close(mOutFd);
  if (mErrFd >= 0) close(mErrFd);
}

bool VeskChild::Ended() const {
  if (mEnded || mPid <= 0) return true;
  // waitpid gives a child's status only once, so mEnded must be set along with mStatus; the
  // process id may be reused afterwards.
  if (waitpid(mPid, &mStatus, WNOHANG) == mPid) mEnded = true;
  return mEnded;
}

std::string VeskChild::Output() const { return mOutFd >= 0 ? ReadAll(mOutFd) : std::string(); }

bool VeskChild::WaitForOutput(const std::string& text, double seconds) const {
  const double end = Now() + seconds * TestTimeFactor();
  for (;;) {
    // Checked before reading the output, so that text written just before the child ended is still
    // found.
    const bool ended = Ended();
    if (Output().find(text) != std::string::npos) return true;
    if (ended || Now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void VeskChild::Signal(int signal) const {
  if (mPid > 0 && !Ended()) kill(mPid, signal);
}

VeskResult VeskChild::Wait(double seconds) {
  VeskResult result;
  const double end = Now() + seconds * TestTimeFactor();
  while (!Ended() && Now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!Ended()) {
    kill(mPid, SIGKILL);
    waitpid(mPid, &mStatus, 0);
    mEnded = true;
  }
  result.seconds = Now() - mStart;
  // Without a child mStatus is still 0, which would read as a normal exit with status 0; the test
  // of mPid keeps exitStatus at -1.
  if (mPid > 0 && WIFEXITED(mStatus)) result.exitStatus = WEXITSTATUS(mStatus);
  if (mPid > 0 && WIFSIGNALED(mStatus)) result.signal = WTERMSIG(mStatus);
  result.out = Output();
  result.err = mErrFd >= 0 ? ReadAll(mErrFd) : std::string();
  return result;
}

VeskChild StartVesk(const std::vector<std::string>& args, const ChildOptions& options) {
  return StartVeskWith(args, options);
}

VeskResult RunVesk(const std::vector<std::string>& args, const ChildOptions& options) {
  return StartVeskWith(args, options).Wait(kWaitForever);
}

VeskResult RunVesk(const std::vector<std::string>& args, const Environment& environment) {
  ChildOptions options;
  options.environment = environment;
  return RunVesk(args, options);
}

VeskResult RunInChildProcess(const std::function<int()>& body) {
  return StartCaptured(
             [&] {
               const int status = body();
               std::cout.flush();
               std::cerr.flush();
               std::fflush(nullptr);
               // _exit skips the exit handlers copied from the test process, and also the stream
               // flushing, hence the flushes above.
               _exit(status);
             },
             ChildOptions())
      .Wait(kWaitForever);
}

int CountOccurrences(const std::string& s, const std::string& text) {
  int count = 0;
  // The search resumes after the whole match: "aa" is counted twice in "aaaa", not three times.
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
