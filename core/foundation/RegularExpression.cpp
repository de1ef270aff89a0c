// Regular expressions over the PCRE2 16-bit library: UTF mode, "any" newline, JIT once an
// expression has done enough work to pay for it. Engine offsets are UTF-16 offsets already.
#include "core/foundation/RegularExpression.h"

// Has to come before pcre2.h: the header uses it to map generic names such as pcre2_match to the
// functions of the 16-bit library.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Highest group number kept. With the whole match as group 0 this makes at most 100 offset pairs,
// which sizes the array in ReplaceLoop and lets TMatchCollection store a pair count in one byte.
constexpr uint32_t kMaxGroups = 99;
// Units of subject searched before the interpreter hands over to JIT code. A JIT compile costs
// about as much as interpreting a few tens of kilobytes.
constexpr uint64_t kJitWork = 32 * 1024;
// The offset the engine reports for a group that took no part in the match.
constexpr PCRE2_SIZE kUnset = PCRE2_UNSET;

PCRE2_SPTR Sptr(const Char* p) { return reinterpret_cast<PCRE2_SPTR>(p); }

// Created by the first compile and then shared by all expressions. The newline setting makes CR,
// LF, CRLF and the Unicode line ends count as line breaks for '^', '$' and '.'.
pcre2_compile_context* CompileContext() {
  static pcre2_compile_context* ctx = [] {
    pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(c, PCRE2_NEWLINE_ANY);
    return c;
  }();
  return ctx;
}

// Asks the library once whether it was built with JIT support and keeps the answer.
bool JitAvailable() {
  static const bool available = [] {
    uint32_t jit = 0;
    pcre2_config(PCRE2_CONFIG_JIT, &jit);
    return jit != 0;
  }();
  return available;
}

// True when some unit is a surrogate; written branch-free per block so that it vectorises.
bool HasSurrogates(const Char* p, size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    unsigned any = 0;
    // The mask keeps the top five bits, so D800 to DFFF, both halves of a pair, compare equal to
    // D800: DC00 gives D800, while E000 stays E000. The results are collected with OR, so the
    // inner loop has no early exit.
    for (size_t k = 0; k < 64; ++k) any |= (static_cast<unsigned>(p[i + k]) & 0xF800u) == 0xD800u;
    if (any) return true;
  }
  // The last 0 to 63 units that do not fill a block.
  for (; i < n; ++i)
    if ((p[i] & 0xF800u) == 0xD800u) return true;
  return false;
}

bool IsValidUtf16(const Char* p, size_t n) {
  // Text without surrogates is valid after this one scan; the pair check below runs only when
  // there is something to pair.
  if (!HasSurrogates(p, n)) return true;
  for (size_t i = 0; i < n; ++i) {
    if (IsHighSurrogate(p[i])) {
      if (i + 1 >= n || !IsLowSurrogate(p[i + 1])) return false;
      // Steps over the low half, which the next round would otherwise report as a lone one.
      ++i;
    } else if (IsLowSurrogate(p[i])) {
      return false;
    }
  }
  return true;
}

// The text with each lone surrogate replaced by U+FFFD: same length, so offsets still hold.
void Sanitize(StringView text, String& out) {
  out.assign(text);
  const size_t n = out.size();
  for (size_t i = 0; i < n; ++i) {
    // A proper pair is skipped as a whole; what remains is a high half without a low one after it,
    // or a low half on its own. "a", D83D, "b" becomes "a", FFFD, "b", still three units.
    if (IsHighSurrogate(out[i]) && i + 1 < n && IsLowSurrogate(out[i + 1]))
      ++i;
    else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i]))
      out[i] = 0xFFFD;
  }
}

// The input of one operation, owned or shared, for the matches that outlive the call.
struct Subject {
  // Declared before text on purpose: members are initialised in declaration order, and text is a
  // view into own or *shared.
  String own;
  std::shared_ptr<const String> shared;
  StringView text;  // own or *shared
  String safe;      // text with lone surrogates replaced; empty when text is valid
  // Copies the input, so matches stay usable after the caller's text is gone.
  explicit Subject(StringView input) : own(input), text(own) { Check(); }
  // Shares the string without copying it. The pointer is dereferenced at once and so must not be
  // null.
  explicit Subject(std::shared_ptr<const String> input) : shared(std::move(input)), text(*shared) { Check(); }
  // A copy's text would still point into the first object's own string, hence no copying.
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;
  void Check() {
    if (!IsValidUtf16(text.data(), text.size())) Sanitize(text, safe);
  }
  // The engine searches this text, but results are cut from text with the same offsets. Callers
  // thus get their original units back, even where the engine saw U+FFFD.
  const Char* Engine() const { return safe.empty() ? text.data() : safe.data(); }
};

// ---- case forms \U \L \F \I of the replacement syntax ----

bool StartsWordAfter(Char c) {
  // Covers control characters, the space and ! " # $ % &. The apostrophe is 39 and not in the list
  // below, so the "t" in "don't" stays small.
  if (c <= 38) return true;
  switch (c) {
    case u'(':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'<':
    case u'?':
    case u'[':
    case u'{':
    case 0x00B7: return true;
    default: return false;
  }
}

// First and Words both lower the whole text first; First then raises only its first unit, Words
// the first unit of each word.
enum class CaseForm { Upper, Lower, First, Words };

