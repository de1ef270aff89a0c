// A small generic tree: nodes holding one item each, walks up or down with head or tail
// recursion, a check for an item repeated on one branch, and flattening children first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/EnumSet.h"
#include "base/Exception.h"
#include "base/Format.h"

namespace ql {

// A node would appear twice on one branch.
QL_DECLARE_EXCEPTION(ETreeNodeAlreadyExists, Exception);

enum class TVisitorDirection : uint8_t { VisitChildren, VisitParents };

enum class TRecursionMethod : uint8_t { HeadRecursion, TailRecursion };

enum class TFlatternOption : uint8_t { Unique, ExcludeRoot };
using TFlatternOptions = TEnumSet<TFlatternOption, uint8_t>;

// Asked by a visit whether to go on.
using TVisitContinueFunc = std::function<bool()>;

// When two items count as the same, and how an error names an item.
template <class T>
struct TTreeItemComparer {
  std::function<bool(const T& a, const T& b)> Equals;
  std::function<String(const T& item)> Describe;
};

// Orders two items: negative, zero or positive.
template <class T>
class ITreeItemOrder {
 public:
  virtual ~ITreeItemOrder() = default;
  virtual int Compare(const T& a, const T& b) const = 0;
};

template <class T>
class ITreeNode;
template <class T>
using ITreeNodePtr = std::shared_ptr<ITreeNode<T>>;

// Walks a tree node by node. A walk tells the visitor where it begins and that it ended (also
// when it raises); at each node it asks whether to go on and whether to visit the node, visits it
// (the visit may clear descend to keep out of the children), walks on, and lets AcceptNode give
// the node's result.
template <class T>
class ITreeVisitor {
 public:
  virtual ~ITreeVisitor() = default;
  virtual void BeginWalk(const ITreeNodePtr<T>& node) = 0;
  virtual void EndWalk(const ITreeNodePtr<T>& node) = 0;
  virtual bool GoOn() = 0;
  virtual bool ShouldVisit(const ITreeNodePtr<T>& node) = 0;
  virtual void Visit(const ITreeNodePtr<T>& node, bool& descend) = 0;
  virtual bool AcceptNode(const ITreeNodePtr<T>& node) = 0;
};

// One node: its item, its children in order and a weak link to its parent.
// Thread-safety: none; a tree belongs to one thread at a time.
template <class T>
class ITreeNode {
 public:
  using TVisitorProc = std::function<bool(const ITreeNodePtr<T>& node)>;

  virtual ~ITreeNode() = default;
  virtual bool VisitChildrenHead(ITreeVisitor<T>& visitor) = 0;
  virtual bool VisitChildrenTail(ITreeVisitor<T>& visitor) = 0;
  virtual bool VisitParentsHead(ITreeVisitor<T>& visitor) = 0;
  virtual bool VisitParentsTail(ITreeVisitor<T>& visitor) = 0;
  // None once the parent is gone.
  virtual ITreeNodePtr<T> GetParent() const = 0;
  virtual void SetParent(const ITreeNodePtr<T>& parent) = 0;
  virtual const std::vector<ITreeNodePtr<T>>& GetChildren() const = 0;
  virtual const T& GetData() const = 0;
  virtual void SetData(const T& data) = 0;
  // A new empty child, attached and returned.
  virtual ITreeNodePtr<T> AddChild() = 0;
  virtual ITreeNodePtr<T> AddChild(const ITreeNodePtr<T>& node) = 0;
  virtual ITreeNodePtr<T> AddChild(const T& item) = 0;
  // Walks from this node in the direction, head first; an item equal to one seen before raises
  // ETreeNodeAlreadyExists "Item [a] and [b] reference each other.", naming the repeated item and
  // the one seen right after its first sighting. node takes no part.
  virtual void CheckForDuplicates(const ITreeNodePtr<T>& node, const TTreeItemComparer<T>& comparer,
                                  TVisitorDirection direction) = 0;
  virtual bool HasChildren() const = 0;
  virtual bool Accept(ITreeVisitor<T>& visitor, TRecursionMethod method, TVisitorDirection direction) = 0;
  // proc answers whether to go on; false ends the walk with false.
  virtual bool Accept(const TVisitorProc& proc, TRecursionMethod method, TVisitorDirection direction) = 0;
  virtual void SortChildren(const ITreeItemOrder<T>& order) = 0;
  virtual void SortChildren(const std::function<int(const T& a, const T& b)>& compare) = 0;
  // The items, children in order before their parent and this node last. Unique skips an item
  // already taken (compared with ==); ExcludeRoot skips this node's own item.
  virtual std::vector<T> Flattern(TFlatternOptions options) = 0;
};

template <class T>
class TTreeNode final : public ITreeNode<T>, public std::enable_shared_from_this<TTreeNode<T>> {
 public:
  using typename ITreeNode<T>::TVisitorProc;

  TTreeNode() = default;
  explicit TTreeNode(T data) : FData(std::move(data)) {}

  static ITreeNodePtr<T> Create(T data = T()) { return std::make_shared<TTreeNode<T>>(std::move(data)); }

  bool VisitChildrenHead(ITreeVisitor<T>& visitor) override {
    if (!visitor.GoOn()) return false;
    bool descend = true;
    if (visitor.ShouldVisit(Self())) visitor.Visit(Self(), descend);
    if (descend)
      for (const ITreeNodePtr<T>& child : FChildren)
        if (!child->VisitChildrenHead(visitor)) return false;
    return visitor.AcceptNode(Self());
  }

