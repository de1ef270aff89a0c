/*
 * Runs VBScript programs through the script-engine contract and checks the values that come back,
 * the errors the site receives and the lines scripts write to a log object. The fixture starts an
 * engine over a test site whose Out and Vars items are one and the same log. Table-driven tests
 * pass programs through Run and Eval, and two of them repeat their table with an interpreter
 * option on and off to compare two execution paths. Globals live as long as the engine and hooks
 * are copied when it is initialised, so tests that need fresh ones call TearDown and then SetUp.
 * Tests that change settings outside the engine put the old ones back themselves.
 */
#include "platform/activescript/vbscript/VBScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "base/Sanitizers.h"
#include "platform/activescript/Interfaces.h"
#include "platform/activescript/vbscript/Interpreter.h"
#include "platform/activescript/vbscript/Value.h"
#include "platform/com/AutoObject.h"

namespace ql {
namespace {

struct TRecordedError {
  String Source, Description;
  uint32_t Line = 0;
  int32_t Column = 0;
  HRESULT Code = 0;
};

// A site with named items and a log the scripts write to through Out.Add.
class TTestSite final : public IActiveScriptSite {
 public:
  // Filled by the tests and searched by exact spelling. An item has to be here before the engine
  // first asks for it, because the engine keeps the answer, a failed one included.
  std::map<String, std::shared_ptr<IDispatch>> Items;
  std::vector<TRecordedError> Errors;
  HRESULT GetItemInfo(const String& name, uint32_t, std::shared_ptr<IDispatch>& item) override {
    auto it = Items.find(name);
    if (it == Items.end()) return TYPE_E_ELEMENTNOTFOUND;
    item = it->second;
    return S_OK;
  }
  HRESULT OnScriptError(IActiveScriptError* error) override {
    TRecordedError r;
    TExcepInfo info;
    error->GetExceptionInfo(info);
    uint32_t context;
    error->GetSourcePosition(context, r.Line, r.Column);
    r.Source = info.Source;
    r.Description = info.Description;
    // Script errors arrive here as their plain VBScript number, 11 for a division by zero for
    // example. An interrupt has no number and arrives as SCRIPT_E_REPORTED.
    r.Code = info.scode;
    Errors.push_back(r);
    return S_OK;
  }
};

// Out.Add text, Out.Text; a property bag for global-member names (Counter, Greeting).
class TLog final : public IDispatch {
 public:
  std::vector<String> Lines;
  // Values of Counter and Greeting. Reading one that was never set creates an Empty entry and
  // gives Empty back.
  std::map<String, Variant> Vars;
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    ids.assign(names.size(), DISPID_UNKNOWN);
    // Script names ignore case, so the comparison is made on the upper-case form and Out.add finds
    // the same member as Out.Add.
    const String n = vbs::UpperName(names[0]);
    // Ids 1 and 2 are methods, 10 and 11 properties that share one branch of Invoke, and 12 a
    // member that fails when it is called.
    if (n == u"ADD")
      ids[0] = 1;
    else if (n == u"TEXT")
      ids[0] = 2;
    else if (n == u"COUNTER")
      ids[0] = 10;
    else if (n == u"GREETING")
      ids[0] = 11;
    else if (n == u"FAILS")
      ids[0] = 12;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    switch (id) {
      // A script variable may arrive as a reference, so the argument is followed to its value
      // before it becomes text. Out.Add without an argument logs an empty line.
      case 1: Lines.push_back(args.empty() ? String() : VarToStr(args[0].Deref())); return S_OK;
      case 2: {
        String all;
        // The bar follows each line, the last one too: "one" and "two" give "one|two|", and an
        // empty log gives an empty string.
        for (const String& l : Lines) all += l + u"|";
        if (result) *result = Variant(all);
        return S_OK;
      }
      case 10:
      case 11: {
        const String key = id == 10 ? u"Counter" : u"Greeting";
        // A put brings the new value as its last argument. Counter = 40 + 2 thus stores 42 under
        // "Counter", and reading Counter afterwards takes the other branch and finds it.
        if (flags & DISPATCH_PROPERTYPUT)
          Vars[key] = args.back();
        else if (result)
          *result = Vars[key];
        return S_OK;
      }
      case 12:
        // The number goes into wCode and scode is left unset, the other way round from Err.Raise.
        // The conformance case Fails expects "!9999", which shows that the engine also takes an
        // error's number from wCode.
        if (info) {
          info->wCode = 9999;
          info->Description = u"the host failed";
          info->Source = u"EHost";
        }
        return DISP_E_EXCEPTION;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }
};

// A collection enumerated through DISPID_NEWENUM.
class TCollection final : public IDispatch {
 public:
  std::vector<Variant> Items;
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    ids.assign(names.size(), DISPID_UNKNOWN);
    // No name resolves, so For Each can reach the items only through the reserved id
    // DISPID_NEWENUM, which needs no lookup.
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, uint16_t, const std::vector<Variant>&, Variant* result, TExcepInfo*, unsigned*) override {
    if (id != DISPID_NEWENUM) return DISP_E_MEMBERNOTFOUND;
    // The enumerator is a dispatch object as well, because the Variant that carries it to the
    // engine holds an IDispatch. Its own dispatch members answer nothing but failures.
    struct TEnum final : IDispatch, IEnumVARIANT {
      std::vector<Variant> Items;
      size_t Pos = 0;
      HRESULT GetIDsOfNames(const std::vector<String>&, std::vector<DISPID>&) override { return DISP_E_UNKNOWNNAME; }
      HRESULT Invoke(DISPID, uint16_t, const std::vector<Variant>&, Variant*, TExcepInfo*, unsigned*) override {
        return DISP_E_MEMBERNOTFOUND;
      }
      bool Next(Variant& item) override {
        // At the end item is left as it was and false tells the caller to stop; Pos does not move
        // past the size, so further calls also answer false.
        if (Pos >= Items.size()) return false;
        item = Items[Pos++];
        return true;
      }
      void Reset() override { Pos = 0; }
    };
    auto e = std::make_shared<TEnum>();
    // The enumerator walks its own copy of the items, so changing the collection during a loop
    // does not disturb it.
    e->Items = Items;
    *result = Variant(std::shared_ptr<IDispatch>(e));
    return S_OK;
  }
};

class VBScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Repeating this before each test is harmless, since the registration runs once per process.
    RegisterVBScriptEngine();
    // A new log for each engine. Site.Errors, in contrast, survives a second SetUp, so tests that
    // rebuild the engine have to clear it themselves or go through Outcome.
    Log = std::make_shared<TLog>();
    Site.Items[u"Out"] = Log;
    Site.Items[u"Vars"] = Log;
    Engine = CreateActiveScript(u"VBScript");
    // Initialising comes first because AddNamedItem and SetScriptState answer E_UNEXPECTED without
    // an interpreter.
    ASSERT_EQ(Engine->InitNew(), S_OK);
    Engine->SetScriptSite(&Site);
    Engine->AddNamedItem(u"Out", SCRIPTITEM_ISVISIBLE);
    // Global members let a script use Counter, Greeting and Fails without a prefix, while Out
    // needs one. Both names lead to the same log, so either shows what the other wrote.
    Engine->AddNamedItem(u"Vars", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    // In the started state a text runs as soon as it is handed in; before it, Run would only queue
    // the text and still answer S_OK.
    Engine->SetScriptState(SCRIPTSTATE_STARTED);
  }
  void TearDown() override { Engine->Close(); }

