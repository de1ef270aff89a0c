// The name resolver.
#include "core/variables/expressions/Resolver.h"

#include "core/variables/expressions/RootDescriptors.h"

namespace ql {

// Takes a dotted reference one name at a time: Resolve tries the kind of name the hint expects,
// then falls back to the other lookups and corrects the hint to what was found. FPrevDescriptor
// and FResolvedNamespace carry the context from one name to the next, so names must arrive in
// order, with Reset between unrelated references. PushState and PopState bracket a nested
// reference so that it cannot disturb the outer one.
bool TQuillsightResolver::Resolve(StringView value, StringView, const IVariableAntiRecursionPtr& guard, Hint& hint,
                                  IDescriptorPtr& descriptor) {
  descriptor.reset();
  switch (hint) {
    case Hint::ObjectName:
      if (ObjectLookup(value, hint, descriptor)) return true;
      break;
    case Hint::ObjectProperty:
      if (MemberLookup(value, hint, descriptor)) return true;
      break;
    case Hint::VariableNamespace:
      if (NamespaceLookup(value, guard, descriptor)) return true;
      break;
    case Hint::VariableName:
      if (VariableLookup(value, guard, descriptor)) return true;
      break;
    default: break;
  }
  // The order decides which meaning wins when a name fits several: member of the previous result,
  // root member, namespace, variable.
  if (FPrevDescriptor && MemberLookup(value, hint, descriptor)) return true;
  if (hint != Hint::ObjectName && ObjectLookup(value, hint, descriptor)) return true;
  if (hint != Hint::VariableNamespace && NamespaceLookup(value, guard, descriptor)) {
    hint = Hint::VariableNamespace;
    return true;
  }
  if (hint != Hint::VariableName && VariableLookup(value, guard, descriptor)) {
    hint = Hint::VariableName;
    return true;
  }
  return false;
}

bool TQuillsightResolver::ObjectLookup(StringView value, Hint& hint, IDescriptorPtr& descriptor) {
  if (!FRootDescriptor || !FRootDescriptor->TryGetMember(value, descriptor)) return false;
  FPrevDescriptor = descriptor;
  hint = Hint::ObjectName;
  return true;
}

bool TQuillsightResolver::MemberLookup(StringView value, Hint& hint, IDescriptorPtr& descriptor) {
  if (!FPrevDescriptor || !FPrevDescriptor->TryGetMember(value, descriptor)) return false;
  FPrevDescriptor = descriptor;
  // The last member found becomes the context for the next name, and a function is told apart by
  // its descriptor type.
  hint = std::dynamic_pointer_cast<IFunctionDescriptor>(descriptor) ? Hint::FunctionExpression : Hint::ObjectProperty;
  return true;
}

bool TQuillsightResolver::NamespaceLookup(StringView value, const IVariableAntiRecursionPtr& guard,
                                          IDescriptorPtr& descriptor) {
  // Assigned even on a miss, so a failed lookup drops the earlier namespace and a following
  // VariableLookup searches FVariableNamespace.
  FResolvedNamespace = FVariableNamespace ? FVariableNamespace->ResolveNamespace(value) : nullptr;
  if (!FResolvedNamespace) return false;
  descriptor = std::make_shared<TVariableNamespaceDescriptor>(FResolvedNamespace, guard, FMaskPasswords);
  return true;
}

bool TQuillsightResolver::VariableLookup(StringView value, const IVariableAntiRecursionPtr& guard,
                                         IDescriptorPtr& descriptor) {
  const IVariableNameSpacePtr& ns = FResolvedNamespace ? FResolvedNamespace : FVariableNamespace;
  IVariablePtr variable;
  if (!ns || !ns->TryResolveVariable(value, variable) || !variable) return false;
  descriptor = std::make_shared<TVariableDescriptor>(variable, guard, FMaskPasswords);
  // Lets the next name resolve as a member of this variable's value.
  FPrevDescriptor = descriptor;
  return true;
}

void TQuillsightResolver::Reset() {
  FResolvedNamespace.reset();
  FPrevDescriptor.reset();
}

void TQuillsightResolver::PushState() {
  FStack.push_back({std::move(FResolvedNamespace), std::move(FPrevDescriptor)});
  Reset();
}

void TQuillsightResolver::PopState() {
  // An unmatched pop leaves the current context as it is.
  if (FStack.empty()) return;
  FResolvedNamespace = std::move(FStack.back().ResolvedNamespace);
  FPrevDescriptor = std::move(FStack.back().PrevDescriptor);
  FStack.pop_back();
}

}  // namespace ql
