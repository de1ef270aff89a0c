// The direct expansion. It accepts only texts that the full parser reads without any error and
// resolves exactly as the resolver would (the same lookup order), so both ways give the same text.
#include "core/variables/expressions/DirectExpansion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/foundation/Utils.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/Namespace.h"

#include "core/variables/expressions/RootDescriptors.h"
#include "core/variables/expressions/Scan.h"
#include "core/variables/expressions/VariableValue.h"

namespace ql {
namespace {

// The characters that end a text token of the expression lexer ('!' does not).
constexpr std::array<bool, 128> MakeStops() {
  std::array<bool, 128> s{};
  for (char c : {'\0', '\t', ' ', '\n', '\r', '"', '$', '%', '\'', '(', ')', ',', '.', '[', '\\', ']'})
    s[static_cast<unsigned char>(c)] = true;
  return s;
}
constexpr std::array<bool, 128> kStops = MakeStops();

inline bool IsDirectStop(Char c) { return c < 128 && kStops[c]; }
inline bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }

// A name or literal: one text token. False when none starts at `from` (a '!' starts a token of
// its own there).
bool TextRun(const String& text, size_t from, size_t& end) {
  const size_t n = text.size();
  if (from >= n || IsDirectStop(text[from]) || text[from] == u'!') return false;
  end = from + 1;
  while (end < n && !IsDirectStop(text[end])) ++end;
  return true;
}

void SkipBlanks(const String& text, size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

const TVariableExpanderFunc kNoExpander;

// The first position from `i` on holding '$', '%' or U+0000, else `n`. Four units a word: a
// word with a zero lane in either test is then looked at unit by unit.
inline size_t NextMark(const Char* p, size_t i, size_t n) {
  constexpr uint64_t kLow = 0x0001000100010001u;
  constexpr uint64_t kHigh = 0x8000800080008000u;
  constexpr uint64_t kPercent = 0x0025002500250025u;
  for (; i + 4 <= n; i += 4) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    const uint64_t marks = (w | kLow) ^ kPercent;  // zero at '$' and '%'
    if ((((marks - kLow) & ~marks) | ((w - kLow) & ~w)) & kHigh) break;
  }
  while (i < n && (p[i] | 1) != u'%' && p[i] != 0) ++i;
  return i;
}

}  // namespace

struct TDirectExpansion::TSegment {
  // Object: a root object or a variable, read through Calls; Object ends as the member read last.
  enum class TKind : uint8_t { Escape, Variable, Object };
  size_t Start = 0;  // the reference's span [Start, End) in the text
  size_t End = 0;
  TKind Kind = TKind::Escape;
  bool Expand = true;
  bool UseDefault = false;
  StringView Literal;
  IVariablePtr Variable;
  IDescriptorPtr Object;
  std::vector<std::pair<IFunctionDescriptorPtr, std::vector<String>>> Calls;
};

// A few segments live on the stack; texts with more references spill into the heap.
class TDirectExpansion::TSegments {
 public:
  TSegment& Add(TSegment::TKind kind, size_t start) {
    TSegment& s = FCount++ < kInline ? FInline[FCount - 1] : FMore.emplace_back();
    s.Kind = kind;
    s.Start = start;
    return s;
  }
  size_t Count() const { return FCount; }
  const TSegment& operator[](size_t i) const { return i < kInline ? FInline[i] : FMore[i - kInline]; }

 private:
  static constexpr size_t kInline = 6;
  std::array<TSegment, kInline> FInline;
  std::vector<TSegment> FMore;
  size_t FCount = 0;
};

void TDirectExpansion::AddEscape(TSegments& segments, size_t start, size_t length, StringView literal) {
  TSegment& s = segments.Add(TSegment::TKind::Escape, start);
  s.End = start + length;
  s.Literal = literal;
}

