// The nine powder-data readers of PowderPattern.
//
// Every reader reads the whole file into local vectors first and commits them
// only when the file was read completely and its grid is sound, so a damaged,
// short or empty file leaves the pattern exactly as it was. A file is refused
// when it holds fewer or more values than its header announces (anything but
// blank padding after the data), when a count is not a whole number, when its
// 2theta grid leaves 0-180 degrees, or when the 2theta values of a column file
// are not equally spaced; the message names the file and the line (for a
// column file, the first line that is not one point, when there is one).
//
// Lines are read into strings of any length; numbers of the free formats are
// read as blank-separated words across line ends, each word one number.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

namespace {

// No powder diagram comes near this many points; a larger count is a damaged header.
constexpr long kMaxPointCount = 10000000;
// A grid must lie within 0-180 degrees of 2theta, give or take this part of a step.
constexpr double kGridSlackInSteps = 1e-3;
// 2theta values of a column file may stray this part of a step from equal
// spacing, beyond the rounding of the decimals they are written with.
constexpr double kSpacingToleranceInSteps = 1e-3;
constexpr const char* kBlanks = " \t\r\f\v";


// A word as the messages quote it (a damaged file may hold very long ones).
std::string Quoted(const std::string& word) {
  const size_t shown = 40;
  return "'" + (word.size() > shown ? word.substr(0, shown) + "..." : word) + "'";
}

// The unit of the last decimal written in a number ("10.02" -> 0.01,
// "1.5e1" -> 1, "10" -> 1).
double UnitOfLastDecimal(const std::string& word) {
  const size_t exponentAt = word.find_first_of("eE");
  const std::string mantissa = word.substr(0, exponentAt);
  const size_t point = mantissa.find('.');
  const long decimals = point == std::string::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
  long exponent = 0;
  if (exponentAt != std::string::npos) ParseWholeNumber(word.substr(exponentAt + 1), exponent);
  return std::pow(10.0, double(exponent - decimals));
}

class PowderFileReader {
public:
  // reader: "PowderPattern::ImportPowderPatternXdd()"; separator: " : " or ":".
  PowderFileReader(const std::string& reader, const std::string& separator, const std::string& fileName)
      : mReader(reader), mSeparator(separator), mFileName(fileName), mIn(fileName.c_str()) {
    if (!mIn) throw MarvaneException(mReader + mSeparator + "Error opening file for input:" + mFileName);
  }

  // Refuses the file, naming the line last read.
  [[noreturn]] void Fail(const std::string& what) const { FailAt(mLineNumber, what); }
  // Refuses the file, naming line. After ExpectOnePointPerLine, the first
  // line up to there that is not one point is named instead, when there is
  // one: that is the cause.
  [[noreturn]] void FailAt(long line, const std::string& what) const {
    if (mStrayLine > 0 && mStrayLine <= line) Refuse(mStrayLine, mStrayProblem);
    if (mPointWidth > 0 && line == mLineNumber) {
      const std::string problem = NotAPoint(mLine);
      if (!problem.empty()) Refuse(line, problem);
    }
    Refuse(line, what);
  }

  // A column file is read in free format, so a line that is not one point (a
  // wavelength or a title above the data, a missing sigma) shows only where
  // the shifted numbers stop making sense, often at the end of the file.
  // From here on the reader notes the first line that is neither blank nor
  // exactly width numbers, which later failures name. columns names them:
  // "2theta and intensity".
  void ExpectOnePointPerLine(int width, const std::string& columns) {
    mPointWidth = width;
    mPointColumns = std::to_string(width) + " expected (" + columns + "): ";
    mWordsOnLine = 0;
  }

  // The next whole line (without its end); what was left of the current
  // line is dropped. False at the end of the file.
  bool ReadLine(std::string& line) {
    if (!NextLine()) return false;
    line = mLine;
    mPosition = mLine.size();
    return true;
  }

  void SkipLines(int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
      if (!ReadLine(line)) Fail("the file ends within its header of " + std::to_string(count) + " lines");
  }

  void SkipRestOfLine() { mPosition = mLine.size(); }

  // The next blank-separated word, across line ends; false at the end of the file.
  bool NextWord(std::string& word) {
    while (!WordFrom(mLine, mPosition, word))
      if (!NextLine()) return false;
    ++mWordsOnLine;
    return true;
  }

  float ReadNumber(const std::string& what) {
    std::string word;
    if (!NextWord(word)) Fail("the file ends before " + what);
    float value = 0;
    if (!ParseFiniteNumber(word, value)) Fail(what + " " + Quoted(word) + " is not a finite number");
    return value;
  }

