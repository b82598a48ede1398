/*
 * Times the Monte-Carlo optimiser on generated problems and rates the result against stored
 * figures. RunSpeedTests hands each entry of the run table to SpeedTest, which builds a crystal,
 * gets its data object from one of the two Make functions and lets the optimiser work until the
 * time is up. The trials consumed and the seconds elapsed then go through ComputeSpeedTestRates
 * into a report. Reports meet their references by position only, so the reports, the run table and
 * the reference table must keep the same order.
 */
#include "app/SpeedTest.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/optim/MonteCarloObj.h"
#include "refobj/vector/Format.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/Scatterer.h"

namespace Marvane {

// Each entry holds the space group, the radiation type and the data type. Entry i is compared with
// kSpeedTestReference[i], so a run that is added, removed or moved needs the same change there. A
// differing count is noticed only when the results are written, after the runs have been timed.
const std::vector<SpeedTestRun> kSpeedTestRuns = {
    {"P1", 0, 0},   {"P-1", 0, 0}, {"Pnma", 0, 0}, {"Ia3d", 0, 0},  // neutron, single crystal
    {"P1", 1, 0},   {"P-1", 1, 0}, {"Pnma", 1, 0}, {"Ia3d", 1, 0},  // X-ray, single crystal
    {"P1", 0, 1},   {"P-1", 0, 1}, {"Pnma", 0, 1}, {"Ia3d", 0, 1},  // neutron, powder
    {"P1", 1, 1},   {"P-1", 1, 1}, {"Pnma", 1, 1}, {"Ia3d", 1, 1},  // X-ray, powder
};

// bogoMRAPSn of the reference machine, run by run.
const std::vector<float> kSpeedTestReference = {
    30.3593f, 32.2156f, 44.4622f, 66.6142f, 29.9401f, 31.4371f, 43.6581f, 67.1429f,
    12.1557f, 12.5845f, 28.6282f, 59.2941f, 11.7495f, 12.251f,  28.3897f, 59.645f,
};

namespace {

// The indices of the first reflections of a generated list.
struct ReflectionIndices {
  // The three vectors have equal length, and position i in each belongs to the same reflection.
  ZynVector<float> h, k, l;
};

// Generates reflections out to a growing angle until there are more than
// nbReflections (or the angle reaches 90 degrees), then keeps the first
// nbReflections, lowest sin(theta)/lambda first; fewer when the whole
// sphere holds fewer.
ReflectionIndices SearchReflections(ScatteringData& data, long nbReflections) {
  // In radians. The angle grows as 0.1, 0.15, 0.225 and so on up to about 1.139; the next value,
  // 1.709, is past pi/2 and ends the loop with the list of 1.139 still in data.
  float maxTheta = 0.1f;
  for (;;) {
    data.GenHKLFullSpace(maxTheta, true);
    if (data.GetReflectionCount() > nbReflections) break;
    maxTheta *= 1.5f;
    if (!(maxTheta < 1.5707963267948966)) break;
  }
  // Covers the loop ending without enough reflections: with 60 found and 100 wanted, n is 60.
  // Callers therefore take the count from the vectors, not from their own request.
  const long n = std::min(nbReflections, data.GetReflectionCount());
  // The indices are copied out because both callers hand them back to the very object they are
  // read from here.
  ReflectionIndices first{ZynVector<float>(n), ZynVector<float>(n), ZynVector<float>(n)};
  for (long i = 0; i < n; ++i) {
    first.h(i) = data.GetH()(i);
    first.k(i) = data.GetK()(i);
    first.l(i) = data.GetL()(i);
  }
  return first;
}

// The cast drops any fraction, which loses nothing for reflection indices, as they are whole
// numbers.
ZynVector<long> ToLong(const ZynVector<float>& v) {
  ZynVector<long> out(v.Size());
  for (long i = 0; i < v.Size(); ++i) out(i) = static_cast<long>(v(i));
  return out;
}

// Single-crystal data with random intensities for the first reflections.
std::unique_ptr<RefinableObj> MakeSingleCrystalData(Crystal& crystal, long radiationType, long nbReflections,
                                                    long& reflectionsUsed) {
  auto data = std::make_unique<DiffractionDataSingleCrystal>();
  data->SetWavelength(0.25f);
  data->SetRadiationType(radiationType);
  data->SetMaxSinThetaOvLambda(100);
  // The wavelength and the crystal are set before the search, since which reflections lie within a
  // given angle depends on both.
  data->SetCrystal(crystal);
  const ReflectionIndices hkl = SearchReflections(*data, nbReflections);
  const long n = hkl.h.Size();
  ZynVector<float> intensities(n), sigma(n);
  for (long i = 0; i < n; ++i) {
    // Random values are enough here: the test measures the rate of trials, not how well the
    // structure fits.
    intensities(i) = static_cast<float>(RandomInt());
    sigma(i) = 1;
  }
  data->SetHklIobsSigma(ToLong(hkl.h), ToLong(hkl.k), ToLong(hkl.l), intensities, sigma);
  data->SetWeightToInvSigma2(1e-4f);
  reflectionsUsed = n;
  return data;
}

// A random powder pattern of 3140 points with a two-point background and the
// crystal's phase limited to the first reflections.
std::unique_ptr<RefinableObj> MakePowderPattern(Crystal& crystal, long radiationType, long nbReflections,
                                                long& reflectionsUsed) {
  constexpr long kPointCount = 3140;
  auto pattern = std::make_unique<PowderPattern>();
  pattern->SetWavelength(0.25f);
  pattern->SetRadiationType(radiationType);
  // Starts at 0.001 rad with steps of 0.001, so the last point lies at 0.001 + 3139 * 0.001 = 3.14
  // rad, just below pi. The background points below, at 0 and 3.14, enclose this range.
  pattern->Set2ThetaRange(0.001f, 0.001f, kPointCount);
  ZynVector<float> observed(kPointCount);
  for (long i = 0; i < kPointCount; ++i) observed(i) = static_cast<float>(RandomInt() + 1);
  pattern->SetPowderPatternObs(observed);
  pattern->SetMaxSinThetaOvLambda(100);

  auto background = std::make_unique<PowderPatternBackground>();
  background->SetName("PbSo4-background");
  ZynVector<float> twoTheta(2), intensity(2);
  twoTheta(0) = 0;
  twoTheta(1) = 3.14f;
  intensity(0) = 1;
  intensity(1) = 9;
  background->SetInterpPoints(twoTheta, intensity);
  // Ownership is released only after the call has returned, so the unique_ptr still holds the
  // component if the call throws.
  pattern->AddPowderPatternComponent(*background);
  background.release();  // the pattern owns it now

  auto phase = std::make_unique<PowderPatternDiffraction>();
  phase->SetCrystal(crystal);
  pattern->AddPowderPatternComponent(*phase);
  // The reference stays usable after the release for as long as the pattern lives.
  PowderPatternDiffraction& ownedPhase = *phase.release();
  ownedPhase.SetName("Crystal phase");
  // After the profile type come W, U, V, eta0 and eta1. W is in rad^2: 0.03 * (pi/180)^2 =
  // 9.1385e-06. With U and V at 0 the peak width does not change with the angle.
  ownedPhase.SetProfileParameters(2, 9.138523e-06f, 0, 0, 0.3f, 0);  // pseudo-Voigt, W = 0.03 deg^2
  const ReflectionIndices hkl = SearchReflections(ownedPhase, nbReflections);
  ownedPhase.SetHKL(hkl.h, hkl.k, hkl.l);
  reflectionsUsed = hkl.h.Size();
  return pattern;
}

} // namespace

// For example, 4 symmetric positions, 2 without centring and translations, 20 atoms, 100
// reflections and 50000 trials in 5 seconds give 10^8 pairs, hence bogoMRAPS 80, bogoMRAPSn 40 and
// bogoSPS 10000.
SpeedTestRates ComputeSpeedTestRates(long symmetricPositionCount, long rotationPositionCount, long nbAtom,
                                     long nbReflections, long trialsDone, float seconds) {
  SpeedTestRates rates;
  // Written as a negation so that a NaN time also returns the zero rates.
  if (!(seconds > 0)) return rates;
  // With 20 atoms, 100 reflections and the full trial budget this reaches 10^11, so long must have
  // 64 bits.
  const long pairs = nbAtom * nbReflections * trialsDone;
  rates.bogoMRAPS = static_cast<float>(static_cast<float>(symmetricPositionCount * pairs) / seconds * 1e-6);
  rates.bogoMRAPSn = static_cast<float>(static_cast<float>(rotationPositionCount * pairs) / seconds * 1e-6);
  rates.bogoSPS = static_cast<float>(trialsDone) / seconds;
  return rates;
}

SpeedTestReport SpeedTest(long nbAtom, long nbAtomType, const std::string& spaceGroup, long radiationType,
                          long nbReflections, long dataType, float time) {
  if (dataType != 0 && dataType != 1)
    throw MarvaneException("SpeedTest(): unknown data type " + std::to_string(dataType) +
                           " (0: single crystal, 1: powder pattern)");
  if (!(time > 0)) throw MarvaneException("SpeedTest(): the time of a run must be positive");

  Crystal crystal(9, 11, 15, 1.2f, 1.3f, 1.7f, spaceGroup);
  for (long i = 0; i < nbAtomType; ++i) crystal.AddScatteringPower(new ScatteringPowerAtom("O", "O", 1.5f));
  // The scattering powers all carry the name "O", so each atom gets its own by index. Every atom
  // starts at the origin and is spread out by RandomizeParameters below.
  for (long i = 0; i < nbAtomType; ++i)
    crystal.AddScatterer(new Atom(0, 0, 0, "O", &crystal.GetScatteringPowerRegistry().Get(i), 1));
  crystal.SetUseDynamicalOccupancyCorrection(0);

  long reflectionsUsed = 0;
  // Declared after the crystal it refers to, so that it is destroyed first, also when an exception
  // leaves the function.
  std::unique_ptr<RefinableObj> data =
      dataType == 0 ? MakeSingleCrystalData(crystal, radiationType, nbReflections, reflectionsUsed)
                    : MakePowderPattern(crystal, radiationType, nbReflections, reflectionsUsed);

  // Only the atom positions move.
  MonteCarloObj optimizer("");
  optimizer.AddRefinedObject(*data);
  optimizer.AddRefinedObject(crystal);
  // Fixing comes after both objects are added and before the two types are freed; the other way
  // round it would fix those again.
  optimizer.FixAllParameters();
  optimizer.SetParametersFixed(gParTypeTranslation, false);
  optimizer.SetParametersFixed(gParTypeOrientation, false);
  optimizer.RandomizeParameters();
  optimizer.SetParallelTempering(MonteCarloObj::kSmart, 1e8f, 1e-8f, MonteCarloObj::kExponential, 8, 0.125f);
  // RunOptimization counts this variable down. If 49950000 are left when the time is up, 50000
  // trials were made.
  long trialsLeft = kSpeedTestTrialBudget;
  optimizer.RunOptimization(trialsLeft, true, 0, time);
  // The optimiser must not run again from here on; only its elapsed time is still read.
  data.reset();

  const SpaceGroup& group = crystal.GetSpaceGroup();
  const SpeedTestRates rates =
      ComputeSpeedTestRates(group.GetSymmetricPositionCount(false, false), group.GetSymmetricPositionCount(true, true),
                            nbAtom, reflectionsUsed, kSpeedTestTrialBudget - trialsLeft, optimizer.GetLastRunSeconds());
  SpeedTestReport report;
  report.nbAtom = nbAtom;
  report.nbAtomType = nbAtomType;
  report.spaceGroup = spaceGroup;
  report.radiationType = radiationType;
  // The count really used, which the rates are based on too; it can be below the nbReflections
  // asked for.
  report.nbReflections = reflectionsUsed;
  report.dataType = dataType;
  report.bogoMRAPS = rates.bogoMRAPS;
  report.bogoMRAPSn = rates.bogoMRAPSn;
  report.bogoSPS = rates.bogoSPS;
  return report;
}

namespace {

// Both callers index the two vectors in parallel, so this check keeps them from reading past the
// end of the shorter one.
void CheckOneReferencePerReport(const std::vector<SpeedTestReport>& reports, const std::vector<float>& reference) {
  if (reports.size() != reference.size())
    throw MarvaneException("SpeedIndex(): " + std::to_string(reports.size()) + " speed-test reports for " +
                           std::to_string(reference.size()) + " reference values");
}

float Ratio(const SpeedTestReport& report, float reference) { return report.bogoMRAPSn / reference; }

const char* RadiationName(long type) {
  switch (type) {
    case 0: return "neutron";
    case 1: return "X-ray";
    case 2: return "electron";
    default: return nullptr;
  }
}

const char* DataTypeName(long type) {
  switch (type) {
    case 0: return "Single";
    case 1: return "Powder";
    default: return nullptr;
  }
}

void WriteRow(std::ostream& os, const SpeedTestReport& report, float ratio) {
  os << "  " << FormatString(report.spaceGroup, 8) << " " << FormatInt(static_cast<int>(report.nbAtom), 5) << " "
     << FormatInt(static_cast<int>(report.nbAtomType), 6) << "     ";
  // For an unknown type the name is null and nothing is written, not even padding, so the rest of
  // the row moves to the left.
  if (const char* name = RadiationName(report.radiationType)) os << FormatString(name, 7) << " ";
  if (const char* name = DataTypeName(report.dataType)) os << FormatString(name, 6) << " ";
  os << FormatInt(static_cast<int>(report.nbReflections), 5) << " " << FormatFloat(report.bogoSPS, 10, 4) << " "
     << FormatFloat(report.bogoMRAPS, 10, 4) << " " << FormatFloat(report.bogoMRAPSn, 10, 4) << " "
     << FormatFloat(100 * ratio, 8, 2) << "\n";
}

} // namespace

// A plain mean of ratios, so a run with high absolute rates weighs no more than a slow one: ratios
// 1 and 3 give 2.
float SpeedIndex(const std::vector<SpeedTestReport>& reports, const std::vector<float>& reference) {
  CheckOneReferencePerReport(reports, reference);
  float sum = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) sum += Ratio(reports[i], reference[i]);
  return sum / static_cast<float>(reference.size());
}

