// The NUnit action and its option.
#include "packages/dotnet/nunit/NUnitAction.h"

#include "platform/rtl/FileSystem.h"

#include <cmath>

#include "base/Format.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/options/SettingHint.h"
#include "core/foundation/Files.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/HalyardContext.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/dotnet/ToolSupport.h"
#include "platform/rtl/Saturate.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/Registry.h"

namespace ql::dotnetpack {

namespace {

// The runner beside the GUI that the installer registered as the opener of test projects.
String FindRegisteredRunner() {
  // The keys are tried in this order, and the first one that can be read decides. If its command
  // does not lead to a runner, the result is empty and the second key is not consulted; only a
  // missing key or a failed read moves on to the next.
  for (const Char* key :
       {u"Applications\\nunit.exe\\shell\\Open\\command", u"NUnitTestProject\\shell\\Open\\command"}) {
    String command;
    try {
      if (!win::TRegistry::KeyExists(win::HKEY_CLASSES_ROOT, key)) continue;
      command = win::TRegistry::GetString(win::HKEY_CLASSES_ROOT, key, String()).value_or(String());
    } catch (const Exception&) {
      // A failed registry read counts as a missing key, so looking up the option does not throw on
      // that account.
      continue;
    }
    // Removes the placeholder for the opened file: a space, a quote, %1 and a quote, which makes
    // the five characters erased.
    if (const size_t at = command.find(u" \"%1\""); at != String::npos) command.erase(at, 5);
    // Reduces the first doubled backslash to a single one, so `C:\NUnit\\nunit.exe` becomes
    // `C:\NUnit\nunit.exe`.
    if (const size_t at = command.find(u"\\\\"); at != String::npos) command.erase(at, 1);
    command = Trim(command);
    // The quotes are taken off only as a pair. The length test stops a command that is a single
    // quote from counting as both ends. Trimming has to come first, as a space outside the quotes
    // would hide them.
    if (command.size() >= 2 && command.front() == u'"' && command.back() == u'"')
      command = command.substr(1, command.size() - 2);
    if (!FileExistsAt(command)) return String();
    // For example `"C:\NUnit\nunit.exe" "%1"` has by now become `C:\NUnit\nunit.exe`, and the
    // candidate is `C:\NUnit\nunit-console.exe`. Both files must exist, otherwise the result is
    // empty.
    const String candidate = FolderOf(command) + u"nunit-console.exe";
    return FileExistsAt(candidate) ? candidate : String();
  }
  return String();
}

// The words are written into the service line for the CI server in RegisterWithHalyard.
const Char* Flag(bool value) { return value ? u"true" : u"false"; }

}  // namespace

// ---- the option -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLNUnitOptions, TQLOptionsObject) {
  using T = TQLNUnitOptions;
  b.String(u"NUnitLocation", &T::GetNUnitLocation, &T::SetNUnitLocation);
  b.String(u"NUnit30Location", &T::GetNUnit30Location, &T::SetNUnit30Location);
}

TQLOptionsObjectClassRef TQLNUnitOptions::GetClass() const { return OptionsClassOf<TQLNUnitOptions>(); }

// Fills the fields directly. An empty NUnitLocation is a valid state, which GetNUnitLocation later
// tries to fill from the registry.
void TQLNUnitOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FNUnitLocation = reader->ReadString(u"NUnitLocation", String());
  FNUnit30Location = reader->ReadString(u"NUnit30Location", String());
}

void TQLNUnitOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  // Writes the field and not the getter's result, so saving does not start a registry search. If
  // the getter has already found a runner, though, its path is in the field and is saved like one
  // the user entered.
  writer->WriteString(u"NUnitLocation", FNUnitLocation);
  writer->WriteString(u"NUnit30Location", FNUnit30Location);
}

String TQLNUnitOptions::GetNUnitLocation() const {
  // The search runs at the first read with no path set, and a hit is kept in the field. While
  // nothing is found the field stays empty, so each further call searches again and picks up a
  // runner installed in the meantime.
  if (FNUnitLocation.empty()) FNUnitLocation = FindRegisteredRunner();
  return FNUnitLocation;
}

// Null when no such object is found or when it lacks the interface; RunnerOf then goes on as if no
// path were set.
std::shared_ptr<IQLNUnitOptions> NUnitOptions() {
  return std::dynamic_pointer_cast<IQLNUnitOptions>(
      OptionsService()->GetOptionsObject(TQLNUnitOptions::GetCategory(), TQLNUnitOptions::GetName()));
}

