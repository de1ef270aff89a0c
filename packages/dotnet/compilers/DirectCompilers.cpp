// The direct compiler actions.
#include "packages/dotnet/compilers/DirectCompilers.h"

#include "core/foundation/Files.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "packages/dotnet/ToolSupport.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// Publishes the options of the three direct compiler actions as named properties and turns those
// options into response-file lines. Each language's GenerateResponseFile writes its own lines
// first and then passes the same list to TQLManagedCompilerAction for the shared ones; a false
// result from a step ends the generation. The counting class keeps the error and warning totals:
// AfterGetCommandLine clears them, Count raises them as output lines arrive, and InterpretResult
// sends them. Validation adds the checks for project directory and source files to those of the
// base.
const Char* const kWarn[] = {u"/warn:0", u"/warn:1", u"/warn:2", u"/warn:3", u"/warn:4"};

// The option set's fields that a direct compiler publishes, in the order of its table.
template <class T>
void SharedHead(TClassBuilder<T>& b) {
  // Stands alone because the tables go on differently from here: C# places DocFile between this
  // property and the output group.
  b.Bool(u"Optimize", &T::GetOptimize, &T::SetOptimize);
}

template <class T>
void SharedOutput(TClassBuilder<T>& b) {
  b.String(u"OutputFile", &T::GetOutputFile, &T::SetOutputFile);
  // The word template is required here, because the type of b depends on T and the compiler would
  // otherwise read the "<" as a comparison.
  b.template Enum<TDotNetTarget>(u"Target", &T::GetTarget, &T::SetTarget);
  b.String(u"Modules", &T::GetModules, &T::SetModules);
  b.String(u"LibLocations", &T::GetLibLocations, &T::SetLibLocations);
}

template <class T>
void SharedReferences(TClassBuilder<T>& b) {
  b.String(u"References", &T::GetReferences, &T::SetReferences);
}

template <class T>
void SharedDebug(TClassBuilder<T>& b) {
  b.template Enum<TDotNetDebugOptions>(u"Debug", &T::GetDebug, &T::SetDebug);
}

template <class T>
void SharedWarnings(TClassBuilder<T>& b) {
  b.String(u"SupressWarnings", &T::GetSupressWarnings, &T::SetSupressWarnings);
}

// The icon flag is false for J# alone, which therefore publishes no Icon property; its response
// file has no icon line either.
template <class T>
void SharedDefines(TClassBuilder<T>& b, bool icon) {
  b.Bool(u"WarnAsError", &T::GetWarnAsError, &T::SetWarnAsError);
  b.String(u"Defines", &T::GetDefines, &T::SetDefines);
  b.String(u"LinkResources", &T::GetLinkResources, &T::SetLinkResources);
  b.String(u"Resources", &T::GetResources, &T::SetResources);
  if (icon) b.String(u"Icon", &T::GetIcon, &T::SetIcon);
  b.String(u"Win32Resources", &T::GetWin32Resources, &T::SetWin32Resources);
}

// Used by VB.NET and J#. C# lists these properties itself, because NoConfig stands between
// MainClass and RecurseDir, and CompileUnsafe between RecurseFiles and Files. A property added
// here therefore has to be added there too if C# is to publish it. VB.NET passes false for
// codePage and publishes no CodePage.
template <class T>
void SharedTail(TClassBuilder<T>& b, bool codePage) {
  b.String(u"MainClass", &T::GetMainClass, &T::SetMainClass);
  b.String(u"RecurseDir", &T::GetRecurseDir, &T::SetRecurseDir);
  b.String(u"RecurseFiles", &T::GetRecurseFiles, &T::SetRecurseFiles);
  b.String(u"Files", &T::GetFiles, &T::SetFiles);
  b.String(u"ProjectDir", &T::GetProjectDir, &T::SetProjectDir);
  b.String(u"BaseAddress", &T::GetBaseAddress, &T::SetBaseAddress);
  if (codePage) b.String(u"CodePage", &T::GetCodePage, &T::SetCodePage);
  b.Bool(u"NoLogo", &T::GetNoLogo, &T::SetNoLogo);
  b.Bool(u"OutputInUTF8", &T::GetOutputInUTF8, &T::SetOutputInUTF8);
}

}  // namespace