void WriteSpeedTestResults(std::ostream& os, const std::vector<SpeedTestReport>& reports,
                           const std::vector<float>& reference) {
  // Checked before the first output, so a mismatch throws without leaving half a table in the
  // stream.
  CheckOneReferencePerReport(reports, reference);
  const StreamFormatGuard keepFormat(os, false);  // the Format helpers leave fixed notation behind
  os << " Spacegroup NbAtoms NbAtType Radiation Type  NbRefl  BogoSPS     BogoMRAPS   BogoMRAPS(n)  relat\n";
  for (std::size_t i = 0; i < reports.size(); ++i) WriteRow(os, reports[i], Ratio(reports[i], reference[i]));
  os << "\nYour VESK/Marvane speed index is " << FormatFloat(100 * SpeedIndex(reports, reference), 8, 2)
     << "% (100% = Athlon 1.4GHz with Linux/gcc 3.3.1, november 2003)\n"
     << " End of Crystallographic Speeding !\n";
  os.flush();
}

void RunSpeedTests(float secondsPerRun) {
  std::cout << " Beginning Speed tests" << std::endl;
  // Collected first and printed together; if a run throws, no table appears.
  std::vector<SpeedTestReport> reports;
  for (const SpeedTestRun& run : kSpeedTestRuns)
    reports.push_back(SpeedTest(kSpeedTestAtomCount, kSpeedTestAtomTypeCount, run.spaceGroup, run.radiationType,
                                kSpeedTestReflectionCount, run.dataType, secondsPerRun));
  WriteSpeedTestResults(std::cout, reports, kSpeedTestReference);
}

} // namespace Marvane