namespace {

// The runner of the version: the option's, else (2.6) Debian's nunit-console on PATH, which
// `fromPath` then tells. Empty when neither has one.
String RunnerOf(TNUnitVersion version, bool& fromPath) {
  // Set first, so that the caller gets a definite answer on every path through the function.
  fromPath = false;
  const auto options = NUnitOptions();
  String location;
  // For 2.6 this getter may already fall back to the registry, so the order of search is: stored
  // path, registered runner, PATH. Any version other than 3.0 takes the 2.6 branch; GetExecutable
  // rejects unknown versions before calling.
  if (options) location = version == nunit::Version30 ? options->GetNUnit30Location() : options->GetNUnitLocation();
  // Restricted to 2.6, so a 3.0 action never silently runs a runner found under this name on PATH.
  if (location.empty() && version == nunit::Version26) {
    location = FindProgramOnPath(u"nunit-console");
    fromPath = !location.empty();
  }
  return location;
}

}  // namespace

// ---- the action -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLNUnitAction, TQLExecuteAbstractAction) {
  using T = TQLNUnitAction;
  b.SerializeAs(u"action.nunit.execute");
  b.Bool(u"UseProjectFile", &T::FUseProjectFile).Default(true);
  b.String(u"ProjectFile", &T::FProjectFile);
  // Goes through an accessor, where the other properties name their field directly.
  b.Strings(u"Assemblies", &T::GetAssemblies);
  b.String(u"Fixture", &T::FFixture);
  b.String(u"XMLOutputFile", &T::FXMLOutputFile);
  b.String(u"TransformFile", &T::FTransformFile);
  b.Bool(u"NoLogo", &T::FNoLogo);
  b.Bool(u"XMLToConsole", &T::FXMLToConsole);
  b.String(u"ProjectConfig", &T::FProjectConfig);
  b.Bool(u"FailIfNoTests", &T::FFailIfNoTests);
  b.Bool(u"NoThread", &T::FNoThread);
  b.Bool(u"SetFrameworkVer", &T::FSetFrameworkVer);
  b.String(u"FrameworkVer", &T::FFrameworkVer);
  b.Bool(u"NoShadow", &T::FNoShadow);
  b.Enum<TNUnitVersion>(u"NUnitVersion", &T::FNUnitVersion).Default(nunit::Version26);
  b.String(u"WhereExpression", &T::FWhereExpression);
  b.String(u"CategoryMask", &T::FCategoryMask);
  b.Enum<TNUnitCategoryMaskType>(u"CategoryMaskType", &T::FCategoryMaskType).Default(nunit::None);
  b.Bool(u"HalyardRegisterResults", &T::FHalyardRegisterResults);
  b.Bool(u"HalyardFailIfTestsFail", &T::FHalyardFailIfTestsFail).Default(true);
  b.Bool(u"HalyardFailIfTestsError", &T::FHalyardFailIfTestsError).Default(true);
  b.Bool(u"HalyardQuiet", &T::FHalyardQuiet);
  b.Bool(u"HalyardVerbose", &T::FHalyardVerbose);
}

const TQLActionTypeInfo& TQLNUnitAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"NUnit", u"", false};
  return info;
}

TQLNUnitAction::TQLNUnitAction() {
  FRedirectStdErr = true;
  FLiveCapture = true;
}

String TQLNUnitAction::GetFormattedDescription() const {
  if (FUseProjectFile) return GetActionName() + u" [ " + FProjectFile + u" ]";
  String names;
  // Shows file names without folders to keep the text short: `C:\b\A.dll` and `C:\b\B.dll` appear
  // as `A.dll, B.dll`.
  for (int i = 0; i < FAssemblies.Count(); ++i) names += (i ? u", " : u"") + FileNameOf(FAssemblies[i]);
  return GetActionName() + u" [ " + names + u" ]";
}

// Every check runs even after one has failed, so all errors are reported in one pass, those of the
// base class included.
bool TQLNUnitAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = TQLExecuteAbstractAction::Validate(error);
  bool fromPath = false;
  // Uses the same lookup as GetExecutable, so a 2.6 runner that is merely on PATH is accepted here
  // too. Where it came from does not matter for validation.
  if (RunnerOf(FNUnitVersion, fromPath).empty()) {
    error->AddError(u"NUnit Options",
                    WithOptionSettingHint<TQLNUnitOptions>(
                        u"Path to nunit-console.exe not defined for [" + NUnitVersionDesc(FNUnitVersion) + u"]",
                        FNUnitVersion == nunit::Version30 ? u"NUnit30Location" : u"NUnitLocation"),
                    OptionsService()->GetOptionsObject(TQLNUnitOptions::GetCategory(), TQLNUnitOptions::GetName()));
    ok = false;
  }
  if (FUseProjectFile && FProjectFile.empty()) {
    error->AddError(u"Project File", u"Project file has not been set", nullptr);
    ok = false;
  }
  if (!FUseProjectFile && FAssemblies.Count() == 0) {
    error->AddError(u"Assemblies", u"No assemblies have been specified", nullptr);
    ok = false;
  }
  return ok;
}