// The bodies of these four logic classes are empty: they carry options and behaviour but publish
// no properties. Each registered action below lists what it publishes itself, so a new option in a
// logic class stays unpublished until it is added to such a list.
QL_DEFINE_CLASS(TQLCountingCompilerAction, TQLManagedCompilerAction) {}
QL_DEFINE_CLASS(TQLCustomCSharpCompilerAction, TQLCountingCompilerAction) {}
QL_DEFINE_CLASS(TQLCustomVBDotNetCompilerAction, TQLCountingCompilerAction) {}
QL_DEFINE_CLASS(TQLCustomJSharpCompilerAction, TQLCountingCompilerAction) {}

QL_DEFINE_CLASS(TQLCSharpCompilerAction, TQLCustomCSharpCompilerAction) {
  using T = TQLCSharpCompilerAction;
  // The three serialised names follow no common pattern, so none can be derived from another; take
  // each one exactly as it stands.
  b.SerializeAs(u"action.donet.csharp");
  b.Enum<TCSharpFileAlign>(u"FileAlign", &T::GetFileAlign, &T::SetFileAlign);
  SharedHead(b);
  b.String(u"DocFile", &T::GetDocFile, &T::SetDocFile);
  SharedOutput(b);
  b.Bool(u"NoSTDLib", &T::GetNoSTDLib, &T::SetNoSTDLib);
  SharedReferences(b);
  b.Bool(u"Checked", &T::GetChecked, &T::SetChecked);
  SharedDebug(b);
  b.Bool(u"FullPaths", &T::GetFullPaths, &T::SetFullPaths);
  SharedWarnings(b);
  b.Enum<TDotNetWarningLevels>(u"WarningLevel", &T::GetWarningLevel, &T::SetWarningLevel);
  SharedDefines(b, true);
  b.Bool(u"Incremental", &T::GetIncremental, &T::SetIncremental);
  b.String(u"MainClass", &T::GetMainClass, &T::SetMainClass);
  b.Bool(u"NoConfig", &T::GetNoConfig, &T::SetNoConfig);
  b.String(u"RecurseDir", &T::GetRecurseDir, &T::SetRecurseDir);
  b.String(u"RecurseFiles", &T::GetRecurseFiles, &T::SetRecurseFiles);
  b.Bool(u"CompileUnsafe", &T::GetCompileUnsafe, &T::SetCompileUnsafe);
  b.String(u"Files", &T::GetFiles, &T::SetFiles);
  b.String(u"ProjectDir", &T::GetProjectDir, &T::SetProjectDir);
  b.String(u"BaseAddress", &T::GetBaseAddress, &T::SetBaseAddress);
  b.String(u"CodePage", &T::GetCodePage, &T::SetCodePage);
  b.Bool(u"NoLogo", &T::GetNoLogo, &T::SetNoLogo);
  b.Bool(u"OutputInUTF8", &T::GetOutputInUTF8, &T::SetOutputInUTF8);
}

