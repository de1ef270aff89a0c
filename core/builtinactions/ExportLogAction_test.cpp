// The export-log action: which export of the application instance each fragment and project kind
// reaches, with which id and options; what a file saved before reads as; the errors of a failing
// export.
#include "core/builtinactions/ExportLogAction.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/TestSupport.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "platform/rtl/FileSystem.h"

namespace ql::bitest {
namespace {

// An application instance that records the export it was asked for.
class TExportingApp final : public IQLApplicationInstance {
 public:
  // Filled by position in the Record calls: eight strings, then format, options and the recursive
  // flag. Two swapped strings would still compile and show up only as failed expectations.
  struct TCall {
    String Kind, ID, File, Style, Theme, Other, Template, Source;
    TExportFormat Format = efXML;
    TQLLogExportOptions Options;
    bool Recursive = false;
  };

  bool LoadProject(const String&, TProjectLogMode, const IQLApplicationInstancePtr&, bool,
                   const TDBProgressCallback&) override {
    // No test loads a project through the instance; the fixture sets Project directly.
    return false;
  }
  void CloseProject() override {}
  IQLProjectPtr GetProject() const override { return Project.lock(); }
  String GetProjectFileName() const override { return String(); }
  IVariableNameSpacePtr GetVariableNameSpace() const override { return nullptr; }
  IMessageChannelPtr GetActionMessageChannel() const override { return nullptr; }
  IMessageChannelPtr GetVariableMessageChannel() const override { return nullptr; }
  std::shared_ptr<IQLLogReceiver> GetLogReceiver() const override { return nullptr; }
  bool GetDisableSaveLogtoArchive() const override { return false; }  // it records what is exported
  String GetEntryActionListID() const override { return String(); }
  void SetEntryActionListID(const String&) override {}
  bool GetIsInteractive() const override { return false; }
  void SetIsInteractive(bool) override {}
  IQLApplicationInstancePtr GetParent() const override { return Parent; }
  void SetParentApplication(const IQLApplicationInstancePtr&, bool) override {}
  void ResetNonProxyVariables() override {}
  void SetModified(bool) override {}
  bool ExportCurrentLog(const std::shared_ptr<IStringExpand>&, const String& file, TExportFormat format,
                        const String& style, const String& theme, TQLLogExportOptions options, const String& other,
                        const String& templ, const String& source, bool) override {
    // This export has no id or recursive argument, so they are recorded as empty and false. The
    // last Boolean argument is not recorded.
    return Record({u"current", String(), file, style, theme, other, templ, source, format, options, false});
  }
  bool ExportTargetLog(const std::shared_ptr<IStringExpand>&, const String& id, const String& file,
                       TExportFormat format, const String& style, const String& theme, TQLLogExportOptions options,
                       const String& other, const String& templ, const String& source) override {
    // A target export has no recursive argument either, so false is recorded; only an action
    // export passes one on.
    return Record({u"target", id, file, style, theme, other, templ, source, format, options, false});
  }
  bool ExportActionLog(const std::shared_ptr<IStringExpand>&, const String& id, bool recursive, const String& file,
                       TExportFormat format, const String& style, const String& theme, TQLLogExportOptions options,
                       const String& other, const String& templ, const String& source) override {
    return Record({u"action", id, file, style, theme, other, templ, source, format, options, recursive});
  }

  // Weak: the action keeps the context of its last run, which answers with this instance, and the
  // project holds the action; a strong reference would close the ring and leak all three.
  std::weak_ptr<IQLProject> Project;
  // Null unless a test sets it, which stands for a build that no other project included.
  IQLApplicationInstancePtr Parent;
  std::vector<TCall> Calls;
  std::function<void()> Fault;  // raised from inside the export
  bool Answer = true;

