// Script wrappers of core classes that have no type table of their own: the string list.
#pragma once

#include <memory>

#include "core/appservices/scripting/DispatchWrapper.h"

namespace ql {

class TStringList;

// A string list as scripts see it: the methods Add, Clear, Delete, Insert, IndexOf, IndexOfName;
// the properties Count (read-only), Text, CommaText, DelimitedText, Delimiter, QuoteChar,
// NameValueSeparator, LineBreak; and the indexed properties registered for it (Strings, the
// default, Values, Names, ValueFromIndex). Without ownership it holds the list weakly and every
// call fails once the list is gone. Thread-safety: one script thread at a time.
class TStrings_Wrapper final : public TBaseWrapper {
  QL_CLASS(TStrings_Wrapper)

 public:
  TStrings_Wrapper() = default;  // made through the type table, bound by CreateWrapper
  // The object is a TStringList.
  void CreateWrapper(const std::shared_ptr<void>& object, bool owns, const TMemberListFilter& filter) override;

  // The list; raises "object no longer exists" once a list held weakly is gone.
  std::shared_ptr<TStringList> List() const;

  int Add(const String& s);
  void Clear();
  void Delete(int index);
  void Insert(int index, const String& s);
  int IndexOf(const String& s) const;
  int IndexOfName(const String& name) const;

  int GetCount() const;
  String GetText() const;
  void SetText(const String& value);
  String GetCommaText() const;
  void SetCommaText(const String& value);
  String GetDelimitedText() const;
  void SetDelimitedText(const String& value);
  Char GetDelimiter() const;
  void SetDelimiter(Char value);
  Char GetQuoteChar() const;
  void SetQuoteChar(Char value);
  Char GetNameValueSeparator() const;
  void SetNameValueSeparator(Char value);
  String GetLineBreak() const;
  void SetLineBreak(const String& value);

 private:
  std::shared_ptr<TStringList> FStrong;
  std::weak_ptr<TStringList> FWeak;
};

// The stand-in class infos scripts know the string-list classes by.
const TClassInfo& StringsClassInfo();     // "TStrings"
const TClassInfo& StringListClassInfo();  // "TStringList", on TStrings

// Registers the string-list wrapper, its indexed properties and the class-level members of the
// string-list classes; a second call does nothing.
void RegisterWrappers();

// The script object over a string list, by the registered wrapper; raises when none is registered.
Variant StringsDispatchWrapper(const std::shared_ptr<TStringList>& list, bool owns);

}  // namespace ql
