// The Hall-symbol reader: parses the symbol into generators, closes the group
// modulo the lattice translations and writes it in compact form.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "structure/sgkit/SgKit.h"
#include "structure/sgkit/SgKitInternal.h"

namespace Marvane {

namespace {

using SgKitDetail::Mod12;
using Vec3 = std::array<int, 3>;

// Maps x to R x + t, with R stored row by row and t in twelfths of a cell edge. A
// default-constructed value has an all-zero rotation, not the identity, so whoever creates one
// must fill in the rotation.
struct Operation {
  std::array<int, 9> rotation{};
  Vec3 translation{};
};

constexpr std::array<int, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr std::array<int, 9> kInversion = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
constexpr int kMaxPointGroupOrder = 48; // m-3m; a larger closure is not a finite group
// Enforced in strict mode only; a lenient read accepts more symbols.
constexpr int kMaxMatrixSymbols = 4;

// The product a b applies b first, then a: R = Ra Rb and t = ta + Ra tb. Only the translation is
// reduced mod 12. A 2_1 axis along z has t = (0,0,6); composed with itself it gives the identity
// rotation and 6 + 6 = 12, which becomes 0.
Operation Compose(const Operation& a, const Operation& b) {
  Operation c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      int sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.rotation[3 * i + k] * b.rotation[3 * k + j];
      c.rotation[3 * i + j] = sum;
    }
    int t = a.translation[i];
    for (int k = 0; k < 3; ++k) t += a.rotation[3 * i + k] * b.translation[k];
    c.translation[i] = Mod12(t);
  }
  return c;
}

// For translation vectors only: the result is reduced mod 12, so it is the image of v up to whole
// cells.
Vec3 Rotate(const std::array<int, 9>& r, const Vec3& v) {
  Vec3 out;
  for (int i = 0; i < 3; ++i) out[i] = Mod12(r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2]);
  return out;
}