 private:
  // Stores the call before raising the fault, so a call that throws is still recorded. Answer
  // counts only when Fault is empty or returns normally.
  bool Record(TCall call) {
    Calls.push_back(std::move(call));
    if (Fault) Fault();
    return Answer;
  }
};

// Joins a real project, with a start list and a second list, to the recording instance and one
// export action. A test changes the action's fields, calls Run, then reads app_->Calls for what
// was exported and Texts for what was logged. TearDown also serves as a leak check for every test.
class ExportLogActionTest : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    project_ = TQLProject::Create();
    // In a new project this list is also the one found under the name "Default", which the
    // included-project case relies on.
    main_ = project_->GetActionLists()->GetStartActionList();
    other_ = project_->GetActionLists()->AddNewActionList(u"Other");
    action_ = std::make_shared<TExportLogAction>();
    // The test context answers null for its project, so the action has to reach its project, and
    // the OUT variable, through this parent.
    action_->SetParent(main_->GetRootAction());
    action_->FOutputFile = u"%OUT%/log.xml";
    // Makes "%OUT%/log.xml" expand to "/tmp/x/log.xml". Nothing is written there, since the
    // instance only records the call.
    project_->GetVariables()->AddVariable(u"OUT", u"", btString, u"", u"/tmp/x", false, false, false, u"", u"");
    app_->Project = project_;
  }
  void TearDown() override {
    // What a test made goes with it: a reference ring through the run's context would keep it all.
    const std::weak_ptr<TExportingApp> app = app_;
    // Weak references taken before the resets can tell afterwards whether the objects were really
    // destroyed, without keeping them alive.
    const std::weak_ptr<TQLProject> project = project_;
    // Every strong reference the fixture holds has to go before the checks below, or they would
    // report the fixture's own hold as a leak.
    FContext.reset();
    action_.reset();
    main_.reset();
    other_.reset();
    project_.reset();
    app_.reset();
    // An object still alive here is held by something other than the fixture, such as a ring
    // through the action's kept context.
    EXPECT_TRUE(app.expired());
    EXPECT_TRUE(project.expired());
    TTempDirTest::TearDown();
  }

  // Each run gets a fresh recorder, so the messages read afterwards are those of the last run
  // alone. The action sees the wrapper; the fixture keeps the recorder inside it.
  bool Run() {
    auto context = std::make_shared<TRecordingContext>();
    FContext = context;
    return RunOnce(*action_, std::make_shared<TAppContext>(context, app_));
  }
  // Call Run first: FContext is null until then.
  std::vector<String> Texts() const {
    std::vector<String> t;
    for (const TSent& m : FContext->Messages) t.push_back(m.Text);
    return t;
  }

  // The recording context, answering with the test's application instance.
  class TAppContext final : public IQLActionContext {
   public:
    TAppContext(std::shared_ptr<TRecordingContext> inner, std::shared_ptr<TExportingApp> app)
        : FInner(std::move(inner)), FApp(std::move(app)) {}
    // Progress and messages are passed to the recorder. The other notifications are dropped, so
    // the exact message lists in the tests hold only what the action logs.
    void SendProgress(const IQLActionPtr& a, const String& t, int p) override { FInner->SendProgress(a, t, p); }
    void SendMessage(const IQLActionPtr& a, const String& t, TStatusTag s) override { FInner->SendMessage(a, t, s); }
    void SendMetricInt(const IQLActionPtr&, const String&, const String&, int, bool) override {}
    void SendMetricString(const IQLActionPtr&, const String&, const String&, const String&, bool) override {}
    void SendActionGroupEndMessage(const IQLActionPtr&, bool) override {}
    void SendActionPausingMessage(const IQLActionPtr&) override {}
    void SendActionContinuingMessage() override {}
    void SendSetLogTitleMessage(const String&) override {}
    void SendSetActionLogTitleMessage(const IQLActionPtr&, const String&) override {}
    // Counted here and not forwarded, so the notice does not appear among the texts.
    void SendExportLogMessage() override { ++ExportNotices; }
    void SendStartMessageGroup(const IQLActionPtr&, const String&, TMessageGroupType, TStatusTag) override {}
    void SendEndMessageGroup(const IQLActionPtr&, TStatusTag) override {}
    IQLProjectPtr GetProject() const override { return nullptr; }
    // Export throws if this is null, so it is the one answer of the context that an export cannot
    // do without.
    IQLApplicationInstancePtr GetApplicationInstance() const override { return FApp; }
    std::shared_ptr<ITargetDependencyChain> GetDependencyChain() const override { return nullptr; }
    std::shared_ptr<IStepper> GetStepper() const override { return nullptr; }
    std::shared_ptr<ITargetsRunning> GetRunningList() const override { return nullptr; }
    bool GetEnableBreakPoints() const override { return false; }
    bool ExecuteScript(const IQLActionPtr&, const String&, Variant&) override { return false; }
    void Synchronize(const std::function<void()>&) override {}
    String GetCurrentActionListID() const override { return String(); }
    bool GetIsAsync() const override { return false; }
    void LockObject(const String&) override {}
    void UnLockObject(const String&) override {}
    ITargetPtr GetCurrentActionList() const override { return nullptr; }
    bool GetBuildStoppedResult() const override { return false; }
    bool GetBuildStopped() const override { return false; }
    bool GetExceptionOccurred() const override { return false; }
    int GetCallDepth() const override { return 0; }
    void SetCallDepth(int) override {}
    int ExportNotices = 0;