QL_DEFINE_CLASS(TQLVBDotNetCompilerAction, TQLCustomVBDotNetCompilerAction) {
  using T = TQLVBDotNetCompilerAction;
  b.SerializeAs(u"action.vb.net");
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose);
  // Asks for /netcf by hand; the line is also written when IsCompactFramework answers true.
  b.Bool(u"TargetCF", &T::GetTargetCF, &T::SetTargetCF);
  b.Bool(u"DelaySign", &T::GetDelaySign, &T::SetDelaySign);
  b.String(u"Imports", &T::GetImports, &T::SetImports);
  b.String(u"KeyContainer", &T::GetKeyContainer, &T::SetKeyContainer);
  b.String(u"KeyFile", &T::GetKeyFile, &T::SetKeyFile);
  b.Bool(u"Quiet", &T::GetQuiet, &T::SetQuiet);
  b.Bool(u"RemoveIntChecks", &T::GetRemoveIntChecks, &T::SetRemoveIntChecks);
  b.Bool(u"OptionExplicit", &T::GetOptionExplicit, &T::SetOptionExplicit);
  b.Bool(u"OptionStrict", &T::GetOptionStrict, &T::SetOptionStrict);
  b.Enum<TVBDotNetOptionCompare>(u"OptionCompare", &T::GetOptionCompare, &T::SetOptionCompare);
  b.String(u"RootNameSpace", &T::GetRootNameSpace, &T::SetRootNameSpace);
  b.String(u"SDKPath", &T::GetSDKPath, &T::SetSDKPath);
  SharedHead(b);
  SharedOutput(b);
  SharedReferences(b);
  SharedDebug(b);
  SharedWarnings(b);
  SharedDefines(b, true);
  SharedTail(b, false);
}

QL_DEFINE_CLASS(TQLJSharpCompilerAction, TQLCustomJSharpCompilerAction) {
  using T = TQLJSharpCompilerAction;
  b.SerializeAs(u"action.dotnet.jsharp");
  b.Enum<TDotNetWarningLevels>(u"WarningLevel", &T::GetWarningLevel, &T::SetWarningLevel);
  b.Bool(u"SecureScoping", &T::GetSecureScoping, &T::SetSecureScoping);
  b.Bool(u"DisableLangExt", &T::GetDisableLangExt, &T::SetDisableLangExt);
  // Takes only a getter, since GetJCPA returns a reference to the list and the entries are changed
  // in place.
  b.Strings(u"JCPA", &T::GetJCPA);
  SharedHead(b);
  SharedOutput(b);
  SharedReferences(b);
  SharedDebug(b);
  SharedWarnings(b);
  SharedDefines(b, false);
  SharedTail(b, true);
}

const TQLActionTypeInfo& TQLCSharpCompilerAction::StaticActionTypeInfo() {
  // A function-local static is built once, on the first call, and lives until the program ends, so
  // the returned reference stays valid.
  static const TQLActionTypeInfo info{u"Microsoft C# Compiler", u"", false};
  return info;
}

const TQLActionTypeInfo& TQLVBDotNetCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Microsoft VB.NET Compiler", u"Visual Basic", false};
  return info;
}

const TQLActionTypeInfo& TQLJSharpCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Microsoft J# Compiler", u"", false};
  return info;
}

// ---- the counts ----------------------------------------------------------------------------------

bool TQLCountingCompilerAction::AfterGetCommandLine() {
  // The totals belong to one run. Without this, an action that runs again, for instance in a loop,
  // would add to the totals of its earlier run.
  FErrors = 0;
  FWarnings = 0;
  return TQLManagedCompilerAction::AfterGetCommandLine();
}

// Looks for the two markers anywhere in the line, with case and blanks exact. For C#, "a.cs(1,2):
// error CS1" holds "): error " and counts, but "a(1) : warning Y" does not hold "): warning "
// because of the blank before the colon. A line holding both markers raises both totals and is
// shown as an error.
TStatusTag TQLCountingCompilerAction::Count(const String& line, StringView error, StringView warning) {
  const bool isError = line.find(error) != String::npos;
  const bool isWarning = line.find(warning) != String::npos;
  if (isError) ++FErrors;
  if (isWarning) ++FWarnings;
  if (isError) return TStatusTag::Error;
  if (isWarning) return TStatusTag::Warning;
  // Not counted (the counts are of the placed lines), but shown as what the compiler says they are.
  return ToolOwnLineStatus(line);
}

