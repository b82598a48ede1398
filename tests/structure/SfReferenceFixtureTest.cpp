// Checks the reference structure-factor tables of tests/data/sf for internal
// consistency and against our space-group look-up, and the reader's handling
// of damaged files.
#include "structure/SfReferenceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "structure/ElementTables.h"
#include "structure/SpaceGroup.h"

using namespace MarvaneTest;

namespace {

// Keeps the order in which SfReferencePaths lists the files. An exception from one damaged table
// ends the whole load, so no partial list is returned.
std::vector<SfReference> LoadAll() {
  std::vector<SfReference> all;
  for (const auto& path : SfReferencePaths(DataPath("sf"))) all.push_back(LoadSfReference(path));
  return all;
}

// The list is loaded on the first call and shared by the tests from then on. If loading throws,
// the static stays uninitialised and the next test that calls this tries again.
const std::vector<SfReference>& Fixtures() {
  static const std::vector<SfReference> all = LoadAll();
  return all;
}

// A space group built without output.
Marvane::SpaceGroup QuietGroup(const std::string& symbol) {
  // Declared first so that it is in scope for both the constructor and SetSymbol.
  Quiet quiet;
  Marvane::SpaceGroup group;
  group.SetSymbol(symbol);
  return group;
}

// sin(theta)/lambda of (h, k, l) from the table's cell (angles in degrees).
double SinThetaOverLambda(const double cell[6], int h, int k, int l) {
  // acos(-1) is pi. Only the last three cell entries are angles, so only they are scaled; the
  // lengths pass through unchanged.
  const double rad = std::acos(-1.0) / 180;
  return CellSinThetaOverLambda(cell[0], cell[1], cell[2], cell[3] * rad, cell[4] * rad, cell[5] * rad, h, k, l);
}

using Position = std::array<double, 3>;

// True when the two lists hold the same points modulo whole cells, each once.
bool SamePositionsModuloCells(std::vector<Position> a, std::vector<Position> b) {
  // With equal sizes and one erased partner per point, the loop proves a one-to-one pairing.
  // Without this check, extra points in b would go unnoticed.
  if (a.size() != b.size()) return false;
  for (const Position& p : a) {
    auto match = std::find_if(b.begin(), b.end(), [&](const Position& q) {
      for (int i = 0; i < 3; ++i) {
        // Subtracting the nearest whole number removes whole cells: -0.1 against 0.9 gives d = -1,
        // which rounds to -1 and leaves 0. The tolerance leaves room for positions that were
        // computed in float.
        const double d = p[i] - q[i];
        if (std::fabs(d - std::round(d)) > 1e-5) return false;
      }
      return true;
    });
    if (match == b.end()) return false;
    // A used partner is removed, so two equal points in a need two in b. The end check must come
    // first, because erasing end() is undefined.
    b.erase(match);
  }
  return true;
}

// The rotation is stored row by row, so the diagonal is at 0, 4 and 8, the multiples of 4. The
// comparison is exact, and a translation by a whole cell does not count as the identity.
bool IsIdentity(const SfReferenceOperation& op) {
  for (int i = 0; i < 9; ++i)
    if (op.mRotation[i] != (i % 4 == 0 ? 1 : 0)) return false;
  return op.mTranslation[0] == 0 && op.mTranslation[1] == 0 && op.mTranslation[2] == 0;
}

// A unit rotation with a non-zero translation is how a centring shows up in the operation list.
bool IsPureTranslation(const SfReferenceOperation& op) {
  for (int i = 0; i < 9; ++i)
    if (op.mRotation[i] != (i % 4 == 0 ? 1 : 0)) return false;
  return !IsIdentity(op);
}

bool IsInversionAtOrigin(const SfReferenceOperation& op) {
  for (int i = 0; i < 9; ++i)
    if (op.mRotation[i] != (i % 4 == 0 ? -1 : 0)) return false;
  for (double t : op.mTranslation)
    if (t - std::round(t) != 0) return false;
  return true;
}

// Gives the failure messages a form such as "tiny (-1 2 3)".
std::string ReflectionName(const SfReference& ref, const SfReferenceReflection& r) {
  return ref.mName + " (" + std::to_string(r.mH) + " " + std::to_string(r.mK) + " " + std::to_string(r.mL) + ")";
}

} // namespace

