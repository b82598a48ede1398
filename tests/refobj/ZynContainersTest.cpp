/*
 * These tests pin the storage rules of ZynVector, ZynMatrix and ZynArray3D: when resizing keeps
 * the buffer, which elements survive, and how indices map to storage. They also cover arithmetic,
 * reductions, conversions and the matrix product. Elements lie in row order with the last index
 * running fastest, and the expected values after a reshape rest on that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "refobj/vector/ZynArray3D.h"
#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"

// An equal count keeps the same buffer, so pointers from Data() stay valid. Zero and negative
// counts both leave an empty vector with a null pointer.
TEST(ZynVector, ResizeKeepsValuesOnlyForSameCount) {
  ZynVector<float> v(3);
  v(0) = 1; v(1) = 2; v(2) = 3;
  const float* before = v.Data();
  v.Resize(3);
  EXPECT_EQ(before, v.Data());
  EXPECT_EQ(2.f, v(1));
  v.Resize(0);
  EXPECT_EQ(0, v.Size());
  EXPECT_EQ(nullptr, v.Data());
  v.Resize(5);
  EXPECT_EQ(5, v.Size());
  v.Resize(-4);
  EXPECT_EQ(0, v.Size());
  EXPECT_EQ(nullptr, v.Data());
}

TEST(ZynVector, ResizeKeepValuesGrowsAndShrinks) {
  ZynVector<int> v(3);
  v(0) = 7; v(1) = 8; v(2) = 9;
  // Just the first three elements are checked, since the two added ones have no promised value
  // here.
  v.ResizeKeepValues(5);
  ASSERT_EQ(5, v.Size());
  EXPECT_EQ(7, v(0)); EXPECT_EQ(8, v(1)); EXPECT_EQ(9, v(2));
  v.ResizeKeepValues(2);
  ASSERT_EQ(2, v.Size());
  EXPECT_EQ(7, v(0)); EXPECT_EQ(8, v(1));
  v.ResizeKeepValues(-1);
  EXPECT_EQ(0, v.Size());
}

TEST(ZynVector, ReductionsAndArithmetic) {
  ZynVector<float> empty;
  EXPECT_EQ(0.f, empty.Sum());
  ZynVector<float> v(4);
  v(0) = 3; v(1) = 1; v(2) = 1; v(3) = 2;
  EXPECT_EQ(1.f, v.Min());
  EXPECT_EQ(7.f, v.Sum());
  ZynVector<float> w(3);
  w(0) = 1; w(1) = 3; w(2) = 3;
  EXPECT_EQ(3.f, w.Max());
  ZynVector<float> nanFirst(2);
  nanFirst(0) = NAN; nanFirst(1) = 2;
  EXPECT_EQ(2.f, nanFirst.Max());  // a NaN result is replaced by any later value

  ZynVector<float> a(3), b(3);
  // Element 2 goes through 2 * 3 = 6, + 3 = 9, - 3 = 6, / 2 = 3, + 1 = 4, * 0.5 = 2.
  a = 2.f;
  b(0) = 1; b(1) = 2; b(2) = 3;
  a *= b;
  EXPECT_EQ(6.f, a(2));
  a += b;
  EXPECT_EQ(9.f, a(2));
  a -= b;
  EXPECT_EQ(6.f, a(2));
  a /= 2.f;
  EXPECT_EQ(3.f, a(2));
  a += 1.f;
  EXPECT_EQ(4.f, a(2));
  a *= 0.5f;
  EXPECT_EQ(2.f, a(2));
}

TEST(ZynVector, ConversionsTruncateTowardZero) {
  ZynVector<float> f(3);
  f(0) = 2.9f; f(1) = -2.9f; f(2) = 0.5f;
  ZynVector<long> l;
  // The target starts empty and takes the size of the source on assignment.
  l = f;
  ASSERT_EQ(3, l.Size());
  EXPECT_EQ(2, l(0)); EXPECT_EQ(-2, l(1)); EXPECT_EQ(0, l(2));
  ZynVector<float> back(l);
  EXPECT_EQ(-2.f, back(1));
  ZynVector<int> i(2);
  i(0) = 5; i(1) = -6;
  ZynVector<float> fromInt(i);
  EXPECT_EQ(-6.f, fromInt(1));
}

TEST(ZynVector, CopiesAreIndependent) {
  ZynVector<float> a(2);
  a(0) = 1; a(1) = 2;
  ZynVector<float> b(a);
  b(0) = 10;
  EXPECT_EQ(1.f, a(0));
  ZynVector<float> c;
  c = a;
  c(1) = 20;
  EXPECT_EQ(2.f, a(1));
  ZynVector<bool> flags(2);
  flags = true;
  EXPECT_TRUE(flags(1));
}

TEST(ZynMatrix, ReshapeAndResizeKeepValues) {
  ZynMatrix<float> m(2, 3);
  m = 1, 2, 3, 4, 5, 6;
  m.Resize(3, 2);
  EXPECT_EQ(3, m.RowCount());
  EXPECT_EQ(2, m.ColCount());
  // In the 3 by 2 shape, (1, 0) is storage index 1 * 2 + 0 = 2, which holds 3.
  EXPECT_EQ(3.f, m(1, 0));  // storage order unchanged
  m.ResizeKeepValues(4, 4);
  ASSERT_EQ(16, m.Size());
  // Growth keeps values by storage index, not by row and column: the old six fill row 0 and half
  // of row 1.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(float(i + 1), m(i));
}

TEST(ZynMatrix, ListInitializerFillsOrWritesInStorageOrder) {
  ZynMatrix<float> m(3, 3);
  // A single value fills the matrix, whereas a list writes one element per item and leaves the
  // rest, as 7, 8 does below.
  m = 0;
  for (long i = 0; i < 9; ++i) EXPECT_EQ(0.f, m(i));
  ZynMatrix<long> n(2, 2);
  n = 1, 2, 3, 4;
  EXPECT_EQ(1, n(0, 0)); EXPECT_EQ(2, n(0, 1)); EXPECT_EQ(3, n(1, 0)); EXPECT_EQ(4, n(1, 1));
  n = 7, 8;
  EXPECT_EQ(7, n(0, 0)); EXPECT_EQ(8, n(0, 1)); EXPECT_EQ(3, n(1, 0)); EXPECT_EQ(4, n(1, 1));
  n += 1;
  EXPECT_EQ(5, n(1, 1));
}

TEST(ZynMatrix, ProductShapeAndValues) {
  ZynMatrix<float> a(2, 3), b(3, 1);
  a = 1, 2, 3, 4, 5, 6;
  b = 1, 0, -1;
  const ZynMatrix<float> p = MatrixProduct(a, b);
  ASSERT_EQ(2, p.RowCount());
  ASSERT_EQ(1, p.ColCount());
  // Row 0 gives 1 - 3 = -2 and row 1 gives 4 - 6 = -2.
  EXPECT_EQ(-2.f, p(0, 0));
  EXPECT_EQ(-2.f, p(1, 0));
  ZynMatrix<float> copy(a);
  copy(0, 0) = 100;
  EXPECT_EQ(1.f, a(0, 0));
}

TEST(ZynArray3D, LayoutAndResize) {
  ZynArray3D<float> a;
  EXPECT_EQ(0, a.Size());
  a.Resize(2, 3, 4);
  ASSERT_EQ(24, a.Size());
  a = 0.f;
  a(1, 2, 3) = 5;
  // The offset is (1 * 3 + 2) * 4 + 3 = 23, the last of the 24 elements.
  EXPECT_EQ(5.f, a.Data()[(1 * 3 + 2) * 4 + 3]);
  float* before = a.Data();
  a.Resize(4, 3, 2);  // same count: values kept
  EXPECT_EQ(before, a.Data());
  EXPECT_EQ(5.f, a.Max());
  EXPECT_EQ(5.f, a.Sum());
  EXPECT_EQ(0.f, a.Min());

  float foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ZynArray3D<float> view;
  // The view works directly on the caller's array and does not own it, so the array must outlive
  // the view.
  view.SetForeignStorage(foreign, 2, 2, 2);
  EXPECT_FALSE(view.OwnsStorage());
  EXPECT_EQ(8.f, view(1, 1, 1));
}
