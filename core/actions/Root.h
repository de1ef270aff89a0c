// The invisible root of a target's action tree: it gives the tree the target's namespace.
#pragma once

#include "core/actions/Base.h"

namespace ql {

// "rootaction" (an older file stores it under the class name "TQLAction"); its id is not stored.
class TRootAction : public TQLAction, public IRootAction {
  QL_ACTION_CLASS(TRootAction)

 public:
  // Attaches the list's namespace (held weakly) and re-parents the local namespaces of the tree.
  void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) override;
  // The attached namespace while it lives, else the project's variables.
  IVariableNameSpacePtr GetVariableNameSpace() const override;

 private:
  std::weak_ptr<IVariableNameSpace> FNameSpace;
};

// The root class with the serialization registry, and the alias of older files. Once per process.
void RegisterRootActionTypes();

}  // namespace ql
