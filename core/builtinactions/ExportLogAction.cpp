// The export-log action.
#include "core/builtinactions/ExportLogAction.h"

#include "core/actions/Service.h"
#include "core/logging/Options.h"
#include "core/reflection/Rtti.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Exports a build's log, or one target's or action's part of it, through the application instance.
// The constructor copies the logging options into the fields, the class definition publishes those
// fields for storage, and Loaded then adapts the style to a stored stylesheet. At run time Execute
// wraps Export, which expands the paths, checks that there is an instance with a log archive, and
// picks one of its three export calls by fragment. Writing the log is the instance's work; the
// code here resolves ids, builds the option set and reports the result.
constexpr const Char* kOldDefaultStylesheet = u"ConvertLogToHTML.xsl";

// A new action starts from the logging options, or from their initial values while none are
// registered.
TExportLogDefaults CurrentDefaults() {
  // The struct's own initialisers are the fallback, so the early return below still gives usable
  // settings: HTML, Flat and Dark, with output, run time, summary, heading, line numbers and
  // search on.
  TExportLogDefaults defaults;
  const IQLLogOptionsPtr options = LogOptions();
  if (!options) return defaults;
  defaults.Format = options->GetDefExportFormat();
  defaults.IncludeOutput = options->GetIncludeActionOutput();
  defaults.ErrorActionsOnly = options->GetOnlyIncludeErrorAction();
  defaults.IncludeActionType = options->GetIncludeActionType();
  defaults.IncludeActionStartTime = options->GetIncludeActionStartTime();
  defaults.IncludeActionEndTime = options->GetIncludeActionEndTime();
  defaults.IncludeActionRunTime = options->GetIncludeActionRunTime();
  defaults.IncludeSummary = options->GetIncludeSummary();
  defaults.IncludeHeading = options->GetIncludeHeading();
  defaults.IncludeLineNumbers = options->GetIncludeLineNumbers();
  defaults.IncludeSearch = options->GetIncludeSearch();
  defaults.Style = options->GetDefLogExportHtmlStyle();
  defaults.Theme = options->GetDefLogExportHtmlTheme();
  return defaults;
}

// With no default case, a compiler can warn when a new format has no name here. A value outside
// the enumeration ends in the empty string.
const Char* FormatName(TExportFormat format) {
  switch (format) {
    case efXML: return u"XML";
    case efHTML: return u"HTML";
    case efText: return u"Text";
  }
  return u"";
}

}  // namespace

// The log-option settings have no declared default: a new action takes them from the machine's
// options, so they are always written, and a file means the same on every machine.
QL_DEFINE_CLASS(TCustomExportLogAction, TQLAction) {
  using T = TCustomExportLogAction;
  b.String(u"OutputFile", &T::FOutputFile);
  b.Enum<TExportFormat>(u"ExportFormat", &T::FExportFormat);
  b.Bool(u"IncludeOutput", &T::FIncludeOutput);
  b.Bool(u"ErrorActionsOnly", &T::FErrorActionsOnly);
  b.Bool(u"IncludeActionType", &T::FIncludeActionType);
  b.Bool(u"IncludeActionStartTime", &T::FIncludeActionStartTime);
  b.Bool(u"IncludeActionEndTime", &T::FIncludeActionEndTime);
  b.Bool(u"IncludeActionRunTime", &T::FIncludeActionRunTime);
  // A constant default, unlike the settings taken from the logging options. It has to agree with
  // the field's initialiser: a value left out of a file because it equals the default is read back
  // as whatever the constructor gave.
  b.Bool(u"IncludeHiddenActions", &T::FIncludeHiddenActions).Default(false);
  b.Bool(u"IncludeSummary", &T::FIncludeSummary);
  b.Bool(u"IncludeHeading", &T::FIncludeHeading);
  b.Bool(u"IncludeLineNumbers", &T::FIncludeLineNumbers);
  b.Bool(u"IncludeSearch", &T::FIncludeSearch);
  b.Strings(u"OtherParameters", &T::GetOtherParameters);
  b.String(u"TemplateFile", &T::FTemplateFile);
  b.Enum<TExportFragment>(u"ExportFragment", &T::FExportFragment).Default(expFull);
  b.String(u"ActionListID", &T::FActionListID);
  // Both this name and FragmentActionID reach the same field. Only the latter is stored, so the id
  // is not written twice.
  b.String(u"ActionID", &T::FFragmentActionID).Stored(false);
  b.String(u"FragmentActionID", &T::FFragmentActionID);
  b.Bool(u"RecursiveActions", &T::FRecursiveActions).Default(true);
  b.Bool(u"NoHeaderForFragment", &T::FNoHeaderForFragment).Default(false);
  b.Bool(u"ExportFromRoot", &T::FExportFromRoot).Default(false);
  b.Bool(u"ExportFromParentTarget", &T::FExportFromParentTarget).Default(false);
  b.Enum<TLogExportHTMLStyle>(u"HTMLStyle", &T::FHTMLStyle);
  b.Enum<TLogExportHtmlTheme>(u"HTMLTheme", &T::FHTMLTheme);
}

