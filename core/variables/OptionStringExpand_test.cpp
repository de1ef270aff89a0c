// Tests of the option-string expander: expansion through the system namespace with the environment
// behind it, default-value mode, the variable lists, and the expander set at start-up.
#include "core/variables/OptionStringExpand.h"

#include <gtest/gtest.h>

#include "core/appservices/ioc/IoC.h"
#include "core/variables/TestSupport.h"
#include "core/variables/expressions/Engine.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

std::vector<String> ListLines(const TStringList& list) { return list.ToVector(); }

// A manager over a small environment of its own (its values go to the process environment, so
// the override puts them back afterwards).
class OptionStringExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vartest::EnsureVariableTypes();
    // Unsetting through the override must come before the manager is built, since the manager
    // writes these same names and the override has to know their earlier values to restore them.
    for (const char* name : {"TEMP", "Path", "QL_OSE_A", "QLDIR"}) env.Unset(name);
    manager = std::make_shared<TGlobalVariablesNamespaceManager>(
        std::vector<String>{u"TEMP=/tmp/ql-ose", u"Path=/bin", u"QL_OSE_A=1", u"QLDIR=/hidden"});
    // Passing the manager in keeps these tests apart from the process-wide one.
    expander = std::make_shared<TOptionStringExpand>(manager);
  }
  // The system variable names in name order: what every walk lists first.
  std::vector<String> SystemNames(const String& suffix = String()) const {
    // Read from the manager at call time, so variables a test has added beforehand are included.
    // The suffix lets a caller build "name=type" lines directly.
    std::vector<String> names;
    for (const auto& v : manager->GetSystemVariableNamespace()->Variables()) names.push_back(v->GetName() + suffix);
    return names;
  }

  // Declared first, so it is destroyed last: the environment is restored after the expander and
  // the manager are gone.
  testsupport::TEnvironmentOverride env;
  std::shared_ptr<TGlobalVariablesNamespaceManager> manager;
  std::shared_ptr<TOptionStringExpand> expander;
};

TEST_F(OptionStringExpandTest, ExpandsSystemThenEnvironmentVariables) {
  // The system value of QLDIR depends on the machine, so it is read from the manager instead of
  // being written out. The environment's "/hidden" makes it plain which of the two was used.
  const String qlDir = manager->GetSystemVariableNamespace()->GetVariable(u"QLDIR")->GetAsString();
  struct Case {
    const char16_t* text;
    String expected;
  } cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"%QLVERSION%", u"8.0.0.0"},
      {u"%DOSCMD% -c true", u"/bin/sh -c true"},
      {u"%TEMP%/build", u"/tmp/ql-ose/build"},
      {u"%QLDIR%", qlDir},  // the system variable hides the environment's
      {u"%Environment.QLDIR%", u"/hidden"},
      {u"%Application.QLBUILDERRORS% of %qlerrorcount%", u"0 of 0"},
      {u"%QL_OSE_NONE%", u"QL_OSE_NONE"},
  };
  // With exceptions off, an unknown reference becomes its bare name: "%QL_OSE_NONE%" gives
  // "QL_OSE_NONE", without the percent signs.
  for (const Case& c : cases) EXPECT_EQ(expander->ExpandString(c.text, false), c.expected) << ToUtf8(c.text);
  // The same unknown name must throw once exceptions are on. The catch is written out because the
  // message is checked as well as the type.
  try {
    expander->ExpandString(u"%QL_OSE_NONE%", true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidExpressionException& e) {
    EXPECT_NE(e.Message().find(u"\"QL_OSE_NONE\" does not exist!"), String::npos) << ToUtf8(e.Message());
  }
  // The global namespaces stay unchained: only the clones were linked.
  EXPECT_EQ(manager->GetSystemVariableNamespace()->GetParentNamespace(), nullptr);
}

TEST_F(OptionStringExpandTest, DefaultValueModeIgnoresChangedValues) {
  // The manager captured TEMP as "/tmp/ql-ose" in SetUp. Changing the process environment now
  // separates the current value from that default.
  TEnvironment::Set(u"TEMP", u"/tmp/changed");
  // Set on the global namespace before expanding, so the clone made by the next call carries the
  // value.
  manager->GetSystemVariableNamespace()->SetVariableValue(u"QLPROJECT", Variant(u"/p/x.qlp"));
  EXPECT_EQ(expander->ExpandString(u"%TEMP%|%QLPROJECT%", true), u"/tmp/changed|/p/x.qlp");
  // Both changes are ignored: TEMP returns to its captured value, and QLPROJECT has an empty
  // default, so nothing follows the bar.
  EXPECT_EQ(expander->ExpandStringWithDefaultValues(u"%TEMP%|%QLPROJECT%", true), u"/tmp/ql-ose|");
  EXPECT_EQ(expander->ExpandStringWithDefaultValues(u"", true), u"");
}

