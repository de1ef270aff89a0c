// How a variable becomes the value of a reference. Shared by the syntax-tree engine and the
// direct expansion so that both give the same values and the same recursion errors.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/variables/expressions/Interfaces.h"

namespace ql {

// Reference chains deeper than this (counted per thread) end the expansion with an error.
constexpr int kMaxExpansionDepth = 128;

// The text an expansion joins from several pieces (the whole text, or a string variable's value,
// with the references in it) may not grow longer than this many UTF-16 code units. Breadth is not
// bounded by the depth: each level may refer to the next twice.
constexpr size_t kMaxExpansionLength = size_t(64) << 20;

// The values one reset of variables keeps from expanding their defaults (the build's reset of the
// project's variables, a target's parameters, a group's locals), added up, may not pass this many
// UTF-16 code units. Each value is bounded by kMaxExpansionLength, but a chain of variables whose
// defaults each refer to the next keeps a text for every link: the square of the chain's length.
constexpr size_t kMaxExpansionHeld = size_t(256) << 20;

namespace detail {
extern std::atomic<size_t> GMaxExpansionLength;
extern std::atomic<size_t> GMaxExpansionHeld;
struct THeldText {  // plain, as TJoinedText
  int Open;         // resets open on this thread
  size_t Length;    // units kept since the outermost opened
};
extern __attribute__((tls_model("initial-exec"))) thread_local THeldText GHeld;
[[noreturn]] void RaiseHeldTooLong(const IVariable& variable);
struct TJoinedText {       // plain, so that it needs no initialising per thread
  int Open;                // joining levels open
  size_t Length;           // units counted since the outermost opened
  const IVariable* Owner;  // whose value the outermost expands; none at the top
};
// The library is linked at start-up, never loaded late, so the cheap TLS model holds.
extern __attribute__((tls_model("initial-exec"))) thread_local TJoinedText GJoined;
void OpenJoinedLevel();
[[noreturn]] void RaiseTooLong();
}  // namespace detail

// The bound in force: kMaxExpansionLength unless a test set another.
inline size_t MaxExpansionLength() { return detail::GMaxExpansionLength.load(std::memory_order_relaxed); }
// For tests: sets the bound for every thread and returns the previous one.
size_t SetMaxExpansionLength(size_t units);

// The bound in force: kMaxExpansionHeld unless a test set another.
inline size_t MaxExpansionHeld() { return detail::GMaxExpansionHeld.load(std::memory_order_relaxed); }
// For tests: sets the bound for every thread and returns the previous one.
size_t SetMaxExpansionHeld(size_t units);

// One reset of a namespace's variables, counting what the resets of its variables keep. A reset
// that runs inside another on the same thread (the parents' resets a namespace runs first) counts
// with the outer one. Per thread; lives on the stack of the reset.
class THeldExpansion {
 public:
  THeldExpansion() {
    if (detail::GHeld.Open++ == 0) detail::GHeld.Length = 0;
  }
  ~THeldExpansion() { --detail::GHeld.Open; }
  THeldExpansion(const THeldExpansion&) = delete;
  THeldExpansion& operator=(const THeldExpansion&) = delete;
  // Counts the expanded value a variable keeps; outside a reset nothing counts. Past the bound
  // raises EVariableRecursionException "Expanded values longer than <n> characters in all : <name>".
  static void Hold(size_t units, const IVariable& variable) {
    if (detail::GHeld.Open != 0 && (detail::GHeld.Length += units) > MaxExpansionHeld())
      detail::RaiseHeldTooLong(variable);
  }
};

// One level of an expansion, joining several pieces or not. The bound holds for the text of the
// outermost joining level: every piece that becomes part of it counts as it is joined, at any
// depth, so a text of references to references fails as soon as it grows past the bound, whoever
// builds it (the direct way or the engine; both count alike). A level that is one reference alone
// joins nothing: its value counts where it is joined. A joiner counts a piece only when nothing
// was counted while the piece was made (otherwise its parts already were). Per thread; lives on
// the stack of one expansion.
class TJoinedLevel {
 public:
  explicit TJoinedLevel(bool joins) : FJoins(joins) {
    if (joins) detail::OpenJoinedLevel();
  }
  ~TJoinedLevel() {
    if (FJoins) --detail::GJoined.Open;
  }
  TJoinedLevel(const TJoinedLevel&) = delete;
  TJoinedLevel& operator=(const TJoinedLevel&) = delete;
  static size_t Counted() { return detail::GJoined.Length; }
  // Counts a piece; past the bound raises EVariableRecursionException "Expanded text longer than
  // <n> characters", followed by " : " and the outermost level's variable when there is one.
  static void Count(size_t units) {
    if ((detail::GJoined.Length += units) > MaxExpansionLength()) detail::RaiseTooLong();
  }

