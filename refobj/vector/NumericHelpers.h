// Small numerical tools over the containers: index sort, matrix inverse,
// natural cubic spline and element-wise functions.
#pragma once

#include <string>

#include "refobj/vector/ZynMatrix.h"
#include "refobj/vector/ZynVector.h"

// Indices of v's elements in ascending order of value (the quicksort order below).
ZynVector<long> SortedIndices(const ZynVector<float>& v);
ZynVector<long> SortedIndices(const ZynVector<long>& v);

// Sorts values[first..last] in place, applying every exchange to indices too.
template <class T>
void QuickSortWithIndices(ZynVector<T>& values, ZynVector<long>& indices, long last, long first = 0) {
  const T pivot = values((first + last) / 2);
  long i = first;
  long j = last;
  T* valueData = values.Data();
  long* indexData = indices.Data();
  while (j >= i) {
    while (valueData[i] < pivot) ++i;
    while (valueData[j] > pivot) --j;
    if (i <= j) {
      std::swap(valueData[i], valueData[j]);
      std::swap(indexData[i], indexData[j]);
      ++i;
      --j;
    }
  }
  if (first < j) QuickSortWithIndices(values, indices, j, first);
  if (i < last) QuickSortWithIndices(values, indices, last, i);
}

// Gauss-Jordan inverse with row pivoting. Throws int 0 for a non-square or
// 1x1 matrix (after a console message), and the column index (long) when the
// matrix is singular.
ZynMatrix<float> MatrixInverse(const ZynMatrix<float>& m);

template <class T>
void SwapRows(ZynMatrix<T>& m, long i, long j) {
  if (i == j) return;
  for (long c = 0; c < m.ColCount(); ++c) std::swap(m(i, c), m(j, c));
}

// Element-wise functions, computed in double precision, stored as float.
ZynVector<float> Cos(const ZynVector<float>& v);
ZynVector<float> Sin(const ZynVector<float>& v);
ZynVector<float> Sqrt(const ZynVector<float>& v);

// Largest |v(i)| (0 for an empty vector).
float LargestAbsValue(const ZynVector<float>& v);

// Natural cubic spline through (x(i), y(i)), flat outside the points.
class CubicSpline {
public:
  CubicSpline(const ZynVector<float>& x, const ZynVector<float>& y);
  float ValueAt(float x) const;
  const ZynVector<float>& SecondDerivatives() const { return mSecondDerivatives; }

private:
  ZynVector<float> mX;
  ZynVector<float> mY;
  ZynVector<float> mSecondDerivatives;
};

// The white space of text and data files: blank, tab, line feed, carriage
// return, form feed and vertical tab, whatever the locale.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// True when text holds nothing but white space (or nothing at all).
bool IsBlank(const std::string& text);
// The text without the white space around it.
std::string TrimBlanks(const std::string& text);
// A decimal digit 0-9, whatever the locale.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Numbers of data files and typed texts, read whole and in the classic
// notation whatever the locale: a token that is one finite number (a
// leading '+' allowed; no "inf", "nan" or hexadecimal), or one whole number.
// False, with value untouched, for anything else ("361.5" is not a whole
// number, "12abc" is not a number) and for a number beyond the range of the
// type (too large, or so small that it would read as 0).
bool ParseFiniteNumber(const std::string& token, float& value);
bool ParseFiniteNumber(const std::string& token, double& value);
bool ParseWholeNumber(const std::string& token, long& value);
