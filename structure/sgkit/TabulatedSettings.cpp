// The table of the 530 tabulated settings, built once from spglib's space-group
// types and operation database, with the symbol look-up and the
// identification of an operation set.
#include <spglib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "refobj/vector/NumericHelpers.h"
#include "structure/sgkit/SgKit.h"
#include "structure/sgkit/SgKitInternal.h"

namespace Marvane {

namespace {

// Builds one shared table of space-group settings from spglib and answers questions about it: by
// typed symbol, by the operations of a group, or by index. BuildTable walks the Hall numbers in
// order, turns each spglib type into a Setting, and enters that setting's index under its symbol
// keys and under its packed group. The first public call that needs the table builds it through
// TheTable; afterwards it is only read. Look-ups reduce the input to the same kind of key, take
// the earliest suitable index, and hand out pointers into the stored strings.
constexpr int kSettingCount = 530;

// One table entry, owning the strings that the public records point to. The extension keeps
// spglib's spelling, while originChoice and axes are the pieces cut from it for matching typed
// extensions.
struct Setting {
  int number = 0;
  std::string schoenflies, qualifier, hermannMauguin, extension, hall;
  std::string originChoice; // "1", "2" or "" (not monoclinic)
  std::string axes;         // lower case: "cab", "h", "b1", "-c2", "" for the standard axes
};

// Both maps store indices into settings rather than copies, so the order of settings must not
// change once they are filled.
struct Table {
  std::vector<Setting> settings; // index 0 is table entry 1
  std::unordered_map<std::string, std::vector<int>> byKey; // symbol key -> indices, in table order
  std::map<std::vector<std::uint64_t>, int> byGroup;       // full-group key -> first index
};

bool IsMonoclinic(int number) { return number >= 3 && number <= 15; }
bool IsCubic(int number) { return number >= 195; }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  // The parameter is unsigned char because std::isspace is undefined for negative char values.
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  const auto first = std::find_if(s.begin(), s.end(), notSpace);
  // base() of the reverse iterator points just past the last non-space character. For blank text,
  // first is the end and last the beginning, so the test below yields an empty string.
  const auto last = std::find_if(s.rbegin(), s.rend(), notSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

// The form in which symbols are compared: lower case, without spaces and '_'.
std::string SymbolKey(const std::string& symbol) {
  std::string key;
  for (char c : symbol)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != '_') key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string WithoutUnderscores(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
  return s;
}

// Always returns at least one part, even for empty text, so callers may take element 0 without
// checking. Adjacent separators give empty parts, which Tokens drops.
std::vector<std::string> SplitOn(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : s) {
    if (c == separator) {
      parts.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(Trim(current));
  return parts;
}

std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> tokens;
  for (const std::string& t : SplitOn(s, ' '))
    if (!t.empty()) tokens.push_back(t);
  return tokens;
}

// The orthorhombic symbols written before the 'e' glide was introduced, for
// the six axis settings in table order: abc, ba-c, cab, -cba, bca, a-cb.
const std::string* OldOrthorhombicSymbols(int number) {
  static const std::map<int, std::array<std::string, 6>> kOld = {
      {39, {"Abm2", "Bma2", "B2cm", "C2mb", "Cm2a", "Ac2m"}},
      {41, {"Aba2", "Bba2", "B2cb", "C2cb", "Cc2a", "Ac2a"}},
      {64, {"Cmca", "Ccmb", "Abma", "Acam", "Bbcm", "Bmab"}},
      {67, {"Cmma", "Cmmb", "Abmm", "Acmm", "Bmcm", "Bmam"}},
      {68, {"Ccca", "Cccb", "Abaa", "Acaa", "Bbcb", "Bbab"}},
  };
  const auto it = kOld.find(number);
  return it == kOld.end() ? nullptr : it->second.data();
}

// The order of kAxes must match the columns of OldOrthorhombicSymbols, since the result indexes
// that array. Axes outside the six orthorhombic ones, such as "h", give -1.
int AxisSettingIndex(const std::string& axes) {
  static const char* const kAxes[6] = {"", "ba-c", "cab", "-cba", "bca", "a-cb"};
  for (int i = 0; i < 6; ++i)
    if (axes == kAxes[i]) return i;
  return -1;
}

// Every symbol under which a setting can be looked up.
std::vector<std::string> SymbolForms(const SpglibSpacegroupType& type, const Setting& setting) {
  // The forms may still contain underscores, spaces and duplicates; BuildTable normalises them
  // with SymbolKey and drops repeats.
  std::vector<std::string> forms = {type.international_short, type.international_full};
  for (const std::string& part : SplitOn(type.international, '=')) forms.push_back(part);
  if (IsMonoclinic(setting.number)) {
    // "P 1 21/n 1" is also written "P 21/n".
    for (const std::string& form : std::vector<std::string>(forms)) {
      const std::vector<std::string> t = Tokens(form);
      // Only a lattice letter followed by three axis fields can be shortened. "P 1 2_1/n 1" gives
      // the tokens P, 1, 2_1/n, 1; dropping the "1" fields leaves one, so "P 2_1/n" is added. With
      // no field or several left, nothing is added.
      if (t.size() != 4) continue;
      std::vector<std::string> kept;
      for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] != "1") kept.push_back(t[i]);
      if (kept.size() == 1) forms.push_back(t[0] + " " + kept[0]);
    }
  }
  if (IsCubic(setting.number)) {
    // The older barless forms: "F m 3 m", "Ia3d".
    for (const std::string& form : std::vector<std::string>(forms)) {
      // Only the '-' is dropped: in "F m -3 m" the bar is at position 4, so "F m " and "3 m" join
      // to "F m 3 m". The loop runs over a copy because push_back may reallocate forms.
      const std::size_t bar = form.find("-3");
      if (bar != std::string::npos) forms.push_back(form.substr(0, bar) + form.substr(bar + 1));
    }
  }
  if (const std::string* old = OldOrthorhombicSymbols(setting.number)) {
    const int i = AxisSettingIndex(setting.axes);
    if (i >= 0) forms.push_back(old[i]);
  }
  return forms;
}

Setting MakeSetting(const SpglibSpacegroupType& type) {
  Setting s;
  s.number = type.number;
  s.schoenflies = type.schoenflies;
  s.hall = type.hall_symbol;
  s.extension = type.choice;
  if (IsMonoclinic(s.number)) {
    // Monoclinic settings use the full symbol, which shows the unique axis, and their whole
    // extension serves as axes. A digit in it, as in "b1", is a cell choice, so originChoice stays
    // empty.
    s.hermannMauguin = WithoutUnderscores(type.international_full);
    s.axes = Lower(s.extension);
  } else {
    s.hermannMauguin = WithoutUnderscores(SplitOn(type.international, '=')[0]);
    std::string rest = s.extension;
    // Splits a leading origin choice from the axes: "2cab" becomes originChoice "2" and axes
    // "cab", while "H" has no origin choice and becomes axes "h".
    if (!rest.empty() && (rest[0] == '1' || rest[0] == '2')) {
      s.originChoice = rest.substr(0, 1);
      rest.erase(0, 1);
    }
    s.axes = Lower(rest);
  }
  // Same split as above but in the original case, so "1cab" gives "cab" and "H" stays "H".
  s.qualifier = IsMonoclinic(s.number) ? s.extension : s.extension.substr(s.originChoice.size());
  return s;
}

// The full group of a setting, from spglib's operation database.
std::vector<std::uint64_t> DatabaseGroupKey(int hallNumber) {
  // 192 is the largest number of operations in a conventional cell: 48 point operations times 4
  // face-centring translations, as in F m -3 m.
  int rotations[192][3][3];
  double translations[192][3];
  const int n = spg_get_symmetry_from_database(rotations, translations, hallNumber);
  std::vector<std::uint64_t> key;
  for (int i = 0; i < n; ++i) {
    int r[9], t[3];
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) r[3 * a + b] = rotations[i][a][b];
      // The database holds fractions as doubles, so rounding is needed to get exact twelfths:
      // 0.3333 times 12 is 3.9996, which truncation would turn into 3 instead of 4.
      t[a] = int(std::lround(translations[i][a] * 12.0));
    }
    std::uint64_t packed;
    if (SgKitDetail::PackOperation(r, t, packed)) key.push_back(packed);
  }
  // Sorting makes the key independent of the order in which spglib lists the operations. It has to
  // agree with the sorted keys of FullGroupKey, or no identification would succeed.
  std::sort(key.begin(), key.end());
  return key;
}

