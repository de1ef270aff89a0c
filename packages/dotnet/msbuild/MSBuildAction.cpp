// The MSBuild action.
#include "packages/dotnet/msbuild/MSBuildAction.h"

#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/dotnet/ToolSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::dotnetpack {

namespace {

// Builds and runs an MSBuild command line and feeds the tool's output to FOutput, which supplies
// the warning and error counts. BeforeGetCommandLine resets the per-run state, GetCommandLine adds
// switches, properties, targets, loggers and the project file, and AfterGetCommandLine starts
// FOutput before any text is handed to it. InterpretResult reads the counts at the end, so they
// cover what OnStdOutText passed on. FStructuredLogging decides whether a separate logger assembly
// does the reporting or the base class shows the plain console text.
const Char* const kVerbosity[] = {u"/v:quiet", u"/v:minimal", u"/v:normal", u"/v:detailed", u"/v:diagnostic"};

// Calls back once per piece between semicolons, empty pieces included: "A;;B" gives "A", "" and
// "B". An empty text still gives one empty piece, so the caller tests for that first.
template <class F>
void SplitTargets(const String& targets, F each) {
  size_t start = 0;
  while (true) {
    const size_t cut = targets.find(u';', start);
    each(targets.substr(start, cut == String::npos ? String::npos : cut - start));
    if (cut == String::npos) return;
    start = cut + 1;
  }
}

}  // namespace

String QuoteMSBuildArg(const String& value) {
  // Quotes already around the value are removed first, so that it is not quoted twice.
  const String inner = StripQuotes(value);
  // A quote inside the value is escaped, so that the value stays one argument of the child.
  String result;
  // Counts the backslashes directly before the current character, because the Windows argument
  // rules treat them specially only in front of a quote.
  size_t backslashes = 0;
  for (const Char c : inner) {
    if (c == u'"') {
      // The earlier backslashes are already in the result, so adding the same number doubles them,
      // and one more escapes the quote. With one backslash before a quote, two are added here,
      // giving three backslashes and the quote.
      result.append(backslashes + 1, u'\\');
      result += c;
    } else {
      result += c;
    }
    backslashes = c == u'\\' ? backslashes + 1 : 0;
  }
  if (result.size() >= 2 && result.back() == u'\\' && result[result.size() - 2] != u'\\') result += u'\\';
  return u"\"" + result + u"\"";
}

QL_DEFINE_CLASS(TMSBuildAction, TQLDotNetAction) {
  using T = TMSBuildAction;
  b.SerializeAs(u"action.msbuild.execute");
  b.String(u"BuildFile", &T::GetBuildFile, &T::SetBuildFile);
  b.Strings(u"Properties", &T::GetProperties);
  b.Enum<TMSLogLevel>(u"LogLevel", &T::GetLogLevel, &T::SetLogLevel).Default(llNormal);
  b.Bool(u"OutputToLog", &T::GetOutputToLog, &T::SetOutputToLog).Default(false);
  b.String(u"Targets", &T::GetTargets, &T::SetTargets);
  b.Bool(u"NoLogo", &T::GetNoLogo, &T::SetNoLogo).Default(true);
  b.Bool(u"StructuredLogging", &T::GetStructuredLogging, &T::SetStructuredLogging).Default(true);
  b.Integer(u"MaxCPUCount", &T::GetMaxCPUCount, &T::SetMaxCPUCount).Default(0);
  b.Bool(u"DesignTimeShowAllTargets", &T::GetDesignTimeShowAllTargets, &T::SetDesignTimeShowAllTargets).Default(false);
  b.Bool(u"DesignTimeShowAllProperties", &T::GetDesignTimeShowAllProperties, &T::SetDesignTimeShowAllProperties)
      .Default(false);
  b.Bool(u"DisableNodeReuse", &T::GetDisableNodeReuse, &T::SetDisableNodeReuse).Default(true);
  b.Enum<TMSBuildVersion>(u"MSBuildVersion", &T::GetMSBuildVersion, &T::SetMSBuildVersion).Default(vUnknown);
  b.String(u"WorkingDirectory", &T::GetWorkingDirectory, &T::SetWorkingDirectory);
}

const TQLActionTypeInfo& TMSBuildAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"MSBuild Project", u"", false};
  return info;
}

TMSBuildAction::TMSBuildAction() {
  InitDefaultVersion();
  SetOverrideSDKDefault(false);
}