TEST(SfReferenceFixture, EveryTableLoadsWithItsAtomsTermsAndReflections) {
  // The other table tests loop over the same list and would mostly pass unnoticed if it were
  // empty, so an empty directory has to fail here.
  ASSERT_FALSE(Fixtures().empty()) << "no tables in " << DataPath("sf");
  for (const SfReference& ref : Fixtures()) {
    SCOPED_TRACE(ref.mPath);
    // Most messages in these tests give only mName, so it has to lead back to the file.
    EXPECT_EQ(std::filesystem::path(ref.mPath).stem().string(), ref.mName);
    EXPECT_FALSE(ref.mAtoms.empty());
    EXPECT_FALSE(ref.mReflections.empty());
    EXPECT_GT(ref.mWavelength, 0);
    EXPECT_GT(ref.mMaxSinThetaOverLambda, 0);
    // Fatal, because the next line reads the first element.
    ASSERT_FALSE(ref.mOperations.empty());
    EXPECT_TRUE(IsIdentity(ref.mOperations[0]));
    for (const SfReferenceAtom& atom : ref.mAtoms) {
      SCOPED_TRACE(atom.mLabel);
      EXPECT_GT(atom.mOccupancy, 0);
      EXPECT_LE(atom.mOccupancy, 1);
      EXPECT_GT(atom.mBiso, 0);
      if (ref.mNeutron) {
        // The radiation decides which list has to cover the atom's element: neutron lengths here,
        // resonant terms in the other branch.
        EXPECT_NE(nullptr, ref.FindNeutronLength(atom.mElement));
      } else {
        const SfReferenceResonant* terms = ref.FindResonant(atom.mElement);
        ASSERT_NE(nullptr, terms);
        // An X-ray table without anomalous scattering still carries an entry for each element in
        // use, but with both terms zero.
        if (!ref.mAnomalous) {
          EXPECT_EQ(0, terms->mFPrime);
          EXPECT_EQ(0, terms->mFSecond);
        }
      }
    }
    // A table must not carry data for the other kind of radiation, which a calculation could pick
    // up by mistake.
    EXPECT_TRUE(ref.mNeutron ? ref.mResonant.empty() : ref.mNeutronLengths.empty());
  }
}

// The tables are there to exercise every branch of the structure-factor
// calculation; losing one of these kinds would leave a branch unchecked.
TEST(SfReferenceFixture, TablesCoverTheKindsOfStructureTheyAreMeantFor) {
  // Each flag is only ever set, never cleared, so one table of a kind is enough and a single table
  // can serve several kinds.
  bool neutron = false, negativeLength = false, anomalousAcentric = false, anomalousCentric = false;
  bool plainAcentric = false, offOriginInversion = false, centred = false, rhombohedralHexagonal = false;
  bool rhombohedralAxes = false, cubic = false, partialOccupancy = false;
  for (const SfReference& ref : Fixtures()) {
    neutron |= ref.mNeutron;
    for (const auto& n : ref.mNeutronLengths) negativeLength |= n.mLength < 0;
    anomalousAcentric |= ref.mAnomalous && !ref.mCentrosymmetric;
    anomalousCentric |= ref.mAnomalous && ref.mCentrosymmetric;
    plainAcentric |= !ref.mNeutron && !ref.mAnomalous && !ref.mCentrosymmetric;
    // The group has an inversion, but none of its operations is -x,-y,-z modulo whole cells. The
    // centre then lies elsewhere, as with -x+1/2,-y+1/2,-z+1/2, and the structure factors are not
    // simply real.
    offOriginInversion |= ref.mCentrosymmetric &&
                          std::none_of(ref.mOperations.begin(), ref.mOperations.end(), IsInversionAtOrigin);
    const bool hasCentring = std::any_of(ref.mOperations.begin(), ref.mOperations.end(), IsPureTranslation);
    // Numbers 143 to 167 are the trigonal groups. Centring there means a rhombohedral lattice on
    // hexagonal axes, which is counted by its own flag below.
    centred |= hasCentring && (ref.mNumber < 143 || ref.mNumber > 167);
    rhombohedralHexagonal |= hasCentring && ref.mNumber >= 143 && ref.mNumber <= 167;
    // On rhombohedral axes the cell is primitive and has no pure translation, so only the ":R" in
    // the symbol tells it from an ordinary primitive trigonal cell.
    rhombohedralAxes |= !hasCentring && ref.mSpaceGroup.find(":R") != std::string::npos;
    // The cubic groups are the last block of the numbering, 195 to 230.
    cubic |= ref.mNumber >= 195;
    for (const auto& atom : ref.mAtoms) partialOccupancy |= atom.mOccupancy < 1;
  }
  EXPECT_TRUE(neutron);
  EXPECT_TRUE(negativeLength);
  EXPECT_TRUE(anomalousAcentric);
  EXPECT_TRUE(anomalousCentric);
  EXPECT_TRUE(plainAcentric);
  EXPECT_TRUE(offOriginInversion);
  EXPECT_TRUE(centred);
  EXPECT_TRUE(rhombohedralHexagonal);
  EXPECT_TRUE(rhombohedralAxes);
  EXPECT_TRUE(cubic);
  EXPECT_TRUE(partialOccupancy);
}