String TQLNUnitAction::GetExecutable() {
  // Throws instead of returning an empty path, because RunnerOf would treat an unknown version as
  // 2.6 for the option's path.
  if (FNUnitVersion != nunit::Version26 && FNUnitVersion != nunit::Version30)
    throw Exception(u"Unknown NUnit version selected in action. Unable to get NUnit console runners location.");
  bool fromPath = false;
  const String runner = RunnerOf(FNUnitVersion, fromPath);
  // FRunnerSaid limits this message to one until GetCommandLine clears the flag, so repeated calls
  // do not fill the log.
  if (fromPath && !FRunnerSaid) LogInfo(u"NUnitLocation not set: " + runner + u", found on PATH, is used");
  FRunnerSaid = true;
  return runner;
}

String TQLNUnitAction::GetStartingDir(const String& executable) {
  // With several assemblies the first one decides the folder.
  const String raw = FUseProjectFile ? FProjectFile : (FAssemblies.Count() ? FAssemblies[0] : String());
  String file;
  // An empty input, a failed expansion or a path without a folder all lead to the base class's
  // choice.
  if (!raw.empty() && TryExpandExpression(u"Starting Dir", raw, file, false) && !FolderOf(file).empty())
    return FolderOf(file);
  return TQLExecuteAbstractAction::GetStartingDir(executable);
}