Table* BuildTable() {
  Table* table = new Table;
  table->settings.reserve(kSettingCount);
  for (int hallNumber = 1; hallNumber <= kSettingCount; ++hallNumber) {
    const SpglibSpacegroupType type = spg_get_spacegroup_type(hallNumber);
    const int index = int(table->settings.size());
    table->settings.push_back(MakeSetting(type));
    std::vector<std::string> keys;
    for (const std::string& form : SymbolForms(type, table->settings.back())) {
      const std::string key = SymbolKey(form);
      // Several forms of one setting often reduce to the same key, such as "Pnma" and "P n m a".
      // Keeping each key once prevents the index from appearing twice in a candidate list.
      if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    for (const std::string& key : keys) table->byKey[key].push_back(index);
    // emplace leaves an existing entry alone, so when two settings have the same operations the
    // lower index stays. Assigning with [] would make the last one win.
    table->byGroup.emplace(DatabaseGroupKey(hallNumber), index);
  }
  return table;
}

// Never destroyed: the records' texts point into it until the program ends.
const Table& TheTable() {
  // Initialisation of a local static runs once even when several threads arrive together; the
  // others wait until the table is complete.
  static const Table* const table = BuildTable();
  return *table;
}

// Copies pointers, not text. They stay valid because the table is neither changed nor destroyed
// after it is built.
void Fill(const Setting& s, TabulatedSettingName& name) {
  name.mNumber = s.number;
  name.mSchoenflies = s.schoenflies.c_str();
  name.mQualifier = s.qualifier.c_str();
  name.mHermannMauguin = s.hermannMauguin.c_str();
  name.mExtension = s.extension.c_str();
  name.mHall = s.hall.c_str();
}

void Clear(TabulatedSettingName& name) { name = TabulatedSettingName(); }


// "b", "-c2", "a1": the sign, the unique axis and the optional cell choice.
bool SplitMonoclinic(const std::string& e, bool& minus, char& axis, char& cell) {
  std::size_t i = 0;
  minus = (i < e.size() && e[i] == '-');
  if (minus) ++i;
  if (i >= e.size() || (e[i] != 'a' && e[i] != 'b' && e[i] != 'c')) return false;
  axis = e[i++];
  // A cell of 0 means that no cell choice was given. Characters left over after it make the whole
  // extension invalid, so "b12" fails at the final test.
  cell = 0;
  if (i < e.size() && e[i] >= '1' && e[i] <= '3') cell = e[i++];
  return i == e.size();
}

// Whether the extension typed after ':' names this setting (fully or in part).
bool ExtensionMatches(const std::string& typed, const Setting& s) {
  const std::string e = SymbolKey(typed);
  if (IsMonoclinic(s.number)) {
    bool minusTyped, minusSetting;
    char axisTyped, axisSetting, cellTyped, cellSetting;
    if (!SplitMonoclinic(e, minusTyped, axisTyped, cellTyped)) return false;
    if (!SplitMonoclinic(s.axes, minusSetting, axisSetting, cellSetting)) return false;
    // Sign and axis must agree exactly, but a missing cell choice matches any: "b" accepts "b1",
    // "b2" and "b3", whereas "b2" accepts only "b2".
    return minusTyped == minusSetting && axisTyped == axisSetting && (cellTyped == 0 || cellTyped == cellSetting);
  }
  std::string origin, axes = e;
  // The origin digit may stand at either end, so "1cab" and "cab1" both give origin "1" and axes
  // "cab".
  if (!axes.empty() && (axes.front() == '1' || axes.front() == '2')) {
    origin = axes.substr(0, 1);
    axes.erase(0, 1);
  } else if (!axes.empty() && (axes.back() == '1' || axes.back() == '2')) {
    origin = axes.substr(axes.size() - 1);
    axes.pop_back();
  }
  // Recorded before "abc" is cleared, to tell explicitly requested standard axes from axes left
  // out. "abc" matches only settings whose axes are empty, while "2" alone accepts any axes with
  // origin choice 2.
  const bool axesTyped = !axes.empty();
  if (axes == "abc") axes.clear();
  if (!origin.empty() && origin != s.originChoice) return false;
  return !axesTyped || axes == s.axes;
}

} // namespace

