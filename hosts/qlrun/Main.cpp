// qlrun: runs targets of a project file from a shell.
//
//   qlrun [options] <project file> [target ...]
//
// Brings the core up, loads the action packages, opens the project and its log archive (the one
// beside the project, the --log one, or none with --no-log), sets the --var values, runs the
// targets (none named: the project's start target) and exits with the console return codes.
// SIGINT (or SIGTERM) during the run stops the build; a second one terminates the running action.
// A hang-up (SIGHUP) or a closed standard output leaves no one to ask twice: the build stops and
// its running action is terminated at once. A write beyond the file-size limit fails instead of
// ending qlrun; the build goes on.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/Exception.h"
#include "core/startup/Application.h"
#include "core/startup/CoreStartup.h"
#include "core/appservices/ReturnCodes.h"
#include "core/appservices/commandline/Options.h"
#include "core/appservices/commandline/Utils.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"
#include "core/appservices/options/General.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/interfaces/Application.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Targets.h"
#include "core/messaging/Messages.h"
#include "core/foundation/BuildVersion.h"
#include "core/foundation/Utils.h"
#include "core/logging/Options.h"
#include "hosts/qlrun/BuildRun.h"
#include "hosts/qlrun/ConsoleOutput.h"
#include "platform/rtl/Heap.h"

namespace ql::qlrun {
namespace {

TInterruptCount gInterrupts{0};

extern "C" void OnInterrupt(int) { gInterrupts.fetch_add(1); }
extern "C" void OnHangUp(int) { gInterrupts.fetch_add(kHangUpInterrupts); }

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // Started under nohup (a hang-up ignored), qlrun ignores it too.
  struct sigaction hangUp {};
  if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN) return;
  action.sa_handler = OnHangUp;
  ::sigaction(SIGHUP, &action, nullptr);
}

// A closed pipe or a full file makes the write fail with an error, not end qlrun; children
// start with both at their defaults again.
void IgnoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

// One line on stderr, whatever line breaks the text holds (parse errors quote the file), and no
// control character a terminal would act on: a quoted file may hold any bytes.
void Error(const String& text) {
  std::fflush(stdout);  // the build's lines so far come first where both streams share a file
  String body;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (text.find_first_not_of(u"\r\n", i + 1) != String::npos) body += u" | ";
    } else if (c == u'\t') {
      body += u' ';
    } else {
      body += c < 0x20 || (c >= 0x7F && c <= 0x9F) ? Char(u'?') : c;
    }
  }
  const std::string line = "qlrun: " + ToUtf8(body) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

struct TArguments {
  String ProjectFile;
  std::vector<String> Targets;
  std::vector<std::pair<String, String>> Variables;
  String LogFile;
  bool NoLog = false;
  bool Quiet = false;
  bool Verbose = false;
  bool Help = false;
  bool Version = false;
};

void DeclareOptions(TArguments& args) {
  auto target =
      TOptionsRegistry::RegisterOption<String>(u"target", u"t", [&](const String& v) { args.Targets.push_back(v); });
  target->SetAllowMultiple(true);
  target->SetHelpText(u"A target to run; the names after the project file are targets too");
  auto var = TOptionsRegistry::RegisterOption<String>(u"var", u"", [&](const String& v) {
    const size_t at = v.find(u'=');
    if (at == String::npos || at == 0) throw Exception(u"expected NAME=VALUE");
    args.Variables.emplace_back(v.substr(0, at), v.substr(at + 1));
  });
  var->SetAllowMultiple(true);
  var->SetHelpText(
      u"Sets the variable NAME to VALUE before the run (NAME=VALUE; may be repeated); the value is taken as text, "
      u"without expanding references in it");
  auto log = TOptionsRegistry::RegisterOption<String>(u"log", u"", [&](const String& v) {
    if (v.empty()) throw Exception(u"expected the file name of a log archive");
    args.LogFile = v;
  });
  log->SetHelpText(u"Records the build in this log archive (.qll8) instead of the one beside the project");
  auto flag = [](const String& name, const String& shortName, bool& field, const String& help) {
    auto option = TOptionsRegistry::RegisterOption<bool>(name, shortName, [&field](const bool& v) { field = v; });
    option->SetHasValue(false);
    option->SetHelpText(help);
  };
  flag(u"no-log", u"", args.NoLog, u"Records the build in no log archive");
  flag(u"quiet", u"q", args.Quiet, u"Prints only warnings and errors");
  flag(u"verbose", u"", args.Verbose, u"Prints debug messages and every action's end too");
  flag(u"help", u"h", args.Help, u"Prints this text");
  flag(u"version", u"", args.Version, u"Prints the version");
}