TEST(SfReferenceFixture, IntensitiesAreTheSquaresOfTheStructureFactors) {
  for (const SfReference& ref : Fixtures()) {
    // A purely relative tolerance shrinks to nothing for very weak reflections. The floor ties it
    // to the strongest one: with a largest |F| of 100 it is 1e-5.
    const double floor = 1e-9 * ref.MaxAbsF() * ref.MaxAbsF();
    for (const auto& r : ref.mReflections) {
      const double fromParts = r.mReal * r.mReal + r.mImag * r.mImag;
      EXPECT_NEAR(r.mF2, fromParts, 1e-4 * r.mF2 + floor) << ReflectionName(ref, r);
      EXPECT_GE(r.mF2Minus, 0) << ReflectionName(ref, r);
    }
  }
}

// Friedel's law holds without f'' and in a centrosymmetric structure; an
// acentric structure with f'' must break it somewhere, or the table would not
// tell whether a calculation adds f'' with the right sign.
TEST(SfReferenceFixture, FriedelMatesAgreeExactlyWhenFriedelsLawHolds) {
  for (const SfReference& ref : Fixtures()) {
    const double floor = 1e-9 * ref.MaxAbsF() * ref.MaxAbsF();
    if (!ref.mAnomalous || ref.mCentrosymmetric) {
      for (const auto& r : ref.mReflections)
        EXPECT_NEAR(r.mF2, r.mF2Minus, 1e-6 * r.mF2 + floor) << ReflectionName(ref, r);
    } else {
      // One clear difference is enough, since some reflections of an acentric structure can still
      // have equal mates.
      double largest = 0;
      // The difference is taken relative to the sum of the pair: 102 and 98 give 4/200 = 0.02,
      // which passes the limit of 0.01. The floor keeps a pair of zeros from dividing by zero and
      // very weak pairs from dominating.
      for (const auto& r : ref.mReflections)
        largest = std::max(largest, std::fabs(r.mF2 - r.mF2Minus) / std::max(r.mF2 + r.mF2Minus, floor));
      EXPECT_GT(largest, 0.01) << ref.mName << ": no Friedel difference";
    }
  }
}

TEST(SfReferenceFixture, ReflectionsAreSortedWithinTheLimitAndMatchTheCell) {
  for (const SfReference& ref : Fixtures()) {
    // Starts again for each table. Equal neighbours are allowed, because different reflections can
    // share one value.
    double previous = 0;
    for (const auto& r : ref.mReflections) {
      EXPECT_FALSE(r.mH == 0 && r.mK == 0 && r.mL == 0) << ref.mName;
      EXPECT_GE(r.mSinThetaOverLambda, previous) << ReflectionName(ref, r);
      EXPECT_LE(r.mSinThetaOverLambda, ref.mMaxSinThetaOverLambda) << ReflectionName(ref, r);
      // Recomputing the value ties it to both the indices and the cell, so neither can be edited
      // alone without risking a failure here.
      EXPECT_NEAR(SinThetaOverLambda(ref.mCell, r.mH, r.mK, r.mL), r.mSinThetaOverLambda, 2e-7)
          << ReflectionName(ref, r);
      previous = r.mSinThetaOverLambda;
    }
  }
}

