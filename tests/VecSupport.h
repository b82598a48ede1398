// MarvaneTest::Vec, the ZynVector of a list of values, for every test and for
// the tools that build on the test set-ups (it needs nothing of the test
// framework, so it stands apart from TestSupport.h, which includes it).
#pragma once

#include <initializer_list>
#include <type_traits>
#include <vector>

#include "refobj/vector/ZynVector.h"

namespace MarvaneTest {

// A ZynVector of the given values: Vec({1, 2.5f}) (float unless told
// otherwise), Vec<long>({1, 0}), Vec(someStdVector).
template <class T>
ZynVector<T> Vec(const std::vector<T>& values) {
  return ToZynVector(values);
}
template <class T = float>
ZynVector<T> Vec(std::initializer_list<std::enable_if_t<true, T>> values) {  // T is not deduced from the list
  return Vec(std::vector<T>(values));
}

} // namespace MarvaneTest