  // False means that an error was reported, and the details are then in Site.Errors. The start
  // line is 0, so reported lines are zero-based lines of the text.
  bool Run(const String& text) { return Engine->ParseScriptText(text, 0, 0, 0, nullptr) == S_OK; }
  // A failed expression gives Empty, the same as one whose value is Empty, so only Site.Errors
  // tells the two apart.
  Variant Eval(const String& text) {
    Variant v;
    Engine->ParseScriptText(text, 0, 0, SCRIPTTEXT_ISEXPRESSION, &v);
    return v;
  }
  // "Type:text" of a value, or "!number" of the error it raised.
  String Outcome(const String& program, const String& expr) {
    // Old errors are removed first, so that the first entry below belongs to this program or this
    // expression.
    Site.Errors.clear();
    // A program that fails ends here and its expression is never evaluated. If no error was
    // recorded, at(0) throws and the test fails instead of reading past the end.
    if (!program.empty() && !Run(program)) return u"!" + FromAscii(std::to_string(Site.Errors.at(0).Code));
    Variant v = Eval(expr);
    if (!Site.Errors.empty()) return u"!" + FromAscii(std::to_string(Site.Errors.at(0).Code));
    // The value goes back to the interpreter's own type because the subtype matters as much as the
    // text: 1 + 1 has to give "Integer:2" and "1" + 1 has to give "Double:2".
    vbs::Value value = vbs::Value::FromVariant(v);
    String type;
    switch (value.Type()) {
      case vbs::vtEmpty: type = u"Empty"; break;
      // Null, arrays and objects return their name alone, with no text after it. Null could not be
      // turned into text anyway: CStr(Null) is error 94 in the table. Empty can, and gives
      // "Empty:".
      case vbs::vtNull: return u"Null";
      case vbs::vtInteger: type = u"Integer"; break;
      case vbs::vtLong: type = u"Long"; break;
      case vbs::vtSingle: type = u"Single"; break;
      case vbs::vtDouble: type = u"Double"; break;
      case vbs::vtCurrency: type = u"Currency"; break;
      case vbs::vtDate: type = u"Date"; break;
      case vbs::vtString: type = u"String"; break;
      case vbs::vtBoolean: type = u"Boolean"; break;
      case vbs::vtByte: type = u"Byte"; break;
      case vbs::vtArray: return u"Array";
      case vbs::vtObject: return u"Object";
      // A subtype without a name here gives "?:" and the text, which matches no expected result
      // and so shows up as a failure.
      default: type = u"?";
    }
    return type + u":" + value.ToStr();
  }

  // Members are destroyed in reverse order, so the engine goes before the site it points to. Keep
  // Engine last.
  TTestSite Site;
  std::shared_ptr<TLog> Log;
  IActiveScriptPtr Engine;
};

// One conformance case: Outcome runs the program, evaluates the expression on the same engine and
// returns the string to compare.
struct TCase {
  // Statements to run first, or an empty string for none. What they define at global scope is what
  // the expression can see.
  const char16_t* Program;
  // Evaluated after the program. Where the program itself has to fail this is often just 0, since
  // it is never reached.
  const char16_t* Expr;
  const char16_t* Expected;
};

