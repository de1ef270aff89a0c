// What the sources of the action-definition model share: list and XML helpers, property and
// parameter rows, and the validation of list items. Only for core/customactions/Types*.cpp.
#pragma once

#include "core/customactions/Types.h"

#include <libxml/tree.h>

#include <algorithm>

#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/DefaultActionScripts.h"
#include "core/customactions/Utils.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/Utils.h"
#include "core/foundation/XML.Lazy.h"
#include "core/foundation/XML.h"
#include "core/scripting/Helper.h"
#include "core/scripting/Provider.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- shared helpers ----

namespace {

// Uses the item's own equality, which for the shared pointers stored here means the same object,
// not the same name. Returns -1 when the item is absent.
template <class T>
int IndexIn(const std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// An index outside the list gives null instead of an error, so T has to be a pointer-like type and
// callers have to test the result.
template <class T>
T At(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : nullptr;
}

// The list's range error for an index outside it.
template <class T>
void CheckRange(const std::vector<T>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

// Removes the first equal item only and reports whether there was one.
template <class T>
bool RemoveFrom(std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// An index outside the list is ignored without an error, unlike CheckRange, which throws for it.
template <class T>
void DeleteAt(std::vector<T>& list, int index) {
  if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
}

template <class T>
void Swap(std::vector<T>& list, const T& a, const T& b) {
  const int i = IndexIn(list, a), j = IndexIn(list, b);
  // Both positions are checked before anything moves, so a failed swap leaves the list as it was.
  if (i < 0 || j < 0) throw EListError(u"Both items must be in the list");
  std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
}

// Returns the first item whose name matches without regard to case. Null entries are skipped so
// that nameOf can dereference its argument.
template <class T, class F>
T FindBy(const std::vector<T>& list, const String& name, F nameOf) {
  for (const T& item : list)
    if (item && SameText(nameOf(item), name)) return item;
  return nullptr;
}

// The requested name when the find answers nothing, else the first free of name1, name2, ...
template <class F>
String UniqueName(const String& name, F taken) {
  // With "Item" and "Item1" taken, the result is "Item2". Digits already at the end of the name
  // are not interpreted: if "Item1" is requested and taken, the first candidate is "Item11".
  if (!taken(name)) return name;
  for (int i = 1;; ++i) {
    String candidate = name + IntToStr(i);
    if (!taken(candidate)) return candidate;
  }
}

inline String Escaped(const String& text) { return EscapeForXML(text, true, false); }

// The CDATA text of the child element of that name, when it has one as its first child.
inline bool ReadTextChild(TXMLNode element, StringView name, String& value, bool unescape = true) {
  // The first element of that name decides the outcome. If it does not begin with a CDATA section,
  // the search stops, and `value` keeps its old content, as it does when no such element exists.
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXMLNodeType::Element || child.NodeName() != name) continue;
    TXMLNode first = child.FirstChild();
    if (!first || first.NodeType() != TXMLNodeType::CDATASection) return false;
    value = unescape ? UnEscapeForXML(first.Text()) : first.Text();
    return true;
  }
  return false;
}

// Empty text writes no element at all, so reading it back leaves the target's current value in
// place. The `escape` argument must match the `unescape` argument of ReadTextChild for the same
// element.
inline void WriteTextChild(TXMLDocument& document, TXMLNode parent, StringView name, const String& value,
                           bool escape = true) {
  if (value.empty()) return;
  TXMLNode child = document.CreateElement(name);
  child.AppendChild(document.CreateCDATASection(escape ? Escaped(value) : value));
  parent.AppendChild(child);
}

// Looks at direct children only and returns them in document order.
inline std::vector<TXMLNode> Children(TXMLNode element, StringView name) {
  std::vector<TXMLNode> list;
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXMLNodeType::Element && child.NodeName() == name) list.push_back(child);
  return list;
}

// Returns an empty node, which tests as false, when no child element has that name.
inline TXMLNode FirstChildElement(TXMLNode element, StringView name) {
  for (TXMLNode child = element.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXMLNodeType::Element && child.NodeName() == name) return child;
  return TXMLNode();
}

// "list/item" children of the element.
inline std::vector<TXMLNode> GrandChildren(TXMLNode element, StringView list, StringView item) {
  // Several list elements of the same name are merged: with two events elements holding two and
  // one event, the result has three nodes in document order.
  std::vector<TXMLNode> result;
  for (TXMLNode holder : Children(element, list))
    for (TXMLNode child : Children(holder, item)) result.push_back(child);
  return result;
}

// The default covers both a missing attribute and text that cannot be read as a boolean.
inline bool ReadFlag(TXMLNode element, StringView name, bool def) {
  if (!element.HasAttribute(name)) return def;
  return StrToBoolDef(element.GetAttribute(name), def);
}

// Only a missing attribute keeps the current value. An attribute that is present but empty
// replaces it with empty text.
inline String AttributeOr(TXMLNode element, StringView name, const String& current) {
  return element.HasAttribute(name) ? element.GetAttribute(name) : current;
}

inline String UnescapedAttributeOr(TXMLNode element, StringView name, const String& current) {
  return element.HasAttribute(name) ? UnEscapeForXML(element.GetAttribute(name)) : current;
}

// An empty parent means the element becomes a child of the document itself.
inline void Attach(TXMLDocument& document, TXMLNode parent, TXMLNode element) {
  if (parent)
    parent.AppendChild(element);
  else
    document.AsNode().AppendChild(element);
}

// The callback fills a temporary document, which is serialised before it goes out of scope; nodes
// created in it should not be kept by the callback.
inline String DocumentXML(const std::function<void(TXMLDocument&)>& write) {
  TXMLDocument document;
  write(document);
  return document.XML();
}

// Only the container's own exception is turned into null; others pass through to the caller.
inline TQLScriptEngineClassPtr EngineClassOf(const String& language) {
  try {
    return TCoreScripting::EngineClasses()->GetScriptEngineClass(language);
  } catch (const EIoCException&) {
    return nullptr;  // scripting not started: no language is known
  }
}

// A null parameter list gives an empty result, because the loop condition tests the pointer before
// each use.
inline TStringList ParamNames(const IQLUserActionScriptParamsDefPtr& params) {
  TStringList names;
  for (int i = 0; params && i < params->Count(); ++i) names.Add(params->GetParam(i)->GetName());
  return names;
}

// Creates the definition without adding it to a list or checking the name; both are left to the
// callers.
inline IQLUserActionPropertyDefPtr NewPropertyDef(const String& name, TQLUserActionPropertyType type, bool required) {
  IQLUserActionPropertyDefPtr def = TCoreIoC::Resolve<IQLUserActionPropertyDef>();
  def->SetName(name);
  def->SetPropertyType(type);
  def->SetRequired(required);
  return def;
}

inline IQLUserActionPropertyDefPtr InsertPropertyInto(std::vector<IQLUserActionPropertyDefPtr>& list,
                                                      const IQLUserActionPropertyDefPtr& before, const String& name,
                                                      TQLUserActionPropertyType type, bool required) {
  // The check comes before the definition is created, so a clash leaves the list untouched. The
  // lookup ignores case.
  if (FindBy(list, name, [](const auto& p) { return p->GetName(); }))
    throw Exception(u"Property : " + name + u" - already exists!");
  IQLUserActionPropertyDefPtr def = NewPropertyDef(name, type, required);
  const int at = IndexIn(list, before);
  if (at < 0)
    list.push_back(def);
  else
    list.insert(list.begin() + at, def);
  return def;
}

// Picks a free name within this list only, so the returned definition may carry a numbered name
// instead of the requested one.
inline IQLUserActionPropertyDefPtr AddPropertyTo(std::vector<IQLUserActionPropertyDefPtr>& list, const String& name,
                                                 TQLUserActionPropertyType type, bool required) {
  auto nameOf = [](const auto& p) { return p->GetName(); };
  const String unique = UniqueName(name, [&](const String& n) { return FindBy(list, n, nameOf) != nullptr; });
  list.push_back(NewPropertyDef(unique, type, required));
  return list.back();
}

// "Duplicate ... name: " for each later item of exactly the same name, then the item's own check.
template <class T, class F, class V>
void CheckDuplicates(const std::vector<T>& list, const String& message, F nameOf, V validate) {
  // Each pair of equal names gives one message, so three items with the same name give three: two
  // from the first item and one from the second. Names are compared with case here, whereas FindBy
  // ignores it. `validate` must expose a `messages` list, as TValidator does.
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j)
      if (nameOf(list[i]) == nameOf(list[j])) validate.messages.Add(message + nameOf(list[i]));
    validate(list[i]);
  }
}

