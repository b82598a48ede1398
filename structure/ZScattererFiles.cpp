// Fenske-Hall Z-matrix files: an optional title line, the atom count, then
// one line per atom: its element symbol and, from the second atom on, the
// 1-based numbers of its bond, angle and dihedral atoms with the bond
// length (Angstrom) and the two angles (degrees), as far as the row has them.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "refobj/MarvaneException.h"
#include "refobj/Units.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Marvane {

namespace {

// The symbol written for a dummy row and read back as one.
const char* const kDummySymbol = "X";

// One row as the file gives it: file-local 1-based references, degrees.
struct FenskeHallRow {
  std::string symbol;
  int bondAtom = 0, angleAtom = 0, dihedralAtom = 0;
  float bondLength = 0, angle = 0, dihedral = 0;
  int line = 0;
};

// Reads the lines of one file, numbering them, and turns its problems into
// exceptions that name the file and the line.
class FenskeHallReader {
public:
  FenskeHallReader(std::istream& is, const std::string& source) : mInput(is), mSource(source) {}

  [[noreturn]] void Fail(const std::string& problem) const {
    throw MarvaneException("ZScatterer::ImportFenskeHallZMatrix(): " + mSource + ", line " +
                           std::to_string(mLine) + ": " + problem);
  }

  // Skips the title line, when the file does not start with a decimal digit.
  void SkipTitle() {
    const int first = mInput.peek();
    if (first == std::char_traits<char>::eof())
      throw MarvaneException("ZScatterer::ImportFenskeHallZMatrix(): " + mSource + " is empty");
    if (std::isdigit(first)) return;
    std::cout << "ZScatterer::ImportFenskeHallZMatrix()" << ":getting rid of first line..." << std::endl;
    std::string title;
    std::getline(mInput, title);
    ++mLine;
  }

  // The fields of the next line that holds any; false at the end of the file.
  bool NextFields(std::vector<std::string>& fields) {
    std::string text;
    while (std::getline(mInput, text)) {
      ++mLine;
      std::istringstream words(text);
      fields.clear();
      for (std::string word; words >> word;) fields.push_back(word);
      if (!fields.empty()) {
        mText = text;
        if (!mText.empty() && mText.back() == '\r') mText.pop_back();
        return true;
      }
    }
    return false;
  }

