/*
 * Compares the texture correction, one intensity factor per reflection, with March-Dollase values
 * worked out by hand or by a separate double-precision formula. Each test builds a crystal, a
 * reflection list and a texture through one fixture, adds phases and reads the factors, which are
 * recalculated on demand when a phase, the cell or the list has changed. Further tests cover the
 * parameters of a phase, the random moves made inside an optimisation, and the XML form. The
 * random-move tests follow a fixed order: free the parameters, enter the optimisation, record the
 * best configuration as the centre, and reset the move flag before each trial.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "CorrectionTestSupport.h"
#include "diffraction/DiffractionParTypes.h"
#include "diffraction/TextureMarchDollase.h"
#include "refobj/Random.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using CorrTest::ListData;
using CorrTest::Quiet;

namespace {

// March-Dollase function (r^2 cos^2 + sin^2 / r)^(-3/2) in double precision.
double MarchDollase(double r, double cosAngle) {
  // r must be positive. With r = 1 the result is 1 at any angle; with r = 0.5 it is 8 along the
  // axis and 2^-1.5 = 0.354 across it. The sign of the cosine does not matter, as it enters
  // squared.
  const double c2 = cosAngle * cosAngle;
  return std::pow(r * r * c2 + (1 - c2) / r, -1.5);
}

// Starts empty: a test must call Build before anything else. The members are declared in the order
// they depend on each other, so the texture is destroyed first and the crystal last.
struct Texture : ::testing::Test {
  void Build(float a, float b, float c, const std::string& symbol, const std::vector<std::array<float, 3>>& hkl) {
    Quiet quiet;
    crystal = CorrTest::Cell(a, b, c, symbol);
    data = std::make_unique<ListData>(*crystal, 1.f);
    data->SetList(hkl);
    texture = std::make_unique<TextureMarchDollase>(*data);
  }
  void AddPhase(float fraction, float r, float h, float k, float l) {
    Quiet quiet;
    texture->AddPhase(fraction, r, h, k, l);
  }
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<ListData> data;
  std::unique_ptr<TextureMarchDollase> texture;
};

} // namespace

// With no phase the whole sample counts as untextured, so the factor is one and not an empty sum
// of zero.
TEST_F(Texture, WithoutPhasesEveryFactorIsOne) {
  Build(5, 5, 5, "P1", {{1, 0, 0}, {0, 1, 1}});
  const ZynVector<float>& corr = texture->GetCorr();
  ASSERT_EQ(2, corr.Size());
  EXPECT_FLOAT_EQ(1.f, corr(0));
  EXPECT_FLOAT_EQ(1.f, corr(1));
}

// The fraction does not matter here: 0.6 for the rest plus 0.4 x 1 for the phase is 1 in any
// direction, even for an axis not along a cell edge.
TEST_F(Texture, MarchCoefficientOneMeansNoTexture) {
  Build(5, 6, 7, "P1", {{1, 0, 0}, {0, 1, 1}, {1, 2, 3}});
  AddPhase(0.4f, 1.f, 1, 2, 0);
  const ZynVector<float>& corr = texture->GetCorr();
  for (long i = 0; i < corr.Size(); ++i) EXPECT_NEAR(1.0, corr(i), 1e-6) << i;
}

TEST_F(Texture, OnePhaseLeavesTheRestUntextured) {
  Build(5, 5, 5, "P1", {{1, 0, 0}, {0, 1, 0}, {0, 0, 2}});
  AddPhase(0.4f, 0.5f, 1, 0, 0);
  const ZynVector<float>& corr = texture->GetCorr();
  // Parallel: 0.25^-1.5 = 8; perpendicular: 2^-1.5.
  EXPECT_NEAR(0.6 + 0.4 * 8, corr(0), 1e-5);
  // Both reflections are perpendicular to the axis and get 0.6 + 0.4 x 0.354 = 0.741. That one is
  // of second order makes no difference, since only the angle counts.
  EXPECT_NEAR(0.6 + 0.4 * std::pow(2.0, -1.5), corr(1), 1e-5);
  EXPECT_NEAR(0.6 + 0.4 * std::pow(2.0, -1.5), corr(2), 1e-5);
}

// The fractions add up to 1.3, so each is divided by that sum and no untextured part remains. (1 0
// 0) is parallel to the first axis and perpendicular to the second: 0.538 x 8 + 0.462 x 0.354 =
// 4.47.
TEST_F(Texture, FractionsAboveOneAreNormalised) {
  Build(5, 5, 5, "P1", {{1, 0, 0}, {0, 0, 1}});
  AddPhase(0.7f, 0.5f, 1, 0, 0);
  AddPhase(0.6f, 0.5f, 0, 1, 0);
  const ZynVector<float>& corr = texture->GetCorr();
  const double perpendicular = std::pow(2.0, -1.5);
  EXPECT_NEAR(0.7 / 1.3 * 8 + 0.6 / 1.3 * perpendicular, corr(0), 1e-5);
  // Perpendicular to both axes, so the normalised weights add up to one and drop out.
  EXPECT_NEAR(perpendicular, corr(1), 1e-5);
}

TEST_F(Texture, EquivalentDirectionsShareThePhase) {
  Build(5, 5, 5, "P m -3 m", {{1, 0, 0}, {1, 1, 1}, {1, 1, 0}});
  AddPhase(1.f, 0.5f, 1, 0, 0);
  const ZynVector<float>& corr = texture->GetCorr();
  // (100), (010) and (001), each with a third of the phase.
  EXPECT_NEAR((8 + 2 * std::pow(2.0, -1.5)) / 3, corr(0), 1e-5);
  // (1 1 1) makes the same angle with all three axes, so the mean over them equals a single term.
  EXPECT_NEAR(MarchDollase(0.5, 1 / std::sqrt(3.0)), corr(1), 1e-5);
  // (1 1 0) lies at 45 degrees to two of the axes and is perpendicular to the third.
  EXPECT_NEAR((2 * MarchDollase(0.5, 1 / std::sqrt(2.0)) + MarchDollase(0.5, 0)) / 3, corr(2), 1e-5);
}

TEST_F(Texture, AnglesAreTakenInTheReciprocalMetric) {
  // (101) and (10-1) of a tetragonal cell are not perpendicular in
  // reciprocal space: B(101) = (1/4, 0, 1/8), cos = (1/16 - 1/64) / (1/16 + 1/64) = 0.6.
  Build(4, 4, 8, "P1", {{1, 0, 1}, {1, 0, -1}});
  AddPhase(1.f, 0.5f, 1, 0, 1);
  const ZynVector<float>& corr = texture->GetCorr();
  EXPECT_NEAR(8.0, corr(0), 1e-4);
  // With cosine 0.6 the bracket is 0.25 x 0.36 + 0.64 / 0.5 = 1.37 and the factor 0.624. Taking
  // the indices as Cartesian coordinates would give cosine 0 and 0.354 instead.
  EXPECT_NEAR(MarchDollase(0.5, 0.6), corr(1), 1e-4);
}

TEST_F(Texture, ReflectionsBeyondTheLimitKeepTheUntexturedPart) {
  Build(5, 5, 5, "P1", {{1, 0, 0}, {3, 0, 0}});
  data->SetMaxSinThetaOvLambda(0.15f);  // (100) at 0.1, (300) at 0.3
  AddPhase(0.4f, 0.5f, 1, 0, 0);
  const ZynVector<float>& corr = texture->GetCorr();
  EXPECT_NEAR(3.8, corr(0), 1e-5);
  // (3 0 0) is parallel to the axis and would get 3.8 like (1 0 0), but above the limit the phase
  // is not evaluated and 1 - 0.4 is all that is left.
  EXPECT_NEAR(0.6, corr(1), 1e-6);
}

// Changes one input at a time and expects new factors after each, while a repeated call with
// nothing changed must leave the clock alone.
TEST_F(Texture, RecomputesWhenItsInputsChange) {
  Build(4, 4, 8, "P1", {{1, 0, 1}, {1, 0, -1}});
  AddPhase(1.f, 0.5f, 1, 0, 1);
  const float before = texture->GetCorr()(1);
  uint64_t tick = texture->GetCorrClock().GetTick();
  texture->GetCorr();
  EXPECT_EQ(tick, texture->GetCorrClock().GetTick());

  // A phase parameter.
  texture->GetPar("MarchCoeff_0")->SetValue(2.f);
  EXPECT_NEAR(MarchDollase(2, 0.6), texture->GetCorr()(1), 1e-4);
  EXPECT_GT(texture->GetCorrClock().GetTick(), tick);
  tick = texture->GetCorrClock().GetTick();
  // Going back to the first value must give the first result again, which a texture that had
  // stopped following its parameter would not.
  texture->GetPar("MarchCoeff_0")->SetValue(0.5f);
  EXPECT_NEAR(before, texture->GetCorr()(1), 1e-5);

  // A new cell with the same reflections (same count below the limit): c = 8 -> 4 makes them perpendicular.
  {
    Quiet quiet;
    // The indices, the number of reflections and the phase all stay the same, so only the change
    // of the cell can trigger the recalculation.
    crystal->GetPar("c")->SetValue(4.f);
  }
  EXPECT_NEAR(MarchDollase(0.5, 0), texture->GetCorr()(1), 1e-4);

  // A new list with the same count.
  data->SetList({{1, 0, 0}, {0, 0, 1}});
  // The cell is still 4 x 4 x 4 from the step before, so the axis (1 0 1) is at 45 degrees to (1 0
  // 0).
  EXPECT_NEAR(MarchDollase(0.5, std::sqrt(0.5)), texture->GetCorr()(0), 1e-4);
}

// Each phase adds five parameters in a fixed order, numbered by phase. Those of the second phase
// are therefore at positions 5 to 9 and end in "_1".
TEST_F(Texture, PhaseParametersFollowTheirTable) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  AddPhase(0.1f, 1.f, 1, 0, 0);
  AddPhase(0.2f, 2.f, 0, 1, 0);
  ASSERT_EQ(2, texture->GetPhaseCount());
  ASSERT_EQ(10, texture->GetParCount());
  struct Expected {
    const char* name;
    float value, min, max;
    bool limited;
    float step;
  };
  const Expected expected[] = {{"Fraction_1", 0.2f, 0, 1, true, 0.05f},    {"MarchCoeff_1", 2.f, 0.1f, 10, true, 0.1f},
                               {"H_1", 0, -10, 10, false, 0.01f},          {"K_1", 1, -10, 10, false, 0.01f},
                               {"L_1", 0, -10, 10, false, 0.01f}};
  for (int i = 0; i < 5; ++i) {
    const RefinablePar& par = texture->GetPar(5 + i);
    const Expected& e = expected[i];
    EXPECT_EQ(e.name, par.GetName());
    EXPECT_FLOAT_EQ(e.value, par.GetValue()) << e.name;
    EXPECT_FLOAT_EQ(e.min, par.GetMin()) << e.name;
    EXPECT_FLOAT_EQ(e.max, par.GetMax()) << e.name;
    EXPECT_EQ(e.limited, par.IsLimited()) << e.name;
    EXPECT_TRUE(par.IsFixed()) << e.name;
    EXPECT_TRUE(par.IsUsed()) << e.name;
    EXPECT_FALSE(par.IsPeriodic()) << e.name;
    EXPECT_FLOAT_EQ(e.step, par.GetMoveStep()) << e.name;
    EXPECT_FLOAT_EQ(1e-7f, par.GetDerivativeStep()) << e.name;
    EXPECT_EQ(0, par.GetDerivStepModel()) << e.name;
    EXPECT_EQ(gParTypeIntensities, par.GetType()) << e.name;
    // All parameters of all phases share the clock of the texture, so changing any one of them
    // marks the factors as out of date.
    EXPECT_EQ(&texture->GetTextureClock(), par.GetClock()) << e.name;
  }
  EXPECT_EQ("Fraction_0", texture->GetPar(0L).GetName());
  EXPECT_FLOAT_EQ(0.2f, texture->GetFraction(1));
  EXPECT_FLOAT_EQ(2.f, texture->GetMarchCoefficient(1));
  EXPECT_FLOAT_EQ(1.f, texture->GetPhaseK(1));
  EXPECT_EQ(2, texture->GetPhaseRegistry().GetCount());
}

// SetName is accepted but has no effect. The names are also read through both base classes, which
// must lead to the same answers.
TEST_F(Texture, NamesAreFixed) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  texture->SetName("something else");
  EXPECT_EQ("TextureMarchDollase", texture->GetName());
  EXPECT_EQ("TextureMarchDollase", texture->GetClassName());
  const RefinableObj& asObject = *texture;
  const ScatteringCorr& asCorrection = *texture;
  EXPECT_EQ("TextureMarchDollase", asObject.GetName());
  EXPECT_EQ("TextureMarchDollase", asCorrection.GetClassName());
  EXPECT_EQ(0.f, asObject.EvalLogLikelihood());
}

// Refused are a direction of zero length, a March coefficient of zero, a negative fraction and an
// index that is not a number. A NaN compares false with everything, so a plain range comparison
// could let it through.
TEST_F(Texture, AddPhaseRefusesUnusablePhases) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  Quiet quiet;
  EXPECT_THROW(texture->AddPhase(0.5f, 1.f, 0, 0, 0), MarvaneException);
  EXPECT_THROW(texture->AddPhase(0.5f, 0.f, 1, 0, 0), MarvaneException);
  EXPECT_THROW(texture->AddPhase(-0.1f, 1.f, 1, 0, 0), MarvaneException);
  EXPECT_THROW(texture->AddPhase(0.5f, 1.f, NAN, 0, 0), MarvaneException);
  // A refused phase leaves nothing behind, neither an entry in the registry nor some of its
  // parameters.
  EXPECT_EQ(0, texture->GetPhaseCount());
  EXPECT_EQ(0, texture->GetParCount());
}

// AddPhase cannot prevent this, because the direction becomes zero only afterwards, through a
// parameter. Both the calculation and the start of an optimisation therefore have to detect it.
TEST_F(Texture, APhaseWhoseDirectionBecomesZeroIsRejected) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  AddPhase(0.5f, 0.5f, 1, 0, 0);
  texture->GetPar("H_0")->SetValue(0);
  EXPECT_THROW(texture->GetCorr(), MarvaneException);
  EXPECT_THROW(texture->EnterOptimization(), MarvaneException);
}

TEST_F(Texture, EnterOptimizationFreesTheDirectionTogether) {
  Build(4, 4, 8, "P1", {{1, 0, 0}});
  AddPhase(0.5f, 0.5f, 1, 0, 1);
  AddPhase(0.5f, 0.5f, 0, 1, 0);
  // One free index is enough to free all three of that phase, as a move changes the direction as a
  // whole. The second phase has none free and stays fixed.
  texture->GetPar("K_0")->SetFixed(false);
  texture->EnterOptimization();
  EXPECT_FALSE(texture->GetPar("H_0")->IsFixed());
  EXPECT_FALSE(texture->GetPar("K_0")->IsFixed());
  EXPECT_FALSE(texture->GetPar("L_0")->IsFixed());
  EXPECT_TRUE(texture->GetPar("H_1")->IsFixed());
  // Entering also records the length of the direction in reciprocal space, here of (1/4, 0, 1/8),
  // which is 0.280. Moves rescale to it.
  EXPECT_NEAR(std::sqrt(1 / 16.0 + 1 / 64.0), texture->GetPhase(0).GetDirectionNorm(), 1e-6);
  EXPECT_NEAR(0.25, texture->GetPhase(1).GetDirectionNorm(), 1e-6);
  texture->LeaveOptimization();
  // The indices freed on entry are not fixed again on leaving.
  EXPECT_FALSE(texture->GetPar("L_0")->IsFixed());
}

TEST_F(Texture, RandomMoveOnlyForIntensityTypes) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  AddPhase(0.5f, 2.f, 1, 0, 0);
  texture->FreeAllParameters();
  texture->EnterOptimization();
  // Sets the centres that random moves are drawn around.
  texture->OnNewBestConfig();
  SeedRandom(7);

  // A type that does not concern intensities moves nothing, yet still uses up the move of this
  // trial, as the next call shows.
  texture->RandomMove(1, gParTypeProfile);
  EXPECT_FLOAT_EQ(0.5f, texture->GetFraction(0));
  EXPECT_FLOAT_EQ(2.f, texture->GetMarchCoefficient(0));
  // Already moved in this trial: nothing, whatever the type.
  texture->RandomMove(1, gParTypeRoot);
  EXPECT_FLOAT_EQ(0.5f, texture->GetFraction(0));

  const RefParType* moving[] = {gParTypeRoot, gParTypeScatteringData, gParTypeIntensities};
  for (const RefParType* type : moving) {
    // Without the reset the second and third types would find the move already made and change
    // nothing.
    texture->ResetRandomMoveFlag();
    const float fraction = texture->GetFraction(0);
    const float march = texture->GetMarchCoefficient(0);
    texture->RandomMove(1, type);
    EXPECT_NE(fraction, texture->GetFraction(0)) << type->GetName();
    EXPECT_NE(march, texture->GetMarchCoefficient(0)) << type->GetName();
  }
  texture->LeaveOptimization();
}

// Repeats the random draws by hand from the same seed. The number and order of the draws are part
// of what is tested: one draw more or less in RandomMove would shift all that follow.
TEST_F(Texture, RandomMoveDrawsFromTheBoundedLorentzian) {
  Build(4, 4, 8, "P1", {{1, 0, 0}});
  AddPhase(0.3f, 2.f, 1, 0, 1);
  texture->FreeAllParameters();
  texture->EnterOptimization();
  texture->OnNewBestConfig();  // the centres: 0.3, 2, (1, 0, 1)
  // Move away from the centres.
  texture->GetPar("Fraction_0")->SetValue(0.8f);
  texture->GetPar("MarchCoeff_0")->SetValue(4.f);

  const float amplitude = 0.5f;
  SeedRandom(12345);
  texture->ResetRandomMoveFlag();
  texture->RandomMove(amplitude, gParTypeRoot);

  // The same draws, by hand, in the order fraction, x, y, z, March coefficient.
  SeedRandom(12345);
  // Draws from a Lorentzian of centre e0 and width w, cut to the range e - d to e + d. F is its
  // cumulative distribution; a uniform number between F(e - d) and F(e + d) is turned back into a
  // value by the tangent. Each call takes one random number.
  auto draw = [](double e, double e0, double d, double w) {
    auto F = [&](double t) { return std::atan((t - e0) / w) / M_PI + 0.5; };
    const double lo = F(e - d), hi = F(e + d);
    const double u = lo + RandomUniform() * (hi - lo);
    return e0 + w * std::tan((u - 0.5) * M_PI);
  };
  // The step is amplitude x the fraction's move step: 0.5 x 0.05 = 0.025, so the new fraction lies
  // between 0.775 and 0.825, pulled towards 0.3.
  const double d = amplitude * 0.05;
  const double fraction = draw(0.8, 0.3, d, 8 * d);
  EXPECT_NEAR(fraction, texture->GetFraction(0), 1e-5);
  EXPECT_LE(std::fabs(texture->GetFraction(0) - 0.8), d + 1e-6);

  // Direction: orthonormal (1/4, 0, 1/8), moved about itself, rescaled to its norm.
  const double norm = std::sqrt(1 / 16.0 + 1 / 64.0);
  const double delta = norm * amplitude * 0.01;
  const double x = draw(0.25, 0.25, delta, 4 * delta);
  const double y = draw(0, 0, delta, 4 * delta);
  const double z = draw(0.125, 0.125, delta, 4 * delta);
  // The three components are drawn independently, which changes the length, so the vector is
  // scaled back to its old norm.
  const double length = std::sqrt(x * x + y * y + z * z);
  // An orthonormal component is the index divided by the cell edge, hence the factors 4, 4 and 8
  // to return to indices.
  EXPECT_NEAR(x / length * norm * 4, texture->GetPhaseH(0), 1e-4);
  EXPECT_NEAR(y / length * norm * 4, texture->GetPhaseK(0), 1e-4);
  EXPECT_NEAR(z / length * norm * 8, texture->GetPhaseL(0), 1e-4);

  const double dm = amplitude * 0.1;
  // The March coefficient moves in its logarithm, so steps are relative and it stays positive: 0.5
  // x 0.1 = 0.05 about ln 4 gives values between 3.80 and 4.21.
  const double march = std::exp(draw(std::log(4.0), std::log(2.0), dm, 4 * dm));
  EXPECT_NEAR(march, texture->GetMarchCoefficient(0), 1e-4);
  texture->LeaveOptimization();
}

TEST_F(Texture, MovesStayWithinTheLimits) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  // Both values start at their upper limits, so a move upwards has to be held back from the very
  // first trial.
  AddPhase(1.f, 10.f, 1, 0, 0);
  texture->FreeAllParameters();
  texture->EnterOptimization();
  texture->OnNewBestConfig();
  SeedRandom(3);
  for (int i = 0; i < 200; ++i) {
    texture->ResetRandomMoveFlag();
    // Amplitude 4 makes the fraction's step 4 x 0.05 = 0.2, large compared with its range of 0 to
    // 1, so the limits are met often in 200 trials.
    texture->RandomMove(4, gParTypeRoot);
    EXPECT_LE(texture->GetFraction(0), 1.f);
    EXPECT_GE(texture->GetFraction(0), 0.f);
    EXPECT_LE(texture->GetMarchCoefficient(0), 10.f);
    EXPECT_GE(texture->GetMarchCoefficient(0), 0.1f);
    // The cell is cubic, so a constant length in reciprocal space means a constant length of the
    // indices, here 1.
    const float h = texture->GetPhaseH(0), k = texture->GetPhaseK(0), l = texture->GetPhaseL(0);
    EXPECT_NEAR(1.0, std::sqrt(h * h + k * k + l * l), 1e-4);  // the direction keeps its length
  }
  texture->LeaveOptimization();
}

// ------------------------------------------------------------------------ XML

TEST_F(Texture, XMLElementLayout) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  AddPhase(0.25f, 1.5f, 1, 0, 0);
  // One parameter is freed so that both values of the Refined attribute appear in the output.
  texture->GetPar("MarchCoeff_0")->SetFixed(false);
  std::ostringstream os;
  texture->XMLOutput(os, 1);
  // The parameter names are written without the phase number, since the position of the element
  // gives it. This lets a phase be read back under another number.
  const std::string expected =
      "  <TextureMarchDollase>\n"
      "    <TexturePhaseMarchDollase>\n"
      "      <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Fraction\">0.25</Par>\n"
      "      <Par Refined=\"1\" Limited=\"1\" Min=\"0.1\" Max=\"10\" Name=\"MarchCoeff\">1.5</Par>\n"
      "      <Par Refined=\"0\" Limited=\"0\" Min=\"-10\" Max=\"10\" Name=\"H\">1</Par>\n"
      "      <Par Refined=\"0\" Limited=\"0\" Min=\"-10\" Max=\"10\" Name=\"K\">0</Par>\n"
      "      <Par Refined=\"0\" Limited=\"0\" Min=\"-10\" Max=\"10\" Name=\"L\">0</Par>\n"
      "    </TexturePhaseMarchDollase>\n"
      "  </TextureMarchDollase>\n";
  EXPECT_EQ(expected, os.str());
}

TEST_F(Texture, XMLRoundTripAppendsPhases) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  AddPhase(0.25f, 1.5f, 1, 0, 0);
  AddPhase(0.5f, 0.7f, 1, 2, -3);
  texture->GetPar("MarchCoeff_1")->SetFixed(false);
  texture->GetPar("L_1")->SetFixed(false);
  std::ostringstream os;
  texture->XMLOutput(os, 0);

  ListData other(*crystal, 1.f);
  other.SetList({{1, 0, 0}});
  // The copy belongs to its own data object, so nothing is shared with the texture that was
  // written.
  TextureMarchDollase copy(other);
  {
    Quiet quiet;
    // This phase must survive the reading. The two phases read after it become numbers 1 and 2, so
    // what was "_1" in the file is "_2" here.
    copy.AddPhase(0.1f, 2.f, 0, 0, 1);
    std::istringstream is(os.str());
    // Building the tag consumes the opening element from the stream; XMLInput takes over after it
    // and reads up to the matching end.
    XMLZynTag start(is);
    ASSERT_EQ("TextureMarchDollase", start.GetName());
    copy.XMLInput(is, start);
  }
  ASSERT_EQ(3, copy.GetPhaseCount());
  EXPECT_FLOAT_EQ(0.1f, copy.GetFraction(0));
  EXPECT_FLOAT_EQ(0.25f, copy.GetFraction(1));
  EXPECT_FLOAT_EQ(1.5f, copy.GetMarchCoefficient(1));
  EXPECT_FLOAT_EQ(0.5f, copy.GetFraction(2));
  EXPECT_FLOAT_EQ(0.7f, copy.GetMarchCoefficient(2));
  EXPECT_FLOAT_EQ(1.f, copy.GetPhaseH(2));
  EXPECT_FLOAT_EQ(2.f, copy.GetPhaseK(2));
  EXPECT_FLOAT_EQ(-3.f, copy.GetPhaseL(2));
  EXPECT_FALSE(copy.GetPar("MarchCoeff_2")->IsFixed());
  EXPECT_FALSE(copy.GetPar("L_2")->IsFixed());
  EXPECT_TRUE(copy.GetPar("H_2")->IsFixed());
  // Number 1 in the copy was number 0 in the original, which was fixed; the flags have to move
  // along with their phase.
  EXPECT_TRUE(copy.GetPar("MarchCoeff_1")->IsFixed());

  // Written again, the two read phases give the same text.
  std::ostringstream again;
  copy.XMLOutput(again, 0);
  const std::string text = again.str();
  const std::string firstPhaseEnd = "</TexturePhaseMarchDollase>\n";
  // Skips the opening tag and the phase the copy had before. What follows must equal the original
  // text after its own opening tag, closing tag included.
  const size_t cut = text.find(firstPhaseEnd) + firstPhaseEnd.size();
  EXPECT_EQ(os.str().substr(std::string("<TextureMarchDollase>\n").size()), text.substr(cut));
}

TEST_F(Texture, XMLReaderSkipsWhatItDoesNotKnow) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  // Holds a nested unknown element, an unknown parameter, a parameter without a name and an empty
  // element. The L after them shows that reading goes on at the right place.
  const std::string xml =
      "<TextureMarchDollase>\n"
      "  <Comment kind=\"x\"><Inner>3</Inner></Comment>\n"
      "  <TexturePhaseMarchDollase>\n"
      "    <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Fraction\">0.3</Par>\n"
      "    <Par Refined=\"0\" Name=\"Unknown\">7</Par>\n"
      "    <Par Refined=\"0\">8</Par>\n"
      "    <Other/>\n"
      "    <Par Refined=\"0\" Limited=\"0\" Min=\"-10\" Max=\"10\" Name=\"L\">2</Par>\n"
      "  </TexturePhaseMarchDollase>\n"
      "</TextureMarchDollase>\n";
  std::istringstream is(xml);
  XMLZynTag start(is);
  {
    Quiet quiet;
    texture->XMLInput(is, start);
  }
  ASSERT_EQ(1, texture->GetPhaseCount());
  EXPECT_FLOAT_EQ(0.3f, texture->GetFraction(0));
  // Not given in the text, so the defaults of a new phase hold: March coefficient 1 and h = 1.
  EXPECT_FLOAT_EQ(1.f, texture->GetMarchCoefficient(0));
  EXPECT_FLOAT_EQ(1.f, texture->GetPhaseH(0));
  EXPECT_FLOAT_EQ(2.f, texture->GetPhaseL(0));
}

// Reading is all or nothing. Each damaged text begins with a complete phase, which must not be
// kept when an error comes later.
TEST_F(Texture, DamagedXMLLeavesThePhasesAsTheyWere) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  AddPhase(0.2f, 1.f, 1, 0, 0);
  // Ends after the first phase without closing the outer element, so that the cases below can add
  // their own ending.
  const std::string good =
      "<TextureMarchDollase>\n"
      "  <TexturePhaseMarchDollase>\n"
      "    <Par Refined=\"0\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"Fraction\">0.3</Par>\n"
      "  </TexturePhaseMarchDollase>\n";
  const std::string damaged[] = {
      // truncated inside the second phase
      good + "  <TexturePhaseMarchDollase>\n    <Par Name=\"Fraction\">0.",
      // a number that is no number
      good + "  <TexturePhaseMarchDollase>\n    <Par Name=\"H\">abc</Par>\n",
      // a phase without direction
      good +
          "  <TexturePhaseMarchDollase>\n    <Par Limited=\"0\" Name=\"H\">0</Par>\n"
          "  </TexturePhaseMarchDollase>\n</TextureMarchDollase>\n",
      // no end tag at all
      good,
  };
  for (const std::string& xml : damaged) {
    std::istringstream is(xml);
    XMLZynTag start(is);
    Quiet quiet;
    EXPECT_THROW(texture->XMLInput(is, start), MarvaneException) << xml;
    EXPECT_EQ(1, texture->GetPhaseCount()) << xml;
    EXPECT_EQ(5, texture->GetParCount()) << xml;
    EXPECT_FLOAT_EQ(0.2f, texture->GetFraction(0)) << xml;
  }
  // The texture still works and takes new phases under the next number.
  AddPhase(0.1f, 1.f, 0, 1, 0);
  // The failed readings used up no numbers: the next phase after number 0 is number 1.
  EXPECT_NE(nullptr, texture->GetPar("Fraction_1"));
  // Both March coefficients are 1, so the sum is 0.7 + 0.2 + 0.1 = 1; a phase left over from the
  // damaged texts could upset the numbering above.
  EXPECT_NEAR(1.0, texture->GetCorr()(0), 1e-6);
}

// No window twin has been made for this texture, so both calls return null and asking for one does
// not create it.
TEST_F(Texture, WXCreateReturnsOnlyAnExistingTwin) {
  Build(5, 5, 5, "P1", {{1, 0, 0}});
  EXPECT_EQ(nullptr, texture->WXCreate(nullptr));
  EXPECT_EQ(nullptr, texture->GetWXObj());
}