  long ReadPointCount() {
    std::string word;
    if (!NextWord(word)) Fail("the file ends before the number of points");
    long count = 0;
    if (!ParseWholeNumber(word, count)) Fail("the number of points " + Quoted(word) + " is not a whole number");
    if (count < 1 || count > kMaxPointCount) Fail("invalid number of points " + std::to_string(count));
    return count;
  }

  // count values in free format.
  ZynVector<float> ReadValues(long count, const std::string& what) {
    ZynVector<float> values(count);
    std::string word;
    for (long i = 0; i < count; ++i) {
      if (!NextWord(word))
        Fail("the file ends after " + std::to_string(i) + " of " + std::to_string(count) + " " + what);
      if (!ParseFiniteNumber(word, values(i)))
        Fail("value " + std::to_string(i + 1) + " of the " + what + " " + Quoted(word) + " is not a finite number");
    }
    return values;
  }

  // Nothing but blanks may follow the data of a header that announced their count.
  void ExpectNothingMore(long count, const std::string& what) {
    std::string word;
    if (NextWord(word))
      Fail("more values than the " + std::to_string(count) + " " + what + " the header announces (" + Quoted(word) +
           ")");
  }

  // The 2theta grid of a header given as "first step last".
  struct Grid {
    float first;
    float step;
    float last;
  };
  Grid ReadFirstStepLast() {
    Grid grid;
    grid.first = ReadNumber("the first 2theta");
    grid.step = ReadNumber("the 2theta step");
    grid.last = ReadNumber("the last 2theta");
    return grid;
  }

  void CheckStep(float step) const {
    if (!(step > 0)) Fail("the 2theta step " + DefaultFormat(step) + " is not positive");
  }

  // Points from first to last in steps of step, the count rounded to the
  // nearest integer; the grid must lie within 0-180 degrees.
  long PointCount(float first, float step, float last) const {
    CheckStep(step);
    if (last < first) Fail("the last 2theta " + DefaultFormat(last) + " is below the first " + DefaultFormat(first));
    const double count = std::floor((double(last) - first) / step + 0.5) + 1;
    if (!(count <= kMaxPointCount)) Fail("the grid from " + DefaultFormat(first) + " to " + DefaultFormat(last) +
                                         " in steps of " + DefaultFormat(step) + " has too many points");
    CheckGrid(first, step, static_cast<long>(count));
    return static_cast<long>(count);
  }
  long PointCount(const Grid& grid) const { return PointCount(grid.first, grid.step, grid.last); }

  // count points from first in steps of step (degrees) within 0-180 degrees.
  void CheckGrid(double first, double step, long count) const {
    const double last = first + double(count - 1) * step;
    const double slack = kGridSlackInSteps * step;
    if (first < -slack || last > 180 + slack)
      Fail("the 2theta grid from " + DefaultFormat(first) + " to " + DefaultFormat(last) +
           " degrees leaves the range 0-180 degrees");
  }

  long LineNumber() const { return mLineNumber; }

private:
  // The word of line that starts at or after position, which moves past it;
  // false when only blanks are left.
  static bool WordFrom(const std::string& line, size_t& position, std::string& word) {
    const size_t start = line.find_first_not_of(kBlanks, position);
    if (start == std::string::npos) return false;
    const size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
    word.assign(line, start, end - start);
    position = end;
    return true;
  }

  // What keeps line from being one point of a column file ("1 value, 3
  // expected (2theta, intensity and sigma): '1.54056'"); "" when it is one
  // or blank.
  std::string NotAPoint(const std::string& line) const {
    std::string found;
    int count = 0;
    std::string word;
    for (size_t at = 0; found.empty() && WordFrom(line, at, word); ++count) {
      float value = 0;
      if (!ParseFiniteNumber(word, value)) found = Quoted(word) + " is not a finite number";
    }
    if (found.empty() && (count == 0 || count == mPointWidth)) return std::string();
    if (found.empty()) found = std::to_string(count) + (count == 1 ? " value" : " values");
    const size_t first = line.find_first_not_of(kBlanks);
    return found + ", " + mPointColumns + Quoted(line.substr(first, line.find_last_not_of(kBlanks) - first + 1));
  }

  [[noreturn]] void Refuse(long line, const std::string& what) const {
    const std::string where = line > 0 ? ", line " + std::to_string(line) : " (an empty file)";
    throw MarvaneException(mReader + mSeparator + what + ", in file:" + mFileName + where);
  }

