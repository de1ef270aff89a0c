// Turns a target's dependencies, and theirs, into a tree: a target repeated on one path from the
// root is a circular reference, a dependency on a target the collection lacks is not found.
#pragma once

#include "core/interfaces/Interfaces.h"
#include "core/foundation/Tree.h"

namespace ql {

QL_DECLARE_EXCEPTION(EDependencyCircularReference, Exception);
QL_DECLARE_EXCEPTION(EDependencyNotFound, Exception);

using ITargetDependencyTree = ITreeNodePtr<ITargetDependencyPtr>;

// Thread-safety: the calls keep no state; the targets and the collection must not change meanwhile.
class TTargetDependencyResolver {
 public:
  TTargetDependencyResolver() = delete;

  // The root holds a new enabled dependency on target itself; below it each dependency in list
  // order (disabled ones too), each expanded with its own target's dependencies. Raises
  // EDependencyNotFound "Target [<id>] not found in Target Collection provided" and
  // EDependencyCircularReference "Item [<name>] and [<name>] reference each other." (the target met
  // twice and the one it was seen to depend on; names from the collection, else ids).
  static ITargetDependencyTree ResolveDependenciesFor(const ITargetPtr& target, const ITargetCollectionPtr& targets);
  // True when resolving finds a circular reference; other errors pass on.
  static bool TargetHasCircularDependencies(const ITargetPtr& target, const ITargetCollectionPtr& targets);
  // True when target occurs in the resolved tree of dependentOf (which counts itself).
  static bool TargetIsDependentOf(const ITargetPtr& target, const ITargetPtr& dependentOf,
                                  const ITargetCollectionPtr& targets);
};

}  // namespace ql
