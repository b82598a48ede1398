// The start-up settings of vesk and the reading of its command line.
//
// The command line is read from left to right and each option acts as soon
// as it is met: -i loads its file at once, --speedtest runs at once, and an
// option that is not in the table prints the usage text and ends the process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Marvane {

// Settings that live only for the duration of the start-up; nothing is
// remembered between runs.
struct StartupSettings {
  bool mGuiMode = true;
  bool mRandomize = false;
  bool mSilent = false;
  float mFinalCost = 0;
  long mTrialCount = 1000000;  // one budget shared by every batch run
  std::string mOutputFileName = "Vesk-out.xml";
  std::vector<std::string> mGRDMapFiles;
  std::vector<std::string> mDSN6MapFiles;
  bool mOnly3D = false;  // accepted for compatibility; nothing reads it
  // Files named with -i that could not be loaded, in command-line order; a
  // batch run refuses to start when there is one.
  std::vector<std::string> mFailedInputFiles;
};

// Exit status when a value option is the last argument, or its value is not
// what the option takes (after the usage text).
constexpr int kExitBadCommandLine = 2;
// Exit status of a run that failed (load, optimisation, output, speed test, missing part).
constexpr int kExitFailure = 1;

// What reading the command line decided: go on with the start-up, or end the
// process with an exit status (usage text, speed test, missing value).
struct CommandLineResult {
  bool mEndProcess = false;
  int mExitCode = 0;
};

// Reads arguments 1 to argc-1 into settings, acting on each in turn.
CommandLineResult ReadCommandLine(int argc, const char* const argv[], StartupSettings& settings);

// The twelve-line usage text followed by an empty line.
void WriteUsageText(std::ostream& os);

// The time of each speed-test run that --speedtest starts (5 s by default);
// tests shorten it to run the whole option in a short time.
void SetSpeedTestSecondsPerRun(float seconds);

// Loads one file named with -i. On failure (after the error has reported
// itself) writes "Error loading input file:" with the name and returns false.
bool LoadInputFile(const std::string& fileName);

} // namespace Marvane
