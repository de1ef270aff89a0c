// Tests of variable namespaces: chain lookups, ordered resets, change messages, proxies, copies
// and clones used across threads.
#include "core/variables/Namespace.h"
#include "core/variables/AntiRecursion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "core/messaging/RecordingChannel.h"
#include "core/variables/Exceptions.h"
#include "core/variables/MessageInterest.h"
#include "core/variables/TestSupport.h"
#include "core/variables/expressions/VariableValue.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

using vartest::NewNamespace;

// Shared ground for the tests below: it installs a fake expander, offers a recording channel and
// wraps the long calls. Googletest makes a new fixture object for each test, so nothing recorded
// in one test shows up in the next. No namespace has the channel until a test hands it over with
// SetMessageChannel.
class NamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override { vartest::EnsureVariableTypes(); }

  // Adds through the namespace's own AddVariable with no environment mirror and no persistence; a
  // test that needs a mirror calls AddVariable directly. The returned variable is the one in the
  // table, so a test can change it behind the namespace's back.
  IVariablePtr Add(const std::shared_ptr<TVariableNamespace>& ns, const String& name, const String& def,
                   TVariableType type = btVariant, bool macro = false) {
    return ns->AddVariable(name, u"", type, u"", def, false, macro, false, u"", u"");
  }
  // Resets with an empty scope filter and with errors raised. By default the parents are left
  // alone, so values they hold must already be there; pass false for thisOnly to have the parents
  // reset first.
  void Reset(const std::shared_ptr<TVariableNamespace>& ns, bool thisOnly = true) {
    ns->ResetVariables(ns->ExpandExpressionFunc(), std::make_shared<TVariableAntiRecursion>(), true, TVariableScopes(),
                       thisOnly);
  }
  // Keeps the order of posting, so comparing the result with a list checks the order of the resets
  // as well as which variables took part.
  std::vector<String> Names(const std::vector<TCoreVariableChangeMessage>& msgs) {
    std::vector<String> names;
    for (const auto& m : msgs) names.push_back(m.Name);
    return names;
  }

  // As a member it is in place before the test body runs and goes after it. It expands percent
  // references but not the legacy dollar form, which matters where a default holds "$(a)".
  vartest::TFakeExpanderScope expander;
  std::shared_ptr<TRecordingMessageChannel> channel = std::make_shared<TRecordingMessageChannel>();
};

