// The script site over a fake engine: what it announces and in what order, what Close forgets, the
// constants and user-variable objects, errors, and the include-line parser.
#include "platform/activescript/ScriptSite.h"

#include <gtest/gtest.h>

#include "platform/activescript/UseUnitParser.h"

namespace ql {
namespace {

// Records what the site asks of it; a text holding "fail" reports an error on its second line.
class TFakeScript final : public IActiveScript {
 public:
  // Owned by the fixture, so a test can still read it after the site has let go of the engine.
  std::vector<std::pair<String, uint32_t>>* Announced;
  explicit TFakeScript(std::vector<std::pair<String, uint32_t>>* announced) : Announced(announced) {}
  IActiveScriptSite* Site = nullptr;
  HRESULT InitNew() override { return S_OK; }
  // ParseScriptText reports errors through this pointer, so the site has to be set before any text
  // is parsed.
  HRESULT SetScriptSite(IActiveScriptSite* site) override {
    Site = site;
    return S_OK;
  }
  HRESULT SetScriptState(TScriptState) override { return S_OK; }
  HRESULT AddNamedItem(const String& name, uint32_t flags) override {
    Announced->emplace_back(name, flags);
    return S_OK;
  }
  // Parsing is a plain text search: "fine" succeeds, "this will fail" reports an error. The site
  // hears of the error before this call returns, and SCRIPT_E_REPORTED then says that the details
  // have already been delivered.
  HRESULT ParseScriptText(const String& code, uint32_t, uint32_t, uint32_t, Variant*) override {
    if (code.find(u"fail") == String::npos) return S_OK;
    struct TError final : IActiveScriptError {
      HRESULT GetExceptionInfo(TExcepInfo& info) override {
        info.Description = u"it failed";
        return S_OK;
      }
      HRESULT GetSourcePosition(uint32_t& context, uint32_t& line, int32_t& character) override {
        context = 0;
        // Zero-based, so 1 means the second line.
        line = 1;
        character = 4;
        return S_OK;
      }
    } error;
    // The error object lives on this stack frame, so the site may use it only while OnScriptError
    // runs.
    Site->OnScriptError(&error);
    return SCRIPT_E_REPORTED;
  }
  std::shared_ptr<IDispatch> GetScriptDispatch() override { return nullptr; }
  HRESULT InterruptScriptThread(int32_t, const TExcepInfo&) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
};

// Gives answers a test can foresee: reading a variable yields twice its id, and writes are kept in
// Puts in the order they came.
class TControl final : public IOrvelActiveScriptingControl {
 public:
  String Text;
  std::vector<std::pair<int32_t, Variant>> Puts;
  String InternalGetScriptText() override { return Text; }
  String GetLanguage() const override { return u"FakeScript"; }
  void ScriptError(TOrvelActiveScriptSite&, const TExcepInfo&, bool& handled, int32_t, int32_t) override {
    handled = true;
  }
  void GetUserVar(int32_t id, Variant& value) override { value = Variant(id * 2); }
  HRESULT SetUserVar(int32_t id, const Variant& value) override {
    Puts.emplace_back(id, value);
    return S_OK;
  }
  // Compares the exact spelling; -1 is the agreed answer for an unknown name.
  int32_t GetUserVarID(const String& name) override { return name == u"Known" ? 7 : -1; }
  void GetBreakPoints(std::vector<int32_t>&) override {}
};

class ScriptSite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory captures the fixture, which is why TearDown has to take the registration back
    // before the fixture is gone. Engines made by it all write to the one Announced list.
    RegisterActiveScriptLanguage(u"FakeScript", [this] { return std::make_shared<TFakeScript>(&Announced); });
  }
  void TearDown() override { UnregisterActiveScriptLanguage(u"FakeScript"); }
  std::vector<std::pair<String, uint32_t>> Announced;
};

// An object without members: the tests only need something to add to the site and ask for again.
class TNull final : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<String>&, std::vector<DISPID>&) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, uint16_t, const std::vector<Variant>&, Variant*, TExcepInfo*, unsigned*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

