// The descriptors that connect expressions to the rest of the system: the root of one expansion
// (with a hook through which other modules add their root members), the descriptor of one
// variable and the descriptor of one variable namespace.
#pragma once

#include <functional>

#include "core/variables/expressions/Descriptors.h"

namespace ql {

// The object an expression may start from besides variables and namespaces. Its own value is
// empty (default member "name", never registered). Thread-safety: none; built per expansion.
class TRootDescriptor final : public TDynamicDescriptor, public IRootDescriptor {
 public:
  TRootDescriptor() : TDynamicDescriptor(u"name") {}
  String ClassName() const override { return u"TRootDescriptor"; }
  // Registers the descriptor under its name, or merges its members into a dynamic member of that
  // name; EInvalidCast when that member is not dynamic.
  void AddInHierarchy(const IHierarchicalDescriptorPtr& hierarchicalDesc) override;
};

// Adds root members for a project (the project's own object, its property sets and file sets, ...).
using TRootMemberProvider = std::function<void(const ISerializablePtr& project, IRootDescriptor& root)>;
// Tells, without building anything, whether a provider may add a member of that name (case
// ignored). It may say yes wrongly, never no wrongly.
using TRootMemberProbe = std::function<bool(const ISerializablePtr& project, StringView name)>;
// Makes the one member of that name the provider would add (first registration winning), without
// building the others; false when it adds none of that name.
using TRootMemberLookup = std::function<bool(const ISerializablePtr& project, StringView name, IDescriptorPtr& member)>;
enum class TRootLookupResult { Absent, Found, Unknown };

// Builds the root of one expansion. Thread-safety: providers are registered at start-up; the
// list is replaced whole under a lock, so For_Runtime and the probe may run on any thread.
class TRootDescriptorFactory {
 public:
  TRootDescriptorFactory() = delete;
  // Without a project the root has no members; with one every registered provider fills it.
  static IRootDescriptorPtr For_Runtime(const ISerializablePtr& project);
  // True when the root For_Runtime would build may have a member of that name; a provider
  // without a probe may have any name.
  static bool MayHaveRootMember(const ISerializablePtr& project, StringView name);
  // The member of that name the root For_Runtime builds would have, made alone. Unknown when that
  // cannot be told without building the root (a provider without lookup, or two that may add it).
  static TRootLookupResult FindRootMember(const ISerializablePtr& project, StringView name, IDescriptorPtr& member);
  // Providers run in registration order; the id serves to unregister just that provider.
  static int RegisterRootMemberProvider(TRootMemberProvider provider, TRootMemberProbe probe = nullptr,
                                        TRootMemberLookup lookup = nullptr);
  static void UnregisterRootMemberProvider(int id);
  static void ClearRootMemberProviders();
};

// One variable, with its value read once when made. Password values become "****" when masked.
// Thread-safety: none.
class TVariableDescriptor final : public TBaseDescriptor, public IVariableDescriptor {
 public:
  // Reads the variable's value (may raise: recursion, a failed nested expansion).
  TVariableDescriptor(IVariablePtr variable, const IVariableAntiRecursionPtr& antiRecursion, bool maskValue);
  String ClassName() const override { return u"TVariableDescriptor"; }
  String GetObjectTypeName() const override { return u"variable"; }
  String GetReturnTypeName() const override;
  String GetDescription() const override;
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;
  IVariablePtr Variable() const override { return FVariable; }
  bool GetUseDefault() const override { return FUseDefault; }
  void SetUseDefault(bool value) override { FUseDefault = value; }
  const IDescriptorPtr& ActualDescriptor() const { return FActualDescriptor; }

 private:
  IVariablePtr FVariable;
  IDescriptorPtr FActualDescriptor;
  bool FUseDefault = false;
};

// One namespace; its members are its own variables. It has no value ("Namespace does not have a
// value."). Thread-safety: none; the namespace locks itself.
class TVariableNamespaceDescriptor final : public TBaseDescriptor, public IVariableNameSpaceDescriptor {
 public:
  TVariableNamespaceDescriptor(IVariableNameSpacePtr nameSpace, IVariableAntiRecursionPtr antiRecursion,
                               bool maskPasswords)
      : FVariableNamespace(std::move(nameSpace)),
        FMaskPasswords(maskPasswords),
        FAntiRecursion(std::move(antiRecursion)) {}
  String ClassName() const override { return u"TVariableNamespaceDescriptor"; }
  String GetObjectTypeName() const override { return u"namespace"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;
  IVariableNameSpacePtr VariableNamespace() const override { return FVariableNamespace; }
  static bool TryGetValue(const IDescriptorPtr& descriptor, IVariableNameSpacePtr& nameSpace);

 private:
  IVariableNameSpacePtr FVariableNamespace;
  bool FMaskPasswords;
  IVariableAntiRecursionPtr FAntiRecursion;
};

}  // namespace ql