bool TQLNUnitAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Clears what an earlier run of the same action left behind. InterpretResult relies on these
  // fields to find the result file and to know whether it may delete it, so this method has to run
  // first.
  FResultFile.clear();
  FResultIsTemporary = false;
  FRunnerSaid = false;
  if (FNUnitVersion != nunit::Version26 && FNUnitVersion != nunit::Version30)
    throw Exception(u"Unknown NUnit version selected in action. Unable to generate command line.");
  const bool v3 = FNUnitVersion == nunit::Version30;
  // Mono's 2.6 runner reads an argument that starts with a slash as a path, so its switches take
  // the dash it also understands.
  const String sw = v3 ? u"--" : u"-";
  builder->SetDefValueSep(String());

  // All inputs and options are expanded before the first argument is added, so a failed expansion
  // returns with no argument from this method in the builder.
  std::vector<String> inputs;
  String value;
  if (FUseProjectFile) {
    if (!TryExpandExpression(u"Project File", FProjectFile, value, true)) return false;
    inputs.push_back(value);
  } else {
    for (int i = 0; i < FAssemblies.Count(); ++i) {
      // Blank lines in the list are skipped and not expanded as an assembly.
      if (Trim(FAssemblies[i]).empty()) continue;
      if (!TryExpandExpression(u"Assembly", FAssemblies[i], value, true)) return false;
      inputs.push_back(value);
    }
  }
  String framework;
  String version = FFrameworkVer;
  // The switch below adds its own `net-` prefix, so an entry of `v4.0` is cut to `4.0` and ends up
  // as `--framework:net-4.0`.
  std::erase_if(version, [](Char c) { return c == u'v' || c == u'V'; });
  // With the option off, the framework stays empty and no switch is passed, even if a version is
  // entered.
  if (FSetFrameworkVer && !TryExpandExpression(u"FrameworkVer", version, framework, false)) return false;
  String fixture, transform, config, mask, where;
  if (!TryExpandExpression(u"Fixture", FFixture, fixture, false) ||
      !TryExpandExpression(u"TransformFile", FTransformFile, transform, false) ||
      !TryExpandExpression(u"ProjectConfig", FProjectConfig, config, false) ||
      !TryExpandExpression(u"CategoryMask", FCategoryMask, mask, false) ||
      !TryExpandExpression(u"WhereExpression", FWhereExpression, where, false) ||
      !TryExpandExpression(u"XMLOutputFile", FXMLOutputFile, FResultFile, false))
    return false;
  // Results are always needed, since InterpretResult reads them from a file. With no path given a
  // temporary file takes its place, and the flag set below tells InterpretResult to delete it.
  if (FResultFile.empty()) {
    FResultFile = TFileInfo::GetTemporaryFileName(u"QLN", String());
    if (FResultFile.empty()) {
      LogError(u"Could not create a temporary file for the NUnit results");
      return false;
    }
    FResultIsTemporary = true;
  }

  // The runners have no end of their switches: an assembly that begins with "-" goes as "./-...".
  for (const String& input : inputs) builder->AddArgument(String(), OperandPath(StripQuotes(input)), TQuoted::qtDouble);
  if (!framework.empty()) builder->AddArgument(sw + u"framework:net-" + framework, String(), TQuoted::qtNone);
  if (!fixture.empty()) builder->AddArgument(sw + (v3 ? u"test=" : u"fixture="), fixture, TQuoted::qtDouble);
  if (v3) {
    // Version 3.0 takes the transform as part of the result switch, as in
    // `--result=r.xml;transform=t.xslt`, so both belong in one quoted argument. For 2.6 they are
    // two separate switches.
    builder->AddArgument(u"--result=", transform.empty() ? FResultFile : FResultFile + u";transform=" + transform,
                         TQuoted::qtDouble);
  } else {
    builder->AddArgument(u"-xml=", FResultFile, TQuoted::qtDouble);
    if (!transform.empty()) builder->AddArgument(u"-transform=", transform, TQuoted::qtDouble);
  }
  if (!config.empty()) builder->AddArgument(sw + u"config=", config, TQuoted::qtDouble);
  if (FNoLogo) builder->AddArgument(v3 ? u"--noheader" : u"-nologo", String(), TQuoted::qtNone);
  if (v3) {
    // The same setting works in opposite directions: 3.0 is told to make shadow copies when it is
    // off, while 2.6 is told not to when it is on.
    if (!FNoShadow) builder->AddArgument(u"--shadowcopy", String(), TQuoted::qtNone);
    if (!where.empty()) builder->AddArgument(u"--where=", where, TQuoted::qtDouble);
    builder->AddArgument(u"--trace=Verbose", String(), TQuoted::qtNone);
  } else {
    // These switches are passed to 2.6 only, so XMLToConsole, NoThread and the category mask have
    // no effect with 3.0. In the same way the where expression is ignored with 2.6.
    if (FXMLToConsole) builder->AddArgument(u"-xmlConsole", String(), TQuoted::qtNone);
    if (FNoThread) builder->AddArgument(u"-nothread", String(), TQuoted::qtNone);
    if (FNoShadow) builder->AddArgument(u"-noshadow", String(), TQuoted::qtNone);
    // At most one of the two switches is added; the type None passes neither, whatever the mask
    // holds.
    if (FCategoryMaskType == nunit::Include) builder->AddArgument(u"-Include:", mask, TQuoted::qtDouble);
    if (FCategoryMaskType == nunit::Exclude) builder->AddArgument(u"-Exclude:", mask, TQuoted::qtDouble);
  }
  LogInfo(u"Command Line: " + builder->GetAsLogString());
  return true;
}

// The service line names the path between quotes and ends at a bracket: a path holding either, or
// a line break, would change the line the CI server reads, so it is not written.
bool TQLNUnitAction::RegisterWithHalyard() {
  if (FResultFile.find_first_of(u"'][\r\n") != String::npos) {
    // Only a warning: InterpretResult does not use the returned value, so the outcome of the
    // action stays as it was.
    LogWarning(u"Result file path cannot be passed to Halyard CI, it holds a quote, a bracket or a line break: " +
               FResultFile);
    return false;
  }
  LogInfo(u"@@halyard[importUnitTestResults type='nunit' filePatterns='" + FResultFile + u"' failIfTestFails='" +
          Flag(FHalyardFailIfTestsFail) + u"' failIfTestErrors='" + Flag(FHalyardFailIfTestsError) + u"' quiet='" +
          Flag(FHalyardQuiet) + u"' verbose='" + Flag(FHalyardVerbose) + u"']");
  return true;
}

void TQLNUnitAction::ReportResults(const TQLArrayOfNUnitTestResult& results) {
  // The totals are named after the action's description, with expressions expanded.
  const auto run = GetResultsTotal(results, ExpandExpression(GetDescription(), false));
  constexpr const Char* kCategory = u"Unit_Tests";
  SendMetricString(kCategory, u"Test_Results", run->AsXmlString(), false);
  SendMetricString(kCategory, u"Test_Run_Name", run->Name, false);
  SendMetricInt(kCategory, u"Tests_Successful", run->TotalPassed, false);
  SendMetricInt(kCategory, u"Tests_Failed", run->TotalFailed, false);
  SendMetricInt(kCategory, u"Tests_Not_Run", run->TotalNotRun, false);
  // The duration is rounded to the nearest whole number before it is converted, as in 12.6 to 13;
  // a plain conversion would cut it to 12.
  SendMetricInt(kCategory, u"Tests_Run_Time", AddCount<int32_t>(0, ToInt64Saturated(std::round(run->TotalDuration))), false);
}

