// The Ant action and its option page.
#include "packages/java/ant/AntAction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/appservices/options/Def.h"
#include "core/appservices/options/SettingHint.h"
#include "core/foundation/Files.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/java/compiler/CompilerSupport.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "packages/java/jdk/JDKOptions.h"
#include "platform/rtl/WinFiles.h"

namespace ql::javapack {

QL_DEFINE_CLASS(TQLAntOptions, TQLOptionsObject) {
  b.String(u"AntLocation", &TQLAntOptions::GetAntLocation, &TQLAntOptions::SetAntLocation);
}

QL_DEFINE_CLASS(TAntAction, TQLExecuteAbstractAction) {
  using T = TAntAction;
  b.SerializeAs(u"action.ant.execute");
  b.String(u"BuildFile", &T::GetBuildFile, &T::SetBuildFile);
  b.Strings(u"Properties", &T::GetProperties);
  b.String(u"PropFile", &T::GetPropFile, &T::SetPropFile);
  b.Enum<TAntLogLevel>(u"LogLevel", &T::GetLogLevel, &T::SetLogLevel).Default(llNormal);
  b.Bool(u"EmacsFlag", &T::GetEmacsFlag, &T::SetEmacsFlag).Default(false);
  b.Bool(u"OutputToLog", &T::GetOutputToLog, &T::SetOutputToLog).Default(false);
  b.String(u"LogFile", &T::GetLogFile, &T::SetLogFile);
  b.String(u"Targets", &T::GetTargets, &T::SetTargets);
  b.Bool(u"CustomLogger", &T::GetCustomLogger, &T::SetCustomLogger).Default(false);
  b.String(u"LoggerClass", &T::GetLoggerClass, &T::SetLoggerClass);
  b.Bool(u"FailOnWarnings", &T::GetFailOnWarnings, &T::SetFailOnWarnings).Default(true);
}

const TQLActionTypeInfo& TAntAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Ant Project ", u"", false};
  return info;
}

// ---- options ----

TQLOptionsObjectClassRef TQLAntOptions::GetClass() const { return OptionsClassOf<TQLAntOptions>(); }

void TQLAntOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FAntLocation = reader->ReadString(u"AntLocation", String());
}

void TQLAntOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"AntLocation", FAntLocation);
}

IQLAntOptionsPtr AntOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  return std::dynamic_pointer_cast<IQLAntOptions>(
      service->GetOptionsObject(TQLAntOptions::GetCategory(), TQLAntOptions::GetName()));
}

namespace {

// The Ant location of the options, else Debian's start script on PATH (not expanded; empty when
// neither has one). `fromPath` tells which.
String AntLocationSetting(bool& fromPath) {
  IQLAntOptionsPtr options = AntOptions();
  fromPath = false;
  if (options && !options->GetAntLocation().empty()) return options->GetAntLocation();
  String found = FindProgramOnPath(u"ant");
  fromPath = !found.empty();
  return found;
}

}  // namespace

// ---- the action ----

TAntAction::TAntAction() {
  FCaptureOutput = true;
  FRedirectStdErr = true;
}

// A run cut short by an exception must not leave its wrapper behind.
TAntAction::~TAntAction() { RemoveWrapper(); }

bool TAntAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  bool fromPath = false;
  if (AntLocationSetting(fromPath).empty()) {
    error->AddError(u"Ant location",
                    WithOptionSettingHint<TQLAntOptions>(
                        u"The Ant Location has not been set, please check Tools->Options", u"AntLocation"),
                    nullptr);
    ok = false;
  }
  if (FBuildFile.empty()) {
    error->AddError(u"Build File", u"The Build File has not been set", nullptr);
    ok = false;
  }
  return ok;
}

void TAntAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLExecuteAbstractAction::BeforeExecute(builder);
  FWroteStdErr = false;
  FInFailure = false;
}

TStatusTag TAntAction::RecogniseOutputLine(StringView line) {
  const String trimmed = Trim(String(line));
  if (trimmed == u"BUILD FAILED" || trimmed == u"Build failed") {
    FInFailure = true;
    return TStatusTag::Error;
  }
  if (FInFailure) {
    if (trimmed.empty() || trimmed.rfind(u"Total time:", 0) == 0) {
      FInFailure = false;
      return TStatusTag::Information;
    }
    return TStatusTag::Error;
  }
  if (trimmed.rfind(u"Buildfile: ", 0) == 0 && trimmed.size() > 16 &&
      trimmed.compare(trimmed.size() - 16, 16, u" does not exist!") == 0)
    return TStatusTag::Error;
  return JavacLineStatus(line);
}

String TAntAction::GetStartingDir(const String&) {
  String buildFile;
  if (!TryExpandExpression(u"Build File", FBuildFile, buildFile, false)) return String();
  return FromUtf8(winfiles::ExtractDir(ToUtf8(buildFile)));
}

