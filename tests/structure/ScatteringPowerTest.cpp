/*
 * Checks the ScatteringPower base and its ScatteringPowerAtom subclass: what construction and Init
 * read from the element tables, how parameters and clocks move together, what a refused symbol
 * leaves behind, and how objects enter and leave the global registries. Expected values come
 * partly from the same table lookups (FindColour, FindFiveGaussian, FindNeutronLength) and partly
 * from literals that do not depend on them. The registries, std::cout and the installed GUI
 * factory are shared by the whole process, so registry counts are compared with one taken at the
 * start of the test, printed text is captured, and the factory is set back to null.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinableObj.h"
#include "structure/ColourTable.h"
#include "structure/ElementTables.h"
#include "structure/ScatteringPower.h"

using namespace Marvane;
using MarvaneTest::CoutCapture;

namespace {

// Gives tests the colour name, which only the element defaults set otherwise.
class ColourProbe : public ScatteringPowerAtom {
public:
  using ScatteringPowerAtom::ScatteringPowerAtom;
  // The name must be stored before the update, which looks the colour up by mColourName; setting
  // the name alone would leave the old RGB values in place.
  void SetColourNameAndUpdate(const std::string& name) {
    mColourName = name;
    UpdateColourRGB();
  }
};

// The least a power must be: shows what the base does by itself.
class PlainPower : public ScatteringPower {
public:
  // The overrides return empty or zero values and InitRefParList adds no parameter, so whatever
  // else a test reads from a PlainPower comes from the base.
  ZynVector<float> GetScatteringFactor(const ScatteringData&) const override { return {}; }
  float GetForwardScatteringFactor(int) const override { return 0; }
  ZynVector<float> GetTemperatureFactor(const ScatteringData&) const override { return {}; }
  ZynMatrix<float> GetResonantReal(const ScatteringData&) const override { return {}; }
  ZynMatrix<float> GetResonantImag(const ScatteringData&) const override { return {}; }
  float GetRadius() const override { return 0; }
  void InitRefParList() override {}
};

// colourName must be a name FindColour knows, since the test stops on a null lookup. z is expected
// twice, as atomic number and as dynamical occupancy index.
struct ElementCase {
  const char* symbol;
  int z;
  const char* colourName;
};

// Every element with a colour of its own, and some that are white.
const ElementCase kElementCases[] = {
    {"C", 6, "Gray50"},       {"N", 7, "DarkGreen"},   {"O", 8, "Red"},
    {"S", 16, "Yellow"},      {"Cl", 17, "SeaGreen"},  {"Cr", 24, "Gray20"},
    {"Mn", 25, "MediumWood"}, {"Fe", 26, "Orange"},    {"Co", 27, "Pink"},
    {"Ni", 28, "Green"},      {"Cu", 29, "Copper"},    {"Zn", 30, "Gray80"},
    {"Se", 34, "Flesh"},      {"Ag", 47, "Silver"},    {"I", 53, "OrangeRed"},
    {"Nd", 60, "CornflowerBlue"}, {"Er", 68, "SkyBlue"}, {"Ta", 73, "Blue"},
    {"Ir", 77, "ForestGreen"}, {"Au", 79, "Gold"},     {"Hg", 80, "VioletRed"},
    {"H", 1, "White"},        {"D", 1, "White"},       {"Si", 14, "White"},
    {"U", 92, "White"},       {"Fe3+", 26, "Orange"},  {"fe3+", 26, "Orange"},
    {"O2-", 8, "Red"},        {"Cval", 6, "Gray50"},   {"Cl1-", 17, "SeaGreen"},
};

// Compares with the rows found for the very same symbol, using exact float equality: the values
// are expected to be copied from the tables with no arithmetic that could round them.
TEST(ScatteringPowerAtomTest, ConstructionTakesElementDataFromTheTables) {
  for (const ElementCase& c : kElementCases) {
    SCOPED_TRACE(c.symbol);
    const ScatteringPowerAtom power("P1", c.symbol, 1.25f);
    EXPECT_EQ(power.GetName(), "P1");
    EXPECT_EQ(power.GetSymbol(), c.symbol);  // stored as given
    EXPECT_EQ(power.GetAtomicNumber(), c.z);
    // The occupancy index follows the element, not the ion: Fe and Fe3+ both give 26.
    EXPECT_EQ(power.GetDynamicalOccupancyIndex(), c.z);
    EXPECT_EQ(power.GetColourName(), c.colourName);
    const ColourEntry* colour = FindColour(c.colourName);
    ASSERT_NE(colour, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(power.GetColourRGB()[i], colour->mRGB[i]);
    EXPECT_EQ(power.GetBiso(), 1.25f);
    EXPECT_TRUE(power.IsIsotropic());
    EXPECT_EQ(power.GetMLError(), 0.f);

    const FiveGaussianEntry* gaussian = FindFiveGaussian(c.symbol, 0);
    ASSERT_NE(gaussian, nullptr);
    // Sizes are asserted, not just expected, because the loop below indexes five elements of each
    // array.
    ASSERT_EQ(power.GetGaussianA().Size(), 5);
    ASSERT_EQ(power.GetGaussianB().Size(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(power.GetGaussianA()(i), gaussian->mA[i]);
      EXPECT_EQ(power.GetGaussianB()(i), gaussian->mB[i]);
    }
    EXPECT_EQ(power.GetGaussianC(), gaussian->mC);
    const NeutronLengthEntry* neutron = FindNeutronLength(c.symbol, 0);
    ASSERT_NE(neutron, nullptr);
    EXPECT_EQ(power.GetNeutronLengthReal(), neutron->mLengthReal);
    EXPECT_EQ(power.GetNeutronLengthImag(), neutron->mLengthImag);
    EXPECT_EQ(power.GetRadius(), FindAtomRadius(c.symbol, 0)->mRadius);
  }
}

// Pins literal numbers, since a comparison with the tables alone would still pass if a table row
// were wrong.
TEST(ScatteringPowerAtomTest, OxygenAndIronIonHaveTheirKnownValues) {
  const ScatteringPowerAtom oxygen("O1", "O", 1.0f);
  EXPECT_EQ(oxygen.GetAtomicNumber(), 8);
  EXPECT_EQ(oxygen.GetColourRGB()[0], 1.f);
  EXPECT_EQ(oxygen.GetColourRGB()[1], 0.f);
  EXPECT_EQ(oxygen.GetColourRGB()[2], 0.f);
  // At zero angle the X-ray factor is close to the electron count, here 8 for neutral oxygen; the
  // fitted coefficients sum to slightly less.
  EXPECT_NEAR(oxygen.GetForwardScatteringFactor(kRadiationXRay), 7.9997f, 2e-4f);
  EXPECT_NEAR(oxygen.GetRadius(), 0.66f, 1e-6f);

  const ScatteringPowerAtom iron("Fe", "Fe3+", 1.0f);
  EXPECT_EQ(iron.GetAtomicNumber(), 26);
  EXPECT_EQ(iron.GetColourRGB()[0], 1.f);
  EXPECT_EQ(iron.GetColourRGB()[1], 0.5f);
  EXPECT_EQ(iron.GetColourRGB()[2], 0.f);
  // The ion's own coefficients, not the neutral atom's: about 23 electrons.
  EXPECT_NEAR(iron.GetForwardScatteringFactor(kRadiationXRay), 23.f, 0.01f);
  // The constant term tells the two rows apart: it has to equal that of Fe3+ and differ from that
  // of Fe.
  EXPECT_EQ(iron.GetGaussianC(), FindFiveGaussian("Fe3+", 1)->mC);
  EXPECT_NE(iron.GetGaussianC(), FindFiveGaussian("Fe", 1)->mC);
}

TEST(ScatteringPowerAtomTest, ForwardScatteringFactorByRadiation) {
  const ScatteringPowerAtom hydrogen("H1", "H", 1.0f);
  // With neutrons the forward factor is the scattering length, which is negative for hydrogen, so
  // callers cannot assume a positive result.
  EXPECT_NEAR(hydrogen.GetForwardScatteringFactor(kRadiationNeutron), -3.739f, 1e-4f);
  // At zero angle each Gaussian's exponential is 1, so the factor is c plus the five a values. The
  // comparison is exact, so the order of additions matters: starting from c and adding a(0) to
  // a(4) in another order could round differently.
  float sum = hydrogen.GetGaussianC();
  for (int i = 0; i < 5; ++i) sum += hydrogen.GetGaussianA()(i);
  EXPECT_EQ(hydrogen.GetForwardScatteringFactor(kRadiationXRay), sum);

  CoutCapture capture;
  try {
    hydrogen.GetForwardScatteringFactor(kRadiationElectron);
    // Reached only if the call returns. A try block is used instead of EXPECT_THROW so that the
    // message text can be compared as well.
    ADD_FAILURE() << "electrons must be refused";
  } catch (const MarvaneException& e) {
    EXPECT_EQ(e.Message(),
              "ScatteringPowerAtom::GetForwardScatteringFactor(data): Scattering factors not implemented for "
              "electrons yet !!!:");
  }
  EXPECT_THROW(hydrogen.GetForwardScatteringFactor(7), MarvaneException);
}

// An atom without Init is usable but neutral: Biso is 1, the colour is white and the other numbers
// are 0. Both parameters already exist, and the Gaussian arrays already hold five zeros, so the
// forward factors come out as 0.
TEST(ScatteringPowerAtomTest, DefaultConstructedPowerIsEmpty) {
  const ScatteringPowerAtom power;
  EXPECT_EQ(power.GetSymbol(), "");
  EXPECT_EQ(power.GetName(), "");
  EXPECT_EQ(power.GetAtomicNumber(), 0);
  EXPECT_EQ(power.GetDynamicalOccupancyIndex(), 0);
  EXPECT_EQ(power.GetRadius(), 0.f);
  EXPECT_EQ(power.GetBiso(), 1.0f);
  EXPECT_EQ(power.GetColourName(), "White");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(power.GetColourRGB()[i], 1.f);
  ASSERT_EQ(power.GetGaussianA().Size(), 5);
  ASSERT_EQ(power.GetGaussianB().Size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(power.GetGaussianA()(i), 0.f);
    EXPECT_EQ(power.GetGaussianB()(i), 0.f);
  }
  EXPECT_EQ(power.GetForwardScatteringFactor(kRadiationXRay), 0.f);
  EXPECT_EQ(power.GetForwardScatteringFactor(kRadiationNeutron), 0.f);
  EXPECT_EQ(power.GetParCount(), 2);
  EXPECT_EQ(power.GetClassName(), "ScatteringPowerAtom");
}

TEST(ScatteringPowerAtomTest, ParametersBisoAndMLError) {
  ScatteringPowerAtom power("O1", "O", 1.0f);
  ASSERT_EQ(power.GetParCount(), 2);
  // clock is compared by address, so each parameter has to point at the clock inside this very
  // power, not at one with an equal tick.
  struct ParCase {
    const char* name;
    float min, max;
    const RefParType* type;
    float derivStep, moveStep;
    const RefinableObjClock* clock;
  };
  // The order is part of the check: index 0 is Biso and index 1 is ML Error. The other tests reach
  // the parameters by these numbers.
  const ParCase cases[] = {
      {"Biso", 0.1f, 5.f, gParTypeIsotropic, 0.001f, 0.5f, &power.GetClockScatteringPower()},
      {"ML Error", 0.f, 1.f, gParTypeScatteringPower, 0.0001f, 0.001f, &power.GetMLErrorClock()},
  };
  // The index is a long, as in GetPar(0L) below, to pick the lookup by index; GetPar also accepts
  // the address of a value, and a plain literal 0 can convert to a null pointer too.
  for (long i = 0; i < 2; ++i) {
    const ParCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const RefinablePar& par = power.GetPar(i);
    EXPECT_EQ(par.GetName(), c.name);
    EXPECT_EQ(par.GetMin(), c.min);
    EXPECT_EQ(par.GetMax(), c.max);
    EXPECT_EQ(par.GetType(), c.type);
    EXPECT_TRUE(par.IsLimited());
    EXPECT_TRUE(par.IsFixed());
    EXPECT_TRUE(par.IsUsed());
    EXPECT_FALSE(par.IsPeriodic());
    EXPECT_EQ(par.GetDerivStepModel(), 0);
    EXPECT_EQ(par.GetDerivativeStep(), c.derivStep);
    EXPECT_EQ(par.GetMoveStep(), c.moveStep);
    EXPECT_EQ(par.GetDisplayScale(), 1.f);
    EXPECT_EQ(par.GetClock(), c.clock);
  }
  // Each parameter drives its own value.
  power.GetPar(0L).SetValue(2.5f);
  // The cast selects the const GetBiso. The non-const one returns a writable reference and ticks
  // the power clock.
  EXPECT_EQ(static_cast<const ScatteringPower&>(power).GetBiso(), 2.5f);
  power.GetPar(1L).SetValue(0.25f);
  EXPECT_EQ(power.GetMLError(), 0.25f);
  // The parameter refers to the Biso member itself, so the address of that member is enough to
  // find it.
  EXPECT_EQ(power.GetPar(&power.GetBiso()), &power.GetPar(0L));
}

TEST(ScatteringPowerAtomTest, ParameterClocksTickTheirOwnClockAndTheMasterClock) {
  ScatteringPowerAtom power("O1", "O", 1.0f);
  // Copies, not references: the getter returns the live clock, and a reference to it would later
  // be compared with itself.
  const RefinableObjClock before = power.GetClockScatteringPower();
  const RefinableObjClock mlBefore = power.GetMLErrorClock();
  power.GetPar(0L).SetValue(2.f);
  EXPECT_GT(power.GetClockScatteringPower(), before);
  // A change of Biso must leave the ML error clock alone; the second half of the test checks the
  // reverse.
  EXPECT_FALSE(power.GetMLErrorClock() > mlBefore);
  // The master clock must be at least as recent as the clock that ticked. Equal ticks are allowed,
  // hence "not less" instead of "greater".
  EXPECT_FALSE(power.GetMasterClock() < power.GetClockScatteringPower());

  // A new baseline is needed because the Biso change above has already moved the power clock.
  const RefinableObjClock powerBefore = power.GetClockScatteringPower();
  power.GetPar(1L).SetValue(0.5f);
  EXPECT_GT(power.GetMLErrorClock(), mlBefore);
  EXPECT_FALSE(power.GetClockScatteringPower() > powerBefore);
  EXPECT_FALSE(power.GetMasterClock() < power.GetMLErrorClock());
}

TEST(ScatteringPowerAtomTest, SetBisoAndWritableGetBisoTickThePowerClock) {
  ScatteringPowerAtom power("O1", "O", 1.0f);
  RefinableObjClock before = power.GetClockScatteringPower();
  power.SetBiso(3.f);
  EXPECT_GT(power.GetClockScatteringPower(), before);
  EXPECT_EQ(power.GetBiso(), 3.f);

  before = power.GetClockScatteringPower();
  // The tick happens in the call, before anything is written, as a plain float reference cannot
  // report the later assignment. Code that keeps the reference and writes again must ask for it
  // anew if the clock is to tick again.
  float& biso = power.GetBiso();
  EXPECT_GT(power.GetClockScatteringPower(), before);
  biso = 4.f;
  EXPECT_EQ(static_cast<const ScatteringPower&>(power).GetBiso(), 4.f);
}

TEST(ScatteringPowerAtomTest, ReInitKeepsParametersAndResetsColourAndMLError) {
  ScatteringPowerAtom power("O1", "O", 1.0f);
  // Addresses are kept to show that a second Init reuses the two parameters. Adding new ones would
  // raise the count to 4, and replacing them would leave pointers held elsewhere dangling.
  const RefinablePar* biso = &power.GetPar(0L);
  const RefinablePar* mlError = &power.GetPar(1L);
  // ML error and colour are moved off their initial values first, otherwise their reset by Init
  // could not be seen.
  power.GetPar(1L).SetValue(0.4f);
  power.SetColourRGB(0.1f, 0.2f, 0.3f);
  const RefinableObjClock before = power.GetClockScatteringPower();

  power.Init("Fe1", "Fe", 0.7f);
  EXPECT_GT(power.GetClockScatteringPower(), before);
  ASSERT_EQ(power.GetParCount(), 2);
  EXPECT_EQ(&power.GetPar(0L), biso);
  EXPECT_EQ(&power.GetPar(1L), mlError);
  EXPECT_EQ(power.GetName(), "Fe1");
  EXPECT_EQ(power.GetSymbol(), "Fe");
  EXPECT_EQ(power.GetAtomicNumber(), 26);
  EXPECT_EQ(power.GetBiso(), 0.7f);
  // The parameter gives the new Biso without being set itself, because it reads the member that
  // Init has written.
  EXPECT_EQ(power.GetPar(0L).GetValue(), 0.7f);
  EXPECT_EQ(power.GetMLError(), 0.f);
  EXPECT_EQ(power.GetColourName(), "Orange");
  EXPECT_EQ(power.GetColourRGB()[1], 0.5f);
}

// table is the end of the expected message and names the first lookup that fails for the symbol.
struct BadSymbolCase {
  const char* symbol;
  const char* table;
};

// The first four symbols name no element. Es and Lr pass the periodic table and fail at the X-ray
// form factors, which shows that the periodic table is consulted first.
const BadSymbolCase kBadSymbols[] = {
    {"", "periodic table"},
    {"Q", "periodic table"},
    {"Xx", "periodic table"},
    {"3+", "periodic table"},
    {"Es", "five-Gaussian X-ray form-factor table"},
    {"Lr", "five-Gaussian X-ray form-factor table"},
};

// Init must finish the lookups that can fail before it stores anything. Biso 1.5, ML error 0.3 and
// the odd colour differ from both the defaults and the new arguments, so either a partial write or
// a reset would show.
TEST(ScatteringPowerAtomTest, UnknownSymbolThrowsAndLeavesThePowerUnchanged) {
  for (const BadSymbolCase& c : kBadSymbols) {
    SCOPED_TRACE(c.symbol);
    ScatteringPowerAtom power("O1", "O", 1.5f);
    power.GetPar(1L).SetValue(0.3f);
    power.SetColourRGB(0.1f, 0.2f, 0.3f);
    // Taken after the setters above, which tick clocks themselves. An equal tick at the end means
    // that the failed Init signalled no change to observers of the master clock.
    const uint64_t masterTick = power.GetMasterClock().GetTick();
    const float forward = power.GetForwardScatteringFactor(kRadiationXRay);

    CoutCapture capture;
    try {
      power.Init("X1", c.symbol, 2.5f);
      ADD_FAILURE() << "no exception";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(e.Message(), std::string("ScatteringPowerAtom::Init(X1): the symbol \"") + c.symbol +
                                 "\" has no row in the " + c.table);
    }
    const ScatteringPowerAtom& after = power;  // the non-const GetBiso would tick
    EXPECT_EQ(after.GetName(), "O1");
    EXPECT_EQ(after.GetSymbol(), "O");
    EXPECT_EQ(after.GetAtomicNumber(), 8);
    EXPECT_EQ(after.GetBiso(), 1.5f);
    EXPECT_EQ(power.GetMLError(), 0.3f);
    EXPECT_EQ(power.GetColourName(), "Red");
    EXPECT_EQ(power.GetColourRGB()[0], 0.1f);
    EXPECT_EQ(power.GetColourRGB()[2], 0.3f);
    EXPECT_EQ(power.GetForwardScatteringFactor(kRadiationXRay), forward);
    EXPECT_EQ(power.GetMasterClock().GetTick(), masterTick);
  }
}

// C++ does not run the destructor of a half-built object, only those of its completed bases and
// members. The atom must therefore not remain in any of the three registries when its constructor
// throws, or they would hold a dangling pointer.
TEST(ScatteringPowerAtomTest, ConstructorWithUnknownSymbolLeavesNoRegisteredPower) {
  const long powers = gGlobalScatteringPowerRegistry.GetCount();
  const long atoms = gGlobalScatteringPowerAtomRegistry.GetCount();
  const long objects = gGlobalRefinableObjRegistry.GetCount();
  CoutCapture capture;
  for (const BadSymbolCase& c : kBadSymbols) {
    SCOPED_TRACE(c.symbol);
    EXPECT_THROW(ScatteringPowerAtom("X1", c.symbol, 1.f), MarvaneException);
    EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers);
    EXPECT_EQ(gGlobalScatteringPowerAtomRegistry.GetCount(), atoms);
    EXPECT_EQ(gGlobalRefinableObjRegistry.GetCount(), objects);
  }
}

// output is the whole text expected from the constructor; an empty string means that it must stay
// silent.
struct WarningCase {
  const char* symbol;
  int z;
  const char* output;
};

// Po lacks only the neutron row, Np lacks the anomalous row too. The Np text also fixes the order
// of the warnings, neutron first.
const WarningCase kWarningCases[] = {
    {"O", 8, ""},
    {"Po", 84,
     "ScatteringPowerAtom::Init(W1): warning: the symbol \"Po\" has no row in the neutron scattering-length "
     "table, using 0 fm\n"},
    {"Np", 93,
     "ScatteringPowerAtom::Init(W1): warning: the symbol \"Np\" has no row in the neutron scattering-length "
     "table, using 0 fm\n"
     "ScatteringPowerAtom::Init(W1): warning: the symbol \"Np\" has no row in the anomalous scattering table, "
     "using f'=f''=0\n"},
};

TEST(ScatteringPowerAtomTest, MissingNeutronOrAnomalousDataWarnsAndUsesZero) {
  for (const WarningCase& c : kWarningCases) {
    SCOPED_TRACE(c.symbol);
    // The capture has to start before the constructor, which is what prints the warnings.
    CoutCapture capture;
    const ScatteringPowerAtom power("W1", c.symbol, 1.f);
    EXPECT_EQ(capture.str(), c.output);
    EXPECT_EQ(power.GetAtomicNumber(), c.z);
    // Each row that expects a warning lacks its neutron length, so non-empty output can stand for
    // "neutron values are 0". A row missing only anomalous data would need a separate condition.
    if (*c.output != '\0') {
      EXPECT_EQ(power.GetNeutronLengthReal(), 0.f);
      EXPECT_EQ(power.GetNeutronLengthImag(), 0.f);
      EXPECT_EQ(power.GetForwardScatteringFactor(kRadiationNeutron), 0.f);
    }
    // Missing neutron or anomalous data leaves the atom usable with X-rays, whereas a missing form
    // factor is an error.
    EXPECT_GT(power.GetForwardScatteringFactor(kRadiationXRay), 0.f);
  }
}

struct PrintCase {
  const char* name;
  const char* symbol;
  float biso;
  const char* line;
};

// The symbol is padded on the right to four characters and Biso fills ten columns after the colon
// with four decimals: 12.34567 is printed as "   12.3457".
TEST(ScatteringPowerAtomTest, PrintWritesOneLineAndRestoresTheStream) {
  const PrintCase cases[] = {
      {"O1", "O", 1.0f, "ScatteringPowerAtom (O1,O   ) :    1.0000 \n"},
      {"Fe", "Fe3+", 0.25f, "ScatteringPowerAtom (Fe,Fe3+) :    0.2500 \n"},
      {"Long name", "Cl1-", 12.34567f, "ScatteringPowerAtom (Long name,Cl1-) :   12.3457 \n"},
      {"Carbon", "Cval", 0.f, "ScatteringPowerAtom (Carbon,Cval) :    0.0000 \n"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScatteringPowerAtom power(c.name, c.symbol, c.biso);
    CoutCapture capture;
    // Scientific format and precision 2 differ from what Print needs, so the test notices both a
    // Print that relies on the caller's settings and one that does not put them back.
    std::cout << std::scientific << std::setprecision(2);
    const std::ios::fmtflags flags = std::cout.flags();
    power.Print();
    EXPECT_EQ(capture.str(), c.line);
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.precision(), 2);
    // Format settings belong to std::cout and would leak into later output, so the standard
    // defaults, decimal with skipws and precision 6, are put back by hand.
    std::cout.flags(std::ios::fmtflags(std::ios::dec | std::ios::skipws));
    std::cout.precision(6);
  }
  // A symbol longer than four characters is cut to four.
  ColourProbe power;
  CoutCapture capture;
  power.Init("C", "Cval", 1.f);
  capture.clear();
  power.Print();
  EXPECT_EQ(capture.str(), "ScatteringPowerAtom (C,Cval) :    1.0000 \n");
}

// Names are matched with their case: "DarkGreen" is found, "darkgreen" and "white" are not. A
// failed lookup prints a line and falls back to white without throwing.
TEST(ScatteringPowerAtomTest, UnknownColourNamePrintsAndGivesWhite) {
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"white", false}, {"", false}, {"DarkGreen", true}, {"darkgreen", false}, {"Gray", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The power starts as red oxygen, so RGB values of 1, 1, 1 after a failed lookup come from the
    // fallback and not from an earlier state.
    ColourProbe power("P7", "O", 1.f);
    CoutCapture capture;
    power.SetColourNameAndUpdate(c.name);
    if (c.found) {
      EXPECT_EQ(capture.str(), "");
      const ColourEntry* colour = FindColour(c.name);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(power.GetColourRGB()[i], colour->mRGB[i]);
    } else {
      EXPECT_EQ(capture.str(), std::string("Could not find colour:") + c.name + " for ScatteringPower P7\n");
      for (int i = 0; i < 3; ++i) EXPECT_EQ(power.GetColourRGB()[i], 1.f);
    }
  }
}

TEST(ScatteringPowerAtomTest, SetColourRGBKeepsTheColourName) {
  ScatteringPowerAtom power("N1", "N", 1.f);
  // The value 2 lies above the usual range of 0 to 1 and must be kept as given, not clamped. From
  // here on the name and the RGB values disagree, until the colour is set from a name again.
  power.SetColourRGB(0.25f, 0.5f, 2.f);
  EXPECT_EQ(power.GetColourRGB()[0], 0.25f);
  EXPECT_EQ(power.GetColourRGB()[1], 0.5f);
  EXPECT_EQ(power.GetColourRGB()[2], 2.f);
  EXPECT_EQ(power.GetColourName(), "DarkGreen");
}

TEST(ScatteringPowerTest, AssignmentCopiesOnlyTheScatteringFields) {
  ScatteringPowerAtom source("S1", "S", 2.f);
  ScatteringPowerAtom target("O1", "O", 1.f);
  target.SetColourRGB(0.1f, 0.1f, 0.1f);
  const RefinableObjClock before = target.GetClockScatteringPower();
  // The cast selects the base class's assignment. The target takes sulphur's occupancy index 16
  // and Biso 2 but remains oxygen in name, symbol, atomic number and colour, so index and atomic
  // number no longer agree.
  static_cast<ScatteringPower&>(target) = source;
  EXPECT_EQ(target.GetDynamicalOccupancyIndex(), 16);
  EXPECT_EQ(target.GetBiso(), 2.f);
  EXPECT_TRUE(target.IsIsotropic());
  EXPECT_GT(target.GetClockScatteringPower(), before);
  EXPECT_EQ(target.GetName(), "O1");
  EXPECT_EQ(target.GetSymbol(), "O");
  EXPECT_EQ(target.GetAtomicNumber(), 8);
  EXPECT_EQ(target.GetColourName(), "Red");
  EXPECT_EQ(target.GetColourRGB()[0], 0.1f);
  // The Biso parameter of the target must still refer to the target's own member; if assignment
  // copied the parameters, it could end up driving the source.
  EXPECT_EQ(&target.GetPar(0L), target.GetPar(&target.GetBiso()));
}

// Parameters of the two powers are interleaved in the list, so the groups must follow the owner of
// a parameter and not its position.
TEST(ScatteringPowerTest, ParameterGroupsOnePerPower) {
  ScatteringPowerAtom first("A", "O", 1.f);
  ScatteringPowerAtom second("B", "C", 1.f);
  RefinableObj list(true);
  list.AddPar(&second.GetPar(1L));
  list.AddPar(&first.GetPar(0L));
  list.AddPar(&second.GetPar(0L));
  list.AddPar(&first.GetPar(1L));
  // The parameters belong to the two powers, which outlive their use here; without this call the
  // list would claim them as well and they would be released twice.
  list.SetOwnsPars(false);
  ZynVector<unsigned int> groups(4);
  groups = 0u;
  // The counter holds the next free number. The first power takes 5 for positions 1 and 3, the
  // second takes 6 for positions 0 and 2, and 7 remains for whoever comes next.
  unsigned int next = 5;
  first.AssignParGroups(list, groups, next);
  EXPECT_EQ(next, 6u);
  second.AssignParGroups(list, groups, next);
  EXPECT_EQ(next, 7u);
  EXPECT_EQ(groups(0), 6u);
  EXPECT_EQ(groups(1), 5u);
  EXPECT_EQ(groups(2), 6u);
  EXPECT_EQ(groups(3), 5u);

  // A power none of whose parameters is in the list takes no group number.
  ScatteringPowerAtom third("C", "N", 1.f);
  // The counter must stay at 7, otherwise the numbering would have a gap for a group without
  // members.
  third.AssignParGroups(list, groups, next);
  EXPECT_EQ(next, 7u);
}

TEST(ScatteringPowerTest, ParameterTypes) {
  const struct {
    const RefParType* type;
    const char* name;
    const RefParType* parent;
  } cases[] = {
      {gParTypeScatteringPower, "Scattering Power", gParTypeRoot},
      {gParTypeResonantScatt, "Resonant Scatt.", gParTypeScatteringPower},
      {gParTypeTemperature, "Temperature", gParTypeScatteringPower},
      {gParTypeIsotropic, "Isotropic", gParTypeTemperature},
      {gParTypeAnisotropic, "Anisotropic", gParTypeIsotropic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.type, nullptr);
    EXPECT_EQ(c.type->GetName(), c.name);
    EXPECT_EQ(c.type->GetParent(), c.parent);
  }
  // Fixing "Temperature" fixes Biso but not "ML Error".
  ScatteringPowerAtom power("O1", "O", 1.f);
  // Parameters start out fixed, so they are freed first. Fixing by type then reaches Biso, as
  // Isotropic lies below Temperature, but not ML Error, whose type Scattering Power lies above it.
  power.FreeAllParameters();
  power.SetParametersFixed(gParTypeTemperature, true);
  EXPECT_TRUE(power.GetPar(0L).IsFixed());
  EXPECT_FALSE(power.GetPar(1L).IsFixed());
}

TEST(ScatteringPowerTest, RegistriesFollowConstructionAndDestruction) {
  EXPECT_EQ(gGlobalScatteringPowerRegistry.GetName(), "Global ScatteringPower Registry");
  EXPECT_EQ(gGlobalScatteringPowerAtomRegistry.GetName(), "Global ScatteringPowerAtom Registry");
  // Other powers may be alive in the process, so the counts are checked relative to these starting
  // values.
  const long powers = gGlobalScatteringPowerRegistry.GetCount();
  const long atoms = gGlobalScatteringPowerAtomRegistry.GetCount();
  {
    ScatteringPowerAtom atom("O1", "O", 1.f);
    PlainPower plain;
    EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers + 2);
    // New entries go to the end of the registry, so the count taken beforehand is the index of the
    // first object made here.
    EXPECT_EQ(&gGlobalScatteringPowerRegistry.Get(powers), &atom);
    EXPECT_EQ(&gGlobalScatteringPowerRegistry.Get(powers + 1), &plain);
    // Only one more, because a PlainPower joins the general registry but not the one for atoms.
    EXPECT_EQ(gGlobalScatteringPowerAtomRegistry.GetCount(), atoms + 1);
    EXPECT_EQ(gGlobalScatteringPowerAtomRegistry.Find(&atom), atoms);
    EXPECT_GE(gGlobalRefinableObjRegistry.Find(&atom), 0);
    EXPECT_EQ(&gGlobalScatteringPowerRegistry.Get("O1", "ScatteringPowerAtom"), &atom);
  }
  EXPECT_EQ(gGlobalScatteringPowerRegistry.GetCount(), powers);
  EXPECT_EQ(gGlobalScatteringPowerAtomRegistry.GetCount(), atoms);
}

TEST(ScatteringPowerTest, BaseDefaults) {
  PlainPower plain;
  plain.SetName("Plain");
  EXPECT_EQ(plain.GetClassName(), "ScatteringPower");
  // The base has no symbol of its own and answers with the name.
  EXPECT_EQ(plain.GetSymbol(), "Plain");
  EXPECT_EQ(plain.GetBiso(), 1.f);
  EXPECT_TRUE(plain.IsIsotropic());
  EXPECT_EQ(plain.GetDynamicalOccupancyIndex(), 0);
  EXPECT_EQ(plain.GetColourName(), "White");
  EXPECT_EQ(plain.GetMLError(), 0.f);
  EXPECT_FALSE(plain.IsScatteringAnisotropic());
  EXPECT_FALSE(plain.IsTemperatureAnisotropic());
  EXPECT_FALSE(plain.IsResonanceAnisotropic());
  // Both clocks hang below the master clock.
  EXPECT_TRUE(plain.GetClockScatteringPower().HasAncestor(plain.GetMasterClock()));
  EXPECT_TRUE(plain.GetMLErrorClock().HasAncestor(plain.GetMasterClock()));
}

TEST(ScatteringPowerTest, SerialIndicesAreUniqueAndReusedWithoutLimit) {
  // Far more powers than the old limit of 1000, all alive at once.
  std::vector<std::unique_ptr<ScatteringPowerAtom>> powers;
  // A set drops duplicates, so 1500 entries after 1500 insertions prove that no index was given
  // out twice.
  std::set<int> indices;
  for (int i = 0; i < 1500; ++i) {
    powers.push_back(std::make_unique<ScatteringPowerAtom>("H" + std::to_string(i), "H", 1.f));
    indices.insert(powers.back()->GetSerialIndex());
  }
  EXPECT_EQ(indices.size(), 1500u);
  // Destroying the powers gives their indices back, which the next loop depends on.
  powers.clear();

  // The same indices serve again.
  std::set<int> again;
  for (int i = 0; i < 1500; ++i) {
    powers.push_back(std::make_unique<ScatteringPowerAtom>());
    again.insert(powers.back()->GetSerialIndex());
  }
  // Compared as sets: the same indices must come back, but the order in which they are handed out
  // is left open.
  EXPECT_EQ(again, indices);
  powers.clear();

  // Construct-and-destroy cycles never run out.
  int first = -1;
  for (int i = 0; i < 3000; ++i) {
    const ScatteringPowerAtom power;
    if (first < 0) first = power.GetSerialIndex();
    // Each power is destroyed at the end of its turn, so the next one must get the freed index.
    // ASSERT stops at the first difference instead of reporting thousands.
    ASSERT_EQ(power.GetSerialIndex(), first);
  }
}

// A fake editor panel that reports its deletion.
class FakeEditor : public GuiTwin {
public:
  FakeEditor(ScatteringPowerAtom& power, bool& deleted) : mPower(power), mDeleted(deleted) {}
  // Detaching makes the power forget this panel, so mPower must still be usable here even when the
  // power's own destruction is what deletes the panel. The flag is held by reference and has to
  // outlive the panel.
  ~FakeEditor() override {
    mDeleted = true;
    mPower.WXDetach();
  }
  ScatteringPowerAtom& mPower;
  bool& mDeleted;
};

// The factory is installed as a plain function, which cannot carry state, so it reports to the
// test through these globals.
bool gEditorDeleted = false;
wxWindow* gEditorParent = nullptr;

// The caller receives a new object; the test below expects the power to own it and to delete it.
GuiTwin* MakeFakeEditor(wxWindow* parent, ScatteringPowerAtom& power) {
  gEditorParent = parent;
  return new FakeEditor(power, gEditorDeleted);
}

TEST(ScatteringPowerAtomTest, GuiFactoryMakesTheEditorPanel) {
  {
    ScatteringPowerAtom power("O1", "O", 1.f);
    EXPECT_EQ(power.WXCreate(nullptr), nullptr);  // no GUI
    EXPECT_EQ(power.GetWXObj(), nullptr);
  }
  // The factory applies to the class as a whole, not to one object, so it is installed only after
  // the case without a GUI has been checked.
  TwinFactory<ScatteringPowerAtom>::Install(&MakeFakeEditor);
  gEditorDeleted = false;
  {
    ScatteringPowerAtom power("O1", "O", 1.f);
    // The pointer is only passed on and compared, never dereferenced, so it need not point to a
    // real window.
    wxWindow* parent = reinterpret_cast<wxWindow*>(&power);  // any distinct pointer
    GuiTwin* twin = power.WXCreate(parent);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(gEditorParent, parent);
    EXPECT_EQ(power.GetWXObj(), twin);
    // The downcast is valid because MakeFakeEditor, the factory installed above, creates nothing
    // but FakeEditor objects.
    EXPECT_EQ(&static_cast<FakeEditor*>(twin)->mPower, &power);
    EXPECT_FALSE(gEditorDeleted);
  }
  EXPECT_TRUE(gEditorDeleted);  // destroyed with the power
  // Puts back the state without a factory, so that later tests do not create fake panels.
  TwinFactory<ScatteringPowerAtom>::Install(nullptr);
}

} // namespace
