// Runs the built vesk as a child process in the test's working directory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace MarvaneTest {

struct VeskResult {
  int exitStatus = -1;  // the exit status, or -1 when vesk did not exit normally
  int signal = 0;       // the signal that ended vesk, 0 when it exited
  double seconds = 0;   // from the start to the end
  std::string out;      // standard output
  std::string err;      // standard error
};

// Variables set in vesk's environment (name, value).
using Environment = std::vector<std::pair<std::string, std::string>>;

// How a child is started: variables of its environment, the time after
// which it is killed (SIGALRM), and what it does before vesk starts (in the
// child: set a resource limit, for instance). Every time given to these
// helpers, here and in the waits below, is the time on a quiet machine: it
// is multiplied by the test time factor (TestTimeFactor, TestSupport.h).
struct ChildOptions {
  Environment environment;
  unsigned timeoutSeconds = 120;
  std::function<void()> setUp;
};

// Runs vesk with these arguments, without any display in its environment
// unless environment sets one; a run that takes more than two minutes (times
// the test time factor) is killed.
VeskResult RunVesk(const std::vector<std::string>& args, const Environment& environment = {});
VeskResult RunVesk(const std::vector<std::string>& args, const ChildOptions& options);

// A vesk started in the background: its standard output can be read while
// it runs, and it can be sent signals. Its destructor kills a child still
// running and waits for it.
class VeskChild {
public:
  VeskChild(pid_t pid, int outFd, int errFd);
  VeskChild(VeskChild&& other) noexcept;
  VeskChild(const VeskChild&) = delete;
  VeskChild& operator=(const VeskChild&) = delete;
  ~VeskChild();

  // Standard output so far.
  std::string Output() const;
  // Waits until standard output holds text; false after seconds (scaled), or
  // when the child ended without writing it.
  bool WaitForOutput(const std::string& text, double seconds) const;
  void Signal(int signal) const;
  // Waits up to seconds (scaled) for the child to end, then kills it (the result then
  // has signal SIGKILL); the output is the whole output.
  VeskResult Wait(double seconds);

private:
  bool Ended() const;
  pid_t mPid = -1;
  int mOutFd = -1, mErrFd = -1;
  double mStart = 0;
  mutable bool mEnded = false;
  mutable int mStatus = 0;
};

VeskChild StartVesk(const std::vector<std::string>& args, const ChildOptions& options = {});

// Runs body in a forked copy of the test process, in the same conditions as
// RunVesk (no display, two minutes at most, standard output and error
// captured); the child exits with body's result unless body ends the process
// itself. For running the shell's own entry routine with settings that only
// a test can give it.
VeskResult RunInChildProcess(const std::function<int()>& body);

// Number of non-overlapping occurrences of text in s.
int CountOccurrences(const std::string& s, const std::string& text);

// Number of lines of s that begin with prefix.
int CountLinesStartingWith(const std::string& s, const std::string& prefix);

} // namespace MarvaneTest