int LookUpTabulatedSymbol(char tableCode, const std::string& symbol, TabulatedSettingName& name) {
  Clear(name);
  if (tableCode != 'A') {
    SgKitDetail::SetError(std::string("unknown table code '") + tableCode + "'");
    return 0;
  }
  const Table& table = TheTable();
  // Without a colon, find returns npos and substr(0, npos) takes the whole symbol. A colon
  // followed only by blanks counts as no extension.
  const std::size_t colon = symbol.find(':');
  const std::string key = SymbolKey(symbol.substr(0, colon));
  const std::string extension = colon == std::string::npos ? std::string() : Trim(symbol.substr(colon + 1));

  std::vector<int> candidates;
  // The limit of three digits keeps std::stoi within range. A number that no setting has, such as
  // "999", leaves the candidates empty and ends in the error below.
  if (!key.empty() && key.size() <= 3 && std::all_of(key.begin(), key.end(), IsDigit)) {
    const int number = std::stoi(key);
    for (int i = 0; i < int(table.settings.size()); ++i)
      if (table.settings[i].number == number) candidates.push_back(i);
  } else if (const auto it = table.byKey.find(key); it != table.byKey.end()) {
    candidates = it->second;
  }
  // An extension that the symbol's own setting does not carry ("P n m a :cab")
  // selects among all settings of the symbol's group.
  if (!extension.empty() && !candidates.empty() &&
      std::none_of(candidates.begin(), candidates.end(),
                   [&](int i) { return ExtensionMatches(extension, table.settings[i]); })) {
    const int number = table.settings[candidates.front()].number;
    candidates.clear();
    for (int i = 0; i < int(table.settings.size()); ++i)
      if (table.settings[i].number == number) candidates.push_back(i);
  }
  // Candidates are in ascending table order in every branch, so the first match is the documented
  // default setting.
  for (int i : candidates) {
    if (extension.empty() || ExtensionMatches(extension, table.settings[i])) {
      Fill(table.settings[i], name);
      SgKitDetail::SetError("");
      return name.mNumber;
    }
  }
  SgKitDetail::SetError("\"" + symbol + "\" is not a tabulated space-group symbol");
  return 0;
}

int IdentifyTabulatedSetting(const SymmetryOperationSet& set, TabulatedSettingName& name) {
  Clear(name);
  const Table& table = TheTable();
  const std::vector<std::uint64_t> key = SgKitDetail::FullGroupKey(set);
  // An empty key means the set could not be packed, so it is treated as unmatched without
  // searching.
  const auto it = key.empty() ? table.byGroup.end() : table.byGroup.find(key);
  if (it == table.byGroup.end()) {
    SgKitDetail::SetError("the operation set matches no tabulated setting");
    return 0;
  }
  Fill(table.settings[it->second], name);
  SgKitDetail::SetError("");
  return name.mNumber;
}

int TabulatedSettingCount() { return kSettingCount; }

bool GetTabulatedSetting(int index, TabulatedSettingName& name) {
  Clear(name);
  const Table& table = TheTable();
  // Callers count from 1 and the vector from 0. A bad index returns the record cleared above and
  // leaves the thread's error text as it was.
  if (index < 1 || index > int(table.settings.size())) return false;
  Fill(table.settings[index - 1], name);
  return true;
}

} // namespace Marvane
