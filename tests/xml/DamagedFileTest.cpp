// A saved environment cut or damaged at many offsets: every load must come
// back, either normally or with a MarvaneException, and never hang or crash.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "DataObjectsTestSupport.h"
#include "XMLTestSupport.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

using namespace Marvane;

namespace {

// Tally of a series of loads. A load ends in returned or in thrown, and endOfFile counts a part of
// thrown; an exception of another type is reported as a failure and enters neither count.
struct Outcomes {
  long returned = 0;
  long thrown = 0;
  long endOfFile = 0;  // thrown with the end-of-file message naming the input
  std::string otherFailure;  // the first other message, with its case
};

// Loads text, records how it ended and clears the environment again.
void LoadDamaged(const std::string& text, const std::string& label, Outcomes& outcomes) {
  try {
    // The count below is reached only when the load comes back normally, so a throwing load is
    // never counted twice.
    XMLTest::LoadFromString(text);
    ++outcomes.returned;
  } catch (const MarvaneException& e) {
    // The label goes with each failure because one test calls this function for a great many
    // damaged texts and the assertion line alone would not tell which.
    EXPECT_FALSE(e.Message().empty()) << label;
    ++outcomes.thrown;
    // Both fragments must be there. An end-of-file message that does not name the input goes to
    // otherFailure like any other message.
    if (e.Message().find("unexpected end of file") != std::string::npos &&
        e.Message().find("(file test input)") != std::string::npos)
      ++outcomes.endOfFile;
    else if (outcomes.otherFailure.empty())
      outcomes.otherFailure = label + ": " + e.Message();
  } catch (...) {
    ADD_FAILURE() << "an exception other than MarvaneException at " << label;
  }
  // Runs however the load ended, so whatever an interrupted load has already built cannot take
  // part in the next case.
  XMLTest::DeleteAllObjects();
}

class DamagedFile : public XMLTest::EmptyEnvironment {};

} // namespace

// Saves one large sample, then loads ever longer beginnings of it. Each shortened text must be
// refused with the end-of-file message, while the complete text must load.
TEST_F(DamagedFile, EveryCutEndsTheLoad) {
  XMLTest::BuildEveryElementKind();
  const std::string file = XMLTest::SaveToString();
  // The objects have served their purpose once the text exists. Left in place, the crystals and
  // patterns would stand beside those of the first load.
  XMLTest::DeleteAllObjects();
  // Guards the test against passing on next to nothing: with more than 3000 characters the loop
  // makes at least 1500 cuts. ASSERT stops here because the counts below would mean little for a
  // short text.
  ASSERT_GT(file.size(), 3000u);
  // The same object is handed to the watchdog and updated by the loop. Being atomic, it can be
  // read from another thread while a load is running.
  std::atomic<long> offset{0};
  XMLTest::Watchdog watchdog(240, offset, "loading a truncated file");
  XMLTest::Quiet quiet;
  Outcomes outcomes;
  // From the first character of the root tag to the last before the end.
  size_t cuts = 0;
  // The length grows by two, so 1, 3, 5 and so on characters are kept. The counter cuts rises with
  // it and gives the number of loads that the tally has to account for.
  for (size_t cut = 1; cut < file.size(); cut += 2, ++cuts) {
    // Stored before the load starts, so that it belongs to the case being loaded and not to the
    // one before.
    offset = long(cut);
    // Some failures also save the environment, after the load has deleted what it built.
    gExceptionSaveInProgress = cut % 30 != 0;
    LoadDamaged(file.substr(0, cut), "cut at " + std::to_string(cut), outcomes);
    quiet.Clear();
  }
  // The flag is not local to this test. It is put back so that the load of the whole file below,
  // and the tests that follow, do not inherit it.
  gExceptionSaveInProgress = false;
  // A file is whole only with the root end tag: every cut before it, also
  // one between two elements, ends with the end-of-file message.
  EXPECT_EQ(0, outcomes.returned);
  // Together with the zero above this accounts for each cut: a load that ended with a foreign
  // exception would leave thrown smaller than cuts.
  EXPECT_EQ(long(cuts), outcomes.thrown);
  // When the two counts differ, otherFailure prints the first message that was not the expected
  // one, with its offset.
  EXPECT_EQ(outcomes.thrown, outcomes.endOfFile) << outcomes.otherFailure;
  // The counter-check: the uncut text loads, so the refusals above come from the cutting and not
  // from the sample itself.
  Outcomes whole;
  LoadDamaged(file, "the whole file", whole);
  EXPECT_EQ(1, whole.returned);
}

