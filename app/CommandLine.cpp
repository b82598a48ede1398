/*
 * Turns the argument list into StartupSettings by looking each option up in a table that pairs its
 * name with a function and says whether a value follows. ReadCommandLine walks the arguments,
 * fetches the value if one is due and calls the function, which stores a setting, loads a file or
 * runs the speed test. A function that returns true stops the walk, and its exit status travels
 * back in CommandLineResult. Numbers are parsed with from_chars, so the current locale does not
 * affect them.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <locale>
#include <sstream>

#include "app/BatchRun.h"
#include "app/SpeedTest.h"
#include "refobj/vector/Format.h"
#include "xml/SaveAll.h"

namespace Marvane {

namespace {

// Kept by hand apart from kOptions: a new option needs an entry in both to be accepted and
// documented.
const char* const kUsageLines[] = {
    "command-line arguments:",
    "   -i input.xml: input 'in.xml' file",
    "   --loadfouriergrd map.grd: load and display 'map.grd' fourier map with (first) crystal structure",
    "   --loadfourierdsn6 map.DN6: load and display a DSN6 fourier map with (first) crystal structure",
    "   --nogui: run without GUI, automatically launches optimization",
    "      options with --nogui:",
    "         -n 10000     : run for 10000 trials at most (default: 1000000)",
    "         -o out.xml   : output in 'out.xml'",
    "         --randomize  : randomize initial configuration",
    "         --silent     : (almost) no text output",
    "         --finalcost 0.15 : run optimization until cost < 0.15",
    "   --speedtest: run speed test (takes about 1mn30s)",
};

void Say(const std::string& message) { std::cout << message << std::endl; }

// The text without the blanks around it and without a leading '+'.
std::string NumberText(const char* text) {
  // from_chars skips no blanks and refuses a leading plus, so both are removed here: " +5 "
  // becomes "5". "+-5" keeps its plus and is therefore refused later, and a blank text comes back
  // empty, which from_chars also refuses.
  std::string trimmed(text);
  const size_t first = trimmed.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  trimmed = trimmed.substr(first, trimmed.find_last_not_of(" \t") - first + 1);
  if (trimmed.size() > 1 && trimmed[0] == '+' && trimmed[1] != '-') trimmed.erase(0, 1);
  return trimmed;
}

// A whole text that is an integer, also written like 1e6 or 2.5e3 (any
// number whose value is a whole number that a long holds).
bool ParseTrialCount(const char* text, long& value) {
  // The integer attempt comes first because it is exact over the whole range of long. "1e6" stops
  // it at the 'e', short of the end, so the text is read again as a double and gives 1000000;
  // "2.5" fails the whole-number test. On failure value keeps what it held.
  const std::string trimmed = NumberText(text);
  const char* end = trimmed.data() + trimmed.size();
  long whole = 0;
  auto result = std::from_chars(trimmed.data(), end, whole);
  if (result.ec == std::errc() && result.ptr == end) {
    value = whole;
    return true;
  }
  double number = 0;
  result = std::from_chars(trimmed.data(), end, number);
  // Beyond 2^53 a double no longer tells neighbouring integers apart.
  if (result.ec != std::errc() || result.ptr != end || !(std::fabs(number) <= 9007199254740992.0) ||
      number != std::trunc(number))
    return false;
  value = static_cast<long>(number);
  return true;
}

// A whole text that is a finite number a float holds.
bool ParseCost(const char* text, float& value) {
  const std::string trimmed = NumberText(text);
  const char* end = trimmed.data() + trimmed.size();
  float number = 0;
  const auto result = std::from_chars(trimmed.data(), end, number);
  // The finite test is needed because from_chars accepts "inf" and "nan". Trailing text, as in
  // "0.15x", leaves ptr short of the end, and a number too large for a float sets ec.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(number)) return false;
  value = number;
  return true;
}

// Refuses the value of option: a line on the error output, then the usage
// text; the process ends with kExitBadCommandLine.
bool RefuseValue(const char* option, const char* needs, const char* value, int* exitCode) {
  std::cerr << "vesk: option " << option << " needs " << needs << ", not \"" << value << "\"" << std::endl;
  WriteUsageText(std::cout);
  std::cout.flush();
  *exitCode = kExitBadCommandLine;
  // True in each case, so an option's function can return this call directly as its own request to
  // end the process.
  return true;
}

// An option's action; it returns true when the process is to end, with the
// exit status in *exitCode.
using OptionAction = bool (*)(StartupSettings& settings, const char* value, int* exitCode);

// When takesValue is false the function receives a null value and must not read it.
struct Option {
  const char* name;
  bool takesValue;
  OptionAction action;
};

// Only sets the flag: the batch starts in RunStartup once the whole command line is read, so
// options after --nogui still count.
bool NoGui(StartupSettings& settings, const char*, int*) {
  settings.mGuiMode = false;
  Say("Running Vesk without GUI");
  return false;
}
// The randomising itself waits until reading is over, so it also reaches objects loaded by a later
// -i.
bool Randomize(StartupSettings& settings, const char*, int*) {
  settings.mRandomize = true;
  Say("Randomizing parameters before running");
  return false;
}
bool Silent(StartupSettings& settings, const char*, int*) {
  settings.mSilent = true;
  Say("Running Vesk quietly");
  return false;
}
bool FinalCost(StartupSettings& settings, const char* value, int* exitCode) {
  if (!ParseCost(value, settings.mFinalCost)) return RefuseValue("--finalcost", "a number", value, exitCode);
  Say("Vesk will stop after reaching cost:" + DefaultFormat(settings.mFinalCost));
  return false;
}
bool TrialBudget(StartupSettings& settings, const char* value, int* exitCode) {
  if (!ParseTrialCount(value, settings.mTrialCount))
    return RefuseValue("-n", "an integer number of trials", value, exitCode);
  Say("Vesk will run for " + DefaultFormat(settings.mTrialCount) + " trials");
  return false;
}
// A failed load does not stop the reading. The name is kept so that RunStartup can refuse a batch
// run, while GUI mode goes on.
bool Input(StartupSettings& settings, const char* value, int*) {
  if (!LoadInputFile(value)) settings.mFailedInputFiles.push_back(value);
  return false;
}
// A repeated -o replaces the earlier name, whereas repeated map options add to their lists.
bool Output(StartupSettings& settings, const char* value, int*) {
  settings.mOutputFileName = value;
  return false;
}
bool GRDMap(StartupSettings& settings, const char* value, int*) {
  settings.mGRDMapFiles.push_back(value);
  return false;
}
bool DSN6Map(StartupSettings& settings, const char* value, int*) {
  settings.mDSN6MapFiles.push_back(value);
  return false;
}
bool Only3D(StartupSettings& settings, const char*, int*) {
  settings.mOnly3D = true;
  return false;
}
// A variable, not the constant itself, so that SetSpeedTestSecondsPerRun can change it before the
// command line is read.
float gSpeedTestSecondsPerRun = kSpeedTestSecondsPerRun;

// Runs the speed test and ends the process: 0 after the table and the index;
// a failure (reported and saved by the exception) ends it with status 1.
bool RunSpeedTestOption(StartupSettings&, const char*, int* exitCode) {
  try {
    RunSpeedTests(gSpeedTestSecondsPerRun);
    *exitCode = 0;
  } catch (...) {
    Say("Speed test failed: " + ReportCaughtException(std::current_exception()));
    *exitCode = kExitFailure;
  }
  // Success and failure both end the process here; arguments after --speedtest are not looked at.
  return true;
}

// Compared in this order, whole and case-sensitively.
const Option kOptions[] = {
    {"--nogui", false, &NoGui},
    {"--randomize", false, &Randomize},
    {"--silent", false, &Silent},
    {"--finalcost", true, &FinalCost},
    {"-n", true, &TrialBudget},
    {"-i", true, &Input},
    {"-o", true, &Output},
    {"--loadfouriergrd", true, &GRDMap},
    {"--loadfourierdsn6", true, &DSN6Map},
    {"--only3d", false, &Only3D},
    {"--speedtest", false, &RunSpeedTestOption},
};

// The result points into the static table, so it stays valid and is not to be deleted; null means
// the name is unknown.
const Option* FindOption(const std::string& argument) {
  for (const Option& option : kOptions)
    if (argument == option.name) return &option;
  return nullptr;
}

CommandLineResult EndWithUsage(int exitCode) {
  WriteUsageText(std::cout);
  std::cout.flush();
  return {true, exitCode};
}

} // namespace

void WriteUsageText(std::ostream& os) {
  for (const char* line : kUsageLines) os << line << '\n';
  os << '\n';
}

void SetSpeedTestSecondsPerRun(float seconds) { gSpeedTestSecondsPerRun = seconds; }

bool LoadInputFile(const std::string& fileName) {
  // Exceptions stop here: success returns from inside the try, and a failure falls through to the
  // message below.
  try {
    LoadAllFromXMLFile(fileName);
    return true;
  } catch (...) {
    ReportCaughtException(std::current_exception());
  }
  Say("Error loading input file:" + fileName);
  return false;
}

CommandLineResult ReadCommandLine(int argc, const char* const argv[], StartupSettings& settings) {
  // Argument 0 is the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.empty() || argument[0] != '-') continue;  // a bare word does nothing
    const Option* option = FindOption(argument);
    // An unknown option ends with status 0, unlike a missing or unusable value, which gives
    // kExitBadCommandLine. A lone "-" counts as unknown too.
    if (option == nullptr) return EndWithUsage(0);
    const char* value = nullptr;
    if (option->takesValue) {
      if (i + 1 >= argc) {
        std::cerr << "vesk: option " << argument << " needs a value" << std::endl;
        return EndWithUsage(kExitBadCommandLine);
      }
      // Advancing i keeps the loop from reading the value as an option. The value is taken as it
      // stands, even with a leading '-', so "--finalcost -1" reaches ParseCost.
      value = argv[++i];
    }
    int exitCode = 0;
    if (option->action(settings, value, &exitCode)) return {true, exitCode};
  }
  // The default result tells the caller to go on with the start-up.
  return {};
}

} // namespace Marvane
