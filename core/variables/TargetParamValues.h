// The argument lists a call of a target carries: parameter name, value and the caller's variable
// that receives an out value.
#pragma once

#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"

namespace ql {

// One argument ("target.argvalue").
// Thread-safety: none; belongs to the action or target that owns it.
class TTargetParamValue : public TSerializableObject, public ITargetParamValue {
  QL_CLASS(TTargetParamValue)

 public:
  String GetVariableName() const override { return FVariableName; }
  void SetVariableName(const String& value) override { FVariableName = value; }
  String GetValue() const override { return FValue; }
  void SetValue(const String& value) override { FValue = value; }
  String GetOutVariableName() const override { return FOutVariableName; }
  void SetOutVariableName(const String& value) override { FOutVariableName = value; }

 private:
  String FVariableName;
  String FValue;
  String FOutVariableName;
};

// The ordered arguments of one call ("target.argvalues"); the items are its children.
// Thread-safety: none; belongs to the action or target that owns it.
class TTargetParamValueList : public TSerializableObject, public ITargetParamValueList {
  QL_CLASS(TTargetParamValueList)

 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  // EListError for an index out of range.
  ITargetParamValuePtr GetParameterValueItem(int index) const override;
  void AddParamValue(const String& name, const String& value) override;
  void Add(const ITargetParamValuePtr& value) override;
  void Remove(const ITargetParamValuePtr& value) override;
  void Clear() override { FItems.clear(); }
  int IndexOfName(const String& name) const override;
  std::vector<ITargetParamValuePtr> ToList() const override { return FItems; }
  void Apply(const ITargetParamValueListPtr& source) override;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

 private:
  std::vector<ITargetParamValuePtr> FItems;
};

ITargetParamValueListPtr CreateTargetParamValueList();

// Registers both classes with the serialization registry (called at core start-up).
void RegisterTargetParamValueTypes();

}  // namespace ql
