// The argument lists of target calls: the values a call hands a target's parameters, and the
// variables the called target's out values go back to.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/serialization/Common.h"

namespace ql {

class ITargetParamValue : public virtual ISerializable {
 public:
  virtual String GetVariableName() const = 0;
  virtual void SetVariableName(const String& value) = 0;
  virtual String GetValue() const = 0;
  virtual void SetValue(const String& value) = 0;
  virtual String GetOutVariableName() const = 0;
  virtual void SetOutVariableName(const String& value) = 0;
};
using ITargetParamValuePtr = std::shared_ptr<ITargetParamValue>;

class ITargetParamValueList : public virtual ISerializable {
 public:
  virtual int GetCount() const = 0;
  virtual ITargetParamValuePtr GetParameterValueItem(int index) const = 0;
  virtual void AddParamValue(const String& name, const String& value) = 0;
  virtual void Add(const ITargetParamValuePtr& value) = 0;
  virtual void Remove(const ITargetParamValuePtr& value) = 0;
  virtual void Clear() = 0;
  // Names match exactly (case counts); -1 when none.
  virtual int IndexOfName(const String& name) const = 0;
  virtual std::vector<ITargetParamValuePtr> ToList() const = 0;
  // Replaces the items with source's items, sharing the item objects.
  virtual void Apply(const std::shared_ptr<ITargetParamValueList>& source) = 0;
};
using ITargetParamValueListPtr = std::shared_ptr<ITargetParamValueList>;

}  // namespace ql