// The Hermann-Mauguin symbol of a table must give our look-up the group that
// cctbx used: the same number, inversion, operation count and, for every
// atom, the same positions, none of them special.
TEST(SfReferenceFixture, OurSpaceGroupGivesTheOperationsOfTheTable) {
  for (const SfReference& ref : Fixtures()) {
    SCOPED_TRACE(ref.mName);
    const Marvane::SpaceGroup group = QuietGroup(ref.mSpaceGroup);
    // Fatal, because the comparisons below mean nothing if the look-up settled on another symbol.
    ASSERT_EQ(ref.mSpaceGroup, group.GetSymbol());
    EXPECT_EQ(ref.mNumber, group.GetNumber());
    EXPECT_EQ(ref.mCentrosymmetric, group.IsCentrosymmetric());
    ASSERT_EQ(long(ref.mOperations.size()), group.GetSymmetricPositionCount());
    for (const SfReferenceAtom& atom : ref.mAtoms) {
      SCOPED_TRACE(atom.mLabel);
      std::vector<Position> fromTable;
      // Each position is R x + t with R stored by rows. For -x,y+1/2,-z+1/2 the point (0.1, 0.2,
      // 0.3) goes to (-0.1, 0.7, 0.2).
      for (const auto& op : ref.mOperations) {
        Position p;
        for (int i = 0; i < 3; ++i)
          p[i] = op.mRotation[3 * i] * atom.mX + op.mRotation[3 * i + 1] * atom.mY + op.mRotation[3 * i + 2] * atom.mZ +
                 op.mTranslation[i];
        fromTable.push_back(p);
      }
      // The group may list its positions in another order or another cell than the table, so they
      // are compared as points modulo whole cells.
      const ZynMatrix<float> ours = group.GetSymmetricPositions(float(atom.mX), float(atom.mY), float(atom.mZ));
      std::vector<Position> fromGroup;
      for (long row = 0; row < ours.RowCount(); ++row) fromGroup.push_back({ours(row, 0), ours(row, 1), ours(row, 2)});
      EXPECT_TRUE(SamePositionsModuloCells(fromTable, fromGroup));
      // With the last flag set, coinciding positions are expected to be merged. A full count then
      // shows that no operation maps the atom onto itself, so site multiplicity plays no part in
      // these tables.
      const ZynMatrix<float> unique =
          group.GetSymmetricPositions(float(atom.mX), float(atom.mY), float(atom.mZ), false, false, true);
      EXPECT_EQ(long(ref.mOperations.size()), unique.RowCount()) << "not a general position";
    }
  }
}

TEST(SfReferenceFixture, ReflectionsAreUniqueAndAllowedInOurSpaceGroup) {
  for (const SfReference& ref : Fixtures()) {
    const Marvane::SpaceGroup group = QuietGroup(ref.mSpaceGroup);
    const auto& list = ref.mReflections;
    for (size_t i = 0; i < list.size(); ++i) {
      const float h = float(list[i].mH), k = float(list[i].mK), l = float(list[i].mL);
      // An absent reflection would have zero intensity by symmetry alone and would test nothing
      // about the atoms.
      EXPECT_FALSE(group.IsSystematicallyAbsent(h, k, l)) << ReflectionName(ref, list[i]);
      for (size_t j = i + 1; j < list.size(); ++j) {
        // Equivalent reflections have the same sin(theta)/lambda, and the list is sorted by it, so
        // the search can stop at the first larger value. The limit is wider than the 2e-7 to which
        // each stored value is checked, so rounding cannot hide a pair.
        if (std::fabs(list[j].mSinThetaOverLambda - list[i].mSinThetaOverLambda) > 1e-6) break;
        EXPECT_EQ(0, group.GetReflectionEquivalence(h, k, l, float(list[j].mH), float(list[j].mK), float(list[j].mL)))
            << ReflectionName(ref, list[i]) << " and " << ReflectionName(ref, list[j]);
      }
    }
  }
}

