// Reading the command line into the start-up settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "app/CommandLine.h"
#include "refobj/optim/OptimizationObj.h"

using namespace Marvane;

namespace {
// Puts the program name in front, so that each test lists only its arguments. The array ends with
// the last argument, without a closing null pointer, so the reader has to go by the count alone.
CommandLineResult Read(std::vector<const char*> args, StartupSettings& settings) {
  args.insert(args.begin(), "vesk");
  return ReadCommandLine(static_cast<int>(args.size()), args.data(), settings);
}
} // namespace

TEST(ReadCommandLine, DefaultsWithoutArguments) {
  StartupSettings s;
  MarvaneTest::CoutCapture out;
  const CommandLineResult r = Read({}, s);
  EXPECT_FALSE(r.mEndProcess);
  EXPECT_EQ("", out.str());
  EXPECT_TRUE(s.mGuiMode);
  EXPECT_FALSE(s.mRandomize);
  EXPECT_FALSE(s.mSilent);
  EXPECT_EQ(0.f, s.mFinalCost);
  EXPECT_EQ(1000000, s.mTrialCount);
  EXPECT_EQ("Vesk-out.xml", s.mOutputFileName);
  EXPECT_TRUE(s.mGRDMapFiles.empty());
  EXPECT_TRUE(s.mDSN6MapFiles.empty());
  EXPECT_FALSE(s.mOnly3D);
}

// The value after an option is taken as it stands, even if it looks like an option: the last
// --nogui becomes a map file name. Messages come in the order of the arguments, and --silent does
// not suppress those that follow it.
TEST(ReadCommandLine, EveryOptionSetsItsSetting) {
  StartupSettings s;
  MarvaneTest::CoutCapture out;
  const CommandLineResult r =
      Read({"--nogui", "--randomize", "--silent", "--finalcost", "0.25", "-n", "42", "-o", "x.xml", "--only3d",
            "--loadfourierdsn6", "d.DN6", "--loadfouriergrd", "a.grd", "--loadfouriergrd", "--nogui"},
           s);
  EXPECT_FALSE(r.mEndProcess);
  EXPECT_FALSE(s.mGuiMode);
  EXPECT_TRUE(s.mRandomize);
  EXPECT_TRUE(s.mSilent);
  EXPECT_EQ(0.25f, s.mFinalCost);
  EXPECT_EQ(42, s.mTrialCount);
  EXPECT_EQ("x.xml", s.mOutputFileName);
  EXPECT_TRUE(s.mOnly3D);
  EXPECT_EQ((std::vector<std::string>{"a.grd", "--nogui"}), s.mGRDMapFiles);
  EXPECT_EQ((std::vector<std::string>{"d.DN6"}), s.mDSN6MapFiles);
  EXPECT_EQ(
      "Running Vesk without GUI\nRandomizing parameters before running\nRunning Vesk quietly\n"
      "Vesk will stop after reaching cost:0.25\nVesk will run for 42 trials\n",
      out.str());
}

// What stands before the unknown -x is kept, here 9 trials. The --nogui and -n 3 after it are not
// read, so the GUI mode stays on, and the exit code is 0.
TEST(ReadCommandLine, UnknownOptionEndsAtOnceWithTheUsageText) {
  StartupSettings s;
  MarvaneTest::CoutCapture out;
  const CommandLineResult r = Read({"-n", "9", "-x", "--nogui", "-n", "3"}, s);
  EXPECT_TRUE(r.mEndProcess);
  EXPECT_EQ(0, r.mExitCode);
  EXPECT_EQ(9, s.mTrialCount);
  EXPECT_TRUE(s.mGuiMode);
  std::ostringstream usage;
  WriteUsageText(usage);
  const std::string text = usage.str();
  EXPECT_EQ("Vesk will run for 9 trials\n" + text, out.str());
  EXPECT_EQ(0u, text.find("command-line arguments:\n   -i input.xml: input 'in.xml' file\n"));
  EXPECT_EQ(13, std::count(text.begin(), text.end(), '\n'));
  // The expected ending is 22 characters long, counting both line ends.
  EXPECT_EQ("(takes about 1mn30s)\n\n", text.substr(text.size() - 22));
}

// The second -o is the last argument and has no value. The name given by the first one stays, and
// the status 2 sets this case apart from the unknown option, which ends with 0.
TEST(ReadCommandLine, MissingValueEndsWithStatus2AndReadsNothingBeyond) {
  StartupSettings s;
  MarvaneTest::CoutCapture out;
  const CommandLineResult r = Read({"-o", "kept.xml", "-o"}, s);
  EXPECT_TRUE(r.mEndProcess);
  EXPECT_EQ(2, r.mExitCode);
  EXPECT_EQ("kept.xml", s.mOutputFileName);
}

TEST(ReadCommandLine, InputsLoadInOrderAndFailuresAreKept) {
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream("one.xml") << "<Marvane Date=\"x\">\n  <GlobalOptimObj Name=\"One\">\n  </GlobalOptimObj>\n</Marvane>";
  // The registry is global and may already hold objects, so positions are counted from its present
  // size.
  const long before = gOptimizationObjList.GetCount();
  StartupSettings s;
  MarvaneTest::CoutCapture out;
  const CommandLineResult r = Read({"-i", "one.xml", "-i", "absent.xml", "-i", "one.xml"}, s);
  EXPECT_FALSE(r.mEndProcess);
  // The absent file in the middle does not stop the reading: the same file loaded twice gives two
  // objects. The assertion also guards the Get calls below.
  ASSERT_EQ(before + 2, gOptimizationObjList.GetCount());
  EXPECT_EQ("One", gOptimizationObjList.Get(before).GetName());
  EXPECT_EQ((std::vector<std::string>{"absent.xml"}), s.mFailedInputFiles);
  EXPECT_NE(std::string::npos, out.str().find("Error loading input file:absent.xml\n"));
  // The loaded objects are deleted here, the later one first, because removing the earlier one
  // would shift the position of the other.
  delete &gOptimizationObjList.Get(before + 1);
  delete &gOptimizationObjList.Get(before);
}
