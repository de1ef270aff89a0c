// Dependency trees of targets.
#include "core/engine/Stepping.Target.DependencyResolver.h"

#include "core/engine/Stepping.Target.Dependency.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

using TNode = ITreeNodePtr<ITargetDependencyPtr>;

// Builds one tree depth first. The object lives for a single Resolve call and holds the collection
// and the comparer that each level needs.
class TResolver {
 public:
  explicit TResolver(ITargetCollectionPtr targets) : FTargets(std::move(targets)) {
    // Two different dependency objects count as equal when they name the same target in any letter
    // case. Comparing pointers would miss a cycle back to the root, whose dependency object is
    // newly made.
    FComparer.Equals = [](const ITargetDependencyPtr& a, const ITargetDependencyPtr& b) {
      return SameText(a->GetTargetID(), b->GetTargetID());
    };
    // The lambda captures this, so a resolver must not be copied or moved while its comparer is in
    // use.
    FComparer.Describe = [this](const ITargetDependencyPtr& d) {
      const ITargetPtr target = FTargets->GetListByTargetID(d->GetTargetID());
      return target ? target->GetListName() : d->GetTargetID();
    };
  }

  TNode Resolve(const ITargetPtr& target) {
    // The root stands for the target itself, so that a path leading back to the start meets it.
    // For A to B to A, the child A found below B equals the root and the check raises.
    TNode root = TTreeNode<ITargetDependencyPtr>::Create(
        std::make_shared<TTargetDependency>(target->GetTargetID(), nullptr, false, true));
    Expand(root, target);
    return root;
  }

 private:
  // Every level is complete before its children are expanded.
  void Expand(const TNode& node, const ITargetPtr& target) {
    const ITargetDependenciesPtr dependencies = target->GetDependencies();
    for (int i = 0; i < dependencies->GetCount(); ++i) {
      TNode child = TTreeNode<ITargetDependencyPtr>::Create(dependencies->GetItem(i));
      // Checked before the child is added, and only against the path up to the root. Siblings and
      // other branches may repeat a target, as D does below both B and C in a diamond.
      node->CheckForDuplicates(child, FComparer, TVisitorDirection::VisitParents);
      node->AddChild(child);
    }
    // Since the whole level was checked first, a circular reference at this level is reported
    // before a missing target at the same level.
    for (const TNode& child : node->GetChildren()) {
      const String id = child->GetData()->GetTargetID();
      const ITargetPtr dependedOn = FTargets->GetListByTargetID(id);
      if (!dependedOn) throw EDependencyNotFound(u"Target [" + id + u"] not found in Target Collection provided");
      // The recursion ends because no path can hold a target twice. A target reached by two paths
      // is expanded once for each.
      Expand(child, dependedOn);
    }
  }

  ITargetCollectionPtr FTargets;
  TTreeItemComparer<ITargetDependencyPtr> FComparer;
};

}  // namespace

ITargetDependencyTree TTargetDependencyResolver::ResolveDependenciesFor(const ITargetPtr& target,
                                                                        const ITargetCollectionPtr& targets) {
  try {
    return TResolver(targets).Resolve(target);
  } catch (const ETreeNodeAlreadyExists& e) {
    // Only the tree's duplicate error is translated, keeping its message; EDependencyNotFound
    // passes through unchanged.
    throw EDependencyCircularReference(e.Message());
  }
}

bool TTargetDependencyResolver::TargetHasCircularDependencies(const ITargetPtr& target,
                                                              const ITargetCollectionPtr& targets) {
  try {
    ResolveDependenciesFor(target, targets);
    return false;
  } catch (const EDependencyCircularReference&) {
    return true;
  }
}

bool TTargetDependencyResolver::TargetIsDependentOf(const ITargetPtr& target, const ITargetPtr& dependentOf,
                                                    const ITargetCollectionPtr& targets) {
  // The tree is that of dependentOf, and target is looked for in it. With A depending on D, asking
  // for (D, A) gives true and (A, D) gives false. Circular and missing targets raise from here.
  const ITargetDependencyTree tree = ResolveDependenciesFor(dependentOf, targets);
  for (const ITargetDependencyPtr& d : tree->Flattern(TFlatternOptions{TFlatternOption::Unique}))
    if (SameText(d->GetTargetID(), target->GetTargetID())) return true;
  return false;
}

}  // namespace ql
