// The action base: defaults and stored rules, designer lists, status texts, the message path,
// expansion of properties, the tree walk, identity, cloning and validation.
#include "core/actions/Base.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/reflection/Rtti.h"
#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"

namespace ql::acttest {

// ---- the test types ---------------------------------------------------------------------------

QL_DEFINE_CLASS(TTestCopyAction, TQLAction) {
  b.SerializeAs(u"action.test.copy");
  // The type's one property, which several tests lean on: a run fails while it is blank, and the
  // alias list and error texts show it as "Target Folder".
  b.String(u"TargetFolder", &TTestCopyAction::GetTargetFolder, &TTestCopyAction::SetTargetFolder);
}

const TQLActionTypeInfo& TTestCopyAction::StaticActionTypeInfo() {
  // The first text doubles as the automatic description and as the heading over the type's own
  // properties; the second comes back as the keywords.
  static const TQLActionTypeInfo info{u"Test Copy", u"copy files", false};
  return info;
}

QL_DEFINE_CLASS(TTestCommentAction, TQLAction) { b.SerializeAs(u"action.test.comment"); }

const TQLActionTypeInfo& TTestCommentAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Test Comment", String(), true};
  return info;
}

TTestCommentAction::TTestCommentAction() = default;

void RegisterTestActionTypes() {
  // SetUp calls this function before each test of the fixture; the flag keeps the later calls from
  // registering the types a second time.
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Testing", ActionClassOf<TTestCopyAction>(), String());
    ActionService()->RegisterActionType(u"Testing", ActionClassOf<TTestCommentAction>(), String());
  });
}

namespace {

std::vector<String> Lines(const TStringList& list) {
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

std::vector<String> ScriptNames(const TQLAction& action) {
  std::vector<String> names;
  for (int i = 0; i < action.GetScriptCount(); ++i) names.push_back(action.GetScript(i)->GetName());
  return names;
}

// Keeps the context, root and namespace of the action that Running makes within reach of the test.
// Tests that need no run create bare actions and leave these members unused.
class ActionBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    projtest::EnsureProjectTypes();  // the validation error list
    RegisterTestActionTypes();
  }
  // An action running under a recording context, with a namespace of its own.
  std::shared_ptr<TTestCopyAction> Running() {
    // The action comes back started, but neither executed nor ended; the test makes those calls
    // itself. It starts under whatever FContext holds now, so a test that wants an empty record
    // replaces FContext before calling this.
    auto root = std::make_shared<TRootAction>();
    FNameSpace = std::make_shared<TVariableNamespace>();
    root->SetVariableNameSpace(FNameSpace);
    FRoot = root;
    auto action = Make<TTestCopyAction>();
    action->SetParent(root);
    action->StartAction(FContext);
    return action;
  }
  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace;
  std::shared_ptr<TRootAction> FRoot;
};

TEST_F(ActionBaseTest, StoredOrdinalsKeepTheirNumbers) {
  // The names of the removed statuses hold their places. Closing the gaps would shift the later
  // ones and change what a stored number means.
  EXPECT_EQ(bsDoNotUseRemoved_CheckCondition, 2);
  EXPECT_EQ(bsDoNotUseRemoved_SwitchingList, 8);
  EXPECT_EQ(bsCompletedSkipped, 9);
  EXPECT_EQ(static_cast<int>(TStatusTag::Error), 3);
  // Debug comes after Error, which also makes it the heaviest of the two where severities are
  // compared, as in message groups.
  EXPECT_LT(TStatusTag::Error, TStatusTag::Debug);
  EXPECT_EQ(gtOther, 5);
  EXPECT_EQ(atIncludeProjectAction, 18);
  EXPECT_EQ(naParentNextSibling, 4);
  EXPECT_EQ(String(CRLFToken), u"@@-^-@@");
  EXPECT_EQ(ConstToXMLPropType(1), ptStrings);
  EXPECT_EQ(ConstToXMLPropType(5), ptDouble);
}

TEST_F(ActionBaseTest, NewActionDefaultsAndScripts) {
  auto action = Make<TTestCopyAction>();
  EXPECT_TRUE(action->GetEnabled());
  EXPECT_EQ(action->GetRetryPauseInterval(), 1000u);
  EXPECT_TRUE(action->GetExpandActionLogTitle());
  EXPECT_EQ(action->GetPauseInterval(), 0u);
  EXPECT_EQ(action->GetActionStatus(), bsReady);
  EXPECT_EQ(action->GetOriginalActionID(), action->GetObjectID());
  // The comparison fixes the order of the scripts as well as their names. The comment type below
  // has Condition alone.
  EXPECT_EQ(ScriptNames(*action),
            (std::vector<String>{u"Condition", u"BeforeAction", u"AfterAction", u"OnStatusMessage", u"OnRetry"}));
  // Asked for in small letters, so this also shows that scripts are found by name whatever the
  // case.
  EXPECT_EQ(action->GetScriptByName(u"afteraction")->Params()->GetItemByName(u"Continue")->GetParamTypeInfo(),
            u"Boolean");
  EXPECT_EQ(ScriptNames(*Make<TTestCommentAction>()), std::vector<String>{u"Condition"});
  // A value over the limit is cut down and not refused: 20000000 becomes 18000000.
  action->SetPauseInterval(20000000);
  EXPECT_EQ(action->GetPauseInterval(), 18000000u);
}