bool IsSwitch(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The library reads "--name:value"; qlrun also takes "--name=value" and the value as the next
// argument for the options that need one. The words that are no options are the project file and then targets;
// they are taken here, since a path may start with "/", which the library reads as a switch.
std::vector<String> Normalise(int argc, char** argv, TArguments& args) {
  std::vector<String> values;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (IsSwitch(arg)) {
      const size_t start = arg[1] == '-' ? 2 : 1;
      const size_t equals = arg.find('=');
      const std::string name = arg.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
      const bool takesValue = name == "var" || name == "target" || name == "t" || name == "log";
      if (takesValue && equals != std::string::npos && arg.find(':') > equals) {
        values.push_back(FromUtf8(arg.substr(0, equals) + ":" + arg.substr(equals + 1)));
      } else if (takesValue && equals == std::string::npos && i + 1 < argc) {
        values.push_back(FromUtf8(arg + ":" + argv[++i]));
      } else {
        values.push_back(FromUtf8(arg));
      }
    } else if (args.ProjectFile.empty()) {
      args.ProjectFile = FromUtf8(arg);
    } else {
      args.Targets.push_back(FromUtf8(arg));
    }
  }
  return values;
}

void PrintHelp() {
  std::puts("Usage: qlrun [options] <project file> [target ...]");
  std::puts("");
  std::puts("Runs the named targets of the project file, or its start target when none is named.");
  TOptionsRegistry::PrintUsage(TOptionsRegistry::GetDefaultCommand().Command(),
                               [](const String& line) { std::puts(ToUtf8(line).c_str()); });
  std::puts("");
  std::puts("Exit codes:");
  for (int code :
       {RC_OK, RC_RUNFAILED, RC_INVALIDARGS, RC_FILENOTFOUND, RC_RUNABORTED, RC_PROJECTLOADERROR, RC_INITERROR,
        RC_PACKAGEERROR, RC_ERRORSETTINGVARIABLE, RC_UNHANDLEDEXCEPTION, RC_EMPTYMAINACTIONLIST})
    std::printf(" %-4d %s\n", code, ToUtf8(ReturnCodeToText(code)).c_str());
}

String AbsolutePath(const String& fileName) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(ToUtf8(fileName), error);
  return error ? fileName : FromUtf8(path.lexically_normal().string());
}

// A variable of the project takes the value; any other name becomes a project variable. The value
// is text as typed (a CI server passes names that outsiders write): no reference in it expands.
void SetVariable(const IQLProjectPtr& project, const String& name, const String& value) {
  const IVariableNameSpacePtr variables = project->GetVariables();
  IVariablePtr variable = variables->GetVariable(name);
  if (!variable)
    variable =
        variables->AddVariable(name, String(), btString, String(), value, false, false, false, String(), String());
  variable->SetIsLiteral(true);
  variable->SetDefaultValue(value);
  variable->SetAsVariant(Variant(value));
}

// Whether running the target would run anything: an action or a dependency of its own.
bool HasWork(const ITargetPtr& target) {
  if (target->HasActions()) return true;
  const ITargetDependenciesPtr dependencies = target->GetDependencies();
  if (!dependencies) return false;
  for (const ITargetDependencyPtr& dependency : dependencies->GetItems())
    if (dependency->GetEnabled()) return true;
  return false;
}

String OtherTargets(const ITargetCollectionPtr& lists, const ITargetPtr& except) {
  String names;
  for (int i = 0; i < lists->GetCount(); ++i) {
    const ITargetPtr target = lists->GetListByIndex(i);
    if (target == except) continue;
    names += (names.empty() ? u"" : u", ") + target->GetListName();
  }
  return names.empty() ? String(u"The project has no other targets.") : u"The project's targets are: " + names;
}