// Results written from the language's documented behaviour.
const TCase kConformance[] = {
    // Arithmetic, concatenation and the subtypes of results.
    {u"", u"\"1\" + 1", u"Double:2"},
    {u"", u"\"1\" & 1", u"String:11"},
    {u"", u"\"a\" + \"b\"", u"String:ab"},
    {u"", u"1 + 1", u"Integer:2"},
    {u"", u"32767 + 1", u"Long:32768"},
    {u"", u"2147483647 + 1", u"Double:2147483648"},
    {u"", u"-32768 - 1", u"Long:-32769"},
    {u"", u"200 * 200", u"Long:40000"},
    {u"", u"7 \\ 2", u"Integer:3"},
    {u"", u"-7 \\ 2", u"Integer:-3"},
    {u"", u"7.9 \\ 2", u"Long:4"},
    {u"", u"7 Mod 3", u"Integer:1"},
    {u"", u"-7 Mod 3", u"Integer:-1"},
    {u"", u"7.5 Mod 2", u"Long:0"},
    {u"", u"7 / 2", u"Double:3.5"},
    {u"", u"1 / 3", u"Double:0.333333333333333"},
    {u"", u"2 ^ 10", u"Double:1024"},
    {u"", u"2 ^ 3 ^ 2", u"Double:64"},
    {u"", u"-2 ^ 2", u"Double:-4"},
    {u"", u"2 ^ -1", u"Double:0.5"},
    {u"", u"1 + 2 * 3", u"Integer:7"},
    {u"", u"(1 + 2) * 3", u"Integer:9"},
    {u"", u"10 - 2 - 3", u"Integer:5"},
    {u"", u"1 + 2 & 3", u"String:33"},
    {u"", u"1 / 0", u"!11"},
    {u"", u"0 / 0", u"!6"},
    {u"", u"1 \\ 0", u"!11"},
    {u"", u"1 Mod 0", u"!11"},
    {u"", u"\"abc\" + 1", u"!13"},
    {u"", u"True + True", u"Integer:-2"},
    {u"", u"Empty + 1", u"Integer:1"},
    {u"", u"Empty & \"x\"", u"String:x"},
    {u"", u"1.5 + 1", u"Double:2.5"},
    {u"", u"CByte(200) + CByte(100)", u"Integer:300"},
    {u"", u"CByte(2) + CByte(3)", u"Byte:5"},
    {u"", u"CCur(1.5) * 2", u"Currency:3"},
    {u"", u"&HFF", u"Integer:255"},
    {u"", u"&HFFFF", u"Integer:-1"},
    {u"", u"&HFFFF&", u"Long:65535"},
    {u"", u"&O17", u"Integer:15"},
    {u"", u"1E3", u"Double:1000"},
    {u"", u"0.1 + 0.2", u"Double:0.3"},
    {u"", u"1E+20 * 10", u"Double:1E+21"},
    {u"", u"0.00001", u"Double:1E-05"},
    // Null propagation and Empty.
    {u"", u"Null + 1", u"Null"},
    {u"", u"Null & \"a\"", u"String:a"},
    {u"", u"Null & Null", u"Null"},
    {u"", u"Null = Null", u"Null"},
    {u"", u"Not Null", u"Null"},
    {u"", u"Null And False", u"Boolean:False"},
    {u"", u"Null And True", u"Null"},
    {u"", u"Null Or True", u"Boolean:True"},
    {u"", u"Null Or False", u"Null"},
    {u"", u"IsNull(Null)", u"Boolean:True"},
    {u"", u"IsEmpty(Empty)", u"Boolean:True"},
    {u"", u"Empty = 0", u"Boolean:True"},
    {u"", u"Empty = \"\"", u"Boolean:True"},
    {u"", u"Len(Null)", u"Null"},
    // Logic.
    {u"", u"True And False", u"Boolean:False"},
    {u"", u"True Or False", u"Boolean:True"},
    {u"", u"True Xor True", u"Boolean:False"},
    {u"", u"True Eqv False", u"Boolean:False"},
    {u"", u"False Imp False", u"Boolean:True"},
    {u"", u"True Imp False", u"Boolean:False"},
    {u"", u"Not True", u"Boolean:False"},
    {u"", u"Not 0", u"Integer:-1"},
    {u"", u"12 And 10", u"Integer:8"},
    {u"", u"12 Or 3", u"Integer:15"},
    {u"", u"5 Xor 1", u"Integer:4"},
    {u"", u"Not 1 = 2", u"Boolean:True"},
    {u"", u"CInt(True)", u"Integer:-1"},
    // Comparison.
    {u"", u"1 < 2", u"Boolean:True"},
    {u"", u"\"a\" < \"b\"", u"Boolean:True"},
    {u"", u"\"B\" < \"a\"", u"Boolean:True"},
    {u"", u"\"abc\" = \"ABC\"", u"Boolean:False"},
    {u"", u"1 = 1.0", u"Boolean:True"},
    {u"", u"2 <> 3", u"Boolean:True"},
    {u"", u"3 >= 3", u"Boolean:True"},
    {u"", u"3 =< 2", u"Boolean:False"},
    {u"x = \"10\"", u"x > 9", u"Boolean:True"},
    {u"", u"#1/2/2000# > #1/1/2000#", u"Boolean:True"},
    {u"", u"StrComp(\"a\", \"A\")", u"Integer:1"},
    {u"", u"StrComp(\"a\", \"A\", 1)", u"Integer:0"},
    {u"", u"StrComp(\"a\", \"b\")", u"Integer:-1"},
    // Conversions and banker's rounding.
    {u"", u"CInt(2.5)", u"Integer:2"},
    {u"", u"CInt(3.5)", u"Integer:4"},
    {u"", u"CInt(-2.5)", u"Integer:-2"},
    {u"", u"CLng(1.5)", u"Long:2"},
    {u"", u"CLng(\"12\")", u"Long:12"},
    {u"", u"CInt(32768)", u"!6"},
    {u"", u"CInt(\"x\")", u"!13"},
    {u"", u"CByte(256)", u"!6"},
    {u"", u"Round(2.5)", u"Double:2"},
    {u"", u"Round(3.5)", u"Double:4"},
    {u"", u"Round(1.2345, 2)", u"Double:1.23"},
    {u"", u"Round(2.675, 1)", u"Double:2.7"},
    {u"", u"CDbl(\"1.5\")", u"Double:1.5"},
    {u"", u"CDbl(\" 2e3 \")", u"Double:2000"},
    {u"", u"CStr(1.5)", u"String:1.5"},
    {u"", u"CStr(True)", u"String:True"},
    {u"", u"CStr(Null)", u"!94"},
    {u"", u"CBool(\"True\")", u"Boolean:True"},
    {u"", u"CBool(0)", u"Boolean:False"},
    {u"", u"CBool(\"x\")", u"!13"},
    {u"", u"Fix(-2.7)", u"Double:-2"},
    {u"", u"Int(-2.7)", u"Double:-3"},
    {u"", u"Int(7)", u"Integer:7"},
    {u"", u"Abs(-3)", u"Integer:3"},
    {u"", u"Abs(-2.5)", u"Double:2.5"},
    {u"", u"Sgn(-4)", u"Integer:-1"},
    {u"", u"Hex(255)", u"String:FF"},
    {u"", u"Hex(-1)", u"String:FFFF"},
    {u"", u"Hex(65536)", u"String:10000"},
    {u"", u"Oct(8)", u"String:10"},
    {u"", u"CCur(\"1.23456\")", u"Currency:1.2346"},
    {u"", u"CDate(\"2020-03-04\")", u"Date:3/4/2020"},
    {u"", u"CDate(\"1/2/2003 4:05:06 PM\")", u"Date:1/2/2003 4:05:06 PM"},
    {u"", u"CDate(36526)", u"Date:1/1/2000"},
    {u"", u"CDate(\"nonsense\")", u"!13"},
    // Strings.
    {u"", u"Len(\"abc\")", u"Long:3"},
    {u"", u"Left(\"abcdef\", 2)", u"String:ab"},
    {u"", u"Left(\"ab\", 5)", u"String:ab"},
    {u"", u"Left(\"ab\", -1)", u"!5"},
    {u"", u"Right(\"abcdef\", 2)", u"String:ef"},
    {u"", u"Mid(\"abcdef\", 2, 3)", u"String:bcd"},
    {u"", u"Mid(\"abc\", 5)", u"String:"},
    {u"", u"Mid(\"abc\", 2)", u"String:bc"},
    {u"", u"Mid(\"abc\", 0)", u"!5"},
    {u"", u"InStr(\"hello\", \"l\")", u"Long:3"},
    {u"", u"InStr(4, \"hello\", \"l\")", u"Long:4"},
    {u"", u"InStr(\"hello\", \"z\")", u"Long:0"},
    {u"", u"InStr(1, \"Hello\", \"h\", 1)", u"Long:1"},
    {u"", u"InStr(\"abc\", \"\")", u"Long:1"},
    {u"", u"InStrRev(\"hello\", \"l\")", u"Long:4"},
    {u"", u"LCase(\"AbC\")", u"String:abc"},
    {u"", u"UCase(\"AbC\")", u"String:ABC"},
    {u"", u"Trim(\"  a b  \")", u"String:a b"},
    {u"", u"LTrim(\"  a \")", u"String:a "},
    {u"", u"RTrim(\" a  \")", u"String: a"},
    {u"", u"Space(3) & \"|\"", u"String:   |"},
    {u"", u"String(3, \"xy\")", u"String:xxx"},
    {u"", u"String(2, 65)", u"String:AA"},
    {u"", u"StrReverse(\"abc\")", u"String:cba"},
    {u"", u"Replace(\"a-b-c\", \"-\", \"+\")", u"String:a+b+c"},
    {u"", u"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", u"String:a+b-c"},
    {u"", u"Replace(\"a-b-c\", \"-\", \"+\", 3)", u"String:b+c"},
    {u"", u"Replace(\"ABab\", \"a\", \"x\", 1, -1, 1)", u"String:xBxb"},
    {u"", u"UBound(Split(\"\"))", u"Long:-1"},
    {u"", u"UBound(Split(\"a,b,c\", \",\"))", u"Long:2"},
    {u"", u"Split(\"a,b,c\", \",\")(1)", u"String:b"},
    {u"", u"Split(\"a b\")(1)", u"String:b"},
    {u"", u"UBound(Split(\"a,b,c\", \",\", 2))", u"Long:1"},
    {u"", u"Join(Array(1, 2, 3), \"-\")", u"String:1-2-3"},
    {u"", u"Join(Array(\"a\", \"b\"))", u"String:a b"},
    {u"", u"Join(Filter(Array(\"ab\", \"cd\", \"ae\"), \"a\"), \",\")", u"String:ab,ae"},
    {u"", u"Join(Filter(Array(\"ab\", \"cd\"), \"a\", False), \",\")", u"String:cd"},
    {u"", u"Asc(\"A\")", u"Integer:65"},
    {u"", u"Asc(\"\")", u"!5"},
    {u"", u"AscW(\"\u20AC\")", u"Integer:8364"},
    {u"", u"Chr(65)", u"String:A"},
    {u"", u"Chr(300)", u"!5"},
    {u"", u"ChrW(8364) = ChrW(&H20AC)", u"Boolean:True"},
    {u"", u"Escape(\"a b&c\")", u"String:a%20b%26c"},
    {u"", u"Unescape(\"a%20b%u0041\")", u"String:a bA"},
    {u"", u"FormatNumber(1234.5)", u"String:1,234.50"},
    {u"", u"FormatNumber(-0.5, 1)", u"String:-0.5"},
    {u"", u"FormatNumber(0.5, 0)", u"String:0"},
    {u"", u"FormatNumber(1234.5, 2, -1, 0, 0)", u"String:1234.50"},
    {u"", u"FormatCurrency(-3)", u"String:($3.00)"},
    {u"", u"FormatPercent(0.256)", u"String:25.60%"},
    {u"", u"\"a\" & vbTab & \"b\" = \"a\" & Chr(9) & \"b\"", u"Boolean:True"},
    {u"", u"Len(vbCrLf)", u"Long:2"},
    // Dates.
    {u"", u"Year(#3/4/2021#)", u"Integer:2021"},
    {u"", u"Month(#3/4/2021#)", u"Integer:3"},
    {u"", u"Day(#3/4/2021#)", u"Integer:4"},
    {u"", u"Hour(#1:02:03 PM#)", u"Integer:13"},
    {u"", u"Minute(#1:02:03 PM#)", u"Integer:2"},
    {u"", u"Second(#1:02:03 PM#)", u"Integer:3"},
    {u"", u"Weekday(#12/16/2026#)", u"Integer:4"},
    {u"", u"WeekdayName(1)", u"String:Sunday"},
    {u"", u"WeekdayName(2, True)", u"String:Mon"},
    {u"", u"MonthName(12)", u"String:December"},
    {u"", u"MonthName(13)", u"!5"},
    {u"", u"DateAdd(\"m\", 1, #1/31/2021#)", u"Date:2/28/2021"},
    {u"", u"DateAdd(\"d\", -1, #3/1/2020#)", u"Date:2/29/2020"},
    {u"", u"DateAdd(\"yyyy\", 1, #2/29/2020#)", u"Date:2/28/2021"},
    {u"", u"DateAdd(\"h\", 25, #1/1/2020#)", u"Date:1/2/2020 1:00:00 AM"},
    {u"", u"DateAdd(\"x\", 1, #1/1/2020#)", u"!5"},
    {u"", u"DateDiff(\"d\", #1/1/2020#, #3/1/2020#)", u"Long:60"},
    {u"", u"DateDiff(\"m\", #12/31/2020#, #1/1/2021#)", u"Long:1"},
    {u"", u"DateDiff(\"yyyy\", #12/31/2020#, #1/1/2021#)", u"Long:1"},
    {u"", u"DateDiff(\"h\", #1/1/2020 1:59:00 AM#, #1/1/2020 2:00:00 AM#)", u"Long:1"},
    {u"", u"DatePart(\"q\", #8/1/2020#)", u"Integer:3"},
    {u"", u"DatePart(\"y\", #2/1/2020#)", u"Integer:32"},
    {u"", u"DateSerial(2020, 13, 1)", u"Date:1/1/2021"},
    {u"", u"DateSerial(2020, 3, 0)", u"Date:2/29/2020"},
    {u"", u"TimeSerial(13, 30, 0)", u"Date:1:30:00 PM"},
    {u"", u"DateValue(\"March 5, 2020\")", u"Date:3/5/2020"},
    {u"", u"TimeValue(\"2:03:04 PM\")", u"Date:2:03:04 PM"},
    {u"", u"IsDate(\"2020-01-01\")", u"Boolean:True"},
    {u"", u"IsDate(\"hello\")", u"Boolean:False"},
    {u"", u"FormatDateTime(#3/4/2021 5:06:07 PM#, 1)", u"String:Thursday, March 4, 2021"},
    {u"", u"FormatDateTime(#3/4/2021 5:06:07 PM#, 2)", u"String:3/4/2021"},
    {u"", u"FormatDateTime(#3/4/2021 5:06:07 PM#, 3)", u"String:5:06:07 PM"},
    {u"", u"FormatDateTime(#3/4/2021 5:06:07 PM#, 4)", u"String:17:06"},
    {u"", u"#1/2/2000# - #1/1/2000#", u"Double:1"},
    {u"", u"#1/1/2000# + 1", u"Date:1/2/2000"},
    {u"", u"TypeName(Now)", u"String:Date"},
    // Inspection.
    {u"", u"TypeName(1)", u"String:Integer"},
    {u"", u"TypeName(100000)", u"String:Long"},
    {u"", u"TypeName(1.5)", u"String:Double"},
    {u"", u"TypeName(\"\")", u"String:String"},
    {u"", u"TypeName(Empty)", u"String:Empty"},
    {u"", u"TypeName(Null)", u"String:Null"},
    {u"", u"TypeName(Nothing)", u"String:Nothing"},
    {u"", u"TypeName(Array())", u"String:Variant()"},
    {u"", u"TypeName(CCur(1))", u"String:Currency"},
    {u"", u"VarType(\"a\")", u"Integer:8"},
    {u"", u"VarType(Array(1))", u"Integer:8204"},
    {u"", u"VarType(True)", u"Integer:11"},
    {u"", u"IsArray(Array(1))", u"Boolean:True"},
    {u"", u"IsNumeric(\"12.5\")", u"Boolean:True"},
    {u"", u"IsNumeric(\"12a\")", u"Boolean:False"},
    {u"", u"IsNumeric(Empty)", u"Boolean:True"},
    {u"", u"IsObject(Nothing)", u"Boolean:True"},
    {u"", u"IsObject(1)", u"Boolean:False"},
    {u"", u"LBound(Array(1, 2))", u"Long:0"},
    {u"", u"UBound(Array(1, 2))", u"Long:1"},
    {u"", u"UBound(Array())", u"Long:-1"},
    {u"", u"UBound(1)", u"!13"},
    {u"", u"Array(1, 2)(2)", u"!9"},
    {u"", u"Array(1, 2)(1)", u"Integer:2"},
    // Math.
    {u"", u"Sqr(16)", u"Double:4"},
    {u"", u"Sqr(-1)", u"!5"},
    {u"", u"Log(1)", u"Double:0"},
    {u"", u"Log(0)", u"!5"},
    {u"", u"Exp(0)", u"Double:1"},
    {u"", u"Atn(1) * 4 > 3.14", u"Boolean:True"},
    {u"", u"Cos(0)", u"Double:1"},
    {u"", u"Rnd(-1) = Rnd(-1)", u"Boolean:True"},
    {u"", u"Rnd() < 1", u"Boolean:True"},
    // Statements.
    {u"Dim a(2)\na(0) = 1: a(2) = 3", u"a(0) + a(2)", u"Integer:4"},
    {u"Dim a(1, 2)\na(1, 2) = 7", u"a(1, 2) & UBound(a, 2)", u"String:72"},
    {u"Dim a(1)\na(2) = 1", u"0", u"!9"},
    {u"Dim a()\nReDim a(2)\na(2) = 5\nReDim Preserve a(4)", u"a(2) & \":\" & UBound(a)", u"String:5:4"},
    {u"Dim a()\nReDim a(2)\na(2) = 5\nReDim a(3)", u"IsEmpty(a(2))", u"Boolean:True"},
    {u"Dim a(3)\nReDim a(4)", u"0", u"!10"},
    {u"Dim a\na = Array(1, 2)\nErase a", u"UBound(a)", u"!9"},
    {u"Dim a, b\na = Array(1, 2)\nb = a\nb(0) = 9", u"a(0) & b(0)", u"String:19"},
    {u"s = 0\nFor i = 1 To 10 Step 3: s = s + i: Next", u"s & \",\" & i", u"String:22,13"},
    {u"s = \"\"\nFor i = 3 To 1 Step -1\ns = s & i\nNext", u"s", u"String:321"},
    {u"s = 0\nFor i = 0 To 1 Step 0.25: s = s + 1: Next", u"s", u"Integer:5"},
    {u"s = \"\"\nFor Each x In Array(\"a\", \"b\")\ns = s & x\nNext", u"s", u"String:ab"},
    {u"n = 0\nDo While n < 5\nn = n + 1\nLoop", u"n", u"Integer:5"},
    {u"n = 0\nDo\nn = n + 1\nLoop Until n >= 3", u"n", u"Integer:3"},
    {u"n = 10\nDo Until n < 5: n = n - 2: Loop", u"n", u"Integer:4"},
    {u"n = 0\nDo\nn = n + 1\nIf n = 4 Then Exit Do\nLoop", u"n", u"Integer:4"},
    {u"n = 0\nWhile n < 3\nn = n + 1\nWend", u"n", u"Integer:3"},
    {u"For i = 1 To 10\nIf i = 3 Then Exit For\nNext", u"i", u"Integer:3"},
    {u"x = 5\nIf x > 3 Then y = \"big\" Else y = \"small\"", u"y", u"String:big"},
    {u"x = 2\nIf x = 1 Then\ny = 1\nElseIf x = 2 Then\ny = 2\nElse\ny = 3\nEnd If", u"y", u"Integer:2"},
    {u"x = Null\nIf x Then y = 1 Else y = 2", u"y", u"Integer:2"},
    {u"Select Case 3\nCase 1, 2\ny = \"a\"\nCase 3, 4\ny = \"b\"\nCase Else\ny = \"c\"\nEnd Select", u"y", u"String:b"},
    {u"Select Case \"z\"\nCase \"a\"\ny = 1\nCase Else\ny = 2\nEnd Select", u"y", u"Integer:2"},
    {u"Const K = 5", u"K * 2", u"Integer:10"},
    {u"Const K2 = 5\nK2 = 6", u"0", u"!501"},
    {u"Function Twice(x)\nTwice = x * 2\nEnd Function", u"Twice(21)", u"Integer:42"},
    {u"Sub Bump(n)\nn = n + 1\nEnd Sub\nv = 1\nBump v", u"v", u"Integer:2"},
    {u"Sub Bump2(ByVal n)\nn = n + 1\nEnd Sub\nv2 = 1\nBump2 v2", u"v2", u"Integer:1"},
    {u"Sub Bump3(n)\nn = n + 1\nEnd Sub\nv3 = 1\nBump3 (v3)", u"v3", u"Integer:1"},
    {u"Sub Bump4(n)\nn = n + 1\nEnd Sub\nv4 = 1\nCall Bump4(v4)", u"v4", u"Integer:2"},
    {u"Function F()\nF = 1\nExit Function\nF = 2\nEnd Function", u"F()", u"Integer:1"},
    {u"Function Fact(n)\nIf n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function", u"Fact(10)",
     u"Long:3628800"},
    {u"Function G(a, b)\nG = a - b\nEnd Function", u"G(1)", u"!450"},
    {u"x = 1 _\n + 2", u"x", u"Integer:3"},
    {u"x = 1 ' a comment\nRem another\ny = 2", u"x + y", u"Integer:3"},
    {u"On Error Resume Next\nx = 1 / 0\ny = Err.Number", u"y", u"Long:11"},
    {u"On Error Resume Next\nErr.Raise 1234, \"src\", \"mine\"\nd = Err.Description & Err.Source & Err.Number", u"d",
     u"String:minesrc1234"},
    {u"On Error Resume Next\nx = 1 / 0\nErr.Clear", u"Err.Number", u"Long:0"},
    {u"Err.Raise 5", u"0", u"!5"},
    {u"Option Explicit\nDim declared\ndeclared = 1\nundeclared = 2", u"0", u"!500"},
    {u"Execute \"ex = 40 + 2\"", u"ex", u"Integer:42"},
    {u"ExecuteGlobal \"Function FromGlobal()\" & vbCrLf & \"FromGlobal = 7\" & vbCrLf & \"End Function\"",
     u"FromGlobal()", u"Integer:7"},
    {u"ev = 3", u"Eval(\"ev * 2\")", u"Integer:6"},
    {u"Function ExF()\nExecute \"zz = 4\"\nExF = zz\nEnd Function", u"ExF() & IsEmpty(zz)", u"String:4True"},
    {u"Function Imp1()\nt = 3\nImp1 = t * 2\nEnd Function", u"Imp1() & IsEmpty(t)", u"String:6True"},
    {u"g = 1\nSub SetG()\ng = 7\nEnd Sub\nSetG", u"g", u"Integer:7"},
    {u"", u"Eval(\"1 +\")", u"!1023"},
    {u"Function Add1(x)\nAdd1 = x + 1\nEnd Function\nSet fr = GetRef(\"Add1\")", u"fr(1)", u"Integer:2"},
    {u"", u"CreateObject(\"No.Such.Class\")", u"!429"},
    {u"", u"GetObject(\"x\")", u"!429"},
    {u"", u"MsgBox(\"hi\")", u"!70"},
    {u"x = 5", u"x.Foo", u"!424"},
    {u"Set o = Nothing", u"o.Foo", u"!91"},
    {u"", u"Set1", u"Empty:"},
    // The same operators on a procedure's variables and arguments.
    {u"Function AddIn(a, b)\nAddIn = a + b\nEnd Function", u"AddIn(1, 1) & TypeName(AddIn(1, 1))", u"String:2Integer"},
    {u"Function AddIn(a, b)\nAddIn = a + b\nEnd Function", u"AddIn(32767, 1)", u"Long:32768"},
    {u"Function AddIn(a, b)\nAddIn = a + b\nEnd Function", u"AddIn(2147483647, 1)", u"Double:2147483648"},
    {u"Function AddIn(a, b)\nAddIn = a + b\nEnd Function", u"AddIn(1.5, 2)", u"Double:3.5"},
    {u"Function MulIn(a, b)\nDim x\nx = a\nMulIn = x * b\nEnd Function", u"MulIn(65536, 65536)", u"Double:4294967296"},
    {u"Function SubIn(a)\nSubIn = a - 1\nEnd Function", u"SubIn(-32768)", u"Long:-32769"},
    {u"Function Lt(a, b)\nLt = a < b\nEnd Function", u"Lt(True, 0)", u"Boolean:True"},
    {u"Function Twice(a)\nTwice = a & a\nEnd Function", u"Twice(\"x\")", u"String:xx"},
    {u"Function Bump(ByRef n)\nn = n + 10\nBump = 1\nEnd Function\n"
     u"Function Order()\nDim x\nx = 1\nOrder = x + Bump(x)\nEnd Function",
     u"Order()", u"Integer:2"},
    {u"Function Bump(ByRef n)\nn = n + 10\nBump = 1\nEnd Function\n"
     u"Function Order()\nDim x\nx = 1\nOrder = Bump(x) + x\nEnd Function",
     u"Order()", u"Integer:12"},
    {u"Sub Inc(ByRef n)\nn = n + 1\nEnd Sub\nFunction Count()\nc = 32766\nFor i = 1 To 3\nInc c\nNext\n"
     u"Count = c\nEnd Function",
     u"Count()", u"Long:32769"},
    {u"Function Two(a, b)\nTwo = 1\nEnd Function", u"Two(1, )", u"!450"},
    {u"Class W2\nPublic V\nEnd Class\nFunction Inner()\nSet o = New W2\nSet p = New W2\nWith o\n.V = 5\n"
     u"With p\n.V = 1\nEnd With\nInner = .V + p.V\nEnd With\nEnd Function",
     u"Inner()", u"Integer:6"},
    // Classes.
    {u"Class P\nPublic Name\nPrivate FAge\nPublic Property Get Age\nAge = FAge\nEnd Property\n"
     u"Public Property Let Age(v)\nIf v < 0 Then Err.Raise 5\nFAge = v\nEnd Property\nEnd Class\n"
     u"Set pp = New P\npp.Name = \"Ann\"\npp.Age = 30",
     u"pp.Name & pp.Age", u"String:Ann30"},
    {u"Class Q\nPrivate Secret\nEnd Class\nSet qq = New Q", u"qq.Secret", u"!438"},
    {u"Class R\nPublic Default Function Greet(n)\nGreet = \"hi \" & n\nEnd Function\nEnd Class\nSet rr = New R",
     u"rr(\"bo\")", u"String:hi bo"},
    {u"Class S\nPublic Count\nSub Class_Initialize\nCount = 10\nEnd Sub\nSub Inc\nCount = Count + 1\nEnd Sub\n"
     u"End Class\nSet ss = New S\nss.Inc\nss.Inc",
     u"ss.Count", u"Integer:12"},
    {u"Class T1\nEnd Class\nSet o1 = New T1\nSet o2 = o1", u"o1 Is o2", u"Boolean:True"},
    {u"Class T3\nEnd Class\nSet o3 = New T3", u"TypeName(o3)", u"String:T3"},
    {u"Class W\nPublic V\nEnd Class\nSet ww = New W\nWith ww\n.V = 4\nEnd With", u"ww.V", u"Integer:4"},
    {u"", u"New Missing", u"!506"},
    {u"Class Arr\nPublic Items(2)\nEnd Class\nSet ar = New Arr\nar.Items(1) = \"x\"", u"ar.Items(1)", u"String:x"},
    // Host objects.
    {u"Out.Add \"one\"\nOut.Add \"two\"", u"Out.Text", u"String:one|two|"},
    {u"Counter = 40 + 2", u"Counter", u"Integer:42"},
    {u"", u"Out.NoSuchMember", u"!438"},
    {u"", u"Fails", u"!9999"},
    {u"Set c = Out", u"c.Text", u"String:"},
};

