// Event scripts and their parameters.
#include "core/actions/Script.h"

#include <algorithm>
#include <mutex>

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Holds the text of an event script with its parameters and breakpoints, and the message object
// that carries status text, title and tag. Parameters form an ordered list, found by index or by
// name without regard to case, and a lookup that misses gives null instead of an error. Each
// script creates its own list on construction. Breakpoints are kept as numbers and travel through
// serialization as one comma-separated string.
IQLActionScriptParameterPtr TScriptParams::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)] : nullptr;
}

// The first match wins, so a later parameter of the same name can be reached only by index.
IQLActionScriptParameterPtr TScriptParams::GetItemByName(const String& name) const {
  for (const IQLActionScriptParameterPtr& p : FItems)
    if (SameText(p->GetName(), name)) return p;
  return nullptr;
}

// The list and the caller share the new object, so changes made through the returned pointer show
// in the list.
IQLActionScriptParameterPtr TScriptParams::Add() {
  FItems.push_back(std::make_shared<TScriptParam>());
  return FItems.back();
}

IQLActionScriptParameterPtr TScriptParams::Add(const String& name, TScriptParamType paramType) {
  IQLActionScriptParameterPtr p = Add();
  p->SetName(name);
  p->SetParamType(paramType);
  return p;
}

void TScriptParams::Delete(int index) {
  // Later parameters move down by one; an index out of range is ignored.
  if (index >= 0 && index < GetCount()) FItems.erase(FItems.begin() + index);
}

Variant TScriptParams::GetValue(const String& name) const {
  IQLActionScriptParameterPtr p = GetItemByName(name);
  // An empty Variant can mean an unknown name as well as a parameter without a value.
  return p ? p->GetValue() : Variant();
}

void TScriptParams::SetValue(const String& name, const Variant& value) {
  // An unknown name is ignored; no parameter is created for it.
  if (IQLActionScriptParameterPtr p = GetItemByName(name)) p->SetValue(value);
}

QL_DEFINE_CLASS(TBuildScript, TSerializableObject) {
  using T = TBuildScript;
  b.SerializeAs(u"action.script").Implements<IQLActionScript>();
  b.String(u"Name", &T::GetName, &T::SetName);
  b.Script(u"Script", &T::GetScript, &T::SetScript);
  b.String(u"ScriptLanguage", &T::GetScriptLanguage, &T::SetScriptLanguage);
  b.String(u"BreakPointsStore", &T::GetBreakPointsStore, &T::SetBreakPointsStore);
}

TBuildScript::TBuildScript() : FParams(std::make_shared<TScriptParams>()) {}

void TBuildScript::PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) {
  // Remembers where the script text stood in its source; the places of other properties are
  // dropped.
  if (prop.Kind() == TPropKind::Script) FScriptPlace = place;
}

void TBuildScript::SetScript(const String& value) {
  FScript = value;
  // Removes just one line end: "a\r\n\r\n" becomes "a\r\n", and a lone "\n" at the end stays.
  if (FScript.size() >= 2 && FScript.compare(FScript.size() - 2, 2, u"\r\n") == 0) FScript.resize(FScript.size() - 2);
}

void TBuildScript::AddBreakPoint(int line) {
  // Adding a line twice has no effect. The order is that of adding, not of line numbers.
  if (std::find(FBreakPoints.begin(), FBreakPoints.end(), line) == FBreakPoints.end()) FBreakPoints.push_back(line);
}

void TBuildScript::RemoveBreakPoint(int line) {
  FBreakPoints.erase(std::remove(FBreakPoints.begin(), FBreakPoints.end(), line), FBreakPoints.end());
}

int TBuildScript::GetBreakPoint(int index) const {
  // Throws for a bad index, unlike the parameter list, which returns null.
  if (index < 0 || index >= GetBreakPointCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
  return FBreakPoints[static_cast<size_t>(index)];
}

String TBuildScript::GetBreakPointsStore() const {
  String text;
  // The comma goes before each number but the first: 12 and 5 give "12,5", and no breakpoints give
  // an empty string.
  for (size_t i = 0; i < FBreakPoints.size(); ++i) text += (i ? u"," : u"") + IntToStr(FBreakPoints[i]);
  return text;
}

void TBuildScript::SetBreakPointsStore(const String& value) {
  FBreakPoints.clear();
  // Every piece that reads as a number, in order and as often as it occurs; others are skipped.
  size_t start = 0;
  // "3,x,7" yields pieces at 0, 2 and 4, storing 3 and 7; start then becomes 6, past the size of
  // 5, and the loop ends. An empty string takes one pass and stores nothing.
  while (start <= value.size()) {
    size_t end = value.find(u',', start);
    if (end == String::npos) end = value.size();
    int32_t line;
    if (TryStrToInt(Trim(value.substr(start, end - start)), line)) FBreakPoints.push_back(line);
    start = end + 1;
  }
}

IQLActionScriptPtr CreateScriptObject() { return std::make_shared<TBuildScript>(); }

QL_DEFINE_CLASS(TActionStatusMessageScriptImpl, TObject) {
  using T = TActionStatusMessageScriptImpl;
  b.Strings(u"Lines", &T::Lines);
  b.String(u"MessageText", &T::GetMessageText, &T::SetMessageText);
  b.String(u"MessageTitle", &T::GetMessageTitle, &T::SetMessageTitle);
  b.Enum<TStatusTag>(u"StatusTag", &T::GetStatusTag, &T::SetStatusTag);
}

TActionStatusMessageScriptImpl::TActionStatusMessageScriptImpl(const String& text, TStatusTag tag, const String& title)
    : FTitle(title), FTag(tag) {
  FLines.SetText(text);
}

String TActionStatusMessageScriptImpl::GetMessageText() const {
  String text;
  // Joins with "\r\n" and adds none at the end, so text set with other line breaks comes back with
  // these.
  for (int i = 0; i < FLines.Count(); ++i) text += (i ? u"\r\n" : u"") + FLines[i];
  return text;
}

void RegisterActionScriptTypes() {
  static std::once_flag once;
  // Only TBuildScript is registered; the status message class defines no serialized name.
  std::call_once(once, [] { TSerializationRegistry::RegisterClass(TBuildScript::StaticClassInfo()); });
}

}  // namespace ql
