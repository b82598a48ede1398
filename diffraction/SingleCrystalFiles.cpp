// Reflection files of single-crystal data ("h k l Iobs" and
// "h k l Iobs sigma" lines), the calculated-intensity file and the console
// reports of DiffractionDataSingleCrystal.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

namespace {
// Indices beyond this are surely a damaged file (and would not fit the
// integer copies of the reflection list).
constexpr float kMaxIndex = 100000;

// Words are cut at any run of whitespace, so column alignment does not matter and a carriage
// return at the end of a line disappears. A blank line gives an empty vector.
std::vector<std::string> SplitWords(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> words;
  std::string word;
  while (is >> word) words.push_back(word);
  return words;
}

// True for lines that hold no reflection.
bool IsBlankOrComment(const std::vector<std::string>& words) { return words.empty() || words[0][0] == '#'; }

// The observed values of one file, gathered before they are committed (and
// grown as lines are read, so a wrong count costs no memory).
struct ReflectionTable {
  // The five vectors run in parallel: entry i of each belongs to the same reflection, so they must
  // grow together.
  std::vector<float> h, k, l, iobs, sigma;
  static ZynVector<float> ToVector(const std::vector<float>& v) {
    ZynVector<float> out(static_cast<long>(v.size()));
    std::copy(v.begin(), v.end(), out.Data());
    return out;
  }
};

// A vector with n elements: v itself, or v padded (or cut) with zeros.
ZynVector<float> Column(const ZynVector<float>& v, long n) {
  // For example, 3 values asked for as 5 come back with two zeros at the end. The reports rely on
  // this to give every column as many rows as there are reflections.
  if (v.Size() == n) return v;
  ZynVector<float> padded(n);
  padded = 0.f;
  for (long i = 0; i < std::min(n, v.Size()); ++i) padded(i) = v(i);
  return padded;
}
} // namespace

// ---------------------------------------------------------------- readers

void DiffractionDataSingleCrystal::ImportHklIobs(const std::string& fileName, long n, int linesToSkip) {
  // The flag selects the four-column layout, in which sigma is derived from Iobs. The last
  // argument only prefixes error messages.
  ImportReflections(fileName, n, linesToSkip, false, "DiffractionDataSingleCrystal::ImportHklIobs()");
}

void DiffractionDataSingleCrystal::ImportHklIobsSigma(const std::string& fileName, long n, int linesToSkip) {
  ImportReflections(fileName, n, linesToSkip, true, "DiffractionDataSingleCrystal::ImportHklIobsSigma()");
}

