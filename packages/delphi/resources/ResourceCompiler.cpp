// The resource compiler action.
#include "packages/delphi/resources/ResourceCompiler.h"

#include "core/foundation/Strings.h"
#include "core/process/RunProcess.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

// Runs one of four command-line resource compilers on a script and reports success by its exit
// code. Execute expands the release's root folder variable, GetProgram adds the program's path,
// GetCommandLine builds the arguments, and RunProcess runs the two together. EffectiveCompiler
// decides the program for the path, the switches and the error text alike, so these agree. The
// stop event in FStop is the state shared between threads: Execute publishes it for the length of
// a run and TerminateAction signals it, both under FStopLock.
QL_DEFINE_CLASS(TBorlandResourceCompilerAction, TQLAction) {
  using T = TBorlandResourceCompilerAction;
  b.SerializeAs(u"action.brcc32.execute");
  b.String(u"ScriptFile", &T::GetScriptFile, &T::SetScriptFile);
  b.String(u"OutputFileName", &T::GetOutputFileName, &T::SetOutputFileName);
  // The defaults given in this block equal the initial values of the fields in the header; change
  // the two together.
  b.Bool(u"VerboseOutput", &T::GetVerboseOutput, &T::SetVerboseOutput).Default(false);
  b.Integer(u"CompilerVersion", &T::GetCompilerVersion, &T::SetCompilerVersion)
      .Default(Ord(TCompilerVersion::Delphi10_3));
  b.String(u"IncludePath", &T::GetIncludePath, &T::SetIncludePath);
  b.Bool(u"EnableMBCS", &T::GetEnableMBCS, &T::SetEnableMBCS).Default(false);
  b.String(u"ExtraParams", &T::GetExtraParams, &T::SetExtraParams);
  b.Enum<TResCompiler>(u"ResCompiler", &T::GetResCompiler, &T::SetResCompiler).Default(rc);
}

const TQLActionTypeInfo& TBorlandResourceCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Embarcadero Resource Compiler", String(), false};
  return info;
}

namespace {

struct TCompilerProgram {
  const Char* Path;      // under the root folder
  const Char* NotFound;  // the message before the full path
};

// Indexed by TResCompiler, so the rows must keep the order brcc32, cgrc, rc, resinator.
constexpr TCompilerProgram kPrograms[] = {
    {u"/bin/brcc32.exe", u"brcc32.exe not found at : "},
    {u"/bin/cgrc.exe", u"cgrc.exe not found at : "},
    {u"/bin/rc.exe", u"rc.exe not found at : "},
    {u"/bin64/resinator.exe", u"resinator not found at : "},
};

// Cuts before the last separator of either kind: "/a b/x.rc" gives "/a b", and a bare "x.rc" gives
// an empty string.
String FolderOf(const String& path) {
  const size_t cut = path.find_last_of(u"/\\");
  return cut == String::npos ? String() : path.substr(0, cut);
}

}  // namespace

// Positions in this list are not ordinals: Delphi 2005 is ordinal 10 but stands at index 5, since
// the C++ Builder releases are held back to the end. C++ Builder 7 is not added.
std::vector<TCompilerVersion> TResourceCompilerVersionEditor::Versions() {
  std::vector<TCompilerVersion> versions;
  for (int i = 0; i < kCompilerVersionCount; ++i)
    if (!IsCBuilder(static_cast<TCompilerVersion>(i))) versions.push_back(static_cast<TCompilerVersion>(i));
  for (TCompilerVersion v :
       {TCompilerVersion::BCB3, TCompilerVersion::BCB4, TCompilerVersion::BCB5, TCompilerVersion::BCB6})
    versions.push_back(v);
  return versions;
}

String TResourceCompilerVersionEditor::GetValue(int32_t value) {
  return IsValidCompilerVersion(value) ? CompilerVersionString(static_cast<TCompilerVersion>(value)) : String();
}

// Compares with the exact display names of Versions(), not with the whole release table that
// GetValue covers.
int32_t TResourceCompilerVersionEditor::SetValue(StringView name) {
  for (TCompilerVersion version : Versions())
    if (CompilerVersionString(version) == name) return Ord(version);
  return Ord(TCompilerVersion::Delphi5);
}

TBorlandResourceCompilerAction::TBorlandResourceCompilerAction() { SetCanTerminate(true); }

// The result is used as an index into kPrograms, so it must stay in range even when the stored
// choice is not. Ordinal 13 with rc gives brcc32, ordinal 14 (Delphi 2010) with rc gives rc, and
// ordinal 26 with a stored 9 gives brcc32.
TResCompiler TBorlandResourceCompilerAction::EffectiveCompiler() const {
  if (FCompilerVersion < Ord(TCompilerVersion::Delphi2010)) return brcc32;
  const int kind = static_cast<int>(FResCompiler);
  return kind >= brcc32 && kind <= resinator ? FResCompiler : brcc32;
}

// The table's paths begin with a slash, so trailing separators are dropped first: "/r/" and
// "/bin/rc.exe" give "/r/bin/rc.exe".
String TBorlandResourceCompilerAction::GetProgram(const String& root) const {
  String base = root;
  while (!base.empty() && (base.back() == u'/' || base.back() == u'\\')) base.pop_back();
  return base + kPrograms[EffectiveCompiler()].Path;
}

