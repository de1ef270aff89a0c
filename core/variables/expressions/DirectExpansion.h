// The direct way through an expansion: texts made of plain runs, escapes, references to variables
// (plain or namespace-qualified) or root objects, and their members with plain arguments are
// expanded straight from the text, without lexer tokens or a syntax tree. Everything else, and every text whose
// parse would report an error, is left to the full engine, which gives the positioned messages.
#pragma once

#include <functional>
#include <vector>

#include "core/variables/expressions/RootDescriptors.h"

namespace ql {

// Thread-safety: none; lives on the stack of one top-level expansion.
class TDirectExpansion {
 public:
  // The namespace and the guard slot belong to the caller and outlive the expansion. An empty
  // guard slot is filled with a new guard when the first nested expansion needs one.
  struct TSettings {
    IVariableNameSpace* NameSpace = nullptr;
    IVariableAntiRecursionPtr* Guard = nullptr;
    bool MaskPasswords = false;
    bool Defaults = false;  // every variable yields its default value
    bool Percent = true;    // %...% references are read
    bool Dollar = true;     // $(...) references are read
  };
  // The expression root's member of that name, made alone (Unknown: only the engine can tell).
  using TRootLookup = std::function<TRootLookupResult(StringView name, IDescriptorPtr& member)>;
  // Expands a variable's value that the direct way cannot take, as a nested level of the full
  // engine does; raises on errors.
  using TNestedFallback = std::function<String(const String& text)>;

  TDirectExpansion(TSettings settings, TRootLookup rootLookup, TNestedFallback fallback)
      : FSettings(std::move(settings)), FRootLookup(std::move(rootLookup)), FFallback(std::move(fallback)) {}

  // True with the expanded text in `out`. False, before any value is read, when the text needs
  // the full engine. Raises what evaluating the references raises (recursion, nested errors).
  bool TryExpand(const String& text, String& out);

  // As TryExpand, appending to `out`; `out` is untouched when the text is declined.
  bool TryExpandAppend(const String& text, String& out);

  // The common text alone: plain runs, "%%" and %name% references to variables whose value is
  // a plain text (IVariable::AppendPlainValue), with both reference forms read and current
  // values. The expanded text in `out`, or false, when anything else is met, with `out` in no
  // particular state; what it read until then changes nothing.
  static bool TryExpandPlain(const IVariableNameSpace& nameSpace, const String& text, String& out);

 private:
  struct TSegment;
  class TSegments;
  bool Scan(const String& text, TSegments& segments);
  static void AddEscape(TSegments& segments, size_t start, size_t length, StringView literal);
  bool ScanReference(const String& text, size_t at, Char closing, size_t start, TSegments& segments, size_t& end);
  bool ScanMembers(const String& text, size_t& at, Char closing, const IVariablePtr& variable, TSegment& segment);
  bool ScanMemberChain(const String& text, size_t& at, Char closing, bool ofRootObject, TSegment& segment);
  static bool ScanArguments(const String& text, size_t& at, std::vector<String>& arguments);
  TRootLookupResult RootMember(StringView name, IDescriptorPtr& member);
  bool Accepts(const IVariablePtr& variable) const;
  void AppendValue(const TSegment& segment, String& out);
  void AppendExpandedValue(const String& text, String& out);
  const IVariableAntiRecursionPtr& Guard();

  TSettings FSettings;
  TRootLookup FRootLookup;
  TNestedFallback FFallback;
};

}  // namespace ql