TEST_F(NamespaceTest, NamesMatchWithoutCaseButAreNotTrimmed) {
  auto ns = NewNamespace(u"Project", vtProject);
  Add(ns, u"a", u"1");
  struct Case {
    const char16_t* name;
    bool found;
  } cases[] = {{u"a", true}, {u"A", true}, {u"a ", false}, {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(ns->ContainsVariable(c.name), c.found) << ToUtf8(c.name);
  Add(ns, u"A", u"2");  // replaces
  EXPECT_EQ(ns->GetCount(), 1);
  // The replacing variable brings its own spelling: the name reads "A" although the entry was
  // first made as "a", and the count stays at 1.
  EXPECT_EQ(ns->GetVariable(u"a")->GetName(), u"A");
  ns->RemoveVariable(u"A");
  EXPECT_EQ(ns->GetCount(), 0);
}

// The chain runs Local, Project, Application, Environment. X exists in both Local and Project with
// different case, so each check can tell which of the two a lookup reached.
TEST_F(NamespaceTest, LookupsWalkTheChainOutwards) {
  auto env = NewNamespace(u"Environment", vtEnvironment);
  auto app = NewNamespace(u"Application", vtSystem, env);
  auto project = NewNamespace(u"Project", vtProject, app);
  auto local = NewNamespace(u"Local", vtLocal, project);
  Add(project, u"X", u"project");
  Add(local, u"x", u"local");
  app->AddSystemVariable(u"SysVar", u"5", u"comment");

  struct Case {
    const char16_t* name;
    const char16_t* from;  // namespace name of the variable found, or empty for none
  } cases[] = {{u"X", u"Local"}, {u"SYSVAR", u"Application"}, {u"sysvar", u"Application"}, {u"nope", u""}};
  for (const auto& c : cases) {
    IVariablePtr v;
    const bool found = local->TryResolveVariable(c.name, v);
    EXPECT_EQ(found, *c.from != 0) << ToUtf8(c.name);
    if (found) {
      // A full name reads "Namespace.Variable", so the text before the first dot names the
      // namespace that holds the variable found.
      EXPECT_EQ(v->GetFullName().substr(0, v->GetFullName().find(u'.')), c.from);
    }
  }
  // Naming a namespace or a scope passes by the nearer definition: Local's x would win a plain
  // lookup, yet these two reach the one in Project.
  EXPECT_EQ(VarToStr(local->ResolveVariable(u"project", u"x")->GetAsVariant()), u"project");
  EXPECT_EQ(local->ResolveVariable(vtProject, u"X")->GetFullName(), u"Project.X");
  EXPECT_EQ(local->ResolveNamespace(u"APPLICATION"), app);
  EXPECT_EQ(local->ResolveNamespace(vtEnvironment), env);
  EXPECT_EQ(local->GetRootVariableNamespace(), env);
  // The walk goes outwards only. Local lies inside Project, so Project cannot find it.
  EXPECT_EQ(project->ResolveNamespace(vtLocal), nullptr);

  // Overriding asks whether a definition lies further out, overridden whether a nearer one is met
  // on the way from the given namespace. Local's x hides Project's X, so the answers are true for
  // one side of each pair and false for the other.
  EXPECT_TRUE(local->IsVariableOverriding(u"X"));
  EXPECT_FALSE(project->IsVariableOverriding(u"X"));
  EXPECT_TRUE(project->IsVariableOverridden(local, u"X"));
  EXPECT_FALSE(local->IsVariableOverridden(local, u"X"));
  IVariablePtr hidden;
  EXPECT_TRUE(local->TryFindOverridden(local->GetVariable(u"x"), hidden));
  EXPECT_EQ(hidden, project->GetVariable(u"X"));

  // An unknown name does not raise here: its type reads as variant and its value as a string
  // variant.
  EXPECT_EQ(local->GetVariableType(u"nope"), btVariant);
  EXPECT_EQ(local->GetVariableValue(u"nope").VarType(), varUString);
  EXPECT_EQ(local->GetVariableValue(u"sysvar").AsInteger(), 5);

  std::vector<String> all;
  for (const auto& v : local->AllVariables(TVariableScopes())) all.push_back(v->GetFullName());
  EXPECT_EQ(all, (std::vector<String>{u"Local.x", u"Application.SysVar"}));
  all.clear();
  // For a listing the filter names the scopes to keep, the reverse of its meaning in a reset. With
  // Local left out, its x no longer hides Project's X.
  for (const auto& v : local->AllVariables(TVariableScopes{vtProject, vtSystem})) all.push_back(v->GetFullName());
  EXPECT_EQ(all, (std::vector<String>{u"Project.X", u"Application.SysVar"}));
  // Many names: each is taken once, from the nearest namespace that holds it.
  for (int i = 0; i < 40; ++i) Add(project, FromAscii("P" + std::to_string(i)), u"");
  Add(local, u"p7", u"");
  all.clear();
  for (const auto& v : local->AllVariables(TVariableScopes())) all.push_back(v->GetFullName());
  // The tables hold 2 in Local, 41 in Project (X and P0 to P39) and 1 in Application: 44 in all,
  // less the two hidden ones.
  ASSERT_EQ(all.size(), 42u);  // x and p7 hide X and P7
  EXPECT_EQ(std::count(all.begin(), all.end(), u"Local.p7"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), u"Project.P7"), 0);
  EXPECT_EQ(all.back(), u"Application.SysVar");

  auto orphan = NewNamespace(u"Orphan", vtLocal);
  // A system variable goes to the namespace of system scope in the chain. The orphan has no parent
  // and is of local scope, so there is nowhere to put it.
  EXPECT_THROW(orphan->AddSystemVariable(u"S", u"1", u""), Exception);
  try {
    // The check above has already shown that this throws; the second call is made to read the
    // message.
    orphan->AddSystemVariable(u"S", u"1", u"");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Application Variable Namespace not found");
  }
}

TEST_F(NamespaceTest, ParentLinksAreWeakAndNeverSelf) {
  auto child = NewNamespace(u"Local", vtLocal);
  {
    auto parent = NewNamespace(u"Project", vtProject);
    parent->SetMessageChannel(channel);
    child->SetParentNamespace(parent);
    EXPECT_EQ(child->GetMessageChannel(), channel);  // taken over from the parent
    Add(parent, u"P", u"1");
    EXPECT_TRUE(child->IsVariableDefined(u"p"));
  }
  // The block held the last strong reference to the parent. The child's link is weak, so it now
  // reads as null and the lookup ends at the child instead of touching a dead namespace.
  EXPECT_EQ(child->GetParentNamespace(), nullptr);
  EXPECT_FALSE(child->IsVariableDefined(u"p"));
  try {
    child->SetParentNamespace(child);
    FAIL();
  } catch (const EAssertionFailed& e) {
    // Position 0 means the message begins with this text; what may follow it is left unchecked.
    EXPECT_EQ(e.Message().find(u"Variable Namespace assigned as it's own parent!"), 0u);
  }
}

TEST_F(NamespaceTest, ResetOrdersByDependenciesWithoutCase) {
  auto ns = NewNamespace(u"Project", vtProject);
  ns->SetMessageChannel(channel);
  // Name order would reset A first; A needs B, and B needs c.
  Add(ns, u"A", u"%B%");
  Add(ns, u"B", u"%c%0");
  Add(ns, u"C", u"5");
  Add(ns, u"D", u"$(a)!");  // legacy reference
  // If A were reset before B, it would be built from this old value. Reading 50 afterwards shows
  // that C gave 5, B then became "50", and A took that.
  ns->GetVariable(u"B")->SetAsVariant(Variant(u"stale"));
  Reset(ns);
  EXPECT_EQ(ns->GetVariableValue(u"A").AsInteger(), 50);
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"D")), u"$(a)!");  // the fake expander knows no $( )
  // The walk starts at A, goes down to B and then C, and lists each once its needs are met: C, B,
  // A. D comes last, as its dependency A is already done by then.
  EXPECT_EQ(Names(channel->VariableChanges()), (std::vector<String>{u"C", u"B", u"A", u"D"}));
  for (const auto& m : channel->VariableChanges()) {
    EXPECT_TRUE(m.IsReset);
    EXPECT_EQ(m.MsgID, 5190);
    EXPECT_EQ(m.VariableScope, vtProject);
  }
}

