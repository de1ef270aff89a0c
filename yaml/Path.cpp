// The path compiler and the walker with its filters.
#include "yaml/Path.h"

#include <cmath>
#include <unordered_set>

#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {

// Compiles a textual path into a flat vector of operators and walks a YAML tree with it, gathering
// the nodes that match. TCompiler is a recursive-descent parser that runs in the constructor and
// links the operators by index. A query builds a fresh TWalk over them: Visit applies one operator
// to a node and passes results to Continue, which moves to the next operator or records a match.
// Filters become expression trees at compile time, and Evaluate judges a candidate child with
// them, running a nested processor for member paths. Nodes of the wrong kind give no match rather
// than an error.
const Char* const RS_YAML_PATH_INVALID_ROOT = u"A YAML path must start with a root ($) operator.";
const Char* const RS_YAML_PATH_DUPLICATE_ROOT = u"Multiple root operators ($) in YAML path.";
const Char* const RS_YAML_PATH_INVALID_OPERATOR = u"Operator in YAML path must start with dot (.) or bracket ([).";
const Char* const RS_YAML_PATH_MISSING_MEMBER_NAME = u"Child operator in YAML path is missing a member name.";
const Char* const RS_YAML_PATH_QUOTE_EXPECTED = u"Missing end quote in YAML path.";
const Char* const RS_YAML_PATH_QUOTE_MISMATCH = u"Quote mismatch in YAML path.";
const Char* const RS_YAML_PATH_MISSING_CLOSE_BRACKET = u"Missing close bracket (]) in YAML path.";
const Char* const RS_YAML_PATH_TOO_MANY_SLICE_ARGUMENTS = u"Too many slice arguments in YAML path.";
const Char* const RS_YAML_PATH_INVALID_SLICE_END = u"Invalid slice end value in YAML path.";
const Char* const RS_YAML_PATH_INVALID_SLICE_STEP = u"Invalid slice step value in YAML path.";
const Char* const RS_YAML_PATH_INVALID_BRACKET_OPERATOR = u"Invalid text between brackets in YAML path.";
const Char* const RS_YAML_PATH_INVALID_INDEX = u"Invalid index in YAML path.";
const Char* const RS_YAML_PATH_NEGATIVE_ARRAY_INDEX = u"Negative array index in YAML path not allowed.";
const Char* const RS_YAML_PATH_INVALID_RECURSIVE_DESCENT =
    u"Recursive descent operator (..) in YAML path must be followed by another operator.";
const Char* const RS_YAML_PATH_INVALID_FILTER_EXPRESSION = u"Invalid filter expression in YAML path.";
const Char* const RS_YAML_PATH_INVALID_FILTER_OPERATOR = u"Invalid filter operator in YAML path.";
const Char* const RS_YAML_PATH_MISSING_FILTER_PARENTHESIS = u"Missing closing parenthesis in filter expression.";
const Char* const RS_YAML_PATH_INVALID_OPERAND = u"Invalid operand in filter expression.";
// Not a syntax error: the walk's bound on nodes searched again through aliases.
const Char* const RS_YAML_PATH_TOO_MANY_REPEATED =
    u"Too many aliased nodes to search in YAML path query (more than 1000000 repeated).";

// Being noreturn lets functions such as Operand end in a call to it without a return value.
[[noreturn]] void Fail(const Char* message) { throw EYAMLPathError(message); }

}  // namespace

// The filter's parts are fields of a processor type, so they are not file-local: a batch build
// would warn that the processor's type uses an anonymous namespace.
namespace path_detail {

enum TFilterLogical { flAnd, flOr, flNot };
enum TFilterOperator {
  foEquals,
  foNotEquals,
  foGreater,
  foGreaterEq,
  foLess,
  foLessEq,
  foRegexMatch,
  foIn,
  foNotIn,
  foContains,
  foSize,
  foEmpty,
  foNone  // a truthiness test
};
enum TFilterOperandType { fotCurrentItem, fotRootItem, fotLiteral, fotPath };

// Which fields count depends on OperandType: Path for fotPath, the value fields for fotLiteral.
// Resolve tells literals apart by testing StringValue first, then IsNumericLiteral, and takes what
// remains as a boolean.
struct TFilterOperand {
  TFilterOperandType OperandType = fotCurrentItem;
  String StringValue;
  double NumericValue = 0;
  bool BoolValue = false;
  String Path;
  bool IsNumericLiteral = false;
  bool IsFractional = false;
};

}  // namespace path_detail

using namespace path_detail;