// The tables' f', f'' and neutron lengths come from the same package as our
// element tables, so a structure-factor test that disagrees with a table
// points at the calculation, not at the data.
TEST(SfReferenceFixture, ResonantTermsAndLengthsAreThoseOfOurElementTables) {
  for (const SfReference& ref : Fixtures()) {
    for (const auto& n : ref.mNeutronLengths) {
      const Marvane::NeutronLengthEntry* entry = Marvane::FindNeutronLength(n.mElement.c_str(), 1);
      ASSERT_NE(nullptr, entry) << n.mElement;
      EXPECT_NEAR(n.mLength, entry->mLengthReal, 1e-6) << ref.mName << " " << n.mElement;
      // The table gives one real length per element, so an element with an imaginary part would
      // not be fully described by it.
      EXPECT_EQ(0.f, entry->mLengthImag) << ref.mName << " " << n.mElement;
    }
    // Without anomalous scattering the listed terms are zero by design and must not be compared
    // with the element tables.
    if (!ref.mAnomalous) continue;
    // Photon energy in eV from the wavelength in angstroms: 1.2 gives 10332.
    const float energy = 12398.4f / float(ref.mWavelength);
    for (const auto& r : ref.mResonant) {
      float fPrime = 0, fSecond = 0;
      Marvane::GetAnomalousTerms(r.mElement.c_str(), energy, fPrime, fSecond);
      EXPECT_NEAR(r.mFPrime, fPrime, 1e-5) << ref.mName << " " << r.mElement;
      EXPECT_NEAR(r.mFSecond, fSecond, 1e-5) << ref.mName << " " << r.mElement;
    }
  }
}

namespace {

const char* const kValidTable =
    "# comment\n"
    "name tiny\n"
    "spacegroup P 1 21/c 1\n"
    "hall -P 2ybc\n"
    "number 14\n"
    "centrosymmetric 1\n"
    "cell 5 6 7 90 100.5 90\n"
    "radiation neutron 1.2\n"
    "anomalous 0\n"
    "maxstol 0.5\n"
    "symop x,y,z\n"
    "symop -x,y+1/2,-z+1/2\n"
    "symop -x+1/4,2/3-y,x-y-z\n"
    "neutronlength H -3.739\n"
    "atom H1 H 0.1 0.2 0.3 0.5 2.5\n"
    "reflections 2\n"
    "1 0 0 0.1 -1.5 2 6.25 6.25\n"
    "-1 2 3 0.3 0 -1e-3 1e-6 1e-6\n";

// Each call overwrites the same file, so a table must be read before the next one is written. The
// temporary stream closes at the end of its statement, which puts the text on disk before the path
// is returned.
std::string WriteTable(const std::string& text) {
  const std::string path = TestDir() + "/table.txt";
  std::ofstream(path) << text;
  return path;
}

// Changes the first occurrence only. If the text is not found, replace throws std::out_of_range,
// so a case that no longer fits kValidTable cannot pass silently.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

} // namespace

