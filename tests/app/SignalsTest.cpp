// vesk and the signals a user or the system sends it, each case in a child
// process: a batch run that is interrupted (SIGINT, SIGTERM, SIGHUP) stops
// its runs and still writes its result; a save beyond the file-size limit
// (SIGXFSZ) fails like any other failed save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VeskProcess.h"
#include "app/ProcessSignals.h"

using namespace MarvaneTest;
using Marvane::SignalName;
namespace fs = std::filesystem;

namespace {

const std::string kExamplePath = std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml";
const std::string kBye = "End of Vesk execution. Bye !";

std::string Tail(const std::string& out) { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); }

bool HasTemporaries() {
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

int CountFilesStartingWith(const std::string& prefix) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
  return count;
}

// A batch run of the bundled example long enough to be interrupted (10^8
// trials take minutes), started in the background; true once it has made
// its first progress report.
bool StartLongRun(VeskChild& child) {
  return child.WaitForOutput("Starting Parallel Tempering Optimization", 60) &&
         child.WaitForOutput("Trial :3000 Best Cost=", 60);
}

std::vector<std::string> LongRunArguments() {
  return {"--nogui", "-n", "100000000", "-i", kExamplePath, "-o", "out.xml"};
}

// The trials that the interruption line gives.
long TrialsOfInterruptionLine(const std::string& out, const std::string& signal) {
  std::smatch match;
  const std::regex line("Batch run interrupted by " + signal +
                        " after ([0-9]+) trials: the best configuration found is written to out\\.xml\n");
  return std::regex_search(out, match, line) ? std::stol(match[1]) : -1;
}

} // namespace

// The first SIGINT, SIGTERM or SIGHUP stops the run as the GUI's Stop does:
// the run ends normally with its best configuration, the four runs that
// would follow do not start, the output file is written whole and can be
// loaded again, a line says what happened, and the status is 128 + the signal.
TEST(VeskSignals, AnInterruptedBatchRunStopsAndStillWritesItsResult) {
  const struct {
    int signal;
    const char* name;
    int status;
  } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("out.xml");
    VeskChild child = StartVesk(LongRunArguments());
    ASSERT_TRUE(StartLongRun(child)) << Tail(child.Output());
    std::this_thread::sleep_for(ScaledWait(0.5));
    const auto sent = std::chrono::steady_clock::now();
    child.Signal(c.signal);
    const VeskResult r = child.Wait(60);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ(c.status, r.exitStatus) << Tail(r.out);
    EXPECT_LT(seconds, 10 * TestTimeFactor()) << "the run stops at once";
    EXPECT_EQ(1, CountOccurrences(r.out, "Starting Parallel Tempering Optimization")) << "the batch is stopped";
    EXPECT_EQ(1, CountOccurrences(r.out, "\n\nRefinement Stopped:")) << Tail(r.out);
    EXPECT_EQ(1, CountLinesStartingWith(r.out, "Overall cost:")) << "the run ended with its best configuration";
    const long trials = TrialsOfInterruptionLine(r.out, c.name);
    EXPECT_GE(trials, 3000) << Tail(r.out);
    EXPECT_LT(trials, 100000000);
    EXPECT_EQ(0, trials % 300) << "whole cycles";
    EXPECT_NE(std::string::npos, r.out.find(kBye)) << Tail(r.out);
    EXPECT_LT(r.out.find("Overall cost:"), r.out.find("Batch run interrupted by"));
    const std::string written = ReadFile("out.xml");
    ASSERT_GE(written.size(), 10u);
    EXPECT_EQ("</Marvane>", written.substr(written.size() - 10)) << "the file is whole";
    const VeskResult again = RunVesk({"--nogui", "-n", "0", "-i", "out.xml", "-o", "again.xml"});
    EXPECT_EQ(0, again.exitStatus) << Tail(again.out);
    EXPECT_EQ(written.substr(written.find('\n')), ReadFile("again.xml").substr(written.find('\n')))
        << "it loads and saves back the same";
    EXPECT_FALSE(HasTemporaries());
  }
}

// A second interrupting signal ends the process at once, by its default
// action, whatever the first one left it doing. Here the output file is a
// FIFO that the test opens but does not read: after the first signal the
// batch run stops and its save blocks once the pipe is full, until the
// second signal ends it.
TEST(VeskSignals, ASecondSignalEndsTheProcessAtOnce) {
  const struct {
    int first, second;
  } cases[] = {{SIGTERM, SIGINT}, {SIGINT, SIGHUP}, {SIGHUP, SIGTERM}, {SIGINT, SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(SignalName(c.first) + " then " + SignalName(c.second));
    fs::remove("out.xml");
    ASSERT_EQ(0, mkfifo("out.xml", 0600));
    const int reader = open("out.xml", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    VeskChild child = StartVesk(LongRunArguments());
    ASSERT_TRUE(StartLongRun(child)) << Tail(child.Output());
    child.Signal(c.first);
    EXPECT_TRUE(child.WaitForOutput("Batch run interrupted by " + SignalName(c.first), 20)) << Tail(child.Output());
    int queued = 0;
    const auto waitEnd = std::chrono::steady_clock::now() + ScaledWait(5);
    while (queued < 4096 && std::chrono::steady_clock::now() < waitEnd) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ioctl(reader, FIONREAD, &queued);
    }
    EXPECT_GE(queued, 4096) << "the save has begun";
    std::this_thread::sleep_for(ScaledWait(0.1));
    child.Signal(c.second);
    const auto sent = std::chrono::steady_clock::now();
    const VeskResult r = child.Wait(20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    close(reader);
    EXPECT_EQ(c.second, r.signal) << "status " << r.exitStatus << "\n" << Tail(r.out);
    EXPECT_LT(seconds, 5 * TestTimeFactor());
    EXPECT_EQ(std::string::npos, r.out.find(kBye));
  }
  fs::remove("out.xml");
}

// Under a file-size limit of 40 KiB (ulimit -f 40) the output file, twice as
// large, cannot be written: the save fails with "File too large" and is
// reported as a failed save; the old file stays and no temporary is left.
TEST(VeskSignals, ASaveBeyondTheFileSizeLimitFailsWithItsMessage) {
  std::ofstream("out.xml") << "the old result";
  ChildOptions options;
  options.setUp = [] {
    const rlimit limit{40 * 1024, 40 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const VeskResult r = RunVesk({"--nogui", "-n", "0", "-i", kExamplePath, "-o", "out.xml"}, options);
  EXPECT_EQ(0, r.signal) << "ended by signal " << r.signal;
  EXPECT_EQ(1, r.exitStatus) << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find("SaveAllToXMLFile(): error while writing file out.xml: File too large"))
      << Tail(r.out);
  EXPECT_NE(std::string::npos, r.out.find("Batch run failed: cannot write the output file out.xml")) << Tail(r.out);
  EXPECT_EQ(std::string::npos, r.out.find(kBye));
  EXPECT_EQ("the old result", ReadFile("out.xml"));
  EXPECT_FALSE(HasTemporaries());
  // The environment save of the failure was too large as well.
  EXPECT_EQ(0, CountFilesStartingWith("Marvane"));
}