// The options are read once, at construction, so changing them later does not touch existing
// actions. These assignments override the header's initialisers; FIncludeHiddenActions has no
// logging option here and keeps its own.
TCustomExportLogAction::TCustomExportLogAction() {
  const TExportLogDefaults d = CurrentDefaults();
  FExportFormat = d.Format;
  FIncludeOutput = d.IncludeOutput;
  FErrorActionsOnly = d.ErrorActionsOnly;
  FIncludeActionType = d.IncludeActionType;
  FIncludeActionStartTime = d.IncludeActionStartTime;
  FIncludeActionEndTime = d.IncludeActionEndTime;
  FIncludeActionRunTime = d.IncludeActionRunTime;
  FIncludeSummary = d.IncludeSummary;
  FIncludeHeading = d.IncludeHeading;
  FIncludeLineNumbers = d.IncludeLineNumbers;
  FIncludeSearch = d.IncludeSearch;
  FHTMLStyle = d.Style;
  FHTMLTheme = d.Theme;
}

// The path is shown as entered, before expansion: HTML with "%OUT%/log.xml" reads "Export log as
// HTML to file: %OUT%/log.xml".
String TCustomExportLogAction::GetFormattedDescription() const {
  return String(u"Export log as ") + FormatName(FExportFormat) + u" to file: " + FOutputFile;
}

void TCustomExportLogAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  // These must match the names published in the class definition, so a property renamed there has
  // to be renamed here too.
  props.Add(u"ActionListID");
  props.Add(u"ActionID");
}

// Entries pair a published property name with its caption, as Name=Caption. A property without an
// entry, such as ExportFromRoot or HTMLStyle, gets no caption from this class.
void TCustomExportLogAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Export Log]", u"OutputFile=Output File", u"ExportFormat=Export Format", u"IncludeOutput=Include Output",
        u"ErrorActionsOnly=Error Actions Only", u"IncludeActionType=Include Action Name",
        u"IncludeActionStartTime=Include Action Start Time", u"IncludeActionEndTime=Include Action End Time",
        u"IncludeActionRunTime=Include Action Run Time", u"IncludeSummary=Include Summary",
        u"IncludeHeading=Include Heading", u"IncludeHiddenActions=Include Hidden Actions",
        u"IncludeSearch=Include Search", u"IncludeLineNumbers=Include Line Numbers",
        u"OtherParameters=Other Parameters", u"TemplateFile=Template File", u"ExportFragment=Export Log Fragment",
        u"RecursiveActions=Actions Recursive", u"NoHeaderForFragment=No header for fragments"})
    alias.Add(line);
}

void TCustomExportLogAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {
           // The last entry is two adjacent literals that the compiler joins into one string; a
           // comma between them would turn the second half into an entry without a property name.
           u"OutputFile=The path/filename of the log file to create",
           u"ExportFormat=Choose the export format (either XML, HTML or Text)",
           u"IncludeOutput=Include action output messages in log",
           u"ErrorActionsOnly=Only failed actions will be included in the log",
           u"IncludeActionType=Include action name column in log (doesn't apply to XML format)",
           u"IncludeActionStartTime=Include action start time column in log (doesn't apply to XML format)",
           u"IncludeActionEndTime=Include action end time column in log (doesn't apply to XML format)",
           u"IncludeActionRunTime=Include action run time column in log (doesn't apply to XML format)",
           u"IncludeSummary=Include run summary information at top of log (doesn't apply to XML format)",
           u"IncludeHeading=Include heading at top of log (doesn't apply to XML format)",
           u"OtherParameters=XSL parameters to pass to custom XSLT stylesheet",
           u"TemplateFile=Use a custom XSLT stylesheet",
           u"ExportFragment=Export either the entire log, or a portion (either an ActionList or Action)",
           u"RecursiveActions=Recursively export Actions if Export Fragment is set to export an Action",
           u"NoHeaderForFragment=Don't output the top XML element for exported log fragments (other Output Options "
           u"don't take effect)",
       })
    desc.Add(line);
}