  int Integer(const std::string& field, const char* what) const {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    if (end == field.c_str() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
      Fail(std::string("the ") + what + " \"" + field + "\" is not an integer");
    return static_cast<int>(value);
  }

  float Number(const std::string& field, const char* what) const {
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(field.c_str(), &end);
    if (end == field.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
      Fail(std::string("the ") + what + " \"" + field + "\" is not a number");
    return value;
  }

  int Line() const { return mLine; }
  const std::string& Text() const { return mText; }
  const std::string& Source() const { return mSource; }

private:
  std::istream& mInput;
  std::string mSource;
  int mLine = 0;
  std::string mText;
};

// A reference of the atom numbered row (1-based): one of the atoms before it.
int Reference(const FenskeHallReader& reader, const std::string& field, int row, const char* what) {
  const int reference = reader.Integer(field, what);
  if (reference < 1 || reference >= row)
    reader.Fail(std::string("the ") + what + " " + std::to_string(reference) + " of atom " + std::to_string(row) +
                " is not one of the atoms before it (1 to " + std::to_string(row - 1) + ")");
  return reference;
}

FenskeHallRow ReadRow(FenskeHallReader& reader, int atom, int count) {
  std::vector<std::string> fields;
  if (!reader.NextFields(fields))
    reader.Fail("the file ends before atom " + std::to_string(atom) + " of the " + std::to_string(count) +
                " it announces");
  const size_t expected = atom == 1 ? 2 : (atom == 2 ? 3 : (atom == 3 ? 5 : 7));
  if (fields.size() != expected)
    reader.Fail("atom " + std::to_string(atom) + " needs " + std::to_string(expected) + " fields, found " +
                std::to_string(fields.size()) + " in \"" + reader.Text() + "\"");
  FenskeHallRow row;
  row.line = reader.Line();
  row.symbol = fields[0];
  if (atom == 1) {
    reader.Integer(fields[1], "number after the first symbol");
    return row;
  }
  row.bondAtom = Reference(reader, fields[1], atom, "bond atom");
  row.bondLength = reader.Number(fields[2], "bond length");
  if (!(row.bondLength > 0))
    reader.Fail("the bond length " + fields[2] + " of atom " + std::to_string(atom) + " is not positive");
  if (atom >= 3) {
    row.angleAtom = Reference(reader, fields[3], atom, "angle atom");
    row.angle = reader.Number(fields[4], "bond angle");
    if (row.angleAtom == row.bondAtom)
      reader.Fail("the bond atom and the angle atom of atom " + std::to_string(atom) + " are the same atom " +
                  fields[3]);
  }
  if (atom >= 4) {
    row.dihedralAtom = Reference(reader, fields[5], atom, "dihedral atom");
    row.dihedral = reader.Number(fields[6], "dihedral angle");
    if (row.dihedralAtom == row.bondAtom || row.dihedralAtom == row.angleAtom)
      reader.Fail("the dihedral atom " + fields[5] + " of atom " + std::to_string(atom) +
                  " is also its bond or angle atom");
  }
  return row;
}

void EchoRow(const FenskeHallRow& row) {
  ConsoleText() << row.symbol << " " << row.bondAtom << " " << row.bondLength << " " << row.angleAtom << " "
                << row.angle << " " << row.dihedralAtom << " " << row.dihedral << '\n';
}

std::string ExportedSymbol(const ZAtom& row) {
  const ScatteringPower* power = row.GetScatteringPower();
  return power != nullptr ? power->GetSymbol() : kDummySymbol;
}

} // namespace

void ZScatterer::ImportFenskeHallZMatrix(std::istream& is, const std::string& sourceName) {
  if (mUseGlobalScatteringPower)
    throw MarvaneException("ZScatterer::ImportFenskeHallZMatrix(): " + GetName() +
                           " uses the global scattering power approximation: no atom can be added");
  // The file's first atoms have no reference atoms: they can only start a Z-matrix.
  if (mRowCount > 0)
    throw MarvaneException("ZScatterer::ImportFenskeHallZMatrix(): " + GetName() + " already has " +
                           std::to_string(mRowCount) + " atoms; the first atoms of " + sourceName +
                           " have no reference atoms among them, so it can only be read into an empty Z-matrix");
  Crystal& crystal = GetCrystal();

  // Read and check the whole file before anything changes.
  FenskeHallReader reader(is, sourceName);
  reader.SkipTitle();
  std::vector<std::string> fields;
  if (!reader.NextFields(fields)) reader.Fail("the file ends before the atom count");
  if (fields.size() != 1) reader.Fail("expected the atom count alone, found \"" + reader.Text() + "\"");
  const int count = reader.Integer(fields[0], "atom count");
  if (count < 1) reader.Fail("the atom count " + fields[0] + " is not at least 1");
  std::vector<FenskeHallRow> rows;
  for (int atom = 1; atom <= count; ++atom) {
    rows.push_back(ReadRow(reader, atom, count));
    EchoRow(rows.back());
  }

  // Powers: the crystal's element power of that name, else a new one. The
  // new ones join the crystal only once every symbol is known.
  std::vector<const ScatteringPower*> powers(rows.size(), nullptr);
  std::vector<std::unique_ptr<ScatteringPowerAtom>> created;
  ObjRegistry<ScatteringPower>& registry = crystal.GetScatteringPowerRegistry();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& symbol = rows[i].symbol;
    if (symbol == kDummySymbol) continue;
    for (const auto& power : created)
      if (power->GetName() == symbol) powers[i] = power.get();
    if (powers[i] != nullptr) continue;
    const long found = registry.Find(symbol, "ScatteringPowerAtom", true);
    if (found >= 0) {
      powers[i] = &registry.Get(found);
      continue;
    }
    std::cout << "Scattering power" << symbol << "not found, creating it..." << std::endl;
    try {
      created.push_back(std::make_unique<ScatteringPowerAtom>(symbol, symbol, 1.0f));
    } catch (const MarvaneException&) {
      throw MarvaneException("ZScatterer::ImportFenskeHallZMatrix(): " + sourceName + ", line " +
                             std::to_string(rows[i].line) + ": \"" + symbol + "\" is not a known element");
    }
    powers[i] = created.back().get();
  }
  for (auto& power : created) crystal.AddScatteringPower(power.release());

  for (size_t i = 0; i < rows.size(); ++i) {
    const FenskeHallRow& row = rows[i];
    AddAtom(row.symbol + std::to_string(i + 1), powers[i], row.bondAtom - 1, row.bondLength, row.angleAtom - 1,
            static_cast<float>(row.angle * kDegToRadDouble), row.dihedralAtom - 1,
            static_cast<float>(row.dihedral * kDegToRadDouble), 1.0f);
  }
  SetRelativeLimits(gParTypeBondLengths, -0.03f, 0.03f);
  SetRelativeLimits(gParTypeBondAngles, -0.01f, 0.01f);
  SetRelativeLimits(gParTypeDihedralAngles, -0.01f, 0.01f);
}

void ZScatterer::ImportFenskeHallZMatrixFile(const std::string& fileName) {
  std::ifstream file(fileName);
  if (!file)
    throw MarvaneException("ZScatterer::ImportFenskeHallZMatrix(): cannot open the file " + fileName);
  ImportFenskeHallZMatrix(file, fileName);
}

void ZScatterer::ExportFenskeHallZMatrix(std::ostream& os) const {
  if (mRowCount < 1) return;
  StreamFormatGuard guard(os);
  os << mRowCount << "\n";
  for (int i = 0; i < mRowCount; ++i) {
    const ZAtom& row = mZAtomRegistry.Get(i);
    os << ExportedSymbol(row);
    if (i == 0) os << " 1";
    if (i >= 1) os << " " << row.GetBondAtom() + 1 << " " << row.GetBondLength();
    if (i >= 2) os << " " << row.GetAngleAtom() + 1 << " " << row.GetAngle() * kRadToDegDouble;
    if (i >= 3) os << " " << row.GetDihedralAtom() + 1 << " " << row.GetDihedralAngle() * kRadToDegDouble;
    os << "\n";
  }
}

} // namespace Marvane
