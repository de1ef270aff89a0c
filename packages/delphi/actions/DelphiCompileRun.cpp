// The Delphi compile action's run: files, settings, compiler choice, the configuration file
// written for the run and put back afterwards, the compiler as a child process, the fail rules.
#include <algorithm>
#include <chrono>

#include "base/Exception.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "core/process/Spawn.h"
#include "core/messaging/Messages.h"
#include "core/variables/propertysets/Interfaces.h"
#include "core/variables/propertysets/VersionInfoLoader.h"
#include "packages/delphi/actions/DelphiCompilerAction.h"
#include "packages/delphi/actions/PackageSource.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "packages/delphi/eurekalog/EurekaLogPaths.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "packages/delphi/versioninfo/DelphiVersionInfo.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

using V = TCompilerVersion;

namespace {

// Milliseconds of a clock that does not jump when the system time is set, cut to 32 bits. The
// value wraps after about 49 days, but an unsigned 32-bit difference stays right across one wrap:
// from 4294967000 to 704 is 1000 ms.
uint32_t ElapsedTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Accepts both kinds of separator, because project paths may be written in Windows or Unix style
// whatever the host.
size_t LastSeparator(StringView path) { return path.find_last_of(u"/\\"); }

bool Exists(const String& file) { return winfiles::FileExists(ToUtf8(file)); }

constexpr const Char* kHyphens = u"-----------------------";

// The clean-up's steps: each one that fails leaves the rest to do.
bool Remove(const String& file) {
  // A failure reported by the result and one thrown as Exception both come back as false, so
  // CleanUp can go on.
  try {
    return CurrentFileSystem().RemoveFile(ToUtf8(file));
  } catch (const Exception&) {
    return false;
  }
}

bool Rename(const String& from, const String& to) {
  try {
    return CurrentFileSystem().RenameFile(ToUtf8(from), ToUtf8(to));
  } catch (const Exception&) {
    return false;
  }
}

void CopyOver(const String& from, const String& to) {
  // Reads the whole source before the target is replaced. A failure is dropped without a word, as
  // the copy is only an extra.
  try {
    IFileSystem& files = CurrentFileSystem();
    files.ReplaceFile(ToUtf8(to), files.ReadFile(ToUtf8(from)));
  } catch (const Exception&) {
  }
}

String SettingsExtension(TCompilerVersion version) {
  // The comparison in the next step relies on TCompilerVersion being declared in release order.
  // The two .bdsproj releases are picked by name, Delphi2007 and all values after it take .dproj,
  // and whatever remains takes .dof.
  if (version == V::Delphi2005 || version == V::Delphi2006) return u".bdsproj";
  if (version >= V::Delphi2007) return u".dproj";
  return u".dof";
}

}  // namespace

// The part after the last separator: "src/App.dpr" gives "App.dpr". A path without a separator
// comes back whole, and one that ends in a separator gives an empty name.
String DelphiFileName(StringView path) {
  const size_t cut = LastSeparator(path);
  return String(cut == StringView::npos ? path : path.substr(cut + 1));
}

// Keeps the trailing separator, so callers can append a file name directly: "src/App.dpr" gives
// "src/". A bare file name gives an empty string.
String DelphiFolder(StringView path) {
  const size_t cut = LastSeparator(path);
  return cut == StringView::npos ? String() : String(path.substr(0, cut + 1));
}

// Includes the dot, and searches the file name only, so that the dot in "v1.2/App" is not taken
// for an extension.
String DelphiFileExt(StringView path) {
  const String name = DelphiFileName(path);
  const size_t dot = name.rfind(u'.');
  return dot == String::npos ? String() : name.substr(dot);
}

// Cuts off as many characters as the extension has and appends the new one: "src/App.dpr" with
// ".cfg" becomes "src/App.cfg". A path without an extension simply gains it.
String DelphiChangeExt(StringView path, StringView ext) {
  const String e = DelphiFileExt(path);
  return String(path.substr(0, path.size() - e.size())) + String(ext);
}

// What one run works out and what CleanUp needs to undo it. Execute owns it on its stack, RunSteps
// and OutputCFG fill it, and nothing of it outlives the run.
struct TCustomDelphiCompilerAction::TRunFiles {
  // P is the project, S its settings file, W the working folder and C the configuration name. X
  // and XShown are the extra arguments as passed and as logged. E is the program to run, E0 the
  // Delphi compiler when E is a front end for it, F the FastDCC options and Q the configuration
  // file.
  String P, S, W, C, X, XShown, E, E0, F, Q;
  // Starts as FUpdateDofFile; the OnAfterCompileResource script may change it for this run only.
  bool UpdateSettings = false;
  bool VersionFromProject = false;
  // Set only once DoUpdatePackageSource has succeeded; CleanUp then puts the .bak copy back.
  bool PackageUpdated = false;
  // True only after the existing file has been renamed to .cfb, so CleanUp renames back only what
  // was moved.
  bool HadCFG = false;
  uint32_t CFGAttributes = 128;
  // Tells Execute that OutputCFG was entered and that CleanUp has to run.
  bool CFGStarted = false;
};