// The base judges the exit code first. The totals are then sent whichever way it decided, so a
// failed compilation reports its counts too.
bool TQLCountingCompilerAction::InterpretResult(uint32_t exitCode) {
  const bool result = TQLManagedCompilerAction::InterpretResult(exitCode);
  SendCounts(FErrors, FWarnings);
  return result;
}

String TQLCountingCompilerAction::GetFormattedDescription() const {
  String folder = FProjectDir;
  // An empty project directory gets no separator, or a relative file would look like one in the
  // root folder. With "src" and "A.cs;B.cs" the text ends in [ src/A.cs;B.cs ]: the folder stands
  // once, before the whole list.
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  return GetActionName() + u" [ " + folder + FFiles + u" ]";
}

// Both conditions are tested even when the first fails, so the user sees both errors in one go.
// With recurseCounts, as for C#, a recursion mask is enough without files; VB.NET and J# pass
// false and need an entry in Files.
bool TQLCountingCompilerAction::ValidateSources(const std::shared_ptr<IQLActionValidationError>& error,
                                                bool recurseCounts) {
  bool result = true;
  if (FProjectDir.empty()) {
    error->AddError(u"Project Directory", u"Project directory has not been set", nullptr);
    result = false;
  }
  if (FFiles.empty() && (!recurseCounts || FRecurseFiles.empty())) {
    error->AddError(u"Files", u"Files to compile has not been set", nullptr);
    result = false;
  }
  return result;
}

// ---- C# ----------------------------------------------------------------------------------------

TQLCustomCSharpCompilerAction::TQLCustomCSharpCompilerAction() { TQLCustomCSharpCompilerAction::ResetOptions(); }

// Also runs from the constructor, while a derived part does not exist yet, so a derived class with
// further options has to reset those itself. The base resets the shared options first.
void TQLCustomCSharpCompilerAction::ResetOptions() {
  TQLManagedCompilerAction::ResetOptions();
  FFileAlign = faDefault;
  FDocFile.clear();
  FNoSTDLib = FChecked = FFullPaths = FIncremental = FNoConfig = FCompileUnsafe = false;
  FWarningLevel = WarnLevel4;
}

bool TQLCustomCSharpCompilerAction::GenerateResponseFile(const String& projectDir, TStringList& lines) {
  // Indexed by the enum value, so the order must match TCSharpFileAlign: fa4096 has the value 4
  // and gives /filealign:4096. The first entry only keeps the places aligned, as faDefault writes
  // no line.
  static const Char* const kAlign[] = {u"", u"512", u"1024", u"2048", u"4096", u"8192"};
  if (FFileAlign != faDefault) lines.Add(String(u"/filealign:") + kAlign[FFileAlign]);
  // The doc file is left out of an incremental build without an error. Otherwise a value that
  // cannot be expanded stops the generation here.
  if (!FIncremental && !AddOptionToResponseFile(u"/doc", u"Doc to XML File", FDocFile, String(), lines, false, u","))
    return false;
  // Written in both states, unlike the switches below, which give a line only when they are on.
  lines.Add(FChecked ? u"/checked+" : u"/checked-");
  if (FFullPaths) lines.Add(u"/fullpaths");
  if (FIncremental) lines.Add(u"/incremental+");
  if (FCompileUnsafe) lines.Add(u"/unsafe");
  // Also indexed by the enum value: WarnOff gives /warn:0 and WarnLevel4 gives /warn:4, so a new
  // level needs its entry in kWarn.
  lines.Add(kWarn[FWarningLevel]);
  // A value of blanks counts as not set. The folders stay together in one option: variables are
  // expanded first, then outer quotes are taken off so that RspQuoted does not meet them, and "/a
  // lib;/b" becomes /lib:"/a lib;/b".
  if (!Trim(FLibLocations).empty()) {
    String libs;
    if (!TryExpandExpression(u"Library Locations", FLibLocations, libs, false)) return false;
    lines.Add(u"/lib:" + RspQuoted(StripQuotes(Trim(libs)), u"Library Locations"));
  }
  // This helper takes the option name without the slash, while AddOptionToResponseFile is given it
  // with one.
  if (!AddMultiplePathsToResponseFile(u"Icons", u"win32icon", FIcon, lines)) return false;
  if (!AddMultiplePathsToResponseFile(u"Win32 Resources", u"win32res", FWin32Resources, lines)) return false;
  // Comes last, so the C# lines stand in front of the shared ones and the source files end the
  // list.
  return TQLManagedCompilerAction::GenerateResponseFile(projectDir, lines);
}

