// Target parameter values and their lists.
#include "core/variables/TargetParamValues.h"

#include <algorithm>

#include "base/Format.h"

namespace ql {

// Holds the arguments of a target call as an ordered list of entries and describes both classes to
// the serializer. The list keeps shared pointers, so Apply takes over the source's own items
// rather than copies, and a change to an item shows in both lists. GetChildren and AddChildObject
// are the pair through which items leave and enter a list as child objects.
QL_DEFINE_CLASS(TTargetParamValue, TSerializableObject) {
  b.SerializeAs(u"target.argvalue").Implements<ITargetParamValue>();
  b.String(u"VariableName", &TTargetParamValue::GetVariableName, &TTargetParamValue::SetVariableName);
  b.String(u"Value", &TTargetParamValue::GetValue, &TTargetParamValue::SetValue);
  b.String(u"OutVariableName", &TTargetParamValue::GetOutVariableName, &TTargetParamValue::SetOutVariableName);
}

// Declares no properties of its own: the content travels as child objects.
QL_DEFINE_CLASS(TTargetParamValueList, TSerializableObject) {
  b.SerializeAs(u"target.argvalues").Implements<ITargetParamValueList>();
}

ITargetParamValuePtr TTargetParamValueList::GetParameterValueItem(int index) const {
  // With two items the valid indexes are 0 and 1; both -1 and 2 throw.
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FItems[static_cast<size_t>(index)];
}

void TTargetParamValueList::AddParamValue(const String& name, const String& value) {
  auto item = std::make_shared<TTargetParamValue>();
  item->SetVariableName(name);
  item->SetValue(value);
  FItems.push_back(item);
}

void TTargetParamValueList::Add(const ITargetParamValuePtr& value) { FItems.push_back(value); }

void TTargetParamValueList::Remove(const ITargetParamValuePtr& value) {
  // Compares pointers, not names or values, and erases the first match only; an item that is not
  // in the list changes nothing.
  auto it = std::find(FItems.begin(), FItems.end(), value);
  if (it != FItems.end()) FItems.erase(it);
}

int TTargetParamValueList::IndexOfName(const String& name) const {
  // Exact comparison, so case counts; of duplicate names the first one wins.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->GetVariableName() == name) return static_cast<int>(i);
  return -1;
}

void TTargetParamValueList::Apply(const ITargetParamValueListPtr& source) {
  // Copy first: source may be this list.
  std::vector<ITargetParamValuePtr> items = source ? source->ToList() : std::vector<ITargetParamValuePtr>{};
  // A null source leaves this list empty.
  FItems = std::move(items);
}

void TTargetParamValueList::GetChildren(const TSerializeChildProc& proc) {
  for (const auto& item : FItems) proc(item);
}

void TTargetParamValueList::AddChildObject(const ISerializablePtr& child) {
  if (auto item = std::dynamic_pointer_cast<ITargetParamValue>(child)) FItems.push_back(item);
}

ITargetParamValueListPtr CreateTargetParamValueList() { return std::make_shared<TTargetParamValueList>(); }

void RegisterTargetParamValueTypes() {
  TSerializationRegistry::RegisterClasses(
      {&TTargetParamValue::StaticClassInfo(), &TTargetParamValueList::StaticClassInfo()});
}

}  // namespace ql