TEST_F(NamespaceTest, ResetCyclesFailButLargeNamespacesDoNot) {
  auto cyc = NewNamespace(u"Project", vtProject);
  Add(cyc, u"A", u"%B%");
  // The walk marks A as on its path, goes to B, and finds "a" there without regard to case. A is
  // still on the path, so that is a cycle.
  Add(cyc, u"B", u"x%a%");
  Add(cyc, u"Self", u"%Self%");  // names itself: no ordering edge
  try {
    // The order is worked out before the first variable is reset, so a cycle raises with the
    // values still as they were.
    Reset(cyc);
    FAIL();
  } catch (const EQLVariableRecursionException& e) {
    EXPECT_EQ(e.Message(),
              u"Infinite loop in TQLVariablesNameSpace.ResetVariables - probably a recursive variable reference!");
  }

  auto big = NewNamespace(u"Project", vtProject);
  // V0 sorts first and needs V1, which needs V2, and so on, so one walk goes 1501 variables deep.
  // OrderByDependencies keeps its path in a vector, so this depth costs no call stack.
  for (int i = 0; i < 1500; ++i)
    Add(big, u"V" + FromAscii(std::to_string(i)), u"%V" + FromAscii(std::to_string(i + 1)) + u"%");
  Add(big, u"V1500", u"end");
  Reset(big);
  EXPECT_EQ(VarToStr(big->GetVariableValue(u"V0")), u"end");
}

// A chain whose defaults each refer to the next keeps a text per link, the square of its length
// in all: one reset may keep no more expanded text than the bound (1000 units here), counted over
// the parents' resets it runs too, and afresh at every reset.
TEST_F(NamespaceTest, AResetKeepsNoMoreExpandedTextThanTheBound) {
  // Puts the former bound back when the test ends, also when it ends early on a failure, since the
  // bound is shared by the whole process and later tests would otherwise run under 1000.
  struct Bound {
    size_t saved = SetMaxExpansionHeld(1000);
    ~Bound() { SetMaxExpansionHeld(saved); }
  } bound;
  // Each value is one "x" longer than the next one's. With links = 2, V2 is "x", V1 "xx" and V0
  // "xxx"; in general Vi has links - i + 1 units.
  auto chain = [&](const std::shared_ptr<TVariableNamespace>& ns, int links) {
    for (int i = 0; i < links; ++i)
      Add(ns, u"V" + FromAscii(std::to_string(i)), u"x%V" + FromAscii(std::to_string(i + 1)) + u"%", btString);
    Add(ns, u"V" + FromAscii(std::to_string(links)), u"x", btString);
  };
  const String tooMuch = u"Expanded values longer than 1000 characters in all : ";

  // 61 values of 1 to 61 units: the 45th from the end (V16, 45 units) passes 1000 in all.
  auto longChain = NewNamespace(u"Project", vtProject);
  chain(longChain, 60);
  // The bound is no ordinary expansion error: it raises even when the caller asked for errors not
  // to be raised.
  for (bool raise : {true, false}) {
    try {
      longChain->ResetVariables(longChain->ExpandExpressionFunc(), std::make_shared<TVariableAntiRecursion>(), raise,
                                TVariableScopes(), true);
      FAIL() << raise;
    } catch (const EVariableResetException& e) {
      // Values are made from V60 back towards V0. The first 44 hold 1 + 2 + ... + 44 = 990 units,
      // and the 45 of V16 bring that to 1035, so V16 is the one named.
      EXPECT_EQ(e.Message(), tooMuch + u"V16");
      EXPECT_EQ(e.VariableName(), u"V16");
    }
  }

  // 41 values of 1 to 41 units: 861 in all, at every reset again.
  auto project = NewNamespace(u"Project", vtProject);
  chain(project, 40);
  Reset(project);
  // A count carried over from the reset before would stand at 1722 by now and raise.
  Reset(project);
  EXPECT_EQ(VarToStr(project->GetVariableValue(u"V0")), String(41, u'x'));
  // A namespace's own reset counts its own values; with its parents' resets, theirs too.
  auto local = NewNamespace(u"Local", vtLocal, project);
  Add(local, u"L", u"%V0%%V0%%V0%%V0%", btString);
  Reset(local);
  // Four times the 41 units of V0.
  EXPECT_EQ(VarToStr(local->GetVariableValue(u"L")).size(), 164u);
  try {
    // Now the project's 861 units are counted first, and the 164 of L make 1025. L is reset last,
    // so the message names it.
    Reset(local, false);
    FAIL();
  } catch (const EVariableResetException& e) {
    EXPECT_EQ(e.Message(), tooMuch + u"L");
  }
  // A macro is made again at every read and kept by nothing: it does not count.
  auto macros = NewNamespace(u"Project", vtProject);
  chain(macros, 40);
  Add(macros, u"M", u"%V0%%V0%%V0%%V0%", btString, true);
  Reset(macros);
  // Counted like a plain variable, M would also have made 1025 and the reset would have raised.
  EXPECT_EQ(VarToStr(macros->GetVariableValue(u"M")).size(), 164u);
}