// Damages one place at a time over the whole text. Unlike a cut, such damage may leave a readable
// file, so either ending is accepted for a single case and only foreign exceptions and empty
// messages fail.
TEST_F(DamagedFile, GarbledDeletedAndRepeatedCharactersEndTheLoad) {
  XMLTest::BuildEveryElementKind();
  const std::string file = XMLTest::SaveToString();
  XMLTest::DeleteAllObjects();
  std::atomic<long> offset{0};
  XMLTest::Watchdog watchdog(240, offset, "loading a damaged file");
  XMLTest::Quiet quiet;
  Outcomes outcomes;
  // At each offset: three of the replacements in turn, then a deletion or a repetition.
  const std::string replacements = "<>\"/ =&x9-.\n";
  // Runs on across the offsets instead of starting again at each. With 12 replacements, offset 0
  // tries the first three, 4 the next three, 12 the last three, and 16 begins again with '<'.
  size_t next = 0;
  for (size_t at = 0; at < file.size(); at += 4) {
    offset = long(at);
    // Offsets are multiples of 4, so the flag is false at 0, 40, 80 and so on, one offset in ten,
    // and true at the others. All loads of one offset share the setting.
    gExceptionSaveInProgress = at % 40 != 0;
    for (int k = 0; k < 3; ++k) {
      const char c = replacements[next++ % replacements.size()];
      // Putting in the character that already stands there would load an undamaged file and raise
      // the returned count for nothing. The turn is still used up, since next has advanced.
      if (file[at] == c) continue;
      // A fresh copy for each replacement, so that damage never adds up.
      std::string damaged = file;
      damaged[at] = c;
      LoadDamaged(damaged, "'" + std::string(1, c) + "' at " + std::to_string(at), outcomes);
    }
    // Offsets alternate: 0, 8, 16 lose their character, 4, 12, 20 have it doubled. In a text
    // starting with "Occup", the repetition at 4 would give "Occupp", because both pieces include
    // the character at that offset.
    if (at % 8 == 0)
      LoadDamaged(file.substr(0, at) + file.substr(at + 1), "deletion at " + std::to_string(at), outcomes);
    else
      LoadDamaged(file.substr(0, at + 1) + file.substr(at), "repetition at " + std::to_string(at), outcomes);
    quiet.Clear();
  }
  gExceptionSaveInProgress = false;
  // Both endings must occur at least once; otherwise the damage would be too mild or too severe to
  // exercise both outcomes.
  EXPECT_GT(outcomes.thrown, 0);
  EXPECT_GT(outcomes.returned, 0);
}