// For "hELLO wORLD", First gives "Hello world" and Words gives "Hello World".
void AppendCased(String& out, StringView text, CaseForm form) {
  if (form == CaseForm::Upper || form == CaseForm::Lower) {
    out.append(form == CaseForm::Upper ? AnsiUpperCase(text) : AnsiLowerCase(text));
    return;
  }
  String cased = AnsiLowerCase(text);
  for (size_t i = 0; i < cased.size(); ++i) {
    // The index runs over the lowered string but looks back into the unchanged one, so this
    // depends on lowering keeping the length.
    if (i == 0 || (form == CaseForm::Words && StartsWordAfter(text[i - 1])))
      cased[i] = AnsiUpperCase(StringView(&cased[i], 1))[0];
  }
  out.append(cased);
}

// ---- replacement syntax, parsed once per replace ----

struct ReplaceOp {
  // Digits and Cased keep their two digits apart because the group they mean depends on how many
  // groups a match set, which is known only in Expand.
  enum Kind : uint8_t { Literal, Group, Digits, Whole, Before, After, Highest, WholeSubject, Cased };
  Kind kind;
  CaseForm caseForm = CaseForm::Upper;
  int a = 0;   // Literal: offset; Group: number (-1 inserts nothing); Digits/Cased: first digit
  int b = -1;  // Literal: length; Digits/Cased: second digit or -1
};

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
// ASCII only, so a name with other letters is not recognised inside a reference and stays as text.
bool IsNameStart(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsNameChar(Char c) { return IsNameStart(c) || IsDigit(c); }

// A replacement text parsed into literal runs and references. Immutable after construction.
class Replacement {
 public:
  // Works on its own copy of the text, since literal operations are offsets into text_. The code
  // is used only during parsing, to look up names, and may be null.
  Replacement(StringView text, const pcre2_code* code) : text_(text) { Parse(code); }

  // Appends the expansion for one match. ov holds `pairs` offset pairs (0 for a failed match).
  void Expand(String& out, StringView subject, const PCRE2_SIZE* ov, int pairs) const;

 private:
  void Parse(const pcre2_code* code);
  // Grows the previous literal when the new run follows it directly in text_. For "a$$b" the
  // second '$' is stored as offset 2, length 1, and the "b" at offset 3 extends it to length 2,
  // leaving the operations "a" and "$b".
  void AddLiteral(size_t from, size_t len) {
    if (len == 0) return;
    if (!ops_.empty() && ops_.back().kind == ReplaceOp::Literal &&
        static_cast<size_t>(ops_.back().a + ops_.back().b) == from) {
      ops_.back().b += static_cast<int>(len);
      return;
    }
    ops_.push_back({ReplaceOp::Literal, CaseForm::Upper, static_cast<int>(from), static_cast<int>(len)});
  }
  void Add(ReplaceOp::Kind k, int a = 0, int b = -1, CaseForm f = CaseForm::Upper) { ops_.push_back({k, f, a, b}); }

  String text_;
  std::vector<ReplaceOp> ops_;
};

int NameNumber(const pcre2_code* code, StringView name) {
  if (!code) return -1;
  // The copy supplies the terminating zero the lookup needs, which a view need not have.
  const String z(name);
  const int n = pcre2_substring_number_from_name(code, Sptr(z.c_str()));
  // The engine reports an unknown name as a negative code; here it becomes -1, which Expand turns
  // into empty text.
  return n >= 0 ? n : -1;
}

// Ordinary text is left pending between lit and i. A recognised form first flushes that run and
// then adds its own operation, so ops_ keeps the order of the text: "a$1b" becomes literal "a",
// digit 1, literal "b". A form that turns out incomplete adds nothing and stays in the run.
void Replacement::Parse(const pcre2_code* code) {
  const StringView t = text_;
  const size_t n = t.size();
  size_t i = 0;
  size_t lit = 0;  // start of the pending literal run
  auto flush = [&](size_t upto) { AddLiteral(lit, upto - lit); };
  // The last character is always literal, so a form needs at least one character after it.
  while (i + 1 < n) {
    const Char c = t[i];
    if (c != u'$' && c != u'\\') {
      ++i;
      continue;
    }
    const Char d = t[i + 1];
    const bool dollar = c == u'$';
    size_t used = 0;  // characters consumed by a recognised form
    if (IsDigit(d)) {
      flush(i);
      // At most two digits belong to the reference: "$123" stores 1 and 2, and the "3" begins the
      // next literal run.
      const int second = i + 2 < n && IsDigit(t[i + 2]) ? t[i + 2] - u'0' : -1;
      Add(ReplaceOp::Digits, d - u'0', second);
      used = second >= 0 ? 3 : 2;
    } else if (d == u'&' || d == u'`' || d == u'\'' || d == u'+') {
      flush(i);
      Add(d == u'&'    ? ReplaceOp::Whole
          : d == u'`'  ? ReplaceOp::Before
          : d == u'\'' ? ReplaceOp::After
                       : ReplaceOp::Highest);
      used = 2;
    } else if (dollar && d == u'$') {
      flush(i);
      // The second of the two characters is the one kept, so that the run can join the text after
      // it.
      AddLiteral(i + 1, 1);
      used = 2;
    } else if (dollar && d == u'_') {
      flush(i);
      Add(ReplaceOp::WholeSubject);
      used = 2;
    } else if (dollar && d == u'{') {
      // Takes a group number or a name up to the closing brace. Without the brace the form is not
      // accepted, and "${1" is inserted as written.
      size_t j = i + 2;
      bool ok = false;
      int number = -1;
      if (j < n && IsDigit(t[j])) {
        long long v = 0;
        while (j < n && IsDigit(t[j])) {
          // The cap stops a long row of digits from overflowing; a value above kMaxGroups ends up
          // as -1 in any case.
          v = std::min<long long>(v * 10 + (t[j] - u'0'), 1LL << 40);
          ++j;
        }
        number = v <= kMaxGroups ? static_cast<int>(v) : -1;
        ok = j < n && t[j] == u'}';
      } else if (j < n && IsNameStart(t[j])) {
        while (j < n && IsNameChar(t[j])) ++j;
        // An unknown name is still a complete form: it is consumed and inserts nothing, instead of
        // showing up as text.
        number = NameNumber(code, t.substr(i + 2, j - i - 2));
        ok = j < n && t[j] == u'}';
      }
      if (ok) {
        flush(i);
        Add(ReplaceOp::Group, number);
        used = j + 1 - i;
      }
    } else if (!dollar && (d == u'$' || d == u'\\')) {
      flush(i);
      AddLiteral(i + 1, 1);
      used = 2;
    } else if (!dollar && d == u'g' && i + 2 < n && t[i + 2] == u'<') {
      // This form takes names only, so "\g<1>" remains literal text.
      size_t j = i + 3;
      if (j < n && IsNameStart(t[j])) {
        while (j < n && IsNameChar(t[j])) ++j;
        if (j < n && t[j] == u'>') {
          flush(i);
          Add(ReplaceOp::Group, NameNumber(code, t.substr(i + 3, j - i - 3)));
          used = j + 1 - i;
        }
      }
    } else if (!dollar && i + 2 < n && IsDigit(t[i + 2])) {
      const Char u = AsciiLower(d);
      if (u == u'u' || u == u'l' || u == u'f' || u == u'i') {
        flush(i);
        const CaseForm f = u == u'u'   ? CaseForm::Upper
                           : u == u'l' ? CaseForm::Lower
                           : u == u'f' ? CaseForm::First
                                       : CaseForm::Words;
        const int second = i + 3 < n && IsDigit(t[i + 3]) ? t[i + 3] - u'0' : -1;
        Add(ReplaceOp::Cased, t[i + 2] - u'0', second, f);
        used = second >= 0 ? 4 : 3;
      }
    }
    if (used) {
      // Moving lit behind the form keeps its characters out of the next literal run.
      i += used;
      lit = i;
    } else {
      // Only the introducer is passed over, so the character after it may begin a form of its own:
      // "$\1" gives a literal '$' followed by group 1.
      ++i;  // not a form: the introducer stays as it is
    }
  }
  // Adds the rest, including the last character, which the loop does not examine as the start of a
  // form.
  flush(n);
}

// Runs the operations in order and cuts the groups from the subject by offset. With no pairs,
// literals and the whole subject still work, while a reference to a group or to a part of the
// match throws.
void Replacement::Expand(String& out, StringView subject, const PCRE2_SIZE* ov, int pairs) const {
  const int highest = pairs - 1;
  auto group = [&](int g) -> StringView {
    if (pairs <= 0) throw ERegularExpressionError(u"Successful match required");
    // A group above the highest one set, an unknown one, and one that took no part all expand to
    // nothing.
    if (g < 0 || g > highest || ov[2 * g] == kUnset) return {};
    return subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
  };
  // One or two digits: the second digit belongs to the number only when that group exists.
  auto pick = [&](const ReplaceOp& op, int& g) -> bool {
    // With three groups set, 12 is too high, so "$12" inserts group 1 and then the character "2";
    // with twelve set it inserts group 12. "$01" means group 1 if that was set, otherwise the
    // whole match followed by "1".
    if (op.b >= 0 && op.a * 10 + op.b <= highest) {
      g = op.a * 10 + op.b;
      return false;
    }
    g = op.a;
    return op.b >= 0;
  };
  for (const ReplaceOp& op : ops_) {
    switch (op.kind) {
      case ReplaceOp::Literal: out.append(text_, op.a, op.b); break;
      case ReplaceOp::Group: out.append(group(op.a)); break;
      case ReplaceOp::Digits:
      case ReplaceOp::Cased: {
        int g = 0;
        const bool trailing = pick(op, g);
        if (op.kind == ReplaceOp::Digits)
          out.append(group(g));
        else
          AppendCased(out, group(g), op.caseForm);
        // Writes the second digit back as text when it was not part of the group number.
        if (trailing) out.push_back(static_cast<Char>(u'0' + op.b));
        break;
      }
      case ReplaceOp::Whole: out.append(group(0)); break;
      case ReplaceOp::Before:
        // Called for its check alone: after a failed match it throws before ov is read.
        group(0);
        out.append(subject.substr(0, ov[0]));
        break;
      case ReplaceOp::After:
        group(0);
        out.append(subject.substr(ov[1]));
        break;
      // Inserts the last group that took part, or the whole match if no group did. The lower bound
      // leaves it to group() to throw when there is no match.
      case ReplaceOp::Highest: out.append(group(std::max(highest, 0))); break;
      case ReplaceOp::WholeSubject: out.append(subject); break;
    }
  }
}

// Where the search after a match begins: its end, one further for an empty match.
size_t After(const PCRE2_SIZE* ov) { return ov[1] == ov[0] ? ov[1] + 1 : ov[1]; }

// ---- result objects ----

class TRegularExpression;

// Tests the start alone, since the engine marks an unset group in both offsets.
StringView Span(StringView text, PCRE2_SIZE from, PCRE2_SIZE to) {
  return from == kUnset ? StringView() : text.substr(from, to - from);
}

// One group of a successful match: offsets into the shared subject. Single-threaded, like its match.
class TGroup final : public IGroup {
 public:
  TGroup(std::shared_ptr<const Subject> subject, PCRE2_SIZE from, PCRE2_SIZE to)
      : subject_(std::move(subject)), from_(from), to_(to) {}
  // Positions are 1-based for callers, so 0 is free to mean that the group took no part.
  int Index() const override { return from_ == kUnset ? 0 : static_cast<int>(from_) + 1; }
  int Length() const override { return from_ == kUnset ? 0 : static_cast<int>(to_ - from_); }
  String Value() const override { return String(Span(subject_->text, from_, to_)); }
  // A group can be in the list without having taken part, because a higher one did; Index() of 0
  // tells such a group apart.
  bool Success() const override { return true; }

 private:
  std::shared_ptr<const Subject> subject_;
  PCRE2_SIZE from_, to_;
};

// Groups 0..highest that took part; names resolve through the expression's pattern.
class TGroupCollection final : public IGroupCollection {
 public:
  TGroupCollection(std::shared_ptr<TRegularExpression> regex, std::vector<std::shared_ptr<IGroup>> list)
      : regex_(std::move(regex)), list_(std::move(list)) {}
  int Count() const override { return static_cast<int>(list_.size()); }
  std::shared_ptr<IGroup> Item(int index) const override {
    return index >= 0 && index < Count() ? list_[index] : nullptr;
  }
  std::shared_ptr<IGroup> Item(StringView name) const override;

 private:
  // Keeps the compiled pattern alive for lookups by name, even when the caller has let go of the
  // expression.
  std::shared_ptr<TRegularExpression> regex_;
  std::vector<std::shared_ptr<IGroup>> list_;
};

// The offset pairs of one match; most patterns have few groups, so small sets stay inline.
class Offsets {
 public:
  Offsets() = default;
  // The size counts single offsets, two per pair. The whole match and one group need four and fit
  // inline; from three pairs on they go to the heap.
  Offsets(const PCRE2_SIZE* ov, int pairs) : size_(2 * static_cast<size_t>(pairs)) {
    PCRE2_SIZE* to = inline_;
    if (size_ > kInline) {
      heap_.reset(new PCRE2_SIZE[size_]);
      to = heap_.get();
    }
    std::copy_n(ov, size_, to);
  }
  const PCRE2_SIZE* data() const { return heap_ ? heap_.get() : inline_; }
  size_t pairs() const { return size_ / 2; }
  PCRE2_SIZE operator[](size_t i) const { return data()[i]; }

 private:
  static constexpr size_t kInline = 4;
  size_t size_ = 0;
  PCRE2_SIZE inline_[kInline] = {};
  std::unique_ptr<PCRE2_SIZE[]> heap_;
};

// A match with its own copy of the group offsets, so later searches leave it unchanged.
// Single-threaded: NextMatch and Result use the expression.
class TMatch final : public IMatch {
 public:
  // A failed match.
  TMatch() = default;
  TMatch(std::shared_ptr<TRegularExpression> regex, std::shared_ptr<const Subject> subject, const PCRE2_SIZE* ov,
         int pairs, PCRE2_SIZE stop)
      : regex_(std::move(regex)), subject_(std::move(subject)), offsets_(ov, pairs), stop_(stop) {}

  int Index() const override { return Success() ? static_cast<int>(offsets_[0]) + 1 : 0; }
  int Length() const override { return Success() ? static_cast<int>(offsets_[1] - offsets_[0]) : 0; }
  String Value() const override {
    return Success() ? String(Span(subject_->text, offsets_[0], offsets_[1])) : String();
  }
  // A default-constructed match has no pairs, while a successful one has at least the pair of
  // group 0, so no separate flag is needed.
  bool Success() const override { return offsets_.pairs() != 0; }
  std::shared_ptr<IGroupCollection> Groups() const override;
  std::shared_ptr<IMatch> NextMatch() const override;
  String Result(StringView replacement) const override;

 private:
  std::shared_ptr<TRegularExpression> regex_;
  std::shared_ptr<const Subject> subject_;
  Offsets offsets_;  // pairs for groups 0..highest that took part
  // End of the range the first search was given; NextMatch passes it on, so the following matches
  // stay within the same range.
  PCRE2_SIZE stop_ = 0;
  // Built by the first call of Groups(), which is const, and returned again by later calls.
  mutable std::shared_ptr<IGroupCollection> groups_;
};

// Keeps the offsets of all hits in one array of fixed-size records (one slot per group of the
// pattern) and makes a match object only when one is asked for.
class TMatchCollection final : public IMatchCollection {
 public:
  TMatchCollection(std::shared_ptr<TRegularExpression> regex, std::shared_ptr<const Subject> subject, PCRE2_SIZE stop,
                   int width)
      : regex_(std::move(regex)), subject_(std::move(subject)), stop_(stop), width_(2 * width) {}
  // Each hit takes the same room, so hit i begins at i * width_: with two groups in the pattern
  // that is 6 offsets per hit, and hit 2 begins at 12. Slots above the pairs set are zero and are
  // not read, because pairs_ limits them.
  void Add(const PCRE2_SIZE* ov, int pairs) {
    const size_t at = offsets_.size();
    offsets_.resize(at + width_);
    std::copy_n(ov, 2 * pairs, offsets_.data() + at);
    pairs_.push_back(static_cast<uint8_t>(pairs));
  }
  int Count() const override { return static_cast<int>(pairs_.size()); }
  std::shared_ptr<IMatch> Item(int index) const override {
    if (index < 0 || index >= Count()) return nullptr;
    // Sized on first access, so all calls of Add have to come before the first Item. Matches()
    // keeps to this by filling the list before returning it.
    if (made_.empty()) made_.resize(pairs_.size());
    std::shared_ptr<IMatch>& m = made_[index];
    // The object is kept, so asking for the same index twice returns the same match.
    if (!m) m = std::make_shared<TMatch>(regex_, subject_, offsets_.data() + index * width_, pairs_[index], stop_);
    return m;
  }

 private:
  std::shared_ptr<TRegularExpression> regex_;
  std::shared_ptr<const Subject> subject_;
  PCRE2_SIZE stop_;
  size_t width_;
  std::vector<PCRE2_SIZE> offsets_;
  std::vector<uint8_t> pairs_;  // pairs set per hit (at most kMaxGroups + 1)
  mutable std::vector<std::shared_ptr<IMatch>> made_;
};

// ---- the expression ----

// The compiled pattern and the engine's match data. One thread at a time.
class TRegularExpression final : public IRegularExpression, public std::enable_shared_from_this<TRegularExpression> {
 public:
  TRegularExpression(StringView pattern, RegExOptions options) : pattern_(pattern), options_(options) {
    // With this option a faulty pattern throws from the constructor; otherwise the error appears
    // at the first use.
    if (options_.Contains(RegExOption::Compiled)) {
      EnsureCompiled();
      Jit();
    }
  }
  ~TRegularExpression() override {
    // Both functions accept null, which is what the members hold if the pattern was never
    // compiled.
    pcre2_match_data_free(matchData_);
    pcre2_code_free(code_);
  }
  TRegularExpression(const TRegularExpression&) = delete;
  TRegularExpression& operator=(const TRegularExpression&) = delete;

  std::shared_ptr<IMatch> Match(StringView input) override { return Match(input, 1); }
  std::shared_ptr<IMatch> Match(std::shared_ptr<const String> input) override {
    EnsureCompiled();
    Account(input->size());
    // Read first, because the move in the next statement leaves input empty.
    const size_t size = input->size();
    return Search(std::make_shared<const Subject>(std::move(input)), 0, size);
  }
  std::shared_ptr<IMatch> Match(StringView input, int startat) override {
    auto subject = Prepare(input);
    return Search(std::move(subject), StartOffset(startat), input.size());
  }
  std::shared_ptr<IMatch> Match(StringView input, int beginning, int length) override {
    auto subject = Prepare(input);
    const size_t start = StartOffset(beginning);
    // Beginning 3 and length 4 give start 2 and stop 6. A negative length counts as zero, and a
    // range reaching past the text ends with it. The engine is told that the text ends at stop, so
    // '$' can match there.
    const size_t stop = std::min<size_t>(input.size(), start + static_cast<size_t>(std::max(length, 0)));
    return Search(std::move(subject), start, stop);
  }
  bool IsMatch(StringView input) override { return IsMatch(input, 1); }
  bool IsMatch(StringView input, int startat) override {
    // No owned copy is needed, as only the yes or no leaves this call.
    const Char* text = PrepareView(input);
    return Exec(text, input.size(), input.size(), StartOffset(startat)) > 0;
  }
  // The limit is compared for equality after each replacement, so -1 is never reached and all
  // matches are replaced.
  String Replace(StringView input, StringView replacement) override { return Replace(input, replacement, -1); }
  String Replace(StringView input, const MatchEvaluator& evaluator) override { return Replace(input, evaluator, -1); }
  String Replace(StringView input, StringView replacement, int count) override;
  String Replace(StringView input, const MatchEvaluator& evaluator, int count) override;
  std::shared_ptr<IMatchCollection> Matches(StringView input) override { return Matches(input, 1); }
  std::shared_ptr<IMatchCollection> Matches(StringView input, int startat) override;
  // Without a count, at most 99 separators split the text; what follows the last of them stays in
  // one piece.
  TStringArray Split(StringView input) override { return Split(input, 100, 1); }
  TStringArray Split(StringView input, int count) override { return Split(input, count, 1); }
  TStringArray Split(StringView input, int count, int startat) override;

  // Searches an owned subject from `start` (0-based) for a match that ends by `stop`.
  std::shared_ptr<IMatch> Search(std::shared_ptr<const Subject> subject, size_t start, size_t stop);
  int GroupNumber(StringView name) const { return NameNumber(code_, name); }
  int Pairs() const { return static_cast<int>(pcre2_get_ovector_count(matchData_)); }
  const pcre2_code* Code() {
    EnsureCompiled();
    return code_;
  }

 private:
  // Turns a 1-based position into an offset. 1, 0 and negative values all mean the beginning.
  static size_t StartOffset(int position) { return position > 1 ? static_cast<size_t>(position) - 1 : 0; }
  void EnsureCompiled();
  void Jit();
  // Adds up the input sizes over all operations: with inputs of 1000 units, the 33rd passes the
  // limit of 32768 and triggers the JIT compile before its own search.
  void Account(size_t units) {
    work_ += units;
    if (work_ >= kJitWork) Jit();
  }
  std::shared_ptr<const Subject> Prepare(StringView input) {
    EnsureCompiled();
    Account(input.size());
    return std::make_shared<const Subject>(input);
  }
  // The text the engine may read for an input that needs no owned copy.
  const Char* PrepareView(StringView input) {
    // The result points into the caller's input or into scratch_, so it lasts only until either
    // changes. Both have the same length, which keeps offsets valid for the input.
    EnsureCompiled();
    Account(input.size());
    if (IsValidUtf16(input.data(), input.size())) return input.data();
    Sanitize(input, scratch_);
    return scratch_.data();
  }
  // One engine search; returns the number of offset pairs set (0: no match).
  int Exec(const Char* text, size_t length, size_t stop, size_t start);
  // These offsets live in matchData_ and are overwritten by the next Exec; whoever needs them
  // longer has to copy them.
  const PCRE2_SIZE* Ovector() const { return pcre2_get_ovector_pointer(matchData_); }
  template <class Emit>
  String ReplaceLoop(StringView input, const Char* text, int count, Emit emit);

  String pattern_;
  RegExOptions options_;
  pcre2_code* code_ = nullptr;
  pcre2_match_data* matchData_ = nullptr;
  bool jitDone_ = false;
  uint64_t work_ = 0;
  String scratch_;
};

// Does its work on first use and returns at once afterwards. Operations call it before they touch
// code_ or matchData_.
void TRegularExpression::EnsureCompiled() {
  if (code_) return;
  if (pattern_.empty()) throw ERegularExpressionError(u"A regular expression specified in RegEx is required");
  // In UTF mode a surrogate pair counts as a single character for '.', classes and quantifiers.
  uint32_t flags = PCRE2_UTF;
  if (options_.Contains(RegExOption::IgnoreCase)) flags |= PCRE2_CASELESS;
  if (options_.Contains(RegExOption::MultiLine)) flags |= PCRE2_MULTILINE;
  if (options_.Contains(RegExOption::ExplicitCapture)) flags |= PCRE2_NO_AUTO_CAPTURE;
  if (options_.Contains(RegExOption::SingleLine)) flags |= PCRE2_DOTALL;
  if (options_.Contains(RegExOption::IgnorePatternSpace)) flags |= PCRE2_EXTENDED;
  // A lone surrogate in the pattern stands for U+FFFD, as it does in subjects.
  const Char* pattern = pattern_.data();
  // Declared out here because pattern may point into it until the compile call is done.
  String safe;
  if (!IsValidUtf16(pattern_.data(), pattern_.size())) {
    Sanitize(pattern_, safe);
    pattern = safe.data();
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The engine's own UTF check can be left out because lone surrogates were replaced above.
  // Replacement keeps the length, so the size of pattern_ and the error offset fit either text.
  code_ = pcre2_compile(Sptr(pattern), pattern_.size(), flags | PCRE2_NO_UTF_CHECK, &error, &offset, CompileContext());
  if (!code_) {
    Char message[256];
    const int len = pcre2_get_error_message(error, reinterpret_cast<PCRE2_UCHAR*>(message), 256);
    throw ERegularExpressionError(Format(u"Error in regular expression at offset %d: %s", static_cast<int64_t>(offset),
                                         StringView(message, len > 0 ? len : 0)));
  }
  uint32_t groups = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
  // One pair per group plus one for the whole match: two groups give 3 pairs, 150 groups give 100.
  // In the latter case the engine may report 0, which Exec translates.
  matchData_ = pcre2_match_data_create(std::min(groups, kMaxGroups) + 1, nullptr);
  if (!matchData_) throw std::bad_alloc();
}

void TRegularExpression::Jit() {
  if (jitDone_ || !code_) return;
  // Set before the attempt, so a failed JIT compile is not repeated for every later input.
  jitDone_ = true;
  if (JitAvailable()) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // failure: the interpreter runs
}

// The engine sees the text up to stop, while length is the full size, needed to look at the unit
// behind stop. The text must be valid UTF-16, since the check is switched off. The result is the
// highest group that took part plus one: (a)|(b) on "a" gives 2, so group 2 has no pair at all.
int TRegularExpression::Exec(const Char* text, size_t length, size_t stop, size_t start) {
  // Never start or stop inside a surrogate pair: the engine would read half a character.
  if (start > 0 && start < stop && IsLowSurrogate(text[start]) && IsHighSurrogate(text[start - 1])) ++start;
  if (stop > start && stop < length && IsHighSurrogate(text[stop - 1]) && IsLowSurrogate(text[stop])) --stop;
  // A start beyond the text, or beyond the end of the range, is simply no match.
  if (start > stop) return 0;
  int rc = pcre2_match(code_, Sptr(text), stop, start, PCRE2_NO_UTF_CHECK, matchData_, nullptr);
  // The JIT code ran out of its stack, which says nothing about the text, so the interpreter
  // repeats the search.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(code_, Sptr(text), stop, start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, matchData_, nullptr);
  if (rc == 0) rc = static_cast<int>(pcre2_get_ovector_count(matchData_));  // more groups than kept
  // A search the engine gave up on is no answer: reading it as no match would let a caller go on
  // as if the text had been searched through.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
    Char message[256];
    const int len = pcre2_get_error_message(rc, reinterpret_cast<PCRE2_UCHAR*>(message), 256);
    throw ERegularExpressionError(u"The search was stopped at its match limit (" + String(message, len > 0 ? len : 0) +
                                  u"); the pattern backtracks too much on this text");
  }
  // The engine reports a plain miss as a negative code, which becomes 0 here.
  return rc > 0 ? rc : 0;
}

std::shared_ptr<IMatch> TRegularExpression::Search(std::shared_ptr<const Subject> subject, size_t start, size_t stop) {
  const int pairs = Exec(subject->Engine(), subject->text.size(), stop, start);
  if (pairs == 0) return std::make_shared<TMatch>();
  // The match copies the offsets while it is built, so matchData_ is free for the next search.
  // shared_from_this() needs the expression to be owned by a shared_ptr, as the factory functions
  // see to.
  return std::make_shared<TMatch>(shared_from_this(), std::move(subject), Ovector(), pairs, stop);
}

std::shared_ptr<IMatchCollection> TRegularExpression::Matches(StringView input, int startat) {
  auto subject = Prepare(input);
  const Char* text = subject->Engine();
  const size_t stop = input.size();
  auto list = std::make_shared<TMatchCollection>(shared_from_this(), subject, stop, Pairs());
  size_t pos = StartOffset(startat);
  // Equality is allowed so that an empty match at the very end is found: x* on "ab" gives three
  // empty hits, at 0, 1 and 2.
  while (pos <= stop) {
    const int pairs = Exec(text, stop, stop, pos);
    if (pairs == 0) break;
    const PCRE2_SIZE* ov = Ovector();
    list->Add(ov, pairs);
    // The extra step after an empty match may land between the halves of a surrogate pair; Exec
    // then moves the start past it.
    pos = After(ov);
  }
  return list;
}

// The engine reads text, while the output is cut from input with the same offsets. last marks how
// far input has been copied and pos where to search next; after an empty match they differ, and
// the skipped character is copied in the next round. Replacing x* by "-" in "ab" thus gives
// "-a-b-".
template <class Emit>
String TRegularExpression::ReplaceLoop(StringView input, const Char* text, int count, Emit emit) {
  String out;
  size_t last = 0;
  size_t pos = 0;
  int done = 0;
  const size_t stop = input.size();
  while (pos <= stop) {
    const int pairs = Exec(text, stop, stop, pos);
    if (pairs == 0) break;
    // Copy the offsets out: the emitter may run other searches on this expression.
    PCRE2_SIZE ov[2 * (kMaxGroups + 1)];
    std::copy_n(Ovector(), 2 * pairs, ov);
    // Reserved at the first hit only, as a text without hits is returned as a plain copy.
    if (done == 0) out.reserve(input.size());
    out.append(input.substr(last, ov[0] - last));
    emit(out, ov, pairs);
    last = ov[1];
    pos = After(ov);
    // done is at least 1 here, so a count of zero or below does not limit the replacements.
    if (++done == count) break;
  }
  if (done == 0) return String(input);
  out.append(input.substr(last));
  return out;
}

String TRegularExpression::Replace(StringView input, StringView replacement, int count) {
  // Has to run before the replacement is parsed: it compiles the pattern, and group names are
  // looked up in code_.
  const Char* text = PrepareView(input);
  const Replacement r(replacement, code_);
  return ReplaceLoop(input, text, count,
                     [&](String& out, const PCRE2_SIZE* ov, int pairs) { r.Expand(out, input, ov, pairs); });
}

String TRegularExpression::Replace(StringView input, const MatchEvaluator& evaluator, int count) {
  // The evaluator's matches own the subject, and the engine reads that copy, not scratch_,
  // which a search inside the evaluator could overwrite.
  auto subject = Prepare(input);
  // Each match given to the evaluator shares ownership of the expression and the subject, so the
  // evaluator may keep it or call NextMatch on it.
  auto self = shared_from_this();
  return ReplaceLoop(input, subject->Engine(), count, [&](String& out, const PCRE2_SIZE* ov, int pairs) {
    out.append(evaluator(std::make_shared<TMatch>(self, subject, ov, pairs, input.size())));
  });
}

TStringArray TRegularExpression::Split(StringView input, int count, int startat) {
  const Char* text = PrepareView(input);
  TStringArray result;
  // One piece means no split at all; the pattern has been compiled by now, so a faulty one still
  // throws.
  if (count == 1) {
    result.emplace_back(input);
    return result;
  }
  const size_t first = StartOffset(startat);
  const size_t stop = input.size();
  size_t last = 0;
  // The search begins at the start of the text even if startat is higher. Separators before that
  // position are found but ignored: splitting "a,b,c" at commas from position 3 gives "a,b" and
  // "c".
  size_t pos = 0;
  int splits = 0;
  while (pos <= stop) {
    const int pairs = Exec(text, stop, stop, pos);
    if (pairs == 0) break;
    const PCRE2_SIZE* ov = Ovector();
    if (ov[0] >= first) {
      result.emplace_back(input.substr(last, ov[0] - last));
      // The highest group that took part becomes an item of its own between the pieces: (,) on
      // "a,b" gives "a", "," and "b". Such items do not count towards the limit.
      if (pairs > 1) result.emplace_back(Span(input, ov[2 * pairs - 2], ov[2 * pairs - 1]));
      last = ov[1];
      // A count of 2 stops after one split. For zero or less the compared value is negative and
      // not reached, so there is no limit.
      if (++splits == count - 1) break;
    }
    pos = After(ov);
  }
  // Added even when empty, so "a," gives "a" and an empty item.
  result.emplace_back(input.substr(last));
  return result;
}

// ---- result objects, continued ----

std::shared_ptr<IGroup> TGroupCollection::Item(StringView name) const {
  const int n = regex_ ? regex_->GroupNumber(name) : -1;
  // A name the pattern knows still gives null when its group lies above the highest one that took
  // part.
  return n >= 0 ? Item(n) : nullptr;
}

std::shared_ptr<IGroupCollection> TMatch::Groups() const {
  if (!groups_) {
    std::vector<std::shared_ptr<IGroup>> list;
    const size_t pairs = offsets_.pairs();
    list.reserve(pairs);
    // Covers group 0 up to the highest that took part; unset groups in between get an object too,
    // so that the index stays the group number.
    for (size_t g = 0; g < pairs; ++g)
      list.push_back(std::make_shared<TGroup>(subject_, offsets_[2 * g], offsets_[2 * g + 1]));
    groups_ = std::make_shared<TGroupCollection>(regex_, std::move(list));
  }
  return groups_;
}

std::shared_ptr<IMatch> TMatch::NextMatch() const {
  // A failed match is followed by another failed one, so a loop over NextMatch can test Success()
  // alone.
  if (!Success()) return std::make_shared<TMatch>();
  const size_t next = After(offsets_.data());
  // After an empty match at the end of the range, for example at 2 with stop 2, the next start
  // would be 3, so the chain ends without a search.
  if (next > stop_) return std::make_shared<TMatch>();
  return regex_->Search(subject_, next, stop_);
}

String TMatch::Result(StringView replacement) const {
  // A failed match has no expression, hence the null code. Literal text still expands then, while
  // group references throw in Expand.
  const Replacement r(replacement, regex_ ? regex_->Code() : nullptr);
  String out;
  static const String empty;
  r.Expand(out, subject_ ? StringView(subject_->text) : StringView(empty), offsets_.data(),
           static_cast<int>(offsets_.pairs()));
  return out;
}

}  // namespace