// Appends to the list and keeps what is already in it; a caller that wants a fresh list has to
// clear it first.
inline void ReadProperties(TXMLNode element, StringView listName, std::vector<IQLUserActionPropertyDefPtr>& list) {
  for (TXMLNode node : GrandChildren(element, listName, u"property")) {
    IQLUserActionPropertyDefPtr def = TCoreIoC::Resolve<IQLUserActionPropertyDef>();
    def->LoadFromXML(node);
    list.push_back(def);
  }
}

// The holder element is written even for an empty list.
inline void WriteProperties(TXMLDocument& document, TXMLNode parent, StringView listName,
                            const std::vector<IQLUserActionPropertyDefPtr>& list) {
  TXMLNode holder = document.CreateElement(listName);
  parent.AppendChild(holder);
  for (const IQLUserActionPropertyDefPtr& p : list) p->SaveToXML(document, holder);
}

// Constant-time comparison of two texts of possibly different lengths.
inline bool SameSecret(const String& a, const String& b) {
  const size_t n = std::max(a.size(), b.size());
  // The length difference is recorded up front because missing characters count as zero below.
  // Without it, a text and the same text followed by a zero character would compare as equal.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  // Runs to the end of the longer text and collects differences instead of leaving at the first
  // one, so the number of rounds does not reveal where the texts differ. An early return would
  // undo that.
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? a[i] : 0u;
    const unsigned y = i < b.size() ? b[i] : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

inline String LowerExtension(const String& fileName) {
  const size_t dot = fileName.find_last_of(u'.');
  const size_t sep = fileName.find_last_of(u"/\\");
  // A dot before the last separator belongs to a folder name: "a.b/run" gives empty text, while
  // "a.b/Run.EXE" gives ".exe", with the dot included.
  if (dot == String::npos || (sep != String::npos && dot < sep)) return String();
  return LowerCase(fileName.substr(dot));
}

// The item's own check after the duplicate test, with the list to add messages to.
template <class F>
struct TValidator {
  // Held by reference, so the list must outlive the validator. CheckDuplicates adds its own
  // messages through this member, which keeps them in the same list as those of the item check.
  TStringList& messages;
  F check;
  template <class T>
  void operator()(const T& item) const {
    check(item);
  }
};
// Lets the compiler deduce F, since the type of a lambda cannot be written out by the caller.
template <class F>
TValidator<F> Validator(TStringList& messages, F check) {
  return TValidator<F>{messages, std::move(check)};
}

}  // namespace

}  // namespace ql
