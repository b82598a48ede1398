/*
 * Checks the numeric helpers against cases small enough to work out by hand: sorting by index,
 * matrix inversion, cubic splines, element-wise functions and the reading of numbers from text.
 * The tests share no state. Much of the weight lies on failing input, where inversion throws plain
 * integers and the number parsers return false and leave their output alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "refobj/vector/NumericHelpers.h"

using MarvaneTest::Vec;

TEST(SortedIndices, FollowsTheQuicksortExchangeOrder) {
  struct Case {
    std::initializer_list<float> values;
    std::vector<long> expected;
  };
  // The result lists positions in ascending order of their values: for 3, 1, 2 the smallest value
  // is at position 1, the next at 2 and the largest at 0.
  const Case cases[] = {
      {{3.f, 1.f, 2.f}, {1, 2, 0}},
      {{5.f, 5.f}, {1, 0}},  // equal values are exchanged with each other
      {{1.f}, {0}},
      {{4.f, 3.f, 2.f, 1.f}, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    const ZynVector<float> v = Vec(c.values);
    const ZynVector<long> idx = SortedIndices(v);
    ASSERT_EQ(static_cast<long>(c.expected.size()), idx.Size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(c.expected[i], idx(i)) << i;
  }
  ZynVector<long> ints(3);
  ints(0) = 9; ints(1) = -1; ints(2) = 4;
  const ZynVector<long> idx = SortedIndices(ints);
  EXPECT_EQ(1, idx(0)); EXPECT_EQ(2, idx(1)); EXPECT_EQ(0, idx(2));
  EXPECT_EQ(0, SortedIndices(ZynVector<float>()).Size());
}

TEST(MatrixInverse, InvertsWithRowPivoting) {
  ZynMatrix<float> swap(2, 2);
  // The zero in the top left corner cannot serve as a pivot, so inverting needs a row exchange.
  // This matrix is its own inverse.
  swap = 0, 1, 1, 0;
  const ZynMatrix<float> inv = MatrixInverse(swap);
  EXPECT_FLOAT_EQ(0, inv(0, 0)); EXPECT_FLOAT_EQ(1, inv(0, 1));
  EXPECT_FLOAT_EQ(1, inv(1, 0)); EXPECT_FLOAT_EQ(0, inv(1, 1));

  ZynMatrix<float> m(3, 3);
  m = 2, 1, 0, 1, 3, 1, 0, 1, 4;
  const ZynMatrix<float> r = MatrixInverse(m);
  const ZynMatrix<float> id = MatrixProduct(m, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(i == j ? 1.f : 0.f, id(i, j), 1e-6f);
}

TEST(MatrixInverse, ThrowsPlainIntegers) {
  MarvaneTest::CoutCapture out;
  ZynMatrix<float> rect(3, 2);
  rect = 1;
  // An int means that the shape is refused, which includes a 1 by 1 matrix. A singular matrix
  // throws a long instead, and since handlers do not convert between the two, a caller needs one
  // for each.
  EXPECT_THROW(MatrixInverse(rect), int);
  EXPECT_EQ("Matrix inversion: Cannot invert matrix !\n", out.str());
  ZynMatrix<float> one(1, 1);
  one = 1;
  EXPECT_THROW(MatrixInverse(one), int);

  out.clear();
  ZynMatrix<float> zero(2, 2);
  zero = 0;
  try {
    MatrixInverse(zero);
    FAIL();
  } catch (long column) {
    EXPECT_EQ(0, column);
  }
  ZynMatrix<float> singular(2, 2);
  // The second row is twice the first, so clearing column 0 leaves nothing in column 1. That is
  // the column reported.
  singular = 1, 2, 2, 4;
  try {
    MatrixInverse(singular);
    FAIL();
  } catch (long column) {
    EXPECT_EQ(1, column);
  }
  EXPECT_EQ("", out.str());
  EXPECT_EQ(2.f, singular(0, 1));  // the caller's matrix is untouched
}

TEST(CubicSpline, NaturalSplineAndFlatOutside) {
  const CubicSpline s(Vec({0, 1, 2}), Vec({0, 1, 0}));
  EXPECT_FLOAT_EQ(0, s.SecondDerivatives()(0));
  // For knots one apart the middle condition reads 2/3 of the second derivative = slope change of
  // -2, which gives -3. At 0.5 the curve is then the straight 0.5 plus 0.375 * 3 / 6, or 0.6875.
  EXPECT_FLOAT_EQ(-3, s.SecondDerivatives()(1));
  EXPECT_FLOAT_EQ(0, s.SecondDerivatives()(2));
  EXPECT_FLOAT_EQ(0.6875f, s.ValueAt(0.5f));
  EXPECT_FLOAT_EQ(0, s.ValueAt(-1));
  EXPECT_FLOAT_EQ(0, s.ValueAt(2));
  EXPECT_FLOAT_EQ(0, s.ValueAt(7));
  const CubicSpline line(Vec({1, 3}), Vec({10, 20}));
  // With two points both second derivatives are zero, so the spline is the straight line: 10 + 10
  // * 0.5 / 2 = 12.5.
  EXPECT_FLOAT_EQ(12.5f, line.ValueAt(1.5f));
}

TEST(ElementWise, CosSinSqrtAndLargestAbs) {
  const ZynVector<float> v = Vec({0.f, float(M_PI / 2), 4.f});
  EXPECT_FLOAT_EQ(1, Cos(v)(0));
  EXPECT_FLOAT_EQ(1, Sin(v)(1));
  EXPECT_FLOAT_EQ(2, Sqrt(v)(2));
  EXPECT_FLOAT_EQ(3, LargestAbsValue(Vec({-3, 2, 3})));
}

TEST(DataFileNumbers, AWholeTokenIsOneNumberOrNothing) {
  struct Case {
    const char* token;
    bool isFinite;
    float finite;
    bool isWhole;
    long whole;
  };
  // One leading plus is accepted, but not a plus before a minus, and nothing may follow the
  // number. 1e60 is refused because it exceeds the range of float, while twenty nines fit a float
  // but not a long.
  const Case cases[] = {
      {"361", true, 361, true, 361},
      {"+361", true, 361, true, 361},
      {"-12", true, -12, true, -12},
      {"361.5", true, 361.5f, false, 0},
      {"1.5e2", true, 150, false, 0},
      {"12abc", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"+", false, 0, false, 0},
      {"+-1", false, 0, false, 0},
      {"1,5", false, 0, false, 0},
      {"inf", false, 0, false, 0},
      {"nan", false, 0, false, 0},
      {"1e60", false, 0, false, 0},
      {"99999999999999999999", true, 1e20f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // No row yields -7, so a write to the output on refusal would show.
    float f = -7;
    long w = -7;
    EXPECT_EQ(c.isFinite, ParseFiniteNumber(c.token, f));
    EXPECT_FLOAT_EQ(c.isFinite ? c.finite : -7.f, f);  // untouched when refused
    EXPECT_EQ(c.isWhole, ParseWholeNumber(c.token, w));
    EXPECT_EQ(c.isWhole ? c.whole : -7, w);
  }
}