// Operand order is part of what the table pins down. With x = 1 and a Bump that adds 10 to its
// argument and returns 1, x + Bump(x) reads 1 before the call and gives 2, while Bump(x) + x reads
// 11 after it and gives 12.
TEST_F(VBScriptTest, ConformanceTable) {
  for (const TCase& c : kConformance) {
    // A fresh engine per case: names do not leak from one case into the next.
    TearDown();
    Log->Lines.clear();
    Log->Vars.clear();
    // Only a new interpreter drops the globals, procedures and classes of the case before. Several
    // cases reuse names such as Twice, a and x with other meanings, and a constant left over would
    // turn a later assignment into an error.
    SetUp();
    // An expectation and not an assertion, so one failing case does not hide those after it. The
    // program and expression are printed because the table entries have no names.
    EXPECT_EQ(ToUtf8(Outcome(c.Program, c.Expr)), ToUtf8(c.Expected)) << ToUtf8(c.Program) << " | " << ToUtf8(c.Expr);
  }
}

// Each text must be refused by the compiler before any of it runs. A missing part is reported
// where the text stops: in "y = (2" the closing bracket is missed at column 6, just past the 2. A
// wrong part is reported where it begins: in "Function A(x, x)" the second x stands at column 14.
TEST_F(VBScriptTest, SyntaxErrorsReportTheirNumberAndPosition) {
  // Line and Column count from 0, and the column is counted within its own line and not from the
  // start of the text.
  struct {
    const char16_t* Text;
    int32_t Number;
    uint32_t Line;
    int32_t Column;
  } const cases[] = {
      {u"x = \"abc", 1033, 0, 4},
      {u"x = 1\ny = (2", 1006, 1, 6},
      {u"If x Then\ny = 1", 1014, 1, 5},
      {u"For i = 1\nNext", 1013, 0, 9},
      {u"x = 1 +", 1023, 0, 7},
      {u"Dim 5", 1010, 0, 4},
      {u"x = 1 2", 1025, 0, 6},
      {u"Loop", 1038, 0, 0},
      {u"Select Case x\nCase Is > 1\nEnd Select", 1023, 1, 5},
      {u"Select Case x\nCase 1 To 2\nEnd Select", 1025, 1, 7},
      {u"Exit Do", 1039, 0, 5},
      {u"Sub A\nEnd Function", 1016, 1, 4},
      {u"Function A(x, x)\nEnd Function", 1041, 0, 14},
      {u"Class C\nx = 1\nEnd Class", 1024, 1, 0},
      {u"x = Me", 1037, 0, 4},
      {u"While x\nLoop", 1038, 1, 0},
      {u"x = #13/45/2000#", 1002, 0, 4},
      {u"Foo(1, 2)", 1044, 0, 0},
      {u"x = 1 $ 2", 1032, 0, 6},
      {u"On Error Goto Handler", 1002, 0, 14},
  };
  for (const auto& c : cases) {
    Site.Errors.clear();
    EXPECT_FALSE(Run(c.Text)) << ToUtf8(c.Text);
    // One report per text, since compiling stops at the first error. This is an assertion because
    // the next line reads the first entry.
    ASSERT_EQ(Site.Errors.size(), 1u) << ToUtf8(c.Text);
    const TRecordedError& e = Site.Errors[0];
    EXPECT_EQ(e.Code, c.Number) << ToUtf8(c.Text);
    // Compile and runtime errors reach the site through the same call; the source is the text that
    // tells them apart.
    EXPECT_EQ(ToUtf8(e.Source), "VBScript compilation error");
    // The wording is compared with the interpreter's own table, so this checks that the message
    // belongs to the number, not how it is phrased.
    EXPECT_EQ(e.Description, vbs::ErrorText(c.Number));
    EXPECT_EQ(e.Line, c.Line) << ToUtf8(c.Text);
    EXPECT_EQ(e.Column, c.Column) << ToUtf8(c.Text);
  }
}