// Runs on the stored values, so a stored stylesheet overrides the stored HTMLStyle.
// "/styles/mine.xsl" is kept and sets Custom, while an empty template leaves the style alone, so
// Tree stays Tree.
void TCustomExportLogAction::Loaded() {
  TQLAction::Loaded();
  if (FTemplateFile.empty()) return;
  // Compares the whole text without regard to case. A path that merely ends in this file name does
  // not match and counts as a custom stylesheet.
  if (SameText(FTemplateFile, kOldDefaultStylesheet)) {
    // The stylesheet that was once the default is now the Flat style.
    FTemplateFile.clear();
    FHTMLStyle = TLogExportHTMLStyle::Flat;
  } else {
    FHTMLStyle = TLogExportHTMLStyle::Custom;
  }
}

// Checks the text before expansion, so "%OUT%/log.xml" passes here whether or not OUT has a value.
bool TCustomExportLogAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FOutputFile.empty()) return true;
  error->AddError(u"Output File", u"An output file has not been specified", nullptr);
  return false;
}

// The set starts without options, so a property that is off simply leaves its option out. A new
// Boolean property has no effect on the export until it has a row in this table.
TQLLogExportOptions TCustomExportLogAction::ExportOptions() const {
  TQLLogExportOptions options;
  const std::pair<bool, TQLLogExportOption> flags[] = {
      {FErrorActionsOnly, eoErrorActionsOnly},
      {FIncludeHiddenActions, eoIncludeHiddedActions},
      {FIncludeOutput, eoIncludeActionOutput},
      {FIncludeActionType, eoIncludeActionType},
      {FIncludeActionStartTime, eoIncludeActionStartTime},
      {FIncludeActionEndTime, eoIncludeActionEndTime},
      {FIncludeActionRunTime, eoIncludeActionRunTime},
      {FIncludeSummary, eoIncludeSummary},
      {FIncludeHeading, eoIncludeHeading},
      {FExportFromRoot, eoExportFromRoot},
      {FExportFromParentTarget, eoExportFromTarget},
      {FIncludeLineNumbers, eoIncludeLineNumbers},
      {FIncludeSearch, eoIncludeSearch},
  };
  for (const auto& [on, option] : flags)
    if (on) options.Include(option);
  return options;
}

// Logs whatever Export throws before deciding what becomes of it, so the message is in the log
// even when the exception travels on. A plain Exception "boom" is logged as "Error Exporting Log :
// boom" and then leaves this method.
bool TCustomExportLogAction::Execute() {
  try {
    return Export();
  } catch (const Exception& e) {
    LogError(u"Error Exporting Log : " + e.Message());
    // The export's own file errors (a folder that does not exist, a file that cannot be written)
    // fail the action; the build goes on as its failure settings say.
    if (dynamic_cast<const EStreamError*>(&e) || dynamic_cast<const EInOutError*>(&e)) return false;
    // The bare throw passes on the original object; "throw e" would cut a derived exception down
    // to Exception.
    throw;
  }
}