// Each option but -v brings its own leading blank, and -m a trailing one too, so "-m" is followed
// by two blanks when another option comes next.
String TBorlandResourceCompilerAction::Options(bool withMBCS) {
  String line;
  if (FVerboseOutput) line += u"-v";
  if (withMBCS && FEnableMBCS) line += u" -m ";
  // Tested after expansion and trimming, so a path that expands to blanks adds no -i.
  const String include = Trim(ExpandString(FIncludePath, true));
  if (!include.empty()) line += u" -i\"" + include + u"\"";
  if (!FOutputFileName.empty()) line += u" -fo\"" + Trim(ExpandString(FOutputFileName, true)) + u"\"";
  // Added unquoted, so the text can hold several switches.
  const String extra = ExpandString(FExtraParams, true);
  if (!extra.empty()) line += u" " + extra;
  return line;
}

// The -m switch goes to brcc32 and cgrc alone; with rc or resinator the EnableMBCS setting has no
// effect. From Delphi 13 (ordinal 30) cgrc is also given the resinator path, which ordinal 29 does
// not get. The script comes last, after a blank that is there even when no option is set.
String TBorlandResourceCompilerAction::GetCommandLine() {
  const TResCompiler kind = EffectiveCompiler();
  String line = Options(kind == brcc32 || kind == cgrc);
  if (kind == cgrc && FCompilerVersion >= Ord(TCompilerVersion::Delphi13)) line += u" -= ..\\bin64\\resinator.exe";
  return line + u" " + DoubleQuoteString(ExpandString(FScriptFile, true), true);
}

bool TBorlandResourceCompilerAction::Execute() {
  const TCompilerVersion version = static_cast<TCompilerVersion>(FCompilerVersion);
  String root;
  if (IsValidCompilerVersion(FCompilerVersion)) {
    // An installation not found leaves its variable undefined.
    const String reference = u"%" + CompilerVersionToVariablePrefix(version) + u"DIR%";
    // An undefined variable may raise here or come back as the unchanged reference. Both end as an
    // empty root, as does an invalid version, so the one check below covers them all.
    try {
      root = ExpandString(reference, true);
    } catch (const Exception&) {
      root.clear();
    }
    if (root == reference) root.clear();
  }
  if (Trim(root).empty()) {
    LogError(u"Unable to locate resource compiler");
    return false;
  }
  const String program = GetProgram(root);
  try {
    // Checked before the run so that the log names the missing program and its full path.
    if (!winfiles::FileExists(ToUtf8(program))) {
      LogError(kPrograms[EffectiveCompiler()].NotFound + program);
      return false;
    }
    const String params = GetCommandLine();
    LogInfo(params);
    // Each run gets a new event, so a stop signalled for an earlier run cannot end this one.
    auto stop = std::make_shared<TQLEvent>();
    {
      // Published before the process starts, so that TerminateAction on another thread can reach
      // it while RunProcess blocks.
      std::lock_guard<std::mutex> lock(FStopLock);
      FStop = stop;
    }
    TStringList output;
    // The quotes are stripped before the folder is taken; otherwise a quoted script path would
    // leave its opening quote in the folder name.
    const uint32_t code =
        RunProcess(program, params, true, true, FolderOf(ExpandString(StripQuotes(FScriptFile), true)), &output, stop);
    {
      std::lock_guard<std::mutex> lock(FStopLock);
      FStop.reset();
    }
    // Logged before the exit code is judged, so the compiler's messages appear for a failed run
    // too.
    LogInfo(output.Text());
    return code == 0;
  } catch (const Exception& e) {
    {
      // An exception skips the reset above, so the event is withdrawn here as well; if none was
      // published yet, this changes nothing.
      std::lock_guard<std::mutex> lock(FStopLock);
      FStop.reset();
    }
    LogError(u"Unable to Execute Resource Compiler (" + program + u") : " + program);
    LogError(u"--> " + e.Message());
    return false;
  }
}

// Between runs FStop is empty and only the inherited part takes effect. The lock keeps Execute
// from resetting the pointer between the test and the signal.
void TBorlandResourceCompilerAction::TerminateAction() {
  TQLAction::TerminateAction();
  std::lock_guard<std::mutex> lock(FStopLock);
  if (FStop) FStop->SetEvent();
}

// Looks only at whether the script text is empty; a missing installation or program shows up in
// Execute.
bool TBorlandResourceCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FScriptFile.empty()) return true;
  error->AddError(u"Script File", u"Script file has not been set", nullptr);
  return false;
}

String TBorlandResourceCompilerAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FScriptFile + u" ]";
}

void TBorlandResourceCompilerAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // The part before each equals sign must match a property name registered at the top, as in the
  // help list below.
  for (const Char* line :
       {u"[Compiler]", u"ScriptFile=Script File", u"OutputFileName=Output File Name", u"VerboseOutput=Verbose Output",
        u"CompilerVersion=Compiler Version", u"IncludePath=Include Path", u"EnableMBCS=Enable MBCS",
        u"ExtraParams=Extra Parameters", u"ResCompiler=Resource Compiler"})
    alias.Add(line);
}

void TBorlandResourceCompilerAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {
           u"ScriptFile=Resource Script File (.rc) to compile",
           u"OutputFileName=Output File Name",
           u"VerboseOutput=Enable Verbose Compiler Output",
           u"CompilerVersion=Resource Compiler Version (ie brcc32 from which version of Delphi)",
           u"IncludePath=Include Path",
           u"EnableMBCS=Enable Multi-Byte character Support",
           u"ExtraParams=Use to pass other parameters to brcc32",
           u"ResCompiler=When using Delphi 2010 or above allows you to select which resource compiler to use",
       })
    desc.Add(line);
}

}  // namespace ql::delphipack