// Subscribes a threaded dispatcher to the channel for as long as it lives.
class TSubscription {
 public:
  TSubscription(const IMessageChannelPtr& channel, IMessageTarget* target)
      : FDispatcher(NewThreadedMessageDispatcher()) {
    FDispatcher->SetTarget(target);
    FDispatcher->SetChannel(channel);
  }
  ~TSubscription() {
    FDispatcher->SetChannel(nullptr);
    FDispatcher->SetTarget(nullptr);
  }

 private:
  IMessageDispatcherPtr FDispatcher;
};

// Once the project is closed, its log archive written and its files released, taking apart tens of
// thousands of actions and variables one free at a time only gives back memory that the exit gives
// back at once. Sanitizer builds still take it apart, so that they check every destructor.
void KeepUntilExit(const IQLProjectPtr& project) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)project;
#else
  static auto* const kept = new std::vector<IQLProjectPtr>();  // reachable, never freed
  kept->push_back(project);
#endif
}

int Run(const TArguments& args) {
  const TVerbosity verbosity =
      args.Quiet ? TVerbosity::Quiet : (args.Verbose ? TVerbosity::Verbose : TVerbosity::Normal);
  TConsoleOutput console(DetectConsole(verbosity));
  // What the core reports past any caller (a build's log that stops part way) is one line here.
  AssignGlobalErrorReportingProcedure({[](void*, const String& text) { Error(text); }, nullptr});
  // Nobody reads the build's lines any more: it stops as on a hang-up.
  console.SetOnOutputClosed([] { gInterrupts.fetch_add(kHangUpInterrupts); });

  try {
    InitCore();
    RegisterGeneralOptions();
    RegisterOptionsCrypto();
    RegisterLogOptions();
  } catch (const std::exception& e) {
    Error(u"Cannot start the core : " + MessageOf(e));
    return RC_INITERROR;
  }

  try {
    ICorePackageLoaderServicePtr loader = CorePackageLoaderService();
    loader->SetErrorCallback([](TPackageErrorReason reason, const String& package, const String& text) {
      if (reason != erAlreadyLoaded) Error(u"Package " + package + u" : " + text);
      return true;
    });
    loader->LoadPackages(false, false, nullptr, String());
  } catch (const std::exception& e) {
    Error(u"Cannot load the action packages : " + MessageOf(e));
    return RC_PACKAGEERROR;
  }

  const String fileName = AbsolutePath(args.ProjectFile);
  IQLApplicationInstancePtr app = NewApplicationInstance(!args.NoLog);
  auto* instance = dynamic_cast<TQLApplication*>(app.get());
  if (instance && args.NoLog) instance->SetDisableSaveLogtoArchive(true);
  // Without --log the instance picks the archive beside the project (or where its ".qllcfg" says).
  const TProjectLogMode logMode = args.NoLog || !args.LogFile.empty() ? DontLoad : UseConfig;
  // An archive that cannot be opened costs the build its log, nothing more.
  String logFailure;
  try {
    app->LoadProject(fileName, logMode, nullptr, false, nullptr);
  } catch (const EQLProjectLoadException& e) {
    Error(u"Cannot load " + fileName + u" : " + e.Message());
    return RC_PROJECTLOADERROR;
  } catch (const std::exception& e) {
    if (!instance || !instance->GetProjectLoaded()) {
      Error(MessageOf(e));
      std::error_code error;
      return std::filesystem::is_regular_file(ToUtf8(fileName), error) ? RC_PROJECTLOADERROR : RC_FILENOTFOUND;
    }
    logFailure = MessageOf(e);
  }
  if (instance && !args.LogFile.empty()) {
    try {
      instance->UseLogFile(AbsolutePath(args.LogFile));
    } catch (const std::exception& e) {
      logFailure = MessageOf(e);
    }
  }
  if (!logFailure.empty()) {
    const IQLLogArchivePtr archive = instance ? instance->GetLogFile() : nullptr;
    const String archiveName = archive ? archive->GetFileName() : String();
    Error((archiveName.empty() ? String() : u"Log " + archiveName + u" : ") + logFailure +
          u" - the build is not recorded");
  }
  const IQLProjectPtr project = app->GetProject();
  if (instance)
    for (const String& warning : instance->GetLoadWarnings())
      console.PrintLine(TSeverity::Warning, String(), fileName + u" : " + warning);

  // Variables start from their defaults; the --var values then override them.
  try {
    if (instance)
      instance->ResetVariables();
    else
      app->ResetNonProxyVariables();
  } catch (const std::exception& e) {
    Error(u"Cannot reset the variables : " + MessageOf(e));
    return RC_ERRORSETTINGVARIABLE;
  }

  for (const auto& [name, value] : args.Variables) {
    try {
      SetVariable(project, name, value);
    } catch (const std::exception& e) {
      Error(u"Cannot set variable " + name + u" : " + MessageOf(e));
      return RC_ERRORSETTINGVARIABLE;
    }
  }

  std::vector<ITargetPtr> targets;
  const ITargetCollectionPtr lists = project->GetActionLists();
  for (const String& name : args.Targets) {
    ITargetPtr target = lists->GetListByName(name);
    if (!target) {
      Error(u"Target [" + name + u"] does not exist in " + fileName);
      return RC_INVALIDARGS;
    }
    targets.push_back(target);
  }
  if (targets.empty()) {
    ITargetPtr start = lists->GetStartActionList();
    if (!start) {
      Error(u"The project has no start target : " + fileName);
      return RC_INVALIDPROJECT;
    }
    targets.push_back(start);
  }
  // A project without a start target of its own still has an empty one: running it would do nothing.
  const ITargetPtr start = lists->GetStartActionList();
  for (const ITargetPtr& target : targets)
    if (target == start && !HasWork(target)) {
      Error(u"Target [" + target->GetListName() + u"] has no actions to run. " + OtherTargets(lists, target));
      return RC_EMPTYMAINACTIONLIST;
    }

  // The values of password variables show and are stored as "*****".
  if (instance) console.SetMaskedValues(instance->MaskPasswordValues());

  TBuildOutcome outcome = TBuildOutcome::Failed;
  {
    TSubscription subscription(app->GetActionMessageChannel(), &console);
    InstallInterruptHandler();
    try {
      outcome = RunBuild(app, targets, gInterrupts, [&console] { console.RefreshProgress(); });
      if (!console.WaitForBuildEnd(std::chrono::seconds(10))) Error(u"Some build messages were not printed");
    } catch (const std::exception& e) {
      console.EndProgress();
      Error(u"The build failed : " + MessageOf(e));
    }
    console.EndProgress();
  }
  // Every row must be in the archive before it closes.
  if (const IQLLogReceiverPtr receiver = app->GetLogReceiver()) receiver->WaitForExportReady(String());
  app->CloseProject();
  app.reset();
  KeepUntilExit(project);
  switch (outcome) {
    case TBuildOutcome::Succeeded: return RC_OK;
    case TBuildOutcome::Failed: return RC_RUNFAILED;
    case TBuildOutcome::Stopped: return RC_RUNABORTED;
  }
  return RC_RUNFAILED;
}

}  // namespace
}  // namespace ql::qlrun