TEST(SfReferenceFixture, ReaderReadsEveryField) {
  const SfReference ref = LoadSfReference(WriteTable(kValidTable));
  EXPECT_EQ("tiny", ref.mName);
  EXPECT_EQ("P 1 21/c 1", ref.mSpaceGroup);
  EXPECT_EQ("-P 2ybc", ref.mHall);
  EXPECT_EQ(14, ref.mNumber);
  EXPECT_TRUE(ref.mCentrosymmetric);
  EXPECT_EQ(100.5, ref.mCell[4]);
  EXPECT_TRUE(ref.mNeutron);
  EXPECT_EQ(1.2, ref.mWavelength);
  EXPECT_FALSE(ref.mAnomalous);
  EXPECT_EQ(0.5, ref.mMaxSinThetaOverLambda);
  ASSERT_EQ(3u, ref.mOperations.size());
  const SfReferenceOperation& op = ref.mOperations[2];
  // One row per component of -x+1/4,2/3-y,x-y-z; the last, x-y-z, gives 1, -1, -1.
  const double rotation[9] = {-1, 0, 0, 0, -1, 0, 1, -1, -1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rotation[i], op.mRotation[i]) << i;
  EXPECT_EQ(0.25, op.mTranslation[0]);
  // Two thirds has no exact binary form, so a few units in the last place are allowed. The quarter
  // and the half are exact and are compared exactly.
  EXPECT_DOUBLE_EQ(2.0 / 3, op.mTranslation[1]);
  EXPECT_EQ(0, op.mTranslation[2]);
  EXPECT_EQ(0.5, ref.mOperations[1].mTranslation[1]);
  ASSERT_NE(nullptr, ref.FindNeutronLength("H"));
  EXPECT_EQ(-3.739, ref.FindNeutronLength("H")->mLength);
  ASSERT_EQ(1u, ref.mAtoms.size());
  EXPECT_EQ("H1", ref.mAtoms[0].mLabel);
  EXPECT_EQ(0.3, ref.mAtoms[0].mZ);
  EXPECT_EQ(0.5, ref.mAtoms[0].mOccupancy);
  EXPECT_EQ(2.5, ref.mAtoms[0].mBiso);
  ASSERT_EQ(2u, ref.mReflections.size());
  EXPECT_EQ(-1, ref.mReflections[1].mH);
  EXPECT_EQ(3, ref.mReflections[1].mL);
  EXPECT_EQ(-1e-3, ref.mReflections[1].mImag);
  EXPECT_EQ(-1.5, ref.mReflections[0].mReal);
  // The larger of the two amplitudes: the square root of 6.25, against 0.001 for the second
  // reflection.
  EXPECT_EQ(2.5, ref.MaxAbsF());
}

TEST(SfReferenceFixture, ReaderRejectsDamagedTablesNamingTheLine) {
  // One edit of the valid table and a part of the message it must cause.
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // Faults tied to a line expect its number after the path; a wrong count or a missing keyword
  // concerns the whole table and has none. Edits that add or drop a line shift the later ones:
  // without the "reflections" line the first reflection moves from 17 to 16.
  const Case cases[] = {
      {"reflections 2\n", "reflections 3\n", "2 reflections, 3 announced"},
      {"1 0 0 0.1 -1.5 2 6.25 6.25\n", "1 0 0 0.1 -1.5 2 6.25\n", ":17: expected |F(-h)|^2"},
      {"1 0 0 0.1 -1.5 2 6.25 6.25\n", "1 0 0 0.1 -1.5 2 6.25 6.25 7\n", ":17: unexpected \"7\""},
      {"atom H1 H 0.1 0.2 0.3 0.5 2.5\n", "atom H1 H 0.1 0.2 zero 0.5 2.5\n", ":15: expected z"},
      {"symop -x,y+1/2,-z+1/2\n", "symop -x,y+1/2\n", ":12: bad operation"},
      {"symop -x,y+1/2,-z+1/2\n", "symop -x,y+1/0,-z\n", ":12: bad fraction"},
      {"symop -x,y+1/2,-z+1/2\n", "symop -x,y+,-z\n", ":12: bad operation"},
      {"radiation neutron 1.2\n", "radiation electron 1.2\n", ":8: unknown radiation"},
      {"anomalous 0\n", "anomalous 2\n", ":9: expected 0 or 1"},
      {"maxstol 0.5\n", "maxstol 0.5\nmaxstol 0.6\n", ":11: second \"maxstol\" line"},
      {"maxstol 0.5\n", "", "no \"maxstol\" line"},
      {"number 14\n", "nombre 14\n", ":5: unknown keyword \"nombre\""},
      {"reflections 2\n", "", ":16: reflection before the \"reflections\" line"},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTable(Replace(kValidTable, c.from, c.to));
    try {
      LoadSfReference(path);
      // Reached only when the reader did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.to;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      // The message has to begin with the path, not merely contain it.
      EXPECT_EQ(0u, what.find(path)) << what;
      EXPECT_NE(std::string::npos, what.find(c.message)) << what;
    }
  }
}

TEST(SfReferenceFixture, ReaderRejectsAMissingFile) {
  // A missing file must raise the same kind of exception as a damaged one, instead of giving an
  // empty table.
  try {
    LoadSfReference(TestDir() + "/missing.txt");
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("missing.txt: cannot open the file"));
  }
}