// A node of the filter tree in one of two shapes, chosen by IsComparison. A comparison uses Left,
// Right and Operator; a logical node uses LogicalOp and the child expressions it owns.
struct TYAMLPathProcessor::TFilterExpression {
  bool IsComparison = true;
  // Comparison
  TFilterOperand Left, Right;
  TFilterOperator Operator = foNone;
  // Logical
  TFilterLogical LogicalOp = flAnd;
  // RightExpr is null under flNot, so Evaluate must not dereference it there.
  std::unique_ptr<TFilterExpression> LeftExpr, RightExpr;
};

// ---- compiling

class TYAMLPathProcessor::TCompiler {
 public:
  // Holds a view of the text and a reference to the processor's vector, so it must not outlive
  // either. Names and paths are copied into Strings, which lets the operators survive the text.
  TCompiler(StringView text, std::vector<TOperator>& ops) : FText(text), FOps(ops) {}

  void Run() {
    SkipWhite();
    if (Cur() != u'$') Fail(RS_YAML_PATH_INVALID_ROOT);
    ++FPos;
    // Whitespace before an operator is skipped, but whitespace at the very end is not accepted:
    // the loop is entered for it, Cur() then gives 0 and the operator check fails.
    while (!AtEnd()) {
      SkipWhite();
      const Char c = Cur();
      if (c == u'$') Fail(RS_YAML_PATH_DUPLICATE_ROOT);
      if (c == u'.') {
        ++FPos;
        Dot();
      } else if (c == u'[') {
        ++FPos;
        Bracket();
      } else {
        Fail(RS_YAML_PATH_INVALID_OPERATOR);
      }
    }
    // Links by index rather than by pointer, as the vector may reallocate while operators are
    // added. The last operator keeps Next at -1, which is how Continue knows that a node is a
    // match.
    for (size_t i = 0; i + 1 < FOps.size(); ++i) FOps[i].Next = static_cast<int>(i + 1);
  }

 private:
  bool AtEnd() const { return FPos >= FText.size(); }
  // Gives 0 past the end, which equals none of the punctuation the parser looks for, so truncated
  // text falls into the ordinary error branches without separate end checks.
  Char Cur() const { return AtEnd() ? 0 : FText[FPos]; }
  Char At(size_t offset) const { return FPos + offset < FText.size() ? FText[FPos + offset] : 0; }
  void SkipWhite() {
    while (!AtEnd() && FText[FPos] <= 32) ++FPos;
  }
  // FPos must not be beyond the end here, since substr throws for such a position. The parser
  // keeps to this by advancing past characters it has already seen.
  bool Starts(const Char* s) const { return FText.substr(FPos).starts_with(s); }
  // The reference is valid until the next operator is added, so callers fill in the operator at
  // once.
  TOperator& Add(TOperatorType type) {
    FOps.emplace_back();
    FOps.back().OperatorType = type;
    return FOps.back();
  }

  // Runs with the first dot already consumed.
  void Dot() {
    if (Cur() == u'*') {
      ++FPos;
      Add(Wildcard);
    } else if (Cur() == u'.') {
      // FPos still stands on the second dot, so this asks whether something follows it. The dot is
      // left unread on purpose: Run takes it as the start of the next operator, so "..name"
      // becomes RecursiveDescent followed by ChildName "name".
      if (FPos + 1 >= FText.size()) Fail(RS_YAML_PATH_INVALID_RECURSIVE_DESCENT);
      Add(RecursiveDescent);
    } else {
      if (AtEnd()) Fail(RS_YAML_PATH_MISSING_MEMBER_NAME);
      // The first character is taken unseen, which the end check above makes possible. Spaces
      // belong to the name: "$.a .b" looks up "a " and then "b". Stopping at $ hands it to Run,
      // which reports the duplicate root.
      const size_t start = FPos++;
      while (!AtEnd() && Cur() != u'.' && Cur() != u'[' && Cur() != u'$') ++FPos;
      Add(ChildName).Name = String(FText.substr(start, FPos - start));
    }
  }

  void ExpectClose() {
    SkipWhite();
    if (Cur() != u']') Fail(RS_YAML_PATH_MISSING_CLOSE_BRACKET);
    ++FPos;
  }

  // Returns false with FPos back at the first non-blank character when there are no digits, so
  // callers can test for other syntax there; a lone "-" is also given back. Digits that do not
  // convert to an int32_t raise an error instead. On success trailing blanks are skipped, so
  // callers can compare Cur() directly.
  bool ReadInt(int32_t& value) {
    SkipWhite();
    const size_t start = FPos;
    if (Cur() == u'-') ++FPos;
    const size_t digits = FPos;
    while (Cur() >= u'0' && Cur() <= u'9') ++FPos;
    if (FPos == digits) {
      FPos = start;
      return false;
    }
    if (!TryStrToInt(FText.substr(start, FPos - start), value)) Fail(RS_YAML_PATH_INVALID_INDEX);
    SkipWhite();
    return true;
  }