bool TCustomDelphiCompilerAction::DoExecute() {
  // A new event for each run. It is published before the base class starts, so that
  // TerminateAction, called from another thread, finds something to signal.
  auto event = std::make_shared<TQLEvent>();
  {
    std::lock_guard<std::mutex> lock(FOutputLock);
    FProcessTerminate = event;
  }
  const bool result = TQLAction::DoExecute();
  std::lock_guard<std::mutex> lock(FOutputLock);
  FProcessTerminate.reset();
  return result;
}

void TCustomDelphiCompilerAction::TerminateAction() {
  TQLAction::TerminateAction();
  std::lock_guard<std::mutex> lock(FOutputLock);
  // The event exists only while DoExecute runs; at other times the base class call is all that
  // happens. RunChild hands the same event to the child process, which is how the signal reaches a
  // running compiler.
  if (FProcessTerminate) FProcessTerminate->SetEvent();
}

// Finds out what kind of line it was by comparing the counts before and after CountCompilerLine.
// If Errors goes from 2 to 3 the line is an error, and this is tested ahead of warnings. A line
// that raises neither, a hint for one, stays information.
void TCustomDelphiCompilerAction::CountStdOutLine(StringView line) {
  TStatusTag status = TStatusTag::Information;
  {
    std::lock_guard<std::mutex> lock(FOutputLock);
    const TCompilerOutputCounts before = FCounts;
    CountCompilerLine(line, !FAllowImplicitImport, FCounts);
    if (FCounts.Errors > before.Errors)
      status = TStatusTag::Error;
    else if (FCounts.Warnings > before.Warnings)
      status = TStatusTag::Warning;
  }
  // The log keeps the compiler's line as information; a console shows a counted one as what it is.
  const String text(line);
  // The scope object has to live until LogInfo returns, so it must stay a named local. The lock is
  // already released here: FOutputLock is not recursive, and a log handler that called
  // TerminateAction would otherwise block on it.
  const TRecognisedOutputScope recognised(
      text, status == TStatusTag::Information ? TRecognisedLines() : TRecognisedLines{{0, status}});
  LogInfo(text);
}

void TCustomDelphiCompilerAction::OnStdOutData(IProcess&, const String& data) {
  ForEachLine(data, [this](StringView line) { CountStdOutLine(line); });
}

// Every line of standard error is one error (a batch may hold several).
void TCustomDelphiCompilerAction::OnStdErrData(IProcess&, const String& data) {
  TStringList lines;
  lines.SetText(data);
  {
    std::lock_guard<std::mutex> lock(FOutputLock);
    if (!FAllowImplicitImport && data.find(u"implicitly imported into package") != String::npos)
      ++FCounts.ImplicitImports;
    // Counts at least one error even if the batch splits into no lines; a batch of three lines
    // adds three. The batch is still logged as a single message.
    FCounts.Errors += std::max(1, lines.Count());
  }
  LogError(data);
}

// Builds the name of a variable such as %BCB5DCC% and expands it; the variable's value is the path
// of the compiler. Paths are thus not composed here, and an empty result is left for RunSteps to
// report as not found.
String TCustomDelphiCompilerAction::GetCompilerExe() {
  String name;
  const String prefix = CompilerVersionToVariablePrefix(FDelphiVersion);
  if (IsCBuilder(FDelphiVersion)) {
    // C++Builder 3 to 7 share Delphi's prefixes, but their compilers have variables of their own.
    const int release = 3 + (static_cast<int>(FDelphiVersion) - static_cast<int>(V::BCB3));
    name = u"%BCB" + IntToStr(release) + u"DCC%";
  } else if (FDelphiVersion < V::DelphiXE2) {
    name = u"%" + prefix + u"%";
  } else {
    // Indexed by the number of FPlatform, so the order must match TPlatform and a new platform
    // needs an entry here. WIN64 stands twice because two platforms share that variable.
    static const Char* const kParts[] = {u"WIN32", u"WIN64", u"WIN64", u"OSX32", u"LINUX64", u"OSX64", u"OSXARM64"};
    const bool win = FPlatform == TPlatform::Win32 || FPlatform == TPlatform::Win64 || FPlatform == TPlatform::Win64x;
    // The _x64 variable names the compiler's own bitness and not the target's, so it combines with
    // the 32-bit Windows target too. It is used for the two listed releases only.
    const bool x64 = FUse64bitCompiler && win && (FDelphiVersion == V::Delphi12 || FDelphiVersion == V::Delphi13);
    name = u"%" + prefix + kParts[static_cast<int>(FPlatform)] + (x64 ? u"_x64%" : u"%");
  }
  return Trim(TQLAction::ExpandExpression(name, false));
}

