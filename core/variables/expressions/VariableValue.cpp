// Variable values for expressions.
#include "core/variables/expressions/VariableValue.h"

#include <string>

#include "core/variables/Exceptions.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "platform/com/Variant.h"

namespace ql {

// Turns a variable into the descriptor an expression works with, and bounds the expansion of
// variables that refer to one another. ExpressionKindOf settles the kind by which ScalarValueOf
// converts a value. Each nested expansion holds a TNestedVariableExpansion, which checks the
// depth, puts the variable on the recursion guard and records it as the one being expanded.
// OpenJoinedLevel reads that record, so that a text grown too long can be blamed on its variable.
// Depth, current variable and counts are kept per thread, while the two limits are atomics shared
// by all threads.
std::atomic<size_t> detail::GMaxExpansionLength{kMaxExpansionLength};
std::atomic<size_t> detail::GMaxExpansionHeld{kMaxExpansionHeld};

namespace {
// The library is linked at start-up, never loaded late, so the cheap TLS model holds.
__attribute__((tls_model("initial-exec"))) thread_local int GExpansionDepth = 0;
__attribute__((tls_model("initial-exec"))) thread_local const IVariable* GExpandingVariable = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local TExpansionBoundWatch* GBoundWatch = nullptr;
}  // namespace

TExpansionBoundWatch::TExpansionBoundWatch() : FOuter(GBoundWatch) { GBoundWatch = this; }

// Puts back the watch that was current before, so watches on one thread must end in the reverse
// order of their creation.
TExpansionBoundWatch::~TExpansionBoundWatch() { GBoundWatch = FOuter; }

void TExpansionBoundWatch::Note(const String& message) {
  for (TExpansionBoundWatch* watch = GBoundWatch; watch; watch = watch->FOuter)
    if (watch->FMessage.empty()) watch->FMessage = message;
}

__attribute__((tls_model("initial-exec"))) thread_local detail::TJoinedText detail::GJoined;
__attribute__((tls_model("initial-exec"))) thread_local detail::THeldText detail::GHeld;

size_t SetMaxExpansionLength(size_t units) { return detail::GMaxExpansionLength.exchange(units); }
size_t SetMaxExpansionHeld(size_t units) { return detail::GMaxExpansionHeld.exchange(units); }

void detail::OpenJoinedLevel() {
  // Only the outermost level clears the count and takes the owner. Inner levels add to the same
  // total: pieces of 10 and 20 units counted at two depths make 30.
  if (GJoined.Open++ == 0) {
    GJoined.Length = 0;
    GJoined.Owner = GExpandingVariable;
  }
}

void detail::RaiseTooLong() {
  String message = u"Expanded text longer than " + FromAscii(std::to_string(MaxExpansionLength())) + u" characters";
  if (GJoined.Owner) message += u" : " + GJoined.Owner->GetName();
  // Noted before the throw, so the watches keep the message even when a caller catches the
  // exception.
  TExpansionBoundWatch::Note(message);
  throw EVariableRecursionException(message);
}

void detail::RaiseHeldTooLong(const IVariable& variable) {
  throw EVariableRecursionException(u"Expanded values longer than " + FromAscii(std::to_string(MaxExpansionHeld())) +
                                    u" characters in all : " + variable.GetName());
}

TVariableType ExpressionKindOf(const IVariablePtr& variable) {
  const TVariableType kind = variable->GetVariableType();
  // A variant that cannot become a string keeps its kind, as does one whose type is not listed
  // below. ScalarValueOf gives an empty text for btVariant.
  if (kind != btVariant || !variable->CanConvertToString()) return kind;
  switch (variable->GetVariantType() & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: return btInteger;
    case varSingle:
    case varDouble:
    case varCurrency: return btDouble;
    case varDate: return btDateTime;
    case varOleStr:
    case varString:
    case varUString: return btString;
    case varBoolean: return btBoolean;
    default: return kind;
  }
}

IDescriptorPtr ScalarValueOf(const IVariablePtr& variable, TVariableType kind, const TVariableExpanderFunc& expander,
                             const IVariableAntiRecursionPtr& antiRecursion) {
  auto asVariant = [&] { return variable->GetAsVariant(expander, antiRecursion, true); };
  auto formatted = [&] {
    return std::make_shared<TTextDescriptor>(variable->GetAsString(expander, antiRecursion, true));
  };
  // With a format string, an integer, double or date-time becomes formatted text, so the reference
  // offers the text members and not those of its own kind. The format string is not consulted for
  // a Boolean.
  switch (kind) {
    case btInteger:
      if (!variable->GetFormatString().empty()) return formatted();
      return std::make_shared<TIntegerDescriptor>(asVariant().AsInt64());
    case btDouble:
      if (!variable->GetFormatString().empty()) return formatted();
      return std::make_shared<TNumericDescriptor>(asVariant().AsDouble());
    case btDateTime:
      if (!variable->GetFormatString().empty()) return formatted();
      return std::make_shared<TDateTimeDescriptor>(asVariant().AsDouble());
    case btBoolean: return std::make_shared<TBooleanDescriptor>(asVariant().AsBoolean());
    default: return std::make_shared<TTextDescriptor>(String());
  }
}

bool ExpansionDepthLeft() { return GExpansionDepth < kMaxExpansionDepth; }

void CheckExpansionDepth(const IVariablePtr& variable) {
  // With the bound at 128, 128 levels can be open at once and the next one raises.
  if (GExpansionDepth < kMaxExpansionDepth) return;
  const String message = u"Variable references nest too deeply : " + variable->GetName();
  TExpansionBoundWatch::Note(message);
  throw EVariableRecursionException(message);
}

// Keeps references to both pointers, not copies, so the caller's pointers must outlive this
// object. Whatever can throw comes before the thread's state changes, because a destructor does
// not run for an object whose constructor threw.
TNestedVariableExpansion::TNestedVariableExpansion(const IVariablePtr& variable,
                                                   const IVariableAntiRecursionPtr& antiRecursion)
    : FVariable(variable), FGuard(antiRecursion) {
  CheckExpansionDepth(variable);
  // Macros skip the guard, so only the depth check stops one that refers to itself.
  if (!variable->GetIsMacro()) {
    FKey = AsciiLower(variable->GetFullName());  // the guard compares lower-cased names
    if (!FGuard->TryPushVariable(FKey))
      throw EVariableRecursionException(u"Recursive Variable reference found : " + variable->GetName());
    FPushed = true;
  }
  ++GExpansionDepth;
  FOuter = GExpandingVariable;
  GExpandingVariable = variable.get();
}

TNestedVariableExpansion::~TNestedVariableExpansion() {
  GExpandingVariable = FOuter;
  --GExpansionDepth;
  // The result is ignored because a destructor must not throw; Finish is the way to learn of a
  // failed pop.
  if (FPushed) FGuard->TryPopVariable(FKey);
}

void TNestedVariableExpansion::Finish() {
  if (!FPushed) return;
  // Cleared before the pop, so the destructor does not pop a second time, even when the line below
  // throws.
  FPushed = false;
  if (!FGuard->TryPopVariable(FKey))
    throw EVariableRecursionException(u"Recursion protection failed : " + FVariable->GetName());
}

}  // namespace ql