  // Runs with the opening bracket consumed and tells the forms apart by the first character:
  // filter, quoted name, wildcard, then the numeric forms. Operators are added after the closing
  // bracket has been checked.
  void Bracket() {
    SkipWhite();
    const Char c = Cur();
    if (c == u'?') {
      ++FPos;
      SkipWhite();
      if (Cur() != u'(') Fail(RS_YAML_PATH_INVALID_FILTER_EXPRESSION);
      ++FPos;
      // Parsed before Add so that the operator enters the vector with its expression complete. The
      // inner parenthesis and the bracket are closed separately, giving each its own error
      // message.
      auto expr = OrExpr();
      SkipWhite();
      if (Cur() != u')') Fail(RS_YAML_PATH_MISSING_FILTER_PARENTHESIS);
      ++FPos;
      ExpectClose();
      Add(Filter).FilterExpression = std::move(expr);
      return;
    }
    if (c == u'\'' || c == u'"') {
      ++FPos;
      // A quoted star is the wildcard as well, so ['*'] acts like [*] and does not look up a key
      // named "*".
      if (Cur() == u'*') {
        ++FPos;
        if (Cur() != u'\'' && Cur() != u'"') Fail(RS_YAML_PATH_QUOTE_EXPECTED);
        if (Cur() != c) Fail(RS_YAML_PATH_QUOTE_MISMATCH);
        ++FPos;
        ExpectClose();
        Add(Wildcard);
        return;
      }
      // The scan ends at a quote of either kind, and a closing quote unlike the opening one is a
      // mismatch. A quoted name therefore cannot contain quotes.
      const size_t start = FPos;
      while (!AtEnd() && Cur() != u'\'' && Cur() != u'"') ++FPos;
      if (AtEnd()) Fail(RS_YAML_PATH_QUOTE_EXPECTED);
      if (FPos == start) Fail(RS_YAML_PATH_MISSING_MEMBER_NAME);
      if (Cur() != c) Fail(RS_YAML_PATH_QUOTE_MISMATCH);
      String name(FText.substr(start, FPos - start));
      ++FPos;
      ExpectClose();
      Add(ChildName).Name = std::move(name);
      return;
    }
    if (c == u'*') {
      ++FPos;
      ExpectClose();
      Add(Wildcard);
      return;
    }
    int32_t first = 0;
    const bool hasFirst = ReadInt(first);
    if (hasFirst && Cur() == u']') {
      // ChildIndex and IndexList reject negatives here, which is why Visit compares an index with
      // the upper bound alone. A slice start may be negative.
      if (first < 0) Fail(RS_YAML_PATH_NEGATIVE_ARRAY_INDEX);
      ++FPos;
      Add(ChildIndex).Index = first;
      return;
    }
    if (hasFirst && Cur() == u',') {
      std::vector<int32_t> list{first};
      if (first < 0) Fail(RS_YAML_PATH_NEGATIVE_ARRAY_INDEX);
      // Duplicates and order are kept: [0,0,3] yields element 0 twice and then element 3.
      while (Cur() == u',') {
        ++FPos;
        int32_t v;
        if (!ReadInt(v)) Fail(RS_YAML_PATH_INVALID_INDEX);
        if (v < 0) Fail(RS_YAML_PATH_NEGATIVE_ARRAY_INDEX);
        list.push_back(v);
      }
      if (Cur() != u']') Fail(RS_YAML_PATH_INVALID_INDEX);
      ++FPos;
      Add(IndexList).Indices = std::move(list);
      return;
    }
    if (Cur() != u':') Fail(RS_YAML_PATH_INVALID_BRACKET_OPERATOR);
    ++FPos;
    // An omitted part keeps its default: start 0, stop -1 meaning no stop, step 1. For "[::2]"
    // both ReadInt calls before the second colon find no digits, leaving start 0, stop -1 and then
    // step 2.
    TOperator slice;
    slice.OperatorType = Slice;
    slice.Index = hasFirst ? first : 0;
    int32_t v;
    if (ReadInt(v))
      slice.Stop = v;
    else if (Cur() != u':' && Cur() != u']')
      Fail(RS_YAML_PATH_INVALID_SLICE_END);
    if (Cur() == u':') {
      ++FPos;
      if (ReadInt(v))
        slice.Step = v;
      else if (Cur() != u']' && Cur() != u':')
        Fail(RS_YAML_PATH_INVALID_SLICE_STEP);
      // A third colon gets its own message, so it must be tested before the general check for the
      // closing bracket.
      if (Cur() == u':') Fail(RS_YAML_PATH_TOO_MANY_SLICE_ARGUMENTS);
    }
    if (Cur() != u']') Fail(RS_YAML_PATH_MISSING_CLOSE_BRACKET);
    ++FPos;
    FOps.push_back(std::move(slice));
  }

