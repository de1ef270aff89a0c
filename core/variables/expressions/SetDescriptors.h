// The descriptors through which expressions read a property set or a file set by name:
// %MySet.MajorVersion%, %MyFiles.Count%, %MyFiles.AllFiles(single,semicolon)%, %MyFiles.File(0)%.
#pragma once

#include <memory>

#include "core/variables/expressions/Descriptors.h"

namespace ql {

class IPropertySet;
class IQLFileSet;

// Marks a property-set descriptor for the hosts' completion lists.
class IPropertySetDescriptor : public virtual IDescriptor {};

// One property set. Members are the set's member names; each is a text descriptor of the
// property's value as text. Its own value is the set's text form (failures of that reach the
// caller). Thread-safety: none; one expansion uses it.
class TPropertySetDescriptor final : public TBaseDescriptor, public IPropertySetDescriptor {
 public:
  explicit TPropertySetDescriptor(std::shared_ptr<IPropertySet> propertySet) : FPropertySet(std::move(propertySet)) {}
  String ClassName() const override { return u"TPropertySetDescriptor"; }
  String GetObjectTypeName() const override { return u"propertyset"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;
  const std::shared_ptr<IPropertySet>& PropertySet() const { return FPropertySet; }

 private:
  std::shared_ptr<IPropertySet> FPropertySet;
};

class IFileSetDescriptor : public virtual IDescriptor {
 public:
  virtual std::shared_ptr<IQLFileSet> GetFileSet() const = 0;
};

// One file set. Members Count, IsEmpty, AllFiles(quote, sep) and File(index, quote), plus the
// older forms without parentheses that carry their options in the name (AllFiles:quote=none:sep=tab,
// File1, File1:quote=single). Its own value is the full names, each line ended by CR LF.
// Thread-safety: none; the file set must not be refreshed while an expansion reads it.
class TFileSetDescriptor final : public TBaseDescriptor, public IFileSetDescriptor {
 public:
  explicit TFileSetDescriptor(std::shared_ptr<IQLFileSet> fileSet) : FFileSet(std::move(fileSet)) {}
  String ClassName() const override { return u"TFileSetDescriptor"; }
  String GetObjectTypeName() const override { return u"fileset"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override;
  std::shared_ptr<IQLFileSet> GetFileSet() const override { return FFileSet; }

 private:
  std::shared_ptr<IQLFileSet> FFileSet;
};

}  // namespace ql