// +1 for a proper rotation, -1 for an improper one; BuildOperationSet uses the sign to keep one
// operation of each inversion pair.
int Determinant(const std::array<int, 9>& r) {
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

// The lattice translations (twelfths, mod 12) as an ordered list that is kept
// closed under addition, with a membership table over all 12^3 vectors.
class TranslationGroup {
public:
  // The zero vector is entered first, so the list holds at least one translation and its size can
  // be used directly as the lattice count.
  TranslationGroup() : mMember(12 * 12 * 12, false) { Add({0, 0, 0}); }
  bool Contains(const Vec3& v) const { return mMember[Index(v)]; }
  // Adds v and every sum that it makes with the vectors already held.
  void AddAndClose(const Vec3& v) {
    if (Contains(v)) return;
    Add(v);
    // The list grows while it is walked, and its size is read again on each turn, so new sums are
    // paired with everything before them. From (8,4,4) the pair with itself gives (4,8,8); the
    // sums of that one are all present already and the loop ends with three vectors. The table
    // bounds the list at 1728 entries.
    for (std::size_t i = 0; i < mList.size(); ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        const Vec3 s = {Mod12(mList[i][0] + mList[j][0]), Mod12(mList[i][1] + mList[j][1]),
                        Mod12(mList[i][2] + mList[j][2])};
        if (!Contains(s)) Add(s);
      }
  }
  const std::vector<Vec3>& List() const { return mList; }
  // The smallest of t + L over the lattice translations L (x, then y, then z).
  Vec3 SmallestRepresentative(const Vec3& t) const {
    // Arrays compare lexicographically, and every component is reduced first, so equivalent
    // translations end up with the same representative. With C centring, (6,0,0) + (6,6,0) gives
    // (0,6,0), which is smaller and wins.
    Vec3 best = {Mod12(t[0]), Mod12(t[1]), Mod12(t[2])};
    for (const Vec3& l : mList) {
      const Vec3 c = {Mod12(t[0] + l[0]), Mod12(t[1] + l[1]), Mod12(t[2] + l[2])};
      if (c < best) best = c;
    }
    return best;
  }

private:
  // Reducing here lets callers pass negative or unreduced components, as GroupBuilder::Contains
  // does with its differences.
  static int Index(const Vec3& v) { return (Mod12(v[0]) * 12 + Mod12(v[1])) * 12 + Mod12(v[2]); }
  // Does not look for duplicates; callers test Contains first, or the list would hold a vector
  // twice.
  void Add(const Vec3& v) {
    mMember[Index(v)] = true;
    mList.push_back({Mod12(v[0]), Mod12(v[1]), Mod12(v[2])});
  }
  std::vector<bool> mMember;
  std::vector<Vec3> mList;
};

// ---- Parsing ---------------------------------------------------------------

struct MatrixSymbol {
  // Set by a leading '-'; ResolveMatrices then negates the whole rotation matrix.
  bool improper = false;
  int order = 0;
  int screw = 0;  // 0: none
  char axis = 0;  // x y z ' " *, 0 when implicit
  // Sum of the translation letters in twelfths; the screw part is added later, once the axis is
  // known.
  Vec3 translation{};
};

// What the parser hands to BuildOperationSet. After a lenient read it may hold only the leading
// part of the symbol.
struct ParsedHall {
  bool centre = false;
  char lattice = 'P';
  std::vector<MatrixSymbol> matrices;
  Vec3 originShift{};
};

// Walks the text once with mPosition as its cursor. Strict mode rejects the first thing it cannot
// read; lenient mode keeps the matrix symbols before it and stops. A missing or unknown lattice
// letter fails in both modes. The text is held by reference and must outlive the parser.
class HallParser {
public:
  HallParser(const std::string& text, bool strict) : mText(text), mStrict(strict) {}

  bool Parse(ParsedHall& out) {
    SkipSpaces();
    // A minus before the lattice letter adds an inversion at the origin; one inside a matrix
    // symbol makes only that rotation improper.
    if (Peek() == '-') {
      out.centre = true;
      ++mPosition;
    }
    const char lattice = char(std::toupper(static_cast<unsigned char>(Peek())));
    if (lattice == 0 || std::string("PABCIRSTF").find(lattice) == std::string::npos)
      return Fail(lattice == 0 ? "no lattice symbol" : "unknown lattice symbol '" + std::string(1, Peek()) + "'");
    out.lattice = lattice;
    ++mPosition;
    for (;;) {
      SkipSpaces();
      if (Peek() == 0) break;
      if (Peek() == '(') {
        // A failed read may already have stored one or two components, so the lenient path clears
        // all three. It also leaves an error text behind, which ReadHallSymbol ignores because
        // Parse returns true.
        if (!ParseOriginShift(out.originShift)) {
          if (mStrict) return false;
          out.originShift = {0, 0, 0};
        }
        SkipSpaces();
        if (mStrict && Peek() != 0) return Fail("text after the origin shift");
        // The origin shift ends the symbol; in lenient mode whatever follows it is ignored.
        break;
      }
      MatrixSymbol m;
      if (!ParseMatrixSymbol(m)) {
        if (mStrict) return false;
        break; // lenient: keep what was read so far
      }
      out.matrices.push_back(m);
      if (mStrict && out.matrices.size() > std::size_t(kMaxMatrixSymbols))
        return Fail("more than four matrix symbols");
    }
    if (mStrict && out.matrices.empty()) return Fail("no matrix symbol");
    return true;
  }

  const std::string& Error() const { return mError; }

private:
  // Gives 0 past the end, which matches no symbol or digit, so the scanning loops stop there
  // without a length check of their own.
  char Peek() const { return mPosition < mText.size() ? mText[mPosition] : 0; }
  void SkipSpaces() {
    while (mPosition < mText.size() && std::isspace(static_cast<unsigned char>(mText[mPosition]))) ++mPosition;
  }
  // Returns false in every case so that a caller can record the reason and leave in one statement.
  bool Fail(const std::string& why) {
    mError = why;
    return false;
  }

  // [-]N[screw][axis][translation letters], ended by a space, '(' or the end.
  bool ParseMatrixSymbol(MatrixSymbol& m) {
    // Parse has already skipped spaces and dealt with '(' and the end of the text, so the token
    // holds at least one character and token[0] exists. The cursor moves past the whole token
    // before it is checked.
    const std::size_t start = mPosition;
    std::size_t end = start;
    while (end < mText.size() && !std::isspace(static_cast<unsigned char>(mText[end])) && mText[end] != '(') ++end;
    const std::string token = mText.substr(start, end - start);
    mPosition = end;
    std::size_t i = 0;
    if (token[i] == '-') {
      m.improper = true;
      ++i;
    }
    if (i >= token.size() || !std::isdigit(static_cast<unsigned char>(token[i])))
      return Fail("matrix symbol \"" + token + "\" does not start with a rotation order");
    // The order is a single digit; a second digit is the screw subscript, so "61" means order 6
    // with screw 1.
    m.order = token[i++] - '0';
    if (m.order != 1 && m.order != 2 && m.order != 3 && m.order != 4 && m.order != 6)
      return Fail("rotation order " + std::to_string(m.order) + " in \"" + token + "\" is not one of 1, 2, 3, 4, 6");
    if (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) {
      m.screw = token[i++] - '0';
      // The subscript must lie between 1 and order - 1, which also rules out a screw on a one-fold
      // rotation. Improper rotations take none.
      if (m.improper || m.screw == 0 || m.screw >= m.order)
        return Fail("screw subscript " + std::to_string(m.screw) + " does not fit \"" + token + "\"");
    }
    // Axis and translation letters may come in any order and either case, but only one axis is
    // allowed.
    for (; i < token.size(); ++i) {
      const char c = char(std::tolower(static_cast<unsigned char>(token[i])));
      if (std::string("xyz'\"*").find(c) != std::string::npos) {
        if (m.axis != 0) return Fail("two axis symbols in \"" + token + "\"");
        m.axis = c;
      } else if (!AddTranslationSymbol(c, m.translation)) {
        return Fail("unknown symbol '" + std::string(1, token[i]) + "' in \"" + token + "\"");
      }
    }
    return true;
  }

  // Adds one letter's vector mod 12, where 6 is half a cell edge and 3 a quarter. Letters
  // accumulate: "ac" gives (6,0,6), and "uu" gives (6,0,0), the same as "a".
  static bool AddTranslationSymbol(char c, Vec3& t) {
    static const std::string kLetters = "abcnuvwd";
    static const int kVectors[8][3] = {{6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {6, 6, 6},
                                       {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {3, 3, 3}};
    const std::size_t k = kLetters.find(c);
    if (k == std::string::npos) return false;
    for (int j = 0; j < 3; ++j) t[j] = Mod12(t[j] + kVectors[k][j]);
    return true;
  }

  // "(vx vy vz)": three integers in twelfths, separated by spaces or commas.
  bool ParseOriginShift(Vec3& v) {
    ++mPosition; // '('
    for (int k = 0; k < 3; ++k) {
      while (Peek() == ' ' || Peek() == '\t' || (k > 0 && Peek() == ',')) ++mPosition;
      // Moved past a sign below, so that a sign without digits leaves mPosition equal to
      // digitsStart and is refused.
      std::size_t digitsStart = mPosition;
      int sign = 1;
      if (Peek() == '-' || Peek() == '+') {
        sign = (Peek() == '-') ? -1 : 1;
        digitsStart = ++mPosition;
      }
      int value = 0;
      // Takes at most four digits, which keeps the value far from overflow; a fifth digit is still
      // waiting after the loop and makes the check below fail.
      while (std::isdigit(static_cast<unsigned char>(Peek())) && mPosition - digitsStart < 4)
        value = value * 10 + (mText[mPosition++] - '0');
      if (mPosition == digitsStart || std::isdigit(static_cast<unsigned char>(Peek())))
        return Fail("the origin shift needs three integers (twelfths)");
      // Kept signed and unreduced; BuildOperationSet takes the resulting translations mod 12.
      v[k] = sign * value;
    }
    while (Peek() == ' ' || Peek() == '\t') ++mPosition;
    if (Peek() != ')') return Fail("the origin shift is not closed by ')'");
    ++mPosition;
    return true;
  }

  const std::string& mText;
  bool mStrict;
  std::size_t mPosition = 0;
  std::string mError;
};

// ---- Matrices of the symbols ------------------------------------------------

int AxisIndex(char axis) { return axis == 'x' ? 0 : axis == 'y' ? 1 : 2; }

// A proper rotation of order 1, 2, 3, 4 or 6 about x, y or z (k = 0, 1, 2),
// counter-clockwise seen down the axis; (i, j, k) is a cyclic order.
std::array<int, 9> PrincipalRotation(int order, int k) {
  // For the z axis i is x and j is y, so order 4 gives (-y, x, z), order 3 gives (-y, x-y, z) and
  // order 6 gives (x-y, x, z). Orders 3 and 6 are therefore written for hexagonal axes, and the
  // square of the six-fold matrix is the three-fold one.
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  std::array<int, 9> rotation{};
  auto at = [&rotation](int row, int col) -> int& { return rotation[3 * row + col]; };
  at(k, k) = 1;
  switch (order) {
  case 1: at(i, i) = 1; at(j, j) = 1; break;
  case 2: at(i, i) = -1; at(j, j) = -1; break;
  case 3: at(i, j) = -1; at(j, i) = 1; at(j, j) = -1; break;
  case 4: at(i, j) = -1; at(j, i) = 1; break;
  case 6: at(i, i) = 1; at(i, j) = -1; at(j, i) = 1; break;
  }
  return rotation;
}

// A two-fold rotation about a face diagonal perpendicular to axis k:
// ' along e_i - e_j, " along e_i + e_j.
std::array<int, 9> FaceDiagonalRotation(bool doublePrime, int k) {
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  std::array<int, 9> rotation{};
  // For k = z the sign -1 gives (-y, -x, -z), which leaves (1,-1,0) fixed, and +1 gives (y, x,
  // -z), which leaves (1,1,0) fixed.
  const int s = doublePrime ? 1 : -1;
  rotation[3 * i + j] = s;
  rotation[3 * j + i] = s;
  rotation[3 * k + k] = -1;
  return rotation;
}

struct ResolvedMatrix {
  Operation operation;
  // Stays 0 for a one-fold rotation, so a face diagonal directly after one is refused.
  char axis = 0; // the axis used, for the next symbol's defaults
};

// Turns the matrix symbols into operations, filling in the implicit axes.
bool ResolveMatrices(const std::vector<MatrixSymbol>& symbols, std::vector<ResolvedMatrix>& out,
                     std::string& error) {
  for (std::size_t n = 0; n < symbols.size(); ++n) {
    const MatrixSymbol& m = symbols[n];
    const MatrixSymbol* previous = n > 0 ? &symbols[n - 1] : nullptr;
    // Read from out, not from the symbol, because the previous axis may itself have been implicit.
    // This requires out to be empty on entry, so that its indices match those of symbols.
    const char previousAxis = n > 0 ? out[n - 1].axis : 0;
    char axis = m.axis;
    if (m.order == 1) {
      // The assignment binds tighter than the comma: the message is stored first and false is
      // returned. The other error returns work the same way.
      if (axis != 0) return error = "a one-fold rotation has no axis", false;
    } else if (axis == 0) {
      // Defaults depend on the position and on the order before it, ignoring any minus sign. In "P
      // 2 2 3" the axes become z, x and *; in "P 3 2" the two-fold axis becomes ', since it
      // follows a three-fold one.
      if (n == 0)
        axis = 'z';
      else if (n == 1 && m.order == 2 && (previous->order == 2 || previous->order == 4))
        axis = 'x';
      else if (n == 1 && m.order == 2 && (previous->order == 3 || previous->order == 6))
        axis = '\'';
      else if (n == 2 && m.order == 3)
        axis = '*';
      else
        return error = "matrix symbol " + std::to_string(n + 1) + " needs an axis", false;
    }
    ResolvedMatrix resolved;
    resolved.axis = axis;
    Operation& operation = resolved.operation;
    Vec3 axisVector{};
    if (m.order == 1) {
      operation.rotation = kIdentity;
    } else if (axis == 'x' || axis == 'y' || axis == 'z') {
      operation.rotation = PrincipalRotation(m.order, AxisIndex(axis));
      axisVector[AxisIndex(axis)] = 1;
    } else if (axis == '\'' || axis == '"') {
      if (m.order != 2) return error = "only a two-fold rotation lies on a face diagonal", false;
      if (previousAxis == 0) return error = "a face diagonal needs a preceding axis", false;
      // The diagonal lies in the plane perpendicular to the preceding axis; after a body diagonal,
      // z is taken as that axis.
      const int k = (previousAxis == '*') ? 2 : AxisIndex(previousAxis);
      operation.rotation = FaceDiagonalRotation(axis == '"', k);
      axisVector[(k + 1) % 3] = 1;
      axisVector[(k + 2) % 3] = (axis == '"') ? 1 : -1;
    } else { // '*'
      if (m.order != 3) return error = "only a three-fold rotation lies on the body diagonal", false;
      // Cycles the coordinates: (x, y, z) becomes (z, x, y), which leaves the direction (1,1,1)
      // fixed.
      operation.rotation = {0, 0, 1, 1, 0, 0, 0, 1, 0};
      axisVector = {1, 1, 1};
    }
    if (m.improper)
      for (int& e : operation.rotation) e = -e;
    // The screw part is screw/order of the axis vector. Multiplying by 12 before dividing keeps it
    // exact, since each accepted order divides 12: 6_1 along z gives 12 * 1 / 6 = 2 and 4_3 gives
    // 9. Dividing first would truncate to 0.
    for (int k = 0; k < 3; ++k)
      operation.translation[k] = Mod12(m.translation[k] + axisVector[k] * 12 * m.screw / m.order);
    out.push_back(resolved);
  }
  return true;
}

// 'P' adds nothing to the zero vector already held. Closing under addition makes the last vector
// of a row redundant: for 'F', (0,6,6) + (6,0,6) already yields (6,6,0), and for 'R' twice (8,4,4)
// is (4,8,8).
void AddLatticeCentring(char lattice, TranslationGroup& lattices) {
  std::vector<Vec3> centring;
  switch (lattice) {
  case 'A': centring = {{0, 6, 6}}; break;
  case 'B': centring = {{6, 0, 6}}; break;
  case 'C': centring = {{6, 6, 0}}; break;
  case 'I': centring = {{6, 6, 6}}; break;
  case 'R': centring = {{8, 4, 4}, {4, 8, 8}}; break;
  case 'S': centring = {{4, 4, 8}, {8, 8, 4}}; break;
  case 'T': centring = {{4, 8, 4}, {8, 4, 8}}; break;
  case 'F': centring = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}}; break;
  default: break;
  }
  for (const Vec3& v : centring) lattices.AddAndClose(v);
}

// ---- Group generation -------------------------------------------------------

// Builds the group modulo the lattice translations, one generator at a time:
// the group H made so far is extended by a generator g with the cosets H g,
// H g s, ... (s running over the generators taken so far) until nothing new
// appears. So the powers of the first matrix come first (1, 6, 3, 2, 3^-1,
// 6^-1 for a six-fold axis), then their products with the second, and so on.
// A pure translation met on the way joins the lattice, and the lattice is made
// invariant under the rotations; either restarts the generation.
class GroupBuilder {
public:
  GroupBuilder(const std::vector<Operation>& generators, TranslationGroup& lattices)
      : mGenerators(generators), mLattices(lattices) {}

  bool Build(std::vector<Operation>& operations, std::string& error) {
    // Operations are compared modulo the lattice, so when the lattice grows, entries that counted
    // as different may coincide and the list is rebuilt from the identity. Each restart has added
    // at least one translation, and the limit on their number ends the loop.
    for (;;) {
      mOperations.assign(1, Operation{kIdentity, {0, 0, 0}});
      mRestart = mTooLarge = false;
      for (std::size_t n = 0; n < mGenerators.size() && !mRestart && !mTooLarge; ++n) AddGenerator(n);
      if (mTooLarge) return error = "the matrices do not generate a finite space group", false;
      if (!mRestart) MakeLatticeInvariant();
      // Tested before the loop can go round again, so a lattice that keeps growing stops here; it
      // also bounds the later copy into the set's lattice array.
      if (mLattices.List().size() > std::size_t(kMaxLatticeTranslations))
        return error = "the group needs more than 108 lattice translations", false;
      if (!mRestart) break;
    }
    operations = mOperations;
    return true;
  }

private:
  bool Contains(const Operation& p) const {
    return std::any_of(mOperations.begin(), mOperations.end(), [&](const Operation& q) {
      return q.rotation == p.rotation &&
             mLattices.Contains({p.translation[0] - q.translation[0], p.translation[1] - q.translation[1],
                                 p.translation[2] - q.translation[2]});
    });
  }

  // False when the generation has to restart or stop.
  bool AddNew(const Operation& p) {
    if (Contains(p)) return true;
    // The identity is in the list from the start, so an identity rotation arriving here carries a
    // translation the lattice lacks. In "P 1n" the generator (6,6,6) joins the lattice, which
    // becomes body-centred, and the next pass finds the generator already contained.
    if (p.rotation == kIdentity) {
      mLattices.AddAndClose(p.translation);
      mRestart = true;
      return false;
    }
    mOperations.push_back(p);
    mTooLarge = mOperations.size() > std::size_t(kMaxPointGroupOrder);
    return !mTooLarge;
  }

  bool AddCoset(const std::vector<Operation>& subgroup, const Operation& representative) {
    for (const Operation& h : subgroup)
      if (!AddNew(Compose(h, representative))) return false;
    return true;
  }

  void AddGenerator(std::size_t n) {
    const Operation& g = mGenerators[n];
    if (Contains(g)) return;
    // A copy, because AddCoset appends to mOperations while it goes through the subgroup.
    const std::vector<Operation> subgroup = mOperations;
    std::vector<Operation> representatives = {g};
    if (!AddCoset(subgroup, g)) return;
    // The representatives grow during the loop. For a four-fold axis the subgroup is the identity
    // alone: 4 yields 4^2, that yields 4^3, and 4^4 is already contained. An early return leaves
    // mRestart or mTooLarge set for Build to act on.
    for (std::size_t i = 0; i < representatives.size(); ++i) {
      for (std::size_t k = 0; k <= n; ++k) {
        const Operation e = Compose(representatives[i], mGenerators[k]);
        if (Contains(e)) continue;
        representatives.push_back(e);
        if (!AddCoset(subgroup, e)) return;
      }
    }
  }

  // A rotation must map lattice vectors onto lattice vectors. With 'A' centring and a three-fold
  // axis along the body diagonal, (0,6,6) turns into (6,0,6), which is added; closure brings
  // (6,6,0) and the lattice becomes face-centred. The list is copied first because AddAndClose may
  // reallocate it.
  void MakeLatticeInvariant() {
    for (const Operation& operation : mOperations) {
      const std::vector<Vec3> current = mLattices.List();
      for (const Vec3& l : current) {
        const Vec3 rotated = Rotate(operation.rotation, l);
        if (!mLattices.Contains(rotated)) {
          mLattices.AddAndClose(rotated);
          mRestart = true;
        }
      }
    }
  }

  const std::vector<Operation>& mGenerators;
  TranslationGroup& mLattices;
  std::vector<Operation> mOperations;
  bool mRestart = false;
  bool mTooLarge = false;
};

bool BuildOperationSet(const ParsedHall& hall, SymmetryOperationSet& set, std::string& error) {
  std::vector<ResolvedMatrix> resolved;
  if (!ResolveMatrices(hall.matrices, resolved, error)) return false;
  std::vector<Operation> generators;
  for (const ResolvedMatrix& m : resolved) generators.push_back(m.operation);
  // Appended last, so the operations from the matrix symbols keep their places ahead of those that
  // the inversion adds.
  if (hall.centre) generators.push_back(Operation{kInversion, {0, 0, 0}});
  // The origin shift V turns (R, t) into (R, t + V - R V).
  for (Operation& g : generators) {
    // For an inversion and V = (0,0,1), R V is (0,0,11) mod 12, so t becomes 1 - 11 = -10, that is
    // 2 twelfths: the translation moves by twice the shift. Identity rotations are unaffected.
    const Vec3 rotatedShift = Rotate(g.rotation, hall.originShift);
    for (int k = 0; k < 3; ++k) g.translation[k] = Mod12(g.translation[k] + hall.originShift[k] - rotatedShift[k]);
  }
  TranslationGroup lattices;
  AddLatticeCentring(hall.lattice, lattices);
  std::vector<Operation> operations;
  if (!GroupBuilder(generators, lattices).Build(operations, error)) return false;
  for (Operation& operation : operations)
    operation.translation = lattices.SmallestRepresentative(operation.translation);

  // Looked up in the finished group rather than taken from hall.centre, because the matrices can
  // generate an inversion themselves: the cube of "-3" is one. Its translation need not be zero.
  const auto inversion =
      std::find_if(operations.begin(), operations.end(),
                   [](const Operation& operation) { return operation.rotation == kInversion; });
  const bool centrosymmetric = (inversion != operations.end());
  // With an inversion present, each improper operation is the inversion times a proper one, so the
  // proper half is enough. A group of 48 operations then needs 24 matrices.
  std::vector<Operation> seitz;
  for (const Operation& operation : operations)
    if (!centrosymmetric || Determinant(operation.rotation) > 0) seitz.push_back(operation);
  if (seitz.size() > std::size_t(kMaxSeitzMatrices))
    return error = "the group needs more than 24 Seitz matrices", false;

  // Reached only when every check has passed; starting from a fresh set keeps entries of an
  // earlier group out of the unused slots.
  set = SymmetryOperationSet();
  set.mNoExpand = 0;
  set.mLatticeTranslationCount = std::int32_t(lattices.List().size());
  set.mInversionFlag = centrosymmetric ? 2 : 1;
  set.mSeitzMatrixCount = std::int32_t(seitz.size());
  // Counts improper operations too, unlike mSeitzMatrixCount. With 48 operations and four lattice
  // translations the total below is 192.
  set.mOperationCountPerLatticePoint = std::int32_t(operations.size());
  set.mOperationCount = set.mOperationCountPerLatticePoint * set.mLatticeTranslationCount;
  for (std::size_t l = 0; l < lattices.List().size(); ++l)
    for (int k = 0; k < 3; ++k) set.mLatticeTranslations[l][k] = lattices.List()[l][k];
  if (centrosymmetric)
    for (int k = 0; k < 3; ++k) set.mInversionTranslation[k] = inversion->translation[k];
  for (std::size_t s = 0; s < seitz.size(); ++s) {
    std::copy(seitz[s].rotation.begin(), seitz[s].rotation.end(), set.mSeitzMatrices[s].mRotation);
    std::copy(seitz[s].translation.begin(), seitz[s].translation.end(), set.mSeitzMatrices[s].mTranslation);
  }
  return true;
}

} // namespace

// Returns 1 and clears the error text on success, or returns 0 with the reason in it. The group is
// built in a local result, so the caller's set is unchanged after a failure.
int ReadHallSymbol(const std::string& text, SymmetryOperationSet& set, bool strict) {
  ParsedHall hall;
  HallParser parser(text, strict);
  if (!parser.Parse(hall)) {
    SgKitDetail::SetError("Hall symbol \"" + text + "\": " + parser.Error());
    return 0;
  }
  SymmetryOperationSet result;
  std::string error;
  if (!BuildOperationSet(hall, result, error)) {
    SgKitDetail::SetError("Hall symbol \"" + text + "\": " + error);
    return 0;
  }
  set = result;
  SgKitDetail::SetError("");
  return 1;
}

} // namespace Marvane