  using PExpr = std::unique_ptr<TFilterExpression>;
  // Takes ownership of both sides; flNot passes nullptr as the right one.
  static PExpr Logical(TFilterLogical op, PExpr left, PExpr right) {
    auto e = std::make_unique<TFilterExpression>();
    e->IsComparison = false;
    e->LogicalOp = op;
    e->LeftExpr = std::move(left);
    e->RightExpr = std::move(right);
    return e;
  }

  // Lowest precedence: its operands are whole && chains, so "a || b && c" groups as a || (b && c).
  // Recursing on the right makes "a || b || c" into a || (b || c), which still evaluates from left
  // to right.
  PExpr OrExpr() {
    PExpr left = AndExpr();
    SkipWhite();
    if (!Starts(u"||")) return left;
    FPos += 2;
    SkipWhite();
    return Logical(flOr, std::move(left), OrExpr());
  }

  PExpr AndExpr() {
    PExpr left = NotExpr();
    SkipWhite();
    if (!Starts(u"&&")) return left;
    FPos += 2;
    SkipWhite();
    return Logical(flAnd, std::move(left), AndExpr());
  }

  // The operand of "!" runs through Primary into a whole comparison, so "!@.n > 1" means !(@.n >
  // 1). Repeated "!" nests.
  PExpr NotExpr() {
    SkipWhite();
    if (Cur() == u'!') {
      ++FPos;
      return Logical(flNot, NotExpr(), nullptr);
    }
    return Primary();
  }

  PExpr Primary() {
    SkipWhite();
    if (Cur() == u'(') {
      ++FPos;
      PExpr inner = OrExpr();
      SkipWhite();
      if (Cur() != u')') Fail(RS_YAML_PATH_MISSING_FILTER_PARENTHESIS);
      ++FPos;
      return inner;
    }
    return Comparison();
  }

  // Marks where a comparison may stop, and so tells a bare operand from one followed by an
  // operator.
  bool AtExprEnd() const { return AtEnd() || Cur() == u')' || Starts(u"&&") || Starts(u"||"); }

  String Word() {
    const size_t start = FPos;
    while (!AtEnd() && Cur() != u' ' && Cur() != u'\t' && Cur() != u')' && Cur() != u']') ++FPos;
    return String(FText.substr(start, FPos - start));
  }

  // Reads an operand, an optional operator and a second operand. With no operator, Operator stays
  // foNone and Evaluate tests the left side for truth.
  PExpr Comparison() {
    auto e = std::make_unique<TFilterExpression>();
    e->Left = Operand();
    SkipWhite();
    if (AtExprEnd()) return e;  // truthiness
    // Order matters: ">=" and "<=" must come before ">" and "<", or "@.n >= 2" would match ">" and
    // leave "=" to be read as an operand.
    static const struct {
      const Char* Text;
      TFilterOperator Op;
    } kSymbols[] = {{u"==", foEquals}, {u"!=", foNotEquals}, {u">=", foGreaterEq}, {u"<=", foLessEq},
                    {u">", foGreater}, {u"<", foLess},       {u"=~", foRegexMatch}};
    bool found = false;
    for (const auto& s : kSymbols)
      if (Starts(s.Text)) {
        e->Operator = s.Op;
        FPos += StringView(s.Text).size();
        found = true;
        break;
      }
    if (!found) {
      const String w = Word();
      if (SameText(w, u"in"))
        e->Operator = foIn;
      else if (SameText(w, u"nin"))
        e->Operator = foNotIn;
      else if (SameText(w, u"contains"))
        e->Operator = foContains;
      else if (SameText(w, u"size"))
        e->Operator = foSize;
      else if (SameText(w, u"empty"))
        e->Operator = foEmpty;
      else
        Fail(RS_YAML_PATH_INVALID_FILTER_OPERATOR);
    }
    SkipWhite();
    // "empty" may stand alone: "@.x empty" is stored as "@.x empty true". An explicit false asks
    // for the opposite.
    if (e->Operator == foEmpty && (AtExprEnd() || Cur() == u']')) {
      e->Right.OperandType = fotLiteral;
      e->Right.BoolValue = true;
      return e;
    }
    e->Right = Operand();
    return e;
  }