TEST_F(ActionBaseTest, AutomaticTextsAreNotStored) {
  auto action = Make<TTestCopyAction>();
  const TPropInfo* description = action->ClassInfo().FindProperty(u"Description");
  const TPropInfo* title = action->ClassInfo().FindProperty(u"ActionLogTitle");
  action->SetDescription(u"TEST COPY");  // the automatic description in other letters
  // The same words in other letters count as the automatic description, so the text reads back in
  // its original case and is not stored.
  EXPECT_EQ(action->GetDescription(), u"Test Copy");
  EXPECT_FALSE(description->IsStored(*action));
  action->SetDescription(u"Copy the binaries");
  EXPECT_TRUE(description->IsStored(*action));
  // The automatic title is the description, "Copy the binaries". One letter in another case makes
  // it a text of its own, which is stored; setting the exact text makes it automatic again.
  action->SetActionLogTitle(u"copy the binaries");  // compared exactly: kept
  EXPECT_TRUE(title->IsStored(*action));
  action->SetActionLogTitle(u"Copy the binaries");
  EXPECT_FALSE(title->IsStored(*action));
  EXPECT_EQ(action->GetActionLogTitle(), u"Copy the binaries");
}

TEST_F(ActionBaseTest, StatusTexts) {
  // The run count shows up for a repeated completion only: three completed runs give "Completed x
  // 3", while two ignored errors give plain "Error Ignored".
  const struct {
    TQLActionStatus status;
    int runs;
    const Char* text;
  } cases[] = {{bsReady, 0, u""},
               {bsBreak, 1, u"Paused"},
               {bsRunning, 1, u"Running"},
               {bsSkipped, 1, u"Skipped"},
               {bsCompleted, 1, u"Completed"},
               {bsCompleted, 3, u"Completed x 3"},
               {bsError, 1, u"Error"},
               {bsErrorIgnored, 2, u"Error Ignored"},
               {bsCompletedSkipped, 1, u"Skipped"},
               {bsDoNotUseRemoved_SwitchingList, 1, u""}};
  auto action = Make<TTestCopyAction>();
  for (const auto& c : cases) {
    action->SetActionStatus(c.status);
    action->SetRunCount(c.runs);
    EXPECT_EQ(action->GetStatusText(), c.text) << c.status << " x" << c.runs;
  }
}

TEST_F(ActionBaseTest, DesignerLists) {
  auto action = Make<TTestCopyAction>();
  TStringList alias;
  // The list must be emptied before it is filled; with this line left in, the count would be 26.
  alias.Add(u"stale line");
  action->GetPropertyAlias(alias);
  // Asserted before the lookups by index. The base supplies the first 23 lines, then come the
  // type's heading and its one property: 23 + 2 = 25.
  ASSERT_EQ(alias.Count(), 25);
  EXPECT_EQ(alias[0], u"[Behaviour]");
  EXPECT_EQ(alias[2], u"IgnoreFailure=Ignore Failure");
  EXPECT_EQ(alias[16], u"SuppressStatusMessages=Suppress Log Messages");
  EXPECT_EQ(alias[22], u"ActionComment=Comment");
  EXPECT_EQ(alias[23], u"[Test Copy]");
  EXPECT_EQ(alias[24], u"TargetFolder=Target Folder");

  TStringList help;
  action->GetPropertyHelp(help);
  ASSERT_EQ(help.Count(), 15);
  EXPECT_EQ(help[0],
            u"Description=Describes the purpose of the action.\r\n\r\nClear this property to revert to an "
            u"automatic description.");
  EXPECT_EQ(help[14], u"ActionName=The action name, as shown in the Action Types list.");

  const std::vector<String> hiddenTail = {u"ActionDescription", u"InstanceID", u"OutputMonitors",
                                          u"Password",          u"Errors",     u"ErrorCount"};
  TStringList hidden;
  action->GetHiddenProperties(hidden);
  EXPECT_EQ(Lines(hidden),
            (std::vector<String>{u"ActionTypeID", u"NodeCollapsed", u"ChildActionCount", u"IsAction",
                                 u"ActionTextColor", u"ImpersonateToken", u"ImpersonateUser", u"ImpersonateUsername",
                                 u"ImpersonatePassword", u"ImpersonateUseNetCredOnly", u"ActionDescription",
                                 u"InstanceID", u"OutputMonitors", u"Password", u"Errors", u"ErrorCount"}));
  TStringList readOnly, nonSearch;
  action->GetReadOnlyProperties(readOnly);
  action->GetNonSearchProperties(nonSearch);
  EXPECT_EQ(Lines(readOnly), std::vector<String>{u"ActionPackage"});
  EXPECT_EQ(Lines(nonSearch), (std::vector<String>{u"ActionName", u"Password", u"EncryptedPassword", u"Cookie"}));
  EXPECT_EQ(action->GetDefaultPropertyName(), u"Description");
  // Two properties that come with the base are kept out of code completion, while the type's own
  // TargetFolder is offered.
  EXPECT_FALSE(action->ShowInCodeComplete(action->ClassInfo().FindProperty(u"Condition")));
  EXPECT_FALSE(action->ShowInCodeComplete(action->ClassInfo().FindProperty(u"enabled")));
  EXPECT_TRUE(action->ShowInCodeComplete(action->ClassInfo().FindProperty(u"TargetFolder")));
}

