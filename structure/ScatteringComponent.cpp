/*
 * Gives checked access to a contiguous list of scattering points, appends to it and prints it.
 * Both element accessors test the index before they touch the storage. The ++ and += operators add
 * at the end, so existing components keep their indices, but a reference obtained earlier from
 * operator() dangles once an append reallocates the vector.
 */
#include "structure/ScatteringComponent.h"

#include <iostream>

#include "refobj/MarvaneException.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

void ScatteringComponent::Print() const {
  std::cout << mX << " " << mY << " " << mZ << " " << mOccupancy << " " << mOccupancyCorrection << " "
            << static_cast<const void*>(mpScatteringPower);
  if (mpScatteringPower != nullptr)
    std::cout << " " << mpScatteringPower->GetSerialIndex() << " " << mpScatteringPower->GetName();
  std::cout << std::endl;
}

// A negative count gives an empty list; passed on as it is, it would turn into a huge unsigned
// size.
ScatteringComponentList::ScatteringComponentList(long n) : mComponents(n > 0 ? n : 0) {}

const ScatteringComponent& ScatteringComponentList::operator()(long i) const {
  if (i < 0) throw MarvaneException("ScatteringComponentList::operator()&(i)::i<0!!");
  // With 3 components the valid indices are 0 to 2, so i = 3 already prints the list and throws.
  if (i >= GetComponentCount()) {
    Print();
    throw MarvaneException("ScatteringComponentList::operator()(i)::i>mNbComponent!!");
  }
  return mComponents[i];
}

ScatteringComponent& ScatteringComponentList::operator()(long i) {
  if (i < 0) throw MarvaneException("ScatteringComponentList::operator()&(i):: i<0!!");
  if (i >= GetComponentCount()) {
    Print();
    throw MarvaneException("ScatteringComponentList::operator()&(i)::i>mNbComponent!!");
  }
  return mComponents[i];
}

ScatteringComponentList& ScatteringComponentList::operator+=(const ScatteringComponentList& other) {
  if (&other == this) {
    // Appending a list to itself: copy first, the insertion may reallocate.
    const std::vector<ScatteringComponent> copy(other.mComponents);
    mComponents.insert(mComponents.end(), copy.begin(), copy.end());
  } else {
    mComponents.insert(mComponents.end(), other.mComponents.begin(), other.mComponents.end());
  }
  return *this;
}

ScatteringComponentList& ScatteringComponentList::operator++() {
  mComponents.emplace_back();
  return *this;
}

void ScatteringComponentList::Print() const {
  std::cout << "Number of Scattering components:" << GetComponentCount() << std::endl;
  for (long i = 0; i < GetComponentCount(); ++i) {
    std::cout << i << ":";
    mComponents[i].Print();
  }
}

} // namespace Marvane
