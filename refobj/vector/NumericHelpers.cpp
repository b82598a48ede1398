#include "refobj/vector/NumericHelpers.h"

#include <charconv>
#include <cmath>
#include <iostream>

namespace {
template <class T>
ZynVector<long> SortedIndicesOf(const ZynVector<T>& v) {
  const long n = v.Size();
  ZynVector<long> indices(n);
  for (long i = 0; i < n; ++i) indices(i) = i;
  if (n == 0) return indices;
  ZynVector<T> work(v);
  QuickSortWithIndices(work, indices, n - 1, 0);
  return indices;
}

template <class F>
ZynVector<float> Apply(const ZynVector<float>& v, F f) {
  ZynVector<float> r(v.Size());
  const float* p = v.Data();
  float* q = r.Data();
  for (long i = 0; i < v.Size(); ++i) q[i] = static_cast<float>(f(static_cast<double>(p[i])));
  return r;
}
} // namespace

ZynVector<long> SortedIndices(const ZynVector<float>& v) { return SortedIndicesOf(v); }
ZynVector<long> SortedIndices(const ZynVector<long>& v) { return SortedIndicesOf(v); }

ZynMatrix<float> MatrixProduct(const ZynMatrix<float>& a, const ZynMatrix<float>& b) {
  ZynMatrix<float> r(a.RowCount(), b.ColCount());
  for (long i = 0; i < a.RowCount(); ++i)
    for (long j = 0; j < b.ColCount(); ++j) {
      float s = 0;
      for (long k = 0; k < b.RowCount(); ++k) s += a(i, k) * b(k, j);
      r(i, j) = s;
    }
  return r;
}

ZynMatrix<float> MatrixInverse(const ZynMatrix<float>& m) {
  const long n = m.RowCount();
  if (n != m.ColCount() || n < 2) {
    std::cout << "Matrix inversion: Cannot invert matrix !" << std::endl;
    throw 0;
  }
  ZynMatrix<float> a(m);
  ZynMatrix<float> r(n, n);
  r = 0;
  for (long i = 0; i < n; ++i) r(i, i) = 1;

  const float singular = 1e-8f;
  for (long p = 0; p < n; ++p) {
    long q = p;
    float best = std::fabs(a(p, p));
    for (long i = p + 1; i < n; ++i)
      if (std::fabs(a(i, p)) > best) {
        best = std::fabs(a(i, p));
        q = i;
      }
    if (best < singular) throw static_cast<long>(p);
    if (q != p) {
      SwapRows(a, p, q);
      SwapRows(r, p, q);
    }
    for (long i = p + 1; i < n; ++i) {
      const float f = a(i, p) / a(p, p);
      for (long c = 0; c < n; ++c) r(i, c) -= f * r(p, c);
      for (long c = 0; c < n; ++c) a(i, c) -= f * a(p, c);
    }
  }
  for (long i = 0; i < n; ++i) {
    for (long d = i - 1; d >= 0; --d) {
      const float f = a(d, i) / a(i, i);
      for (long c = 0; c < n; ++c) r(d, c) -= f * r(i, c);
      for (long c = 0; c < n; ++c) a(d, c) -= f * a(i, c);
    }
    const float diag = a(i, i);
    for (long c = 0; c < n; ++c) {
      r(i, c) /= diag;
      a(i, c) /= diag;
    }
  }
  return r;
}

ZynVector<float> Cos(const ZynVector<float>& v) { return Apply(v, [](double x) { return std::cos(x); }); }
ZynVector<float> Sin(const ZynVector<float>& v) { return Apply(v, [](double x) { return std::sin(x); }); }
ZynVector<float> Sqrt(const ZynVector<float>& v) { return Apply(v, [](double x) { return std::sqrt(x); }); }

float LargestAbsValue(const ZynVector<float>& v) {
  if (v.Size() == 0) return 0;
  float m = std::fabs(v(0));
  for (long i = 1; i < v.Size(); ++i)
    if (std::fabs(v(i)) > m) m = std::fabs(v(i));
  return m;
}

CubicSpline::CubicSpline(const ZynVector<float>& x, const ZynVector<float>& y) : mX(x), mY(y) {
  const long n = x.Size();
  mY2.Resize(n);
  if (n == 0) return;
  ZynVector<float> u(n);
  mY2(0) = 0;
  u(0) = 0;
  for (long i = 1; i < n - 1; ++i) {
    const float s = (mX(i) - mX(i - 1)) / (mX(i + 1) - mX(i - 1));
    const float p = s * mY2(i - 1) + 2;
    mY2(i) = (s - 1) / p;
    u(i) = (6 * ((mY(i + 1) - mY(i)) / (mX(i + 1) - mX(i)) - (mY(i) - mY(i - 1)) / (mX(i) - mX(i - 1))) /
                (mX(i + 1) - mX(i - 1)) -
            s * u(i - 1)) /
           p;
  }
  mY2(n - 1) = 0;
  for (long k = n - 2; k >= 0; --k) mY2(k) = mY2(k) * mY2(k + 1) + u(k);
}

float CubicSpline::ValueAt(float x) const {
  const long n = mX.Size();
  if (n == 0) return 0;
  if (x < mX(0)) return mY(0);
  for (long i = 0; i < n - 1; ++i) {
    if (x < mX(i + 1)) {
      const float h = mX(i + 1) - mX(i);
      const float a = (mX(i + 1) - x) / h;
      const float b = 1 - a;
      return a * mY(i) + b * mY(i + 1) + ((a * a * a - a) * mY2(i) + (b * b * b - b) * mY2(i + 1)) * h * h / 6;
    }
  }
  return mY(n - 1);
}

namespace {
// The token without a leading '+' (a sign after it is not a number).
bool StripPlus(const char*& first, const char* last) {
  if (first == last || *first != '+') return true;
  ++first;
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
  if (result.ec != std::errc() || result.ptr != last) return false;
  value = parsed;
  return true;
}
} // namespace

bool ParseFiniteNumber(const std::string& token, float& value) {
  float parsed = 0;
  if (!ParseToken(token, parsed) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ParseWholeNumber(const std::string& token, long& value) { return ParseToken(token, value); }

bool IsBlank(const std::string& text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}