// The common text: plain runs, "%%" and %name% references to variables whose value is a plain
// text, joined straight from the values. Declines (false) at anything else, having read only
// values whose reading changes nothing, and the full way then starts from the beginning. Its
// result is the one the full way gives: it takes only what that way joins without nesting.
namespace {

bool ExpandPlain(const IVariableNameSpace& nameSpace, const String& text, String& out) {
  if (!ExpansionDepthLeft()) return false;
  const Char* p = text.data();
  const size_t n = text.size();
  out.reserve(n + 64);
  size_t run = 0;  // start of the literal not yet copied
  size_t i = 0;
  for (;;) {
    i = NextMark(p, i, n);
    if (i >= n) break;
    if (p[i] != u'%') return false;  // '$' or U+0000
    out.append(p + run, i - run);
    if (i + 1 < n && p[i + 1] == u'%') {
      out.push_back(u'%');
      i += 2;
      run = i;
      continue;
    }
    size_t end = i + 1;
    while (end < n && !IsDirectStop(p[end])) ++end;
    if (end == i + 1 || end >= n || p[end] != u'%' || p[i + 1] == u'!') return false;
    IVariablePtr variable = nameSpace.ResolveVariable(StringView(p + i + 1, end - i - 1));
    if (!variable || !variable->AppendPlainValue(out)) return false;
    i = end + 1;
    run = i;
  }
  out.append(p + run, n - run);
  return out.size() <= MaxExpansionLength();
}

}  // namespace

// The plain path declines every text, which the full engine then expands.
bool TDirectExpansion::TryExpandPlain(const IVariableNameSpace& nameSpace, const String& text, String& out) {
  if (!FastPathsOn()) return false;
  return ExpandPlain(nameSpace, text, out);
}

bool TDirectExpansion::TryExpand(const String& text, String& out) {
  out.clear();
  return TryExpandAppend(text, out);
}

bool TDirectExpansion::TryExpandAppend(const String& text, String& out) {
  if (!FastPathsOn()) return false;
  TSegments segments;
  if (!Scan(text, segments)) return false;
  const size_t count = segments.Count();
  // Several pieces (references and the text around them) are joined, and counted against the
  // bound as they come, as the engine counts them.
  const bool joins = count > 1 || (count == 1 && (segments[0].Start > 0 || segments[0].End < text.size()));
  TJoinedLevel level(joins);
  out.reserve(out.size() + text.size() + 16);
  size_t gap = 0;
  for (size_t i = 0; i < count; ++i) {
    const TSegment& segment = segments[i];
    out.append(text, gap, segment.Start - gap);
    if (!joins) {
      AppendValue(segment, out);
    } else {
      TJoinedLevel::Count(segment.Start - gap);
      const size_t counted = TJoinedLevel::Counted();
      const size_t at = out.size();
      AppendValue(segment, out);
      if (TJoinedLevel::Counted() == counted) TJoinedLevel::Count(out.size() - at);
    }
    gap = segment.End;
  }
  out.append(text, gap, String::npos);
  if (joins) TJoinedLevel::Count(text.size() - gap);
  return true;
}

bool TDirectExpansion::Scan(const String& text, TSegments& segments) {
  const size_t n = text.size();
  const bool percent = FSettings.Percent;
  const bool dollar = FSettings.Dollar;
  size_t i = 0;
  while (i < n) {
    // Plain runs first: only '$', '%' and U+0000 need a look.
    while (i < n && (text[i] | 1) != u'%' && text[i] != 0) ++i;
    if (i >= n) break;
    const Char c = text[i];
    if (c == 0) return false;  // the lexer ends the text there
    if (c == u'%' && percent) {
      if (i + 1 < n && text[i + 1] == u'%') {
        AddEscape(segments, i, 2, u"%");
        i += 2;
        continue;
      }
      size_t end;
      if (!ScanReference(text, i + 1, u'%', i, segments, end)) return false;
      i = end;
      continue;
    }
    if (c == u'$' && dollar) {
      if (i + 1 < n && text[i + 1] == u'$') {
        if (i + 2 < n && text[i + 2] == u'(') {
          AddEscape(segments, i, 3, u"$(");
          i += 3;
        } else {
          i += 2;  // "$$" without "(" stays as it is
        }
        continue;
      }
      if (i + 1 < n && text[i + 1] == u'(') {
        size_t end;
        if (!ScanReference(text, i + 2, u')', i, segments, end)) return false;
        i = end;
        continue;
      }
    }
    ++i;
  }
  return true;
}