// What a namespace without a channel of its own finds above it follows every change up the chain:
// a channel given or taken, a link moved, a parent gone.
TEST_F(NamespaceTest, TheChannelFoundAboveFollowsChangesUpTheChain) {
  auto other = std::make_shared<TRecordingMessageChannel>();
  auto top = NewNamespace(u"Application", vtSystem);
  auto middle = NewNamespace(u"Project", vtProject, top);
  auto bottom = NewNamespace(u"Local", vtLocal, middle);
  // This empty answer must not outlast the next line: giving the top a channel has to undo what
  // the namespaces below remember.
  EXPECT_EQ(bottom->GetMessageChannel(), nullptr);
  top->SetMessageChannel(channel);
  EXPECT_EQ(bottom->GetMessageChannel(), channel);
  EXPECT_EQ(middle->GetMessageChannel(), channel);
  top->SetMessageChannel(nullptr);
  EXPECT_EQ(bottom->GetMessageChannel(), nullptr);
  {
    auto elsewhere = NewNamespace(u"Application", vtSystem);
    elsewhere->SetMessageChannel(other);
    middle->SetParentNamespace(elsewhere);  // takes the channel over from its new parent
    // Middle no longer hangs below top, so this channel must not reach bottom until the link is
    // moved back.
    top->SetMessageChannel(channel);
    EXPECT_EQ(bottom->GetMessageChannel(), other);
    middle->SetParentNamespace(top);
    EXPECT_EQ(bottom->GetMessageChannel(), channel);
    // Drops the channel taken over at the last link, so that what bottom finds next depends on the
    // chain and not on a channel middle holds itself.
    middle->SetMessageChannel(nullptr);
    middle->SetParentNamespace(elsewhere);
    middle->SetMessageChannel(nullptr);  // its own is none: the parent's is found through it
    EXPECT_EQ(bottom->GetMessageChannel(), other);
  }
  // The channel object is still alive in the test's own variable, so a weak reference to it would
  // not have expired. The answer changes because the end of a namespace counts as a change of the
  // chain.
  EXPECT_EQ(bottom->GetMessageChannel(), nullptr);  // the parent went with its channel
  bottom->SetMessageChannel(other);
  EXPECT_EQ(bottom->GetMessageChannel(), other);
}

TEST_F(NamespaceTest, ResetWalksFromTheOutsideInAndSkipsSystemAndFilteredScopes) {
  auto app = NewNamespace(u"Application", vtSystem);
  auto project = NewNamespace(u"Project", vtProject, app);
  auto local = NewNamespace(u"Local", vtLocal, project);
  local->SetMessageChannel(channel);
  app->AddSystemVariable(u"S", u"1", u"");
  Add(project, u"P", u"%S%2");
  Add(local, u"L", u"%P%3");
  // The last argument lets the parents go first: Application is passed over for its system scope
  // and S keeps 1, P becomes "12", and L then becomes "123".
  local->ResetVariables(local->ExpandExpressionFunc(), nullptr, true, TVariableScopes(), false);
  EXPECT_EQ(local->GetVariableValue(u"L").AsInteger(), 123);

  channel->Clear();
  // In a reset the filter names the scopes to leave out, so Project is passed over while Local is
  // still reset.
  local->ResetVariables(local->ExpandExpressionFunc(), nullptr, true, TVariableScopes{vtProject}, false);
  EXPECT_EQ(Names(channel->VariableChanges()), (std::vector<String>{u"L"}));
}

TEST_F(NamespaceTest, FixDollarReferences) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"x$$(y)", u"x$(y)"},
      {u"$(A)", u"%A%"},
      {u"$(ProgramFiles(x86))\\bin", u"%ProgramFiles(x86)%\\bin"},
      {u"a$(B)c$(D)", u"a%B%c%D%"},
      {u"no refs", u"no refs"},
      {u"$(unclosed", u"%unclosed"},
  };
  // The case with (x86) has a pair of parentheses inside the name, so the reference ends at the
  // matching one and not at the first. The unclosed case still gets its opening percent sign when
  // errors are not raised.
  for (const auto& c : cases) {
    String text = c.in;
    FixDollarReferences(text, false);
    EXPECT_EQ(text, c.out) << ToUtf8(c.in);
  }
  String bad = u"$(A";
  try {
    FixDollarReferences(bad, true);
    FAIL();
  } catch (const EVariableException& e) {
    EXPECT_EQ(e.Message(), u"Missing end ) after : A");
  }
  String longer = u"$(abcdefghijklmnopqrstuvwxyz";
  EXPECT_THROW(FixDollarReferences(longer, true), EVariableException);

  std::vector<String> deps;
  BuildVariableDependancyList(u"%A% and %%B%% and %C%", deps);
  // B stands between escaped percents, so it is plain text and not a reference.
  EXPECT_EQ(deps, (std::vector<String>{u"A", u"C"}));
}

