// The "Export Log to File" action: writes the current build's log, a target's part of it or an
// action's part of it, as XML, HTML or text, through the application instance's export.
#pragma once

#include "core/actions/Base.h"
#include "core/appservices/Types.h"

namespace ql {

QL_ENUM(TExportFragment, expFull, expActionList, expAction)
QL_ENUM_INFO(TExportFormat, efXML, efHTML, efText)
QL_ENUM_INFO(TLogExportHTMLStyle, Flat, Tree, Custom)
QL_ENUM_INFO(TLogExportHtmlTheme, Dark, Light, Unset)

// The initial export settings of a new action: those of the logging options.
struct TExportLogDefaults {
  TExportFormat Format = efHTML;
  bool IncludeOutput = true;
  bool ErrorActionsOnly = false;
  bool IncludeActionType = false;
  bool IncludeActionStartTime = false;
  bool IncludeActionEndTime = false;
  bool IncludeActionRunTime = true;
  bool IncludeSummary = true;
  bool IncludeHeading = true;
  bool IncludeLineNumbers = true;
  bool IncludeSearch = true;
  TLogExportHTMLStyle Style = TLogExportHTMLStyle::Flat;
  TLogExportHtmlTheme Theme = TLogExportHtmlTheme::Dark;
};

// Thread-safety: that of an action.
class TCustomExportLogAction : public TQLAction {
  QL_CLASS(TCustomExportLogAction)

 public:
  TCustomExportLogAction();

  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  void Loaded() override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  // The export options the Boolean properties stand for (the XML root is the run's choice).
  TQLLogExportOptions ExportOptions() const;
  TStringList* GetOtherParameters() { return &FOtherParameters; }

  String FOutputFile;
  TExportFormat FExportFormat = efHTML;
  bool FIncludeOutput = true;
  bool FErrorActionsOnly = false;
  bool FIncludeActionType = false;
  bool FIncludeActionStartTime = false;
  bool FIncludeActionEndTime = false;
  bool FIncludeActionRunTime = true;
  bool FIncludeHiddenActions = false;
  bool FIncludeSummary = true;
  bool FIncludeHeading = true;
  bool FIncludeLineNumbers = true;
  bool FIncludeSearch = true;
  TStringList FOtherParameters;
  String FTemplateFile;
  TExportFragment FExportFragment = expFull;
  String FActionListID;
  String FFragmentActionID;  // also published as ActionID
  bool FRecursiveActions = true;
  bool FNoHeaderForFragment = false;
  bool FExportFromRoot = false;
  bool FExportFromParentTarget = false;
  TLogExportHTMLStyle FHTMLStyle = TLogExportHTMLStyle::Flat;
  TLogExportHtmlTheme FHTMLTheme = TLogExportHtmlTheme::Dark;

 protected:
  bool Execute() override;

 private:
  bool Export();
};

// "action.log.export".
class TExportLogAction : public TCustomExportLogAction {
  QL_ACTION_CLASS(TExportLogAction)

 public:
  int GetHelpTopicID() const override { return 1340; }
  String GetQuickHelpFilename() const override { return u"ExportLog.html"; }
};

namespace ExportLogAction {
// The action with the action type registry, and its output-file editor. Once per process.
void RegisterActions();
}  // namespace ExportLogAction

}  // namespace ql
