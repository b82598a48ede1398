// vesk run as a process: the option table, the batch run and its failures.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "InputFiles.h"
#include "app/CommandLine.h"
#include "app/MyApp.h"
#include "refobj/optim/OptimizationObj.h"
#include "TestSupport.h"
#include "VeskProcess.h"

using namespace MarvaneTest;
namespace fs = std::filesystem;

namespace {

const std::string kUsage =
    "command-line arguments:\n"
    "   -i input.xml: input 'in.xml' file\n"
    "   --loadfouriergrd map.grd: load and display 'map.grd' fourier map with (first) crystal structure\n"
    "   --loadfourierdsn6 map.DN6: load and display a DSN6 fourier map with (first) crystal structure\n"
    "   --nogui: run without GUI, automatically launches optimization\n"
    "      options with --nogui:\n"
    "         -n 10000     : run for 10000 trials at most (default: 1000000)\n"
    "         -o out.xml   : output in 'out.xml'\n"
    "         --randomize  : randomize initial configuration\n"
    "         --silent     : (almost) no text output\n"
    "         --finalcost 0.15 : run optimization until cost < 0.15\n"
    "   --speedtest: run speed test (takes about 1mn30s)\n"
    "\n";

const std::string kBye = "End of Vesk execution. Bye !\n";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Files in the working directory whose names begin with prefix.
int CountFilesStartingWith(const std::string& prefix) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
  return count;
}

} // namespace

TEST(VeskUsage, HelpLoneDashAndUnknownOptionsPrintExactlyTheUsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {"-"}, {"--NOGUI"}, {"-nogui"}, {"--nogui=1"}, {"-h", "--nogui"}, {"-h", "-i", "absent.xml"},
  };
  for (const auto& args : cases) {
    const VeskResult r = RunVesk(args);
    EXPECT_EQ(0, r.exitStatus) << args[0];
    EXPECT_EQ(kUsage, r.out) << args[0];
  }
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