  bool VisitChildrenTail(ITreeVisitor<T>& visitor) override {
    if (!visitor.GoOn()) return false;
    for (const ITreeNodePtr<T>& child : FChildren)
      if (!child->VisitChildrenTail(visitor)) return false;
    VisitRefusingStop(visitor, u"Can not stop children call when using tail recursion!");
    return visitor.AcceptNode(Self());
  }

  bool VisitParentsHead(ITreeVisitor<T>& visitor) override {
    if (!visitor.GoOn()) return false;
    VisitRefusingStop(visitor, u"Can not stop children call when recursing parents!");
    if (ITreeNodePtr<T> parent = GetParent(); parent && !parent->VisitParentsHead(visitor)) return false;
    return visitor.AcceptNode(Self());
  }

  bool VisitParentsTail(ITreeVisitor<T>& visitor) override {
    if (!visitor.GoOn()) return false;
    if (ITreeNodePtr<T> parent = GetParent(); parent && !parent->VisitParentsTail(visitor)) return false;
    VisitRefusingStop(visitor, u"Can not stop children call when recursing parents!");
    return visitor.AcceptNode(Self());
  }

  ITreeNodePtr<T> GetParent() const override { return FParent.lock(); }
  void SetParent(const ITreeNodePtr<T>& parent) override { FParent = parent; }
  const std::vector<ITreeNodePtr<T>>& GetChildren() const override { return FChildren; }
  const T& GetData() const override { return FData; }
  void SetData(const T& data) override { FData = data; }

  ITreeNodePtr<T> AddChild() override { return AddChild(Create()); }
  ITreeNodePtr<T> AddChild(const ITreeNodePtr<T>& node) override {
    node->SetParent(Self());
    FChildren.push_back(node);
    return node;
  }
  ITreeNodePtr<T> AddChild(const T& item) override { return AddChild(Create(item)); }

  void CheckForDuplicates(const ITreeNodePtr<T>&, const TTreeItemComparer<T>& comparer,
                          TVisitorDirection direction) override {
    std::vector<T> seen;
    Accept(
        [&](const ITreeNodePtr<T>& node) {
          const T& item = node->GetData();
          for (size_t i = 0; i < seen.size(); ++i) {
            if (!comparer.Equals(seen[i], item)) continue;
            const T& next = i + 1 < seen.size() ? seen[i + 1] : item;
            throw ETreeNodeAlreadyExists(Format(u"Item [%s] and [%s] reference each other.",
                                                Describe(comparer, seen[i]), Describe(comparer, next)));
          }
          seen.push_back(item);
          return true;
        },
        TRecursionMethod::HeadRecursion, direction);
  }

  bool HasChildren() const override { return !FChildren.empty(); }

  bool Accept(ITreeVisitor<T>& visitor, TRecursionMethod method, TVisitorDirection direction) override {
    struct TEnd {
      ITreeVisitor<T>& v;
      ITreeNodePtr<T> node;
      ~TEnd() { v.EndWalk(node); }
    };
    visitor.BeginWalk(Self());
    TEnd end{visitor, Self()};
    const bool head = method == TRecursionMethod::HeadRecursion;
    if (direction == TVisitorDirection::VisitChildren)
      return head ? VisitChildrenHead(visitor) : VisitChildrenTail(visitor);
    return head ? VisitParentsHead(visitor) : VisitParentsTail(visitor);
  }

  bool Accept(const TVisitorProc& proc, TRecursionMethod method, TVisitorDirection direction) override {
    const bool head = method == TRecursionMethod::HeadRecursion;
    if (head && !proc(Self())) return false;
    if (direction == TVisitorDirection::VisitChildren) {
      for (const ITreeNodePtr<T>& child : FChildren)
        if (!child->Accept(proc, method, direction)) return false;
    } else if (ITreeNodePtr<T> parent = GetParent()) {
      if (!parent->Accept(proc, method, direction)) return false;
    }
    return head ? true : proc(Self());
  }

  void SortChildren(const ITreeItemOrder<T>& order) override {
    SortChildren([&order](const T& a, const T& b) { return order.Compare(a, b); });
  }
  void SortChildren(const std::function<int(const T& a, const T& b)>& compare) override {
    std::stable_sort(FChildren.begin(), FChildren.end(), [&](const ITreeNodePtr<T>& a, const ITreeNodePtr<T>& b) {
      return compare(a->GetData(), b->GetData()) < 0;
    });
  }

  std::vector<T> Flattern(TFlatternOptions options) override {
    std::vector<T> items;
    const ITreeNodePtr<T> root = Self();
    Accept(
        [&](const ITreeNodePtr<T>& node) {
          if (options.Contains(TFlatternOption::ExcludeRoot) && node == root) return true;
          const T& item = node->GetData();
          if (options.Contains(TFlatternOption::Unique) && std::find(items.begin(), items.end(), item) != items.end())
            return true;
          items.push_back(item);
          return true;
        },
        TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren);
    return items;
  }

 private:
  ITreeNodePtr<T> Self() { return this->shared_from_this(); }

  static String Describe(const TTreeItemComparer<T>& comparer, const T& item) {
    return comparer.Describe ? comparer.Describe(item) : String();
  }

  // Visits this node where the children (or the parents) are walked regardless.
  void VisitRefusingStop(ITreeVisitor<T>& visitor, const Char* refusal) {
    if (!visitor.ShouldVisit(Self())) return;
    bool descend = true;
    visitor.Visit(Self(), descend);
    if (!descend) throw Exception(String(refusal));
  }

  std::weak_ptr<ITreeNode<T>> FParent;
  std::vector<ITreeNodePtr<T>> FChildren;
  T FData{};
};

}  // namespace ql