int main(int argc, char** argv) {
  using namespace ql;
  using namespace ql::qlrun;
  ReserveHeap(std::size_t{64} << 20);
  IgnoreWriteSignals();
  TArguments args;
  DeclareOptions(args);
  auto parsed = TOptionsRegistry::Parse(Normalise(argc, argv, args));
  if (parsed->GetHasErrors()) {
    for (const String& line : TStringUtils::Split(parsed->GetErrorText(), u"\r\n")) Error(line);
    return RC_INVALIDARGS;
  }
  if (args.Help) {
    PrintHelp();
    return RC_OK;
  }
  if (args.Version) {
    std::printf("qlrun %d.%d.%d.%d\n", kBuildVersionMajor, kBuildVersionMinor, kBuildVersionRelease,
                kBuildVersionBuild);
    return RC_OK;
  }
  if (args.NoLog && !args.LogFile.empty()) {
    Error(u"--log and --no-log cannot be given together.");
    return RC_INVALIDARGS;
  }
  if (args.ProjectFile.empty()) {
    Error(u"No project file given. Try 'qlrun --help'.");
    return RC_INVALIDARGS;
  }
  int code;
  try {
    code = Run(args);
  } catch (const std::exception& e) {
    Error(u"Unexpected error : " + MessageOf(e));
    code = RC_UNHANDLEDEXCEPTION;
  }
  ShutDownCore();
  TCoreIoC::ReleaseSingletons();
  return code;
}
