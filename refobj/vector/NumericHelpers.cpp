/*
 * Sorts indices, multiplies and inverts matrices, interpolates splines and reads numbers from
 * text. The vector and matrix functions leave their inputs unchanged and work on copies or new
 * results. CubicSpline alone keeps data between calls: its constructor solves for the second
 * derivatives, which ValueAt then only reads. The number readers all go through ParseToken, so the
 * caller's value is written only once the whole token has been accepted.
 */
#include "refobj/vector/NumericHelpers.h"

#include <charconv>
#include <cmath>
#include <iostream>

namespace {
// Sorts a copy, with each exchange repeated on the indices: (30, 10, 20) gives (1, 2, 0). Equal
// values may change order; (5, 5) gives (1, 0).
template <class T>
ZynVector<long> SortedIndicesOf(const ZynVector<T>& v) {
  const long n = v.Size();
  ZynVector<long> indices(n);
  for (long i = 0; i < n; ++i) indices(i) = i;
  // With n = 0 the sort would still read a pivot at position 0, which does not exist.
  if (n == 0) return indices;
  ZynVector<T> work(v);
  QuickSortWithIndices(work, indices, n - 1, 0);
  return indices;
}

template <class F>
ZynVector<float> Apply(const ZynVector<float>& v, F f) {
  ZynVector<float> result(v.Size());
  const float* in = v.Data();
  float* out = result.Data();
  for (long i = 0; i < v.Size(); ++i) out[i] = static_cast<float>(f(static_cast<double>(in[i])));
  return result;
}
} // namespace

ZynVector<long> SortedIndices(const ZynVector<float>& v) { return SortedIndicesOf(v); }
ZynVector<long> SortedIndices(const ZynVector<long>& v) { return SortedIndicesOf(v); }

ZynMatrix<float> MatrixProduct(const ZynMatrix<float>& a, const ZynMatrix<float>& b) {
  ZynMatrix<float> product(a.RowCount(), b.ColCount());
  for (long i = 0; i < a.RowCount(); ++i)
    for (long j = 0; j < b.ColCount(); ++j) {
      float sum = 0;
      for (long k = 0; k < b.RowCount(); ++k) sum += a(i, k) * b(k, j);
      product(i, j) = sum;
    }
  return product;
}

ZynMatrix<float> MatrixInverse(const ZynMatrix<float>& m) {
  const long n = m.RowCount();
  // A 1x1 matrix is refused along with the non-square ones, so callers must invert a single number
  // themselves.
  if (n != m.ColCount() || n < 2) {
    std::cout << "Matrix inversion: Cannot invert matrix !" << std::endl;
    throw 0;
  }
  ZynMatrix<float> reduced(m);
  ZynMatrix<float> inverse(n, n);
  // The fill happens when the temporary returned by this assignment is destroyed at the semicolon,
  // so the diagonal can be set right after.
  inverse = 0;
  for (long i = 0; i < n; ++i) inverse(i, i) = 1;

  const float singular = 1e-8f;
  for (long column = 0; column < n; ++column) {
    // Takes the row with the largest absolute value in this column as pivot, which avoids dividing
    // by zero and limits rounding errors. For rows (0, 2) and (4, 0) the first column swaps them,
    // and the inverse ends as (0, 0.25) and (0.5, 0).
    long pivotRow = column;
    float largestPivot = std::fabs(reduced(column, column));
    for (long i = column + 1; i < n; ++i)
      if (std::fabs(reduced(i, column)) > largestPivot) {
        largestPivot = std::fabs(reduced(i, column));
        pivotRow = i;
      }
    if (largestPivot < singular) throw static_cast<long>(column);
    if (pivotRow != column) {
      // Both matrices must get the same row operations; otherwise inverse would no longer match
      // reduced.
      SwapRows(reduced, column, pivotRow);
      SwapRows(inverse, column, pivotRow);
    }
    for (long i = column + 1; i < n; ++i) {
      // The factor is saved first because the loop over reduced overwrites the element it comes
      // from.
      const float factor = reduced(i, column) / reduced(column, column);
      for (long c = 0; c < n; ++c) inverse(i, c) -= factor * inverse(column, c);
      for (long c = 0; c < n; ++c) reduced(i, c) -= factor * reduced(column, c);
    }
  }
  // Reduced is now upper triangular. Row i is zero left of its diagonal, so clearing column i
  // above it leaves the columns already cleared intact.
  for (long i = 0; i < n; ++i) {
    for (long above = i - 1; above >= 0; --above) {
      const float factor = reduced(above, i) / reduced(i, i);
      for (long c = 0; c < n; ++c) inverse(above, c) -= factor * inverse(i, c);
      for (long c = 0; c < n; ++c) reduced(above, c) -= factor * reduced(i, c);
    }
    const float diagonal = reduced(i, i);
    for (long c = 0; c < n; ++c) {
      inverse(i, c) /= diagonal;
      reduced(i, c) /= diagonal;
    }
  }
  return inverse;
}