void TQLCustomCSharpCompilerAction::GetResponseFileProperties(
    std::vector<std::pair<const Char*, String>>& values) const {
  TQLCountingCompilerAction::GetResponseFileProperties(values);
  // Validation is expected to name DocFile when its value holds a line break, so the property is
  // listed here beside the base's. It is listed even when an incremental build would leave the
  // option out.
  values.emplace_back(u"DocFile", FDocFile);
}

bool TQLCustomCSharpCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The base result is kept in a variable and tested last. Written as base &&
  // ValidateSources(...), a failure in the base would skip the source checks and hide their
  // errors.
  const bool base = TQLManagedCompilerAction::Validate(error);
  return ValidateSources(error, true) && base;
}

// ---- VB.NET ------------------------------------------------------------------------------------

TQLCustomVBDotNetCompilerAction::TQLCustomVBDotNetCompilerAction() { TQLCustomVBDotNetCompilerAction::ResetOptions(); }

void TQLCustomVBDotNetCompilerAction::ResetOptions() {
  TQLManagedCompilerAction::ResetOptions();
  FVerbose = FTargetCF = false;
  FImports.clear();
  FKeyContainer.clear();
  FKeyFile.clear();
  FRootNameSpace.clear();
  FRemoveIntChecks = FQuiet = FOptionExplicit = FOptionStrict = FDelaySign = false;
  FOptionCompare = OptCompareBinary;
}

bool TQLCustomVBDotNetCompilerAction::GenerateResponseFile(const String& projectDir, TStringList& lines) {
  // Either the option or the kind of project is enough, and the line is written once even when
  // both hold.
  if (FTargetCF || IsCompactFramework()) lines.Add(u"/netcf");
  if (FVerbose) lines.Add(u"/verbose");
  if (FDelaySign) lines.Add(u"/delaysign");
  // The || chain stops at the first option that fails, so the later ones are neither expanded nor
  // written.
  if (!AddOptionToResponseFile(u"/imports", u"Import namespace", FImports, String(), lines, false, u",") ||
      !AddOptionToResponseFile(u"/keycontainer", u"Key Container", FKeyContainer, String(), lines, false, u",") ||
      !AddOptionToResponseFile(u"/keyfile", u"Key File", FKeyFile, String(), lines, false, u","))
    return false;
  if (FQuiet) lines.Add(u"/quiet");
  if (FRemoveIntChecks) lines.Add(u"/removeintchecks");
  if (FOptionExplicit) lines.Add(u"/optionexplicit");
  if (FOptionStrict) lines.Add(u"/optionstrict");
  // Only text comparison needs a line; binary is the state after a reset and writes none.
  if (FOptionCompare == OptCompareText) lines.Add(u"/optioncompare:text");
  // VB.NET spells two of these options differently from C#: libpath instead of lib, and
  // win32resource instead of win32res. The names cannot be shared between the languages.
  if (!AddOptionToResponseFile(u"/sdkpath", u"SDK Path", FSDKPath, String(), lines, false, u",") ||
      !AddOptionToResponseFile(u"/rootnamespace", u"Root NameSpace", FRootNameSpace, String(), lines, false, u",") ||
      !AddMultiplePathsToResponseFile(u"Library Paths", u"libpath", FLibLocations, lines) ||
      !AddMultiplePathsToResponseFile(u"Icons", u"win32icon", FIcon, lines) ||
      !AddMultiplePathsToResponseFile(u"Win32 Resources", u"win32resource", FWin32Resources, lines))
    return false;
  return TQLManagedCompilerAction::GenerateResponseFile(projectDir, lines);
}