// Each text stops inside an open <Crystal>, so a load that accepted the bad value would still fail
// at the end of the input. That is why the message must name the inner element; the empty last
// case shows that <Crystal> itself is named otherwise.
TEST_F(DamagedFile, NumbersThatDoNotParseNameTheElement) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Covers words, a second decimal point, missing content, a value beyond the range of double
  // (1e999), attributes as well as contents, and a colour with two numbers instead of three or
  // without its end tag.
  const Case cases[] = {
      {"<AntiBumpScale>half</AntiBumpScale>", "<AntiBumpScale>"},
      {"<AntiBumpScale>0.5.5</AntiBumpScale>", "<AntiBumpScale>"},
      {"<AntiBumpScale/>", "<AntiBumpScale>"},
      {"<Par Name=\"a\">1e999</Par>", "<Par a>"},
      {"<Par Name=\"a\" Min=\"2x\">5</Par>", "Min=\"2x\""},
      {"<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"><RGBColour>1 0 </RGBColour></ScatteringPowerAtom>", "<RGBColour>"},
      {"<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"><RGBColour>1 0 0", "<RGBColour>"},
      {"<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
       "<AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O\" AllowMerge=\"yes\">1</AntiBumpDistance>",
       "AllowMerge=\"yes\""},
      {"<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom><Atom Name=\"A\" ScattPow=\"O\">", "<Atom>"},
      {"<ScatteringPowerAtom Name=\"O\" Symbol=\"O\">", "<ScatteringPowerAtom>"},
      {"", "<Crystal>"},
  };
  for (const Case& c : cases) {
    XMLTest::Quiet quiet;
    try {
      XMLTest::LoadFromString(std::string("<Marvane><Crystal SpaceGroup=\"P1\">") + c.text);
      // A non-fatal failure, so the clean-up below still runs and the remaining cases are tried.
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.text << ": " << e.Message();
    }
    XMLTest::DeleteAllObjects();
  }
}

// The crystal "C" is complete before each fragment, so data sets and phases can refer to it, while
// "X" refers to nothing. The element under test is mostly left open.
TEST_F(DamagedFile, DamagedDataElementsNameWhatWasRead) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The lists are read in fixed groups, and several cases break inside one: "1 1 1 2 2 2 3" ends
  // after the first of three numbers of its third point, and in "10 1 1 20 2 9" the 9 stands where
  // the second point has its refined flag.
  const Case cases[] = {
      {"<DiffractionDataSingleCrystal Crystal=\"C\"><HKLIobsSigmaWeightList>1 0 0 5 1 one", "found \"one\""},
      {"<DiffractionDataSingleCrystal Crystal=\"C\"><HKLIobsSigmaWeightList>1 0 0 5 1",
       "end of file inside <HKLIobsSigmaWeightList>"},
      {"<DiffractionDataSingleCrystal Crystal=\"C\"><Radiation><LinearPolarRate>.</LinearPolarRate>",
       "<LinearPolarRate>, found \".\""},
      {"<DiffractionDataSingleCrystal Crystal=\"X\">", "<DiffractionDataSingleCrystal> names crystal 'X', which is not loaded"},
      {"<DiffractionDataSingleCrystal Name=\"D\">", "\"D\" names no crystal"},
      {"<PowderPattern><IobsSigmaWeightList TThetaMin=\"10\" TThetaStep=\"0.1\">1 1 1 2 2 2 3",
       "end of file inside <IobsSigmaWeightList>"},
      {"<PowderPattern><IobsSigmaWeightList TThetaStep=\"-\">", "TThetaStep=\"-\""},
      {"<PowderPattern><Exclude2Theta>30 &35</Exclude2Theta>", "found \"&35\""},
      {"<PowderPattern><PowderPatternBackground Name=\"B\"><TThetaIntensityList>10 1 1 20 2 9 ",
       "refined flag 9"},
      {"<PowderPattern><PowderPatternBackground Name=\"B\"></PowderPatternBackground>", "has 0 points"},
      {"<PowderPattern><PowderPatternComponent Name=\"B\"/>", "refers to the component \"B\""},
      {"<PowderPattern><PowderPatternCrystal Crystal=\"C\"><Par Name=\"U\">1e999</Par>", "<Par U>"},
      {"<PowderPattern><PowderPatternCrystal Name=\"Ph\"></PowderPatternCrystal>", "\"Ph\" names no crystal"},
      {"<PowderPattern><PowderPatternCrystal Crystal=\"C\">", "end of file inside <PowderPatternCrystal>"},
      {"<PowderPattern><Radiation XRayTube=\"Cu\">", "end of file inside <Radiation>"},
  };
  for (const Case& c : cases) {
    XMLTest::Quiet quiet;
    try {
      XMLTest::LoadFromString(std::string("<Marvane><Crystal Name=\"C\" SpaceGroup=\"P1\"></Crystal>") + c.text);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.text << ": " << e.Message();
    }
    // Nothing half-read is left that could not be saved again.
    EXPECT_NO_THROW(XMLTest::SaveToString()) << c.text;
    // Must come after the trial save, which is there to look at what the refused load has left
    // behind.
    XMLTest::DeleteAllObjects();
  }
}