  // Runs up to a blank, a closing parenthesis or an operator character, so indexes stay in the
  // path: "@.tags[0] == 'x'" gives ".tags[0]". The text is not checked here; Resolve compiles it
  // later.
  String MemberPath() {
    const size_t start = FPos;
    static const StringView kStops = u" )&|=!<>";
    while (!AtEnd() && kStops.find(Cur()) == StringView::npos) ++FPos;
    return String(FText.substr(start, FPos - start));
  }

  TFilterOperand Operand() {
    SkipWhite();
    if (AtEnd()) Fail(RS_YAML_PATH_INVALID_OPERAND);
    TFilterOperand o;
    const Char c = Cur();
    if (c == u'@' || c == u'$') {
      ++FPos;
      if (Cur() == u'.') {
        o.OperandType = fotPath;
        // The cursor is on the dot, so the dot is part of the stored text: "@.price" is kept as
        // ".price" and "$.max" as "$.max". The leading $ later tells Resolve which node to start
        // from.
        o.Path = (c == u'$' ? u"$" : u"") + MemberPath();
      } else {
        o.OperandType = c == u'@' ? fotCurrentItem : fotRootItem;
      }
      return o;
    }
    o.OperandType = fotLiteral;
    if (c == u'\'' || c == u'"') {
      ++FPos;
      const size_t start = FPos;
      while (!AtEnd() && Cur() != u'\'' && Cur() != u'"') ++FPos;
      if (AtEnd()) Fail(RS_YAML_PATH_QUOTE_EXPECTED);
      o.StringValue = String(FText.substr(start, FPos - start));
      ++FPos;
      return o;
    }
    if ((c >= u'0' && c <= u'9') || c == u'-') {
      const size_t start = FPos++;
      while (!AtEnd() && StringView(u"0123456789.eE+-").find(Cur()) != StringView::npos) ++FPos;
      const StringView text = FText.substr(start, FPos - start);
      o.IsNumericLiteral = true;
      if (text.find(u'.') != StringView::npos) {
        if (!YAMLTryStrToFloat(text, o.NumericValue)) Fail(RS_YAML_PATH_INVALID_OPERAND);
        // A whole value written with a dot counts as an integer: 5.0 has no fraction and resolves
        // to integer 5, while 5.5 stays a float.
        o.IsFractional = o.NumericValue != std::trunc(o.NumericValue);
      } else {
        int64_t v;
        if (!TryStrToInt64(text, v)) Fail(RS_YAML_PATH_INVALID_OPERAND);
        o.NumericValue = static_cast<double>(v);
      }
      return o;
    }
    // A word starting with t or f in either case must be true or false, so an unquoted foo is an
    // invalid operand. Such strings need quotes.
    if (c == u't' || c == u'f' || c == u'T' || c == u'F') {
      const String w = Word();
      if (SameText(w, u"true"))
        o.BoolValue = true;
      else if (!SameText(w, u"false"))
        Fail(RS_YAML_PATH_INVALID_OPERAND);
      return o;
    }
    // Other bare words are string literals: "@.x == big" compares with the text "big".
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_') {
      const size_t start = FPos;
      while (!AtEnd() && (TCharClassHelper::IsAlphaNumeric(Cur()) || Cur() == u'_')) ++FPos;
      o.StringValue = String(FText.substr(start, FPos - start));
      return o;
    }
    Fail(RS_YAML_PATH_INVALID_OPERAND);
  }

  StringView FText;
  size_t FPos = 0;
  std::vector<TOperator>& FOps;
};

// The compiler is a temporary; what it leaves behind is the filled FOperators.
TYAMLPathProcessor::TYAMLPathProcessor(StringView expression) { TCompiler(expression, FOperators).Run(); }
TYAMLPathProcessor::~TYAMLPathProcessor() = default;
TYAMLPathProcessor::TYAMLPathProcessor(TYAMLPathProcessor&&) noexcept = default;

// ---- walking

struct TYAMLPathProcessor::TWalk {
  // A reference into the processor, so a walk must not outlive it. Query initializes this
  // aggregate by position, so new fields must keep the order in step with that list.
  const std::vector<TOperator>& Ops;
  bool Single;
  PYAMLValue Root;
  std::shared_ptr<TYAMLSequence> Matches;
  // Nodes a recursive descent has searched, per operator. A node shared through aliases is
  // searched again on each path to it, up to kMaxRepeatedNodes repeated nodes, so that an alias
  // bomb fails instead of searching without end.
  std::vector<std::unordered_set<const IYAMLValue*>> Descended;
  // Counts over the whole walk, across its recursive descents, and starts at zero for each query.
  int64_t Repeated = 0;

  // In single mode the loops and recursive steps test this, so the walk unwinds soon after the
  // first match.
  bool Done() const { return Single && Matches->GetCount() > 0; }