TEST_F(ActionBaseTest, ClassLevelInformation) {
  auto action = Make<TTestCopyAction>();
  EXPECT_EQ(action->InternalGetActionName(), u"Test Copy");
  EXPECT_EQ(action->GetActionKeywords(), u"copy files");
  EXPECT_EQ(TQLAction::StaticActionTypeInfo().ActionName, u"QuillonAction");
  EXPECT_EQ(action->GetActionPackage(), u"Core");
  EXPECT_EQ(action->GetImageIndex(), -1);  // outside the IDE no type image loads
  // Only the start of the year range is looked for, so its end can change without touching this
  // test.
  EXPECT_NE(action->GetCopyRight().find(u"2004-"), String::npos);
}

TEST_F(ActionBaseTest, BlankRequiredPropertyIsReported) {
  // Running leaves TargetFolder blank, and that is the failure the run has to report: once to the
  // context, and once in the action's own errors and count.
  auto action = Running();
  EXPECT_FALSE(action->DoExecute());
  ASSERT_EQ(FContext->Messages.size(), 1u);
  EXPECT_EQ(FContext->Messages[0].Text, u"TargetFolder is empty");
  EXPECT_EQ(FContext->Messages[0].Tag, TStatusTag::Error);
  EXPECT_EQ(action->GetErrorCount(), 1);
  EXPECT_EQ(action->GetErrors(), u"TargetFolder is empty");
  EXPECT_EQ(action->GetActionStatus(), bsError);
}

TEST_F(ActionBaseTest, FailedExpansionNamesThePropertyByItsCaption) {
  auto action = Running();
  // The bracket after FORMAT is not closed, so the expression cannot be worked out.
  action->SetTargetFolder(u"%$[FORMAT(]%");
  String expanded;
  // The failure comes back as false with a logged error and is not raised. The call passes the
  // property's name, and the message has to show its caption instead.
  EXPECT_FALSE(action->TryExpandExpression(u"TargetFolder", action->GetTargetFolder(), expanded, true));
  ASSERT_EQ(FContext->Messages.size(), 1u);
  const String text = FContext->Messages[0].Text;
  EXPECT_EQ(text.rfind(u"Error expanding Target Folder : ", 0), 0u) << ToUtf8(text);
  EXPECT_GT(text.size(), String(u"Error expanding Target Folder : ").size()) << "the reason is missing";
}

TEST_F(ActionBaseTest, MessageGroupsKeepTheHeaviestSeverity) {
  auto action = Running();
  // Both groups open at Information. The warning lifts the inner one, and closing that lifts the
  // outer one to Warning; the debug line then lifts the outer one to Debug. Starts and ends are
  // recorded as separate entries, so Groups holds two starts at 0 and 1, the inner end with
  // Warning at 2 and the outer end with Debug at 3.
  action->StartMessageGroup(u"outer", gtMessages, TStatusTag::Information);
  action->StartMessageGroup(u"inner", gtConsole, TStatusTag::Information);
  action->LogWarning(u"w");
  EXPECT_EQ(action->CurrentGroupSeverity(), TStatusTag::Warning);
  action->EndMessageGroup();  // closes with Warning and lifts the outer group
  EXPECT_EQ(action->CurrentGroupSeverity(), TStatusTag::Warning);
  action->LogDebug(u"d");
  EXPECT_EQ(action->CurrentGroupSeverity(), TStatusTag::Debug);
  action->EndMessageGroup();
  EXPECT_FALSE(action->IsInMessageGroup());
  ASSERT_EQ(FContext->Groups.size(), 4u);
  EXPECT_EQ(FContext->Groups[2].Tag, TStatusTag::Warning);
  EXPECT_EQ(FContext->Groups[3].Tag, TStatusTag::Debug);

  action->SetSuppressStatusMessages(true);
  action->StartMessageGroup(u"quiet", gtMessages, TStatusTag::Information);
  // Suppressing holds back the group and the message but not the bookkeeping: the context stays at
  // 4 groups and 2 messages, while the error count goes to 1.
  action->LogError(u"counted");
  action->EndMessageGroup();
  EXPECT_EQ(FContext->Groups.size(), 4u);
  EXPECT_EQ(FContext->Messages.size(), 2u);
  EXPECT_EQ(action->GetErrorCount(), 1);
}

TEST_F(ActionBaseTest, MetricsAndTitlesGoToTheContext) {
  auto action = Running();
  action->SendMetricInt(u"Build", u"Files", 3, false);
  action->SendMetricString(u"Build", u"Tool", u"cc", true);
  action->SetLogTitle(u"Title");
  EXPECT_EQ(FContext->Metrics, (std::vector<String>{u"Build/Files=3", u"Build/Tool=cc"}));
  EXPECT_EQ(FContext->Titles, std::vector<String>{u"Title"});
  action->EndAction(true);
  action->LogInfo(u"after the run");  // no context: nothing
  // Being empty also shows that the metrics and the title sent earlier did not travel as messages.
  EXPECT_TRUE(FContext->Messages.empty());
}

TEST_F(ActionBaseTest, LogToVariableReceivesTheMessages) {
  auto action = Running();
  FNameSpace->AddVariable(u"OUT", u"", btString, u"", u"", false, false, false, u"", u"");
  action->SetLogToVariable(u"OUT");
  action->SetTargetFolder(u"/dest");
  action->LogInfo(u"before");  // no buffer before the run
  EXPECT_TRUE(action->DoExecute());
  // Read while the action is still started: DoExecute itself has filled the variable, without
  // waiting for EndAction. "before" reached the context but is missing here.
  EXPECT_EQ(action->GetVariableAsString(u"OUT"), u"Copying to /dest\r\n");
  ASSERT_EQ(FContext->Messages.size(), 2u);
  EXPECT_EQ(FContext->Messages[1].Text, u"Copying to /dest");
}