ZynVector<float> Cos(const ZynVector<float>& v) { return Apply(v, [](double x) { return std::cos(x); }); }
ZynVector<float> Sin(const ZynVector<float>& v) { return Apply(v, [](double x) { return std::sin(x); }); }
ZynVector<float> Sqrt(const ZynVector<float>& v) { return Apply(v, [](double x) { return std::sqrt(x); }); }

float LargestAbsValue(const ZynVector<float>& v) {
  // The first element is read unconditionally below, so an empty vector has to leave here.
  if (v.Size() == 0) return 0;
  float largest = std::fabs(v(0));
  for (long i = 1; i < v.Size(); ++i)
    if (std::fabs(v(i)) > largest) largest = std::fabs(v(i));
  return largest;
}

// Solves the tridiagonal system for the second derivatives, with both ends fixed at 0. The x
// values must be strictly ascending, since their differences are divisors. For x = (0, 1, 2) and y
// = (0, 1, 0) the result is (0, -3, 0).
CubicSpline::CubicSpline(const ZynVector<float>& x, const ZynVector<float>& y) : mX(x), mY(y) {
  const long n = x.Size();
  mSecondDerivatives.Resize(n);
  if (n == 0) return;
  ZynVector<float> decomposed(n);
  mSecondDerivatives(0) = 0;
  decomposed(0) = 0;
  for (long i = 1; i < n - 1; ++i) {
    const float intervalRatio = (mX(i) - mX(i - 1)) / (mX(i + 1) - mX(i - 1));
    const float pivot = intervalRatio * mSecondDerivatives(i - 1) + 2;
    // During this forward pass the array holds elimination coefficients; the backward loop turns
    // them into second derivatives, from the last point down.
    mSecondDerivatives(i) = (intervalRatio - 1) / pivot;
    decomposed(i) = (6 * ((mY(i + 1) - mY(i)) / (mX(i + 1) - mX(i)) - (mY(i) - mY(i - 1)) / (mX(i) - mX(i - 1))) /
                (mX(i + 1) - mX(i - 1)) -
            intervalRatio * decomposed(i - 1)) /
           pivot;
  }
  mSecondDerivatives(n - 1) = 0;
  for (long k = n - 2; k >= 0; --k)
    mSecondDerivatives(k) = mSecondDerivatives(k) * mSecondDerivatives(k + 1) + decomposed(k);
}

float CubicSpline::ValueAt(float x) const {
  const long n = mX.Size();
  if (n == 0) return 0;
  if (x < mX(0)) return mY(0);
  for (long i = 0; i < n - 1; ++i) {
    // The first interval whose right end exceeds x is used, so an x equal to an inner point starts
    // the next interval with a = 1 and returns that point's y.
    if (x < mX(i + 1)) {
      const float h = mX(i + 1) - mX(i);
      const float a = (mX(i + 1) - x) / h;
      const float b = 1 - a;
      return a * mY(i) + b * mY(i + 1) +
             ((a * a * a - a) * mSecondDerivatives(i) + (b * b * b - b) * mSecondDerivatives(i + 1)) * h * h / 6;
    }
  }
  return mY(n - 1);
}

namespace {
// The token without a leading '+' (a sign after it is not a number).
bool StripPlus(const char*& first, const char* last) {
  if (first == last || *first != '+') return true;
  ++first;
  // Without this check "+-5" would be read as -5, because from_chars accepts the remaining minus
  // sign.
  return first != last && *first != '+' && *first != '-';
}

// The whole token as one number of type T.
template <class T>
bool ParseToken(const std::string& token, T& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (!StripPlus(first, last)) return false;
  T parsed{};
  const std::from_chars_result result = std::from_chars(first, last, parsed);
  // Requiring the end of the token rejects "12abc", where from_chars succeeds but stops after 12.
  if (result.ec != std::errc() || result.ptr != last) return false;
  value = parsed;
  return true;
}

template <class T>
bool ParseFiniteToken(const std::string& token, T& value) {
  T parsed = 0;
  // The finite check is needed because from_chars accepts "inf" and "nan" for floating types.
  if (!ParseToken(token, parsed) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}
} // namespace

bool ParseFiniteNumber(const std::string& token, float& value) { return ParseFiniteToken(token, value); }

bool ParseFiniteNumber(const std::string& token, double& value) { return ParseFiniteToken(token, value); }

bool ParseWholeNumber(const std::string& token, long& value) { return ParseToken(token, value); }

bool IsBlank(const std::string& text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

std::string TrimBlanks(const std::string& text) {
  // For text that is all blanks begin reaches end, the second loop does not run and the result is
  // empty.
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