  // Called with a node that operator op has accepted. A negative Next means the path is used up
  // and the node is a match.
  void Continue(int op, const PYAMLValue& node) {
    const int next = Ops[static_cast<size_t>(op)].Next;
    if (next < 0)
      Matches->AppendUnchecked(node);
    else
      Visit(next, node);
  }

  static const TYAMLMapping* AsMap(const PYAMLValue& n) {
    return n->IsMapping() ? dynamic_cast<const TYAMLMapping*>(n.get()) : nullptr;
  }
  static const TYAMLSequence* AsSeq(const PYAMLValue& n, bool withSets) {
    return n->IsSequence() || (withSets && n->IsSet()) ? dynamic_cast<const TYAMLSequence*>(n.get()) : nullptr;
  }

  // Applies one operator to one node. A node of the wrong kind, a missing key or an index past the
  // end leaves Matches untouched, so "$.a.b.c" on a scalar b simply finds nothing.
  void Visit(int opIndex, const PYAMLValue& node) {
    if (Done()) return;
    const TOperator& op = Ops[static_cast<size_t>(opIndex)];
    switch (op.OperatorType) {
      case ChildName:
        if (const TYAMLMapping* m = AsMap(node))
          if (const PYAMLValue* v = m->Find(op.Name)) Continue(opIndex, *v);
        break;
      case ChildIndex:
        if (const TYAMLSequence* s = AsSeq(node, false))
          if (op.Index < s->GetCount()) Continue(opIndex, s->Items()[static_cast<size_t>(op.Index)]);
        break;
      case Wildcard: ForChildren(node, [&](const PYAMLValue& child) { Continue(opIndex, child); }); break;
      case IndexList:
        if (const TYAMLSequence* s = AsSeq(node, false))
          for (int32_t i : op.Indices) {
            if (Done()) break;
            if (i < s->GetCount()) Continue(opIndex, s->Items()[static_cast<size_t>(i)]);
          }
        break;
      case Slice:
        if (const TYAMLSequence* s = AsSeq(node, false)) SliceOf(opIndex, op, *s);
        break;
      case Filter:
        // The filter judges the children, not the node itself, and accepted children go on:
        // "$[?(@.price < 10)].name" tests the items and then takes name from those that pass.
        ForChildren(node, [&](const PYAMLValue& child) {
          if (Evaluate(*op.FilterExpression, child)) Continue(opIndex, child);
        });
        break;
      case RecursiveDescent: Descend(opIndex, node); break;
    }
  }

  template <class F>
  void ForChildren(const PYAMLValue& node, F&& f) {
    // Sequence items or mapping values, in stored order; keys are not passed on, and a scalar has
    // no children to give.
    if (const TYAMLSequence* s = AsSeq(node, false)) {
      for (const PYAMLValue& item : s->Items()) {
        if (Done()) return;
        f(item);
      }
    } else if (const TYAMLMapping* m = AsMap(node)) {
      for (int32_t i = 0; i < m->GetCount(); ++i) {
        if (Done()) return;
        f(m->ValueAt(i));
      }
    }
  }

  // Works in 64 bits, so adding a large step to the position cannot overflow. With four items,
  // [-2:] has start 4 - 2 = 2 and no stop, giving items 2 and 3.
  void SliceOf(int opIndex, const TOperator& op, const TYAMLSequence& s) {
    const int64_t n = s.GetCount();
    int64_t start, stop;
    if (op.Index < 0) {
      start = n + op.Index;
      stop = op.Stop == -1 ? n : n + op.Stop;
    } else {
      start = op.Index;
      // A stop at or before the start is taken as no stop: [3:1] on four items runs from 3 to 4
      // and yields the last one.
      stop = (op.Stop == -1 || op.Stop <= start) ? n : op.Stop;
    }
    // Both bounds are clamped before the loop indexes Items(): [-9:] on four items gives -5, which
    // becomes 0. A start past the end leaves the loop with nothing to do.
    if (stop > n) stop = n;
    if (start < 0) start = 0;
    // Steps of zero or less become 1, since the loop would otherwise not advance.
    const int64_t step = op.Step <= 0 ? 1 : op.Step;
    for (int64_t i = start; i < stop && !Done(); i += step) Continue(opIndex, s.Items()[static_cast<size_t>(i)]);
  }