// Always returns false, so InterpretResult can return the call itself. It is called before a
// temporary file would be deleted, so the file named in the log, if the runner wrote one, is still
// there to look at.
bool TQLNUnitAction::ReportUnreadable(const String& reason) {
  LogError(u"Could not interpret NUnit results: " + reason);
  LogError(u"NUnit test results file: " + FResultFile);
  return false;
}

bool TQLNUnitAction::InterpretResult(uint32_t exitCode) {
  // The later steps can turn this to false but never back to true. Failed tests do not change it
  // by themselves; they count through the runner's exit code.
  bool success = exitCode == 0;
  // A runner that could not write its results has not shown that the tests pass, whatever it
  // returned: a missing or empty file fails the action.
  TFileStatus written;
  if (!RealFileSystem().Stat(ToUtf8(FResultFile), written) || !written.IsRegular() || written.Size == 0)
    return ReportUnreadable(u"the test runner wrote no results");
  TQLArrayOfNUnitTestResult results;
  try {
    TNUnitUtils::LoadNUnitResultsFile(FNUnitVersion, FResultFile, results, Now());
  } catch (const Exception& e) {
    // The two handlers differ in how the text is obtained: Exception gives its message as a
    // String, while the standard text is converted from UTF-8.
    return ReportUnreadable(e.Message());
  } catch (const std::exception& e) {
    return ReportUnreadable(FromUtf8(e.what()));
  }
  // Both are required: the action asks for registration, and the process runs under the CI server.
  const bool underHalyard = FHalyardRegisterResults && HalyardContext()->GetIsRunningUnderHalyard();
  if (FResultIsTemporary) {
    // The temporary file is deleted just below, so there would be nothing left at the path given
    // to the server.
    if (underHalyard) LogWarning(u"Action using temporary file for results, cannot register with Halyard CI");
    int error = 0;
    // The results are already in memory, so the file is no longer needed. The error code is not
    // looked at, as a leftover file should not fail the run.
    winfiles::DeleteFile(ToUtf8(FResultFile), error);
  } else if (underHalyard) {
    RegisterWithHalyard();
  }
  ReportResults(results);
  const TTestCounts counts = ReportTestSummary(results);
  // Ignored tests do not count as run: 0 passed, 0 failed and 5 ignored fails the action when this
  // setting is on, even with exit code 0.
  if (FFailIfNoTests && counts.Passed == 0 && counts.Failed == 0) success = false;
  return success;
}

TQLNUnitAction::TTestCounts TQLNUnitAction::ReportTestSummary(const TQLArrayOfNUnitTestResult& results) {
  TTestCounts counts;
  int64_t milliseconds = 0;
  for (const TQLUnitTestResult& r : results) {
    // A test that was not executed counts as ignored only, and its time and result are not looked
    // at.
    if (!r.Executed) {
      ++counts.Ignored;
      continue;
    }
    milliseconds += r.Time;
    if (r.Result) {
      ++counts.Passed;
      continue;
    }
    ++counts.Failed;
    // One error line per failed test: the message's own lines ("Expected: 5", "But was: 4") joined.
    String message;
    // Walks through the message line by line. For `Expected: 5`, CR, LF, `But was: 4` it finds the
    // first line, then an empty one between CR and LF, which is dropped, then the last, and gives
    // `Expected: 5; But was: 4`.
    for (size_t start = 0; start < r.Message.size();) {
      size_t end = r.Message.find_first_of(u"\r\n", start);
      if (end == String::npos) end = r.Message.size();
      const String line = Trim(r.Message.substr(start, end - start));
      if (!line.empty()) message += (message.empty() ? u"" : u"; ") + line;
      // Steps over the line break. After the last line, end equals the size, so start passes it
      // and the loop ends.
      start = end + 1;
    }
    LogError(u"Test failed: " + r.Name + (message.empty() ? String() : u": " + message));
  }
  // Times are summed in milliseconds over passed and failed tests and shown in seconds; 1500
  // appears as 1.5 s.
  LogInfo(Format(u"Tests: %d passed, %d failed, %d ignored (%.1f s)", counts.Passed, counts.Failed, counts.Ignored,
                 static_cast<double>(milliseconds) / 1000.0));
  return counts;
}

}  // namespace ql::dotnetpack