// ---- RegEx ----

std::shared_ptr<IRegularExpression> RegEx::NewRegularExpression(StringView pattern) {
  return std::make_shared<TRegularExpression>(pattern, RegExOptions());
}
std::shared_ptr<IRegularExpression> RegEx::NewRegularExpression(StringView pattern, RegExOptions options) {
  return std::make_shared<TRegularExpression>(pattern, options);
}

// These shortcuts build a new expression, and so compile the pattern, on every call; nothing is
// kept between calls. For repeated use, hold on to the result of NewRegularExpression.
bool RegEx::IsMatch(StringView input, StringView pattern) { return IsMatch(input, pattern, RegExOptions()); }
bool RegEx::IsMatch(StringView input, StringView pattern, RegExOptions options) {
  return NewRegularExpression(pattern, options)->IsMatch(input);
}
std::shared_ptr<IMatch> RegEx::Match(StringView input, StringView pattern) {
  return Match(input, pattern, RegExOptions());
}
std::shared_ptr<IMatch> RegEx::Match(StringView input, StringView pattern, RegExOptions options) {
  // The temporary expression pointer ends here, but a successful match shares ownership of the
  // expression, so its NextMatch and Result go on working.
  return NewRegularExpression(pattern, options)->Match(input);
}
std::shared_ptr<IMatchCollection> RegEx::Matches(StringView input, StringView pattern) {
  return Matches(input, pattern, RegExOptions());
}
std::shared_ptr<IMatchCollection> RegEx::Matches(StringView input, StringView pattern, RegExOptions options) {
  return NewRegularExpression(pattern, options)->Matches(input);
}
String RegEx::Replace(StringView input, StringView pattern, StringView replacement) {
  return Replace(input, pattern, replacement, RegExOptions());
}
String RegEx::Replace(StringView input, StringView pattern, StringView replacement, RegExOptions options) {
  return NewRegularExpression(pattern, options)->Replace(input, replacement);
}
String RegEx::Replace(StringView input, StringView pattern, const MatchEvaluator& evaluator) {
  return Replace(input, pattern, evaluator, RegExOptions());
}
String RegEx::Replace(StringView input, StringView pattern, const MatchEvaluator& evaluator, RegExOptions options) {
  return NewRegularExpression(pattern, options)->Replace(input, evaluator);
}
TStringArray RegEx::Split(StringView input, StringView pattern) { return Split(input, pattern, RegExOptions()); }
TStringArray RegEx::Split(StringView input, StringView pattern, RegExOptions options) {
  // Goes through the form without a count, so its limit of 100 pieces applies here too.
  return NewRegularExpression(pattern, options)->Split(input);
}