// Covers the three places an error can end up: at the site when nothing handles it, in the
// caller's Err under Resume Next, and at the site with the line of the procedure it came from.
TEST_F(VBScriptTest, RuntimeErrorsNameTheirLineAndGoOnUnderResumeNext) {
  EXPECT_FALSE(Run(u"x = 1\ny = 2\nz = x / 0\nOut.Add \"not reached\""));
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "Division by zero");
  EXPECT_EQ(ToUtf8(Site.Errors[0].Source), "VBScript runtime error");
  EXPECT_EQ(Site.Errors[0].Line, 2u);
  EXPECT_TRUE(Log->Lines.empty());

  // An error inside a procedure is reported on the procedure's line; the statements after the
  // failing call go on under Resume Next, and the caller's Err holds the number.
  Site.Errors.clear();
  // Inner has no error handling of its own, so a(5) on an array of two elements ends Inner at once
  // and its Out.Add is skipped. The caller goes on after the call with Err.Number 9, and On Error
  // GoTo 0 then sets Err back to 0. That leaves two log lines.
  EXPECT_TRUE(
      Run(u"Sub Inner\n  Dim a(1)\n  a(5) = 1\n  Out.Add \"inner goes on\"\nEnd Sub\n"
          u"On Error Resume Next\nInner\nOut.Add \"after \" & Err.Number\nOn Error GoTo 0\n"
          u"Out.Add \"cleared \" & Err.Number"));
  // An error the script handles itself must not be reported to the site.
  EXPECT_TRUE(Site.Errors.empty());
  ASSERT_EQ(Log->Lines.size(), 2u);
  EXPECT_EQ(ToUtf8(Log->Lines[0]), "after 9");
  EXPECT_EQ(ToUtf8(Log->Lines[1]), "cleared 0");

  Site.Errors.clear();
  EXPECT_FALSE(Run(u"Sub Deep\n  Dim a(1)\n  a(5) = 1\nEnd Sub\nDeep"));
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_EQ(Site.Errors[0].Line, 2u);
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "Subscript out of range");

  Site.Errors.clear();
  EXPECT_FALSE(Run(u"Out.Bogus 1"));
  ASSERT_EQ(Site.Errors.size(), 1u);
  // For a missing member the engine adds its name to the standard text, in the spelling the script
  // used.
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "Object doesn't support this property or method: 'Bogus'");
}