// Numbers that parse but that the quantity they stand for cannot take: the
// element is refused with a message naming the value, the element and the
// file, and the boundary values themselves load.
TEST_F(DamagedFile, ValuesOutsideTheirMeaningAreRefusedNamingTheElement) {
  // Left open on purpose: a case appends its element inside the crystal, where the scattering
  // power "O" is already there for atoms to name. The two prefixes below close it and open a
  // pattern or a data set instead.
  const std::string crystal = "<Marvane><Crystal Name=\"C\" SpaceGroup=\"P1\">"
                              "<ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>";
  const std::string pattern = crystal + "</Crystal><PowderPattern Name=\"P\">";
  const std::string data = crystal + "</Crystal><DiffractionDataSingleCrystal Name=\"D\" Crystal=\"C\">";
  // The limits are switched off and set to plus and minus 1e30, so that a refusal tests the range
  // of the quantity itself and not the Min and Max of the parameter.
  auto par = [](const char* name, const char* value) {
    return std::string("<Par Refined=\"0\" Limited=\"0\" Min=\"-1e30\" Max=\"1e30\" Name=\"") + name + "\">" + value +
           "</Par>";
  };
  struct Case {
    std::string text;
    std::string message;  // empty: the text loads
  };
  // Messages print the value as held after reading: a step of -0.02 degrees appears as -0.02 * pi
  // / 180 = -0.000349066 radians, and -1e30 as -1e+30. In the pairs of the optimiser the largest
  // value comes first, so "0 1" has the largest temperature 0.
  const std::vector<Case> cases = {
      {crystal + "<Atom Name=\"A\" ScattPow=\"O\">" + par("Occup", "-1e30") + "</Atom>",
       "the occupancy -1e+30 of <Atom A> is not between 0 and 1"},
      {crystal + "<Atom Name=\"A\" ScattPow=\"O\">" + par("Occup", "1.5") + "</Atom>",
       "the occupancy 1.5 of <Atom A> is not between 0 and 1"},
      {crystal + "<Atom Name=\"A\" ScattPow=\"O\">" + par("Occup", "1") + "</Atom>", ""},
      {crystal + "<ZScatterer Name=\"Z\">" + par("Occup", "2") + "</ZScatterer>",
       "the occupancy 2 of <ZScatterer Z> is not between 0 and 1"},
      {crystal + "<ZScatterer Name=\"Z\"><ZAtom Name=\"R\" ScattPow=\"O\" BondAtom=\"R\" AngleAtom=\"R\" "
                 "DihedAtom=\"R\">" + par("Occup", "-0.5") + "</ZAtom></ZScatterer>",
       "the occupancy -0.5 of <ZAtom R> is not between 0 and 1"},
      {crystal + "<Molecule Name=\"M\"><Atom Name=\"M1\" ScattPow=\"O\" x=\"0\" y=\"0\" z=\"0\" Occup=\"7\"/>"
                 "</Molecule>",
       "the occupancy 7 of <Atom M1> is not between 0 and 1"},
      {crystal + "<Molecule Name=\"M\">" + par("Occup", "-1") + "</Molecule>",
       "the occupancy -1 of <Molecule M> is not between 0 and 1"},
      {crystal + "<ScatteringPowerAtom Name=\"N\" Symbol=\"N\">" + par("Biso", "-2") + "</ScatteringPowerAtom>",
       "the Biso -2 of <ScatteringPowerAtom N> is below 0"},
      {crystal + "<ScatteringPowerSphere Name=\"S\">" + par("Radius", "0") + "</ScatteringPowerSphere>",
       "the radius 0 of <ScatteringPowerSphere S> is not positive"},
      {crystal + "<ScatteringPowerSphere Name=\"S\">" + par("Biso", "-0.1") + "</ScatteringPowerSphere>",
       "the Biso -0.1 of <ScatteringPowerSphere S> is below 0"},
      {crystal + "<AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O\">-1</AntiBumpDistance>",
       "the distance -1 of <AntiBumpDistance> is below 0"},
      {crystal + "<AntiBumpScale>-2</AntiBumpScale>", "the scale -2 of <AntiBumpScale> is below 0"},
      {pattern + "<Radiation><LinearPolarRate>1.5</LinearPolarRate></Radiation>",
       "the polarisation rate 1.5 of <LinearPolarRate> is not between 0 and 1"},
      {pattern + "<Radiation><LinearPolarRate>1</LinearPolarRate></Radiation>", ""},
      {pattern + "<Radiation><XRayTubeAlpha2Alpha1Ratio>-0.5</XRayTubeAlpha2Alpha1Ratio></Radiation>",
       "the intensity ratio -0.5 of <XRayTubeAlpha2Alpha1Ratio> is below 0"},
      {pattern + "<MaxSinThetaOvLambda>0</MaxSinThetaOvLambda>", "the limit 0 of <MaxSinThetaOvLambda> is not positive"},
      {data + "<MaxSinThetaOvLambda>-1</MaxSinThetaOvLambda>", "the limit -1 of <MaxSinThetaOvLambda> is not positive"},
      {pattern + "<IobsSigmaWeightList TThetaMin=\"5\" TThetaStep=\"0\">1 1 1 2 2 2</IobsSigmaWeightList>",
       "the 2theta step 0 of <IobsSigmaWeightList> is not positive"},
      {pattern + "<IobsSigmaWeightList TThetaMin=\"5\" TThetaStep=\"-0.02\">1 1 1</IobsSigmaWeightList>",
       "the 2theta step -0.000349066 of <IobsSigmaWeightList> is not positive"},
      // A pattern without points keeps whatever grid it has.
      {pattern + "<IobsSigmaWeightList TThetaMin=\"0\" TThetaStep=\"0\"></IobsSigmaWeightList>", ""},
      {"<Marvane><GlobalOptimObj Name=\"G\"><TempMaxMin>0 1</TempMaxMin></GlobalOptimObj>",
       "the largest temperature 0 of <TempMaxMin> is not positive"},
      {"<Marvane><GlobalOptimObj Name=\"G\"><MutationMaxMin>8 -1</MutationMaxMin></GlobalOptimObj>",
       "the smallest amplitude -1 of <MutationMaxMin> is not positive"},
  };
  for (const Case& c : cases) {
    XMLTest::Quiet quiet;
    // Each text is closed after the element it leaves open.
    std::string close = "</Crystal>";
    // The optimiser texts are already closed. Pattern and data texts contain a crystal too, so
    // they are recognised by their own tag and </Crystal> is what remains; the space after the tag
    // name keeps <PowderPatternBackground and the like from matching.
    if (c.text.find("<GlobalOptimObj") != std::string::npos) close = "";
    else if (c.text.find("<PowderPattern ") != std::string::npos) close = "</PowderPattern>";
    else if (c.text.find("<DiffractionDataSingleCrystal ") != std::string::npos) close = "</DiffractionDataSingleCrystal>";
    // Unlike the fragments of the two tests before, these texts are complete, since the boundary
    // cases have to load.
    const std::string text = c.text + close + "</Marvane>";
    try {
      XMLTest::LoadFromString(text);
      EXPECT_TRUE(c.message.empty()) << "no exception for " << c.text;
    } catch (const MarvaneException& e) {
      EXPECT_FALSE(c.message.empty()) << c.text << ": " << e.Message();
      // A throw where a load was expected is already reported by the line above, so the wording is
      // checked only for intended refusals.
      if (!c.message.empty()) {
        EXPECT_NE(std::string::npos, e.Message().find(c.message)) << c.text << ": " << e.Message();
        EXPECT_NE(std::string::npos, e.Message().find("(file test input)")) << e.Message();
      }
    }
    XMLTest::DeleteAllObjects();
  }
}