// A directory left empty is fine. One that is set but expands to nothing, such as a lone variable
// without a value, stops the run at the first case found. An exception from the expansion is left
// to RunSteps, which logs it.
bool TCustomDelphiCompilerAction::ValidateOutputDirectories() {
  const std::pair<String, const Char*> dirs[] = {
      {FOptions->GetOutputDir(), u"Error: Output directory variable is blank [%s]."},
      {FOptions->GetUnitOutputDir(), u"Error: Unit output directory variable is blank [%s]."},
      {FOptions->GetBPLOutputDir(), u"Error: Bpl output directory variable is blank [%s]."},
      {FOptions->GetDCPOutputDir(), u"Error: Dcp output directory variable is blank [%s]."}};
  for (const auto& [raw, text] : dirs) {
    if (raw.empty() || !TQLAction::ExpandExpression(raw, true).empty()) continue;
    // Shows the unexpanded text, since the expanded one is blank and would not tell which variable
    // is at fault.
    LogError(StringReplace(text, u"%s", raw, TReplaceFlags{}));
    return false;
  }
  return true;
}

bool TCustomDelphiCompilerAction::LoadVersionInfoFromPropertySet() {
  const auto service = GetPropertySetService();
  // A missing service and a missing set both end as null and share one message.
  const IPropertySetPtr set = service ? service->GetPropertySetByName(FVersionInfoPropertySetName) : nullptr;
  if (!set) {
    LogError(u"Unable to find property set: " + FVersionInfoPropertySetName);
    return false;
  }
  try {
    TVersionInfoLoader::LoadFromPropertySet(set, FVersionInfo);
  } catch (const std::exception& e) {
    // A set of another type: the run stops with the loader's message.
    LogError(MessageOf(e));
    return false;
  }
  return true;
}

// Offers the four version numbers to the script and takes back what it returns, matched by name
// and not by position. A value that cannot be read as an integer throws, which is logged and fails
// the run.
bool TCustomDelphiCompilerAction::DoSetVersionNumbersEvent() {
  try {
    std::vector<std::pair<String, Variant>> out;
    if (!RunEvent(u"OnSetVersionNumbers",
                  {{u"MajorVersion", Variant(FVersionInfo.GetMajorVersion())},
                   {u"MinorVersion", Variant(FVersionInfo.GetMinorVersion())},
                   {u"ReleaseVersion", Variant(FVersionInfo.GetReleaseVersion())},
                   {u"BuildVersion", Variant(FVersionInfo.GetBuildVersion())}},
                  out))
      return false;
    for (const auto& [name, value] : out) {
      if (name == u"MajorVersion") FVersionInfo.SetMajorVersion(value.AsInteger());
      if (name == u"MinorVersion") FVersionInfo.SetMinorVersion(value.AsInteger());
      if (name == u"ReleaseVersion") FVersionInfo.SetReleaseVersion(value.AsInteger());
      if (name == u"BuildVersion") FVersionInfo.SetBuildVersion(value.AsInteger());
    }
  } catch (const std::exception& e) {
    LogError(u"Error during OnSetVersionNumbers event : " + MessageOf(e));
    return false;
  }
  return true;
}

