// Script wrappers of core classes that have no type table: the string list.
#pragma once

#include <memory>

#include "core/scripting/DispatchWrapper.h"
#include "core/scripting/InterfacedDispatchWrapper.h"

namespace ql {

class TStringList;

// A string list as scripts see it: Add, Clear, Delete, Insert, IndexOf, IndexOfName; the
// properties Count (read-only), Text, CommaText, DelimitedText, Delimiter, QuoteChar,
// NameValueSeparator, LineBreak; and the indexed properties registered for it (Strings, the
// default, Values, Names, ValueFromIndex). Without ownership it holds the list weakly and every
// call fails once the list is gone. Thread-safety: one script thread at a time.
class TStrings_Wrapper final : public TQLInterfacedDispatchWrapper {
 public:
  TStrings_Wrapper(const std::shared_ptr<TStringList>& list, bool owns);

  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
  bool InvokePropertyPut(DISPID id, const Variant& value) override;

 private:
  std::shared_ptr<TStringList> Live() const;
  const TIndexedPropertyEntry* Indexed(DISPID id) const;

  std::shared_ptr<TStringList> FStrong;
  std::weak_ptr<TStringList> FWeak;
  std::vector<TIndexedPropertyEntry> FIndexed;  // DispID 0 for the default one, else kIndexedBase + i
  std::vector<Variant> FPutIndex;               // the index arguments of the put in progress
};

// Registers the string-list wrapper and its indexed properties; a second call does nothing.
void RegisterWrappers();

// The script object over a string list, by the registered wrapper; raises when none is registered.
Variant StringsDispatchWrapper(const std::shared_ptr<TStringList>& list, bool owns);

}  // namespace ql
