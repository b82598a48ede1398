// Scattering components: the points through which the structure model talks
// to the diffraction calculation. A scatterer describes itself as a list of
// components; the crystal concatenates its scatterers' lists, sets the
// dynamical occupancy corrections, and the structure-factor calculation reads
// nothing else of the structure.
#pragma once

#include <vector>

namespace Marvane {

class ScatteringPower;

// One scattering point. A new component has every field 0 and no power.
struct ScatteringComponent {
  // Position, occupancy, power, the dynamical occupancy correction, and for a
  // non-null power its serial index and name, on one line of standard output
  // in the stream's current number format.
  void Print() const;

  float mX = 0.f;  // fractional coordinates
  float mY = 0.f;
  float mZ = 0.f;
  float mOccupancy = 0.f;
  // Not owned; null for a dummy, which contributes nothing.
  const ScatteringPower* mpScatteringPower = nullptr;
  // Factor on the occupancy of a point that overlaps its own symmetry
  // equivalents; 1 when no correction applies.
  float mOccupancyCorrection = 0.f;
};

// An ordered list of components held by value in contiguous storage. Reset
// keeps the storage and appending grows it geometrically, because the crystal
// rebuilds its list whenever a scatterer changes.
class ScatteringComponentList {
public:
  ScatteringComponentList() = default;
  explicit ScatteringComponentList(long n);
  ScatteringComponentList(const ScatteringComponentList&) = default;
  ScatteringComponentList& operator=(const ScatteringComponentList&) = default;

  // Removes every component.
  void Reset() { mComponents.clear(); }
  // Component i; an index past the end prints the list and throws
  // MarvaneException, a negative one throws at once.
  const ScatteringComponent& operator()(long i) const;
  ScatteringComponent& operator()(long i);
  long GetComponentCount() const { return static_cast<long>(mComponents.size()); }
  // Appends a copy of other's components, in other's order.
  ScatteringComponentList& operator+=(const ScatteringComponentList& other);
  // Appends one new (zeroed) component.
  ScatteringComponentList& operator++();
  // "Number of Scattering components:" and the count, then "i:" and each component.
  void Print() const;

private:
  std::vector<ScatteringComponent> mComponents;
};

} // namespace Marvane