// Reads exactly n reflections into a local table, derives the weights, and only then hands
// everything to ReplaceObservedData(). Keep that order: an error found while reading then leaves
// the reflections already held as they were.
void DiffractionDataSingleCrystal::ImportReflections(const std::string& fileName, long n, int linesToSkip,
                                                     bool withSigma, const std::string& operation) {
  std::cout << "inputing reflections from file : " << fileName << std::endl;
  std::ifstream in(fileName);
  if (!in) throw MarvaneException(operation + " : Error opening file for input:" + fileName);
  // At least one reflection is required, so the maxima taken for the weight floors below never see
  // an empty vector.
  if (n < 1)
    throw MarvaneException(operation + " : " + fileName + ": the number of reflections to import (" +
                           std::to_string(n) + ") must be at least 1.");
  // Always throws, so the code after a call to it does not run. When the file ends early, the line
  // reported is the last one that was read, or 0 if there was none.
  auto fail = [&](long line, const std::string& what) {
    throw MarvaneException(operation + " : " + fileName + ", line " + std::to_string(line) + ": " + what);
  };

  long lineNumber = 0;
  std::string line;
  // Header lines are dropped whatever they hold, but still counted, so that the line numbers in
  // errors match the file.
  for (int i = 0; i < linesToSkip; ++i) {
    if (!std::getline(in, line))
      fail(lineNumber, "the file ends within the " + std::to_string(linesToSkip) + " header lines to skip.");
    ++lineNumber;
  }
  std::cout << "Number of reflections to import : " << n << std::endl;

  const size_t columns = withSigma ? 5 : 4;
  const char* layout = withSigma ? "h k l Iobs sigma" : "h k l Iobs";
  ReflectionTable table;
  long count = 0;
  // Only reflections count towards n, not blank or comment lines. Whatever follows the nth
  // reflection is left unread.
  while (count < n) {
    if (!std::getline(in, line))
      fail(lineNumber, "the file ends after " + std::to_string(count) + " of the " + std::to_string(n) +
                           " reflections to import.");
    ++lineNumber;
    const std::vector<std::string> words = SplitWords(line);
    if (IsBlankOrComment(words)) continue;
    // The field count must match exactly, so a file with a sigma column is refused by the
    // four-column import instead of silently losing that column. A remark after the numbers is
    // refused too.
    if (words.size() != columns)
      fail(lineNumber, "expected " + std::to_string(columns) + " numbers (" + layout + "), found " +
                           std::to_string(words.size()) + " fields.");
    // The fifth value is set only when there is a sigma column, so it may be read only under
    // withSigma.
    float values[5];
    for (size_t c = 0; c < columns; ++c)
      if (!ParseFiniteNumber(words[c], values[c])) fail(lineNumber, "'" + words[c] + "' is not a number.");
    // Indices are read as floats, so "2.0" and "-3" pass while "1.5" fails. The limit itself,
    // 100000, is accepted.
    for (int c = 0; c < 3; ++c)
      if (values[c] != std::round(values[c]) || std::fabs(values[c]) > kMaxIndex)
        fail(lineNumber, "the Miller index '" + words[c] + "' is not a whole number of reasonable size.");
    // A sigma of zero is allowed; the weight floor below deals with it.
    if (withSigma && values[4] < 0) fail(lineNumber, "the sigma '" + words[4] + "' is negative.");
    // Values are stored only after the whole line has passed its checks, which keeps the five
    // vectors equal in length to count.
    table.h.push_back(values[0]);
    table.k.push_back(values[1]);
    table.l.push_back(values[2]);
    table.iobs.push_back(values[3]);
    // Without a sigma column the counting-statistics estimate is used: Iobs = 400 gives sigma =
    // 20. The absolute value keeps the root defined for negative intensities.
    table.sigma.push_back(withSigma ? values[4] : std::sqrt(std::fabs(values[3])));
    ++count;
  }
  std::cout << "Finished reading data>" << std::endl;
  in.close();

  const ZynVector<float> iobs = ReflectionTable::ToVector(table.iobs);
  const ZynVector<float> sigma = ReflectionTable::ToVector(table.sigma);
  // Weights 1 / sigma^2, with a floor on the smallest sigmas.
  ZynVector<float> weight(n);
  if (withSigma) {
    // With a largest sigma of 50 the floor is 0.05, so a sigma of 0.01 gets weight 400 instead of
    // 10000 and cannot dominate a fit. If all sigmas are zero the floor is zero and each weight
    // becomes 1.
    const float floor = 0.001f * sigma.Max();
    for (long i = 0; i < n; ++i) {
      const float s = sigma(i);
      const float w = floor > 0 ? (s >= floor ? 1 / (s * s) : 1 / (floor * floor)) : 1.f;
      // The square of a tiny sigma can underflow to zero and make the quotient infinite; the cap
      // keeps the weight finite.
      weight(i) = std::min(w, FLT_MAX);
    }
  } else {
    // Since sigma^2 is |Iobs| here, the weight is 1 / |Iobs|. The floor is a millionth of the
    // strongest intensity: with a maximum of 1e6, a reflection of intensity 0 gets weight 1. If
    // all are zero the floor is 1.
    const float largest = LargestAbsValue(iobs);
    const float floor = largest > 0 ? 1e-6f * largest : 1.f;
    for (long i = 0; i < n; ++i) weight(i) = std::min(1 / std::max(std::fabs(iobs(i)), floor), FLT_MAX);
  }

  // This check belongs before the replacement, while the old data are still in place.
  CheckCanComputeAngles(withSigma ? "ImportHklIobsSigma()" : "ImportHklIobs()");
  // All six columns are passed in file order, before the sort, so that they still match row by
  // row.
  ReplaceObservedData(ReflectionTable::ToVector(table.h), ReflectionTable::ToVector(table.k),
                      ReflectionTable::ToVector(table.l), iobs, sigma, weight);
  SortReflections(-1);
  const char* message = withSigma ? "Imported HKLIobsSigma, with %d reflections" : "Imported HKLIobs, with %d reflections";
  char text[128];
  std::snprintf(text, sizeof text, message, static_cast<int>(mReflectionCount));
  InformUser(text);
  std::cout << "Finished storing data..." << std::endl;
}

