// Reader of the reference structure-factor tables in tests/data/sf, written by
// tools/make_sf_reference.py from cctbx's direct summation (the generator's
// header documents the format and the formula). Only parses text: it needs
// nothing of the library, so the structure-factor tests can build their own
// crystal from what it returns.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace MarvaneTest {

struct SfReferenceAtom {
  std::string mLabel;
  std::string mElement;  // "Fe", "H", ...
  double mX = 0, mY = 0, mZ = 0;  // fractional
  double mOccupancy = 1;
  double mBiso = 0;  // Angstrom^2
};

// f' and f'' used for one element with X-rays (0 and 0 without anomalous scattering).
struct SfReferenceResonant {
  std::string mElement;
  double mFPrime = 0;
  double mFSecond = 0;
};

// The scattering length used for one element with neutrons (fm).
struct SfReferenceNeutronLength {
  std::string mElement;
  double mLength = 0;
};

// One operation x -> R x + t of the group, as the fixture writes it ("-x+1/2,y,z+1/4").
struct SfReferenceOperation {
  std::string mText;
  double mRotation[9] = {};  // row-major
  double mTranslation[3] = {};
};

struct SfReferenceReflection {
  int mH = 0, mK = 0, mL = 0;
  double mSinThetaOverLambda = 0;  // 1/Angstrom
  double mReal = 0, mImag = 0;     // F(h)
  double mF2 = 0;                  // |F(h)|^2
  double mF2Minus = 0;             // |F(-h)|^2
};

struct SfReference {
  std::string mPath;
  std::string mName;
  std::string mSpaceGroup;  // Hermann-Mauguin symbol with setting, for SpaceGroup::SetSymbol
  std::string mHall;        // as cctbx writes it; informative
  int mNumber = 0;
  bool mCentrosymmetric = false;
  double mCell[6] = {};  // a, b, c (Angstrom), alpha, beta, gamma (degrees)
  bool mNeutron = false;
  double mWavelength = 0;  // Angstrom
  bool mAnomalous = false;
  double mMaxSinThetaOverLambda = 0;
  std::vector<SfReferenceOperation> mOperations;  // every operation of the group, identity first
  std::vector<SfReferenceResonant> mResonant;
  std::vector<SfReferenceNeutronLength> mNeutronLengths;
  std::vector<SfReferenceAtom> mAtoms;
  std::vector<SfReferenceReflection> mReflections;

  // The largest |F(h)| of the table.
  double MaxAbsF() const {
    double m = 0;
    for (const auto& r : mReflections) m = std::max(m, std::sqrt(std::max(r.mF2, r.mF2Minus)));
    return m;
  }
  // The resonant terms of element, or null.
  const SfReferenceResonant* FindResonant(const std::string& element) const {
    for (const auto& r : mResonant)
      if (r.mElement == element) return &r;
    return nullptr;
  }
  // The neutron length of element, or null.
  const SfReferenceNeutronLength* FindNeutronLength(const std::string& element) const {
    for (const auto& n : mNeutronLengths)
      if (n.mElement == element) return &n;
    return nullptr;
  }
};

namespace SfReferenceDetail {

[[noreturn]] inline void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

// Reads one value of type T from the stream or fails.
template <class T>
T Next(std::istringstream& in, const std::string& where, const char* what) {
  T value{};
  if (!(in >> value)) Fail(where, std::string("expected ") + what);
  return value;
}

inline void ExpectEnd(std::istringstream& in, const std::string& where) {
  std::string rest;
  if (in >> rest) Fail(where, "unexpected \"" + rest + "\"");
}

// A fraction "1/2", "3/4" or an integer "1".
inline double ParseFraction(const std::string& text, const std::string& where) {
  const size_t slash = text.find('/');
  try {
    size_t used = 0;
    if (slash == std::string::npos) {
      const double v = std::stoi(text, &used);
      if (used != text.size()) Fail(where, "bad number \"" + text + "\"");
      return v;
    }
    const int num = std::stoi(text.substr(0, slash), &used);
    if (used != slash) Fail(where, "bad fraction \"" + text + "\"");
    const int den = std::stoi(text.substr(slash + 1), &used);
    if (used != text.size() - slash - 1 || den == 0) Fail(where, "bad fraction \"" + text + "\"");
    return double(num) / den;
  } catch (const std::logic_error&) {
    Fail(where, "bad number \"" + text + "\"");
  }
}

} // namespace SfReferenceDetail