// Before the run the title is only proved: a plain one is joined without a text of its own, any
// other goes the full way. Either way the warning comes exactly when the expansion raises.
TEST_F(ActionBaseTest, TheLogTitleIsProvedAsItExpands) {
  const struct {
    const Char* Title;
    bool Raises;
  } kCases[] = {{u"plain words", false}, {u"%V%x", false}, {u"a %V% and %%", false}, {u"%NOT_DEFINED%", true},
                {u"%$[FORMAT(]%", true}, {u"$(V)", false}, {u"%V.Length()%", true},  {u"%!V%", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(ToUtf8(c.Title));
    // Replaced before Running, which starts the action under it, so that each case counts its own
    // warnings only.
    FContext = std::make_shared<TRecordingContext>();
    auto action = Running();
    FNameSpace->AddVariable(u"V", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"v");
    action->SetTargetFolder(u"/dest");
    action->SetActionLogTitle(c.Title);
    bool raises = false;
    try {
      // Expanding the title directly is the yardstick: the run must warn for just those titles
      // that raise here.
      action->ExpandExpression(c.Title, true);
    } catch (const std::exception&) {
      raises = true;
    }
    EXPECT_EQ(raises, c.Raises);
    // A title that cannot be expanded costs a warning and nothing more; the run still succeeds.
    EXPECT_TRUE(action->DoExecute());
    size_t warnings = 0;
    for (const auto& m : FContext->Messages)
      if (m.Text.rfind(u"Expanding log title failed : ", 0) == 0) ++warnings;
    EXPECT_EQ(warnings, c.Raises ? 1u : 0u);
  }
}

// A text expanded again (a log title before, during and after its run) may be answered from
// what it read; every change that can alter the answer shows in the next expansion.
TEST_F(ActionBaseTest, AnExpansionAskedForAgainSeesEveryChangeOfWhatItRead) {
  using TChange = void (*)(TVariableNamespace & outer, TVariableNamespace & inner, IVariableNameSpacePtr & other);
  const struct {
    const char* Name;
    TChange Change;
    const Char* Expected;  // of the masked form
  } kCases[] = {
      {"nothing", [](TVariableNamespace&, TVariableNamespace&, IVariableNameSpacePtr&) {}, u"[old]"},
      {"set by name",
       [](TVariableNamespace& o, TVariableNamespace&, IVariableNameSpacePtr&) {
         o.SetVariableValue(u"V", Variant(u"new"));
       },
       u"[new]"},
      {"set on the variable",
       [](TVariableNamespace& o, TVariableNamespace&, IVariableNameSpacePtr&) {
         o.GetVariable(u"V")->SetAsString(u"new");
       },
       u"[new]"},
      {"hidden by an inner one",
       [](TVariableNamespace&, TVariableNamespace& i, IVariableNameSpacePtr&) {
         // Added as "v" while the text asks for "V": names match whatever their case, so the new
         // variable hides the outer one.
         i.AddVariable(u"v", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"inner");
       },
       u"[inner]"},
      {"now a password",
       [](TVariableNamespace& o, TVariableNamespace&, IVariableNameSpacePtr&) {
         // The value stays the same and only the type changes, so an answer that depended on the
         // value alone would still show "old" in clear.
         o.GetVariable(u"V")->SetVariableType(btPassword);
       },
       u"[*****]"},
      {"given a format",
       [](TVariableNamespace& o, TVariableNamespace&, IVariableNameSpacePtr&) {
         o.GetVariable(u"V")->SetFormatString(u"<%s>");
       },
       u"[<old>]"},
      {"now a macro",
       [](TVariableNamespace& o, TVariableNamespace&, IVariableNameSpacePtr&) {
         // A macro answers from its default value here, so both steps are needed to turn "old"
         // into "macro".
         const IVariablePtr v = o.GetVariable(u"V");
         v->SetDefaultValue(u"macro");
         v->SetIsMacro(true);
       },
       u"[macro]"},
      {"inner chained elsewhere",
       [](TVariableNamespace&, TVariableNamespace& i, IVariableNameSpacePtr& other) {
         other = std::make_shared<TVariableNamespace>();
         other->AddVariable(u"V", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"other");
         // The outer namespace and its variable are untouched; only the chain changes, and V must
         // now be found through the new parent.
         i.SetParentNamespace(other);
       },
       u"[other]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    auto outer = std::make_shared<TVariableNamespace>();
    auto inner = std::make_shared<TVariableNamespace>();
    // The action sees inner first and reaches V only through this link, so a change at either
    // level can alter the answer.
    inner->SetParentNamespace(outer);
    outer->AddVariable(u"V", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"old");
    auto root = std::make_shared<TRootAction>();
    root->SetVariableNameSpace(inner);
    auto action = Make<TTestCopyAction>();
    action->SetParent(root);
    EXPECT_EQ(action->SafeExpandExpression(u"[%V%]", true), u"[old]");
    // Asked a second time before the change, so that an answer kept from the first time gets its
    // chance to be used. The expansion after the change must then not repeat it.
    EXPECT_EQ(action->SafeExpandExpression(u"[%V%]", true), u"[old]");
    IVariableNameSpacePtr other;
    c.Change(*outer, *inner, other);
    EXPECT_EQ(action->SafeExpandExpression(u"[%V%]", true), c.Expected);
  }
}

// The variable read is gone: the text is no longer plain, and the full way reports the name.
TEST_F(ActionBaseTest, AnExpansionAskedForAgainFailsOnceItsVariableIsGone) {
  auto action = Running();
  FNameSpace->AddVariable(u"V", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"v");
  // Has to succeed first, so that there is an answer that might wrongly be given again once the
  // variable is removed.
  EXPECT_EQ(action->ExpandExpression(u"%V%/x", true), u"v/x");
  FNameSpace->RemoveVariable(u"V");
  EXPECT_THROW(action->ExpandExpression(u"%V%/x", true), Exception);
}

namespace {
// Rewrites "$(CONFIG)" into a reference before the expander sees the text.
class TRewritingAction : public TTestCopyAction {
 protected:
  // Returns a reference, so the result must live in one of the caller's two strings: the value
  // itself when there is nothing to rewrite, otherwise the buffer passed in. A local string would
  // be gone on return.
  const String& ActionExpandExpression(const String& value, String& rewritten) override {
    const size_t at = value.find(u"$(CONFIG)");
    if (at == String::npos) return value;
    rewritten = value;
    // Replaces the nine characters of "$(CONFIG)" at the first place found; the text around them
    // stays, so "out/$(CONFIG)/bin" becomes "out/%CFG%/bin".
    rewritten.replace(at, 9, u"%CFG%");
    return rewritten;
  }
};
}  // namespace

TEST_F(ActionBaseTest, EveryExpansionSeesTheTypesRewriting) {
  auto root = std::make_shared<TRootAction>();
  auto ns = std::make_shared<TVariableNamespace>();
  root->SetVariableNameSpace(ns);
  // Value and default differ on purpose: "Release" or "dflt" in a result shows which of them an
  // expansion read.
  ns->AddVariable(u"CFG", u"", btString, u"", u"dflt", false, false, false, u"", u"")->SetAsString(u"Release");
  ns->AddVariable(u"PW", u"", btPassword, u"", u"", false, false, false, u"", u"")->SetAsString(u"secret");
  auto action = std::make_shared<TRewritingAction>();
  action->SetParent(root);
  EXPECT_EQ(action->ExpandExpression(u"out/$(CONFIG)/bin", true), u"out/Release/bin");
  EXPECT_EQ(action->SafeExpandExpression(u"out/$(CONFIG)/bin", true), u"out/Release/bin");
  // The rewriting must come before the defaults are read as well, or the text would reach the
  // expander without the name CFG.
  EXPECT_EQ(action->ExpandExpressionDefaults(u"out/$(CONFIG)/bin", true), u"out/dflt/bin");
  EXPECT_EQ(action->ExpandExpression(u"$(CONFIG)", true), u"Release");
  // A text the plain way declines keeps the difference between the two forms.
  EXPECT_EQ(action->ExpandExpression(u"$(CONFIG):%PW%", true), u"Release:secret");
  // The same text through the masking form: the rewritten part reads the same, and only the
  // password gives way to stars.
  EXPECT_EQ(action->SafeExpandExpression(u"$(CONFIG):%PW%", true), u"Release:*****");
  EXPECT_EQ(action->ExpandExpression(u"no rewriting", true), u"no rewriting");
}

namespace {
// Answers CFG and TOP itself, the way a type with variables of its own does; TOP's value is
// itself an expansion, so working out the set must not ask for the set again.
class TLocalsAction : public TTestCopyAction {
 public:
  bool ActionHasVariables() const override { return true; }
  // Names what the action claims to define. UNANSWERED is listed although
  // GetLocalVariableValueAsString has no value for it, which gives the test a name that must
  // raise.
  std::unique_ptr<TStringList> GetDefinedVariables() override {
    auto names = std::make_unique<TStringList>();
    for (const Char* name : {u"CFG", u"TOP", u"UNANSWERED"}) names->Add(name);
    return names;
  }
  // Returns false for a name it does not know and leaves value as it was. TOP calls back into
  // ExpandExpression, so this method can be entered while an expansion is already under way.
  bool GetLocalVariableValueAsString(const String& name, String& value) override {
    if (SameText(name, u"CFG"))
      value = u"Debug";
    else if (SameText(name, u"TOP"))
      value = ExpandExpression(u"%ROOT%/$(CFG)", false);
    else
      return false;
    return true;
  }
};
}  // namespace

TEST_F(ActionBaseTest, AnActionsOwnVariablesHideTheNamespacesInEveryExpansion) {
  auto root = std::make_shared<TRootAction>();
  auto ns = std::make_shared<TVariableNamespace>();
  root->SetVariableNameSpace(ns);
  ns->AddVariable(u"CFG", u"", btString, u"", u"dflt", false, false, false, u"", u"")->SetAsString(u"Release");
  ns->AddVariable(u"ROOT", u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(u"/src");
  ns->AddVariable(u"PW", u"", btPassword, u"", u"", false, false, false, u"", u"")->SetAsString(u"secret");
  auto action = std::make_shared<TLocalsAction>();
  action->SetParent(root);
  // Direct use of CFG gives the action's own "Debug". TOP expands "%ROOT%/$(CFG)" within its own
  // value, where the namespace alone answers: ROOT is "/src" and CFG is "Release", hence
  // "/src/Release".
  const struct {
    const char16_t* text;
    const char16_t* plain;
    const char16_t* masked;
  } cases[] = {
      {u"out/%CFG%/bin", u"out/Debug/bin", u"out/Debug/bin"},
      {u"out/$(CFG)/bin", u"out/Debug/bin", u"out/Debug/bin"},
      {u"$(cfg.ToUpper)", u"DEBUG", u"DEBUG"},
      {u"%TOP%", u"/src/Release", u"/src/Release"},  // its own value sees the namespace only
      {u"%CFG%:%PW%", u"Debug:secret", u"Debug:*****"},
      {u"%ROOT%", u"/src", u"/src"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(action->ExpandExpression(c.text, true), c.plain);
    EXPECT_EQ(action->SafeExpandExpression(c.text, true), c.masked);
  }
  // The action's own variable wins here too, so the result is "Debug" and not the "dflt" of the
  // variable it hides.
  EXPECT_EQ(action->ExpandExpressionDefaults(u"%CFG%", true), u"Debug");
  // A name that is listed but gets no value must raise and not quietly expand to nothing.
  EXPECT_THROW(action->ExpandExpression(u"%UNANSWERED%", true), Exception);
  // Another action under the same namespace sees the namespace's value.
  auto plain = std::make_shared<TTestCopyAction>();
  plain->SetParent(root);
  EXPECT_EQ(plain->ExpandExpression(u"%CFG%", true), u"Release");
}

namespace {
// Keeps the list id its run saw.
class TListIDAction : public TTestCopyAction {
 public:
  String Seen;

 protected:
  // Takes the place of the copying, so the run succeeds although TargetFolder is blank. The id is
  // kept for the test to compare after the run.
  bool Execute() override {
    Seen = CurrentActionListID();
    return true;
  }
};
}  // namespace

TEST_F(ActionBaseTest, ARunSeesTheListItRunsIn) {
  auto root = std::make_shared<TRootAction>();
  root->SetVariableNameSpace(std::make_shared<TVariableNamespace>());
  auto action = std::make_shared<TListIDAction>();
  action->SetParent(root);
  action->StartAction(FContext);
  EXPECT_TRUE(action->DoExecute());
  EXPECT_EQ(action->Seen, FContext->GetCurrentActionListID());
  // Without this, two empty ids would pass the comparison above.
  EXPECT_FALSE(action->Seen.empty());
}

TEST_F(ActionBaseTest, NextActionWalk) {
  auto root = std::make_shared<TRootAction>();
  std::shared_ptr<TQLAction> a = Make<TTestCopyAction>(), b = Make<TTestCopyAction>(), c = Make<TTestCopyAction>();
  std::shared_ptr<TQLAction> a1 = Make<TTestCopyAction>(), a2 = Make<TTestCommentAction>(),
                             a3 = Make<TTestCopyAction>();
  // The tree is root with a, b and c, and a holds a1, a2 and a3. The comment a2 and the disabled b
  // are the ones to be passed over, one on each level.
  for (auto& x : {a, b, c}) x->SetParent(root);
  for (auto& x : {a1, a2, a3}) x->SetParent(a);
  b->SetEnabled(false);
  // Asks from the action itself, so the walk goes down to its children first.
  // GetParentGetNextAction goes on from an action that is finished, to the next sibling or up.
  auto next = [](const std::shared_ptr<TQLAction>& from) { return from->GetNextAction(from->AsAction()); };
  EXPECT_EQ(next(a), a1->AsAction());
  EXPECT_EQ(a1->GetParentGetNextAction(), a3->AsAction());  // the comment is skipped
  EXPECT_EQ(a3->GetParentGetNextAction(), c->AsAction());   // the disabled sibling is skipped
  EXPECT_EQ(c->GetParentGetNextAction(), nullptr);          // the root is done
  // The failed a keeps its children out of the walk: the next one is c, with b still disabled.
  a->SetActionStatus(bsError);
  EXPECT_EQ(next(a), c->AsAction());  // a failed action does not descend
  // Set back to ready, so that being disabled is the only reason left for not going down.
  a->SetActionStatus(bsReady);
  a->SetEnabled(false);
  EXPECT_EQ(next(a), c->AsAction());

  a1->SetParent(nullptr);
  EXPECT_EQ(a->GetChildActionCount(), 2);
  EXPECT_EQ(a1->GetParent(), nullptr);
  // Finds a3 two levels down by its id in small letters, so the search covers the whole tree and
  // ignores case.
  EXPECT_EQ(root->GetActionByOriginalID(LowerCase(a3->GetOriginalActionID())), a3->AsAction());
}

TEST_F(ActionBaseTest, IdentityAcrossResets) {
  auto action = Make<TTestCopyAction>();
  const String first = action->GetObjectID();
  // Gives the action a new id and leaves the original alone, which is what allows RestoreID to go
  // back. ResetAllIDs makes the two equal again.
  action->ResetID();
  EXPECT_NE(action->GetObjectID(), first);
  EXPECT_EQ(action->GetOriginalActionID(), first);
  action->RestoreID();
  EXPECT_EQ(action->GetObjectID(), first);
  action->ResetAllIDs();
  EXPECT_EQ(action->GetOriginalActionID(), action->GetObjectID());
}

// The original id is the id itself until the two part: each change of either must read back.
TEST_F(ActionBaseTest, TheOriginalIdKeepsWhatTheIdWas) {
  auto made = Make<TTestCopyAction>();
  const String first = made->GetObjectID();
  made->SetObjectID(u"{second}");
  EXPECT_EQ(made->GetOriginalActionID(), first);
  made->SetObjectID(u"{third}");
  EXPECT_EQ(made->GetOriginalActionID(), first);
  // Now the two are equal once more. The next change must part them again without losing the first
  // id.
  made->SetObjectID(first);
  EXPECT_EQ(made->GetOriginalActionID(), first);
  made->SetObjectID(u"{fourth}");
  EXPECT_EQ(made->GetOriginalActionID(), first);  // back at the original and off again

  made->SetOriginalActionID(u"{own}");
  EXPECT_EQ(made->GetOriginalActionID(), u"{own}");
  // Goes back to the original id as it stands now, "{own}", and not to the id the action was made
  // with.
  made->RestoreID();
  EXPECT_EQ(made->GetObjectID(), u"{own}");
  EXPECT_EQ(made->GetOriginalActionID(), u"{own}");
  made->ResetID();
  EXPECT_EQ(made->GetOriginalActionID(), u"{own}");
  EXPECT_NE(made->GetObjectID(), u"{own}");

  // A read action's original id is the id read, and stays it when the id changes after.
  auto read = std::dynamic_pointer_cast<TQLAction>(
      TSerializableObject::NewInstance(TTestCopyAction::StaticClassInfo(), nullptr, String()));
  ASSERT_TRUE(read);
  // Plays the part of a reader: the id arrives while osReading is set, then the state is cleared
  // and Loaded is called. An id set in this phase also becomes the original.
  read->SetObjectStates(TObjectStates{osReading});
  read->SetObjectID(u"{read}");
  read->SetObjectStates(TObjectStates());
  read->Loaded();
  EXPECT_EQ(read->GetOriginalActionID(), u"{read}");
  read->SetObjectID(u"{later}");
  EXPECT_EQ(read->GetOriginalActionID(), u"{read}");
}

// Objects a reader makes get no id until one is read or the reading ends without one; each must
// still end up with its own, made once, and an action's original id must follow it.
TEST_F(ActionBaseTest, AnIdNoReaderSetIsMadeOnce) {
  const auto made = [](const TClassInfo& cls) {
    auto object = TSerializableObject::NewInstance(cls, nullptr, String());
    EXPECT_TRUE(object);
    return object;
  };
  // Two ids of normally made objects come first. Each of the two classes then adds three: read to
  // the end, asked for first, and shared by two threads. 2 + 2 x 3 = 8 if no id repeats; "{given}"
  // is not put in.
  std::set<String> ids{Make<TTestCopyAction>()->GetObjectID(), std::make_shared<TVariable>()->GetObjectID()};
  for (const TClassInfo* cls : {&TTestCopyAction::StaticClassInfo(), &TVariable::StaticClassInfo()}) {
    // Goes through a reading that sets no id, so the id has to be made when the reading ends or
    // when it is first asked for.
    auto readToEnd = made(*cls);
    readToEnd->SetObjectStates(TObjectStates{osReading});
    readToEnd->SetObjectStates(TObjectStates());
    // Asked for its id without any reading; the second call must give the same id and not make
    // another.
    auto readFirst = made(*cls);
    const String first = readFirst->GetObjectID();
    EXPECT_EQ(readFirst->GetObjectID(), first);
    for (const auto& object : {readToEnd, readFirst}) {
      EXPECT_EQ(object->GetObjectID().size(), 38u);
      ids.insert(object->GetObjectID());
      // The variable class is no action and has no original id, so the cast decides whether there
      // is one to check.
      if (auto* action = dynamic_cast<TQLAction*>(object.get())) {
        EXPECT_EQ(action->GetOriginalActionID(), action->GetObjectID());
      }
    }
    auto given = made(*cls);
    given->SetObjectID(u"{given}");
    given->SetObjectStates(TObjectStates());
    given->Loaded();
    EXPECT_EQ(given->GetObjectID(), u"{given}");
    if (auto* action = dynamic_cast<TQLAction*>(given.get())) {
      EXPECT_EQ(action->GetOriginalActionID(), u"{given}");
    }

    // Two threads reading it first see one id.
    auto shared = made(*cls);
    // Each thread writes a slot of its own, and the join comes before the comparison, so the two
    // do not share data apart from the object under test.
    String seen[2];
    std::thread other([&] { seen[1] = shared->GetObjectID(); });
    seen[0] = shared->GetObjectID();
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    ids.insert(seen[0]);
  }
  EXPECT_EQ(ids.size(), 8u);
}

TEST_F(ActionBaseTest, CloneWithoutChildrenGetsANewID) {
  auto parent = Make<TTestCopyAction>();
  parent->SetTargetFolder(u"/out");
  parent->SetDescription(u"Parent");
  Make<TTestCopyAction>()->SetParent(parent);
  // The first argument leaves out the children and the last asks for a new id; the values are
  // copied either way.
  IQLActionPtr copy = parent->CloneAction(false, nullptr, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetObjectID(), parent->GetObjectID());
  EXPECT_EQ(copy->GetChildActionCount(), 0);
  EXPECT_EQ(copy->GetDescription(), u"Parent");
  auto typed = std::dynamic_pointer_cast<TTestCopyAction>(copy);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetTargetFolder(), u"/out");
  EXPECT_EQ(parent->CloneAction(true, nullptr, false)->GetChildActionCount(), 1);
}

// The copy is what a save would hold: scripts keep their text, children their own values and ids.
TEST_F(ActionBaseTest, CloneWithChildrenCarriesScriptsAndChildValues) {
  auto parent = Make<TTestCopyAction>();
  // Quotes, markup characters and a line break are in the text because they would suffer first if
  // the copy failed to escape and restore them.
  parent->GetScriptByName(u"BeforeAction")->SetScript(u"log(\"<&'\");\r\nnext();");
  auto child = Make<TTestCopyAction>();
  child->SetTargetFolder(u"/child");
  child->SetParent(parent);
  IQLActionPtr copy = parent->CloneAction(true, nullptr, false);
  ASSERT_EQ(copy->GetChildActionCount(), 1);
  EXPECT_EQ(copy->GetScriptByName(u"BeforeAction")->GetScript(), u"log(\"<&'\");\r\nnext();");
  auto copiedChild = std::dynamic_pointer_cast<TTestCopyAction>(copy->GetChildAction(0));
  ASSERT_NE(copiedChild, nullptr);
  EXPECT_EQ(copiedChild->GetTargetFolder(), u"/child");
  // With false as the last argument the child keeps its id, although the copy is another object
  // and hangs under the copied parent.
  EXPECT_EQ(copiedChild->GetObjectID(), child->GetObjectID());
  EXPECT_NE(copiedChild, child);
  EXPECT_EQ(copiedChild->GetParent(), copy);
}

namespace {
class TRaisingAction : public TTestCopyAction {
 public:
  // Raises where a check would return false, so validation has to turn the exception into an entry
  // for this action.
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { throw Exception(u"broken settings"); }
};
// Notes an error and passes all the same: what it noted goes with its entry.
class TNotingAction : public TTestCopyAction {
 public:
  bool Validate(const std::shared_ptr<IQLActionValidationError>& entry) override {
    entry->AddError(u"Note", u"only a note", nullptr);
    return true;
  }
};
}  // namespace

TEST_F(ActionBaseTest, ValidationEntriesOnlyForFailures) {
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  auto root = std::make_shared<TRootAction>();
  // Its blank TargetFolder fails a run but is no validation error, so this action must leave no
  // entry.
  Make<TTestCopyAction>()->SetParent(root);
  auto bad = std::make_shared<TRaisingAction>();
  bad->SetParent(root);
  auto app = std::make_shared<TFakeApplicationInstance>();
  EXPECT_FALSE(root->InternalValidate(app, list, true));
  ASSERT_EQ(list->GetErrorCount(), 1);
  EXPECT_EQ(list->GetValidationErrors(0)->GetActionID(), bad->GetObjectID());
  // The raised text belongs to no property, so nothing stands before the equals sign.
  EXPECT_EQ(list->GetValidationErrors(0)->GetErrors()[0], u"=broken settings");
  // The application instance is taken back after the check, even though Validate raised.
  EXPECT_EQ(bad->GetAppInstance(), nullptr);
  // A disabled action is not checked, so the same tree now passes. The first list still holds its
  // entry, hence the fresh one.
  bad->SetEnabled(false);
  auto fresh = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  EXPECT_TRUE(root->InternalValidate(app, fresh, true));
  EXPECT_EQ(fresh->GetErrorCount(), 0);
}

TEST_F(ActionBaseTest, ValidationEntriesNameTheFailedActionsInTheirOrder) {
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  // Set on the list before the check; the entries must carry this id and name.
  list->SetActionList(u"{T1}", u"Build");
  auto root = std::make_shared<TRootAction>();
  Make<TTestCopyAction>()->SetParent(root);
  std::make_shared<TNotingAction>()->SetParent(root);
  auto first = std::make_shared<TRaisingAction>();
  first->SetDescription(u"First broken");
  first->SetParent(root);
  auto second = std::make_shared<TRaisingAction>();
  second->SetDescription(u"Second broken");
  second->SetParent(first);  // a child is checked after its parent
  auto app = std::make_shared<TFakeApplicationInstance>();
  EXPECT_FALSE(root->InternalValidate(app, list, true));
  ASSERT_EQ(list->GetErrorCount(), 2);
  // The parent's entry comes first and the child's second; a parent that fails does not keep its
  // children from being checked.
  const auto a = list->GetValidationErrors(0), b = list->GetValidationErrors(1);
  EXPECT_EQ(a->GetActionID(), first->GetObjectID());
  EXPECT_EQ(a->GetActionDesc(), u"First broken");
  EXPECT_EQ(a->GetActionListID(), u"{T1}");
  EXPECT_EQ(a->GetActionListName(), u"Build");
  EXPECT_EQ(a->GetImageIndex(), first->GetImageIndex());
  EXPECT_EQ(b->GetActionID(), second->GetObjectID());
  EXPECT_EQ(b->GetActionDesc(), u"Second broken");
  // The passing action's note is gone with it; each entry holds its own lines.
  ASSERT_EQ(a->GetErrors().Count(), 1);
  // One line each: neither the other action's text nor the note of the passing action may have
  // slipped in.
  ASSERT_EQ(b->GetErrors().Count(), 1);
  EXPECT_EQ(b->GetErrors()[0], u"=broken settings");
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ql::acttest
