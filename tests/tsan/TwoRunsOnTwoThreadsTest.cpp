// Two optimisations on two threads, each of its own crystal with a Z-matrix
// scatterer (whose conformation moves run an internal optimiser on the
// thread), both printing their progress, and a run whose count to go
// another thread reads and changes, as the GUI's "Number of trials to go:"
// does. Built with ThreadSanitizer: any data race ends the test with the
// sanitizer's exit code, and CTest reports it failed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

using namespace Marvane;

namespace {

void Quietly(const std::string&) {}

// A crystal with one Z-matrix chain of twelve carbon atoms (ten rows or more:
// the scatterer then makes conformation moves).
std::unique_ptr<Crystal> CrystalWithChain(const std::string& name) {
  auto crystal = std::make_unique<Crystal>(9, 10, 11, "P 21/c");
  crystal->SetName(name);
  auto* carbon = new ScatteringPowerAtom(name + "C", "C", 1.0f);
  crystal->AddScatteringPower(carbon);
  crystal->AddBumpMergeDistance(*carbon, *carbon, 2.0f, false);
  auto* chain = new ZScatterer(name + "chain", crystal.get(), 0.2f, 0.3f, 0.4f, 0, 0, 0);
  const float tetrahedral = 1.9111355f;
  for (int n = 0; n < 12; ++n)
    chain->AddAtom(name + "C" + std::to_string(n), carbon, std::max(n - 1, 0), n == 0 ? 0.f : 1.54f,
                   std::max(n - 2, 0), tetrahedral, std::max(n - 3, 0), n % 2 ? 1.0f : -2.0f);
  crystal->AddScatterer(chain);
  return crystal;
}

// Sends standard output to a file while it lives; Text() is what was written.
class StandardOutputToFile {
public:
  StandardOutputToFile() {
    std::cout.flush();
    std::fflush(stdout);
    mSaved = dup(STDOUT_FILENO);
    std::FILE* file = std::fopen(kFileName, "w");
    dup2(fileno(file), STDOUT_FILENO);
    std::fclose(file);
  }
  ~StandardOutputToFile() { Restore(); }
  void Restore() {
    if (mSaved < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    dup2(mSaved, STDOUT_FILENO);
    close(mSaved);
    mSaved = -1;
  }
  static std::string Text() {
    std::ifstream in(kFileName);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  static constexpr const char* kFileName = "two-runs-output.txt";
  int mSaved = -1;
};

TEST(TwoThreads, TwoOptimisationsRunSideBySideWithoutARace) {
  gUserMessageHook = &Quietly;
  SeedRandom(5);
  std::unique_ptr<Crystal> crystals[2] = {CrystalWithChain("a"), CrystalWithChain("b")};
  std::unique_ptr<MonteCarloObj> optimizers[2];
  for (int i = 0; i < 2; ++i) {
    optimizers[i] = std::make_unique<MonteCarloObj>("optimizer" + std::to_string(i));
    optimizers[i]->SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 0.1f, MonteCarloObj::kExponential, 4, 0.5f);
    optimizers[i]->AddRefinedObject(*crystals[i]);
  }
  const std::ios::fmtflags flags = std::cout.flags();
  const std::streamsize precision = std::cout.precision();
  StandardOutputToFile output;
  std::atomic<int> running{2};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      long trials = 20000;
      optimizers[i]->RunOptimization(trials, false);
      --running;
    });
  // Meanwhile objects come and go on this thread, as in the GUI.
  long churn = 0;
  while (running > 0) {
    RefinableObj passing;
    passing.SetName("passing");
    ++churn;
  }
  for (std::thread& t : threads) t.join();
  output.Restore();
  const std::string printed = StandardOutputToFile::Text();
  std::cout << printed;
  EXPECT_GT(churn, 0);
  for (const auto& optimizer : optimizers) {
    EXPECT_TRUE(std::isfinite(optimizer->GetBestCost()) && optimizer->GetBestCost() >= 0) << optimizer->GetBestCost();
    EXPECT_EQ(optimizer->GetTrialCount(), 20001);
  }
  // Every line of both runs came out whole, in the default notation: six
  // progress lines of each run, their start, parameter list and end.
  const std::regex progress(
      "Trial :[0-9]+ Temp=[-+.e0-9]+ Mutation Ampl\\.: [-+.e0-9]+ Best Cost=[-+.e0-9]+ Current Cost=[-+.e0-9]+ "
      "Accepting [0-9]+% moves");
  std::istringstream lines(printed);
  int progressLines = 0, starts = 0, ends = 0, parameterLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Trial :", 0) == 0 && line.find("NEW Best") == std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, progress)) << line;
      ++progressLines;
    }
    if (line == "Starting Simulated Annealing Optimization") ++starts;
    if (line.rfind("Elapsed time : ", 0) == 0) ++ends;
    if (line.rfind("#", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, std::regex("#[0-9]+#[^:]+: +-?[0-9]+\\.[0-9]{12} .*"))) << line;
      ++parameterLines;
    }
  }
  EXPECT_EQ(progressLines, 12);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(ends, 2);
  EXPECT_GT(parameterLines, 2 * 12);
  // Nobody changed the console's own number format.
  EXPECT_EQ(std::cout.flags(), flags);
  EXPECT_EQ(std::cout.precision(), precision);
}

// The GUI thread shows the count as the run counts it down, then a count
// typed during the run becomes the run's count to go.
TEST(TwoThreads, TheCountToGoIsReadAndChangedByAnotherThreadWithoutARace) {
  gUserMessageHook = &Quietly;
  for (long algorithm : {MonteCarloObj::kSimulatedAnnealing, MonteCarloObj::kParallelTempering}) {
    SCOPED_TRACE(algorithm);
    std::cout.setstate(std::ios::failbit);
    SeedRandom(7);
    std::unique_ptr<Crystal> crystal = CrystalWithChain("c");
    MonteCarloObj optimizer("shared count");
    optimizer.SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 0.1f, MonteCarloObj::kExponential, 4, 0.5f);
    optimizer.GetAlgorithmOption().SetChoice(algorithm);
    optimizer.AddRefinedObject(*crystal);
    const long asked = 1000000000L;
    std::atomic<long> toGo{asked};
    std::thread run([&] { optimizer.RunOptimization(toGo, true); });
    // Shown as it falls.
    long shown = asked;
    while (shown > asked - 2000) {
      shown = toGo.load();
      std::this_thread::yield();
    }
    const long typed = 3000;
    const long countedBefore = asked - toGo.exchange(typed);
    run.join();
    std::cout.clear();
    const long left = toGo.load();
    EXPECT_LE(left, 0) << "the run ended on its count";
    EXPECT_GT(left, -MonteCarloObj::kTrialsPerStep);
    const long made = algorithm == MonteCarloObj::kSimulatedAnnealing ? optimizer.GetTrialCount() - 1
                                                                         : optimizer.GetTrialCount();
    EXPECT_EQ(countedBefore + typed - left, made) << "every trial counted, the typed count the run's";
  }
}

} // namespace