bool TCustomExportLogAction::Export() {
  String outputFile;
  // Expansion goes into a local, so FOutputFile keeps its variables and the next run expands them
  // afresh. A failed expansion ends the action before anything is exported.
  if (!TryExpandExpression(u"Output File", FOutputFile, outputFile, false)) return false;
  LogInfo(u"Exporting log to file: " + outputFile);
  String templateFile;
  // Having no template is the normal case: the empty text expands without error, the notice below
  // is skipped and an empty name goes to the export.
  if (!TryExpandExpression(u"Template File", FTemplateFile, templateFile, false)) return false;
  if (!templateFile.empty()) LogInfo(u"Using alternative template file: " + templateFile);

  const TQLLogExportOptions options = ExportOptions();
  IQLActionContextPtr context = GetActionContext();
  // A missing context and a missing instance end in the same exception. It is neither a stream nor
  // a file error, so Execute logs it and lets it leave the action.
  IQLApplicationInstancePtr app = context ? context->GetApplicationInstance() : nullptr;
  if (!app) throw Exception(u"Error: Call to GetApplicationInstance failed!");
  // A build recorded nowhere has no log to export: a failure of the action, not of the program.
  if (app->GetDisableSaveLogtoArchive()) {
    LogError(u"There is no log archive: this build is not recorded, so it has no log to export.");
    return false;
  }
  // Sent only once an instance with an archive is known to exist, and before the export call
  // itself.
  context->SendExportLogMessage();

  // Must precede the choice of fragmentOptions below. It changes the property and not a copy, so
  // after an HTML or text run the setting stays off for later XML runs too.
  if (FExportFormat != efXML) FNoHeaderForFragment = false;

  IQLProjectPtr project = GetProject();
  TQLLogExportOptions withRoot = options;
  withRoot.Include(eoIncludeXMLRoot);
  // The action itself expands variables for the export. shared_from_this needs the action to be
  // owned by a shared_ptr, so one created on the stack cannot get past this line.
  const auto expander = std::dynamic_pointer_cast<IStringExpand>(shared_from_this());
  // The export takes style and theme by enumerator name, "Tree" or "Light" for example, so
  // renaming an enumerator changes what it receives.
  const String style = EnumTypeInfo<TLogExportHTMLStyle>().NameOf(static_cast<int>(FHTMLStyle));
  const String theme = EnumTypeInfo<TLogExportHtmlTheme>().NameOf(static_cast<int>(FHTMLTheme));
  const String otherParameters = FOtherParameters.Text();
  const String sourceID = GetObjectID();
  // Used by the action-list and action fragments; a full export takes withRoot whatever the
  // setting says.
  const TQLLogExportOptions fragmentOptions = FNoHeaderForFragment ? options : withRoot;

  bool result = false;
  switch (FExportFragment) {
    case expActionList: {
      // FActionListID holds a target ID, whereas the export wants the value of the target's GetID.
      // Without a project or a match, an empty id is passed.
      ITargetPtr target = project ? project->GetActionLists()->GetListByTargetID(FActionListID) : nullptr;
      result = app->ExportTargetLog(expander, target ? target->GetID() : String(), outputFile, FExportFormat, style,
                                    theme, fragmentOptions, otherParameters, templateFile, sourceID);
      break;
    }
    case expAction: {
      // The stored id is the action's original id, which the project maps to its current object
      // id. If nothing is found, the stored id is passed on unchanged.
      IQLActionPtr action = project ? project->FindActionByOriginalID(FFragmentActionID) : nullptr;
      result = app->ExportActionLog(expander, action ? action->GetObjectID() : FFragmentActionID, FRecursiveActions,
                                    outputFile, FExportFormat, style, theme, fragmentOptions, otherParameters,
                                    templateFile, sourceID);
      break;
    }
    case expFull: {
      // The whole build's log is exported when there is no project, when the project is not
      // included by another, or when ExportFromRoot asks for it. Otherwise an included project
      // exports just one target's part.
      if (!project || !project->GetIsIncluded() || FExportFromRoot) {
        result = app->ExportCurrentLog(expander, outputFile, FExportFormat, style, theme, withRoot, otherParameters,
                                       templateFile, sourceID, true);
        break;
      }
      // Stays empty if the project has no "Default" target and the parent's target was not asked
      // for.
      String targetID;
      if (FExportFromParentTarget) {
        // The target of the including project that called this one.
        targetID = ExpandExpression(u"%QLCALLINGTARGETID%", true);
        // The calling target belongs to the parent's project, so its id is looked up there and not
        // in this project. Without a parent or a match, the expanded text itself serves as the id.
        IQLApplicationInstancePtr parent = app->GetParent();
        IQLProjectPtr parentProject = parent ? parent->GetProject() : nullptr;
        if (ITargetPtr target = parentProject ? parentProject->GetActionLists()->GetListByTargetID(targetID) : nullptr)
          targetID = target->GetID();
      } else if (ITargetPtr target = project->GetActionLists()->GetListByName(u"Default")) {
        targetID = target->GetID();
      }
      result = app->ExportTargetLog(expander, targetID, outputFile, FExportFormat, style, theme, withRoot,
                                    otherParameters, templateFile, sourceID);
      break;
    }
  }
  if (result)
    LogSuccess(u"Success");
  else
    LogError(u"Failed");
  return result;
}

// Saved files identify the action by this string, so changing it would cut them off from the
// class.
QL_DEFINE_CLASS(TExportLogAction, TCustomExportLogAction) { b.SerializeAs(u"action.log.export"); }

const TQLActionTypeInfo& TExportLogAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Export Log to File", u"Report", false};
  return info;
}

namespace ExportLogAction {

// Repeated or simultaneous calls register once. If a registration throws, the flag stays unset and
// the next call tries again.
void RegisterActions() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Quillon IDE", ActionClassOf<TExportLogAction>(), u"EXPORTLOG");
    // The designer's file editor for the output file: default extension ".html", the HTML, XML
    // and text filters, and the title "Select Output File".
    ActionService()->RegisterPropertyEditor(u"string", u"TExportLogAction", u"OutputFile", u"TQLLogFileEdit");
  });
}

}  // namespace ExportLogAction

}  // namespace ql
