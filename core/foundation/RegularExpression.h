// Regular expressions: the one matching facility of the system (matcher, matches, groups, replace,
// split), over the PCRE2 16-bit engine. Positions are 1-based UTF-16 indexes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

// A pattern that does not compile, an empty pattern, a group reference without a match, or a
// search that the engine stopped at its match, depth or heap limit (never read as no match).
QL_DECLARE_EXCEPTION(ERegularExpressionError, Exception);

enum class RegExOption {
  None,
  IgnoreCase,
  MultiLine,
  ExplicitCapture,
  Compiled,
  SingleLine,
  IgnorePatternSpace,
};

// A set of RegExOption.
class RegExOptions {
 public:
  constexpr RegExOptions() = default;
  constexpr RegExOptions(RegExOption o) : bits_(Bit(o)) {}
  constexpr RegExOptions(std::initializer_list<RegExOption> list) {
    for (RegExOption o : list) bits_ |= Bit(o);
  }
  constexpr bool Contains(RegExOption o) const { return (bits_ & Bit(o)) != 0; }
  constexpr RegExOptions operator|(RegExOptions other) const {
    RegExOptions r;
    r.bits_ = bits_ | other.bits_;
    return r;
  }
  constexpr bool operator==(const RegExOptions&) const = default;

 private:
  static constexpr uint32_t Bit(RegExOption o) { return 1u << static_cast<unsigned>(o); }
  uint32_t bits_ = 0;
};

constexpr RegExOptions operator|(RegExOption a, RegExOption b) { return RegExOptions(a) | RegExOptions(b); }

using TStringArray = std::vector<String>;

// Index-based iterator over a collection's Item(i); lets range-for walk groups and matches.
template <class Collection, class Item>
class RegExCollectionIterator {
 public:
  RegExCollectionIterator(const Collection* c, int i) : c_(c), i_(i) {}
  std::shared_ptr<Item> operator*() const { return c_->Item(i_); }
  RegExCollectionIterator& operator++() {
    ++i_;
    return *this;
  }
  bool operator==(const RegExCollectionIterator& o) const { return i_ == o.i_; }

 private:
  const Collection* c_;
  int i_;
};

// Result objects keep what they need alive (input, expression). Like their expression, they are
// used by one thread at a time.

class ICapture {
 public:
  virtual ~ICapture() = default;
  // 1-based UTF-16 position in the input; 0 for a failed match or a group that did not take part.
  virtual int Index() const = 0;
  virtual int Length() const = 0;
  virtual String Value() const = 0;
};

class IGroup : public ICapture {
 public:
  virtual bool Success() const = 0;
};

class IGroupCollection {
 public:
  virtual ~IGroupCollection() = default;
  virtual int Count() const = 0;
  // By number; nullptr when out of range.
  virtual std::shared_ptr<IGroup> Item(int index) const = 0;
  // By name; nullptr when the pattern does not define the name or the group is not in this match.
  virtual std::shared_ptr<IGroup> Item(StringView name) const = 0;

  using iterator = RegExCollectionIterator<IGroupCollection, IGroup>;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Count()); }
};

class IMatch : public IGroup {
 public:
  virtual std::shared_ptr<IGroupCollection> Groups() const = 0;
  // The following match in the same input and span; a failed match when there is none.
  virtual std::shared_ptr<IMatch> NextMatch() const = 0;
  // The replacement syntax applied to this match. Group references on a failed match raise
  // ERegularExpressionError "Successful match required".
  virtual String Result(StringView replacement) const = 0;
};

class IMatchCollection {
 public:
  virtual ~IMatchCollection() = default;
  virtual int Count() const = 0;
  virtual std::shared_ptr<IMatch> Item(int index) const = 0;  // nullptr when out of range

  using iterator = RegExCollectionIterator<IMatchCollection, IMatch>;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, Count()); }
};

// Gives the text that replaces one match; the text is inserted literally.
using MatchEvaluator = std::function<String(const std::shared_ptr<IMatch>&)>;

// A compiled pattern with its search state. One thread at a time: every operation changes it.
// Raises ERegularExpressionError for a bad pattern at creation (with Compiled) or first search.
class IRegularExpression {
 public:
  virtual ~IRegularExpression() = default;

  virtual std::shared_ptr<IMatch> Match(StringView input) = 0;
  // The matches hold the shared text instead of a copy of it: for texts too large to copy.
  virtual std::shared_ptr<IMatch> Match(std::shared_ptr<const String> input) = 0;
  virtual std::shared_ptr<IMatch> Match(StringView input, int startat) = 0;
  // Only matches that end inside the span of `length` units beginning at `beginning`.
  virtual std::shared_ptr<IMatch> Match(StringView input, int beginning, int length) = 0;
  virtual bool IsMatch(StringView input) = 0;
  virtual bool IsMatch(StringView input, int startat) = 0;
  // A count below 1 replaces every match.
  virtual String Replace(StringView input, StringView replacement) = 0;
  virtual String Replace(StringView input, const MatchEvaluator& evaluator) = 0;
  virtual String Replace(StringView input, StringView replacement, int count) = 0;
  virtual String Replace(StringView input, const MatchEvaluator& evaluator, int count) = 0;
  virtual std::shared_ptr<IMatchCollection> Matches(StringView input) = 0;
  virtual std::shared_ptr<IMatchCollection> Matches(StringView input, int startat) = 0;
  // At most `count` pieces (a count of 0 or below: no limit), plus the highest group that took
  // part in each splitting match. Split(input) is limited to 100 pieces.
  virtual TStringArray Split(StringView input) = 0;
  virtual TStringArray Split(StringView input, int count) = 0;
  virtual TStringArray Split(StringView input, int count, int startat) = 0;
};

// One-call operations: each builds a fresh expression, so any thread may call them.
class RegEx {
 public:
  RegEx() = delete;

  static std::shared_ptr<IRegularExpression> NewRegularExpression(StringView pattern);
  static std::shared_ptr<IRegularExpression> NewRegularExpression(StringView pattern, RegExOptions options);

  static bool IsMatch(StringView input, StringView pattern);
  static bool IsMatch(StringView input, StringView pattern, RegExOptions options);
  static std::shared_ptr<IMatch> Match(StringView input, StringView pattern);
  static std::shared_ptr<IMatch> Match(StringView input, StringView pattern, RegExOptions options);
  static std::shared_ptr<IMatchCollection> Matches(StringView input, StringView pattern);
  static std::shared_ptr<IMatchCollection> Matches(StringView input, StringView pattern, RegExOptions options);
  static String Replace(StringView input, StringView pattern, StringView replacement);
  static String Replace(StringView input, StringView pattern, StringView replacement, RegExOptions options);
  static String Replace(StringView input, StringView pattern, const MatchEvaluator& evaluator);
  static String Replace(StringView input, StringView pattern, const MatchEvaluator& evaluator, RegExOptions options);
  static TStringArray Split(StringView input, StringView pattern);
  static TStringArray Split(StringView input, StringView pattern, RegExOptions options);

  // The text as a pattern that matches it literally; with useWildCards "*" becomes "(.*)" and
  // "?" becomes "(.)".
  static String Escape(StringView str, bool useWildCards = false);
};

}  // namespace ql