  // Searches the subtree in depth-first order and hands over to the next operator where a mapping
  // has the wanted key.
  void Descend(int opIndex, const PYAMLValue& node) {
    if (Done()) return;
    const TOperator& op = Ops[static_cast<size_t>(opIndex)];
    // Query leaves the vector empty, so it is sized at the first descent. One set per operator
    // keeps a node reached by two different descents from counting as repeated.
    if (Descended.size() < Ops.size()) Descended.resize(Ops.size());
    // Leaves before the count, so shared scalars do not use up the limit.
    if (!node->IsSequence() && !node->IsMapping()) return;
    // The insert fails for a node seen before, and just then is Repeated raised. Repeats are still
    // searched, because each path to a shared node gives its own match; the 1000001st one throws.
    if (!Descended[static_cast<size_t>(opIndex)].insert(node.get()).second && ++Repeated > kMaxRepeatedNodes)
      throw EYAMLPathError(RS_YAML_PATH_TOO_MANY_REPEATED);
    if (const TYAMLSequence* s = AsSeq(node, false)) {
      for (const PYAMLValue& item : s->Items()) Descend(opIndex, item);
    } else if (const TYAMLMapping* m = AsMap(node)) {
      const TOperator* next = op.Next >= 0 ? &Ops[static_cast<size_t>(op.Next)] : nullptr;
      for (int32_t i = 0; i < m->GetCount() && !Done(); ++i) {
        // Visits the mapping itself, because the ChildName operator does the lookup. The value
        // under a matching key is not descended into, so {name: {name: 5}} gives one match for
        // "..name", the inner mapping.
        if (next && next->OperatorType == ChildName && next->Name == m->GetKey(i))
          Visit(op.Next, node);
        else
          Descend(opIndex, m->ValueAt(i));
      }
    }
  }

  // ---- filters

  PYAMLValue Resolve(const TFilterOperand& o, const PYAMLValue& current) {
    switch (o.OperandType) {
      case fotCurrentItem: return current;
      case fotRootItem: return Root;
      case fotPath: {
        // The path is compiled and run here for the candidate at hand. An Exception from either
        // step is treated like a missing member and leads to null.
        try {
          const bool fromRoot = o.Path.starts_with(u"$");
          // ".price" becomes "$.price" and runs with the current item as its root; a path stored
          // with $ is used unchanged on the real root.
          const String path = fromRoot ? o.Path : (o.Path.starts_with(u".") ? u"$" + o.Path : u"$." + o.Path);
          TYAMLPathProcessor sub(path);
          PYAMLValue match;
          if (sub.QuerySingle(fromRoot ? Root : current, match)) return match;
        } catch (const Exception&) {
        }
        return TYAMLValue::CreateNull();
      }
      case fotLiteral: break;
    }
    if (!o.StringValue.empty()) return TYAMLValue::Make(nullptr, vtString, o.StringValue);
    if (!o.IsNumericLiteral) return TYAMLValue::Make(nullptr, vtBoolean, o.BoolValue ? u"True" : u"False");
    if (o.IsFractional) return TYAMLValue::Make(nullptr, vtFloat, YAMLFloatToStr(o.NumericValue));
    return TYAMLValue::Make(nullptr, vtInteger, IntToStr(static_cast<int64_t>(o.NumericValue)));
  }

  // Decides a filter with no operator. Missing members arrive as null and are false, as are zero,
  // an empty string and an empty sequence or mapping.
  static bool Truthy(const PYAMLValue& v) {
    switch (v->GetValueType()) {
      case vtNull: return false;
      case vtBoolean: return v->AsBoolean();
      case vtInteger: return v->AsInteger() != 0;
      case vtFloat: return v->AsFloat() != 0;
      case vtString: return !v->GetRawValue().empty();
      case vtSequence:
      case vtMapping: return v->GetCount() > 0;
      default: return true;
    }
  }

  static double Num(const PYAMLValue& v) { return v->IsInteger() ? static_cast<double>(v->AsInteger()) : v->AsFloat(); }

  // Like types compare by value, with floats allowed to differ by less than 1e-10, so 0.1 + 0.2
  // equals 0.3. An integer and a float compare as doubles, making -5 equal to -5.0. Other mixed
  // pairs compare by their text.
  static bool Equal(const PYAMLValue& a, const PYAMLValue& b) {
    if (a->IsNull() && b->IsNull()) return true;
    if (a->GetValueType() == b->GetValueType()) {
      switch (a->GetValueType()) {
        case vtBoolean: return a->AsBoolean() == b->AsBoolean();
        case vtInteger: return a->AsInteger() == b->AsInteger();
        case vtFloat: return std::fabs(a->AsFloat() - b->AsFloat()) < 1e-10;
        case vtString: return a->GetRawValue() == b->GetRawValue();
        default: return false;
      }
    }
    if (a->IsNumeric() && b->IsNumeric()) return std::fabs(Num(a) - Num(b)) < 1e-10;
    return a->AsString() == b->AsString();
  }