// ---------------------------------------------------------------- writer

void DiffractionDataSingleCrystal::WriteHklIobsIcalcFile(const std::string& fileName) const {
  const std::string operation = "DiffractionDataSingleCrystal::WriteHklIobsIcalcFile()";
  CheckObservedData("WriteHklIobsIcalcFile()");
  // Everything is computed before the file is touched.
  const long n = mReflectionCount;
  // With no reflections these stay empty and none of the calculations is requested.
  ZynVector<float> icalc, thetaDegrees, sinThetaOverLambda, re, im;
  if (n > 0) {
    icalc = GetIcalc();
    thetaDegrees = GetBraggAngles();
    thetaDegrees *= kRadToDeg;
    sinThetaOverLambda = GetSinThetaOverLambda();
    re = GetFhklReal();
    im = GetFhklImag();
  }
  // Opening truncates an existing file, which is why a calculation that throws must do so before
  // this point.
  std::ofstream out(fileName);
  if (!out) throw MarvaneException(operation + " : Error opening file for output:" + fileName);
  if (mHasObservedData) {
    out << "#    H        K        L      Iobs   Icalc    theta"
        << " sin(theta)/lambda  Re(F)   Im(F)" << std::endl;
    out << FormatVertVectorHKLFloats<float>(mH, mK, mL, Column(mObservedIntensity, n), icalc, thetaDegrees,
                                            sinThetaOverLambda, re, im, 12, 4);
  } else {
    out << "#    H        K        L      Icalc    theta  sin(theta)/lambda"
        << "  Re(F)   Im(F)" << std::endl;
    out << FormatVertVectorHKLFloats<float>(mH, mK, mL, icalc, thetaDegrees, sinThetaOverLambda, re, im, 12, 4);
  }
  out.close();
  // Closing flushes the buffer, so a full disk may show only now. The stream keeps its failed
  // state, so this one test also covers the earlier writes.
  if (out.fail()) throw MarvaneException(operation + " : Error writing file:" + fileName);
}

// ---------------------------------------------------------------- reports

void DiffractionDataSingleCrystal::PrintObs() const {
  if (mReflectionCount > 0) CalcSinThetaLambda();
  const long n = mReflectionCount;
  ConsoleText out;
  out << "DiffractionData : " << GetName() << '\n';
  out << "Number of observed reflections : " << n << '\n';
  out << "       H        K        L     Iobs        Sigma       sin(theta)/lambda)" << '\n';
  // These are the stored lengths, printed before Column() pads anything, so a vector that does not
  // match the reflection count can be spotted.
  const ZynVector<float>* sizes[] = {&mH, &mK, &mL, &mObservedIntensity, &mSigma, &mSinThetaLambda};
  for (const ZynVector<float>* v : sizes) out << v->Size() << '\n';
  out << FormatVertVectorHKLFloats<float>(mH, mK, mL, Column(mObservedIntensity, n), Column(mSigma, n),
                                                Column(mSinThetaLambda, n), 12, 4);
}

void DiffractionDataSingleCrystal::PrintObsCalc() const {
  // The columns below are read straight from the members, so the calculation has to run first.
  CalcIcalc();
  const long n = mReflectionCount;
  // The conversion to degrees is done on a local vector, because mTheta itself holds radians.
  ZynVector<float> thetaDegrees = Column(mTheta, n);
  thetaDegrees *= kRadToDeg;
  ConsoleText out;
  out << "DiffractionData : " << GetName() << '\n';
  out << " Scale Factor : " << mScaleFactor << '\n';
  out << "Number of observed reflections : " << n << '\n';
  out << "       H        K        L     Iobs        Sigma       Icalc  "
      << "      multiplicity     Theta      SiThSL       Re(F)     Im(F)    Weight" << '\n';
  // Column() takes float vectors, so the multiplicities are converted first.
  const ZynVector<float> multiplicity(mMultiplicity);
  // A vector that has not been filled prints as a column of zeros.
  out << FormatVertVectorHKLFloats<float>(mH, mK, mL, Column(mObservedIntensity, n), Column(mSigma, n),
                                                Column(mCalculatedIntensity, n), Column(multiplicity, n), thetaDegrees,
                                                Column(mSinThetaLambda, n), Column(mStructureFactorReal, n),
                                                Column(mStructureFactorImag, n), Column(mWeight, n), 12, 4);
}

} // namespace Marvane
