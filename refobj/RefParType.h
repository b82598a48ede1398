// A node of the tree of parameter types. Operations that act on "the
// parameters of a type" act on the whole branch below the node.
#pragma once

#include <string>

namespace Marvane {

class RefParType {
public:
  explicit RefParType(const std::string& name);
  RefParType(const RefParType* parent, const std::string& name);
  // True when this node is type or has type as an ancestor.
  bool IsInBranchOf(const RefParType* type) const;
  const std::string& GetName() const { return mName; }
  const RefParType* GetParent() const { return mpParent; }

private:
  const RefParType* mpParent;
  std::string mName;
};

// The root, "Marvane": stands for any parameter. Built before any other
// program-wide object and never destroyed.
extern const RefParType* gParTypeRoot;

// Builds a parameter type that lives for the whole run (never deleted).
const RefParType* NewParType(const RefParType* parent, const std::string& name);

} // namespace Marvane