// A call level of a sanitizer build takes several times the native stack of a plain one.
#if QL_ASAN || QL_TSAN
constexpr int kRecursionThatFits = 250;
#else
// Has to stay well below the depth at which the engine gives up with error 28, or the second half
// of the recursion test fails. Raise it only together with what a call level costs in native
// stack.
constexpr int kRecursionThatFits = 1000;
#endif

// Recursion without an end has to become an ordinary script error. Without a limit of its own the
// interpreter would use up the native stack and take the process down.
TEST_F(VBScriptTest, DeepRecursionEndsAsOutOfStackSpace) {
  // R followed by brackets inside R is a new call and not a read of the value returned so far, so
  // this never reaches an end.
  EXPECT_FALSE(Run(u"Function R(n)\n  R = R(n + 1)\nEnd Function\nx = R(0)"));
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_EQ(Site.Errors[0].Code, 28);
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "Out of stack space");

  // The engine stays usable, and recursion that fits runs through.
  Site.Errors.clear();
  const String depth = FromAscii(std::to_string(kRecursionThatFits));
  // Depth(n) returns n after n nested calls, so the logged number proves that all levels ran. It
  // uses the engine that has just failed, which shows that the failure left the call depth as it
  // was before.
  EXPECT_TRUE(
      Run(u"Function Depth(n)\n If n = 0 Then Depth = 0 Else Depth = 1 + Depth(n - 1)\nEnd Function\n"
          u"Out.Add Depth(" +
          depth + u")"));
  ASSERT_EQ(Log->Lines.size(), 1u);
  EXPECT_EQ(Log->Lines[0], depth);
}

// The loop has no end of its own, so if the interrupt does not arrive this test hangs instead of
// failing.
TEST_F(VBScriptTest, AnEndlessLoopStopsWhenInterrupted) {
  std::atomic<bool> started{false};
  std::thread stopper([&] {
    while (!started.load()) std::this_thread::yield();
    // The flag is set just before Run, so the pause gives the main thread time to get into the
    // loop. The test is about stopping a running script, not one that has yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TExcepInfo info;
    info.Description = u"Script execution interrupted.";
    // Called on a second thread while the first is inside the interpreter. The engine takes its
    // lock here, stores the text and asks the interpreter to stop.
    Engine->InterruptScriptThread(SCRIPTTHREADID_ALL, info);
  });
  started = true;
  // The interrupt unwinds to the outermost Run of the engine, which reports it to the site, so it
  // looks like a failed text from here.
  EXPECT_FALSE(Run(u"Do : Loop"));
  // Joined before the assertion below, which can leave the test early; destroying a thread that
  // was not joined ends the process.
  stopper.join();
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "Script execution interrupted.");
}

// The host looks a procedure up by name in the engine's code object and then calls it by id. An
// argument given as a reference comes back changed.
TEST_F(VBScriptTest, HostCallsProceduresAndGetsByRefArgumentsBack) {
  ASSERT_TRUE(
      Run(u"Sub Action(a, b)\n  b = a & \"!\"\n  a = \"changed\"\nEnd Sub\n"
          u"Function Sum(x, y)\n  Sum = x + y\nEnd Function"));
  std::shared_ptr<IDispatch> code = Engine->GetScriptDispatch();
  std::vector<DISPID> ids;
  // Written in lower case on purpose: the lookup ignores case and finds Action.
  ASSERT_EQ(code->GetIDsOfNames({u"action"}, ids), S_OK);
  // Action writes through this shared cell, so the new value can be read here after the call.
  auto held = std::make_shared<Variant>(Variant(u"start"));
  Variant result;
  TExcepInfo info;
  // b becomes "hello" & "!" before a is overwritten. The second argument is a reference, so held
  // ends as "hello!". The first is a plain value, so the assignment to a changes nothing the host
  // can see.
  ASSERT_EQ(code->Invoke(ids[0], DISPATCH_METHOD, {Variant(u"hello"), Variant::Ref(held)}, &result, &info, nullptr),
            S_OK);
  EXPECT_EQ(ToUtf8(held->AsString()), "hello!");
  // The ids are overwritten, but the code object adds Sum behind Action in its list, so both ids
  // would remain usable.
  ASSERT_EQ(code->GetIDsOfNames({u"Sum"}, ids), S_OK);
  ASSERT_EQ(code->Invoke(ids[0], DISPATCH_METHOD, {Variant(2), Variant(3)}, &result, &info, nullptr), S_OK);
  EXPECT_EQ(result.AsInteger(), 5);
  EXPECT_EQ(code->GetIDsOfNames({u"Nope"}, ids), DISP_E_UNKNOWNNAME);
}

// Objects made by a script have to work for a host that knows nothing but IDispatch: members by
// name, the default member by its reserved id, and the end of life when the last reference goes.
TEST_F(VBScriptTest, ClassInstancesAndProcedureReferencesAreDispatchObjectsForTheHost) {
  ASSERT_TRUE(
      Run(u"Class Counter2\n  Public Total\n  Public Sub Add(n)\n    Total = Total + n\n  End Sub\n"
          u"  Public Default Property Get Value\n    Value = Total\n  End Property\n"
          u"  Sub Class_Terminate\n    Out.Add \"gone\"\n  End Sub\nEnd Class\n"
          u"Function MakeOne()\n  Set MakeOne = New Counter2\n  MakeOne.Total = 1\nEnd Function\n"
          u"Function Twice(x)\n  Twice = 2 * x\nEnd Function"));
  std::shared_ptr<IDispatch> code = Engine->GetScriptDispatch();
  std::vector<DISPID> ids;
  ASSERT_EQ(code->GetIDsOfNames({u"MakeOne"}, ids), S_OK);
  Variant made;
  TExcepInfo info;
  // MakeOne fills its own return value: first the new object, then Total = 1 on it. After the call
  // no script variable holds the object, so the host has the only references.
  ASSERT_EQ(code->Invoke(ids[0], DISPATCH_METHOD, {}, &made, &info, nullptr), S_OK);
  std::shared_ptr<IDispatch> obj = made.AsDispatch();
  ASSERT_NE(obj, nullptr);
  // Total goes from 1 to 1 + 41 = 42, which is then read twice, once by name and once through the
  // default property.
  DispatchCall(*obj, u"Add", {Variant(41)});
  EXPECT_EQ(DispatchGet(*obj, u"Total").AsInteger(), 42);
  Variant value;
  ASSERT_EQ(obj->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, &info, nullptr), S_OK);
  EXPECT_EQ(value.AsInteger(), 42);
  EXPECT_EQ(obj->GetIDsOfNames({u"Missing"}, ids), DISP_E_UNKNOWNNAME);
  // obj and made both hold the object, so both have to let go before Class_Terminate runs. It
  // writes "gone" to the log at that moment, not later when the engine closes.
  obj.reset();
  made = Variant();
  ASSERT_EQ(Log->Lines.size(), 1u);
  EXPECT_EQ(ToUtf8(Log->Lines[0]), "gone");

  Variant ref;
  // A procedure reference is a value like others: it leaves the engine as the result of an
  // expression, and calling its default member calls Twice, giving 2 * 21 = 42.
  ASSERT_EQ(Engine->ParseScriptText(u"GetRef(\"Twice\")", 0, 0, SCRIPTTEXT_ISEXPRESSION, &ref), S_OK);
  Variant r;
  ASSERT_EQ(ref.AsDispatch()->Invoke(DISPID_VALUE, DISPATCH_METHOD, {Variant(21)}, &r, &info, nullptr), S_OK);
  EXPECT_EQ(r.AsInteger(), 42);
}

