// Project parameters and their collection.
#include "core/builtinactions/ProjectParametersAction.h"

#include <mutex>

namespace ql {

// Holds the name, value and output variable of a project parameter, and the ordered list that owns
// such parameters as serialized children. A value can arrive as one string or as older text lines;
// reading it through GetValue folds the lines into the string. Assigning a collection goes through
// that same read, so copies carry the value as a single string. The registration at the end makes
// both classes known to the serialization registry.
QL_DEFINE_CLASS(TProjectParameter, TSerializableObject) {
  using T = TProjectParameter;
  b.SerializeAs(u"projectparameter").Implements<IProjectParameter>();
  b.String(u"Name", &T::GetName, &T::SetName);
  // Reads the raw string rather than GetValue, so writing a parameter does not fold the older
  // lines into it.
  b.String(u"StrValue", &T::GetStrValue, &T::SetValue);
  // The stored name has "Out" twice.
  b.String(u"OutOutVariableName", &T::GetOutVariableName, &T::SetOutVariableName);
  b.Strings(u"Value", &T::GetValueLines).Stored(false);
}

QL_DEFINE_CLASS(TProjectParameterCollection, TSerializableObject) {
  b.SerializeAs(u"projectparametercollection").Implements<IProjectParameterCollection>();
}

void TProjectParameter::Assign(const IProjectParameterPtr& parameter) {
  // A null source leaves this parameter as it was.
  if (!parameter) return;
  FName = parameter->GetName();
  FStrValue = parameter->GetValue();
  FOutVariableName = parameter->GetOutVariableName();
}

String TProjectParameter::GetValue() {
  // The lines count only while the string is empty. Lines "a" and "b" give "a\r\nb", with no break
  // after the last one.
  if (FStrValue.empty() && FValue.Count() > 0) {
    String text;
    for (int i = 0; i < FValue.Count(); ++i) {
      if (i > 0) text += u"\r\n";
      text += FValue[i];
    }
    FStrValue = text;
  }
  return FStrValue;
}

IProjectParameterPtr TProjectParameterCollection::GetParamByIndex(int index) const {
  // The check comes before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= Count()) return nullptr;
  return FParameters[static_cast<size_t>(index)];
}

void TProjectParameterCollection::SetParamByIndex(int index, const IProjectParameterPtr& parameter) {
  if (index < 0 || index >= Count()) return;
  FParameters[static_cast<size_t>(index)] = parameter;
}

void TProjectParameterCollection::Add(const String& name, const String& value, const String& outVariableName) {
  auto parameter = std::make_shared<TProjectParameter>();
  parameter->SetName(name);
  parameter->SetValue(value);
  parameter->SetOutVariableName(outVariableName);
  FParameters.push_back(parameter);
}

void TProjectParameterCollection::Assign(const IProjectParameterCollectionPtr& collection) {
  // Copy first: collection may be this one.
  std::vector<IProjectParameterPtr> copies;
  // A null collection yields no copies, so assigning it empties this one.
  for (int i = 0; collection && i < collection->Count(); ++i) {
    auto parameter = std::make_shared<TProjectParameter>();
    parameter->Assign(collection->GetParamByIndex(i));
    copies.push_back(parameter);
  }
  FParameters = std::move(copies);
}

void TProjectParameterCollection::GetChildren(const TSerializeChildProc& proc) {
  for (const IProjectParameterPtr& parameter : FParameters) proc(parameter);
}

void TProjectParameterCollection::AddChildObject(const ISerializablePtr& child) {
  // A child of another type is ignored without an error.
  if (auto parameter = std::dynamic_pointer_cast<IProjectParameter>(child)) FParameters.push_back(parameter);
}

void RegisterProjectParameterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TSerializationRegistry::RegisterClasses(
        {&TProjectParameter::StaticClassInfo(), &TProjectParameterCollection::StaticClassInfo()});
  });
}

}  // namespace ql
