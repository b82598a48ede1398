/*
 * Checks the lookup of element and tube names and the tables behind it: elements, five-Gaussian
 * coefficients, radii, X-ray lines, neutron lengths and anomalous terms. Labels are first tested
 * on their own as normalised text, then through the Find functions, which either match a row, fall
 * back from an ion to its element or return null. The tables are walked up to their terminator
 * rows and compared with label lists and sample values written out here. GetAnomalousTerms comes
 * last, because its expected results are worked out from the points of the table already checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "structure/ElementTables.h"

using namespace Marvane;

namespace {

// Label order of the generated tables (the tables are matched in this order,
// so the order decides which row a partial match finds).
const char* const kFiveGaussianLabels[] = {
    "H", "D", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar",
    "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
    "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I", "Xe",
    "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu",
    "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "H1-", "Li1+", "Be2+", "Cval", "O1-", "O2-", "F1-",
    "Na1+", "Mg2+", "Al3+", "Sival", "Si4+", "Cl1-", "K1+", "Ca2+", "Sc3+", "Ti2+", "Ti3+", "Ti4+", "V2+",
    "V3+", "V5+", "Cr2+", "Cr3+", "Mn2+", "Mn3+", "Mn4+", "Fe2+", "Fe3+", "Co2+", "Co3+", "Ni2+", "Ni3+",
    "Cu1+", "Cu2+", "Zn2+", "Ga3+", "Ge4+", "Br1-", "Rb1+", "Sr2+", "Y3+", "Zr4+", "Nb3+", "Nb5+", "Mo3+",
    "Mo5+", "Mo6+", "Ru3+", "Ru4+", "Rh3+", "Rh4+", "Pd2+", "Pd4+", "Ag1+", "Ag2+", "Cd2+", "In3+", "Sn2+",
    "Sn4+", "Sb3+", "Sb5+", "I1-", "Cs1+", "Ba2+", "La3+", "Ce3+", "Ce4+", "Pr3+", "Pr4+", "Nd3+", "Pm3+",
    "Sm3+", "Eu2+", "Eu3+", "Gd3+", "Tb3+", "Dy3+", "Ho3+", "Er3+", "Tm3+", "Yb2+", "Yb3+", "Lu3+", "Hf4+",
    "Ta5+", "W6+", "Os4+", "Ir3+", "Ir4+", "Pt2+", "Pt4+", "Au1+", "Au3+", "Hg1+", "Hg2+", "Tl1+", "Tl3+",
    "Pb2+", "Pb4+", "Bi3+", "Bi5+", "Ra2+", "Ac3+", "Th4+", "U3+", "U4+", "U6+", "Np3+", "Np4+", "Np6+",
    "Pu3+", "Pu4+", "Pu6+", "Es", "Fm", "Md", "No", "Lr",
};
// Here the ions stand directly after their neutral element, unlike the five-Gaussian list, which
// gives the ions in a block after the neutral elements. A row moved between these positions
// changes the expected order.
const char* const kRadiusLabels[] = {
    "H", "H1+", "H1-", "D", "D1+", "D1-", "He", "Li", "Li1+", "Be", "Be2+", "B", "B1+", "B2+", "B3+", "B2-",
    "B3-", "C", "C1+", "C2+", "C3+", "C4+", "C1-", "C2-", "C4-", "N", "N1+", "N2+", "N3+", "N4+", "N5+",
    "N1-", "N2-", "N3-", "O", "O1-", "O2-", "F", "F7+", "F1-", "Ne", "Na", "Na1+", "Mg", "Mg2+", "Al", "Al3+",
    "Si", "Si2+", "Si3+", "Si4+", "Si1-", "Si4-", "P", "P1+", "P2+", "P3+", "P4+", "P5+", "P1-", "P2-", "P3-",
    "S", "S1+", "S2+", "S3+", "S4+", "S5+", "S6+", "S1-", "S2-", "Cl", "Cl1+", "Cl3+", "Cl5+", "Cl7+", "Cl1-",
    "Ar", "K", "K1+", "Ca", "Ca1+", "Ca2+", "Sc", "Sc1+", "Sc2+", "Sc3+", "Ti", "Ti2+", "Ti3+", "Ti4+", "V",
    "V1+", "V2+", "V3+", "V4+", "V5+", "Cr", "Cr1+", "Cr2+", "Cr3+", "Cr4+", "Cr5+", "Cr6+", "Mn", "Mn1+",
    "Mn2+", "Mn3+", "Mn4+", "Mn5+", "Mn6+", "Mn7+", "Mn1-", "Fe", "Fe1+", "Fe2+", "Fe3+", "Fe4+", "Fe6+",
    "Co", "Co1+", "Co2+", "Co3+", "Co4+", "Co1-", "Ni", "Ni1+", "Ni2+", "Ni3+", "Ni4+", "Cu", "Cu1+", "Cu2+",
    "Cu3+", "Zn", "Zn2+", "Ga", "Ga1+", "Ga2+", "Ga3+", "Ge", "Ge2+", "Ge3+", "Ge4+", "Ge4-", "As", "As2+",
    "As3+", "As4+", "As5+", "As1-", "As2-", "As3-", "Se", "Se1+", "Se2+", "Se4+", "Se6+", "Se1-", "Se2-",
    "Br", "Br1+", "Br3+", "Br5+", "Br7+", "Br1-", "Kr", "Kr2+", "Rb", "Rb1+", "Sr", "Sr2+", "Y", "Y1+", "Y2+",
    "Y3+", "Zr", "Zr1+", "Zr2+", "Zr3+", "Zr4+", "Nb", "Nb1+", "Nb2+", "Nb3+", "Nb4+", "Nb5+", "Mo", "Mo1+",
    "Mo2+", "Mo3+", "Mo4+", "Mo5+", "Mo6+", "Tc", "Tc2+", "Tc3+", "Tc4+", "Tc6+", "Tc7+", "Ru", "Ru2+",
    "Ru3+", "Ru4+", "Ru5+", "Ru6+", "Ru7+", "Rh", "Rh1+", "Rh2+", "Rh3+", "Rh4+", "Rh5+", "Rh1-", "Pd",
    "Pd1+", "Pd2+", "Pd3+", "Pd4+", "Ag", "Ag1+", "Ag2+", "Ag3+", "Cd", "Cd2+", "In", "In1+", "In2+", "In3+",
    "Sn", "Sn2+", "Sn3+", "Sn4+", "Sb", "Sb2+", "Sb3+", "Sb4+", "Sb5+", "Sb6+", "Sb2-", "Sb3-", "Te", "Te1+",
    "Te2+", "Te4+", "Te6+", "Te1-", "Te2-", "I", "I1+", "I3+", "I5+", "I7+", "I1-", "Xe", "Xe2+", "Xe4+",
    "Xe6+", "Xe8+", "Cs", "Cs1+", "Ba", "Ba2+", "La", "La1+", "La2+", "La3+", "La4+", "Ce", "Ce2+", "Ce3+",
    "Ce4+", "Pr", "Pr2+", "Pr3+", "Pr4+", "Nd", "Nd2+", "Nd3+", "Nd4+", "Pm", "Pm3+", "Sm", "Sm2+", "Sm3+",
    "Eu", "Eu2+", "Eu3+", "Eu4+", "Gd", "Gd1+", "Gd2+", "Gd3+", "Gd4+", "Tb", "Tb1+", "Tb2+", "Tb3+", "Tb4+",
    "Dy", "Dy2+", "Dy3+", "Ho", "Ho2+", "Ho3+", "Er", "Er1+", "Er2+", "Er3+", "Tm", "Tm2+", "Tm3+", "Yb",
    "Yb2+", "Yb3+", "Lu", "Lu2+", "Lu3+", "Hf", "Hf2+", "Hf3+", "Hf4+", "Ta", "Ta1+", "Ta2+", "Ta3+", "Ta4+",
    "Ta5+", "W", "W2+", "W3+", "W4+", "W5+", "W6+", "Re", "Re1+", "Re2+", "Re3+", "Re4+", "Re5+", "Re6+",
    "Re7+", "Os", "Os1+", "Os2+", "Os4+", "Os5+", "Os6+", "Os7+", "Os8+", "Ir", "Ir1+", "Ir2+", "Ir3+",
    "Ir4+", "Ir5+", "Pt", "Pt2+", "Pt3+", "Pt4+", "Pt5+", "Pt6+", "Au", "Au1+", "Au2+", "Au3+", "Au5+", "Hg",
    "Hg1+", "Hg2+", "Tl", "Tl1+", "Tl3+", "Pb", "Pb2+", "Pb4+", "Bi", "Bi1+", "Bi2+", "Bi3+", "Bi5+", "Bi2-",
    "Po", "Po2+", "Po4+", "Po6+", "At", "At7+", "Rn", "Fr", "Fr1+", "Ra", "Ra2+", "Ac", "Ac3+", "Th", "Th2+",
    "Th3+", "Th4+", "Pa", "Pa3+", "Pa4+", "Pa5+", "U", "U1+", "U2+", "U3+", "U4+", "U5+", "U6+", "Np", "Np2+",
    "Np3+", "Np4+", "Np5+", "Np6+", "Np7+", "Pu", "Pu2+", "Pu3+", "Pu4+", "Pu5+", "Pu6+", "Am", "Am2+",
    "Am3+", "Am4+", "Am5+", "Am6+", "Cm", "Cm3+", "Cm4+", "Bk", "Bk3+", "Bk4+", "Cf", "Cf3+", "Es", "Fm",
    "Md", "No", "Lr",
};
// There are no ions in this list, and it goes from Bi straight to Th and U. The elements left out,
// such as Po, Ra and Pa, are used below as labels that must find nothing.
const char* const kNeutronLabels[] = {
    "H", "D", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar",
    "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
    "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I", "Xe",
    "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu",
    "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Th", "U",
};

// The row types name their label field in their own struct, so the field is passed as a pointer to
// member and one function serves the different tables.
template <class Row>
std::vector<std::string> Labels(const Row* table, const char* Row::*label) {
  std::vector<std::string> labels;
  // The end is a row with a null label, not a known length; that row itself is not collected.
  for (const Row* row = table; row->*label != nullptr; ++row) labels.push_back(row->*label);
  return labels;
}

// N is deduced from the array, so the lists above need no terminator. Comparing two vectors then
// checks the row count, the spelling and the order in one step.
template <size_t N>
std::vector<std::string> Expected(const char* const (&labels)[N]) {
  return std::vector<std::string>(labels, labels + N);
}

// Size is the room the function is told it has, terminator included, and must not exceed the 32
// characters of the buffer.
std::string Normalised(const char* label, int exact, int size) {
  char out[32];
  // Filling with x means that an empty result can only come from a terminator written by the
  // function, not from a buffer that happened to be zero.
  std::memset(out, 'x', sizeof out);
  NormaliseElementLabel(label, exact, out, size);
  return out;
}

// Looks up with the default, loose matching. A missing row becomes the text "(null)", so case
// tables can list misses like any other result.
std::string FiveGaussianLabel(const char* label) {
  const FiveGaussianEntry* row = FindFiveGaussian(label);
  return row ? row->mLabel : "(null)";
}

// -1 marks a missing row. Zero would not do, since the terminator row of the periodic table
// carries atomic number 0.
int AtomicNumber(const char* label, int exact = 0) {
  const PeriodicTableEntry* row = FindElement(label, exact);
  return row ? row->mAtomicNumber : -1;
}

// Gives the raw points of an element, or null without a table, so tests can work out expected
// terms from the same numbers that GetAnomalousTerms reads.
const AnomalousPoint* AnomalousPoints(const char* label) {
  const AnomalousTableEntry* row = FindAnomalousTable(label);
  return row ? row->mPoints : nullptr;
}

} // namespace

// ---------------------------------------------------------------- normalisation

TEST(NormaliseElementLabel, CanonicalFormOfLabels) {
  struct Case {
    const char* label;
    int exact;
    int size;
    const char* expected;
  };
  // The size counts the terminator: "Fe3+" with size 3 leaves two characters and gives "FE". A
  // sign without a digit gets a 1 if there is room, so "Na+" gives "NA1+" with size 6 but "NA+"
  // with size 4. With exact set, a label that was cut or has text left over gives an empty result
  // instead of its beginning.
  const Case cases[] = {
      {"fe3+", 0, 6, "FE3+"},
      {"Fe3+", 1, 6, "FE3+"},
      {"O-", 0, 6, "O1-"},
      {"Na+", 0, 6, "NA1+"},
      {"Fe3", 0, 6, "FE"},          // a digit without a sign is dropped
      {"Fe3", 1, 6, "FE"},
      {"  Cl1-  ", 0, 6, "CL1-"},   // blanks around
      {"\tcu\n", 1, 6, "CU"},
      {"Fe3+ ", 1, 6, "FE3+"},      // a blank after the label is fine with exact
      {"Fe3+x", 0, 6, "FE3+"},
      {"Fe3+x", 1, 6, ""},          // something left over
      {"C12", 0, 6, "C"},
      {"C12", 1, 6, ""},            // stopped on the second digit
      {"Fe 3+", 0, 6, "FE"},        // a blank ends the label
      {"Fe3x", 0, 6, "FE"},         // a letter after a digit ends it
      {"O2-", 0, 3, "O-"},          // no room for the digit
      {"O2-", 0, 4, "O2-"},
      {"Na+", 0, 4, "NA+"},
      {"Fe3+", 0, 3, "FE"},         // cut to the table's length
      {"Fe3+", 1, 3, ""},
      {"Sival", 0, 6, "SIVAL"},
      {"Sival", 0, 5, "SIVA"},
      {"3+", 0, 6, "3+"},
      {"", 0, 6, ""},
      {"   ", 0, 6, ""},
      {"Fe", 0, 1, ""},             // no room at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(Normalised(c.label, c.exact, c.size), c.expected)
        << "'" << c.label << "' exact " << c.exact << " size " << c.size;
}

TEST(NormaliseElementLabel, NullLabelGivesEmptyText) {
  // A null label must still leave a terminated, empty text, as callers go on to use the buffer.
  EXPECT_EQ(Normalised(nullptr, 0, 6), "");
  NormaliseElementLabel("Fe", 0, nullptr, 6);  // must not write anywhere
}

// ---------------------------------------------------------------- periodic table

TEST(PeriodicTable, LayoutAndTellingRows) {
  // The loop leaves row on the terminator, which the checks after it read. Only the numbers are
  // collected here; names and masses are sampled further down.
  std::vector<int> z;
  const PeriodicTableEntry* row = gPeriodicTable;
  for (; row->mSymbol != nullptr; ++row) z.push_back(row->mAtomicNumber);
  // 103 elements plus deuterium make 104 rows. The check is an ASSERT because the lines below
  // index the rows directly.
  ASSERT_EQ(z.size(), 104u);
  EXPECT_EQ(row->mAtomicNumber, 0);  // terminator: a row of zeros
  EXPECT_EQ(row->mName, nullptr);
  EXPECT_EQ(row->mAtomicMass, 0.f);
  EXPECT_EQ(z[0], 1);
  EXPECT_EQ(z[1], 1);  // deuterium right after hydrogen
  // Deuterium takes index 1, which shifts the later rows by one: helium is at index 2 with Z = 2
  // and lawrencium at index 103 with Z = 103. From index 2 on, position and atomic number must
  // therefore agree.
  for (size_t i = 2; i < z.size(); ++i) EXPECT_EQ(z[i], static_cast<int>(i)) << i;

  struct Telling {
    int index;
    int z;
    const char* symbol;
    const char* name;
    float mass;
  };
  // The first number is the row index and the second the atomic number; they differ only for
  // hydrogen. The spellings aluminium, sulphur and caesium are part of what is pinned.
  const Telling telling[] = {
      {0, 1, "H", "hydrogen", 1.008f},   {1, 1, "D", "deuterium", 2.0f},
      {6, 6, "C", "carbon", 12.011f},    {26, 26, "Fe", "iron", 55.847f},
      {92, 92, "U", "uranium", 238.028f}, {103, 103, "Lr", "lawrencium", 260.0f},
      {13, 13, "Al", "aluminium", 26.982f}, {16, 16, "S", "sulphur", 32.066f},
      {55, 55, "Cs", "caesium", 132.905f},
  };
  for (const Telling& t : telling) {
    const PeriodicTableEntry& r = gPeriodicTable[t.index];
    EXPECT_EQ(r.mAtomicNumber, t.z);
    EXPECT_STREQ(r.mSymbol, t.symbol);
    EXPECT_STREQ(r.mName, t.name);
    EXPECT_FLOAT_EQ(r.mAtomicMass, t.mass) << t.symbol;
  }
}

TEST(FindElement, MatchesSymbolsAndFallsBackToTheElement) {
  struct Case {
    const char* label;
    int exact;
    int z;
  };
  // "CA" must give calcium and not stop at carbon, while "Cval" has no row of its own and falls
  // back to carbon. With exact set, "Fe3+" fails because its charge matches no symbol, but "C1"
  // still succeeds: a digit without a sign is dropped, which leaves plain "C".
  const Case cases[] = {
      {"D", 0, 1},     {"H", 0, 1},      {"Fe3+", 0, 26}, {"fe", 0, 26},  {"C1", 0, 6},
      {"Ca", 0, 20},   {"CA", 0, 20},    {"C", 0, 6},     {"O2-", 0, 8},  {" Cl1- ", 0, 17},
      {"Cval", 0, 6},  {"Sival", 0, 14}, {"Np", 0, 93},   {"Pu", 0, 94},  {"Cm", 0, 96},
      {"Lr", 0, 103},  {"Q", 0, -1},     {"", 0, -1},     {"3+", 0, -1},  {"Xx", 0, -1},
      {"Fe", 1, 26},   {"Ca", 1, 20},    {"Fe3+", 1, -1}, {"C1", 1, 6},   {"Q", 1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(AtomicNumber(c.label, c.exact), c.z) << c.label << " exact " << c.exact;
  // D and H share atomic number 1, so the cases above cannot tell their rows apart; the symbol
  // can.
  EXPECT_STREQ(FindElement("D")->mSymbol, "D");
  EXPECT_EQ(FindElement(nullptr), nullptr);
}

// ---------------------------------------------------------------- five Gaussians

TEST(FiveGaussianTable, LabelsInTableOrder) {
  // A row inserted, lost or moved shows up here, before the lookup tests that depend on the order.
  EXPECT_EQ(Labels(gFiveGaussianTable, &FiveGaussianEntry::mLabel), Expected(kFiveGaussianLabels));
}

TEST(FiveGaussianTable, TellingRows) {
  struct Telling {
    const char* label;
    float a[5];
    float b[5];
    float c;
  };
  // Carbon is a useful sample because its fourth amplitude and exponent are negative and its
  // constant is large, so a lost sign would be noticed.
  const Telling telling[] = {
      {"H", {0.413048f, 0.294953f, 0.187491f, 0.080701f, 0.023736f},
       {15.569946f, 32.398468f, 5.711404f, 61.889874f, 1.334118f}, 0.000049f},
      {"C", {2.657506f, 1.078079f, 1.490909f, -4.241070f, 0.713791f},
       {14.780758f, 0.776775f, 42.086843f, -0.000294f, 0.239535f}, 4.297983f},
      {"O", {2.960427f, 2.508818f, 0.637853f, 0.722838f, 1.142756f},
       {14.182259f, 5.936858f, 0.112726f, 34.958481f, 0.390240f}, 0.027014f},
  };
  for (const Telling& t : telling) {
    // Exact matching keeps a fallback row from standing in for a missing one, and the ASSERT stops
    // the test before a null row is read.
    const FiveGaussianEntry* row = FindFiveGaussian(t.label, 1);
    ASSERT_NE(row, nullptr) << t.label;
    for (int i = 0; i < 5; ++i) {
      EXPECT_FLOAT_EQ(row->mA[i], t.a[i]) << t.label << " a" << i + 1;
      EXPECT_FLOAT_EQ(row->mB[i], t.b[i]) << t.label << " b" << i + 1;
    }
    EXPECT_FLOAT_EQ(row->mC, t.c) << t.label;
  }
  // O at s = 0: a1 + ... + a5 + c, close to its eight electrons.
  const FiveGaussianEntry* o = FindFiveGaussian("O");
  // At s = 0 each exponential is 1, so the b values drop out. With the O row above, the five
  // amplitudes add up to 7.972692, and with c = 0.027014 the sum is 7.999706.
  float f0 = o->mC;
  for (float a : o->mA) f0 += a;
  EXPECT_NEAR(f0, 7.9997f, 1e-4f);
}

TEST(FiveGaussianTable, DeuteriumRepeatsHydrogenAndLastFiveRowsAreEmpty) {
  const FiveGaussianEntry* h = FindFiveGaussian("H", 1);
  const FiveGaussianEntry* d = FindFiveGaussian("D", 1);
  ASSERT_NE(d, nullptr);
  // Deuterium has to be a row of its own holding the same numbers, not a lookup that is redirected
  // to hydrogen.
  EXPECT_NE(d, h);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d->mA[i], h->mA[i]);
    EXPECT_EQ(d->mB[i], h->mB[i]);
  }
  EXPECT_EQ(d->mC, h->mC);

  const FiveGaussianEntry* row = gFiveGaussianTable;
  while (row->mLabel != nullptr) ++row;
  // The walk has stopped on the terminator, so the five rows before it are the last labelled ones.
  const FiveGaussianEntry* last5 = row - 5;
  const char* names[] = {"Es", "Fm", "Md", "No", "Lr"};
  for (int k = 0; k < 5; ++k) {
    EXPECT_STREQ(last5[k].mLabel, names[k]);
    // These rows exist only as labels. All coefficients are zero, and a lookup must treat them as
    // missing instead of handing out a scattering factor of zero, as the "Es" and "Lr" cases of
    // the next test show.
    EXPECT_EQ(last5[k].mC, 0.f);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(last5[k].mA[i] == 0.f && last5[k].mB[i] == 0.f) << names[k];
  }
  // Every other row holds coefficients.
  for (const FiveGaussianEntry* r = gFiveGaussianTable; r < last5; ++r) EXPECT_NE(r->mA[0], 0.f) << r->mLabel;
}

TEST(FindFiveGaussian, LabelMatching) {
  struct Case {
    const char* label;
    const char* row;
  };
  // An ion without a row falls back to its element, so "Fe4+" gives Fe while "Fe2+" has its own
  // row. The fallback needs a complete symbol: "Cv" and "Fex" find nothing although C and Fe
  // exist. "Es" finds nothing because its row is empty, and "Es3+" fails with it.
  const Case cases[] = {
      {"Fe3+", "Fe3+"},   {"fe3+", "Fe3+"},  {"  Fe3+", "Fe3+"}, {"Fe3+ ", "Fe3+"},
      {"Fe4+", "Fe"},     {"Fe2-", "Fe"},    {"Fe2+", "Fe2+"},   {"O-", "O1-"},
      {"O2-", "O2-"},     {"Cval", "Cval"},  {"Sival", "Sival"}, {"Si4+", "Si4+"},
      {"Si2-", "Si"},     {"H1-", "H1-"},    {"H1+", "H"},       {"D", "D"},
      {"D1+", "D"},       {"Np5+", "Np"},    {"Pu6+", "Pu6+"},   {"Cf3+", "Cf"},
      {"Fe3", "Fe"},      {"C12", "C"},      {"Ca", "Ca"},       {"U", "U"},
      {"Es", "(null)"},   {"Lr", "(null)"},  {"Es3+", "(null)"}, {"Q", "(null)"},
      {"", "(null)"},     {"Cv", "(null)"},  {"Fex", "(null)"},  {"Xe", "Xe"},
  };
  for (const Case& c : cases) EXPECT_EQ(FiveGaussianLabel(c.label), c.row) << "'" << c.label << "'";
  // Exact switches off the fallback from "Fe4+" to Fe but not the tolerance for case, which the
  // next line checks.
  EXPECT_EQ(FindFiveGaussian("Fe4+", 1), nullptr);
  EXPECT_STREQ(FindFiveGaussian("fe3+", 1)->mLabel, "Fe3+");
  EXPECT_EQ(FindFiveGaussian(nullptr), nullptr);
}

// ---------------------------------------------------------------- radii

TEST(AtomRadiusTable, LabelsInTableOrderAndTellingRows) {
  // The complete label order is compared first, so the samples below can concentrate on the
  // values.
  EXPECT_EQ(Labels(gAtomRadiusTable, &AtomRadiusEntry::mLabel), Expected(kRadiusLabels));
  struct Telling {
    const char* label;
    float radius;
  };
  // The radii of H1+ and D1+ are negative and must come through with their sign, so code that uses
  // a radius cannot take it to be positive. Es to Lr share one value, 1.42.
  const Telling telling[] = {
      {"H", 0.78f},  {"D", 0.78f},   {"He", 1.0f},   {"C", 0.86f},    {"N", 0.8f},
      {"O", 0.66f},  {"O2-", 1.21f}, {"Si", 1.34f},  {"Cl1-", 1.81f}, {"Fe", 1.27f},
      {"Fe2+", 0.61f}, {"Fe3+", 0.49f}, {"Cu", 1.28f}, {"U", 1.55f},  {"Es", 1.42f},
      {"Fm", 1.42f}, {"Md", 1.42f},  {"No", 1.42f},  {"Lr", 1.42f},   {"H1+", -0.38f},
      {"D1+", -0.24f},
  };
  for (const Telling& t : telling) {
    // With exact set, "O2-" cannot be answered by the row of O, whose radius is 0.66 instead of
    // 1.21; the label check below confirms which row was found.
    const AtomRadiusEntry* row = FindAtomRadius(t.label, 1);
    ASSERT_NE(row, nullptr) << t.label;
    EXPECT_STREQ(row->mLabel, t.label);
    EXPECT_FLOAT_EQ(row->mRadius, t.radius) << t.label;
  }
}

TEST(FindAtomRadius, LabelMatching) {
  struct Case {
    const char* label;
    const char* row;
  };
  // The rules are those of the five-Gaussian lookup, but the table differs: "Cval" falls back to C
  // since there is no valence row, and "Es3+" finds Es because that row holds a real radius.
  const Case cases[] = {
      {"Fe5+", "Fe"},  {"fe3+", "Fe3+"}, {"Fe2-", "Fe"},  {"O-", "O1-"},   {"Cval", "C"},
      {"Np8+", "Np"},  {"Cm", "Cm"},     {"Cm2+", "Cm"},  {"Es3+", "Es"},  {"Q", "(null)"},
      {"Xy", "(null)"}, {"", "(null)"},
  };
  for (const Case& c : cases) {
    const AtomRadiusEntry* row = FindAtomRadius(c.label);
    // Turning one side into a std::string makes this a comparison of text; two plain character
    // pointers would be compared by address.
    EXPECT_EQ(row ? row->mLabel : "(null)", std::string(c.row)) << c.label;
  }
}

// ---------------------------------------------------------------- X-ray tubes

TEST(XRayTubeTable, AllLinesInOrder) {
  struct Line {
    const char* name;
    float wavelength;
  };
  // Each metal has three rows: A1, A2 and the bare name, whose wavelength lies between the two.
  // For Cu, (2 x 1.54056 + 1.54439) / 3 = 1.5418, the usual weighting of the doublet.
  const Line lines[] = {
      {"CrA1", 2.2897f},  {"CrA2", 2.29361f}, {"Cr", 2.2909f},  {"FeA1", 1.93604f}, {"FeA2", 1.93998f},
      {"Fe", 1.9373f},    {"CuA1", 1.54056f}, {"CuA2", 1.54439f}, {"Cu", 1.5418f},  {"MoA1", 0.7093f},
      {"MoA2", 0.71359f}, {"Mo", 0.7107f},    {"AgA1", 0.55941f}, {"AgA2", 0.5638f}, {"Ag", 0.5608f},
  };
  size_t n = 0;
  for (const XRayTubeEntry* row = gXRayTubeTable; row->mName != nullptr; ++row, ++n) {
    // Stops the test before lines is read past its end if the table has grown; the count after the
    // loop catches a table that has become shorter.
    ASSERT_LT(n, 15u);
    EXPECT_STREQ(row->mName, lines[n].name);
    EXPECT_EQ(row->mWavelength, lines[n].wavelength) << row->mName;
  }
  EXPECT_EQ(n, 15u);
}

TEST(FindXRayTube, NamesIgnoringCaseOnly) {
  struct Case {
    const char* name;
    float wavelength;  // 0: not found
  };
  // Tube names are matched whole, apart from case. Blanks around the name and beginnings such as
  // "CuA" or "C" fail, although blanks are accepted in element labels. Zero can stand for a miss
  // because no line in the table has wavelength 0.
  const Case cases[] = {
      {"cua1", 1.54056f}, {"CUA1", 1.54056f}, {"Cu", 1.5418f}, {"cu", 1.5418f}, {"MoA2", 0.71359f},
      {"ag", 0.5608f},    {"Cu ", 0.f},       {" Cu", 0.f},    {"CuKa", 0.f},   {"CuA", 0.f},
      {"C", 0.f},         {"CoA1", 0.f},      {"", 0.f},
  };
  for (const Case& c : cases) {
    const XRayTubeEntry* row = FindXRayTube(c.name);
    EXPECT_EQ(row ? row->mWavelength : 0.f, c.wavelength) << "'" << c.name << "'";
  }
  EXPECT_EQ(FindXRayTube(nullptr), nullptr);
}

// ---------------------------------------------------------------- neutron lengths

TEST(NeutronTable, LabelsInTableOrderAndTellingRows) {
  EXPECT_EQ(Labels(gNeutronTable, &NeutronLengthEntry::mLabel), Expected(kNeutronLabels));
  struct Telling {
    const char* label;
    float real, imag, cross;
  };
  // The imaginary length is zero or negative in these samples. B, Cd and Gd are strong absorbers,
  // so they show whether the sign of the imaginary part and the large cross sections are kept.
  const Telling telling[] = {
      {"H", -3.739f, 0.f, 0.3326f}, {"D", 6.671f, 0.f, 0.000519f}, {"B", 5.3f, -0.213f, 767.f},
      {"Cd", 4.87f, -0.7f, 2520.f}, {"Gd", 6.5f, -13.82f, 49700.f}, {"U", 8.417f, 0.f, 7.57f},
  };
  for (const Telling& t : telling) {
    const NeutronLengthEntry* row = FindNeutronLength(t.label, 1);
    ASSERT_NE(row, nullptr) << t.label;
    EXPECT_FLOAT_EQ(row->mLengthReal, t.real) << t.label;
    EXPECT_FLOAT_EQ(row->mLengthImag, t.imag) << t.label;
    EXPECT_FLOAT_EQ(row->mAbsorptionCross, t.cross) << t.label;
  }
}

TEST(FindNeutronLength, IonsFindTheirElementButNeverAnotherOne) {
  struct Case {
    const char* label;
    const char* row;
  };
  // Dropping the charge is allowed, dropping a letter is not. Np must not end at N, Pu at P, Cm or
  // Cf at C, Bk at B, or Fr at F, although those shorter symbols are all in the table.
  const Case cases[] = {
      {"Fe3+", "Fe"},   {"O2-", "O"},     {"cl1-", "Cl"},   {"D", "D"},       {"U6+", "U"},
      {"Th4+", "Th"},   {"Cval", "C"},    {"Ca", "Ca"},     {"Np", "(null)"}, {"Pu", "(null)"},
      {"Cm", "(null)"}, {"Np3+", "(null)"}, {"Po", "(null)"}, {"Bk", "(null)"}, {"Cf", "(null)"},
      {"Fr", "(null)"}, {"Ra2+", "(null)"}, {"Pa", "(null)"}, {"Am", "(null)"}, {"Q", "(null)"},
  };
  for (const Case& c : cases) {
    const NeutronLengthEntry* row = FindNeutronLength(c.label);
    EXPECT_EQ(row ? row->mLabel : "(null)", std::string(c.row)) << c.label;
  }
}

// ---------------------------------------------------------------- anomalous terms

TEST(AnomalousTable, ElementsHydrogenToUraniumWithIncreasingEnergies) {
  std::vector<std::string> expected;
  // The periodic table supplies the expected labels: it runs up to uranium and stops at neptunium,
  // 93. Deuterium is left out because the anomalous table has no row for it.
  for (const PeriodicTableEntry* e = gPeriodicTable; e->mAtomicNumber <= 92 && e->mSymbol; ++e)
    if (std::strcmp(e->mSymbol, "D") != 0) expected.push_back(e->mSymbol);
  EXPECT_EQ(Labels(gAnomalousTable, &AnomalousTableEntry::mLabel), expected);

  for (const AnomalousTableEntry* t = gAnomalousTable; t->mLabel != nullptr; ++t) {
    // The number of points differs from element to element, and the list ends at an energy of
    // zero, so the length has to be counted before the last point can be read.
    const AnomalousPoint* p = t->mPoints;
    int n = 0;
    while (p[n].mEnergy != 0.f) ++n;
    // The bounds also support later tests, which use fixed indices up to 481 and so need at least
    // 482 points.
    EXPECT_GE(n, 501) << t->mLabel;
    EXPECT_LE(n, 516) << t->mLabel;
    // The energies are in eV and run from 10 to 30000 for each element. Requests above the upper
    // end get no value, while those below the lower end are extrapolated.
    EXPECT_EQ(p[0].mEnergy, 10.f) << t->mLabel;
    EXPECT_EQ(p[n - 1].mEnergy, 30000.f) << t->mLabel;
    const int z = FindElement(t->mLabel, 1)->mAtomicNumber;
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        // Strictly increasing energies let a search find one interval, and keep the interpolation
        // from dividing by a zero width.
        EXPECT_LT(p[i - 1].mEnergy, p[i].mEnergy) << t->mLabel << " " << i;
      }
      // f1 is missing exactly below 29.3 eV.
      EXPECT_EQ(p[i].mF1 == kAnomalousNoValue, p[i].mEnergy < 29.3f) << t->mLabel << " " << p[i].mEnergy;
      EXPECT_GE(p[i].mF2, 0.f) << t->mLabel << " " << p[i].mEnergy;
    }
    // f1 includes Z, to which it tends at high energy (30 keV is near the K edges of Cd to Sb).
    EXPECT_NEAR(p[n - 1].mF1, z, 0.1f * z) << t->mLabel;
  }
}

TEST(FindAnomalousTable, DeuteriumTakesHydrogenAndNoOtherElementFallsBack) {
  struct Case {
    const char* label;
    const char* row;
  };
  // "D" works through hydrogen, since there is no D row. The elements beyond uranium find nothing,
  // even where their first letter is itself an element, as with Np and Pu.
  const Case cases[] = {
      {"H", "H"},       {"D", "H"},       {"Fe3+", "Fe"},   {"fe", "Fe"},     {"U", "U"},
      {"U6+", "U"},     {"Cval", "C"},    {"O2-", "O"},     {"Np", "(null)"}, {"Pu", "(null)"},
      {"Cm", "(null)"}, {"Am", "(null)"}, {"Pu4+", "(null)"}, {"Q", "(null)"}, {"", "(null)"},
  };
  for (const Case& c : cases) {
    const AnomalousTableEntry* row = FindAnomalousTable(c.label);
    EXPECT_EQ(row ? row->mLabel : "(null)", std::string(c.row)) << c.label;
  }
}

TEST(GetAnomalousTerms, AtTabulatedEnergiesGivesTheEntry) {
  const AnomalousPoint* cu = AnomalousPoints("Cu");
  ASSERT_NE(cu, nullptr);
  // Samples from the lower, middle and upper part of the table, all at points that have an f1
  // value.
  for (int i : {100, 300, 450}) {
    float fp = 0.f, fpp = 0.f;
    GetAnomalousTerms("Cu", cu[i].mEnergy, fp, fpp);
    // The table stores f1 with the atomic number included, while the function returns f' = f1 - Z;
    // for copper 29 is taken off. The second term is returned as stored.
    EXPECT_NEAR(fp, cu[i].mF1 - 29.f, 2e-5f) << cu[i].mEnergy;
    EXPECT_NEAR(fpp, cu[i].mF2, 2e-5f) << cu[i].mEnergy;
  }
}

TEST(GetAnomalousTerms, InterpolatesLinearlyBetweenEntries) {
  const AnomalousPoint* fe = AnomalousPoints("Fe");
  // Index i + 1 is read as well, so the highest index used is 481.
  for (int i : {120, 333, 480}) {
    const AnomalousPoint& a = fe[i];
    const AnomalousPoint& b = fe[i + 1];
    for (float t : {0.25f, 0.5f, 0.9f}) {
      // t is the fraction of the interval in energy itself, not in its logarithm: at t = 0.25 both
      // terms must have gone a quarter of the way from a to b.
      const float e = a.mEnergy + t * (b.mEnergy - a.mEnergy);
      float fp = 0.f, fpp = 0.f;
      GetAnomalousTerms("Fe", e, fp, fpp);
      // Subtracting Z = 26 after interpolating f1 gives the same result as interpolating f',
      // because Z is constant over the interval.
      EXPECT_NEAR(fp, a.mF1 + t * (b.mF1 - a.mF1) - 26.f, 1e-4f) << e;
      EXPECT_NEAR(fpp, a.mF2 + t * (b.mF2 - a.mF2), 1e-4f) << e;
    }
  }
}

TEST(GetAnomalousTerms, AgreesWithThePublishedTables) {
  // Values of the Henke, Gullikson and Davis tables at energies between the
  // tabulated points, at edges and far from them.
  struct Case {
    const char* label;
    float energy;
    float fPrime, fSecond;
  };
  // The O and Si energies sit close to absorption edges, where f' drops sharply and a wrong
  // interval would show at once. U at 30000 is the last tabulated energy and must still have a
  // value.
  const Case cases[] = {
      {"Cu", 8000.f, -1.93217f, 0.614469f},   {"Cu", 8047.8f, -1.97452f, 0.607688f},
      {"Fe", 7000.f, -3.99542f, 0.495285f},   {"Gd", 8047.8f, -9.36738f, 13.2450f},
      {"O", 543.1f, -10.9712f, 2.31803f},     {"U", 17166.3f, -26.0231f, 7.58441f},
      {"Mo", 17479.3f, -1.69571f, 0.700933f}, {"Pb", 100.f, -55.9611f, 15.2917f},
      {"Si", 1839.5f, -9.42841f, 4.15576f},   {"Cu", 29.31f, -27.4454f, 4.70985f},
      {"U", 30000.f, -1.33970f, 7.15894f},
  };
  for (const Case& c : cases) {
    float fp = 0.f, fpp = 0.f;
    GetAnomalousTerms(c.label, c.energy, fp, fpp);
    // The margin has a fixed and a relative part: for copper at 8000 eV it is 2e-4 + 2e-5 x
    // 1.93217, about 2.4e-4. The fixed part is wider than for f'', because f' is a difference: for
    // U at 30 keV it is about 90.66 - 92.
    EXPECT_NEAR(fp, c.fPrime, 2e-4f + 2e-5f * std::fabs(c.fPrime)) << c.label << " " << c.energy;
    EXPECT_NEAR(fpp, c.fSecond, 2e-5f + 2e-5f * c.fSecond) << c.label << " " << c.energy;
  }
}

TEST(GetAnomalousTerms, DeuteriumGivesHydrogensTerms) {
  // The two pairs start from different values, so outputs left untouched could not pass as equal.
  float hp = 0.f, hpp = 0.f, dp = 1.f, dpp = 1.f;
  GetAnomalousTerms("H", 500.f, hp, hpp);
  GetAnomalousTerms("D", 500.f, dp, dpp);
  // Makes sure hydrogen has a real term here; otherwise two equal failures would satisfy the
  // comparison below.
  EXPECT_GT(hpp, 0.f);
  EXPECT_EQ(dp, hp);
  EXPECT_EQ(dpp, hpp);
}

TEST(GetAnomalousTerms, NoValueCases) {
  struct Case {
    const char* label;
    float energy;
  };
  // The cases cover labels without a table, energies above the last point, even by half an eV, and
  // energies that are not positive. NaN needs its own case: its ordered comparisons are false, so
  // it slips through a range test that only asks whether the energy is too low or too high.
  const Case cases[] = {
      {"Am", 8000.f}, {"Np", 8000.f}, {"Pu", 8000.f}, {"Cm", 8000.f}, {"Q", 8000.f},
      {"", 8000.f},   {"Cu", 40000.f}, {"Cu", 30000.5f}, {"Cu", 0.f},  {"Cu", -5.f},
      {"Cu", std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    float fp = 0.f, fpp = 0.f;
    // Both outputs start at zero, so finding the marker in them proves that the function wrote
    // them. A caller must compare with kAnomalousNoValue before using either term.
    GetAnomalousTerms(c.label, c.energy, fp, fpp);
    EXPECT_EQ(fp, kAnomalousNoValue) << c.label << " " << c.energy;
    EXPECT_EQ(fpp, kAnomalousNoValue) << c.label << " " << c.energy;
  }
  float fp = 0.f, fpp = 0.f;
  GetAnomalousTerms(nullptr, 8000.f, fp, fpp);
  EXPECT_EQ(fp, kAnomalousNoValue);
  EXPECT_EQ(fpp, kAnomalousNoValue);
}

TEST(GetAnomalousTerms, LowEnergiesHaveOnlyTheImaginaryTerm) {
  // Below 29.3 eV f1 is not tabulated; between the last missing and the first
  // present f1 no value is made up either.
  for (float e : {5.f, 10.f, 20.f, 29.f, 29.3f}) {
    float fp = 0.f, fpp = 0.f;
    GetAnomalousTerms("Cu", e, fp, fpp);
    // The two terms can be missing separately, so a valid f'' does not mean that f' is valid too.
    // This also holds at 5 eV, below the first tabulated energy.
    EXPECT_EQ(fp, kAnomalousNoValue) << e;
    EXPECT_GT(fpp, 0.f) << e;
  }
  float fp = 0.f, fpp = 0.f;
  GetAnomalousTerms("Cu", 20.f, fp, fpp);
  EXPECT_NEAR(fpp, 3.19339f, 1e-4f);
  GetAnomalousTerms("Cu", 29.31f, fp, fpp);
  // Adding back Z = 29 puts f1 between -1 and 2 here. The published value at this energy,
  // -27.4454, corresponds to f1 = 1.5546.
  EXPECT_GT(fp, -30.f);
  EXPECT_LT(fp, -27.f);
}

TEST(GetAnomalousTerms, BelowTheFirstEnergyExtrapolatesFromTheFirstTwo) {
  const AnomalousPoint* cu = AnomalousPoints("Cu");
  const float e = 8.f;
  // The fraction is negative, as 8 - 10 = -2 is divided by the positive width of the first
  // interval. The interpolation formula then continues the first segment below 10 eV.
  const float t = (e - cu[0].mEnergy) / (cu[1].mEnergy - cu[0].mEnergy);
  float fp = 0.f, fpp = 0.f;
  GetAnomalousTerms("Cu", e, fp, fpp);
  // Only f'' is compared, since f1 is missing from both points at this end of the table.
  EXPECT_FLOAT_EQ(fpp, cu[0].mF2 + t * (cu[1].mF2 - cu[0].mF2));
}