  static bool Greater(const PYAMLValue& a, const PYAMLValue& b) {
    if (a->IsNumeric() && b->IsNumeric()) {
      // Two integers are compared directly because doubles cannot tell apart neighbours beyond
      // 2^53, such as 9007199254740992 and 9007199254740993.
      if (a->IsInteger() && b->IsInteger()) return a->AsInteger() > b->AsInteger();
      return Num(a) > Num(b);
    }
    // Text order, not numeric: the string "9" is greater than the string "10".
    return a->AsString() > b->AsString();
  }

  // Walks the filter tree recursively for one candidate. && and || short-circuit, so the paths on
  // the right are not resolved when the left side settles the result.
  bool Evaluate(const TFilterExpression& e, const PYAMLValue& current) {
    if (!e.IsComparison) {
      switch (e.LogicalOp) {
        case flAnd: return Evaluate(*e.LeftExpr, current) && Evaluate(*e.RightExpr, current);
        case flOr: return Evaluate(*e.LeftExpr, current) || Evaluate(*e.RightExpr, current);
        case flNot: return !Evaluate(*e.LeftExpr, current);
      }
    }
    const PYAMLValue a = Resolve(e.Left, current);
    // Must come before Right is resolved, as the compiler leaves Right unfilled for a truth test.
    if (e.Operator == foNone) return Truthy(a);
    const PYAMLValue b = Resolve(e.Right, current);
    // Items for a sequence or mapping, otherwise the length of the text: [x, y] has size 2, and so
    // does the string "ab".
    const auto countOrLength = [](const PYAMLValue& v) -> int64_t {
      return v->IsSequence() || v->IsMapping() ? v->GetCount() : static_cast<int64_t>(v->AsString().size());
    };
    switch (e.Operator) {
      case foEquals: return Equal(a, b);
      case foNotEquals: return !Equal(a, b);
      case foGreater: return Greater(a, b);
      case foGreaterEq: return Greater(a, b) || Equal(a, b);
      // Less is Greater with the sides swapped. The two inclusive forms add Equal, and so take on
      // its tolerance.
      case foLess: return Greater(b, a);
      case foLessEq: return Greater(b, a) || Equal(a, b);
      case foContains: {
        const String needle = b->AsString();
        // An empty needle is refused explicitly, since find would report it at position 0 of
        // whatever text is searched.
        return !needle.empty() && a->AsString().find(needle) != String::npos;
      }
      case foSize: return countOrLength(a) == b->AsInteger();
      case foEmpty: {
        // A missing member resolves to null, whose text counts as empty here, so items without the
        // key pass "@.x empty".
        const bool empty = (a->IsSequence() || a->IsMapping()) ? a->GetCount() == 0 : a->AsString().empty();
        return b->AsBoolean() ? empty : !empty;
      }
      default: return false;  // =~, in, nin
    }
  }
};

PYAMLSequence TYAMLPathProcessor::Query(const PYAMLValue& root) {
  // The state of the search lives in this local walk, so the processor can be reused for the next
  // query. The result sequence is created with root as its parent.
  TWalk walk{FOperators, FSingleMatch, root, std::make_shared<TYAMLSequence>(root), {}};
  // The path "$" compiles to no operators, and the root itself is the match.
  if (FOperators.empty())
    walk.Matches->AppendUnchecked(root);
  else
    walk.Visit(0, root);
  return walk.Matches;
}

// FSingleMatch is read by Query when it builds the walk, so it has to be set before that call and
// cleared after it. With no match, the result is false and match holds a YAML null, not a null
// pointer.
bool TYAMLPathProcessor::QuerySingle(const PYAMLValue& doc, PYAMLValue& match) {
  FSingleMatch = true;
  const PYAMLSequence found = Query(doc);
  FSingleMatch = false;
  if (found->GetCount() > 0) {
    match = found->GetItem(0);
    return true;
  }
  match = TYAMLValue::CreateNull();
  return false;
}

PYAMLSequence TYAMLPathProcessor::Query(const PYAMLValue& root, const String& expression) {
  // An empty expression gives an empty result here, whereas the constructor would raise the
  // missing root error.
  if (expression.empty()) return TYAMLSequence::Create();
  return TYAMLPathProcessor(expression).Query(root);
}

bool TYAMLPathProcessor::QuerySingle(const PYAMLValue& doc, const String& expression, PYAMLValue& match) {
  // Cleared first, so the caller is not left with an old node if compiling or walking throws.
  match = nullptr;
  if (expression.empty()) {
    match = TYAMLValue::CreateNull();
    return false;
  }
  return TYAMLPathProcessor(expression).QuerySingle(doc, match);
}

}  // namespace ql::yaml
