// The base object writes no element and reads none: each kind of object
// that has one overrides both.
#include "refobj/RefinableObj.h"

namespace Marvane {

void RefinableObj::XMLOutput(std::ostream&, int) const {}

void RefinableObj::XMLInput(std::istream&, const XMLZynTag&) {}

} // namespace Marvane