// Runs one program to its end and returns its exit code. Output arrives through OnStdOutData and
// OnStdErrData while Execute waits, so FCounts grows during the call. With fullTimeout the child
// gets the whole limit, otherwise what the run has left of it.
uint32_t TCustomDelphiCompilerAction::RunChild(const String& executable, const String& parameters,
                                               const String& workDir, bool fullTimeout, bool& timedOut) {
  IProcessPtr process = TProcess::NewProcess();
  std::shared_ptr<TQLEvent> event;
  {
    std::lock_guard<std::mutex> lock(FOutputLock);
    // Takes its own reference under the lock, so the event stays alive for the process whatever
    // happens to the member.
    event = FProcessTerminate;
  }
  if (event) event->ResetEvent();
  process->SetExecutable(executable);
  process->SetParams(parameters);
  process->SetHideWindow(true);
  process->SetWaitForCompletion(true);
  process->SetStartDir(workDir);
  process->SetTerminateEvent(event);
  process->SetRedirectStdOut(true);
  process->SetRedirectStdErr(true);
  // Needs the action to be owned by a shared_ptr, as shared_from_this throws otherwise. The
  // callback is taken off again after Execute.
  process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(shared_from_this()));
  if (FEnableTimeout) {
    // The limit is in minutes and the process wants milliseconds. The 64-bit product avoids
    // overflow, as 71583 minutes already exceed 32 bits.
    const uint64_t limit = static_cast<uint64_t>(FTimeoutLength) * 60000;
    const uint64_t elapsed = fullTimeout ? 0 : static_cast<uint32_t>(ElapsedTicks() - FStartTick);
    // With a limit of 10 minutes and 45000 ms spent on preparation, the child gets 555000 ms. Once
    // the limit is used up it gets 1 ms, because the unsigned subtraction would wrap round to a
    // huge value.
    process->SetTimeout(static_cast<uint32_t>(std::min<uint64_t>(elapsed >= limit ? 1 : limit - elapsed, UINT32_MAX)));
    process->SetTerminateOnTimeout(true);
  }
  const uint32_t code = process->Execute();
  process->SetCallBack(nullptr);
  timedOut = FEnableTimeout && process->GetTimedOut();
  if (timedOut) LogError(u"Action timed out after " + IntToStr(FTimeoutLength) + u" minutes.");
  // Kept in a member so that CompileAndJudge does not add an exit code error to the signal message
  // logged here.
  FChildSignal = process->GetTermSignal();
  if (FChildSignal != 0) LogError(KilledBySignalText(executable, FChildSignal));
  return code;
}

bool TCustomDelphiCompilerAction::Execute() {
  {
    std::lock_guard<std::mutex> lock(FOutputLock);
    // The action may run more than once, and counts of an earlier run would trip the fail rules.
    FCounts = {};
  }
  // Preparation counts against the timeout too: RunChild subtracts the time since this tick.
  FStartTick = ElapsedTicks();
  TRunFiles run;
  run.UpdateSettings = FUpdateDofFile;
  run.VersionFromProject = FUseProjectSettings.Contains(usVersionInfo);
  SendProgress(u"Preparing project files...", 5);
  bool ok = false;
  try {
    ok = RunSteps(run);
  } catch (...) {
    // Clean-up runs on the exception path as well as on the normal one, but only if OutputCFG was
    // entered; before that there is no configuration file to put back.
    if (run.CFGStarted) CleanUp(run);
    throw;
  }
  if (run.CFGStarted) CleanUp(run);
  return ok;
}

