// The nine powder-data readers of PowderPattern.
//
// Every reader reads the whole file into local vectors first and commits them
// only when the file was read completely and its grid is sound, so a damaged,
// short or empty file leaves the pattern exactly as it was. Lines are read
// into strings of any length; numbers of the free formats are read with the
// stream's extraction, across line ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "refobj/MarvaneException.h"

namespace Marvane {

namespace {

// No powder diagram comes near this many points; a larger count is a damaged header.
constexpr long kMaxPointCount = 10000000;

std::string ToString(double value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t\r\f\v") == std::string::npos; }

class PowderFileReader {
public:
  // reader: "PowderPattern::ImportPowderPatternXdd()"; separator: " : " or ":".
  PowderFileReader(const std::string& reader, const std::string& separator, const std::string& fileName)
      : mReader(reader), mSeparator(separator), mFileName(fileName), mIn(fileName.c_str()) {
    if (!mIn) throw MarvaneException(mReader + mSeparator + "Error opening file for input:" + mFileName);
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw MarvaneException(mReader + mSeparator + what + ", in file:" + mFileName);
  }

  // Reads one line (without its end) into line; false at the end of the file.
  bool ReadLine(std::string& line) {
    if (!std::getline(mIn, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++mLineNumber;
    return true;
  }

  void SkipLines(int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
      if (!ReadLine(line)) Fail("the file ends within its " + std::to_string(count) + " header lines");
  }

  // The rest of the current line (nothing at the end of the file).
  void SkipRestOfLine() {
    std::string rest;
    ReadLine(rest);
  }

  float ReadNumber(const std::string& what) {
    float value = 0;
    if (!(mIn >> value)) Fail("cannot read " + what);
    if (!std::isfinite(value)) Fail(what + " is not a finite number");
    return value;
  }

  long ReadPointCount() {
    long count = 0;
    if (!(mIn >> count)) Fail("cannot read the number of points");
    if (count < 1 || count > kMaxPointCount) Fail("invalid number of points " + std::to_string(count));
    return count;
  }

  // count values in free format.
  ZynVector<float> ReadValues(long count, const std::string& what) {
    ZynVector<float> values(count);
    for (long i = 0; i < count; ++i) {
      if (!(mIn >> values(i))) {
        if (AtEnd()) Fail("the file ends after " + std::to_string(i) + " of " + std::to_string(count) + " " + what);
        Fail("cannot read " + what + " number " + std::to_string(i + 1) + " of " + std::to_string(count));
      }
      if (!std::isfinite(values(i))) Fail(what + " number " + std::to_string(i + 1) + " is not a finite number");
    }
    return values;
  }

  // True when only white space is left.
  bool AtEnd() {
    mIn.clear();
    mIn >> std::ws;
    return mIn.eof();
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
    if (!(step > 0)) Fail("the 2theta step " + ToString(step) + " is not positive");
  }

  // Points from first to last in steps of step, the count rounded to the nearest integer.
  long PointCount(float first, float step, float last) const {
    CheckStep(step);
    if (last < first) Fail("the last 2theta " + ToString(last) + " is below the first " + ToString(first));
    const double count = std::floor((double(last) - first) / step + 0.5) + 1;
    if (!(count <= kMaxPointCount)) Fail("the grid from " + ToString(first) + " to " + ToString(last) +
                                         " in steps of " + ToString(step) + " has too many points");
    return static_cast<long>(count);
  }
  long PointCount(const Grid& grid) const { return PointCount(grid.first, grid.step, grid.last); }

  std::istream& Stream() { return mIn; }
  long LineNumber() const { return mLineNumber; }

private:
  std::string mReader;
  std::string mSeparator;
  std::string mFileName;
  std::ifstream mIn;
  long mLineNumber = 0;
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
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

} // namespace

void PowderPattern::ImportPowderPatternFullprof(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternFullprof()", " : ", fileName);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  in.SkipRestOfLine();
  const ZynVector<float> obs = in.ReadValues(in.PointCount(grid), "intensities");
  CommitImport(grid.first, grid.step, obs, nullptr);
}

void PowderPattern::ImportPowderPatternPSI_DMC(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternPSI_DMC()", " : ", fileName);
  in.SkipLines(2);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  in.SkipRestOfLine();
  const long n = in.PointCount(grid);
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  const ZynVector<float> sigma = in.ReadValues(n, "sigmas");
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
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
  const ZynVector<float> sigma = in.ReadValues(n, "sigmas");
  CommitImport(first, step, obs, &sigma);
}

void PowderPattern::ImportPowderPatternXdd(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternXdd()", " : ", fileName);
  in.SkipLines(1);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  for (int i = 0; i < 3; ++i) in.ReadNumber("the header value " + std::to_string(i + 4));
  const ZynVector<float> obs = in.ReadValues(in.PointCount(grid), "intensities");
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
    if (!(in.Stream() >> word)) in.Fail("no SCANDATA line before the end of the file");
  } while (word != "SCANDATA");
  const ZynVector<float> obs = in.ReadValues(n, "intensities");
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
// until the end of the file.
Columns ReadColumns(PowderFileReader& in, int nbSkipLines, bool withSigma) {
  if (nbSkipLines < 0) in.Fail("invalid number of header lines " + std::to_string(nbSkipLines));
  in.SkipLines(nbSkipLines);
  const int width = withSigma ? 3 : 2;
  std::vector<float> tth, obs, sigma;
  float values[3] = {0, 0, 0};
  while (!in.AtEnd()) {
    for (int c = 0; c < width; ++c) {
      if (!(in.Stream() >> values[c]) || !std::isfinite(values[c])) {
        in.Fail("cannot read point " + std::to_string(tth.size() + 1) +
                (in.AtEnd() ? " (the file ends within it)" : " (not a number)"));
      }
    }
    if (tth.size() + 1 > static_cast<size_t>(kMaxPointCount)) in.Fail("too many points");
    tth.push_back(values[0]);
    obs.push_back(values[1]);
    if (withSigma) sigma.push_back(values[2]);
  }
  if (tth.size() < 2) in.Fail("fewer than two points (" + std::to_string(tth.size()) + ")");
  const float step = (tth.back() - tth.front()) / static_cast<float>(tth.size() - 1);
  in.CheckStep(step);
  return {tth.front(), step, std::move(obs), std::move(sigma)};
}
} // namespace

void PowderPattern::ImportPowderPattern2ThetaObsSigma(const std::string& fileName, int nbSkipLines) {
  PowderFileReader in("PowderPattern::ImportPowderPattern2ThetaObsSigma()", ":", fileName);
  const Columns columns = ReadColumns(in, nbSkipLines, true);
  const ZynVector<float> sigmas = ToZynVector(columns.sigma);
  CommitImport(columns.first, columns.step, ToZynVector(columns.obs), &sigmas);
}

void PowderPattern::ImportPowderPattern2ThetaObs(const std::string& fileName, int nbSkipLines) {
  PowderFileReader in("PowderPattern::ImportPowderPattern2ThetaObs()", ":", fileName);
  const Columns columns = ReadColumns(in, nbSkipLines, false);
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
  in.SkipRestOfLine();

  std::vector<float> obs, sigma;
  std::string line;
  for (;;) {
    if (!in.ReadLine(line)) in.Fail("the data end without a line starting with a negative number");
    if (IsBlankLine(line)) continue;
    const std::string where = "line " + std::to_string(in.LineNumber());
    char* end = nullptr;
    const float lead = std::strtof(line.c_str(), &end);
    if (end == line.c_str()) in.Fail("cannot read " + where);
    if (lead < 0) break;
    const size_t fields = line.size() / 8;
    for (size_t f = 0; f < fields; ++f) {
      const std::string field = line.substr(8 * f, 8);
      if (IsBlankLine(field)) continue;
      // A detector count in at most 2 characters, the intensity in at most 6, nothing else.
      float detectors = 0;
      float intensity = 0;
      int used = 0;
      if (std::sscanf(field.c_str(), "%2f%6f%n", &detectors, &intensity, &used) != 2 || !std::isfinite(intensity) ||
          !IsBlankLine(field.substr(static_cast<size_t>(used))))
        in.Fail("cannot read field " + std::to_string(f + 1) + " of " + where);
      if (!(detectors > 0)) in.Fail("field " + std::to_string(f + 1) + " of " + where + " counts no detector");
      if (obs.size() + 1 > static_cast<size_t>(kMaxPointCount)) in.Fail("too many points");
      obs.push_back(intensity);
      sigma.push_back(std::sqrt(std::fabs(intensity) / detectors));
    }
  }
  if (obs.empty()) in.Fail("no data point");
  const ZynVector<float> sigmas = ToZynVector(sigma);
  CommitImport(first, step, ToZynVector(obs), &sigmas);
}

void PowderPattern::ImportPowderPatternFullprof4(const std::string& fileName) {
  PowderFileReader in("PowderPattern::ImportPowderPatternFullprof4()", " : ", fileName);
  const PowderFileReader::Grid grid = in.ReadFirstStepLast();
  in.SkipRestOfLine();
  const long n = in.PointCount(grid);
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
        in.Fail("line " + std::to_string(in.LineNumber()) + " holds fewer than " + std::to_string(needed) +
                " fields of 8 characters");
      for (long f = 0; f < needed; ++f)
        if (!ParseFixedField(line.substr(8 * f, 8), (*target)(count + f)))
          in.Fail("cannot read field " + std::to_string(f + 1) + " of line " + std::to_string(in.LineNumber()));
    }
    count += needed;
  }
  CommitImport(grid.first, grid.step, obs, &sigma);
}

} // namespace Marvane
