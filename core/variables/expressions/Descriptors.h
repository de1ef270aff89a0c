// The descriptor frame: the abstract base every descriptor builds on and the dictionary-backed
// descriptor whose members are registered at run time.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/variables/expressions/Interfaces.h"

namespace ql {

// Base of the concrete descriptors: no description, the type word as return type, HasMember by
// scanning the member names, ToString from the value. Descriptors are held by shared_ptr (weak
// holders use std::weak_ptr). Thread-safety: none; one expansion uses its descriptors.
class TBaseDescriptor : public virtual IDescriptor {
 public:
  String GetDescription() const override { return String(); }
  String GetReturnTypeName() const override { return GetObjectTypeName(); }
  bool HasMember(StringView value) const override;
  // The value's text, or "Empty <class name> descriptor" for the empty value.
  String ToString() const override;
  // The class name used in the empty-value text.
  virtual String ClassName() const = 0;
};

// Members in a dictionary keyed without case; the first spelling of a name is kept. The own value
// is that of the default member, when one of that name is registered.
// Thread-safety: none.
class TDynamicDescriptor : public TBaseDescriptor, public virtual IDynamicDescriptor {
 public:
  TDynamicDescriptor() = default;
  explicit TDynamicDescriptor(String defaultMember) : FDefaultMember(std::move(defaultMember)) {}

  String ClassName() const override { return u"TDynamicDescriptor"; }
  String GetObjectTypeName() const override { return u"object"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  bool HasMember(StringView name) const override;
  void RegisterMember(const String& name, const IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;
  const String& GetDefaultMember() const { return FDefaultMember; }
  void SetDefaultMember(const String& value) { FDefaultMember = value; }

 private:
  const IDescriptorPtr* Find(StringView name) const;

  std::vector<std::pair<String, IDescriptorPtr>> FMembers;  // registration order
  std::unordered_map<String, size_t> FIndex;                // upper-cased name -> FMembers index
  String FDefaultMember;
};

}  // namespace ql