// Puts a backslash before the characters that have a meaning in patterns. "*.cs" becomes "\*\.cs",
// or "(.*)\.cs" with wildcards, where each wildcard also captures what it matched. No anchors are
// added, so the pattern can match inside a longer text.
String RegEx::Escape(StringView str, bool useWildCards) {
  String out;
  out.reserve(str.size() + str.size() / 4);
  for (size_t i = 0; i < str.size(); ++i) {
    const Char c = str[i];
    switch (c) {
      case u'*':
      case u'?':
        if (useWildCards) {
          out.append(c == u'*' ? u"(.*)" : u"(.)");
          break;
        }
        // Without wildcards the two characters are escaped like the others.
        [[fallthrough]];
      case u'\\':
      case u'[':
      case u']':
      case u'^':
      case u'$':
      case u'.':
      case u'|':
      case u'+':
      case u'(':
      case u')':
      case u'{':
      case u'}':
        out.push_back(u'\\');
        out.push_back(c);
        break;
      case u'\r':
        // A CR and LF in sequence are written as escape sequences, and the LF is skipped because
        // it has been handled here. A lone CR or LF is copied as it is.
        if (i + 1 < str.size() && str[i + 1] == u'\n') {
          out.append(u"\\r\\n");
          ++i;
          break;
        }
        out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace ql
