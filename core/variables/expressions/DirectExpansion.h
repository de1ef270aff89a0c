// The direct way through an expansion: texts made of plain runs, escapes, references to variables
// (plain or namespace-qualified) or root objects, and their members with plain arguments are
// expanded straight from the text, without lexer tokens or a syntax tree. Everything else, and every text whose
// parse would report an error, is left to the full engine, which gives the positioned messages.
#pragma once

#include <atomic>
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

  // One variable a plain expansion read, held so that its counter lives, with its count then.
  struct TPlainRead {
    IVariablePtr Variable;
    const std::atomic<uint64_t>* Changes = nullptr;
    uint64_t Seen = 0;
  };
  // As TryExpandPlain, adding what it read to `reads` (Changes is null for a variable that keeps
  // no change counter).
  static bool TryExpandPlain(const IVariableNameSpace& nameSpace, const String& text, String& out,
                             std::vector<TPlainRead>& reads);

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

// The last few texts expanded the plain way on this thread, each kept with the namespace it was
// expanded in, the namespaces' layout then and every variable it read with that one's change count.
// A text asked for again is answered from there while all of that stands (an action's log title is
// expanded before its run, while it runs and after it); anything else is expanded afresh.
// Thread-safety: each thread has its own.
class TKeptPlainExpansion {
 public:
  // As TDirectExpansion::TryExpandPlain; `out` is cleared first.
  static bool TryExpand(const IVariableNameSpace& nameSpace, const String& text, String& out);
  // Whether the text expands the plain way; the result is only kept.
  static bool Expands(const IVariableNameSpace& nameSpace, const String& text);
};

}  // namespace ql