  // Leaving a line of a column file: the caller has taken each of its words
  // as a number, so its count alone says whether it is one point.
  void NoteLineIfNotAPoint() {
    if (mPointWidth == 0 || mStrayLine > 0 || mWordsOnLine == 0 || mWordsOnLine == mPointWidth) return;
    mStrayProblem = NotAPoint(mLine);
    if (!mStrayProblem.empty()) mStrayLine = mLineNumber;
  }

  bool NextLine() {
    NoteLineIfNotAPoint();
    mWordsOnLine = 0;
    if (!std::getline(mIn, mLine)) {
      mLine.clear();
      mPosition = 0;
      return false;
    }
    if (!mLine.empty() && mLine.back() == '\r') mLine.pop_back();
    mPosition = 0;
    ++mLineNumber;
    return true;
  }

  std::string mReader;
  std::string mSeparator;
  std::string mFileName;
  std::ifstream mIn;
  std::string mLine;      // the current line
  size_t mPosition = 0;   // where its unread part starts
  long mLineNumber = 0;   // its number, from 1
  // Column files (ExpectOnePointPerLine): the numbers of one point, the words
  // taken from the current line, and the first line that is not a point.
  int mPointWidth = 0;
  std::string mPointColumns;
  int mWordsOnLine = 0;
  long mStrayLine = 0;
  std::string mStrayProblem;
};

// One 8-character field of the fixed-column format: leading blanks are
// skipped, every other blank counts as the digit 0 (fields are right-justified).
bool ParseFixedField(const std::string& field, float& value) {
  std::string text = field;
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) {
    value = 0;
    return true;
  }
  text.erase(0, start);
  for (char& ch : text)
    if (ch == ' ') ch = '0';
  return ParseFiniteNumber(text, value);
}

} // namespace

void PowderPattern::ImportPowderPatternFullprof(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternFullprof()", " : ", fileName);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  const long n = in.PointCount(grid);
  in.SkipRestOfLine();
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  in.ExpectNothingMore(n, "intensities");
  CommitImport(grid.first, grid.step, obs, nullptr);
}

void PowderPattern::ImportPowderPatternPSI_DMC(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternPSI_DMC()", " : ", fileName);
  in.SkipLines(2);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  const long n = in.PointCount(grid);
  in.SkipRestOfLine();
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  const ZynVector<float> sigma = in.ReadValues(n, "sigmas");
  in.ExpectNothingMore(n, "intensities and sigmas");
  CommitImport(grid.first, grid.step, obs, &sigma);
}

void PowderPattern::ImportPowderPatternILL_D1AD2B(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternILL_D1AD2B()", " : ", fileName);
  in.SkipLines(3);
  const long n = in.ReadPointCount();
  in.SkipRestOfLine();
  const float first = in.ReadNumber("the first 2theta");
  const float step = in.ReadNumber("the 2theta step");
  in.CheckStep(step);
  in.CheckGrid(first, step, n);
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  const ZynVector<float> sigma = in.ReadValues(n, "sigmas");
  in.ExpectNothingMore(n, "intensities and sigmas");
  CommitImport(first, step, obs, &sigma);
}

void PowderPattern::ImportPowderPatternXdd(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternXdd()", " : ", fileName);
  in.SkipLines(1);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  for (int i = 0; i < 3; ++i) in.ReadNumber("the header value " + std::to_string(i + 4));
  const long n = in.PointCount(grid);
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  in.ExpectNothingMore(n, "intensities");
  CommitImport(grid.first, grid.step, obs, nullptr);
}

void PowderPattern::ImportPowderPatternSietronicsCPI(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternSietronicsCPI()", " : ", fileName);
  in.SkipLines(1);
  const float first = in.ReadNumber("the first 2theta");
  const float last = in.ReadNumber("the last 2theta");
  const float step = in.ReadNumber("the 2theta step");
  const long n = in.PointCount(first, step, last);
  std::string word;
  do {
    if (!in.NextWord(word)) in.Fail("no SCANDATA line before the end of the file");
  } while (word != "SCANDATA");
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  in.ExpectNothingMore(n, "intensities");
  CommitImport(first, step, obs, nullptr);
}

