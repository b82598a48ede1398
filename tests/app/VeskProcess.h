// Runs the built vesk as a child process in the test's working directory.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace MarvaneTest {

struct VeskResult {
  int exitStatus = -1;  // the exit status, or -1 when vesk did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
};

// Variables set in vesk's environment (name, value).
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs vesk with these arguments, without any display in its environment
// unless environment sets one; a run that takes more than two minutes is
// killed.
VeskResult RunVesk(const std::vector<std::string>& args, const Environment& environment = {});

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
