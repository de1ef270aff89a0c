// The base of syntax-tree nodes: node type, position range, an owned child list and a
// non-owning parent link, with searches by offset.
#pragma once

#include <vector>

#include "core/variables/lexing/TextPosition.h"
#include "core/variables/lexing/TextRange.h"

namespace ql {

template <class N>
class TASTNodeBase;

// The children of one node, in order. Not thread-safe.
template <class N>
class TASTNodeList final : public IASTNodeList<N> {
 public:
  explicit TASTNodeList(IASTNode<N>* owner) : FOwner(owner) {}
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  const IASTNodePtr<N>& GetItem(int32_t index) const override { return FItems.at(static_cast<size_t>(index)); }
  // Links the node to the owner, then lets the owner check or note it.
  void Add(const IASTNodePtr<N>& node) override {
    FItems.push_back(node);
    node->SetParentNode(FOwner);
    if (!FOwner) return;
    try {
      FOwner->ChildAdded(node);
    } catch (...) {
      // A child the owner refuses is not kept.
      FItems.pop_back();
      node->SetParentNode(nullptr);
      throw;
    }
  }
  IASTNode<N>* GetParentNode() const override { return FOwner; }
  void SetParentNode(IASTNode<N>* value) override { FOwner = value; }
  const std::vector<IASTNodePtr<N>>& Items() const { return FItems; }

 private:
  IASTNode<N>* FOwner;
  std::vector<IASTNodePtr<N>> FItems;
};

// Built by one parser on one thread; read-only afterwards, then safe to read from any thread.
template <class N>
class TASTNodeBase : public virtual IASTNode<N> {
 public:
  TASTNodeBase() : FTextPositionRange(std::make_shared<TTextPositionRange>()) {}

  void ChildAdded(const IASTNodePtr<N>&) override {}
  String GetDisplayText() const override { return String(); }
  bool GetIsRoot() const override { return false; }

  IASTNode<N>* GetParentNode() const override { return FParentNode; }
  void SetParentNode(IASTNode<N>* value) override { FParentNode = value; }
  int32_t GetChildNodeCount() const override { return FChildNodes ? FChildNodes->GetCount() : 0; }
  IASTNodeList<N>& GetChildNodes() override {
    if (!FChildNodes) FChildNodes = std::make_unique<TASTNodeList<N>>(this);
    return *FChildNodes;
  }
  int32_t GetLength() const override { return FTextPositionRange->GetLength(); }
  int32_t GetStartOffset() const { return FTextPositionRange->Start().GetOffset(); }
  int32_t GetEndOffset() const { return FTextPositionRange->End().GetOffset(); }
  ITextRangePtr GetTextRange() const override { return std::make_shared<TTextRange>(GetStartOffset(), GetEndOffset()); }
  ITextPositionRangePtr GetTextPositionRange() const override { return FTextPositionRange; }
  ITextPositionPtr GetStartTextPosition() const override { return FTextPositionRange->GetStartPosition(); }
  void SetStartTextPosition(const ITextPositionPtr& value) override { FTextPositionRange->SetStartPosition(value); }
  ITextPositionPtr GetEndTextPosition() const override { return FTextPositionRange->GetEndPosition(); }
  void SetEndTextPosition(const ITextPositionPtr& value) override { FTextPositionRange->SetEndPosition(value); }
  // Allocation-free forms for the parsers.
  void SetStart(const TTextPosition& value) { FTextPositionRange->SetStart(value); }
  void SetEnd(const TTextPosition& value) { FTextPositionRange->SetEnd(value); }
  const TTextPosition& Start() const { return FTextPositionRange->Start(); }
  const TTextPosition& End() const { return FTextPositionRange->End(); }

  bool Contains(int32_t offset) const override { return TTextRange(GetStartOffset(), GetEndOffset()).Contains(offset); }
  bool IntersectsWith(int32_t offset) const override {
    return TTextRange(GetStartOffset(), GetEndOffset()).IntersectsWith(offset);
  }
  bool IsType(N nodeType) const override { return this->GetNodeType() == nodeType; }

  IASTNode<N>* FindAncestor(N nodeType) override {
    for (IASTNode<N>* p = FParentNode; p; p = p->GetParentNode())
      if (p->IsType(nodeType)) return p;
    return nullptr;
  }

  IASTNodePtr<N> FindNode(int32_t offset) override {
    if (!FChildNodes) return nullptr;
    for (const auto& child : FChildNodes->Items())
      if (child->Contains(offset)) return child;
    return nullptr;
  }

  // Iterative, so a deep tree cannot exhaust the stack.
  IASTNodePtr<N> FindNodeRecursive(int32_t offset) override {
    IASTNodePtr<N> found = FindNode(offset);
    while (found) {
      IASTNodePtr<N> deeper = found->FindNode(offset);
      if (!deeper) break;
      found = std::move(deeper);
    }
    return found;
  }

  // The deepest node of the type on the path of nodes containing the offset.
  IASTNodePtr<N> FindDescendant(int32_t offset, N nodeType) override {
    IASTNodePtr<N> match;
    for (IASTNodePtr<N> node = FindNode(offset); node; node = node->FindNode(offset))
      if (node->IsType(nodeType)) match = node;
    return match;
  }

 private:
  IASTNode<N>* FParentNode = nullptr;
  std::unique_ptr<TASTNodeList<N>> FChildNodes;
  std::shared_ptr<TTextPositionRange> FTextPositionRange;
};

}  // namespace ql