namespace {
// What a column file holds: its grid, taken from the first and last 2theta
// and the point count, and the intensities and (when read) sigmas.
struct Columns {
  float first;
  float step;
  std::vector<float> obs;
  std::vector<float> sigma;
};

// Points of a column file: 2theta, intensity and (withSigma) sigma per record
// until the end of the file. The grid has one step, so the 2theta values must
// be equally spaced, within the rounding of the decimals the file writes them
// with: each step must match the mean step and each value must lie on the
// spacing from the first to the last. A missing line, a repeated one or two
// scans joined end to end are refused.
Columns ReadColumns(PowderFileReader& in, int linesToSkip, bool withSigma) {
  if (linesToSkip < 0) in.Fail("invalid number of header lines " + std::to_string(linesToSkip));
  in.SkipLines(linesToSkip);
  const int width = withSigma ? 3 : 2;
  in.ExpectOnePointPerLine(width, withSigma ? "2theta, intensity and sigma" : "2theta and intensity");
  std::vector<float> twoTheta, obs, sigma;
  std::vector<long> lineOf;  // where each point was read
  double finestUnit = 1;     // of the decimals of the 2theta values
  std::string word;
  float values[3] = {0, 0, 0};
  while (in.NextWord(word)) {
    for (int c = 0; c < width; ++c) {
      if (c > 0 && !in.NextWord(word))
        in.Fail("the file ends within point " + std::to_string(twoTheta.size() + 1));
      if (c == 0) finestUnit = std::min(finestUnit, UnitOfLastDecimal(word));
      if (!ParseFiniteNumber(word, values[c]))
        in.Fail("point " + std::to_string(twoTheta.size() + 1) + ": " + Quoted(word) + " is not a finite number");
    }
    if (!(values[0] >= 0 && values[0] <= 180))
      in.Fail("the 2theta " + DefaultFormat(values[0]) + " lies outside 0-180 degrees");
    if (twoTheta.size() + 1 > static_cast<size_t>(kMaxPointCount)) in.Fail("too many points");
    twoTheta.push_back(values[0]);
    obs.push_back(values[1]);
    if (withSigma) sigma.push_back(values[2]);
    lineOf.push_back(in.LineNumber());
  }
  if (twoTheta.size() < 2) in.Fail("fewer than two points (" + std::to_string(twoTheta.size()) + ")");
  const size_t n = twoTheta.size();
  const double first = twoTheta.front();
  const double step = (double(twoTheta.back()) - first) / double(n - 1);
  in.CheckStep(static_cast<float>(step));
  // A written value lies within half a unit of its last decimal of the true
  // one: a step within two of those of the mean, a value within two of the
  // line through the (rounded) first and last.
  const double rounding = 0.5 * finestUnit;
  const double allowed = kSpacingToleranceInSteps * step + 2 * rounding + 1e-6 * twoTheta.back();
  for (size_t i = 1; i < n; ++i) {
    const double stepHere = double(twoTheta[i]) - twoTheta[i - 1];
    if (std::fabs(stepHere - step) > allowed + rounding)
      in.FailAt(lineOf[i], "the 2theta step " + DefaultFormat(stepHere) + " from " + DefaultFormat(twoTheta[i - 1]) +
                               " to " + DefaultFormat(twoTheta[i]) + " is not the mean step " + DefaultFormat(step) +
                               " of the file (a missing line, or scans joined?)");
    const double expected = first + double(i) * step;
    if (std::fabs(twoTheta[i] - expected) > allowed)
      in.FailAt(lineOf[i], "the 2theta " + DefaultFormat(twoTheta[i]) + " lies " +
                               DefaultFormat((twoTheta[i] - expected) / step) + " steps off the equal spacing from " +
                               DefaultFormat(first) + " to " + DefaultFormat(twoTheta.back()));
  }
  return {twoTheta.front(), static_cast<float>(step), std::move(obs), std::move(sigma)};
}
} // namespace

void PowderPattern::ImportPowderPattern2ThetaObsSigma(const std::string& fileName, int linesToSkip) {
  PowderFileReader in("PowderPattern::ImportPowderPattern2ThetaObsSigma()", ":", fileName);
  const Columns columns = ReadColumns(in, linesToSkip, true);
  const ZynVector<float> sigmas = ToZynVector(columns.sigma);
  CommitImport(columns.first, columns.step, ToZynVector(columns.obs), &sigmas);
}

void PowderPattern::ImportPowderPattern2ThetaObs(const std::string& fileName, int linesToSkip) {
  PowderFileReader in("PowderPattern::ImportPowderPattern2ThetaObs()", ":", fileName);
  const Columns columns = ReadColumns(in, linesToSkip, false);
  CommitImport(columns.first, columns.step, ToZynVector(columns.obs), nullptr);
}