TEST_F(OptionStringExpandTest, VariablesListFilters) {
  // A macro is never updatable.
  manager->GetSystemVariableNamespace()->AddVariable(u"QL_OSE_MACRO", u"", btString, u"", u"%QLDIR%", false, true,
                                                     false, u"", u"");
  // Taken after the macro was added, so QL_OSE_MACRO is among the expected names.
  const std::vector<String> systemNames = SystemNames();
  std::vector<String> all = systemNames;
  // Three of the four environment entries follow the system names. QLDIR is left out because the
  // system variable of that name hides it.
  all.insert(all.end(), {u"Path", u"QL_OSE_A", u"TEMP"});
  // The macro is skipped for two reasons in the case that uses this list: updatableOnly rejects
  // macros, and its btString type fails the btVariant filter.
  std::vector<String> systemNonMacros;
  for (const String& name : systemNames)
    if (name != u"QL_OSE_MACRO") systemNonMacros.push_back(name + u"=btVariant");
  struct Case {
    const char* what;
    bool updatableOnly;
    TVariableScopes scopes;
    bool typeInformation;
    TVariableTypes typeFilter;
    std::vector<String> expected;
  } cases[] = {
      {"everything, nearest namespace first", false, {}, false, {}, all},
      {"updatable by default: the environment",
       true,
       {},
       true,
       {},
       {u"Path=btString", u"QL_OSE_A=btString", u"TEMP=btString"}},
      {"updatable system variables", true, {vtSystem}, true, {btVariant}, systemNonMacros},
      {"type filter", false, {}, false, {btString}, {u"QL_OSE_MACRO", u"Path", u"QL_OSE_A", u"TEMP"}},
      {"type filter and scopes", true, {vtProject}, false, {btString}, {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // A line already present must survive in front of the results, which shows that
    // GetVariablesList appends.
    list.Add(u"kept");
    expander->GetVariablesList(&list, c.updatableOnly, c.scopes, c.typeInformation, c.typeFilter);
    std::vector<String> expected{u"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(ListLines(list), expected) << c.what;
  }
}

TEST_F(OptionStringExpandTest, NameDefaultPairsAreSortedWithoutCaseAndReplaceTheList) {
  // The lower-case prefix tests the ordering: a case-sensitive sort would put "qlA" after "TEMP",
  // while a caseless one puts it before "QLDIR".
  manager->GetSystemVariableNamespace()->AddSystemVariable(u"qlA", u"x", u"");
  TStringList list;
  // This has the name of a real variable but another value, so it would remain as a separate line
  // if the list were merged instead of replaced.
  list.Add(u"QL_OSE_A=stale");
  expander->GetVariablesNameDefaultValuePairs(&list);
  const String qlDir = manager->GetSystemVariableNamespace()->GetVariable(u"QLDIR")->GetDefaultValue();
  const std::vector<String> lines = ListLines(list);
  // The three extra lines are Path, QL_OSE_A and TEMP; the hidden QLDIR adds none.
  EXPECT_EQ(lines.size(), SystemNames().size() + 3);
  for (const String& line : {u"QLDIR=" + qlDir, String(u"qlA=x"), String(u"Path=/bin"), String(u"QL_OSE_A=1"),
                             String(u"TEMP=/tmp/ql-ose"), String(u"QLPROJECT=")})
    EXPECT_NE(list.IndexOf(line), -1) << ToUtf8(line);
  EXPECT_EQ(list.IndexOf(u"QL_OSE_A=stale"), -1);
  EXPECT_EQ(list.IndexOf(u"QLDIR=/hidden"), -1);
  // Requiring each line to be strictly less than the next checks the order and also rules out two
  // lines that differ only in case.
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_LT(CompareText(lines[i - 1], lines[i]), 0) << ToUtf8(lines[i - 1]) << " / " << ToUtf8(lines[i]);
}

TEST(OptionStringExpandStartUp, NewStringExpandUsesTheProcessNamespaces) {
  vartest::EnsureVariableTypes();
  testsupport::TEnvironmentOverride env;
  // Set through the override, so the process gets its former TEMP back when the test ends.
  env.Set("TEMP", "/tmp/ql-ose-startup");
  // The manager captures the environment when it is made: make it now, with TEMP set.
  TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
  // The test does not register a factory itself; it relies on the option-string expander being set
  // by now. That expander finds its manager at the ExpandString call, after the release above.
  const IStringExpandPtr expander = NewStringExpand();
  EXPECT_EQ(expander->ExpandString(u"%QLVERSION%|%DOSCMD%|%TEMP%", true), u"8.0.0.0|/bin/sh|/tmp/ql-ose-startup");
  // Dropping the manager again keeps later tests from receiving one that captured this test's
  // TEMP.
  TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
}

}  // namespace
}  // namespace ql