TEST_F(ScriptSite, OpenAnnouncesOwnItemsThenTheFixedOnesAndCloseForgetsOwnItems) {
  TControl control;
  TOrvelActiveScriptSite site(&control);
  auto object = std::make_shared<TNull>();
  site.AddItem(u"Mine", object, false);
  site.AddItem(u"MyGlobal", object, true);
  site.Open();
  // An ASSERT and not an EXPECT, because the copy below reads five entries. More than five are
  // accepted, since a globals source may announce objects of its own.
  ASSERT_GE(Announced.size(), 5u);
  const std::vector<std::pair<String, uint32_t>> first(Announced.begin(), Announced.begin() + 5);
  // The site's own items come first, in the order they were added. The two differ only in the
  // global argument, which adds 8 to the flags: 2 becomes 10.
  const std::vector<std::pair<String, uint32_t>> expected = {
      {u"Mine", 2}, {u"MyGlobal", 10}, {u"@@@", 14}, {u"QLConstants", 6}, {u"@@@@", 14}};
  EXPECT_EQ(first, expected);
  std::shared_ptr<IDispatch> item;
  EXPECT_EQ(site.GetItemInfo(u"Mine", SCRIPTINFO_IUNKNOWN, item), S_OK);
  // Asking for type information as well makes the whole request fail, even for an item the site
  // knows.
  EXPECT_EQ(site.GetItemInfo(u"Mine", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, item), TYPE_E_ELEMENTNOTFOUND);
  site.Close();
  // Emptied so that the loop below sees only what the second Open announces.
  Announced.clear();
  site.Open();
  for (const auto& [name, flags] : Announced) EXPECT_NE(name, u"Mine");
  EXPECT_EQ(site.GetItemInfo(u"Mine", SCRIPTINFO_IUNKNOWN, item), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ScriptSite, AnUnknownLanguageFailsTheOpen) {
  // Its language is never registered, so Open has no engine to make. The remaining members are
  // there only because the interface is abstract.
  class TOther final : public IOrvelActiveScriptingControl {
   public:
    String InternalGetScriptText() override { return String(); }
    String GetLanguage() const override { return u"NoSuchLanguage"; }
    void ScriptError(TOrvelActiveScriptSite&, const TExcepInfo&, bool&, int32_t, int32_t) override {}
    void GetUserVar(int32_t, Variant&) override {}
    HRESULT SetUserVar(int32_t, const Variant&) override { return S_OK; }
    int32_t GetUserVarID(const String&) override { return -1; }
    void GetBreakPoints(std::vector<int32_t>&) override {}
  } control;
  TOrvelActiveScriptSite site(&control);
  EXPECT_THROW(site.Open(), EOleSysError);
  // A failed Open must not leave an engine behind.
  EXPECT_FALSE(site.IsOpen());
}

TEST_F(ScriptSite, ErrorsReachTheHandlerZeroBasedAndCheckSyntaxOneBased) {
  TControl control;
  TOrvelActiveScriptSite site(&control);
  // Starting at -1, which the fake engine never reports, shows whether the handler was called at
  // all.
  int32_t seenLine = -1, seenChar = -1;
  site.SetOnError([&](TOrvelActiveScriptSite&, const TExcepInfo&, bool& handled, int32_t line, int32_t character) {
    seenLine = line;
    seenChar = character;
    handled = true;
  });
  site.Open();
  int32_t line = 0, character = 0;
  String message;
  EXPECT_TRUE(site.CheckSyntax(u"fine", line, message, character));
  EXPECT_FALSE(site.CheckSyntax(u"this will fail", line, message, character));
  EXPECT_EQ(seenLine, 1);
  EXPECT_EQ(seenChar, 4);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(character, 4);
  EXPECT_EQ(message, u"it failed");
}

TEST(ScriptObjects, ConstantsAnswerOneNameWithoutCaseAndOnlyToReads) {
  // Ids follow the given order: FirstOne gets 0 and Second gets 1, the id used in the calls below.
  auto constants = CreateConstantsWrapper({{u"FirstOne", Variant(1)}, {u"Second", Variant(u"two")}});
  std::vector<DISPID> ids;
  ASSERT_EQ(constants->GetIDsOfNames({u"SECOND"}, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  // Both names exist, yet a request for more than one name is refused as a whole.
  EXPECT_EQ(constants->GetIDsOfNames({u"Second", u"FirstOne"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(constants->GetIDsOfNames({}, ids), E_INVALIDARG);
  EXPECT_EQ(constants->GetIDsOfNames({u"Third"}, ids), DISP_E_UNKNOWNNAME);
  // The id is written on failure too, so a caller that looks at the list finds DISPID_UNKNOWN and
  // no id left from an earlier call.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  Variant value;
  EXPECT_EQ(constants->Invoke(1, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.AsString(), u"two");
  // A constant cannot be called: the id that was readable a line ago is no member for a method
  // call.
  EXPECT_EQ(constants->Invoke(1, DISPATCH_METHOD, {}, &value, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST(ScriptObjects, UserVariablesGoToTheControl) {
  TControl control;
  auto vars = CreateUserVarWrapper(&control);
  std::vector<DISPID> ids;
  ASSERT_EQ(vars->GetIDsOfNames({u"Known"}, ids), S_OK);
  // The wrapper passes the control's own id on unchanged; the calls below depend on that.
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(vars->GetIDsOfNames({u"Unknown"}, ids), DISP_E_UNKNOWNNAME);
  Variant value;
  EXPECT_EQ(vars->Invoke(7, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), S_OK);
  // The control doubles the id, so 7 * 2 = 14 proves that the read reached it.
  EXPECT_EQ(value.AsInteger(), 14);
  EXPECT_EQ(vars->Invoke(7, DISPATCH_PROPERTYPUT, {Variant(u"new")}, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(control.Puts.size(), 1u);
  EXPECT_EQ(control.Puts[0].second.AsString(), u"new");
  // Neither the property read nor the property write used above, so the wrapper answers that there
  // is no such member.
  EXPECT_EQ(vars->Invoke(7, 16, {}, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// The cases fix these rules: a quoted name may hold blanks; a blank before the prefix or a prefix
// in lower case makes the line an ordinary one; an unquoted name ends at the first character
// outside the name set, so a-b.vbs gives a; repeated names are kept; and the prefix of the other
// language is ignored.
TEST(UseUnitParser, NamesComeFromLinesThatStartWithTheExactPrefix) {
  struct TCase {
    const Char* language;
    const Char* text;
    std::vector<String> units;
  } cases[] = {
      {u"VBScript", u"'USEUNIT \"C:\\lib\\my unit.vbs\"\r\nx = 1", {u"C:\\lib\\my unit.vbs"}},
      {u"VBScript", u"  'USEUNIT a.vbs\r\n'useunit b.vbs", {}},
      {u"VBScript", u"'USEUNIT a-b.vbs", {u"a"}},
      {u"JavaScript", u"//USEUNIT u.js\r\n//USEUNIT u.js\r\n'USEUNIT v.vbs", {u"u.js", u"u.js"}},
      {u"JavaScript", u"//USEUNIT \"open.js", {u"open.j"}},
  };
  for (const TCase& c : cases) {
    TStringList lines, units;
    lines.SetText(c.text);
    TUseUnitParser(lines, c.language).GetUsedUnits(units);
    std::vector<String> got;
    for (int i = 0; i < units.Count(); ++i) got.push_back(units[i]);
    EXPECT_EQ(got, c.units) << ToUtf8(c.text);
  }
  // The language name is matched without case.
  EXPECT_EQ(TUseUnitParser::GetComment(u"vbscript"), u"'");
  EXPECT_EQ(TUseUnitParser::GetComment(u"JavaScript"), u"//");
}

}  // namespace
}  // namespace ql
