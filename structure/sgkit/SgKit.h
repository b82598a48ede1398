// The space-group kit: operation-set records, a reader of Hall symbols, the
// table of the 530 tabulated settings (International Tables, Volume A, as
// numbered by spglib's Hall numbers 1-530) and the "x,y,z" writer.
//
// All integers are 32-bit signed; translations are in twelfths of a cell edge
// and kept in [0, 12). The records are plain data and can be copied freely;
// the texts of a TabulatedSettingName point into the kit's table, which lives
// until the program ends. Every operation is safe to call from several threads
// (the table is built once, on first use; error texts are per thread).
#pragma once

#include <cstdint>
#include <string>

namespace Marvane {

// One operation x' = R x + T / 12.
struct SeitzMatrix {
  std::int32_t mRotation[9] = {};    // R, row-major: x' = R[0] x + R[1] y + R[2] z + T[0] / 12
  std::int32_t mTranslation[3] = {}; // T in twelfths, in [0, 12)
};

constexpr int kMaxLatticeTranslations = 108;
constexpr int kMaxSeitzMatrices = 24;

// The compact form of a space group. The full group is every Seitz matrix
// combined with every lattice translation and, when mInversionFlag is 2, also
// with the inversion: a row r = R x + T/12 + L/12 and its twin c - r, with c
// the inversion translation / 12.
//
// Order of the Seitz matrices (and so of the symmetric positions built from
// them): the group is generated one matrix symbol at a time, in the order
// written (a leading '-' inversion last), each new symbol adding whole cosets
// of the group made so far. So the identity comes first, then the powers of
// the first matrix (1, 6, 3, 2, 3^-1, 6^-1 for "P 6"), then the products with
// the second, and so on. In a centrosymmetric group only the operations of
// determinant +1 are listed, in the same order. Each translation is the
// smallest representative (x first, then y, then z) of its class modulo the
// lattice translations. The lattice translations start with (0, 0, 0), then
// the lattice symbol's centring vectors (A (0,6,6); B (6,0,6); C (6,6,0);
// I (6,6,6); R (8,4,4) (4,8,8); S (4,4,8) (8,8,4); T (4,8,4) (8,4,8);
// F (0,6,6) (6,0,6) (6,6,0)), then any that the generation adds.
struct SymmetryOperationSet {
  std::int32_t mNoExpand = 0;                     // always 0: the set is compact, as described above
  std::int32_t mOperationCount = 0;               // operations in one cell: lattice x inversion x Seitz
  std::int32_t mOperationCountPerLatticePoint = 0; // point-group order: inversion x Seitz
  std::int32_t mLatticeTranslationCount = 0;      // 1 for a primitive lattice
  std::int32_t mInversionFlag = 0;                // 2: the group contains an inversion; 1: it does not
  std::int32_t mSeitzMatrixCount = 0;             // at most 24
  std::int32_t mLatticeTranslations[kMaxLatticeTranslations][3] = {}; // row 0 is (0, 0, 0)
  std::int32_t mInversionTranslation[3] = {};     // t of the inversion x -> -x + t/12; (0,0,0) if none
  SeitzMatrix mSeitzMatrices[kMaxSeitzMatrices];
};

// The name of a tabulated setting. After a failed look-up or identification
// the record is cleared: number 0 and every text null.
struct TabulatedSettingName {
  int mNumber = 0;                       // 1-230, 0 when no setting matched
  const char* mSchoenflies = nullptr;    // "C2h^5"
  const char* mQualifier = nullptr;      // setting part of the extension: "b1", "-c2", "cab", "H"; "" if none
  const char* mHermannMauguin = nullptr; // "P 1 21/c 1", "P n m a", "F d -3 m", "R -3 c"
  const char* mExtension = nullptr;      // what follows ':' to name this setting: "b1", "1cab", "2", "R"; "" if none
  const char* mHall = nullptr;           // "-P 2ybc", "P 31 2c (0 0 1)"
};

// Makes the set P1: one Seitz matrix (identity, no translation), one lattice
// translation (0, 0, 0), no inversion (flag 1, translation 0), no-expand 0.
void ResetOperationSetToP1(SymmetryOperationSet& set);

// Looks a symbol up in the table selected by tableCode ('A': International
// Tables Volume A; any other code finds nothing). Accepted: Hermann-Mauguin
// symbols, short or full or setting-specific, in any case and spacing, with
// "2_1" or "21" ("P 21/c", "p21/c", "P 1 21/c 1", "P2_1/c", "Pnma", "P b n m");
// the monoclinic short forms of every setting ("P 21/n", "P 21/a"); the
// barless cubic forms ("Fm3m", "Ia3d") and the orthorhombic forms without 'e'
// ("Cmca", "Abm2", "Cmma", "Ccca"); bare numbers ("14"). A setting extension
// follows a ':' ("P 21/c :b2", "P n n n :2", "C c c e :1ba-c", "R -3 c :R",
// "227:2"); origin choice and axes may be given alone (":1", ":cab") or
// together in either order ("1cab", "cab1"), a monoclinic unique axis with or
// without cell choice (":b", ":c1", ":-b2"). Without an extension, and for a
// partial one, the first matching setting in table order is taken: unique
// axis b with cell choice 1, origin choice 1, hexagonal axes for R. An
// extension that the symbol's own setting lacks selects among all settings of
// the symbol's group ("P n m a :cab" is "P b n m", "P 21/c :c1" "P 1 1 21/a").
// Returns the group number (> 0) and fills the record, or returns 0 and clears
// the record. Hall symbols are not looked up here: read them with ReadHallSymbol.
int LookUpTabulatedSymbol(char tableCode, const std::string& symbol, TabulatedSettingName& name);

// Reads a Hall symbol ("-P 2ybc", "P 31 2c (0 0 1)", "-F 2uv 2vw", "P 3*")
// and generates its group into set. Lattice symbols P A B C I R S T F (an
// optional '-' before it adds the inversion), up to four matrix symbols
// separated by spaces, each [-]N[screw][axis][translations] with N in 1 2 3 4
// 6, axes x y z ' " * (implicit: z first; x for a 2 after a 2 or 4; ' for a 2
// after a 3 or 6; * for a 3 in third place), translations a b c n u v w d,
// then an optional origin shift "(vx vy vz)" in twelfths. Case is ignored.
// strict: the whole text must be read, with at most four matrix symbols (for
// example "P 7", "Q 1", trailing junk are rejected); not strict: reading stops
// at the first matrix symbol that cannot be read, any number of them is
// taken. A group that is not finite or needs more than 24 Seitz matrices or
// 108 lattice translations is always rejected.
// Returns 1 and overwrites set on success; returns 0 and leaves set unchanged
// on failure (SgKitErrorText tells why).
int ReadHallSymbol(const std::string& text, SymmetryOperationSet& set, bool strict);

// Fills the record with the first tabulated setting (in table order) whose
// full group equals the set's, operation by operation and translation by
// translation modulo whole cells, and returns its number; returns 0 and clears
// the record when none matches. Only one setting with the same operations
// exists, except that C c c e, A e a a and B b e b origin choice 1 are
// tabulated twice (two axis settings, one operation set each): the first is
// returned.
int IdentifyTabulatedSetting(const SymmetryOperationSet& set, TabulatedSettingName& name);

// Writes the operation as three expressions separated by separator (null:
// ","), such as "-x,y+1/2,-z+1/2" or "x-y,x,z+1/6". Rotation entries are
// divided by rotationBase, translations by translationBase (12 for the kit's
// records), both written as reduced fractions, or with decimal as decimals
// ("z+0.5"); translationFirst writes "1/2-x" instead of "-x+1/2"; lowerCase
// selects x y z over X Y Z. The text goes into buffer, bufferSize characters
// including the terminating zero; a null buffer selects the kit's own buffer
// (per thread, at most 128 characters, overwritten by the next call). Returns
// the text, or null when it does not fit or a base is not positive.
const char* RTMx2XYZ(const SeitzMatrix& matrix, int rotationBase, int translationBase,
                     bool decimal, bool translationFirst, bool lowerCase, const char* separator,
                     char* buffer, int bufferSize);

// The reason of the last failure of ReadHallSymbol, LookUpTabulatedSymbol or
// IdentifyTabulatedSetting on this thread ("" after a success).
const std::string& SgKitErrorText();

// The tabulated settings, for listings: index 1-530 in table order. Returns
// false and clears the record for another index.
int TabulatedSettingCount();
bool GetTabulatedSetting(int index, TabulatedSettingName& name);

} // namespace Marvane