TEST_F(NamespaceTest, ChangeMessagesMaskPasswords) {
  auto ns = NewNamespace(u"Project", vtProject);
  ns->SetMessageChannel(channel);
  channel->SetOwnerID(u"{project-id}");
  Add(ns, u"Pwd", u"secret", btPassword);
  Add(ns, u"Num", u"1", btInteger);
  Add(ns, u"Bad", u"7", btInteger);

  ns->SetVariableValue(u"pwd", Variant(u"new secret"));
  ns->SetVariableValue(u"Num", Variant(2));
  ns->SetVariableValue(u"undefined", Variant(3));  // neither raises nor posts
  auto msgs = channel->VariableChanges();
  ASSERT_EQ(msgs.size(), 2u);
  // The mask of a set has five asterisks, that of a reset further down has four; the two are made
  // in different places.
  EXPECT_EQ(VarToStr(msgs[0].Value), u"*****");
  EXPECT_FALSE(msgs[0].IsReset);
  EXPECT_EQ(msgs[0].ProjectID, u"{project-id}");
  EXPECT_EQ(msgs[1].Value.AsInteger(), 2);

  channel->Clear();
  Reset(ns);
  msgs = channel->VariableChanges();
  // Nothing refers to anything here, so the reset goes by name: Bad, Num, Pwd.
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[2].Name, u"Pwd");
  EXPECT_EQ(VarToStr(msgs[2].Value), u"****");
  EXPECT_TRUE(msgs[2].IsReset);

  channel->Clear();
  ns->AppendToVariable(u"PWD", u";", Variant(u"more"));
  // The reset before put the default "secret" back in place of "new secret", so the append starts
  // from there. The variable itself gives the clear text; the mask is applied to the record alone.
  EXPECT_EQ(ns->GetVariable(u"pwd")->GetAsString(nullptr, true), u"secret;more");
  EXPECT_EQ(VarToStr(channel->VariableChanges().at(0).Value), u"*****");

  channel->Clear();
  channel->SetEnabled(false);
  ns->SetVariableValue(u"Num", Variant(9));
  // A disabled channel stops the record, not the set.
  EXPECT_TRUE(channel->VariableChanges().empty());
  EXPECT_EQ(ns->GetVariableValue(u"Num").AsInteger(), 9);
}

TEST_F(NamespaceTest, SettingAValueRereadsTheMacrosOfTheChain) {
  auto project = NewNamespace(u"Project", vtProject);
  auto local = NewNamespace(u"Local", vtLocal, project);
  project->SetMessageChannel(channel);
  local->SetParentNamespace(project);
  Add(project, u"Base", u"1", btString);
  Add(project, u"Twice", u"%Base%%Base%", btString, true);
  Add(local, u"Broken", u"%Base%", btInteger, true);

  // Base is found in Project, but the macros are reread as Local sees them: the value's own record
  // comes first, then Local's Broken, then Project's Twice.
  local->AppendToVariable(u"base", u"", Variant(u"x"));
  auto msgs = channel->VariableChanges();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(VarToStr(msgs[0].Value), u"1x");
  EXPECT_EQ(msgs[1].Name, u"Broken");
  // "1x" is not an integer, so reading Broken raises. The error text becomes its posted value and
  // the pass goes on to Twice.
  EXPECT_EQ(VarToStr(msgs[1].Value).find(u"Error : Variable Broken Is of Type Integer"), 0u);
  EXPECT_EQ(msgs[2].Name, u"Twice");
  EXPECT_EQ(VarToStr(msgs[2].Value), u"1x1x");
}

// A variable a lookup found is set as setting it by its name would: the same value, records
// (masked for a password) and rereads of the macros of the chain.
TEST_F(NamespaceTest, SettingAFoundVariableDoesWhatSettingItByNameDoes) {
  using TSet = void (*)(TVariableNamespace & ns, const String& name, const Variant& value);
  // Both ways run through the same steps below, so a difference in value, record or order shows up
  // against one expected list.
  const TSet kWays[] = {
      [](TVariableNamespace& ns, const String& name, const Variant& value) { ns.SetVariableValue(name, value); },
      [](TVariableNamespace& ns, const String& name, const Variant& value) {
        ns.SetFoundVariableValue(ns.ResolveVariable(name), value);
      }};
  for (TSet set : kWays) {
    channel->Clear();
    auto project = NewNamespace(u"Project", vtProject);
    auto local = NewNamespace(u"Local", vtLocal, project);
    project->SetMessageChannel(channel);
    local->SetParentNamespace(project);
    Add(project, u"Base", u"1", btString);
    Add(project, u"Pwd", u"s", btPassword);
    Add(project, u"Twice", u"%Base%%Base%", btString, true);
    set(*local, u"base", Variant(u"2"));
    set(*local, u"PWD", Variant(u"t"));
    std::vector<String> seen;
    for (const auto& m : channel->VariableChanges()) seen.push_back(m.Name + u"=" + VarToStr(m.Value));
    // Twice is posted again after the password although it does not use it: a set rereads the
    // macros in sight without asking which variables they refer to.
    EXPECT_EQ(seen, (std::vector<String>{u"Base=2", u"Twice=22", u"Pwd=*****", u"Twice=22"}));
    EXPECT_EQ(VarToStr(local->GetVariableValue(u"Base")), u"2");
    EXPECT_EQ(project->GetVariable(u"Pwd")->GetAsString(nullptr, true), u"t");
  }
}

// A channel that can say whether its receivers take variable-change records.
class TInterestChannel : public TRecordingMessageChannel, public IMessageInterest {
 public:
  // Answers for the variable-change records by the switch and takes all other messages, so that a
  // test can turn interest on and off while the channel stays attached.
  bool IsWanted(uint32_t msgID) const override { return msgID != TCoreVariableChangeMessage::ID || Wanted; }
  std::atomic<bool> Wanted{false};
};