   private:
    std::shared_ptr<TRecordingContext> FInner;
    std::shared_ptr<TExportingApp> FApp;
  };

  std::shared_ptr<TQLProject> project_;
  ITargetPtr main_, other_;
  std::shared_ptr<TExportLogAction> action_;
  // Created with the fixture object. GoogleTest makes a new fixture for each test, so Calls, Fault
  // and Answer start fresh.
  std::shared_ptr<TExportingApp> app_ = std::make_shared<TExportingApp>();
  std::shared_ptr<TRecordingContext> FContext;
};

// One action runs through all the rows, so every row sets each field that the choice of export
// depends on.
TEST_F(ExportLogActionTest, EachFragmentReachesItsExport) {
  // The id a file would store. The expAction row expects the export to receive the object id
  // instead, which shows that the lookup took place.
  const String actionOriginal = action_->GetOriginalActionID();
  struct TCase {
    TExportFragment Fragment;
    bool Included, FromRoot, NoHeader;
    TExportFormat Format;
    const char16_t* Kind;
    String ID;
    bool Root;  // the XML root among the options
  } cases[] = {
      {expFull, false, false, false, efXML, u"current", String(), true},
      {expFull, true, true, false, efXML, u"current", String(), true},
      // An included project's whole log is its "Default" target's.
      {expFull, true, false, false, efXML, u"target", main_->GetID(), true},
      {expActionList, false, false, false, efXML, u"target", other_->GetID(), true},
      {expActionList, false, false, true, efXML, u"target", other_->GetID(), false},
      // Only XML leaves the root out; any other format puts it back and clears the setting.
      {expActionList, false, false, true, efHTML, u"target", other_->GetID(), true},
      {expAction, false, false, false, efText, u"action", action_->GetObjectID(), true},
  };
  for (const TCase& c : cases) {
    // The check for exactly one call below needs an empty list on each pass.
    app_->Calls.clear();
    project_->SetIsIncluded(c.Included);
    action_->FExportFragment = c.Fragment;
    action_->FExportFromRoot = c.FromRoot;
    // Has to be set anew in every row, because the HTML row makes Export clear it.
    action_->FNoHeaderForFragment = c.NoHeader;
    action_->FExportFormat = c.Format;
    // The action is given the target ID, while the rows expect the value of GetID, so passing the
    // property straight through would fail.
    action_->FActionListID = other_->GetTargetID();
    action_->FFragmentActionID = actionOriginal;
    // The pointer difference is the row's index, counted from 0, and labels a failure with it. It
    // works because c is a reference into the array; a copy would have an unrelated address.
    SCOPED_TRACE(&c - cases);
    ASSERT_TRUE(Run());
    ASSERT_EQ(app_->Calls.size(), 1u);
    const TExportingApp::TCall& call = app_->Calls[0];
    EXPECT_EQ(call.Kind, c.Kind);
    EXPECT_EQ(call.ID, c.ID);
    EXPECT_EQ(call.File, u"/tmp/x/log.xml");
    EXPECT_EQ(call.Format, c.Format);
    EXPECT_EQ(call.Source, action_->GetObjectID());
    // The root is missing in just one row: an action-list fragment as XML with NoHeader set.
    EXPECT_EQ(call.Options.Contains(eoIncludeXMLRoot), c.Root);
    EXPECT_EQ(call.Options.Contains(eoExportFromRoot), c.FromRoot);
    if (c.Format != efXML) {
      EXPECT_FALSE(action_->FNoHeaderForFragment);
    }
    // Compares the full list: with no template there is no template notice, and nothing else may
    // be logged.
    EXPECT_EQ(Texts(), (std::vector<String>{u"Exporting log to file: /tmp/x/log.xml", u"Success"}));
  }
}