bool TDirectExpansion::Accepts(const IVariablePtr& variable) const {
  // Macros compute their value when read; typed values kept in the environment and formatted
  // strings can fail while the parser resolves them: the full engine keeps their order.
  if (variable->GetIsMacro()) return false;
  const TVariableType type = variable->GetVariableType();
  if (type == btString) return variable->GetFormatString().empty();
  return !variable->GetMakeEnv() && variable->GetVariableScope() != vtEnvironment;
}

bool TDirectExpansion::ScanReference(const String& text, size_t at, Char closing, size_t start, TSegments& segments,
                                     size_t& end) {
  IVariableNameSpace* ns = FSettings.NameSpace;
  if (!ns) return false;
  const size_t n = text.size();
  bool raw = false;
  if (at < n && text[at] == u'!') {
    raw = true;
    ++at;
  }
  size_t nameEnd;
  if (!TextRun(text, at, nameEnd) || nameEnd >= n) return false;
  const StringView name(text.data() + at, nameEnd - at);

  if (text[nameEnd] == closing) {
    IVariablePtr variable = ns->ResolveVariable(name);
    if (!variable) {  // then a root object of that name
      IDescriptorPtr object;
      if (RootMember(name, object) != TRootLookupResult::Found) return false;
      TSegment& s = segments.Add(TSegment::TKind::Object, start);
      s.End = end = nameEnd + 1;
      s.Object = std::move(object);
      return true;
    }
    if (!Accepts(variable)) return false;
    TSegment& s = segments.Add(TSegment::TKind::Variable, start);
    s.End = end = nameEnd + 1;
    s.Expand = !raw;
    s.Variable = std::move(variable);
    return true;
  }
  if (text[nameEnd] != u'.') return false;

  // A dotted name is a namespace first, then a root member, then a variable with members.
  if (IVariableNameSpacePtr named = ns->ResolveNamespace(name)) {
    size_t variableEnd;
    if (!TextRun(text, nameEnd + 1, variableEnd) || variableEnd >= n || text[variableEnd] != closing) return false;
    IVariablePtr variable = named->ResolveVariable(StringView(text.data() + nameEnd + 1, variableEnd - nameEnd - 1));
    if (!variable || !Accepts(variable)) return false;
    TSegment& s = segments.Add(TSegment::TKind::Variable, start);
    s.End = end = variableEnd + 1;
    s.UseDefault = variable->GetVariableScope() == vtEnvironment;
    s.Variable = std::move(variable);
    return true;
  }
  IDescriptorPtr object;
  switch (RootMember(name, object)) {
    case TRootLookupResult::Unknown: return false;
    case TRootLookupResult::Found: {
      TSegment& s = segments.Add(TSegment::TKind::Object, start);
      s.Object = std::move(object);
      size_t at2 = nameEnd;
      if (!ScanMemberChain(text, at2, closing, true, s)) return false;
      s.End = end = at2;
      return true;
    }
    case TRootLookupResult::Absent: break;
  }
  IVariablePtr variable = ns->ResolveVariable(name);
  if (!variable || !Accepts(variable)) return false;
  TSegment& s = segments.Add(TSegment::TKind::Object, start);
  size_t at2 = nameEnd;
  if (!ScanMembers(text, at2, closing, variable, s)) return false;
  s.End = end = at2;
  return true;
}

bool TDirectExpansion::ScanMembers(const String& text, size_t& at, Char closing, const IVariablePtr& variable,
                                   TSegment& segment) {
  segment.Object = std::make_shared<TVariableDescriptor>(variable, Guard(), FSettings.MaskPasswords);
  return ScanMemberChain(text, at, closing, false, segment);
}

// Plain arguments only: one text token each, blanks around them, commas between.
bool TDirectExpansion::ScanArguments(const String& text, size_t& at, std::vector<String>& arguments) {
  const size_t n = text.size();
  size_t p = at + 1;  // past the '('
  SkipBlanks(text, p);
  if (p < n && text[p] == u')') {
    at = p + 1;
    return true;
  }
  for (;;) {
    size_t literalEnd;
    if (!TextRun(text, p, literalEnd)) return false;
    arguments.emplace_back(text.data() + p, literalEnd - p);
    p = literalEnd;
    SkipBlanks(text, p);
    if (p >= n) return false;
    if (text[p] == u')') break;
    if (text[p] != u',') return false;
    ++p;
    SkipBlanks(text, p);
  }
  at = p + 1;
  return true;
}

