// Helpers shared by the unit tests.
#pragma once
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "VecSupport.h"
#include "refobj/InstructionSet.h"
#include "refobj/MarvaneException.h"

namespace MarvaneTest {

// How many times longer than on a quiet machine the tests wait for
// something to happen before they give up: MARVANE_TEST_TIME_FACTOR
// (default 1; scripts/test raises it, so a loaded machine only makes the
// tests slower, never failed). Values below 1 count as 1.
inline double TestTimeFactor() {
  const char* text = std::getenv("MARVANE_TEST_TIME_FACTOR");
  const double factor = text != nullptr ? std::atof(text) : 1;
  return factor > 1 ? factor : 1;
}
// A wait of that many seconds on a quiet machine, scaled.
inline std::chrono::milliseconds ScaledWait(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 * TestTimeFactor()));
}

// Redirects std::cout into a string for the lifetime of the object.
class CoutCapture {
public:
  CoutCapture() : mOld(std::cout.rdbuf(mBuffer.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(mOld); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string str() const { return mBuffer.str(); }
  void clear() { mBuffer.str(""); }

private:
  std::ostringstream mBuffer;
  std::streambuf* mOld;
};

inline void SilentMessage(const std::string&) {}

// Captures standard output and silences the user messages while alive (the
// space group describes itself at every initialisation).
class Quiet {
public:
  Quiet() : mOldHook(Marvane::gUserMessageHook) { Marvane::gUserMessageHook = SilentMessage; }
  ~Quiet() { Marvane::gUserMessageHook = mOldHook; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  std::string Output() const { return mOut.str(); }
  void Clear() { mOut.clear(); }

private:
  CoutCapture mOut;
  Marvane::UserMessageHook mOldHook;
};

// Puts the hot loops' instruction set back as it was when the test ends.
class RestoreInstructionSet {
public:
  RestoreInstructionSet() : mOld(Marvane::ActiveInstructionSet()) {}
  ~RestoreInstructionSet() { Marvane::UseInstructionSet(mOld); }
  RestoreInstructionSet(const RestoreInstructionSet&) = delete;
  RestoreInstructionSet& operator=(const RestoreInstructionSet&) = delete;

private:
  Marvane::InstructionSet mOld;
};

// The forms wider than SSE2 that this processor has.
inline std::vector<Marvane::InstructionSet> WiderInstructionSets() {
  std::vector<Marvane::InstructionSet> sets;
  for (Marvane::InstructionSet set : {Marvane::InstructionSet::kAvx2, Marvane::InstructionSet::kAvx512})
    if (int(set) <= int(Marvane::SupportedInstructionSet())) sets.push_back(set);
  return sets;
}

constexpr float kRight = 1.5707964f;  // the float nearest to pi/2
inline float Rad(double degrees) { return float(degrees * M_PI / 180); }

// Absolute path of a file below tests/data.
inline std::string DataPath(const std::string& relative) {
  return std::string(MARVANE_TEST_DATA_DIR) + "/" + relative;
}

// Reads a whole file into a string ("" when it cannot be opened).
std::string ReadFile(const std::string& path);

// The working directory of the running test (a fresh temporary directory).
std::string TestDir();

struct CommandResult {
  int status;  // the exit status; -1 when the command could not start or did not exit
  std::string output;  // standard output and error
};
// Runs command through the shell, capturing its output.
CommandResult RunCommand(const std::string& command);

} // namespace MarvaneTest
