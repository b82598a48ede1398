// ZynMatrix<T>: the owning row-major numeric matrix, with the list-initialiser
// syntax  m = 1, 2, 3, 4;  (values in storage order) and  m = 0;  (fill).
#pragma once

#include <algorithm>

template <class T>
class ZynMatrix {
public:
  // Carries only the write cursor of a comma list.
  class ListInitializer {
  public:
    explicit ListInitializer(T* cursor) : mCursor(cursor) {}
    ListInitializer operator,(const T x) {
      *mCursor = x;
      return ListInitializer(mCursor + 1);
    }

  private:
    T* mCursor;
  };

  // Returned by  m = x : fills the matrix with x unless a comma list follows.
  class ListInitializerSwitch {
  public:
    ListInitializerSwitch(T* cursor, T value, long count)
        : mCursor(cursor), mValue(value), mCount(count), mFill(true) {}
    ListInitializerSwitch(const ListInitializerSwitch&) = delete;
    ListInitializerSwitch& operator=(const ListInitializerSwitch&) = delete;
    ListInitializer operator,(const T x) {
      mFill = false;
      *mCursor = mValue;
      *(mCursor + 1) = x;
      return ListInitializer(mCursor + 2);
    }
    ~ListInitializerSwitch() {
      if (mFill) std::fill(mCursor, mCursor + mCount, mValue);
    }

  private:
    T* mCursor;
    T mValue;
    long mCount;
    bool mFill;
  };

  ZynMatrix() = default;
  ZynMatrix(long rows, long cols) { Resize(rows, cols); }
  ZynMatrix(const ZynMatrix& other) : mColumnCount(other.mColumnCount), mRowCount(other.mRowCount) {
    Allocate(other.mCount);
    std::copy(other.mData, other.mData + mCount, mData);
  }
  ~ZynMatrix() { delete[] mData; }

  ZynMatrix& operator=(const ZynMatrix& other) {
    if (this == &other) return *this;
    if (other.mCount != mCount) {
      delete[] mData;
      mData = nullptr;
      mCount = 0;
      Allocate(other.mCount);
    }
    mRowCount = other.mRowCount;
    mColumnCount = other.mColumnCount;
    std::copy(other.mData, other.mData + mCount, mData);
    return *this;
  }
  ListInitializerSwitch operator=(const T value) { return ListInitializerSwitch(mData, value, mCount); }

  long Size() const { return mCount; }
  long RowCount() const { return mRowCount; }
  long ColCount() const { return mColumnCount; }
  T* Data() { return mData; }
  const T* Data() const { return mData; }
  T operator()(long row, long col) const { return mData[row * mColumnCount + col]; }
  T& operator()(long row, long col) { return mData[row * mColumnCount + col]; }
  T& operator()(long i) { return mData[i]; }
  T operator()(long i) const { return mData[i]; }

  // Same element count: a reshape in place; otherwise new, undefined storage.
  void Resize(long rows, long cols) {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    mRowCount = rows;
    mColumnCount = cols;
    const long n = rows * cols;
    if (n == mCount) return;
    delete[] mData;
    mData = nullptr;
    mCount = 0;
    Allocate(n);
  }
  // Keeps the first min(old, new) elements in storage order.
  void ResizeKeepValues(long rows, long cols) {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    mRowCount = rows;
    mColumnCount = cols;
    const long n = rows * cols;
    if (n == mCount) return;
    T* fresh = n > 0 ? new T[n] : nullptr;
    std::copy(mData, mData + std::min(mCount, n), fresh);
    delete[] mData;
    mData = fresh;
    mCount = n;
  }

  ZynMatrix& operator+=(const T x) {
    for (long i = 0; i < mCount; ++i) mData[i] += x;
    return *this;
  }

private:
  void Allocate(long n) {
    if (n > 0) {
      mData = new T[n];
      mCount = n;
    }
  }
  T* mData = nullptr;
  long mCount = 0;
  long mColumnCount = 0;
  long mRowCount = 0;
};

// a × b, accumulated in single precision in k order; inner sizes are the caller's duty.
ZynMatrix<float> MatrixProduct(const ZynMatrix<float>& a, const ZynMatrix<float>& b);