// Records nobody takes are not made, but every value and macro is still computed as before.
TEST_F(NamespaceTest, ChangesNobodyTakesAreNotPostedYetMacrosAreRecomputed) {
  auto interest = std::make_shared<TInterestChannel>();
  auto ns = NewNamespace(u"Project", vtProject);
  ns->SetMessageChannel(interest);
  const String env = u"QL_NAMESPACE_TEST_MIRROR";
  // A value left in the process environment by an earlier run could make the mirror check pass by
  // itself.
  TEnvironment::Delete(env);
  Add(ns, u"Base", u"1", btString);
  ns->AddVariable(env, u"", btString, u"", u"[%Base%]", true, true, false, u"", u"");

  Reset(ns);
  ns->SetVariableValue(u"Base", Variant(u"2"));
  ns->AppendToVariable(u"Base", u"", Variant(u"3"));
  EXPECT_TRUE(interest->Messages().empty());
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"Base")), u"23");
  // Nothing in the test has read the macro, so "[23]" can only come from the reread that follows a
  // change, which ran although no record was wanted.
  EXPECT_EQ(TEnvironment::GetValue(env), u"[23]");  // the macro's mirror followed each change

  // The switch moves without the namespace being told, so interest has to be asked for again at
  // the next set and not remembered.
  interest->Wanted = true;
  ns->SetVariableValue(u"Base", Variant(u"4"));
  EXPECT_EQ(Names(interest->VariableChanges()), (std::vector<String>{u"Base", env}));
  interest->Clear();
  Reset(ns);
  EXPECT_EQ(interest->VariableChanges().size(), 2u);
  TEnvironment::Delete(env);
}

// The name-ordered list is kept between calls; each change of the table or of a name shows.
TEST_F(NamespaceTest, TheOrderedListFollowsAddsRemovalsAndRenames) {
  auto ns = NewNamespace(u"Project", vtProject);
  auto names = [&] {
    std::vector<String> result;
    for (const auto& v : ns->Variables()) result.push_back(v->GetName());
    return result;
  };
  Add(ns, u"b", u"");
  Add(ns, u"a_", u"");
  EXPECT_EQ(names(), (std::vector<String>{u"a_", u"b"}));
  // Asked again with nothing changed, the kept list must give the same answer.
  EXPECT_EQ(names(), (std::vector<String>{u"a_", u"b"}));
  Add(ns, u"A", u"");  // '_' sorts after the letters, as CompareText has it
  EXPECT_EQ(names(), (std::vector<String>{u"A", u"a_", u"b"}));
  ns->RemoveVariable(u"a_");
  EXPECT_EQ(names(), (std::vector<String>{u"A", u"b"}));
  // The rename goes through the variable and leaves the table alone, so the kept order is dropped
  // by the count of renames, not by the table's version.
  ns->GetVariable(u"b")->SetName(u"0b");
  EXPECT_EQ(names(), (std::vector<String>{u"0b", u"A"}));
  ns->Clear();
  EXPECT_TRUE(names().empty());
}

// A set skips the macro pass only when no macro lives anywhere: one made by cloning counts on its
// own, after the variable it was cloned from is gone.
TEST_F(NamespaceTest, AClonedMacroIsRereadAfterItsOriginalIsGone) {
  auto project = NewNamespace(u"Project", vtProject);
  Add(project, u"Base", u"1", btString);
  Add(project, u"Twice", u"%Base%%Base%", btString, true);
  IVariableNameSpacePtr clone = project->ThreadSafeClone();
  project.reset();
  clone->SetMessageChannel(channel);
  clone->SetVariableValue(u"base", Variant(u"2"));
  auto msgs = channel->VariableChanges();
  // One record for Base and one for the cloned macro; had the count gone with the original, the
  // second would be missing.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1].Name, u"Twice");
  EXPECT_EQ(VarToStr(msgs[1].Value), u"22");
}