// Does the work in a fixed order: resolve paths, load settings, choose the compiler, settle the
// version numbers, build resources, write the configuration file, compile. Each step logs its own
// failure and returns false, and the checks that change nothing on disk come before the steps that
// write.
bool TCustomDelphiCompilerAction::RunSteps(TRunFiles& run) {
  try {
    run.P = TPathUtils::CompressRelativePath(TQLAction::ExpandExpression(FProjectFile, true));
    const String ext = LowerCase(DelphiFileExt(run.P));
    if (ext != u".dpr" && ext != u".dpk" && ext != u".pas") {
      LogError(u"Invalid file extension: " + DelphiFileExt(run.P));
      LogError(u"The Delphi compiler requires either .dpr, .dpk or .pas files");
      return false;
    }
    // An explicit settings file wins. Otherwise it lies beside the project under the release's
    // extension: App.dpr gives App.dproj from Delphi2007 on.
    run.S = !FSettingsFile.empty() ? TPathUtils::CompressRelativePath(TQLAction::ExpandExpression(FSettingsFile, true))
                                   : DelphiChangeExt(run.P, SettingsExtension(FDelphiVersion));
  } catch (const std::exception& e) {
    LogError(u"Error in Project File property : " + MessageOf(e));
    return false;
  }
  if (FDelphiVersion >= V::Delphi2007) {
    if (!TQLAction::TryExpandExpression(u"ConfigName", FConfigName, run.C, false)) return false;
    // From Delphi2007 on a configuration name is required, except when all project settings are
    // taken.
    if (run.C.empty() && FUseProjectSettings != AllProjectSettings) {
      LogError(u"No configuration specified, unable to load settings from project.");
      return false;
    }
  }
  if (run.P.empty()) {
    LogError(u"No Project File Specified");
    return false;
  }
  if (!Exists(run.P)) {
    LogError(u"Error : Project file not found : " + run.P);
    return false;
  }
  try {
    run.X = TQLAction::ExpandExpression(FExtraCommandline, true);
    run.XShown = SafeExpandExpression(FExtraCommandline, false);
  } catch (const std::exception& e) {
    LogError(u"Error in ExtraCommandline property : " + MessageOf(e));
    return false;
  }
  try {
    run.W = TPathUtils::CompressRelativePath(TQLAction::ExpandExpression(FStartingDir, true));
  } catch (const std::exception& e) {
    LogError(u"Error in StartingDir property : " + MessageOf(e));
    return false;
  }
  // With no starting folder, the compiler runs in the project's own folder.
  if (run.W.empty()) run.W = DelphiFolder(run.P);
  try {
    if (!ValidateOutputDirectories()) return false;
  } catch (const std::exception& e) {
    LogError(u"Error in output directories : " + MessageOf(e));
    return false;
  }
  auto loader = CreateSettingsLoader(FDelphiVersion);
  // Overwrites the chosen groups of FOptions with the project's values, so this has to come before
  // GenerateCFG reads them. Without a chosen group, or without a loader for the release, the
  // action's own options stand.
  if (!FUseProjectSettings.Empty() && loader) {
    String message;
    if (!loader->LoadSettings(run.S, FUseProjectSettings, run.C, GetPlatformName(), *FOptions, message)) {
      LogError(u"Error loading settings from project : " + message);
      return false;
    }
    if (FUseProjectSettings.Contains(usDirectories)) {
      FOptions->SetAlwaysUseDOFSearchPath(true);
      FOptions->SetAlwaysUseDelphiLibraryPath(true);
      FOptions->SetAlwaysUseConditionalsFromDOF(true);
    }
  }
  // Does not depend on FUseProjectSettings: the file only has to exist. A failure here is logged,
  // yet the run goes on.
  if (loader && Exists(run.S)) {
    TStringList trove;
    String message;
    if (loader->LoadTroveSettings(run.S, GetPlatformName(), trove, message)) {
      for (int i = 0; i < trove.Count(); ++i) {
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c"; a line without one is
        // skipped.
        const size_t eq = trove[i].find(u'=');
        if (eq != String::npos)
          TDelphiVariables::RegisterOrSetVariable(FDelphiVersion, trove[i].substr(0, eq), trove[i].substr(eq + 1));
      }
    } else if (!message.empty()) {
      LogError(u"Error loading Trove settings from project : " + message);
    } else {
      // A false result without a message means there is nothing to load. TroveSearch is blanked so
      // that the value of a project compiled earlier does not linger in the shared variables.
      TDelphiVariables::RegisterOrSetVariable(FDelphiVersion, u"TroveSearch", String());
    }
  }
  if ((FUseVersionFromDOF || run.VersionFromProject) && !IsCBuilder(FDelphiVersion)) {
    auto filer = CreateVersionInfoFiler(FDelphiVersion, GetPlatformName(), run.C, [this](const String& text) {
      return TQLAction::ExpandExpression(text, false);
    });
    String message;
    if (!filer || !filer->LoadVersionInfo(run.S, FVersionInfo, message, !run.VersionFromProject)) {
      LogError(message);
      return false;
    }
    FVersionInfo.SetAutoUpdateProductVersionString(false);
    FVersionInfo.SetAutoUpdateFileVersionString(true);
    FVersionInfo.SetLinkFileAndProductVersion(true);
    FVersionInfo.SetIncludeCompileDate(false);
    FVersionInfo.RemoveVersionInfoKey(u"CompileDate");
  }
  // The compiler, or the front end that runs it.
  run.E = GetCompilerExe();
  String notFound =
      u"Delphi compiler not found. Please make sure you have specified the correct Delphi compiler version";
  // A front end is looked for in the folder of the Delphi compiler. E0 keeps that compiler,
  // because the front end's command line has to name it. EurekaLog wins if both front ends are
  // switched on.
  if (FUseEurekaLogCompiler) {
    run.E0 = run.E;
    run.E = DelphiFolder(run.E) + u"ecc32.exe";
    notFound =
        u"EurekaLog command-line compiler not found. Please make sure you have specified the correct Delphi compiler "
        u"version and that EurekaLog is correctly installed for that version.";
  } else if (FUseFastDCCCompiler) {
    run.E0 = run.E;
    if (FPlatform == TPlatform::Win32)
      run.E = DelphiFolder(run.E) + u"fastdcc32.exe";
    else if (FPlatform == TPlatform::Win64)
      run.E = DelphiFolder(run.E) + u"fastdcc64.exe";
    else {
      LogError(u"FastDCC only supported on Win32 & Win64 Platforms");
      return false;
    }
    if (!TQLAction::TryExpandExpression(u"FastDCCOptions", FFastDCCOptions, run.F, false)) return false;
    notFound =
        u"FastDCC command-line compiler not found. Please make sure you have specified the correct Delphi compiler "
        u"version and that FastDCC is correctly installed for that version.";
  }
  LogInfo(u"Compiler selected is : " + run.E);
  // A path that starts with two backslashes, a network share, is not checked and goes on as it is.
  if (!StartsStr(u"\\\\", run.E) && !Exists(run.E)) {
    bool found = false;
    // Only EurekaLog has a fallback: first the path of the highest installed version, then a
    // search along PATH, which writes its hit into run.E.
    if (FUseEurekaLogCompiler) {
      run.E =
          ELCompiler(GetHighestInstalledEurekalogVersion(), CompilerToEurekaCompilerVersion(FDelphiVersion), ipDelphi);
      found = !run.E.empty() && Exists(run.E);
      if (!found) found = TPathUtils::SearchPath(TQLAction::ExpandExpression(u"%PATH%", false), u"ecc32.exe", run.E);
    }
    if (!found) {
      LogError(notFound);
      return false;
    }
  }
  // Version info read from the project takes precedence, so the property set is then neither
  // required nor loaded.
  if (FVersionInfo.GetIncludeVerInfo() && FUsePropertySet && !run.VersionFromProject &&
      FVersionInfoPropertySetName.empty()) {
    LogError(u"PropertySet name is blank");
    return false;
  }
  if (FVersionInfo.GetIncludeVerInfo() && FUsePropertySet && !run.VersionFromProject &&
      !LoadVersionInfoFromPropertySet())
    return false;
  // Comes after the project and the property set have been loaded, so the script has the last
  // word, and before GenerateResource, which can then use the final numbers.
  if (!DoSetVersionNumbersEvent()) return false;
  if (FRegenerateResource && DelphiFileExt(run.P) != u".pas") {
    try {
      SendProgress(u"Generating Resource File...", 10);
      if (!GenerateResource(run.P, run.W)) return false;
      SendProgress(u"Running Resource Compiler...", 15);
      // Adds a separator only where the folder lacks one, since the property may be typed either
      // way.
      String base = run.W;
      if (!base.empty() && base.back() != u'/' && base.back() != u'\\') base += u'/';
      const String script = base + DelphiChangeExt(DelphiFileName(run.P), u".rc");
      if (BoolEvent(u"OnBeforeCompileResource", u"SkipResource", false)) {
        LogInfo(u"Skipped Running Resource compiler due to OnBeforeCompileResource script");
      } else {
        if (!CompileResource(run.W, script, String())) return false;
        // The present value is passed as the default, so without an answer from the script it
        // stays as it was.
        run.UpdateSettings = BoolEvent(u"OnAfterCompileResource", u"UpdateDOF", run.UpdateSettings);
      }
    } catch (const std::exception& e) {
      LogError(u"Unable to Execute Program  : " + run.E);
      LogError(u"--> " + MessageOf(e));
      return false;
    }
  }
  if (FDelphiVersion >= V::Delphi2009 && FCompileProjectResources && !run.S.empty() &&
      !DoCompileProjectResources(run.W, run.S))
    return false;
  if (FDelphiVersion >= V::Delphi2009 && FCompileRIDL && !run.S.empty() && !DoTypeLibGen(run.W, run.S)) return false;
  // From here on the configuration file is put back whatever happens.
  String project = run.P;
  if (DelphiFolder(project).empty()) project = run.W + u"/" + project;
  // The two oldest releases use one dcc32.cfg for the folder; later ones use a file named after
  // the project, such as App.cfg beside App.dpr.
  run.Q = (FDelphiVersion == V::Delphi3 || FDelphiVersion == V::BCB3) ? DelphiFolder(project) + u"dcc32.cfg"
                                                                      : DelphiChangeExt(project, u".cfg");
  // Has to come before OutputCFG: CFGStarted is still false, so Execute skips CleanUp and neither
  // file is touched.
  if (Exists(DelphiChangeExt(run.Q, u".cfb"))) {
    // A backup left by a run that never finished holds the user's own file.
    LogError(u"A configuration backup from an earlier run exists; restore or remove it first : " +
             DelphiChangeExt(run.Q, u".cfb"));
    return false;
  }
  try {
    OutputCFG(run);
  } catch (const std::exception& e) {
    LogError(u"Error creating cfg file : " + run.Q);
    LogError(u"--> " + MessageOf(e));
    return false;
  }
  if (LowerCase(DelphiFileExt(run.P)) == u".dpk" && FUpdatePackageSource) {
    const bool updated =
        DoUpdatePackageSource(run.P, *FOptions, FDelphiVersion,
                              [this](const String& text, bool error) { error ? LogError(text) : LogInfo(text); });
    if (!updated) return false;
    // Set after success only, so CleanUp does not swap in a .bak file that this run did not finish
    // writing.
    run.PackageUpdated = true;
  }
  try {
    return CompileAndJudge(run);
  } catch (const std::exception& e) {
    LogError(u"Unable to Execute Program  : " + run.E);
    LogError(u"--> " + MessageOf(e));
    return false;
  }
}