TEST(VeskUsage, OptionsBeforeAnUnknownOneHaveActedAndNothingRuns) {
  WriteOptimizerFile("in.xml", {{"Search"}});
  const VeskResult r = RunVesk({"--nogui", "-i", "absent.xml", "-n", "7", "--bogus", "--silent"});
  EXPECT_EQ(0, r.exitStatus);
  // The file named before the unknown option was loaded (and failed) first.
  const std::size_t load = r.out.find("Error loading input file:absent.xml\n");
  ASSERT_NE(std::string::npos, load) << r.out;
  EXPECT_EQ(0u, r.out.find("Running Vesk without GUI\n"));
  EXPECT_TRUE(EndsWith(r.out, "Vesk will run for 7 trials\n" + kUsage)) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Running Vesk quietly"));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));

  const VeskResult loaded = RunVesk({"-i", "in.xml", "--unknown", "--nogui"});
  EXPECT_EQ(0, loaded.exitStatus);
  EXPECT_EQ(kUsage, loaded.out);
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

TEST(VeskUsage, ValueOptionAsLastArgumentPrintsUsageWithStatus2) {
  for (const char* option : {"-i", "-o", "-n", "--finalcost", "--loadfouriergrd", "--loadfourierdsn6"}) {
    const VeskResult r = RunVesk({"--silent", option});
    EXPECT_EQ(2, r.exitStatus) << option;
    EXPECT_EQ("Running Vesk quietly\n" + kUsage, r.out) << option;
    EXPECT_NE(std::string::npos, r.err.find(option)) << r.err;
    const VeskResult batch = RunVesk({"--nogui", option});
    EXPECT_EQ(2, batch.exitStatus) << option;
    EXPECT_EQ(std::string::npos, batch.out.find("Bye")) << option;
  }
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

TEST(VeskCommandLine, MessagesInCommandLineOrder) {
  const VeskResult r =
      RunVesk({"--nogui", "--silent", "--randomize", "--finalcost", "0.15", "-n", "0", "--only3d", "-o", "r.xml"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_EQ(
      "Running Vesk without GUI\n"
      "Running Vesk quietly\n"
      "Randomizing parameters before running\n"
      "Vesk will stop after reaching cost:0.15\n"
      "Vesk will run for 0 trials\n" +
          kBye,
      r.out);
  EXPECT_TRUE(fs::exists("r.xml"));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

TEST(VeskCommandLine, NumberValuesThatTheOptionsTakeAreEchoed) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--finalcost", "2.5e-3"}, "Vesk will stop after reaching cost:0.0025\n"},
      {{"--finalcost", "0.123456789"}, "Vesk will stop after reaching cost:0.123457\n"},
      {{"--finalcost", "-1"}, "Vesk will stop after reaching cost:-1\n"},
      {{"--finalcost", " +15 "}, "Vesk will stop after reaching cost:15\n"},
      {{"-n", "12"}, "Vesk will run for 12 trials\n"},
      {{"-n", "1e3"}, "Vesk will run for 1000 trials\n"},
      {{"-n", "1e6"}, "Vesk will run for 1000000 trials\n"},
      {{"-n", "2.5E3"}, "Vesk will run for 2500 trials\n"},
      {{"-n", "-0"}, "Vesk will run for 0 trials\n"},
      {{"-n", "-5"}, "Vesk will run for -5 trials\n"},
      {{"-n", "9223372036854775807"}, "Vesk will run for 9223372036854775807 trials\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-h");  // ends the process once the values have been echoed
    const VeskResult r = RunVesk(args);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(c.expected + kUsage, r.out) << c.args[1];
  }
}

TEST(VeskCommandLine, ValuesThatAreNotWhatTheOptionTakesEndWithTheUsageAndStatus2) {
  WriteOptimizerFile("in.xml", {{"A"}});
  const std::vector<std::vector<std::string>> cases = {
      {"-n", "abc"}, {"-n", "12abc"}, {"-n", "99999999999999999999"}, {"-n", "1.5"}, {"-n", "1e30"},
      {"-n", ""},    {"-n", "0x10"},  {"-n", "--silent"},            {"--finalcost", "abc"},
      {"--finalcost", "2.5e-3xyz"}, {"--finalcost", "nan"}, {"--finalcost", "inf"}, {"--finalcost", "1e60"},
      {"--finalcost", ""},
  };
  for (const auto& c : cases) {
    // Nothing after the refused value is read, and nothing runs.
    const VeskResult r = RunVesk({"--nogui", c[0], c[1], "-i", "in.xml"});
    EXPECT_EQ(2, r.exitStatus) << c[0] << " " << c[1];
    EXPECT_EQ("Running Vesk without GUI\n" + kUsage, r.out) << c[0] << " " << c[1];
    EXPECT_NE(std::string::npos, r.err.find("option " + c[0] + " needs")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\"" + c[1] + "\"")) << r.err;
  }
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

TEST(VeskCommandLine, ValueOptionsTakeTheNextArgumentWhateverItIs) {
  const VeskResult r = RunVesk({"--nogui", "-o", "-h", "-n", "0"});
  EXPECT_EQ(0, r.exitStatus) << r.out;
  EXPECT_TRUE(fs::exists("-h"));
  EXPECT_EQ("Running Vesk without GUI\nVesk will run for 0 trials\n" + kBye, r.out);
  // -n takes "--silent" as its value, which is no number of trials.
  const VeskResult silent = RunVesk({"--nogui", "-n", "--silent"});
  EXPECT_EQ(2, silent.exitStatus);
  EXPECT_EQ("Running Vesk without GUI\n" + kUsage, silent.out);
}

TEST(VeskCommandLine, LastValueWinsAndBareWordsAreIgnored) {
  const VeskResult r = RunVesk({"stray.xml", "-o", "a.xml", "--nogui", "plain", "-o", "b.xml", "-n", "0"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_TRUE(fs::exists("b.xml"));
  EXPECT_FALSE(fs::exists("a.xml"));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
  EXPECT_TRUE(EndsWith(r.out, kBye));
}

TEST(VeskBatch, NoGuiAloneWritesTheEmptyRootFile) {
  const VeskResult r = RunVesk({"--nogui"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_EQ("Running Vesk without GUI\n" + kBye, r.out);
  EXPECT_EQ("", r.err);
  const std::string content = ReadFile("Vesk-out.xml");
  const std::regex expected("<Marvane Date=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[A-Z]+\">\n</Marvane>");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST(VeskBatch, ZeroTrialsMakesNoRunAndWritesTheLoadedObjectsBack) {
  WriteOptimizerFile("in.xml", {{"First"}, {"Second", true}});
  const VeskResult r = RunVesk({"--nogui", "-n", "0", "-i", "in.xml", "-o", "out.xml"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_EQ("Running Vesk without GUI\nVesk will run for 0 trials\n" + kBye, r.out);
  EXPECT_EQ(WithoutRootLine(ReadFile("in.xml")), WithoutRootLine(ReadFile("out.xml")));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));

  // Two -i options load both files into the same set of objects.
  WriteOptimizerFile("third.xml", {{"Third"}});
  const VeskResult both = RunVesk({"-i", "in.xml", "--nogui", "-i", "third.xml", "-n", "0"});
  EXPECT_EQ(0, both.exitStatus);
  const std::string out = ReadFile("Vesk-out.xml");
  const std::size_t first = out.find("Name=\"First\""), second = out.find("Name=\"Second\""),
                    third = out.find("Name=\"Third\"");
  ASSERT_NE(std::string::npos, third) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

TEST(VeskBatch, FiveRunsPerObjectShareOneBudget) {
  WriteOptimizerFile("two.xml", {{"A"}, {"B", true}});
  // Parallel tempering makes whole cycles of 300 trials: 3100 asked, 3300
  // made by the first run, which reports at trial 3000; every later run
  // starts below 0 and makes no trial, so no other report appears.
  const VeskResult r = RunVesk({"--nogui", "-n", "3100", "-i", "two.xml"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_EQ(5, CountLinesStartingWith(r.out, "Starting Parallel Tempering Optimization"));
  EXPECT_EQ(5, CountLinesStartingWith(r.out, "Starting Simulated Annealing Optimization"));
  EXPECT_EQ(1, CountLinesStartingWith(r.out, "Trial :")) << r.out;
  EXPECT_EQ(1, CountLinesStartingWith(r.out, "Trial :3000 Best Cost="));
  EXPECT_TRUE(EndsWith(r.out, kBye));

  // Annealing first: exactly 6000 trials in its first run (reports at 3000
  // and 6000), none afterwards.
  WriteOptimizerFile("swapped.xml", {{"B", true}, {"A"}});
  const VeskResult s = RunVesk({"--nogui", "-n", "6000", "-i", "swapped.xml"});
  EXPECT_EQ(0, s.exitStatus);
  EXPECT_EQ(2, CountLinesStartingWith(s.out, "Trial :")) << s.out;
  EXPECT_EQ(1, CountLinesStartingWith(s.out, "Trial :6000 Temp="));
}

TEST(VeskBatch, NegativeBudgetStartsEveryRunWithoutTrials) {
  WriteOptimizerFile("in.xml", {{"A"}});
  const VeskResult r = RunVesk({"--nogui", "-n", "-5", "-i", "in.xml"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_NE(std::string::npos, r.out.find("Vesk will run for -5 trials\n"));
  EXPECT_EQ(5, CountLinesStartingWith(r.out, "Starting Parallel Tempering Optimization"));
  EXPECT_EQ(0, CountLinesStartingWith(r.out, "Trial :"));
  EXPECT_EQ(0, CountOccurrences(r.out, "Refinement Stopped"));
}

TEST(VeskBatch, FinalCostEndsEachRunAfterItsFirstCycle) {
  WriteOptimizerFile("in.xml", {{"A"}});
  // Nothing refined: the cost is 0, below a final cost of 0.5, so each run
  // stops after one cycle of 300: runs 1-4 use the 1000 trials, run 5 none.
  const VeskResult r = RunVesk({"--nogui", "--finalcost", "0.5", "-n", "1000", "-i", "in.xml"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_NE(std::string::npos, r.out.find("Vesk will stop after reaching cost:0.5\n"));
  EXPECT_EQ(4, CountOccurrences(r.out, "Refinement Stopped:")) << r.out;
  EXPECT_EQ(5, CountLinesStartingWith(r.out, "Starting Parallel Tempering Optimization"));
  const VeskResult plain = RunVesk({"--nogui", "-n", "1000", "-i", "in.xml"});
  EXPECT_EQ(0, CountOccurrences(plain.out, "Refinement Stopped"));
}

TEST(VeskBatch, SilentRunsPrintOnlyTheShellsLines) {
  WriteOptimizerFile("in.xml", {{"A"}, {"B"}});
  const VeskResult r = RunVesk({"--silent", "--nogui", "-n", "600", "-i", "in.xml", "--randomize"});
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_EQ(
      "Running Vesk quietly\nRunning Vesk without GUI\nVesk will run for 600 trials\n"
      "Randomizing parameters before running\n" +
          kBye,
      r.out);
  EXPECT_EQ(WithoutRootLine(ReadFile("in.xml")), WithoutRootLine(ReadFile("Vesk-out.xml")));
}

TEST(VeskFailures, InputThatCannotBeLoadedStopsTheBatchRun) {
  std::ofstream("noroot.xml") << "<Other/>\n";
  // An optimiser that refines an object no file defined.
  std::ofstream("dangling.xml") << "<Marvane Date=\"x\">\n  <GlobalOptimObj Name=\"G\">\n"
                                   "    <RefinedObject ObjectName=\"Nowhere\" ObjectType=\"Crystal\"/>\n"
                                   "  </GlobalOptimObj>\n</Marvane>";
  fs::create_directory("adir.xml");
  for (const char* input : {"absent.xml", "noroot.xml", "dangling.xml", "adir.xml"}) {
    const VeskResult r = RunVesk({"--nogui", "-i", input, "-n", "100"});
    EXPECT_EQ(1, r.exitStatus) << input;
    EXPECT_NE(std::string::npos, r.out.find(std::string("Error loading input file:") + input + "\n")) << r.out;
    EXPECT_TRUE(EndsWith(r.out, std::string("Batch run failed: could not load input file ") + input + "\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Starting")) << input;
    EXPECT_FALSE(fs::exists("Vesk-out.xml")) << input;
  }
  // Each failed load took away what it had built: no environment to save.
  EXPECT_EQ(0, CountFilesStartingWith("Marvane"));
}

TEST(VeskFailures, OneBadInputAmongGoodOnesStillStopsTheBatchRun) {
  WriteOptimizerFile("in.xml", {{"A"}});
  const VeskResult r = RunVesk({"-i", "absent.xml", "-i", "in.xml", "--nogui", "-n", "0"});
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
  EXPECT_EQ(std::string::npos, r.out.find("Bye"));
}

TEST(VeskFailures, UnwritableOutputFileFailsWithItsName) {
  const VeskResult r = RunVesk({"--nogui", "-o", "no/such/dir/out.xml"});
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_TRUE(EndsWith(r.out, "Batch run failed: cannot write the output file no/such/dir/out.xml\n")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Bye"));
  fs::create_directory("taken.xml");
  const VeskResult taken = RunVesk({"--nogui", "-o", "taken.xml"});
  EXPECT_EQ(1, taken.exitStatus);
  EXPECT_TRUE(fs::is_directory("taken.xml"));
}

#ifdef MARVANE_VESK_HAS_GUI
// Without --nogui vesk opens its main window, which needs a display: with
// none, or one that cannot be reached, it says so and ends with status 1
// (no crash, no usage text, no file written).
TEST(VeskModes, WithoutNoGuiTheGuiNeedsADisplay) {
  struct Case {
    std::vector<std::string> args;
    Environment environment;
    std::string message;
  };
  const std::string unset = "needs a display, and DISPLAY is not set";
  const std::string unreachable = "could not open its graphical interface on the display";
  const std::vector<Case> cases = {
      {{}, {}, unset},
      {{"-o", "out.xml", "-n", "10"}, {}, unset},
      {{"--randomize", "stray"}, {}, unset},
      {{}, {{"DISPLAY", ":9876"}}, unreachable},
      {{"-n", "10", "-o", "out.xml"}, {{"DISPLAY", ":9876"}}, unreachable},
  };
  for (const Case& c : cases) {
    const VeskResult r = RunVesk(c.args, c.environment);
    EXPECT_EQ(1, r.exitStatus) << r.out << r.err;  // ended normally, not by a signal or the time-out
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("command-line arguments:"));
  }
  EXPECT_FALSE(fs::exists("out.xml"));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}
#endif

// The batch road never connects to a display: a display that cannot be
// reached changes nothing, and nothing of the toolkit speaks.
TEST(VeskModes, TheBatchRunNeedsNoDisplay) {
  WriteOptimizerFile("in.xml", {{"A"}});
  for (const Environment& environment :
       std::vector<Environment>{{}, {{"DISPLAY", ":9876"}}, {{"DISPLAY", ":9876"}, {"WAYLAND_DISPLAY", "none"}}}) {
    fs::remove("out.xml");
    const VeskResult r = RunVesk({"-i", "in.xml", "--nogui", "-n", "300", "-o", "out.xml"}, environment);
    EXPECT_EQ(0, r.exitStatus) << r.out << r.err;
    EXPECT_TRUE(EndsWith(r.out, kBye)) << r.out;
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(fs::exists("out.xml"));
  }
}

// Calls vesk's own entry routine with the arguments after the program name.
static int CallEntryRoutine(const std::vector<std::string>& args) {
  std::vector<std::string> copies(args);
  std::vector<char*> argv{const_cast<char*>("vesk")};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Marvane::RunApplication(static_cast<int>(copies.size() + 1), argv.data());
}

// Ends the process with status kObjectsLeft while loaded objects are still
// registered; run by exit() before the registries are destroyed.
constexpr int kObjectsLeft = 42;
static void FailIfObjectsLeft() {
  if (Marvane::gOptimizationObjList.GetCount() > 0) _exit(kObjectsLeft);
}

// However the process ends, what the command line loaded is deleted first
// (a leak checker fails a program that leaves it).
TEST(VeskModes, EveryEndDeletesTheLoadedObjects) {
  WriteOptimizerFile("in.xml", {{"Search"}});
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {{"-i", "in.xml", "--nogui", "-n", "0", "-o", "out.xml"}, 0},  // the batch run ends the process
      {{"-i", "in.xml", "-h"}, 0},                                   // so does the usage text
      {{"-i", "in.xml"}, 1},  // the entry routine returns (this test program has no GUI)
  };
  for (const Case& c : cases) {
    const VeskResult r = RunInChildProcess([&] {
      std::atexit(FailIfObjectsLeft);
      const int status = CallEntryRoutine(c.args);
      FailIfObjectsLeft();
      return status;
    });
    EXPECT_EQ(c.exitStatus, r.exitStatus) << c.args.back() << "\n" << r.out;
  }
  EXPECT_NE(std::string::npos, ReadFile("out.xml").find("\"Search\"")) << "the input was loaded";
}

// The whole speed test takes about 80 s; these runs go through vesk's own
// entry routine, in a child process, with runs of 20 ms.
static VeskResult RunSpeedTestOption(const std::vector<std::string>& args, float secondsPerRun) {
  return RunInChildProcess([&] {
    Marvane::SetSpeedTestSecondsPerRun(secondsPerRun);
    return CallEntryRoutine(args);
  });
}

TEST(VeskModes, SpeedTestActsAtOnceAndEndsTheProcess) {
  const VeskResult r = RunSpeedTestOption({"-i", "absent.xml", "--speedtest", "--nogui", "-h"}, 0.02f);
  EXPECT_EQ(0, r.exitStatus) << r.out;
  const std::size_t load = r.out.find("Error loading input file:absent.xml\n");
  const std::size_t speed = r.out.find(" Beginning Speed tests\n");
  ASSERT_NE(std::string::npos, load);
  ASSERT_NE(std::string::npos, speed);
  EXPECT_LT(load, speed);
  const std::size_t header = r.out.find(" Spacegroup NbAtoms NbAtType Radiation Type  NbRefl  BogoSPS");
  ASSERT_NE(std::string::npos, header);
  EXPECT_LT(speed, header);
  const std::string table = r.out.substr(header);
  EXPECT_EQ(16, CountLinesStartingWith(table, "  P") + CountLinesStartingWith(table, "  Ia3d"));
  EXPECT_EQ(1, CountLinesStartingWith(r.out, "Your VESK/Marvane speed index is "));
  EXPECT_TRUE(EndsWith(r.out, " End of Crystallographic Speeding !\n")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Running Vesk without GUI"));
  EXPECT_EQ(std::string::npos, r.out.find("command-line arguments:"));
  EXPECT_FALSE(fs::exists("Vesk-out.xml"));
}

TEST(VeskModes, AFailingSpeedTestEndsWithStatus1) {
  // A time per run that is not positive is refused by the first run.
  const VeskResult r = RunSpeedTestOption({"--speedtest"}, 0);
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_EQ(0u, r.out.find(" Beginning Speed tests\n"));
  EXPECT_TRUE(EndsWith(r.out, "Speed test failed: SpeedTest(): the time of a run must be positive\n")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("End of Crystallographic Speeding"));
  EXPECT_EQ(0, CountFilesStartingWith("Marvane"));  // the exception found no object to save
}

namespace {
// Sets MARVANE_TEST_TIME_FACTOR for the test's lifetime, then puts back the
// value it had.
class TimeFactorSetting {
public:
  explicit TimeFactorSetting(const char* value) {
    const char* old = std::getenv(kName);
    mHadOld = old != nullptr;
    if (mHadOld) mOld = old;
    setenv(kName, value, 1);
  }
  ~TimeFactorSetting() {
    if (mHadOld)
      setenv(kName, mOld.c_str(), 1);
    else
      unsetenv(kName);
  }

private:
  static constexpr const char* kName = "MARVANE_TEST_TIME_FACTOR";
  bool mHadOld = false;
  std::string mOld;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> LongBatchRun() {
  return {"--nogui", "-n", "100000000", "-i", std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml",
          "-o", "out.xml"};
}
} // namespace

// The waits on a child, and the alarm that ends a child that takes too
// long, last their time multiplied by the test time factor, so that a
// loaded machine makes the tests slower, not failed.
TEST(VeskChildWaits, FollowTheTestTimeFactor) {
  TimeFactorSetting factor("4");
  {
    VeskChild child = StartVesk(LongBatchRun());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.WaitForOutput("a text that is never written", 0.25));
    EXPECT_GE(SecondsSince(start), 0.9) << "WaitForOutput";
    start = std::chrono::steady_clock::now();
    const VeskResult r = child.Wait(0.25);
    EXPECT_EQ(SIGKILL, r.signal);
    EXPECT_GE(SecondsSince(start), 0.9) << "Wait";
  }
  ChildOptions options;
  options.timeoutSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  const VeskResult r = RunVesk(LongBatchRun(), options);
  EXPECT_EQ(SIGALRM, r.signal);
  EXPECT_GE(SecondsSince(start), 3.5) << "the child's alarm";
}