// Every change of the table or of a macro flag keeps the count right, and a counted macro is
// still re-read after a change.
TEST_F(NamespaceTest, TheMacroCountFollowsTheTableAndChangesOfType) {
  auto project = NewNamespace(u"Project", vtProject);
  auto local = NewNamespace(u"Local", vtLocal, project);
  project->SetMessageChannel(channel);
  local->SetParentNamespace(project);
  Add(project, u"Base", u"1", btString);
  IVariablePtr twice = Add(project, u"Twice", u"%Base%%Base%", btString, true);
  // Sets through Local and returns the names posted: "Base" alone means that no macro was reread.
  auto changedAfterSet = [&] {
    channel->Clear();
    local->SetVariableValue(u"base", Variant(u"2"));
    return Names(channel->VariableChanges());
  };
  using TNames = std::vector<String>;
  EXPECT_EQ(project->GetMacroCount(), 1);
  EXPECT_EQ(changedAfterSet(), (TNames{u"Base", u"Twice"}));

  twice->SetIsMacro(false);
  EXPECT_EQ(project->GetMacroCount(), 0);
  EXPECT_EQ(changedAfterSet(), (TNames{u"Base"}));
  // A variable shared with a copy changes type there; the original namespace sees it.
  project->Copy()->GetVariable(u"twice")->SetIsMacro(true);
  // The flag was changed through a copy this namespace knows nothing of. Its count is right
  // because a flag change anywhere makes a count taken earlier stale.
  EXPECT_EQ(project->GetMacroCount(), 1);

  // A proxy of a macro is a macro of the namespace holding it.
  local->InsertProxyOf(twice, vtLocal);
  EXPECT_EQ(local->GetMacroCount(), 1);
  // Both the proxy in Local and the macro in Project answer to Twice, yet it is posted once, from
  // the nearest namespace.
  EXPECT_EQ(changedAfterSet(), (TNames{u"Base", u"Twice"}));
  local->RemoveProxies();
  EXPECT_EQ(local->GetMacroCount(), 0);
  Add(local, u"Twice", u"plain", btString);  // a plain variable inside hides the macro
  EXPECT_EQ(changedAfterSet(), (TNames{u"Base"}));
  local->RemoveVariable(u"Twice");

  Add(project, u"TWICE", u"plain", btString);  // replaces the macro of that name
  EXPECT_EQ(project->GetMacroCount(), 0);
  EXPECT_EQ(changedAfterSet(), (TNames{u"Base"}));

  // Flagged before the count was last taken, then added as a reader adds it.
  auto read = std::make_shared<TVariable>();
  read->SetName(u"Read");
  read->SetDefaultValue(u"[%Base%]");
  read->SetIsMacro(true);
  // The variable is already a macro but lies in no table yet, so it does not count until it is
  // added.
  EXPECT_EQ(local->GetMacroCount(), 0);
  local->AddChildObject(read);
  EXPECT_EQ(local->GetMacroCount(), 1);
  EXPECT_EQ(changedAfterSet(), (TNames{u"Base", u"Read"}));

  auto other = NewNamespace(u"Other", vtLocal);
  other->Assign(local);
  EXPECT_EQ(other->GetMacroCount(), 1);
  // The cast is needed because the count belongs to the class and not to the namespace interface.
  EXPECT_EQ(std::dynamic_pointer_cast<TVariableNamespace>(local->ThreadSafeClone())->GetMacroCount(), 1);
  local->RemoveVariable(u"READ");
  EXPECT_EQ(local->GetMacroCount(), 0);
  other->Clear();
  EXPECT_EQ(other->GetMacroCount(), 0);
  Add(project, u"Again", u"%Base%", btString, true);
  EXPECT_EQ(project->GetMacroCount(), 1);
  project->Clear();
  EXPECT_EQ(project->GetMacroCount(), 0);
}

TEST_F(NamespaceTest, ProxiesStandInsideAnotherNamespace) {
  auto project = NewNamespace(u"Project", vtProject);
  auto params = NewNamespace(u"Params", vtParameters, project);
  auto local = NewNamespace(u"Local", vtLocal, params);
  Add(project, u"Shared", u"outer");
  Add(params, u"Shared", u"param");
  Add(params, u"Hello", u"from params");
  auto source = NewNamespace(u"Caller", vtLocal);
  IVariablePtr proxied = Add(source, u"Shared", u"%Hello%");
  IVariablePtr other = Add(source, u"Other", u"o");

  EXPECT_THROW(local->InsertProxyOf(proxied, vtSystem), Exception);
  // Called on Local, but the proxy lands in Params, the namespace of the scope asked for. The
  // result is the variable that had to make way, null when there was none.
  EXPECT_EQ(local->InsertProxyOf(other, vtParameters), nullptr);  // nothing displaced
  EXPECT_TRUE(params->GetVariable(u"other")->GetIsProxy());
  IVariablePtr own = params->GetVariable(u"Shared");
  IVariablePtr displaced = params->InsertProxyOf(proxied, vtParameters);
  EXPECT_EQ(displaced, own);  // the parameter's own definition made way
  EXPECT_EQ(VarToStr(project->GetVariableValue(u"shared")), u"outer");
  IVariablePtr proxy = params->GetVariable(u"shared");
  ASSERT_TRUE(proxy->GetIsProxy());
  EXPECT_EQ(proxy->GetVariableScope(), vtParameters);

  // Reset through the proxy expands against the namespace that holds it.
  params->ResetVariables(params->ExpandExpressionFunc(), nullptr, true, TVariableScopes(), true);
  // The default is "%Hello%" and Caller has no Hello, so this text can only have come from
  // expanding against Params.
  EXPECT_EQ(VarToStr(proxied->GetAsVariant()), u"from params");
  proxy->SetAsString(u"written");
  EXPECT_EQ(VarToStr(proxied->GetAsVariant()), u"written");
  proxied->SetAsString(u"kept");
  params->ResetNonProxyVariables(params->ExpandExpressionFunc(), nullptr, true, TVariableScopes(), true);
  // A reset that included proxies would have gone through to the variable and made it "from
  // params" again.
  EXPECT_EQ(VarToStr(proxied->GetAsVariant()), u"kept");

  params->RemoveProxies();
  // Taking the proxy out does not bring back the definition it displaced. Whoever wants that one
  // again has to keep what InsertProxyOf returned and add it.
  EXPECT_FALSE(params->ContainsVariable(u"Shared"));
  EXPECT_TRUE(params->ContainsVariable(u"Hello"));
}