// Builds the command line, runs the compiler and decides the result. An exit code of 0 can still
// be turned into a failure by the fail rules, and the OnAfterCompile script may overrule either
// outcome.
bool TCustomDelphiCompilerAction::CompileAndJudge(TRunFiles& run) {
  TCompilerCommand command;
  command.Project = run.P;
  command.BuildAll = FBuildAll;
  // The option is ignored for releases before DelphiXE2.
  command.NoConfig = FOptions->GetNoConfig() && FDelphiVersion >= V::DelphiXE2;
  command.Quiet = !FVerboseOutput;
  command.EurekaLog = FUseEurekaLogCompiler;
  command.EurekaLogWin64 = FPlatform == TPlatform::Win64;
  command.EurekaLogVerbose = FEurekalogVerboseLogging;
  command.DelphiCompiler = run.E0;
  command.FastDCC = !FUseEurekaLogCompiler && FUseFastDCCCompiler;
  command.FastDCCOptions = run.F;
  command.Extra = run.X;
  const String params = CompilerParameters(command);
  // The same command is rendered a second time with the extra arguments meant for display; only
  // this text goes to the log.
  command.Extra = run.XShown;
  const String shown = CompilerParameters(command);
  // A skipped compile counts as success and leaves at once: no metrics, no OnAfterCompile and no
  // new build number.
  if (BoolEvent(u"OnBeforeCompile", u"SkipCompile", false)) {
    LogInfo(u"Compile Skipped due to OnBeforeCompile script");
    SetActionStatus(bsSkipped);
    return true;
  }
  SendProgress(u"Running Delphi Compiler...", 20);
  LogInfo(u"Running Delphi compiler....");
  LogInfo(u"Using Command Line : " + shown);
  bool timedOut = false;
  int32_t code = static_cast<int32_t>(RunChild(run.E, params, run.W, false, timedOut));
  // The compiler's own lines need not say it failed: the failure is told.
  if (code != 0 && !timedOut && FChildSignal == 0) LogError(run.E + u" returned exit code " + IntToStr(code));
  TCompilerOutputCounts counts;
  {
    std::lock_guard<std::mutex> lock(FOutputLock);
    // Copied under the lock, as the output callbacks write the same counts.
    counts = FCounts;
  }
  // The three rules apply only while the code is 0, so the first one broken sets the code and
  // silences the others. With both warnings and hints treated as errors, a run that has both
  // reports the warnings and ends with 998.
  if (code == 0 && !FAllowImplicitImport && counts.ImplicitImports > 0) {
    LogError(kHyphens);
    LogError(u"Units implicitly imported into package and AllowImplicitImport not checked");
    code = 997;
  }
  if (code == 0 && FWarningsAsError && counts.Warnings > 0) {
    LogError(kHyphens);
    LogError(u"WarningsAsError set and Warnings found.");
    code = 998;
  }
  if (code == 0 && FHintsAsError && counts.Hints > 0) {
    LogError(kHyphens);
    LogError(u"HintsAsError set and Hints found.");
    code = 997;
  }
  // Metrics are sent for failed compiles too, before the result is settled.
  SendMetricInt(u"Compiler", u"Warnings", counts.Warnings, false);
  SendMetricInt(u"Compiler", u"Hints", counts.Hints, false);
  SendMetricInt(u"Compiler", u"Errors", counts.Errors, false);
  SendMetricInt(u"Compiler", u"Lines", counts.Lines, false);
  if (FDelphiVersion == V::Delphi5 && FWorkAroundD5Bug && code == 0) {
    // The second run goes without the extra arguments and names the project alone. It gets the
    // full timeout again, and its exit code replaces the first.
    String again = u" /M " + ArgumentText(OperandPath(run.P));
    if (!FVerboseOutput) again += u" /Q";
    const String stars(54, u'*');
    LogInfo(stars);
    LogInfo(u"Working around D5 Compiler Bug");
    LogInfo(String(30, u'='));
    LogInfo(u"Using Command Line : " + again);
    code = static_cast<int32_t>(RunChild(run.E, again, run.W, true, timedOut));
    LogInfo(stars);
  }
  std::vector<std::pair<String, Variant>> out;
  // The script's first result becomes the exit code: 0 lets a failed compile pass, anything else
  // fails a good one.
  if (RunEvent(u"OnAfterCompile", {{u"CompilerResult", Variant(code)}}, out) && !out.empty())
    code = out[0].second.AsInteger();
  if (code != 0) return false;
  if (FVersionInfo.GetIncludeVerInfo()) {
    // Reached only after success, so a failed compile uses up no number: build 41 becomes 42 once
    // 41 has compiled.
    if (FVersionInfo.GetAutoIncBuild()) FVersionInfo.SetBuildVersion(FVersionInfo.GetBuildVersion() + 1);
    if (Exists(run.S) && !IsCBuilder(FDelphiVersion) &&
        (run.UpdateSettings || (FUseVersionFromDOF && FVersionInfo.GetAutoIncBuild()))) {
      auto filer = CreateVersionInfoFiler(FDelphiVersion, GetPlatformName(), run.C, [this](const String& text) {
        return TQLAction::ExpandExpression(text, false);
      });
      // Preset so that a missing filer, or one that fails without a text, still leaves something
      // to log.
      String message = u"(Unknown Error)";
      if (!filer ||
          !filer->SaveVersionInfo(run.S, FVersionInfo, message, !(run.UpdateSettings && FUpdateVersionInfoKeys))) {
        LogError(message);
        return false;
      }
    }
  }
  SendProgress(u"Project compiled OK!", 100);
  return true;
}