// The four Boolean settings are turned away from their initial values, so one that is not passed
// on shows up. The summary is left alone to show that an untouched option gets through as well.
TEST_F(ExportLogActionTest, OptionsStyleThemeAndParametersPassOn) {
  action_->FErrorActionsOnly = true;
  action_->FIncludeOutput = false;
  action_->FIncludeHiddenActions = true;
  action_->FIncludeSearch = false;
  action_->FHTMLStyle = TLogExportHTMLStyle::Tree;
  action_->FHTMLTheme = TLogExportHtmlTheme::Light;
  action_->FOtherParameters.Add(u"Title=Nightly");
  action_->FTemplateFile = u"%OUT%/mine.xsl";
  ASSERT_TRUE(Run());
  // at() throws if no export was recorded, where an index would read past the end.
  const TExportingApp::TCall& call = app_->Calls.at(0);
  EXPECT_TRUE(call.Options.Contains(eoErrorActionsOnly));
  EXPECT_TRUE(call.Options.Contains(eoIncludeHiddedActions));
  EXPECT_FALSE(call.Options.Contains(eoIncludeActionOutput));
  EXPECT_FALSE(call.Options.Contains(eoIncludeSearch));
  EXPECT_TRUE(call.Options.Contains(eoIncludeSummary));
  EXPECT_EQ(call.Style, u"Tree");
  EXPECT_EQ(call.Theme, u"Light");
  // The text of a string list ends its lines with a line break; Trim drops it so that only the
  // parameter is compared.
  EXPECT_EQ(Trim(call.Other), u"Title=Nightly");
  EXPECT_EQ(call.Template, u"/tmp/x/mine.xsl");
  // The template notice comes second, after the "Exporting log to file" line and before "Success".
  EXPECT_EQ(Texts()[1], u"Using alternative template file: /tmp/x/mine.xsl");
}

TEST_F(ExportLogActionTest, FailingExports) {
  // A refused export, a file error (a folder that does not exist) and any other error.
  app_->Answer = false;
  EXPECT_FALSE(Run());
  EXPECT_EQ(Texts().back(), u"Failed");
  // The failure must be logged as an error and not merely as text that says so.
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Error);

  // With the answer back to true, the false result below can come only from the exception.
  app_->Answer = true;
  // Execute catches this as a stream error, so the run returns false and nothing leaves it.
  app_->Fault = [] { throw EFileCreateError("/no/such/folder/log.xml", ENOENT); };
  EXPECT_FALSE(Run());
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message, with the path and the system's reason, is left open.
  EXPECT_EQ(Texts().back().rfind(u"Error Exporting Log : Cannot create file", 0), 0u) << ToUtf8(Texts().back());

  // Neither a stream nor a file error: Execute logs it and throws it on, so the message is the
  // last text although the run never returned.
  app_->Fault = [] { throw Exception(u"boom"); };
  EXPECT_THROW(Run(), Exception);
  EXPECT_EQ(Texts().back(), u"Error Exporting Log : boom");
}

// First what Loaded makes of a stored stylesheet, then what validation and the description say
// when there is no output file.
TEST_F(ExportLogActionTest, StoredTemplateAndValidation) {
  const struct {
    const char16_t* Stored;
    const char16_t* Template;
    TLogExportHTMLStyle Style;
  } cases[] = {
      {u"ConvertLogToHTML.xsl", u"", TLogExportHTMLStyle::Flat},
      {u"/styles/mine.xsl", u"/styles/mine.xsl", TLogExportHTMLStyle::Custom},
      {u"", u"", TLogExportHTMLStyle::Tree},  // nothing stored: the style stays
  };
  for (const auto& c : cases) {
    // An action on the stack is enough for Loaded, which, unlike Export, does not need shared
    // ownership.
    TExportLogAction a;
    // Tree is neither of the styles Loaded can set, so both a change and the lack of one are
    // visible in the result.
    a.FHTMLStyle = TLogExportHTMLStyle::Tree;
    a.FTemplateFile = c.Stored;
    a.Loaded();
    EXPECT_EQ(a.FTemplateFile, c.Template);
    EXPECT_EQ(a.FHTMLStyle, c.Style) << ToUtf8(c.Stored);
  }
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  action_->FOutputFile.clear();
  EXPECT_FALSE(action_->InternalValidate(nullptr, list, false));
  // ASSERT and not EXPECT, because the next line reads the first entry of the list.
  ASSERT_EQ(list->GetErrorCount(), 1);
  // The property name and the message given to AddError come back joined by "=".
  EXPECT_EQ(list->GetValidationErrors(0)->GetErrors()[0], u"Output File=An output file has not been specified");
  // With no path, the description simply ends after the colon and space.
  EXPECT_EQ(action_->GetDescription(), u"Export log as HTML to file: ");
}

}  // namespace
}  // namespace ql::bitest
