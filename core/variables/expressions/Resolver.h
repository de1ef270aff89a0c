// The name resolver: tells the parser what a name in a reference denotes, looking it up among
// the root's members, the members of what was resolved last, the namespaces and the variables.
#pragma once

#include <vector>

#include "core/variables/expressions/Interfaces.h"

namespace ql {

// One per top-level expansion. Thread-safety: none; used by the one thread of its expansion.
class TQuillsightResolver final : public IObjectTypeResolver {
 public:
  TQuillsightResolver(IVariableNameSpacePtr variableNamespace, IRootDescriptorPtr rootDescriptor, bool maskPasswords)
      : FVariableNamespace(std::move(variableNamespace)),
        FRootDescriptor(std::move(rootDescriptor)),
        FMaskPasswords(maskPasswords) {}

  bool Resolve(StringView value, StringView unused, const IVariableAntiRecursionPtr& antiRecursion,
               TQuillsightASTNodeType& nodeTypeHint, IDescriptorPtr& descriptor) override;
  void Reset() override;
  void SetVariableNameSpace(const IVariableNameSpacePtr& value) override { FVariableNamespace = value; }
  void PushState() override;
  void PopState() override;

 private:
  using Hint = TQuillsightASTNodeType;
  bool ObjectLookup(StringView value, Hint& hint, IDescriptorPtr& descriptor);
  bool MemberLookup(StringView value, Hint& hint, IDescriptorPtr& descriptor);
  bool NamespaceLookup(StringView value, const IVariableAntiRecursionPtr& guard, IDescriptorPtr& descriptor);
  bool VariableLookup(StringView value, const IVariableAntiRecursionPtr& guard, IDescriptorPtr& descriptor);

  struct TStackItem {
    IVariableNameSpacePtr ResolvedNamespace;
    IDescriptorPtr PrevDescriptor;
  };
  IVariableNameSpacePtr FVariableNamespace;
  IRootDescriptorPtr FRootDescriptor;
  IVariableNameSpacePtr FResolvedNamespace;
  IDescriptorPtr FPrevDescriptor;
  std::vector<TStackItem> FStack;
  bool FMaskPasswords;
};

}  // namespace ql