void TMSBuildAction::Loaded() {
  TQLDotNetAction::Loaded();
  // Fills in a version only where the loaded settings held none, taking it from the SDK version.
  // It must follow the base call, and an explicitly chosen version is left alone.
  if (FMSBuildVersion == vUnknown) FMSBuildVersion = TMSBuildLocator::GetMSBuildVersionFromName(GetSDKVersion());
}

bool TMSBuildAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLDotNetAction::Validate(error);
  if (FBuildFile.empty()) {
    error->AddError(u"Project File", u"Project file has not been set", nullptr);
    result = false;
  }
  return result;
}

String TMSBuildAction::GetFormattedDescription() const { return u"MSBuild Project [ " + FBuildFile + u" ]"; }

void TMSBuildAction::GetPropertyAlias(TStringList& alias) {
  TQLDotNetAction::GetPropertyAlias(alias);
  // A line in brackets is a heading, and the lines after it pair a property name with its display
  // text.
  for (const Char* line :
       {u"[Extra Command Line Parameters]", u"ExtraCmdLineParamsAtStart=Extra Params At Start",
        u"ExtraCmdLineParamsAtEnd=Extra Params At End", u"[Logging]", u"LogProcessParameters=Log Process Parameters"})
    alias.Add(line);
}

bool TMSBuildAction::BeforeGetCommandLine() {
  // Allows GetExecutable to report the path again in the next run.
  FAnnounced = false;
  return TQLDotNetAction::BeforeGetCommandLine();
}

String TMSBuildAction::GetExecutable() {
  const String path = TMSBuildLocator::Locate(GetArchitecture(), FMSBuildVersion);
  // The flag keeps repeated calls within a run from logging the same path again. A path that was
  // not found is not announced and leaves the flag unset.
  if (!path.empty() && !FAnnounced) {
    FAnnounced = true;
    SendLogMessage(u"Using : " + path, TStatusTag::Information);
  }
  return path;
}

String TMSBuildAction::GetStartingDir(const String&) {
  // An entered working directory wins over the project file's folder; one of blanks only counts as
  // not set.
  if (!Trim(FWorkingDirectory).empty()) return ExpandString(FWorkingDirectory, true);
  String buildFile;
  if (!TryExpandExpression(u"Project File", FBuildFile, buildFile, true)) return String();
  const String folder = FolderOf(Trim(buildFile));
  SendLogMessage(u"Working Folder : " + folder, TStatusTag::Information);
  return folder;
}

bool TMSBuildAction::AddProperties(const ICommandLineBuilderPtr& builder) {
  std::vector<std::pair<String, String>> shown;
  for (int i = 0; i < FProperties.Count(); ++i) {
    const String& line = FProperties[i];
    // Only the first equals sign separates name and value, so "A=b=c" sets A to "b=c". A line
    // without one sets the property to an empty value.
    const size_t equals = line.find(u'=');
    const String rawName = equals == String::npos ? line : line.substr(0, equals);
    const String rawValue = equals == String::npos ? String() : line.substr(equals + 1);
    if (Trim(rawName).empty()) continue;
    String name, value;
    if (!TryExpandExpression(u"Property name " + rawName, rawName, name, true)) return false;
    if (!TryExpandExpression(u"Value of " + name, rawValue, value, false)) return false;
    builder->AddArgument(u"/p:" + name + u"=" + QuoteMSBuildArg(value), String(), TQuoted::qtNone);
    // Collected for logging after the loop, so the message group is opened only once all
    // properties have expanded. The log shows the values without the added quotes.
    shown.emplace_back(name, value);
  }
  if (FStructuredLogging && !shown.empty()) {
    StartMessageGroup(u"Setting Project Properties", gtActionProperties, TStatusTag::Information);
    for (const auto& [name, value] : shown) LogInfo(name + u" : " + value);
    EndMessageGroup();
  }
  return true;
}