TEST_F(NamespaceTest, CopyAssignAndCloneSharingRules) {
  auto project = NewNamespace(u"Project", vtProject);
  auto ns = NewNamespace(u"Local", vtLocal, project);
  ns->SetMessageChannel(channel);
  IVariablePtr v = Add(ns, u"V", u"1");

  auto copy = ns->Copy();
  EXPECT_EQ(copy->GetVariable(u"V"), v);  // the same object, now pointing at the copy
  EXPECT_EQ(v->GetFullName(), u"Local.V");
  EXPECT_EQ(copy->GetParentNamespace(), project);
  EXPECT_EQ(copy->GetMessageChannel(), channel);

  auto other = NewNamespace(u"Other", vtProject);
  other->Assign(ns);
  EXPECT_EQ(other->GetName(), u"Local");
  EXPECT_EQ(other->GetNameSpaceScope(), vtLocal);
  EXPECT_EQ(other->GetVariable(u"v"), v);
  // Assign takes over the name, the scope and the variables but not the parent, where Copy keeps
  // the parent too.
  EXPECT_EQ(other->GetParentNamespace(), nullptr);

  auto clone = ns->ThreadSafeClone();
  // A clone has variables of its own, so the set below stays out of the original. Its parent is
  // the same object, though, so names found further out are still shared.
  EXPECT_NE(clone->GetVariable(u"V"), v);
  EXPECT_EQ(VarToStr(clone->GetVariableValue(u"V")), u"1");
  EXPECT_EQ(clone->GetParentNamespace(), project);
  EXPECT_EQ(clone->GetMessageChannel(), channel);
  EXPECT_NE(clone->GetID(), ns->GetID());
  clone->SetVariableValue(u"V", Variant(u"2"));
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"V")), u"1");
}

TEST_F(NamespaceTest, StoredFormGroupsAndChildren) {
  EXPECT_EQ(TSerializationRegistry::FindClass(u"variables"), &TVariableNamespace::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName(u"TQLVariablesCollection"),
            &TVariableNamespace::StaticClassInfo());
  auto ns = NewNamespace(u"Project", vtProject);
  EXPECT_EQ(TVariableNamespace().GetName(), u"No name");
  auto read = std::make_shared<TVariable>();
  read->SetName(u"zeta");
  read->SetGroupName(u"Build");
  ns->AddChildObject(read);
  ns->AddVariable(u"Alpha", u"build", btString, u"", u"", false, false, false, u"{id-1}", u"");
  ns->AddVariable(u"beta", u"Other", btString, u"", u"", false, false, false, u"", u"");
  std::vector<String> names;
  ns->GetChildren(
      [&](const ISerializablePtr& c) { names.push_back(std::dynamic_pointer_cast<IVariable>(c)->GetName()); });
  // Children come in name order whatever the order of adding, here with zeta added first.
  EXPECT_EQ(names, (std::vector<String>{u"Alpha", u"beta", u"zeta"}));
  EXPECT_EQ(ns->GetVariable(u"alpha")->GetObjectID(), u"{id-1}");
  // Being added as a child ties the variable to the namespace, as its full name shows.
  EXPECT_EQ(read->GetFullName(), u"Project.zeta");

  TStringList groups;
  ns->GetVariableGroupNames(groups);
  // "Build" and "build" count as one group, next to "Other".
  EXPECT_EQ(groups.Count(), 2);
}

// The owner sets values while another thread works on clones sharing the parent and channel.
TEST_F(NamespaceTest, ThreadSafeCloneUsedFromAnotherThread) {
  auto project = NewNamespace(u"Project", vtProject);
  project->SetMessageChannel(channel);
  auto local = NewNamespace(u"Local", vtLocal, project);
  Add(project, u"Shared", u"0", btString);
  Add(project, u"Macro", u"<%Shared%>", btString, true);
  Add(local, u"Own", u"0", btString);

  std::atomic<bool> stop{false};
  std::thread worker([&] {
    int i = 0;
    while (!stop.load()) {
      IVariableNameSpacePtr clone = local->ThreadSafeClone();
      clone->SetVariableValue(u"Own", Variant(i++));
      // Own lies in the clone, where no other thread can set it, so the exact value is known; i
      // has already moved on by one.
      EXPECT_EQ(VarToStr(clone->GetVariableValue(u"own")), VarToStr(Variant(i - 1)));
      const String shared = VarToStr(clone->GetVariableValue(u"Shared"));
      // Shared lies in the project, which the owner keeps setting, so the value may be any number
      // up to then. It starts as "0" and is never set to empty text.
      EXPECT_FALSE(shared.empty());
      // Adds nothing to the text, but takes the locks out to the project and posts a record while
      // the owner does the same from its side.
      clone->AppendToVariable(u"Shared", u"", Variant(u""));
    }
  });
  for (int i = 0; i < 300; ++i) {
    local->SetVariableValue(u"Own", Variant(i));
    local->SetVariableValue(u"Shared", Variant(i));
    // Makes the macro again on the owner's side, so a variable's own lock and the namespace locks
    // are in use together while the worker runs.
    local->GetVariableValue(u"Macro");
  }
  // Has to come before the join, which would otherwise wait for a loop that does not end.
  stop = true;
  worker.join();
  EXPECT_EQ(VarToStr(local->GetVariableValue(u"Own")), u"299");
}

}  // namespace
}  // namespace ql
