// The built-in speed test of vesk: 16 timed runs of the Monte-Carlo
// optimiser on small random crystals against single-crystal data and powder
// patterns, a table of their rates and a speed index relative to a reference
// machine (100% = Athlon 1.4GHz, november 2003).
//
// Every run builds and destroys its own objects; nothing is read or saved.
// Messages of the objects being set up (reflection generation, new data)
// appear between the first line and the table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Marvane {

// What one run measured, in the order of the table's columns.
struct SpeedTestReport {
  long nbAtom = 0;         // nominal number of atoms, as passed to SpeedTest
  long nbAtomType = 0;     // number of atom types
  std::string spaceGroup;  // space-group symbol
  long radiationType = 0;  // 0 neutron, 1 X-ray, 2 electron
  long nbReflections = 0;  // number of reflections
  long dataType = 0;       // 0 single-crystal data, 1 powder pattern
  float bogoMRAPS = 0;     // millions of reflection-atom-position pairs a second, all symmetric positions
  float bogoMRAPSn = 0;    // the same without centring and lattice translations
  float bogoSPS = 0;       // optimisation trials a second
};

// One run of the benchmark.
struct SpeedTestRun {
  const char* spaceGroup;
  long radiationType;
  long dataType;
};

constexpr float kSpeedTestSecondsPerRun = 5;
constexpr long kSpeedTestAtomCount = 20;
constexpr long kSpeedTestAtomTypeCount = 4;
constexpr long kSpeedTestReflectionCount = 100;
// Trial budget of one run; the time limit ends a run long before.
constexpr long kSpeedTestTrialBudget = 50000000;

// The 16 runs in table order, and the reference bogoMRAPSn of each.
extern const std::vector<SpeedTestRun> kSpeedTestRuns;
extern const std::vector<float> kSpeedTestReference;

// The three rates of a run that made trialsDone trials in seconds, over
// symmetricPositionCount symmetric positions (rotationPositionCount without
// centring and lattice translations). A run that took no measurable time has
// all rates 0.
struct SpeedTestRates {
  float bogoMRAPS = 0;
  float bogoMRAPSn = 0;
  float bogoSPS = 0;
};
SpeedTestRates ComputeSpeedTestRates(long symmetricPositionCount, long rotationPositionCount, long nbAtom,
                                     long nbReflections, long trialsDone, float seconds);

// One timed run: a crystal in that space group holding nbAtomType oxygen
// atoms (one per type; nbAtom only scales the rates), single-crystal data
// (dataType 0) or a powder pattern (1) with nbReflections reflections for
// radiation type 0 (neutron) or 1 (X-ray), and a parallel-tempering optimiser
// moving the atoms for time seconds. Throws MarvaneException for another data
// type or a time that is not positive; library exceptions pass through.
SpeedTestReport SpeedTest(long nbAtom, long nbAtomType, const std::string& spaceGroup, long radiationType,
                          long nbReflections, long dataType, float time);

// bogoMRAPSn of each report over its reference, summed in order and divided
// by the number of references (one reference per report, else
// MarvaneException).
float SpeedIndex(const std::vector<SpeedTestReport>& reports, const std::vector<float>& reference);

// The header, one row per report, an empty line, the speed index and the
// closing line (one reference per report, else MarvaneException).
void WriteSpeedTestResults(std::ostream& os, const std::vector<SpeedTestReport>& reports,
                           const std::vector<float>& reference);

// The whole speed test on standard output: the 16 runs of secondsPerRun
// each, then the table and the index. Library exceptions pass through.
void RunSpeedTests(float secondsPerRun = kSpeedTestSecondsPerRun);

} // namespace Marvane