// The members after `segment.Object`, each found on the one read before it. A variable's members
// must all be functions. A root object's may also be properties; a member without parentheses is
// first looked up among the root's members there (a name found there is an error the engine
// reports), and one with parentheses must be a function.
bool TDirectExpansion::ScanMemberChain(const String& text, size_t& at, Char closing, bool ofRootObject,
                                       TSegment& segment) {
  const size_t n = text.size();
  for (;;) {  // `at` stands on a '.'
    size_t memberEnd;
    if (!TextRun(text, at + 1, memberEnd) || memberEnd >= n) return false;
    const StringView name(text.data() + at + 1, memberEnd - at - 1);
    const bool call = text[memberEnd] == u'(';
    IDescriptorPtr member;
    if (ofRootObject && !call && RootMember(name, member) != TRootLookupResult::Absent) return false;
    if (!segment.Object->TryGetMember(name, member)) return false;
    auto function = std::dynamic_pointer_cast<IFunctionDescriptor>(member);
    if (!function && (call || !ofRootObject)) return false;
    at = memberEnd;
    if (function) {
      auto& entry = segment.Calls.emplace_back(std::move(function), std::vector<String>());
      if (call && !ScanArguments(text, at, entry.second)) return false;
    }
    segment.Object = std::move(member);
    if (at >= n) return false;
    if (text[at] == closing) {
      ++at;
      return true;
    }
    if (text[at] != u'.' || at + 1 >= n || text[at + 1] == closing) return false;
  }
}

TRootLookupResult TDirectExpansion::RootMember(StringView name, IDescriptorPtr& member) {
  return FRootLookup ? FRootLookup(name, member) : TRootLookupResult::Absent;
}

void TDirectExpansion::AppendValue(const TSegment& segment, String& out) {
  switch (segment.Kind) {
    case TSegment::TKind::Escape: out += segment.Literal; return;
    case TSegment::TKind::Object:
      for (const auto& call : segment.Calls) call.first->SetParameters(call.second);
      out += segment.Object->ToString();
      return;
    case TSegment::TKind::Variable: break;
  }
  const IVariablePtr& variable = segment.Variable;
  // Values of accepted variables are read without the guard; it is made for nested expansions.
  const IVariableAntiRecursionPtr& guard = *FSettings.Guard;
  const bool defaults = segment.UseDefault || FSettings.Defaults;
  const TVariableType kind = ExpressionKindOf(variable);
  switch (kind) {
    case btString: break;
    case btPassword:
      // A secret is never expanded: masked, or its stored text as it stands.
      if (FSettings.MaskPasswords)
        out += u"*****";
      else
        out += defaults ? variable->GetDefaultValue() : variable->GetAsString(kNoExpander, guard, true);
      return;
    default: out += ScalarValueOf(variable, kind, kNoExpander, guard)->ToString(); return;
  }
  String value = defaults ? variable->GetDefaultValue() : variable->GetAsString(kNoExpander, guard, true);
  if (!segment.Expand || variable->GetIsLiteral()) {
    out += value;
    return;
  }
  // A value without references needs no guard entry: nothing can recur inside it.
  if (!MayHoldReference(value)) {
    CheckExpansionDepth(variable);
    out += value;
    return;
  }
  TNestedVariableExpansion nested(variable, Guard());
  AppendExpandedValue(value, out);
  nested.Finish();
}

void TDirectExpansion::AppendExpandedValue(const String& text, String& out) {
  if (!TryExpandAppend(text, out)) out += FFallback(text);
}

const IVariableAntiRecursionPtr& TDirectExpansion::Guard() {
  if (!*FSettings.Guard) *FSettings.Guard = std::make_shared<TVariableAntiRecursion>();
  return *FSettings.Guard;
}

}  // namespace ql