void TAntAction::OnStdErrData(IProcess& process, const String& data) {
  TQLExecuteAbstractAction::OnStdErrData(process, data);
  FWroteStdErr = true;
}

bool TAntAction::InterpretResult(uint32_t exitCode) {
  if (exitCode != 0) return false;
  if (FFailOnWarnings && FWroteStdErr) {
    LogError(u"\"Fail on Warnings\" property enabled. Failing because of Error/Warning log messages.");
    return false;
  }
  return true;
}

void TAntAction::OnFailure(int) { LogError(u"Failed"); }

// The value a variable has for the child: the action's own environment line first (it reaches the
// child as it is), then the project's variables and the environment qlrun runs in.
bool TAntAction::ChildVariable(const String& name, String& value) {
  if (const TStringList* lines = GetEnvironmentVariables())
    for (int i = 0; i < lines->Count(); ++i) {
      const String& line = (*lines)[i];
      if (line.size() > name.size() && line[name.size()] == u'=' && line.compare(0, name.size(), name) == 0) {
        FChildEnvironment.emplace_back(name, String());  // already in the child's environment
        return true;
      }
    }
  if (!IsVariableDefined(name)) return false;
  if (!TryExpandExpression(name, u"%" + name + u"%", value, false)) return false;
  FChildEnvironment.emplace_back(name, value);
  return true;
}

String TAntAction::AntHomeOf(const String& antLocation) {
  // "<home>/bin/ant", links resolved, with "<home>/lib" beside: where the child finds its jars.
  IFileSystem& files = RealFileSystem();
  const std::string script = files.RealPath(ToUtf8(antLocation));
  const size_t bin = script.rfind('/');
  if (bin == std::string::npos || bin < 4 || script.compare(bin - 4, 4, "/bin") != 0) return String();
  const std::string home = script.substr(0, bin - 4);
  TFileStatus status;
  return files.Stat(home + "/lib", status) && status.IsDirectory() ? FromUtf8(home.empty() ? "/" : home) : String();
}

bool TAntAction::BuildAntArguments(const ICommandLineBuilderPtr& builder) {
  FChildEnvironment.clear();
  String value;
  if (!ChildVariable(u"ANT_HOME", value)) {
    // Not set anywhere: the home the Ant location lies in.
    String location;
    bool fromPath = false;
    if (const String setting = AntLocationSetting(fromPath); !setting.empty())
      TryExpandExpression(u"Ant Location", setting, location, true);
    const String home = location.empty() ? String() : AntHomeOf(location);
    if (home.empty()) {
      LogError(u"ANT_HOME environment variable not set.");
      return false;
    }
    LogInfo(u"ANT_HOME : " + home + u" (the home of " + location + u")");
    FChildEnvironment.emplace_back(u"ANT_HOME", home);
  }
  if (!ChildVariable(u"JAVA_HOME", value)) {
    // Not set anywhere: the default JDK of the JDK list, as the Java compiler takes it.
    IQLJDKOptionsPtr jdks = JDKOptions();
    IJDKInfoPtr jdk = jdks ? jdks->getDefaultJDK() : nullptr;
    if (!jdk || jdk->getJDKDir().empty()) {
      LogError(u"JAVA_HOME environment variable not set.");
      return false;
    }
    LogInfo(u"JAVA_HOME : " + jdk->getJDKDir() + u" (the JDK " + jdk->getName() + u")");
    FChildEnvironment.emplace_back(u"JAVA_HOME", jdk->getJDKDir());
  }
  if (FLogLevel == llQuiet) builder->AddArgument(u"-quiet", String(), TQuoted::qtNone);
  if (FLogLevel == llVerbose) builder->AddArgument(u"-verbose", String(), TQuoted::qtNone);
  String buildFile;
  if (!TryExpandExpression(u"Build File", FBuildFile, buildFile, true)) return false;
  if (!winfiles::FileExists(ToUtf8(buildFile))) {
    LogError(u"Build file does not exist : " + buildFile);
    return false;
  }
  builder->AddArgument(u"-buildfile", buildFile, TQuoted::qtDouble);
  for (int i = 0; i < FProperties.Count(); ++i) {
    const String rawName = FProperties.Names(i);
    if (Trim(rawName).empty()) continue;
    String name, value;
    if (!TryExpandExpression(u"Property", rawName, name, true)) return false;
    if (!TryExpandExpression(u"Value", FProperties.Values(rawName), value, true)) return false;
    // One argument: quoted by the split rule only where a blank or a quote would part it, so that
    // the logged command shows a plain value bare.
    builder->AddArgument(String(), u"-D" + name + u"=" + value, TQuoted::qtAutoDouble);
  }
  String propFile;
  if (!TryExpandExpression(u"Property file", FPropFile, propFile, false)) return false;
  if (!Trim(propFile).empty()) builder->AddArgument(u"-propertyfile", Trim(propFile), TQuoted::qtDouble);
  if (FEmacsFlag) builder->AddArgument(u"-emacs", String(), TQuoted::qtNone);
  if (FOutputToLog) {
    String logFile;
    if (!TryExpandExpression(u"Logfile", FLogFile, logFile, true)) return false;
    builder->AddArgument(u"-logfile", logFile, TQuoted::qtDouble);
  }
  if (FCustomLogger) {
    String logger;
    if (!TryExpandExpression(u"Custom Logger Class", FLoggerClass, logger, true)) return false;
    builder->AddArgument(u"-logger", logger, TQuoted::qtAutoDouble);
  }
  String targets;
  if (!TryExpandExpression(u"Targets", FTargets, targets, false)) return false;
  // As they stand: blanks part the targets, each one argument. Ant has no end of its switches, so
  // a target that begins with "-" would be one: it is refused.
  for (const String& target : SplitCommandLine(targets))
    if (LooksLikeOption(target)) {
      LogError(u"Target \"" + target + u"\" begins with \"-\": Ant would take it as an option");
      return false;
    }
  if (!targets.empty()) builder->AddArgument(targets, String(), TQuoted::qtNone);
  return true;
}

