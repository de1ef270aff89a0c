// The Pascal Analyzer action.
#include "packages/delphi/analysis/PALAction.h"

#include "core/appservices/options/SettingHint.h"
#include "core/foundation/Strings.h"
#include "core/process/Spawn.h"
#include "packages/delphi/analysis/PALOptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

// Runs the Pascal Analyzer command-line program as a build action. The table below binds the
// stored property names to the accessors, and the constructor takes starting values from the
// shared analyzer options. Validate checks the setup, GetCommandLine turns the properties into
// arguments, and the On... methods report how the run ended. The program's location and version
// are read from the shared options each time they are needed, and helpers supply fallbacks when no
// options object exists.
QL_DEFINE_CLASS(TQLPALAction, TQLExecuteAbstractAction) {
  using T = TQLPALAction;
  b.SerializeAs(u"action.pascal.analyzer.execute");
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
  // Compiler and Quiet declare no fixed default here: the constructor fills them from the options,
  // so their starting values can differ between installations.
  b.Enum<TPALCompilerVersion>(u"Compiler", &T::GetCompiler, &T::SetCompiler);
  b.Bool(u"IncludeFormFiles", &T::GetIncludeFormFiles, &T::SetIncludeFormFiles).Default(false);
  b.Enum<TPALParseOption>(u"ParseFiles", &T::GetParseFiles, &T::SetParseFiles).Default(poAll);
  b.Bool(u"Quiet", &T::GetQuiet, &T::SetQuiet);
  b.String(u"Conditionals", &T::GetConditionals, &T::SetConditionals);
  b.Enum<TPALReportFormat>(u"ReportFormat", &T::GetReportFormat, &T::SetReportFormat).Default(Default);
  b.String(u"LimitsFile", &T::GetLimitsFile, &T::SetLimitsFile);
  b.String(u"ReportRoot", &T::GetReportRoot, &T::SetReportRoot);
  b.String(u"SearchFolders", &T::GetSearchFolders, &T::SetSearchFolders);
  b.String(u"ExcludeFolders", &T::GetExcludeFolders, &T::SetExcludeFolders);
}

const TQLActionTypeInfo& TQLPALAction::StaticActionTypeInfo() {
  // Built once on the first call and kept, so the returned reference stays valid.
  static const TQLActionTypeInfo info{u"Pascal Analyzer", String(), false};
  return info;
}

namespace {

// Without an options object the location is empty, which Validate reports as not set.
String Location() {
  const std::shared_ptr<TPALOptions> options = PALOptions();
  return options ? options->GetPALLocation() : String();
}

int PALVersion() {
  const std::shared_ptr<TPALOptions> options = PALOptions();
  // 9 stands in when there are no options. Only version 2 is treated differently when the
  // arguments are built.
  return options ? options->GetPALVersion() : 9;
}

String ProgramIn(const String& folder) {
  String path = folder;
  // Adds a separator only where none is present: "C:\PAL" gives "C:\PAL/palcmd.exe". Validate
  // returns on an empty folder before it calls this.
  if (path.empty() || (path.back() != u'/' && path.back() != u'\\')) path += u'/';
  return path + u"palcmd.exe";
}

}  // namespace

// palcmd's complaints are part of its report; they are not errors of the run.
TQLPALAction::TQLPALAction() {
  FRedirectStdErr = true;
  // These are read once, when the action is created; a later change of the options does not reach
  // an existing action. Without options the fields keep their initial values.
  if (const std::shared_ptr<TPALOptions> options = PALOptions()) {
    FCompiler = options->GetDefaultCompiler();
    FQuiet = options->GetQuiet();
  }
}

bool TQLPALAction::BeforeGetCommandLine() {
  if (!TQLExecuteAbstractAction::BeforeGetCommandLine()) return false;
  const std::shared_ptr<TPALOptions> options = PALOptions();
  // Read again for every command line, and on when there are no options. BeforeExecute relies on
  // this value.
  FDebugLogging = options ? options->GetPALDebugLogging() : true;
  return true;
}