TEST_F(VBScriptTest, ForEachWalksAHostCollectionThroughItsEnumerator) {
  auto coll = std::make_shared<TCollection>();
  // The third item is never reached. It is there so that leaving the loop early makes a difference
  // to the log.
  coll->Items = {Variant(u"a"), Variant(u"b"), Variant(3)};
  // The object is put in place before the name is added, so the engine's first request for Coll
  // finds it.
  Site.Items[u"Coll"] = coll;
  Engine->AddNamedItem(u"Coll", SCRIPTITEM_ISVISIBLE);
  ASSERT_TRUE(Run(u"For Each item In Coll\n  Out.Add item\n  If item = \"b\" Then Exit For\nNext"));
  // "a" is logged, then "b", and Exit For leaves before 3.
  ASSERT_EQ(Log->Lines.size(), 2u);
  EXPECT_EQ(ToUtf8(Log->Lines[1]), "b");
  // The log object answers DISPID_NEWENUM with a missing-member error, so it is no collection and
  // the loop fails with error 451.
  EXPECT_FALSE(Run(u"For Each item In Out\nNext"));
  // The last entry is taken because the list may hold earlier errors; the one just raised is
  // always at its end.
  EXPECT_EQ(Site.Errors.back().Code, 451);
}

TEST_F(VBScriptTest, CreateObjectAsksTheHostsCreator) {
  Site.Errors.clear();
  // No creator is set yet, so the object factory is asked. It does not know the name, and the
  // message has to include it.
  EXPECT_FALSE(Run(u"Set d = CreateObject(\"No.Such.Class\")"));
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "ActiveX component can't create object: 'No.Such.Class'");

  auto made = std::make_shared<TLog>();
  // The creator shares ownership of the log, so made has a second owner until the creator is
  // replaced. It knows one exact name and answers null to others, which a script sees as error
  // 429.
  SetVBScriptObjectCreator(
      [made](const String& cls) -> std::shared_ptr<IDispatch> { return cls == u"Test.Log" ? made : nullptr; });
  // The running engine still has the old creator, copied when it was initialised, so a new engine
  // is needed to see the change.
  TearDown();
  SetUp();
  EXPECT_TRUE(Run(u"Set o = CreateObject(\"Test.Log\")\no.Add \"made\""));
  // The creator is shared by the whole process, so the default is restored for the tests that
  // follow. This comes before the assertion, which could leave the test early.
  SetVBScriptObjectCreator(nullptr);
  // The script's object and made are the same one, so the line the script added can be read here.
  ASSERT_EQ(made->Lines.size(), 1u);
  EXPECT_EQ(ToUtf8(made->Lines[0]), "made");
}

TEST_F(VBScriptTest, AStringGrownInALoopEndsCleanlyAtTheLimit) {
  // The limit is lowered for the test; the default one lets 100 MB texts through.
  const size_t saved = vbs::Limits().MaxStringLength;
  // 4194304 characters. Pieces of 1000 fit 4194 times; the next one would make 4195000, so the
  // loop fails there and s keeps its 4194000 characters.
  vbs::Limits().MaxStringLength = size_t{1} << 22;
  const bool ran = Run(u"s = \"\"\npiece = String(1000, \"x\")\nFor i = 1 To 10000\n  s = s & piece\nNext");
  // s is a global and survives the failed text. Space(5000000) alone is above the limit and fails
  // as well, so the log line reads "14 4194000".
  const bool resumed = Run(u"On Error Resume Next\nt = Space(5000000)\nOut.Add Err.Number & \" \" & Len(s)");
  // Restored before the first assertion, because a failing one would leave the low limit in force
  // for the tests after it.
  vbs::Limits().MaxStringLength = saved;
  EXPECT_FALSE(ran);
  ASSERT_FALSE(Site.Errors.empty());
  EXPECT_EQ(Site.Errors[0].Code, 14);
  EXPECT_EQ(ToUtf8(Site.Errors[0].Description), "Out of string space");
  EXPECT_EQ(Site.Errors[0].Line, 3u);
  EXPECT_TRUE(resumed);
  ASSERT_EQ(Log->Lines.size(), 1u);
  EXPECT_EQ(ToUtf8(Log->Lines[0]), "14 4194000");
}

// Array elements read and written straight and through the general path give the same values and
// raise the same errors in the same order. Each body runs in a function, where its variables are
// the procedure's own, read in place; the last cases run at global scope.
TEST_F(VBScriptTest, ArrayElementsAreTheSameOnTheDirectAndTheGeneralPath) {
  struct TArrayCase {
    const char16_t* Body;  // of Function T, or a global program when Expr is set
    const char16_t* Expected;
    // Without an expression of its own a case calls T and compares its return value. This string
    // also serves as the mark for such cases below.
    const char16_t* Expr = u"T()";
  };
  // Several cases fix the order of the checks. With the index "x" on an array of two dimensions, a
  // read finds the wrong number of indexes first and gives 9, while a write converts the index
  // first and gives 13. In a(i, 1 / z) the second index is evaluated before the first is
  // converted, so the division wins with 11. Indexes are rounded to even: 2.5 reads element 2.
  const TArrayCase cases[] = {
      {u"Dim a(9)\nFor i = 0 To 9\n  a(i) = i * 2\nNext\nFor i = 0 To 9\n  s = s + a(i)\nNext\nT = s", u"Integer:90"},
      {u"Dim a(2, 3)\nFor i = 0 To 2\n  For j = 0 To 3\n    a(i, j) = i * 10 + j\n  Next\nNext\n"
       u"T = a(2, 3) + a(i - 1, j - 2)",
       u"Integer:45"},
      {u"Dim a(5)\na(2) = \"two\"\na(3) = \"three\"\nx = 2.5\ny = \"3\"\nT = a(x) & a(y)", u"String:twothree"},
      {u"Dim a(1)\na(0) = 7\ne = Empty\nT = a(e) + a(z)", u"Integer:14"},
      {u"Dim a(2)\na(0) = 1\nb = a\nb(0) = 5\ni = 0\nb(i) = b(i) + 1\nT = a(0) & b(0)", u"String:16"},
      {u"Dim a(3)\na(1) = 4\nT = a(Twice(0.5)) + a(1)", u"Integer:8"},
      {u"Dim a(3)\ni = 4\nT = a(i)", u"!9"},
      {u"Dim a(3)\ni = -1\na(i) = 1", u"!9"},
      {u"Dim a(1)\na(1) = 1\nb = True\nT = a(b)", u"!9"},
      {u"Dim a(3, 3)\ni = 1\nT = a(i)", u"!9"},
      {u"Dim a(3, 3)\ni = \"x\"\nT = a(i)", u"!9"},
      {u"Dim a(3, 3)\ni = \"x\"\na(i) = 1", u"!13"},
      {u"Dim a(3)\ni = \"x\"\nT = a(i + 1)", u"!13"},
      {u"Dim a(1)\nx = 3000000000\nT = a(x)", u"!6"},
      {u"Dim a(1)\nx = Null\nT = a(x)", u"!94"},
      {u"Dim a(3, 3)\ni = \"x\"\nz = 0\nT = a(i, 1 / z)", u"!11"},
      {u"Dim a(1, 1, 1, 1, 1)\ni = 1\na(i, i, i, i, i) = 3\nT = a(1, 1, 1, 1, i)", u"Integer:3"},
      {u"Dim ga(2)\nFor k = 0 To 2\n  ga(k) = k + 1\nNext", u"Integer:5", u"ga(2) + ga(k - 2)"},
      {u"Dim gb(2)\ngb(1) = 2", u"!9", u"gb(3)"},
      // An index that assigns the array's variable leaves no array to index.
      {u"Dim gc(3)\nFunction Drop()\n  gc = 5\n  Drop = 0\nEnd Function", u"!13", u"gc(Drop())"},
      {u"Dim gd(3)\nFunction Drop2()\n  gd = 5\n  Drop2 = 0\nEnd Function\ngd(Drop2()) = 1", u"!13", u"0"},
  };
  // The option lies outside the engine and would carry over into other tests, so its old value is
  // kept and put back at the end.
  const bool saved = vbs::InterpOptions().DirectElements;
  // The whole table runs once per path against one set of expected results, so the two paths
  // cannot drift apart unnoticed.
  for (const bool direct : {true, false}) {
    vbs::InterpOptions().DirectElements = direct;
    for (const TArrayCase& c : cases) {
      TearDown();
      SetUp();
      // Compared as text. Comparing the pointers would depend on whether equal string literals
      // share one address.
      const bool global = std::u16string_view(c.Expr) != u"T()";
      // A body becomes the inside of T, with Twice defined before it as a helper. A global program
      // is run unchanged, so its arrays are globals and not locals of a procedure.
      const String program = global ? String(c.Body)
                                    : u"Function Twice(x)\n  Twice = 2 * x\nEnd Function\nFunction T()\n" +
                                          String(c.Body) + u"\nEnd Function";
      EXPECT_EQ(ToUtf8(Outcome(program, c.Expr)), ToUtf8(c.Expected))
          << (direct ? "direct: " : "general: ") << ToUtf8(c.Body);
    }
  }
  vbs::InterpOptions().DirectElements = saved;
}