namespace {
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

std::string TAntAction::WrapperScript(const String& antLocation, const TChildEnvironment& environment) {
  std::string text = "#!/bin/sh\n";
  // A value the child's environment already holds (the action's own lines) stays as it is.
  for (const auto& [name, value] : environment) {
    if (value.empty()) continue;
    const std::string var = ToUtf8(name);
    text += "[ -n \"$" + var + "\" ] || " + var + "=" + ShellQuoted(ToUtf8(value)) + "\nexport " + var + "\n";
  }
  // Ant's script runs here, not a batch file: the closing line names what ran.
  const std::string location = ToUtf8(antLocation);
  const size_t slash = location.find_last_of('/');
  const std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
  // The shell tells a signal's end as 128 + the signal: said as such, since the code alone reads
  // as Ant's own.
  return text + ShellQuoted(location) + " \"$@\"\ncode=$?\n[ $code -gt 128 ] && [ $code -lt 193 ] && " +
         "printf '%s was killed by signal %s\\n' " + ShellQuoted(name) + " $((code - 128))\n" +
         "printf '%s returned exit code %s\\n' " + ShellQuoted(name) + " \"$code\"\nexit $code\n";
}

bool TAntAction::WriteTempBatchFile(const ICommandLineBuilderPtr& builder) {
  String location;
  bool fromPath = false;
  if (!TryExpandExpression(u"Ant Location", AntLocationSetting(fromPath), location, true)) {
    LogError(WithOptionSettingHint<TQLAntOptions>(u"Ant.bat not found, check location in Options", u"AntLocation"));
    return false;
  }
  if (fromPath) LogInfo(u"Ant Location not set: " + location + u", found on PATH, is used");
  if (!BuildAntArguments(builder)) return false;
  LogInfo(u"Ant Command : \"" + location + u"\" " + builder->GetAsString());
  const std::string text = WrapperScript(location, FChildEnvironment);
  try {
    // The reserved name goes first: a file that exists keeps its bits, and the wrapper is run.
    IFileSystem& files = CurrentFileSystem();
    files.RemoveFile(ToUtf8(FWrapperFile));
    files.ReplaceFile(ToUtf8(FWrapperFile), text, TReplaceOptions{.NewMode = 0700});
  } catch (const Exception& e) {
    const auto* file = dynamic_cast<const TFileErrorInfo*>(&e);
    LogError(u"Failed to write out Ant.bat wrapper batch file " + FWrapperFile + u". Error : " +
             (file ? SysErrorMessage(file->ErrorCode()) : e.Message()));
    return false;
  }
  return true;
}

bool TAntAction::GetCommandLine(const ICommandLineBuilderPtr& builder) { return WriteTempBatchFile(builder); }

void TAntAction::RemoveWrapper() {
  if (FWrapperFile.empty()) return;
  int error = 0;
  if (winfiles::FileExists(ToUtf8(FWrapperFile)) && !winfiles::DeleteFile(ToUtf8(FWrapperFile), error))
    LogWarning(u"WARNING : Failed to delete wrapper batch file " + FWrapperFile + u" : " + winfiles::ErrorText(error));
  FWrapperFile.clear();
}

bool TAntAction::Execute() {
  FWrapperFile = TFileInfo::GetUniqueTempFile(u"QLAntWrapper", u".sh");
  if (FWrapperFile.empty()) {
    LogError(u"Failed to create temporary wrapper batch file in Temp directory : " + FromUtf8(std::strerror(errno)));
    return false;
  }
  try {
    const bool result = TQLExecuteAbstractAction::Execute();
    RemoveWrapper();
    return result;
  } catch (...) {
    RemoveWrapper();
    throw;
  }
}

}  // namespace ql::javapack