void PowderPattern::ImportPowderPatternMultiDetectorLLBG42(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternMultiDetectorLLBG42()", " : ", fileName);
  in.SkipLines(1);
  float header[11];
  for (int i = 0; i < 11; ++i) header[i] = in.ReadNumber("header number " + std::to_string(i + 1));
  const float step = header[2];
  const float first = header[6];
  in.CheckStep(step);
  in.CheckGrid(first, step, 1);
  in.SkipRestOfLine();

  // Fields of 8 characters: a detector count in at most 2, the intensity in
  // at most 6. Blank fields and fields of no detector and no intensity pad
  // the last line; anywhere else they would shift every later point.
  std::vector<float> obs, sigma;
  std::string line;
  long padding = 0;
  std::string paddingAt;
  for (;;) {
    if (!in.ReadLine(line)) in.Fail("the data end without a line starting with a negative number");
    if (IsBlank(line)) continue;
    // The line's first word, a number: negative ends the data.
    std::istringstream words(line);
    std::string leadWord;
    words >> leadWord;
    float lead = 0;
    if (!ParseFiniteNumber(leadWord, lead)) in.Fail("the line does not start with a number");
    if (lead < 0) break;
    const size_t fields = line.size() / 8;
    if (!IsBlank(line.substr(8 * fields)))
      in.Fail("the line ends with " + std::to_string(line.size() - 8 * fields) +
              " characters, less than a field of 8");
    for (size_t f = 0; f < fields; ++f) {
      const std::string field = line.substr(8 * f, 8);
      const std::string which = "field " + std::to_string(f + 1);
      float detectors = 0;
      float intensity = 0;
      if (!IsBlank(field)) {
        int used = 0;
        if (std::sscanf(field.c_str(), "%2f%6f%n", &detectors, &intensity, &used) != 2 ||
            !std::isfinite(intensity) || !IsBlank(field.substr(static_cast<size_t>(used))))
          in.Fail("cannot read " + which);
        if (detectors != std::floor(detectors) || detectors < 0)
          in.Fail(which + ": the detector count " + DefaultFormat(detectors) + " is not a whole number");
        if (detectors == 0 && intensity != 0) in.Fail(which + " counts no detector");
      }
      if (detectors == 0) {
        if (padding++ == 0) paddingAt = which + " of line " + std::to_string(in.LineNumber());
        continue;
      }
      if (padding > 0) in.Fail(which + " follows the empty " + paddingAt + ": a point would be missing");
      if (obs.size() + 1 > static_cast<size_t>(kMaxPointCount)) in.Fail("too many points");
      obs.push_back(intensity);
      sigma.push_back(std::sqrt(std::fabs(intensity) / detectors));
    }
  }
  if (obs.empty()) in.Fail("no data point");
  in.CheckGrid(first, step, static_cast<long>(obs.size()));
  const ZynVector<float> sigmas = ToZynVector(sigma);
  CommitImport(first, step, ToZynVector(obs), &sigmas);
}

void PowderPattern::ImportPowderPatternFullprof4(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternFullprof4()", " : ", fileName);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  const long n = in.PointCount(grid);
  in.SkipRestOfLine();
  ZynVector<float> obs(n), sigma(n);
  std::string line;
  long count = 0;
  while (count < n) {
    const long needed = std::min(10L, n - count);
    for (ZynVector<float>* target : {&obs, &sigma}) {
      const char* what = target == &obs ? "intensities" : "sigmas";
      if (!in.ReadLine(line))
        in.Fail("the file ends after " + std::to_string(count) + " of " + std::to_string(n) + " " + what);
      if (static_cast<long>(line.size()) < 8 * needed)
        in.Fail("the line holds fewer than " + std::to_string(needed) + " fields of 8 characters");
      for (long f = 0; f < needed; ++f)
        if (!ParseFixedField(line.substr(8 * f, 8), (*target)(count + f)))
          in.Fail("cannot read field " + std::to_string(f + 1));
      // What follows the last value needed may only pad the line: blank or zero fields.
      for (size_t f = static_cast<size_t>(needed); 8 * f < line.size(); ++f) {
        float value = 0;
        if (!ParseFixedField(line.substr(8 * f, 8), value) || value != 0)
          in.Fail("the line holds more values than the " + std::to_string(n) + " points the header announces");
      }
    }
    count += needed;
  }
  in.ExpectNothingMore(n, "points");
  CommitImport(grid.first, grid.step, obs, &sigma);
}

} // namespace Marvane
