/*
 * Builds the tree of parameter types through parent pointers and tests whether one type lies below
 * another.
 */
#include "refobj/RefParType.h"

#include "refobj/InitPriority.h"

namespace Marvane {

RefParType::RefParType(const std::string& name) : mpParent(nullptr), mName(name) {}

RefParType::RefParType(const RefParType* parent, const std::string& name) : mpParent(parent), mName(name) {}

bool RefParType::IsInBranchOf(const RefParType* type) const {
  // Climbs from this node to its root, so the cost is the depth; a null type gives false, as the
  // loop ends before comparing null.
  for (const RefParType* node = this; node != nullptr; node = node->mpParent)
    if (node == type) return true;
  return false;
}

const RefParType* NewParType(const RefParType* parent, const std::string& name) {
  return new RefParType(parent, name);
}

const RefParType* gParTypeRoot = nullptr;

namespace {
struct ParTypeRootInit {
  ParTypeRootInit() { gParTypeRoot = new RefParType("Marvane"); }
} sParTypeRootInit MARVANE_INIT_PARTYPE_ROOT;
} // namespace

} // namespace Marvane
