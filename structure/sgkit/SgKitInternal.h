// Pieces shared by the kit's source files; not for use outside structure/sgkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "structure/sgkit/SgKit.h"

namespace Marvane {
namespace SgKitDetail {

// Sets the text that SgKitErrorText returns on this thread.
void SetError(const std::string& text);

// n mod 12 in [0, 12).
inline int Mod12(int n) { return ((n % 12) + 12) % 12; }

// One operation of the full group packed in 48 bits: the nine rotation
// entries (each in -8..7) and the three translations in twelfths (mod 12).
// Returns false when a rotation entry is outside -8..7.
bool PackOperation(const int rotation[9], const int translation[3], std::uint64_t& packed);

// Every operation of the set's full group (lattice translations x inversion x
// Seitz matrices), packed and sorted: two sets describe the same group exactly
// when their keys are equal. Empty when the set cannot be packed.
std::vector<std::uint64_t> FullGroupKey(const SymmetryOperationSet& set);

} // namespace SgKitDetail
} // namespace Marvane