bool TMSBuildAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The switches here carry their own colon, as in "/target:", so nothing may be inserted before
  // the value.
  builder->SetDefValueSep(String());
  // The log level is used directly as an index, so the enum must count from 0 in the order of the
  // table.
  builder->AddArgument(kVerbosity[FLogLevel], String(), TQuoted::qtNone);
  if (FDisableNodeReuse && IsV35OrLater()) builder->AddArgument(u"/nr:false", String(), TQuoted::qtNone);
  if (!AddProperties(builder)) return false;
  if (FNoLogo) builder->AddArgument(u"/nologo", String(), TQuoted::qtNone);
  String targets;
  // If the targets are empty or do not expand, no /target is passed and MSBuild runs the project's
  // default targets.
  if (TryExpandExpression(u"Targets", FTargets, targets, false) && !targets.empty()) {
    // Each target in quotes of its own ("A";"B"), a quote inside one escaped.
    String list;
    SplitTargets(targets,
                 [&list](const String& target) { list += (list.empty() ? u"" : u";") + QuoteMSBuildArg(target); });
    builder->AddArgument(u"/target:", list, TQuoted::qtNone);
  }
  if (FStructuredLogging) {
    String appPath = TPathUtils::GetAppPath();
    // A separator is added only if the path lacks one, in either slash form, because the assembly
    // name is appended directly.
    if (!appPath.empty() && appPath.back() != u'/' && appPath.back() != u'\\') appPath += u'/';
    const String loggerPath = appPath + TQLMSBuildStructuredOutputHelper::GetLoggerAssembly(FMSBuildVersion);
    // msbuild fails without a word when it cannot load a logger, and the failure report is
    // skipped in this mode: say what is missing before it starts.
    if (!winfiles::FileExists(ToUtf8(loggerPath))) {
      LogError(u"MSBuild logger assembly not found : " + loggerPath);
      return false;
    }
    const String assembly = u"\"" + loggerPath + u"\"";
    // MSBuild expects the logger class, a comma and then the assembly; the quotes keep a path with
    // blanks in one piece.
    builder->AddArgument(u"/logger:", u"QuillonLogger," + assembly, TQuoted::qtNone);
    if (FLogLevel == llQuiet) builder->AddArgument(u"/logger:", u"NullLogger," + assembly, TQuoted::qtNone);
    // Turns off MSBuild's own console logger, leaving the output to the loggers named above.
    builder->AddArgument(u"/noconlog", String(), TQuoted::qtNone);
  }
  String buildFile;
  if (!TryExpandExpression(u"Project File", FBuildFile, buildFile, true)) return false;
  buildFile = Trim(buildFile);
  // The check needs the bare path, so quotes entered around it are removed for the test.
  if (!winfiles::FileExists(ToUtf8(StripQuotes(buildFile)))) {
    LogError(u"Project file does not exist : " + buildFile);
    return false;
  }
  if (IsV35OrLater()) {
    // Zero passes a bare /m, which lets MSBuild use as many processes as there are processors;
    // another value, such as 4, is passed as the limit.
    if (FMaxCPUCount == 0)
      builder->AddArgument(u"/m", String(), TQuoted::qtNone);
    else
      builder->AddArgument(u"/m:", IntToStr(FMaxCPUCount), TQuoted::qtDouble);
  }
  // Quoted as a property value is, so that a trailing backslash cannot escape the closing quote.
  // No end of its switches either: a project file that begins with "-" goes as "./-...".
  builder->AddArgument(String(), QuoteMSBuildArg(OperandPath(buildFile)), TQuoted::qtNone);
  return true;
}

bool TMSBuildAction::AfterGetCommandLine() {
  String buildFile;
  try {
    // A failed expansion is tolerated here: the name stays empty and FOutput is started all the
    // same.
    buildFile = ExpandExpression(FBuildFile, false);
  } catch (const Exception&) {
  }
  FOutput.Start(buildFile, FStructuredLogging);
  return TQLDotNetAction::AfterGetCommandLine();
}

bool TMSBuildAction::InterpretResult(uint32_t exitCode) {
  const bool result = TQLDotNetAction::InterpretResult(exitCode);
  SendMetricInt(u"Compiler", u"Warnings", FOutput.GetWarningCount(), false);
  SendMetricInt(u"Compiler", u"Errors", FOutput.GetErrorCount(), false);
  return result;
}

void TMSBuildAction::OnFailure(int exitCode) {
  // In structured mode the base class's failure report is left out.
  if (!FStructuredLogging) TQLDotNetAction::OnFailure(exitCode);
}

void TMSBuildAction::OnStdOutText(const String& text) {
  // Plain mode also passes the text to the base class, while FOutput receives it in both modes, so
  // the counts do not depend on the mode.
  if (!FStructuredLogging) TQLDotNetAction::OnStdOutText(text);
  FOutput.ProcessOutput(text);
}

bool TMSBuildAction::GetLogProcessParameters() const {
  // Structured mode suppresses the process parameters except at the diagnostic level, where the
  // inherited setting decides.
  if (FStructuredLogging && FLogLevel != llDiagnostic) return false;
  return TQLDotNetAction::GetLogProcessParameters();
}

}  // namespace ql::dotnetpack