 private:
  bool FJoins;
};

// An expansion whose text is not part of the text around it (a new expansion through the facade,
// a call's arguments, a variable computing its own value) counts on its own.
class TSeparateExpansion {
 public:
  // Outside any joining level there is nothing to set aside: the first to open starts afresh.
  TSeparateExpansion() : FAside(detail::GJoined.Open != 0) {
    if (!FAside) return;
    FSaved = detail::GJoined;
    detail::GJoined = detail::TJoinedText();
  }
  ~TSeparateExpansion() {
    if (FAside) detail::GJoined = FSaved;
  }
  TSeparateExpansion(const TSeparateExpansion&) = delete;
  TSeparateExpansion& operator=(const TSeparateExpansion&) = delete;

 private:
  bool FAside;
  detail::TJoinedText FSaved;
};

// Sees the bound errors (the length above, the depth of kMaxExpansionDepth) raised on this thread
// while it lives, also those that an expansion which does not raise turns into an empty text.
// Thread-safety: lives on the stack of one thread.
class TExpansionBoundWatch {
 public:
  TExpansionBoundWatch();
  ~TExpansionBoundWatch();
  TExpansionBoundWatch(const TExpansionBoundWatch&) = delete;
  TExpansionBoundWatch& operator=(const TExpansionBoundWatch&) = delete;
  // The message of the first bound error seen; empty when none was raised.
  const String& Message() const { return FMessage; }
  // Tells every watch of this thread.
  static void Note(const String& message);

 private:
  TExpansionBoundWatch* FOuter;
  String FMessage;
};

// The kind a variable's value takes in an expression: a variant that holds a number, a date, a
// text or a Boolean counts as that kind.
TVariableType ExpressionKindOf(const IVariablePtr& variable);

// The value of a variable of one of the kinds variant, integer, double, date-time and Boolean.
IDescriptorPtr ScalarValueOf(const IVariablePtr& variable, TVariableType kind, const TVariableExpanderFunc& expander,
                             const IVariableAntiRecursionPtr& antiRecursion);

// Raises when one more level of nested expansion would pass kMaxExpansionDepth on this thread.
void CheckExpansionDepth(const IVariablePtr& variable);
// Whether CheckExpansionDepth passes on this thread.
bool ExpansionDepthLeft();

// One level of nested expansion of a string variable's value: counts the depth on this thread
// and keeps the variable on the recursion guard (macros are not guarded). Raises the recursion
// errors. Thread-safety: lives on the stack of one expansion.
class TNestedVariableExpansion {
 public:
  TNestedVariableExpansion(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion);
  ~TNestedVariableExpansion();
  TNestedVariableExpansion(const TNestedVariableExpansion&) = delete;
  TNestedVariableExpansion& operator=(const TNestedVariableExpansion&) = delete;
  // Takes the variable off the guard; raises when it is no longer on top.
  void Finish();

 private:
  const IVariablePtr& FVariable;
  const IVariableAntiRecursionPtr& FGuard;
  const IVariable* FOuter;  // the variable being expanded around this one
  String FKey;              // empty when not guarded
  bool FPushed = false;
};

}  // namespace ql
