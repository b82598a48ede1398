// ZynArray3D<T>: a three-index array (layer, row, column), column fastest.
// The storage is owned unless the array was told to view foreign storage.
#pragma once

#include <algorithm>

#include "refobj/vector/ZynVector.h"

template <class T>
class ZynArray3D {
public:
  ZynArray3D() = default;
  // Copying is disabled because a memberwise copy would leave two owners deleting the same
  // storage.
  ZynArray3D(const ZynArray3D&) = delete;
  ZynArray3D& operator=(const ZynArray3D&) = delete;
  ~ZynArray3D() { Release(); }

  long Size() const { return mCount; }
  long LayerCount() const { return mLayerCount; }
  long RowCount() const { return mRowCount; }
  long ColCount() const { return mColumnCount; }
  T* Data() { return mData; }
  const T* Data() const { return mData; }
  bool OwnsStorage() const { return mOwned; }

  // An equal element count only changes the shape: 2x3x4 to 4x3x2 keeps all 24 values, and a
  // foreign view stays a view. Any other count drops the old values, and the new elements of a
  // built-in type are uninitialised.
  void Resize(long layers, long rows, long cols) {
    mLayerCount = layers;
    mRowCount = rows;
    mColumnCount = cols;
    long n = layers * rows * cols;
    if (n < 0) n = 0;
    if (n == mCount) return;
    Release();
    if (n > 0) {
      mData = new T[n];
      mCount = n;
    }
  }
  // Views storage owned by someone else (not freed by this array).
  void SetForeignStorage(T* data, long layers, long rows, long cols) {
    // Frees owned storage first, so data must not point into this array's own block.
    Release();
    mData = data;
    mLayerCount = layers;
    mRowCount = rows;
    mColumnCount = cols;
    mCount = layers * rows * cols;
    mOwned = false;
  }

  ZynArray3D& operator=(const T value) {
    std::fill(mData, mData + mCount, value);
    return *this;
  }
  T operator()(long layer, long row, long column) const {
    // With 3 rows and 4 columns, (1, 2, 3) lands at (1 * 3 + 2) * 4 + 3 = 23. Indices are not
    // checked.
    return mData[(layer * mRowCount + row) * mColumnCount + column];
  }
  T& operator()(long layer, long row, long column) {
    return mData[(layer * mRowCount + row) * mColumnCount + column];
  }

  T Sum() const { return ZynSum(mData, mCount); }
  T Min() const { return ZynMin(mData, mCount); }
  T Max() const { return ZynMax(mData, mCount); }

private:
  // Leaves the three extents alone, because Resize has already set them. Ownership returns to true
  // so that a block allocated next will be freed.
  void Release() {
    if (mOwned) delete[] mData;
    mData = nullptr;
    mCount = 0;
    mOwned = true;
  }
  T* mData = nullptr;
  long mCount = 0;
  long mColumnCount = 0;
  long mRowCount = 0;
  long mLayerCount = 0;
  bool mOwned = true;
};