void TCustomDelphiCompilerAction::OutputCFG(TRunFiles& run) {
  // Set before any file is touched, so that an exception from a later step still leads to CleanUp.
  run.CFGStarted = true;
  const std::string q = ToUtf8(run.Q);
  if (winfiles::FileExists(q)) {
    // The attributes are read before they are reset to normal for the move; CleanUp gives them
    // back to the restored file.
    run.CFGAttributes = winfiles::FileGetAttr(q);
    int error = 0;
    if (!winfiles::FileSetAttr(q, winfiles::faNormal, error)) throw Exception(winfiles::ErrorText(error));
    if (!Rename(run.Q, DelphiChangeExt(run.Q, u".cfb"))) throw Exception(u"Cannot move aside : " + run.Q);
    run.HadCFG = true;
  }
  StartMessageGroup(u"Generating compiler configuration file...", gtMessages, TStatusTag::Information);
  // Closes the message group on every way out, including an exception from the generator, the
  // script or the save.
  struct TClose {
    TCustomDelphiCompilerAction& A;
    ~TClose() { A.EndMessageGroup(); }
  } close{*this};
  TStringList lines;
  GenerateCFG(*FOptions, *this, run.P, run.S, lines, FDelphiVersion, FPlatform, run.C);
  std::vector<std::pair<String, Variant>> out;
  // The script gets the complete text and its first result replaces all of it, not single lines.
  if (RunEvent(u"OnCFGGenerated", {{u"CFGStrings", Variant(lines.Text())}}, out) && !out.empty())
    lines.SetText(out[0].second.AsString());
  LogInfo(u"Saving compiler configuration file : " + run.Q);
  TFileWriter::SaveToFile(run.Q, lines.Text(), false, TEncoding::ANSI());
}