// Parses "x-y,-x+1/2,z+1/6": terms [sign][number]letter or [sign]number per row.
inline SfReferenceOperation ParseSfReferenceOperation(const std::string& text, const std::string& where) {
  using SfReferenceDetail::Fail;
  SfReferenceOperation op;
  op.mText = text;
  int row = 0;
  size_t i = 0;
  bool empty = true;
  while (i <= text.size()) {
    if (i == text.size() || text[i] == ',') {
      if (empty) Fail(where, "bad operation \"" + text + "\"");
      if (i == text.size()) break;
      if (++row > 2) Fail(where, "bad operation \"" + text + "\"");
      empty = true;
      ++i;
      continue;
    }
    double sign = 1;
    if (text[i] == '+' || text[i] == '-') sign = text[i++] == '-' ? -1 : 1;
    size_t start = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '/')) ++i;
    const std::string digits = text.substr(start, i - start);
    const double factor = digits.empty() ? 1 : SfReferenceDetail::ParseFraction(digits, where);
    if (i < text.size() && (text[i] == 'x' || text[i] == 'y' || text[i] == 'z')) {
      op.mRotation[row * 3 + (text[i] - 'x')] += sign * factor;
      ++i;
    } else if (!digits.empty()) {
      op.mTranslation[row] += sign * factor;
    } else {
      Fail(where, "bad operation \"" + text + "\"");
    }
    empty = false;
  }
  if (row != 2) Fail(where, "bad operation \"" + text + "\"");
  return op;
}

