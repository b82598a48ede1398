// ZynVector<T>: the owning, contiguous, unchecked numeric vector of the library.
// Element access is inline and unchecked: the calculation code walks Data().
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The reductions of the containers over their contiguous storage.
// Sum in index order, accumulated in the element type from 0.
template <class T>
T ZynSum(const T* data, long count) {
  T sum = 0;
  for (long i = 0; i < count; ++i) sum += data[i];
  return sum;
}
// First of the smallest elements (0 for no element).
template <class T>
T ZynMin(const T* data, long count) {
  if (count == 0) return T(0);
  T smallest = data[0];
  for (long i = 1; i < count; ++i) if (data[i] < smallest) smallest = data[i];
  return smallest;
}
// Largest element (0 for no element); a NaN is taken as the largest so far.
template <class T>
T ZynMax(const T* data, long count) {
  if (count == 0) return T(0);
  T largest = data[0];
  for (long i = 1; i < count; ++i) if (!(largest >= data[i])) largest = data[i];
  return largest;
}

template <class T>
class ZynVector {
public:
  ZynVector() = default;
  explicit ZynVector(long n) { Allocate(n); }
  ZynVector(const ZynVector& other) {
    Allocate(other.mCount);
    std::copy(other.mData, other.mData + mCount, mData);
  }
  // Integer vectors convert into float vectors element by element.
  template <class U, class = std::enable_if_t<!std::is_same<U, T>::value>>
  explicit ZynVector(const ZynVector<U>& other) {
    Allocate(other.Size());
    for (long i = 0; i < mCount; ++i) mData[i] = static_cast<T>(other(i));
  }
  ~ZynVector() { delete[] mData; }

  ZynVector& operator=(const ZynVector& other) {
    if (this == &other) return *this;
    Resize(other.mCount);
    std::copy(other.mData, other.mData + mCount, mData);
    return *this;
  }
  // Converting assignment (float <- long/int, long <- float truncating toward zero).
  template <class U, class = std::enable_if_t<!std::is_same<U, T>::value>>
  ZynVector& operator=(const ZynVector<U>& other) {
    Resize(other.Size());
    for (long i = 0; i < mCount; ++i) mData[i] = static_cast<T>(other(i));
    return *this;
  }
  // Fill.
  ZynVector& operator=(const T value) {
    std::fill(mData, mData + mCount, value);
    return *this;
  }

  long Size() const { return mCount; }
  long size() const { return mCount; }
  T* Data() { return mData; }
  const T* Data() const { return mData; }
  T operator()(long i) const { return mData[i]; }
  T& operator()(long i) { return mData[i]; }

  // Same count: nothing happens, values kept. Otherwise new, undefined storage.
  void Resize(long n) {
    if (n < 0) n = 0;
    if (n == mCount) return;
    delete[] mData;
    mData = nullptr;
    mCount = 0;
    Allocate(n);
  }
  // Keeps the first min(old, new) elements.
  void ResizeKeepValues(long n) {
    if (n < 0) n = 0;
    if (n == mCount) return;
    T* fresh = n > 0 ? new T[n] : nullptr;
    std::copy(mData, mData + std::min(mCount, n), fresh);
    delete[] mData;
    mData = fresh;
    mCount = n;
  }

  ZynVector& operator*=(const T x) { for (long i = 0; i < mCount; ++i) mData[i] *= x; return *this; }
  ZynVector& operator/=(const T x) { for (long i = 0; i < mCount; ++i) mData[i] /= x; return *this; }
  ZynVector& operator+=(const T x) { for (long i = 0; i < mCount; ++i) mData[i] += x; return *this; }
  ZynVector& operator*=(const ZynVector& v) { const T* other = v.mData; for (long i = 0; i < mCount; ++i) mData[i] *= other[i]; return *this; }
  ZynVector& operator+=(const ZynVector& v) { const T* other = v.mData; for (long i = 0; i < mCount; ++i) mData[i] += other[i]; return *this; }
  ZynVector& operator-=(const ZynVector& v) { const T* other = v.mData; for (long i = 0; i < mCount; ++i) mData[i] -= other[i]; return *this; }

  // Sum in index order, accumulated in the element type from 0.
  T Sum() const { return ZynSum(mData, mCount); }
  // First of the smallest elements (0 for an empty vector).
  T Min() const { return ZynMin(mData, mCount); }
  // Largest element (0 for an empty vector).
  T Max() const { return ZynMax(mData, mCount); }

private:
  void Allocate(long n) {
    if (n > 0) {
      mData = new T[n];
      mCount = n;
    }
  }
  T* mData = nullptr;
  long mCount = 0;
};

// The values of a std::vector in a ZynVector of the same type (readers
// collect into std::vector, the calculations take ZynVector).
template <class T>
ZynVector<T> ToZynVector(const std::vector<T>& values) {
  ZynVector<T> v(static_cast<long>(values.size()));
  std::copy(values.begin(), values.end(), v.Data());
  return v;
}