// Undoes OutputCFG and the package update. Each step tolerates failure, and the order matters: the
// written file is copied before it is removed, and removed before the user's own takes its name
// again.
void TCustomDelphiCompilerAction::CleanUp(TRunFiles& run) {
  if (run.Q.empty()) return;
  const String used = DelphiChangeExt(run.Q, u".used");
  // An older .used copy goes even when FKeepCFG is off, so one that is found belongs to the latest
  // run.
  if (Exists(used)) Remove(used);
  if (FKeepCFG && Exists(run.Q)) CopyOver(run.Q, used);
  Remove(run.Q);
  if (run.HadCFG && Rename(DelphiChangeExt(run.Q, u".cfb"), run.Q)) {
    int error = 0;
    winfiles::FileSetAttr(ToUtf8(run.Q), run.CFGAttributes, error);
  }
  const String backup = run.P + u".bak";
  if (run.PackageUpdated && Exists(backup)) {
    const String modified = run.P + u".modified";
    if (Exists(modified)) Remove(modified);
    // App.dpk becomes App.dpk.modified, then App.dpk.bak becomes App.dpk. The second rename waits
    // for the first, so that the backup is not moved onto a source still in place.
    if (Rename(run.P, modified)) Rename(backup, run.P);
  }
}

}  // namespace ql::delphipack