// Calls evaluated straight into the callee's locals and through the general path's argument list
// give the same results, side effects and errors (number and zero-based line), in the same order.
TEST_F(VBScriptTest, CallsAreTheSameOnTheDirectAndTheGeneralPath) {
  // Note logs its argument and returns it, which makes the order of evaluation visible in the log.
  // The program's lines are numbered on from here, so adding or removing a line changes the
  // positions in the table.
  const String lib =
      u"Function Note(x)\n  Out.Add \"arg \" & x\n  Note = x\nEnd Function\n"
      u"Function Two(a, b)\n  Two = a + b\nEnd Function\n"
      u"Sub Bump(n)\n  n = n + 1\nEnd Sub\n"
      u"Sub BumpVal(ByVal n)\n  n = n + 1\nEnd Sub\n";  // 13 lines
  struct TCallCase {
    const char16_t* Program;   // after lib, at line 13
    const char16_t* Expected;  // Out.Add lines joined by |, then !number@line of each error
  };
  // Arguments are evaluated before their number is checked: Two(Note(1)) logs "arg 1" and only
  // then fails with 450. In F(y, y) both parameters are the same variable, so appending "!" to a
  // changes b as well and the result is "q!q!", with y left at "q!". An error inside a function is
  // placed at its own line: Div fails on the second line of its program, so 13 + 1 = 14.
  const TCallCase cases[] = {
      {u"Out.Add Two(Note(1), Note(2))", u"arg 1|arg 2|3"},
      {u"r = Two(Note(1))\nOut.Add \"not here\"", u"arg 1|!450@13"},
      {u"r = Two(Note(1), )", u"arg 1|!450@13"},
      {u"On Error Resume Next\nr = Two(Note(1), Note(2), 3)\nOut.Add Err.Number", u"arg 1|arg 2|450"},
      {u"x = 1\nBump x\nBumpVal x\nBump (x)\nOut.Add x", u"2"},
      {u"Sub Main\n  Dim k\n  k = 5\n  Bump k\n  Bump j\n  Out.Add k & \" \" & j\nEnd Sub\nMain", u"6 1"},
      {u"Function F(a, b)\n  a = a & \"!\"\n  F = a & b\nEnd Function\ny = \"q\"\nOut.Add F(y, y) & \" \" & y",
       u"q!q! q!"},
      {u"Function Fib(n)\n  If n < 2 Then\n    Fib = n\n  Else\n    Fib = Fib(n - 1) + Fib(n - 2)\n  End If\n"
       u"End Function\nFunction None()\nEnd Function\nFunction Acc(n)\n  Acc = n\n  Acc = Acc * 2\nEnd Function\n"
       u"Out.Add Fib(15) & \" \" & IsEmpty(None()) & \" \" & TypeName(Acc(21)) & Acc(21)",
       u"610 True Integer42"},
      {u"Function E(n)\n  E = \"early\"\n  If n > 0 Then Exit Function\n  E = \"late\"\nEnd Function\n"
       u"Out.Add E(1) & \" \" & E(0)",
       u"early late"},
      {u"Function Div(a, b)\n  Div = a / b\nEnd Function\nOut.Add \"before\"\nr = Div(1, 0)\nOut.Add \"after\"",
       u"before|!11@14"},
      {u"Function G(x)\n  Out.Add \"in \" & x\n  G = 1 / x\n  Out.Add \"still\"\nEnd Function\n"
       u"On Error Resume Next\nr = G(0)\nOut.Add \"caller \" & Err.Number & \" \" & IsEmpty(r)",
       u"in 0|caller 11 True"},
      {u"Function H(x)\n  On Error Resume Next\n  H = 1 / x\n  Out.Add \"h \" & Err.Number\nEnd Function\n"
       u"Out.Add \"r \" & H(0) & \".\"",
       u"h 11|r ."},
      {u"Function R(n)\n  R = R(n + 1)\nEnd Function\nr = R(0)", u"!28@14"},
      {u"Function R(n)\n  R = R(n + 1)\nEnd Function\nOn Error Resume Next\nr = R(0)\nOut.Add Err.Number", u"28"},
      // Locals start Empty on every call, also after a call that failed half-way.
      {u"Function P(x)\n  t = t & x\n  If x = 0 Then y = 1 / x\n  P = t & y\nEnd Function\n"
       u"On Error Resume Next\na = P(0)\nOut.Add P(5) & P(6)",
       u"56"},
      {u"Class C\n  Public V\n  Public Function Add(x)\n    V = V + x\n    Add = V\n  End Function\n"
       u"  Public Sub Twice()\n    Add 1\n    Add(V)\n  End Sub\nEnd Class\n"
       u"Set o = New C\no.V = 1\nOut.Add o.Add(2) & \" \" & o.Add(3)\no.Twice\nOut.Add o.V",
       u"3 6|14"},
      {u"Sub Main\n  c = 0\n  For i = 1 To 1000\n    Bump c\n  Next\n  Out.Add c\nEnd Sub\nMain", u"1000"},
  };
  const bool saved = vbs::InterpOptions().DirectCalls;
  for (const bool direct : {true, false}) {
    vbs::InterpOptions().DirectCalls = direct;
    for (const TCallCase& c : cases) {
      // The option is set before this, so the new engine never runs a call under the other
      // setting.
      TearDown();
      SetUp();
      // The site outlives the engine, so errors from the previous case would otherwise be added to
      // this one's result.
      Site.Errors.clear();
      // The result is not checked because some cases have to fail; what counts is the text built
      // from the log and the errors.
      Run(lib + c.Program);
      String got;
      // Log lines come first and errors after them, whatever their order in time. A program that
      // logs "before" and then divides by zero gives "before|!11@14".
      for (const String& l : Log->Lines) got += (got.empty() ? u"" : u"|") + l;
      for (const TRecordedError& e : Site.Errors)
        got += (got.empty() ? u"!" : u"|!") + FromAscii(std::to_string(e.Code) + "@" + std::to_string(e.Line));
      EXPECT_EQ(ToUtf8(got), ToUtf8(c.Expected)) << (direct ? "direct: " : "general: ") << ToUtf8(c.Program);
    }
  }
  // Reached even when cases fail, since the loop uses expectations only.
  vbs::InterpOptions().DirectCalls = saved;
}

// Covers the path that only checks a text: compile it, report what is wrong and run nothing.
TEST_F(VBScriptTest, TheDemoProjectsGlobalScriptParses) {
  // The two-line global script of the project text's example, as a project would hold it.
  const String demo = u"Option Explicit\r\nDim BuildTeam : BuildTeam = \"build team\"";
  Site.Errors.clear();
  // From here on ParseScriptText compiles without running or queueing, so S_OK means that the text
  // is well formed and not that BuildTeam has a value.
  ASSERT_EQ(Engine->SetScriptState(SCRIPTSTATE_INITIALIZED), S_OK);
  EXPECT_EQ(Engine->ParseScriptText(demo, 0, 0, 0, nullptr), S_OK);
  EXPECT_TRUE(Site.Errors.empty());
}

}  // namespace
}  // namespace ql