// Reads one fixture; throws std::runtime_error naming the file and line for
// anything it cannot read, a missing keyword or a reflection count that does
// not match the "reflections" line.
inline SfReference LoadSfReference(const std::string& path) {
  using SfReferenceDetail::Fail;
  using SfReferenceDetail::Next;
  std::ifstream file(path);
  if (!file) Fail(path, "cannot open the file");
  SfReference ref;
  ref.mPath = path;
  long declaredReflections = -1;
  std::vector<std::string> seen;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    const char c = line[first];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
      if (declaredReflections < 0) Fail(where, "reflection before the \"reflections\" line");
      SfReferenceReflection r;
      r.mH = Next<int>(in, where, "h");
      r.mK = Next<int>(in, where, "k");
      r.mL = Next<int>(in, where, "l");
      r.mSinThetaOverLambda = Next<double>(in, where, "sin(theta)/lambda");
      r.mReal = Next<double>(in, where, "Re F");
      r.mImag = Next<double>(in, where, "Im F");
      r.mF2 = Next<double>(in, where, "|F(h)|^2");
      r.mF2Minus = Next<double>(in, where, "|F(-h)|^2");
      SfReferenceDetail::ExpectEnd(in, where);
      ref.mReflections.push_back(r);
      continue;
    }
    const std::string key = Next<std::string>(in, where, "a keyword");
    const bool repeatable = key == "symop" || key == "resonant" || key == "neutronlength" || key == "atom";
    if (!repeatable) {
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) Fail(where, "second \"" + key + "\" line");
      seen.push_back(key);
    }
    if (key == "name") {
      ref.mName = Next<std::string>(in, where, "a name");
    } else if (key == "spacegroup" || key == "hall") {
      std::string rest;
      std::getline(in, rest);
      rest.erase(0, rest.find_first_not_of(' '));
      if (rest.empty()) Fail(where, "expected a symbol");
      (key == "hall" ? ref.mHall : ref.mSpaceGroup) = rest;
      continue;
    } else if (key == "number") {
      ref.mNumber = Next<int>(in, where, "a group number");
    } else if (key == "centrosymmetric" || key == "anomalous") {
      const int flag = Next<int>(in, where, "0 or 1");
      if (flag != 0 && flag != 1) Fail(where, "expected 0 or 1");
      (key == "anomalous" ? ref.mAnomalous : ref.mCentrosymmetric) = flag == 1;
    } else if (key == "cell") {
      for (double& v : ref.mCell) v = Next<double>(in, where, "a lattice parameter");
    } else if (key == "radiation") {
      const std::string kind = Next<std::string>(in, where, "xray or neutron");
      if (kind != "xray" && kind != "neutron") Fail(where, "unknown radiation \"" + kind + "\"");
      ref.mNeutron = kind == "neutron";
      ref.mWavelength = Next<double>(in, where, "a wavelength");
    } else if (key == "maxstol") {
      ref.mMaxSinThetaOverLambda = Next<double>(in, where, "sin(theta)/lambda");
    } else if (key == "symop") {
      ref.mOperations.push_back(ParseSfReferenceOperation(Next<std::string>(in, where, "an operation"), where));
    } else if (key == "resonant") {
      SfReferenceResonant r;
      r.mElement = Next<std::string>(in, where, "an element");
      r.mFPrime = Next<double>(in, where, "f'");
      r.mFSecond = Next<double>(in, where, "f''");
      ref.mResonant.push_back(r);
    } else if (key == "neutronlength") {
      SfReferenceNeutronLength n;
      n.mElement = Next<std::string>(in, where, "an element");
      n.mLength = Next<double>(in, where, "a scattering length");
      ref.mNeutronLengths.push_back(n);
    } else if (key == "atom") {
      SfReferenceAtom a;
      a.mLabel = Next<std::string>(in, where, "a label");
      a.mElement = Next<std::string>(in, where, "an element");
      a.mX = Next<double>(in, where, "x");
      a.mY = Next<double>(in, where, "y");
      a.mZ = Next<double>(in, where, "z");
      a.mOccupancy = Next<double>(in, where, "an occupancy");
      a.mBiso = Next<double>(in, where, "Biso");
      ref.mAtoms.push_back(a);
    } else if (key == "reflections") {
      declaredReflections = Next<long>(in, where, "a reflection count");
      if (declaredReflections < 0) Fail(where, "negative reflection count");
    } else {
      Fail(where, "unknown keyword \"" + key + "\"");
    }
    SfReferenceDetail::ExpectEnd(in, where);
  }
  for (const char* key : {"name", "spacegroup", "hall", "number", "centrosymmetric", "cell", "radiation",
                          "anomalous", "maxstol", "reflections"})
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) Fail(path, std::string("no \"") + key + "\" line");
  if (long(ref.mReflections.size()) != declaredReflections)
    Fail(path, std::to_string(ref.mReflections.size()) + " reflections, " + std::to_string(declaredReflections) +
                   " announced");
  return ref;
}

// The fixture files (*.txt) in directory, sorted by name; none when it cannot be read.
inline std::vector<std::string> SfReferencePaths(const std::string& directory) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// sin(theta)/lambda of (h, k, l) from the cell (Angstrom, radians) in double
// precision, through the inverse of the direct metric tensor: a reference
// that shares nothing with the library's reciprocal-cell code.
inline double CellSinThetaOverLambda(double a, double b, double c, double alpha, double beta, double gamma, int h,
                                     int k, int l) {
  const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inv[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  const double v[3] = {double(h), double(k), double(l)};
  double q = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += v[i] * inv[i][j] * v[j];
  return std::sqrt(q) / 2;
}

} // namespace MarvaneTest