void TQLCustomVBDotNetCompilerAction::GetResponseFileProperties(
    std::vector<std::pair<const Char*, String>>& values) const {
  TQLCountingCompilerAction::GetResponseFileProperties(values);
  // The list holds pointers, so each string is copied once, into the result, and not a second time
  // into the list. Only the first pair spells out its type; the others take it from there.
  for (const auto& [name, value] : {std::pair<const Char*, const String*>{u"Imports", &FImports},
                                    {u"KeyContainer", &FKeyContainer},
                                    {u"KeyFile", &FKeyFile}})
    values.emplace_back(name, *value);
}

bool TQLCustomVBDotNetCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const bool base = TQLManagedCompilerAction::Validate(error);
  // The recursion mask does not count here, so a VB.NET action with a mask but no Files is
  // reported as having nothing to compile.
  return ValidateSources(error, false) && base;
}

// ---- J# ----------------------------------------------------------------------------------------

TQLCustomJSharpCompilerAction::TQLCustomJSharpCompilerAction() { TQLCustomJSharpCompilerAction::ResetOptions(); }

void TQLCustomJSharpCompilerAction::ResetOptions() {
  TQLManagedCompilerAction::ResetOptions();
  FWarningLevel = WarnLevel4;
  FSecureScoping = FDisableLangExt = false;
  // The alias list is emptied too, and with no entries the next generation writes neither the
  // alias file nor its option.
  FJCPA.Clear();
}

bool TQLCustomJSharpCompilerAction::GenerateResponseFile(const String& projectDir, TStringList& lines) {
  lines.Add(kWarn[FWarningLevel]);
  if (FSecureScoping) lines.Add(u"/securescoping");
  if (FDisableLangExt) lines.Add(u"/x");
  if (FJCPA.Count() > 0) {
    String folder;
    // The folder comes from the action's own project directory and not from the projectDir
    // parameter. The file name is appended with no separator, so the expanded folder has to end in
    // one.
    if (!ExpandProjectDir(folder)) return false;
    const String path = folder + u"jcpa.rsp";
    String text;
    // One alias per line, each closed by CR LF, the last one included: a single entry a=b gives
    // the text a=b followed by the line end.
    for (int i = 0; i < FJCPA.Count(); ++i) text += FJCPA[i] + u"\r\n";
    try {
      CurrentFileSystem().RemoveFile(ToUtf8(path));  // a link in its place is not written through
      SaveTextFile(path, text, TEncoding::UTF8());
    } catch (const Exception& e) {
      // A failure to remove or to save ends the generation, since the option below would otherwise
      // point to an alias file that is missing or stale. The path is logged first, then the
      // system's reason.
      LogError(u"Could not create the jcpa file: " + path);
      LogError(e.Message());
      return false;
    }
    // The path is quoted whether or not it holds blanks, and the @ marks it as a file to read the
    // aliases from.
    lines.Add(u"/jcpa:@\"" + path + u"\"");
  }
  // Here the library folders go through the single-option helper as one /lib line, whereas VB.NET
  // hands them to the helper for several paths.
  if (!AddOptionToResponseFile(u"/lib", u"Library Locations", FLibLocations, String(), lines, false, u",") ||
      !AddMultiplePathsToResponseFile(u"Win32 Resources", u"win32res", FWin32Resources, lines))
    return false;
  return TQLManagedCompilerAction::GenerateResponseFile(projectDir, lines);
}

bool TQLCustomJSharpCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const bool base = TQLManagedCompilerAction::Validate(error);
  // As in the other languages, the source checks run before the base result is looked at, so the
  // errors of both are reported.
  return ValidateSources(error, false) && base;
}

}  // namespace ql::dotnetpack