// Adds the project first and then the switches. An expansion that fails ends it with false, and
// the builder keeps what was added until then.
bool TQLPALAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLExecuteAbstractAction::GetCommandLine(builder)) return false;
  const auto add = [&](const String& text) { builder->AddArgument(text, String(), TQuoted::qtDouble); };
  String project, root, limits, search, exclude;
  if (!TryExpandExpression(u"Path", FProjectFile, project, true)) return false;
  // Each value one argument whatever it holds; the project that begins with "-" goes as "./-...".
  add(QuoteArgument(OperandPath(project)));
  // Sent in both states, so the result does not depend on the program's own default.
  add(FIncludeFormFiles ? u"/A+" : u"/A-");
  // Version 2 gets only two scopes, so poUsed is sent as "/F+" just like poAll. Other versions get
  // a letter for each of the three.
  if (PALVersion() == 2)
    add(FParseFiles == poMain ? u"/F-" : u"/F+");
  else
    add(FParseFiles == poMain ? u"/FM" : FParseFiles == poUsed ? u"/FR" : u"/FA");
  if (FQuiet) add(u"/Q");
  add(u"/" + PalCompilerToString(FCompiler));
  if (!TryExpandExpression(u"ReportRoot", FReportRoot, root, false)) return false;
  // Quotes around the entered value are removed first, so that they do not end up in the middle of
  // the argument after "/R=".
  if (!root.empty()) add(u"/R=" + ArgumentText(StripQuotes(root)));
  static const Char* const kFormats[] = {u"", u"/F=T", u"/F=H", u"/F=X"};
  // The enumeration value is the index into the table. Zero and anything above 3 add no argument,
  // which leaves the format to the program.
  const int format = static_cast<int>(FReportFormat);
  if (format > 0 && format < 4) add(kFormats[format]);
  // This array and kNames are read with the same index, so their order must match. An empty
  // property is not expanded; its text stays empty and its switch is left out below.
  const std::pair<const String*, String*> optional[] = {
      {&FLimitsFile, &limits}, {&FSearchFolders, &search}, {&FExcludeFolders, &exclude}};
  static const Char* const kNames[] = {u"LimitsFile", u"SearchFolders", u"ExcludeFolders"};
  for (size_t i = 0; i < std::size(optional); ++i)
    if (!optional[i].first->empty() && !TryExpandExpression(kNames[i], *optional[i].first, *optional[i].second, false))
      return false;
  if (!limits.empty()) add(u"/L=" + ArgumentText(StripQuotes(limits)));
  if (!search.empty()) add(u"/S=" + QuoteArgument(search));
  if (!exclude.empty()) add(u"/X=" + QuoteArgument(exclude));
  return true;
}

String TQLPALAction::GetExecutable() { return ProgramIn(Location()); }

// The directory passed in is ignored; the program starts in its own folder.
String TQLPALAction::GetStartingDir(const String&) { return Location(); }

void TQLPALAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLExecuteAbstractAction::BeforeExecute(builder);
  // Logged after the base step, with the builder's log form of the arguments.
  if (FDebugLogging) LogInfo(u"Pascal Analyzer Command = " + GetExecutable() + u" " + builder->GetAsLogString());
}

void TQLPALAction::OnSuccess(int exitCode) {
  TQLExecuteAbstractAction::OnSuccess(exitCode);
  LogSuccess(u"Pascal Analyzer successful");
}

void TQLPALAction::OnFailure(int exitCode) {
  TQLExecuteAbstractAction::OnFailure(exitCode);
  // Exit code 1001 adds no message beyond what the base class does; other codes log the number and
  // the command line used.
  if (exitCode == 1001) return;
  LogError(u"Pascal Analyzer Error: " + IntToStr(exitCode));
  LogError(u"Parms: " + LastCommandLine());
}

// Does not call the base method, so these two messages take the place of its handling.
void TQLPALAction::OnExeNotFound(const String& executable) {
  LogError(u"Error executing " + executable + u" - file does not exist!");
  LogError(WithOptionSettingHint<TPALOptions>(
      u"Please make sure you have Peganze Pascal Analyzer installed, and that the PAL binaries path is configured "
      u"correctly under Tools | Options | ???",
      u"PALPath"));
}

bool TQLPALAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const String location = Location();
  // Without a location there is no path to test, so the check ends here with this one error.
  if (location.empty()) {
    error->AddError(u"PAL Location",
                    WithOptionSettingHint<TPALOptions>(u"PAL binary file location has not been set", u"PALPath"),
                    nullptr);
    return false;
  }
  // From here problems are collected, so a missing program and a missing project file are both
  // shown in one pass.
  bool ok = true;
  if (!winfiles::FileExists(ToUtf8(ProgramIn(location)))) {
    error->AddError(
        u"PAL Location",
        WithOptionSettingHint<TPALOptions>(u"PAL binary file not found at path specified in options", u"PALPath"),
        nullptr);
    ok = false;
  }
  if (FProjectFile.empty()) {
    error->AddError(u"Project File", u"Project File has not been set", nullptr);
    ok = false;
  }
  return ok;
}

void TQLPALAction::GetPropertyAlias(TStringList& alias) {
  TQLExecuteAbstractAction::GetPropertyAlias(alias);
  // The first line is a heading in brackets; the others pair two names around "=".
  for (const Char* line : {u"[Pascal Analyzer]", u"Quiet=Quiet", u"Compiler=Compiler",
                           u"IncludeFormFiles=IncludeFormFiles", u"ParseFiles=ParseFiles", u"ProjectFile=ProjectFile"})
    alias.Add(line);
}

void TQLPALAction::GetPropertyHelp(TStringList& desc) {
  TQLExecuteAbstractAction::GetPropertyHelp(desc);
  // The part before "=" repeats a property name from the table at the top, so renaming a property
  // means changing it here and in the alias list too.
  for (const Char* line : {u"Quiet=Quiet mode", u"Compiler=Target compiler version",
                           u"IncludeFormFiles=Whether the parse form (.DFM) as well as source files",
                           u"ParseFiles=Sets the scope of source code analysis",
                           u"ProjectFile=The Pascal Analyzer project or Delphi source files to analyze"})
    desc.Add(line);
}

}  // namespace ql::delphipack
